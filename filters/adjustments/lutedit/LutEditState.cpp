/*
 * Decides whether two LUTs act alike and turns a sampled 1D table back into editable control
 * points. lutEquals goes from flags and sizes to the tables themselves, so the float loops run
 * only over arrays known to be long enough. tableToCurvePoints resamples a table to 256 whole
 * levels and lets CurvesWidget::fitPoints look for points that reproduce them.
 */
#include "filters/adjustments/lutedit/LutEditState.h"

#include "gui/colour/CurvesWidget.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Orvex::Document {

namespace {

bool near(float a, float b)
{
    return std::fabs(a - b) <= 1e-6f;
}

bool allNear(const float* a, const float* b, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (!near(a[i], b[i]))
            return false;
    return true;
}

float readTable(const std::vector<float>& t, float f)
{
    const int n = int(t.size());
    f = std::clamp(f, 0.0f, 1.0f);
    const int i = int(f * float(n - 1));
    // At f = 1 there is no entry i + 1 to blend with.
    if (i >= n - 1)
        return t.back();
    const float w = f * float(n - 1) - float(i);
    return t[size_t(i)] * (1 - w) + t[size_t(i) + 1] * w;
}

} // namespace

bool lutEquals(const cLUT_1D3_3D& a, const cLUT_1D3_3D& b)
{
    // Two LUTs without any table are equal whatever their flags and ranges say.
    if (a.curves[0].empty() && a.grid.values().empty() && b.curves[0].empty() && b.grid.values().empty())
        return true;
    if ((a.enabledParts & 1) != (b.enabledParts & 1) || (a.enabledParts & 2) != (b.enabledParts & 2))
        return false;
    const bool use1D = a.enabledParts & 1, use3D = a.enabledParts & 2;
    if (use1D && (a.curveRangeActive != b.curveRangeActive || a.curvesActive != b.curvesActive ||
                  (a.curvesActive && a.curves[0].size() != b.curves[0].size())))
        return false;
    if (use3D && (a.gridRangeActive != b.gridRangeActive || a.gridActive != b.gridActive ||
                  (a.gridActive && a.grid.values().size() != b.grid.values().size())))
        return false;
    if (use1D) {
        if (a.curveRangeActive &&
            (!allNear(a.curveScale.data(), b.curveScale.data(), 3) || !allNear(a.curveOffset.data(), b.curveOffset.data(), 3)))
            return false;
        if (a.curvesActive)
            for (int c = 0; c < 3; ++c) {
                // The size check above covers channel 0 only, so the other channels are measured
                // before n floats are read from them.
                const size_t n = a.curves[0].size();
                if (a.curves[size_t(c)].size() < n || b.curves[size_t(c)].size() < n ||
                    !allNear(a.curves[size_t(c)].data(), b.curves[size_t(c)].data(), n))
                    return false;
            }
    }
    if (use3D) {
        if (a.gridRangeActive &&
            (!allNear(a.gridScale.data(), b.gridScale.data(), 3) || !allNear(a.gridOffset.data(), b.gridOffset.data(), 3)))
            return false;
        if (a.gridActive && !allNear(a.grid.values().data(), b.grid.values().data(), a.grid.values().size()))
            return false;
    }
    return true;
}

Adjustment_Curves::sCurve tableToCurvePoints(const std::vector<float>& table, float scale, float offset)
{
    Adjustment_Curves::sCurve curve;
    const int n = int(table.size());
    if (n == 0)
        return curve;
    const auto value = [&](float x) { return readTable(table, x * scale + offset); };
    std::vector<int> sampled(256);
    // A table of 3 to 64 entries is taken as the nodes of a widget curve and sampled through it;
    // shorter or longer ones are read linearly.
    if (n < 3 || n > 64) {
        for (int k = 0; k < 256; ++k)
            sampled[size_t(k)] = int(std::round(value(float(k) / 255) * 255));
    } else {
        GUI::CurvesWidget::Curve c;
        for (int k = 0; k < n; ++k) {
            const float x = float(k) / float(n - 1);
            c.points.push_back({x, value(x)});
        }
        c.buildTable(sampled, 256, 256);
    }
    std::vector<GUI::CurvePoint> points;
    if (GUI::CurvesWidget::fitPoints(points, sampled, 256)) {
        for (const auto& p : points)
            curve.points.push_back({p.x, p.y});
        return curve;
    }
    // When no fit is found, eleven evenly spaced points with unrounded values stand in for the
    // curve.
    for (int k = 0; k <= 10; ++k) {
        const float x = float(k) / 10;
        curve.points.push_back({x, value(x)});
    }
    return curve;
}

} // namespace Orvex::Document
