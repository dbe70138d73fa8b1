#pragma once

#include <cstdint>
#include <vector>

// Pieces of outline a fill laid inside its hole that join no outline outside
// it. Outline is the darkest paint about the hole; on flat paint these are the
// pieces a fill copies in where its fronts meet, and nothing about the hole
// tells they are there.

namespace Orvex {
namespace DataStorage {

class FloatingPieces
{
public:
    // The share of the pixels about the hole taken as the darkest paint, and the
    // least spread between it and the median for any outline to be told.
    static constexpr double kDarkShare = 0.02;
    static constexpr float kLeastSpread = 48.0f;
    // The pieces are grown by this many pixels within the hole, taking their soft
    // rims along.
    static constexpr int kGrow = 2;

    // Over a w x h field of three bytes a pixel, with hole non-zero where the
    // fill rebuilt: 1 for the pixels of the pieces (grown), else 0. Returns how
    // many pixels are marked.
    static long long find(const std::uint8_t* image, bool grey, const std::uint8_t* hole, int w, int h,
                          std::vector<std::uint8_t>& pieces);
};

} // namespace DataStorage
} // namespace Orvex
