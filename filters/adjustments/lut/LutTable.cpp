/*
 * Fills a table with identity curves and an identity grid, and sends a colour through it: curve
 * range, curve, grid range, then the grid lookup. Both resize methods switch their part off, so
 * whoever fills in the values must set curvesActive or gridActive afterwards.
 */
#include "filters/adjustments/lut/LutTable.h"

#include <algorithm>

namespace Orvex::Document {

void cLUT_1D3_3D::resize1D(int n)
{
    curveSize = n;
    curvesActive = false;
    if (n <= 0) {
        for (auto& c : curves)
            c.clear();
        return;
    }
    curves[0].assign(size_t(n), 0.0f);
    for (int i = 0; i < n; ++i)
        curves[0][size_t(i)] = float(i) / float(n - 1);
    curves[1] = curves[2] = curves[0];
}

void cLUT_1D3_3D::resize3D(int n)
{
    if (n != grid.geometry().size) {
        Lut3D fresh(std::max(n, 0), 3, 3);
        grid.swap(fresh);
    }
    gridActive = false;
    if (n <= 0)
        return;
    std::vector<float>& v = grid.values();
    const float d = float(n - 1);
    size_t k = 0;
    for (int r = 0; r < n; ++r)
        for (int g = 0; g < n; ++g)
            for (int b = 0; b < n; ++b) {
                // With n = 3, node r = 1, g = 0, b = 2 starts at value (9 + 2) * 3 = 33 and holds
                // 0.5, 0, 1.
                v[k++] = float(r) / d;
                v[k++] = float(g) / d;
                v[k++] = float(b) / d;
            }
}

float cLUT_1D3_3D::curveValue(int n, float x, const std::vector<float>& curve)
{
    const int a = std::max(n - 1, 0);
    if (curve.empty() || size_t(a) >= curve.size())
        return x;
    // NaN and negative inputs read the first value, never before it.
    const float s = float(a) * x;
    // The comparisons come before the cast, since converting a float beyond int's range is
    // undefined. With n = 5 and x = 0.6, s is 2.4 and the result lies 0.4 of the way from value 2
    // to value 3.
    const int i = s > 0 ? (s < float(a) ? int(s) : a) : 0;
    if (i < a)
        return curve[size_t(i)] + (curve[size_t(i) + 1] - curve[size_t(i)]) * (s > 0 ? s - float(i) : 0.0f);
    return curve[size_t(a)];
}

float cLUT_1D3_3D::beforeGrid(int c, float v) const
{
    if (enabledParts & 1) {
        if (curveRangeActive)
            v = v * curveScale[size_t(c)] + curveOffset[size_t(c)];
        // NaN is passed on here; curveValue would turn it into the curve's first value.
        if (curvesActive)
            v = v != v ? v : curveValue(curveSize, std::max(v, 0.0f), curves[size_t(c)]);
    }
    if ((enabledParts & 2) && gridRangeActive)
        v = v * gridScale[size_t(c)] + gridOffset[size_t(c)];
    return v;
}

bool cLUT_1D3_3D::gridApplies() const
{
    return (enabledParts & 2) && gridActive && grid.geometry().size > 0;
}

void cLUT_1D3_3D::map(const float in[3], float out[3], bool trilinear) const
{
    float v[3] = {beforeGrid(0, in[0]), beforeGrid(1, in[1]), beforeGrid(2, in[2])};
    if (gridApplies()) {
        // Only the lookup needs inputs of at least 0; without a grid, negative results reach out
        // unchanged.
        for (float& c : v)
            c = std::max(c, 0.0f);
        if (trilinear)
            grid.trilinear(v, v);
        else
            grid.tetrahedral(v, v);
    }
    out[0] = v[0];
    out[1] = v[1];
    out[2] = v[2];
}

} // namespace Orvex::Document
