#pragma once

#include <cstdint>

namespace Orvex {
namespace DataStorage {

// How the shift (dx, dy) lies to the structure about (x, y): its angle to the isophotes of the
// known pixels of the square of radius r there, and how plainly their structure tensor (of the
// luminance's central differences, at pixels whose four neighbours are known too) shows one
// direction, its coherence (l1 - l2) / (l1 + l2). A copy shifted along a band keeps the band
// where it is; one shifted across it moves it. Field: w x h pixels, image three bytes a pixel
// (R, G, B), known non-zero where the colour counts.
struct ShiftReading
{
    double offDegrees = 90.0; // from the isophotes, 0 to 90
    double coherence = 0.0;   // 0: no direction (or no known gradient)
};
ShiftReading readShift(const std::uint8_t* image, const std::uint8_t* known, int w, int h, int x, int y, int r, int dx,
                       int dy);

// Whether the shift runs along the structure: within `degrees` of the isophotes, the coherence at
// least `coherence`.
bool shiftRunsAlong(const std::uint8_t* image, const std::uint8_t* known, int w, int h, int x, int y, int r, int dx,
                    int dy, double degrees, double coherence);

} // namespace DataStorage
} // namespace Orvex
