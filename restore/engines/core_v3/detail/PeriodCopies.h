#pragma once

#include <cstdint>
#include <vector>

// Where the known image around a hole repeats along x or y (a façade's windows, a fence, tiles),
// ImageRestorerImpl1 lays each hole pixel that can be as a copy of the pixel a whole number of
// periods away. Filled pixel by pixel from the rim inward, the fronts meet repeated shapes from
// every side and tear them: bits of frames and glass scattered over the wall. A copy one period
// on lays whole ones, and the rest of the hole continues them.
//
// The period is read on a copy reduced kReduction times (RimPeriod.h: rimPeriod()), then at full
// resolution within a cell of that (refinePeriod()). A rim that does not repeat gives no copies.
// The processing rectangle's margin seldom holds two periods of a rim: the entry widens it when a
// wider one repeats (rimRepeats()).

namespace Orvex {
namespace ns_Pentimore_v3 {

struct PeriodCopies
{
    static constexpr int kReduction = 4;

    int periodX = 0, periodY = 0;  // px; 0: that axis does not repeat
    std::vector<std::int32_t> source; // of each pixel (row order): the index it copies, or -1
    bool empty() const { return !periodX && !periodY; }
};

// Whether the known pixels of the picture repeat along x or y (the reduced copy's test alone).
bool rimRepeats(const std::uint32_t* pixels, int pixelStride, const std::uint8_t* mask, std::uint8_t knownMarker,
                int width, int height);

// pixels: 0x..RRGGBB, pixelStride in pixels; mask: width bytes a row, knownMarker = known. A hole
// pixel copies the nearest pixel whole periods away whose square of radius reach is known.
PeriodCopies findPeriodCopies(const std::uint32_t* pixels, int pixelStride, const std::uint8_t* mask,
                              std::uint8_t knownMarker, int width, int height, int reach);

} // namespace ns_Pentimore_v3
} // namespace Orvex
