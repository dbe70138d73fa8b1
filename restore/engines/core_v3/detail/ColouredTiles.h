#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The passes after the fill judge the hole in square tiles, the tiles of one colour of a 2 x 2
// colouring at a time, each tile on whichever thread takes it. Tiles of one colour lie a whole
// tile apart, so a judgement that reads and writes no farther than a tile's side around its
// target never meets one of another tile of its colour: what it reads beyond its own tile is
// the state at the colour's start, and no thread count changes a byte.
//
// build() takes the targets in the order they are judged; each tile keeps its own in that order.

namespace Orvex {
namespace ns_Pentimore_v3 {

class ColouredTiles
{
public:
    static constexpr int kColours = 4;
    // The side of the tiles for windows of half side halfW: twice that and one, so that a
    // window and what lies beside it stay apart from a tile of its colour, at least 16.
    static int sideFor(int halfW) { return halfW * 2 + 1 > 16 ? halfW * 2 + 1 : 16; }

    // Tiles of side `side` (>= 1) from the origin; target k lies at (x[k], y[k]).
    void build(int side, const std::vector<std::int32_t>& x, const std::vector<std::int32_t>& y);

    int side() const { return m_side; }
    // The tiles of colour c (0..3) that hold a target, the most targets first.
    const std::vector<int>& colour(int c) const { return m_colours[std::size_t(c)]; }
    // The targets of a tile, as indices into build()'s lists, in their order there.
    const std::size_t* begin(int tile) const { return m_members.data() + m_first[std::size_t(tile)]; }
    const std::size_t* end(int tile) const { return m_members.data() + m_first[std::size_t(tile) + 1]; }
    std::size_t size(int tile) const { return m_first[std::size_t(tile) + 1] - m_first[std::size_t(tile)]; }
    // Where the tile lies (its column and row of tiles), whatever the order of the lists.
    std::uint64_t key(int tile) const { return m_keys[std::size_t(tile)]; }

    // A generator state for one tile of one pass of one stage of the passes: each tile draws
    // from its own stream, the same whichever thread judges it. Lies in 1..modulus - 1.
    static std::int64_t seed(std::int64_t base, int stage, int pass, std::uint64_t key, std::int64_t modulus);

private:
    int m_side = 1;
    std::vector<std::size_t> m_members;
    std::vector<std::size_t> m_first; // tile t's members: [m_first[t], m_first[t + 1])
    std::vector<std::uint64_t> m_keys;
    std::vector<int> m_colours[kColours];
};

} // namespace ns_Pentimore_v3
} // namespace Orvex
