/*
 * Two stateless helpers for the outermost pixels of an image: one compares mean colour steps
 * across three parallel lines to give a verdict, the other turns a mask of sides into a per-pixel
 * map. Neither changes its input.
 */
#include "restore/engines/line/detail/LineBorder.h"

#include "restore/engines/line/detail/LineSearch.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

namespace Orvex {
namespace DataStorage {

namespace {

// The larger channel's difference of two pixels.
int step(const std::uint8_t* a, const std::uint8_t* b)
{
    // For (10, 20, 30) against (12, 15, 30) this gives 5.
    return std::max({std::abs(int(a[0]) - int(b[0])), std::abs(int(a[1]) - int(b[1])), std::abs(int(a[2]) - int(b[2]))});
}

void markKnown(std::vector<std::uint8_t>& out, const std::uint8_t* known, std::size_t p)
{
    // Only ever sets, so a corner reached from two sides stays 1 in either order.
    if (known[p] != 0)
        out[p] = 1;
}

} // namespace

bool lineIsBorderLine(int length, const std::uint8_t* edge, const std::uint8_t* inner, const std::uint8_t* next,
                      const std::uint8_t* known)
{
    // Fewer places than kMinPlaces tell nothing of an edge; a border line's mean step exceeds
    // kStepRatio times the image's own, and by kStepFloor levels.
    constexpr int kMinPlaces = 16;
    constexpr double kStepRatio = 4.0, kStepFloor = 8.0;
    long long outer = 0, own = 0;
    int places = 0;
    for (int i = 0; i < length; ++i) {
        // A place unknown in one line is left out of both sums, so the two means cover the same
        // places.
        if (!known[i] || !known[length + i] || !known[2 * length + i])
            continue;
        const std::size_t p = std::size_t(i) * 3;
        outer += step(edge + p, inner + p);
        own += step(inner + p, next + p);
        ++places;
    }
    // Also keeps the divisions below from a zero count, as with an empty line.
    if (places < kMinPlaces)
        return false;
    // With an inner mean step of 2 the outer one must exceed 16; on flat ground, 8.
    return double(outer) / places > kStepRatio * (double(own) / places) + kStepFloor;
}

std::vector<std::uint8_t> lineBorderPixels(int width, int height, const std::uint8_t* known, unsigned sides)
{
    // A non-positive size gives an empty map, before h - 1 or w - 1 could wrap.
    std::vector<std::uint8_t> out(width > 0 && height > 0 ? std::size_t(width) * height : 0, 0);
    if (out.empty())
        return out;
    const std::size_t w = std::size_t(width), h = std::size_t(height);
    for (std::size_t y = 0; y < h; ++y) {
        if (sides & kLineEdgeLeft)
            markKnown(out, known, y * w);
        if (sides & kLineEdgeRight)
            markKnown(out, known, y * w + w - 1);
    }
    for (std::size_t x = 0; x < w; ++x) {
        if (sides & kLineEdgeTop)
            markKnown(out, known, x);
        if (sides & kLineEdgeBottom)
            markKnown(out, known, (h - 1) * w + x);
    }
    return out;
}

} // namespace DataStorage
} // namespace Orvex
