#pragma once
// The noise gradient map's rendering: a gradient of 1024 colours from the seed's noise, in RGB,
// HSB or Lab within each channel's range and converted once into the plane's model, then every
// pixel of the area takes the colour at its (optionally dithered) luminance and optionally the
// gradient's opacity. Integer samples are rounded. Nothing is written when the progress record is
// cancelled; planes of another common sample type stay unchanged.

#include "foundation/RectRegion.h"

namespace Orvex::DataStorage {
class PixelPlane;
class ProgressData;
} // namespace Orvex::DataStorage

namespace Orvex::Document {

struct GradientMapNoiseParams;

// True only when the progress record is cancelled on entry.
bool applyGradientMapNoise(const DataStorage::PixelPlane& source, DataStorage::PixelPlane& destination,
                           const GradientMapNoiseParams& params, const RectRegion& area,
                           DataStorage::ProgressData* progress);

template <typename T>
bool renderGradientMapNoise(const DataStorage::PixelPlane& source, DataStorage::PixelPlane& destination,
                            int colorModelType, int seed, float channel1Min, float channel1Max, float channel2Min,
                            float channel2Max, float channel3Min, float channel3Max, float roughness,
                            bool useTransparency, bool dithering, const RectRegion& area,
                            DataStorage::ProgressData* progress);

} // namespace Orvex::Document
