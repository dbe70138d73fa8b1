#pragma once
// The pixel pass that both gradient maps share: a plane's colour model, each pixel's luminance
// (grey, Rec. 601 luma, L, or the luma of the ink complements under black), a colour for it in
// the plane's model and an opacity that multiplies its transparency. Rows are taken in order on
// the calling thread (the noise map's dither draws follow them). Other colour sets and indexed
// planes are left alone.

#include "storage/PixelPlane.h"

#include <functional>

namespace Orvex::DataStorage {
class ProgressData;
}

namespace Orvex::Document::GradientMap {

enum class Model { None, Grey, Rgb, Cmyk, Lab };

Model modelOf(const DataStorage::PixelPlane& plane);
int colourCount(Model model);

float lumaRec601(float r, float g, float b);
float roundHalfAway(float x);

// An RGB colour (0..1) in the plane's model: 1, 3, 4 or 3 values written to out (grey repeats its
// value three times). fromLab takes the three values as float L*a*b* samples instead.
void convertColour(const float in[3], bool fromLab, Model to, float out[4]);

// colourAt(luminance, colour values out, opacity out): values beyond 0..1 are clamped; on grey
// planes three values whose mean is written. Integer
// samples are written rounded (round true) or truncated. progress may be null: a step per band of
// 64 rows, a stop between bands on cancel.
using ColourAt = std::function<void(float, float*, float&)>;
void mapPixels(DataStorage::PixelPlane& destination, const DataStorage::PixelPlane& source, const IRect& rect,
               bool useOpacity, bool round, const ColourAt& colourAt, DataStorage::ProgressData* progress);

} // namespace Orvex::Document::GradientMap
