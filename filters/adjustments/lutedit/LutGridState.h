#pragma once
// The LUT editor's polar grid stored with a LUT as compact JSON
// ({"1_ColorSpace": name, "2_GridSize": {sectors, circles}, "3_GridData": [{x, y, z}, ...]}).

#include "filters/adjustments/lutedit/PolarGrid.h"

#include <QByteArray>

namespace Orvex::Document {

// Empty for a model without a name or an empty grid.
QByteArray makeGridState(int model, const OffsetGrid& grid);
// 0 and the outputs set on success; else the code of the first failing check (1 empty, 2 not an
// object, 3 a member missing, 4 unknown model, 5 size not an object, 6 size out of range,
// 7 circles differ from sectors up to 12, 8 wrong element count, 9 a bad value).
int parseGridState(const QByteArray& state, int& model, OffsetGrid& grid);

} // namespace Orvex::Document
