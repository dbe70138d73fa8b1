#pragma once
// What the LUT editor keeps beside its table: the comparison of two LUTs as the editor sees them
// (only the parts in use, floats within 1e-6), the polar grid's stored state (LutGridState.h) and
// a 1D table as curve control points.

#include "filters/adjustments/Adjustment_Curves.h"
#include "filters/adjustments/lut/LutTable.h"
#include "filters/adjustments/lutedit/LutGridState.h"
#include "filters/adjustments/lutedit/PolarGrid.h"

#include <QByteArray>

namespace Orvex::Document {

bool lutEquals(const cLUT_1D3_3D& a, const cLUT_1D3_3D& b);
// Control points of one channel's table read through its input scale and offset.
Adjustment_Curves::sCurve tableToCurvePoints(const std::vector<float>& table, float scale, float offset);

} // namespace Orvex::Document
