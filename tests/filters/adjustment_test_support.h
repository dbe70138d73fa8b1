#pragma once
// Rows of RGB pixels for the adjustment tests: a w x 1 plane of a sample type from pixels in the
// type's units and back, one adjustment applied to such a row, and random rows.

#include "document/layers/Adjustment.h"
#include "storage/PixelPlane.h"

#include <random>
#include <vector>

namespace AdjustmentTest {

struct Rgb
{
    double r, g, b;
};

// An RGB plane of the given type holding the pixels row by row (in the type's units): one row, or
// rows of the width.
Orvex::DataStorage::PixelPlane rowPlane(const std::vector<Rgb>& px, int type, int width = 0);
// Every pixel of an RGB plane, in the type's units.
std::vector<Rgb> pixelsOf(const Orvex::DataStorage::PixelPlane& plane, int type);
// The row after the adjustment, applied in place over the whole plane.
std::vector<Rgb> applied(const Orvex::Document::Adjustment& a, const std::vector<Rgb>& px, int type);
// n pixels with samples uniform in [0, top), whole numbers when top > 1.
std::vector<Rgb> randomPixels(int n, double top, std::mt19937& rng);

} // namespace AdjustmentTest
