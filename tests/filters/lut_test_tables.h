#pragma once
// Tables for the LUT tests.

#include "filters/adjustments/lut/LutTable.h"

#include <memory>

namespace LutTest {

// A smooth non-linear grid of n points, active, with nothing else: each node a function of its
// indices.
std::shared_ptr<Orvex::Document::cLUT_1D3_3D> curvedGrid(int n);

} // namespace LutTest
