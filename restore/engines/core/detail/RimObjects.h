#pragma once

#include "foundation/RectT.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// Small objects on a hole's rim that PentimoreCore takes as no source.
//
// A ladybird cut by the hole's edge came out doubled, longer into the hole: the rim's first
// targets, where the ladybird's edges give the most structure, took its own squares 90 px on, and
// each front after them matched the pieces just laid and took more of it from 100-260 px away
// (reduced, guided, continued and random picks alike): 2 483 pixels of its red and black lay
// beyond where it had been. A tone the ground about the hole hardly holds, in a patch of some size
// that touches the rim and stands off the ground along a sharp edge, is an object and not ground:
// its pixels and a thin margin are no source, so the fronts take the ground about it and the
// object ends at the hole's edge. A soft patch of a rare tone (FreshFlower's yellow glow) stays a
// source: ruling it out lost 1.1 dB there. The object's thin parts (legs over a stem) take the
// ground's tones and are not found.

namespace Orvex {
namespace DataStorage {

class RimObjects
{
public:
    // Levels a colour bin spans in each channel.
    static constexpr int kLevels = 16;
    // A bin with its 26 neighbours holding less than this share of the ground is a seed's tone,
    // less than kGrowShare the tone an object spreads over from its seeds.
    static constexpr double kSeedShare = 0.003;
    static constexpr double kGrowShare = 0.06;
    // Pixels a seed must hold, and how far (px, 8-connected steps) an object spreads from it.
    static constexpr int kMinSeed = 64;
    static constexpr int kGrowReach = 100;
    // The ground: usable pixels within this of the hole's bounding box.
    static constexpr int kGroundReach = 200;
    // Pixels about an object also marked (its soft edge).
    static constexpr int kMargin = 4;
    // The colour step (levels over the three channels, to a 4-neighbour) that the kEdgeHigh share
    // of an object's edge reaches out of it is at least kEdge times the one that the kGroundHigh
    // share of the ground's pixels reach.
    static constexpr double kEdge = 4.0;
    static constexpr double kEdgeHigh = 0.25;
    static constexpr double kGroundHigh = 0.1;
    // Objects over more than this share of the ground are ground: nothing is marked.
    static constexpr double kMostMarked = 0.05;

    struct Field
    {
        int width = 0, height = 0;
        const std::uint8_t* image = nullptr; // 3 bytes a pixel
        const std::uint8_t* usable = nullptr; // non-zero: a pixel a search could copy from
        const std::uint8_t* hole = nullptr;   // non-zero: to rebuild
        int x0 = 0, y0 = 0, x1 = -1, y1 = -1; // the hole's bounding box, inclusive
        // Non-zero: a hole pixel whose rim holds objects (a deep part's); null: every hole pixel.
        const std::uint8_t* rim = nullptr;
    };

    explicit RimObjects(const Field& f);
    // Non-zero over the objects' pixels and margins (width x height); empty: none.
    const std::vector<std::uint8_t>& marks() const { return m_marks; }
    std::size_t marked() const { return m_marked; }

private:
    std::size_t index(int x, int y) const { return std::size_t(y) * std::size_t(m_f.width) + std::size_t(x); }
    void countGround();
    using Steps = std::array<long long, 3 * 255 + 1>;
    // One band's share of the ground: its pixels by colour bin, and by their largest step.
    struct GroundTally
    {
        std::vector<long long> bins;
        Steps steps{};
        std::size_t ground = 0;
    };
    void tallyGround(int y0, int y1, std::size_t bins, GroundTally& t) const;
    double share(std::size_t i) const;
    std::vector<std::size_t> seeds() const;
    IRect groundBox() const { return IRect(m_ax0, m_ay0, m_ax1 + 1, m_ay1 + 1); }
    // The pixel's 8 neighbours and itself, inside the ground's box.
    template <typename Visit>
    void forNeighbours(std::size_t i, const Visit& visit) const;
    std::vector<std::uint8_t> grow(const std::vector<std::size_t>& from) const;
    bool touchesRim(std::size_t i) const;
    template <typename Counts>
    bool step(std::size_t i, const Counts& counts, int& g) const;
    bool sharpEdged(const std::vector<std::size_t>& part, const std::vector<std::uint8_t>& objects) const;
    static int highStep(const Steps& steps, double high);
    void keepRimObjects(const std::vector<std::uint8_t>& objects);
    void widen();

    Field m_f;
    int m_ax0 = 0, m_ay0 = 0, m_ax1 = -1, m_ay1 = -1; // the ground's box, inclusive
    std::vector<double> m_bins;                       // the ground's share of each bin and its neighbours
    std::vector<std::uint8_t> m_marks;
    std::size_t m_ground = 0, m_marked = 0;
    Steps m_groundSteps{};
};

} // namespace DataStorage
} // namespace Orvex
