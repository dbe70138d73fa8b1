#pragma once

#include <cstdint>

namespace Orvex {
namespace DataStorage {

// Whether the shift (dx, dy) runs along a structure about (x, y): within `degrees` of the
// isophotes of the known pixels of the square of radius r there, where their structure tensor
// (of the luminance's central differences, at pixels whose four neighbours are known too) shows
// one direction, its coherence (l1 - l2) / (l1 + l2) at least `coherence`. A copy shifted along a
// band keeps the band where it is; one shifted across it moves it. Field: w x h pixels, image
// three bytes a pixel (R, G, B), known non-zero where the colour counts.
struct ShiftReading
{
    double offDegrees = 90.0; // from the isophotes, 0 to 90
    double coherence = 0.0;
};
ShiftReading readShift(const std::uint8_t* image, const std::uint8_t* known, int w, int h, int x, int y, int r, int dx,
                       int dy);
bool shiftRunsAlong(const std::uint8_t* image, const std::uint8_t* known, int w, int h, int x, int y, int r, int dx,
                    int dy, double degrees, double coherence);

} // namespace DataStorage
} // namespace Orvex
