#pragma once
// Red, green and blue of a plane (8-bit, 16-bit, float or double) through a 3D LUT table over a
// region: samples to 0..1, mapped, and stored back (integers rounded half away from zero and
// clamped, floats clamped to 0..1 with a NaN kept). All three are read before any is written, so source and destination may be one
// plane. Other channels are not touched. progress may be null (a step per tile, a stop between
// tiles on cancel). Threads: the planes' writer rules.

#include "filters/adjustments/lut/LutTable.h"
#include "foundation/RectRegion.h"
#include "storage/PixelPlane.h"

#include <memory>

namespace Orvex::DataStorage {
class ProgressData;
}

namespace Orvex::Document {

// The same for a plane of the channel type `type` (-1 to -4; any other does nothing).
void runLUT3D(int type, const RectRegion& region, DataStorage::ProgressData* progress,
              const DataStorage::PixelPlane& source, DataStorage::PixelPlane& destination, const cLUT_1D3_3D& table,
              bool trilinear);

void applyLutTable(DataStorage::PixelPlane& destination, const DataStorage::PixelPlane& source,
                   const RectRegion& region, const cLUT_1D3_3D& table, bool trilinear,
                   DataStorage::ProgressData* progress = nullptr);

// The LUT editor's preview over a region, in a progress sub-stage of its own: the table applied,
// transparency copied when the planes differ; or, with no table or nothing in it to apply, the
// source copied. The table is held only for the call. False when cancelled.
bool applyLUTPreview(std::shared_ptr<const cLUT_1D3_3D> table, bool trilinear, const DataStorage::PixelPlane& source,
                     DataStorage::PixelPlane& destination, const RectRegion& region,
                     DataStorage::ProgressData* progress = nullptr);

} // namespace Orvex::Document
