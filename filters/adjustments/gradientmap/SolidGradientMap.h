#pragma once
// The solid gradient map's rendering: every pixel of the area takes the gradient's colour at its
// luminance; with useAlpha the gradient's opacity there multiplies its transparency. Integer
// samples are truncated. Colours are managed once per stop, never per pixel. Nothing is written
// when the progress record is cancelled; planes of another common sample type stay unchanged.

#include "algorithms/gradient/GradientData.h"
#include "foundation/RectRegion.h"

namespace Orvex::DataStorage {
class PixelPlane;
class ProgressData;
} // namespace Orvex::DataStorage

namespace Orvex::Document {

// The gradient is the caller's copy, freed here.
void applyGradientMapSolid(const DataStorage::PixelPlane& source, DataStorage::PixelPlane& destination,
                           const RectRegion& area, DataStorage::GradientData gradient, float smoothness,
                           bool useAlpha, DataStorage::ProgressData* progress);

template <typename T>
void renderGradientMapSolid(const DataStorage::PixelPlane& source, DataStorage::PixelPlane& destination,
                            const DataStorage::GradientData& gradient, float smoothness, bool useAlpha,
                            const RectRegion& area, DataStorage::ProgressData* progress);

} // namespace Orvex::Document
