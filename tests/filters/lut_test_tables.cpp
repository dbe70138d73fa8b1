/*
 * Bends the nodes of a grid with formulas that mix the channels, so a lookup that swaps or
 * separates them shows up.
 */
#include "lut_test_tables.h"

#include <cmath>

namespace LutTest {

std::shared_ptr<Orvex::Document::cLUT_1D3_3D> curvedGrid(int n)
{
    auto t = std::make_shared<Orvex::Document::cLUT_1D3_3D>();
    t->kind = 3;
    t->enabledParts = 2;
    t->resize3D(n);
    std::vector<float>& v = t->grid.values();
    for (size_t i = 0; i < v.size(); i += 3) {
        // Copied first because each result needs the old values; (1, 1, 1) becomes (0.95, 1.0,
        // 0.8).
        const float r = v[i], g = v[i + 1], b = v[i + 2];
        v[i] = std::pow(r, 0.8f) * 0.9f + 0.05f * b;
        v[i + 1] = 0.3f * r + 0.6f * g * g + 0.1f * b;
        v[i + 2] = 1.0f - 0.7f * (1.0f - b) - 0.2f * r * g;
    }
    t->gridActive = true;
    return t;
}

} // namespace LutTest
