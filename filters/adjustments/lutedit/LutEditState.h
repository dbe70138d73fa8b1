#pragma once
// What the LUT editor keeps beside its table: the comparison of two LUTs as the editor sees them
// (only the parts in use, floats within 1e-6), the polar grid stored with a LUT as compact JSON
// ({"1_ColorSpace": name, "2_GridSize": {sectors, circles}, "3_GridData": [{x, y, z}, ...]}) and
// a 1D table as curve control points.

#include "filters/adjustments/Adjustment_Curves.h"
#include "filters/adjustments/lut/LutTable.h"
#include "filters/adjustments/lutedit/PolarGrid.h"

#include <QByteArray>

namespace Orvex::Document {

bool lutEquals(const cLUT_1D3_3D& a, const cLUT_1D3_3D& b);
// Empty for a model without a name or an empty grid.
QByteArray makeGridState(int model, const OffsetGrid& grid);
// 0 and the outputs set on success; else the code of the first failing check (1 empty, 2 not an
// object, 3 a member missing, 4 unknown model, 5 size not an object, 6 size out of range,
// 7 circles differ from sectors up to 12, 8 wrong element count, 9 a bad value).
int parseGridState(const QByteArray& state, int& model, OffsetGrid& grid);
// Control points of one channel's table read through its input scale and offset.
Adjustment_Curves::sCurve tableToCurvePoints(const std::vector<float>& table, float scale, float offset);

} // namespace Orvex::Document
