#pragma once
// A 3D LUT table: three 1D curves, then a 3D grid of output colours addressed by the input
// colour (red slowest, blue fastest in memory), each part with an optional input range mapped
// onto 0..1 as scale and offset. What the .cube and .3dl files hold. Const tables may be read
// from many threads at once; a table shared by several holders is never changed.

#include "foundation/Lut3D.h"

#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <vector>

namespace Orvex::Document {

class cLUT_1D3_3D
{
public:
    // The largest sizes a file may state: what the native format stores, and a grid that is
    // always allocatable.
    static constexpr int kMaxCurveSize = 4096;
    static constexpr int kMaxGridSize = 256;

    void resize1D(int n);
    void resize3D(int n);
    // out may be in.
    void map(const float in[3], float out[3], bool trilinear) const;
    // One channel through the parts before the grid lookup: curves and the two input ranges.
    float beforeGrid(int c, float v) const;
    bool gridApplies() const;
    static float curveValue(int n, float x, const std::vector<float>& curve);

    int kind = 1;         // 1 .3dl, 2 .cube of the domain keywords, 3 .cube of the input-range keywords
    int enabledParts = 3; // bit 0 curves, bit 1 grid
    std::array<std::vector<float>, 3> curves;
    int curveSize = 0;
    bool curvesActive = false;
    bool curveRangeActive = false;
    std::array<float, 3> curveScale{1, 1, 1};
    std::array<float, 3> curveOffset{0, 0, 0};
    Lut3D grid;
    bool gridActive = false;
    bool gridRangeActive = false;
    std::array<float, 3> gridScale{1, 1, 1};
    std::array<float, 3> gridOffset{0, 0, 0};
    QString errorText;
};

// A table with its name and header texts: the parameters of a 3D LUT adjustment and the value of
// a LUT library entry. Copies share the table.
struct LutParams
{
    QString name;
    QString title;
    QString copyright;
    QString createdBy;
    QStringList comments;
    QByteArray presetData;
    int reloadPending = 0;
    std::shared_ptr<cLUT_1D3_3D> table;
    bool trilinear = false;
};

} // namespace Orvex::Document
