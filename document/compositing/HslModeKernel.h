#pragma once
// HslModeKernel: the first pass of the whole-colour blend modes (Hue, Saturation, Color,
// Luminosity, Darker Color, Lighter Color). For every pixel of a rectangle it maps the backdrop
// colour and the layer colour, at full strength, to one colour written as unit floats into the
// scratch plane; opacity, masks and transparency belong to the second pass (the HSL compositing
// kernel of processing/HslBlend.h).
//
// In RGB and CMYK (whose inks are read as 1 − value) Hue, Saturation, Color and Luminosity work in
// full-range BT.601 YCbCr (luminosity Y, hue the angle and saturation the length of (Cb, Cr)); a
// colour that leaves the unit cube is brought back by scaling its chroma pair toward zero, never
// by changing Y. In Lab, Hue and Saturation work on the angle and length of (a*, b*); Color and
// Luminosity have no Lab member (the combine functions copy channels). Darker and Lighter Color
// take one side whole by its luma (CMYK: times 1 − black) or its L. Outputs are limited to [0, 1]
// (NaN passes). Single precision, scalar, one pixel at a time.
//
// Use: construct for a mode, model and sample type, Bind to the three planes (false when a member
// does not exist or a channel is missing), Run once per rectangle. One object per combine call
// and thread; destroying it commits the scratch tiles (writers go first).

#include "foundation/RectT.h"
#include "storage/PixelPlane.h"
#include "storage/TileReader.h"

namespace Orvex::Document {

enum class HslMode { Hue, Saturation, Color, Luminosity, DarkerColor, LighterColor };
enum class HslModel { Rgb, Cmyk, Lab };

class HslModeKernel
{
public:
    HslModeKernel(HslMode mode, HslModel model, int sampleType);

    // The member's channel ids in order; null (and n 0) when the combination has no member.
    static const int* ChannelIds(HslMode mode, HslModel model, int& n);

    bool Bind(const DataStorage::PixelPlane& backdrop, const DataStorage::PixelPlane& layer,
              DataStorage::PixelPlane& scratch);
    // One non-empty rectangle inside the planes, tiles row by row.
    void Run(const IRect& area);

    using RunFn = void (*)(HslModeKernel& kernel, const IRect& area);

    DataStorage::TileReader backdrop[4];
    DataStorage::TileReader layer[4];
    DataStorage::TileWriter scratch[4];
    int channelCount = 0;

private:
    HslMode mode_;
    HslModel model_;
    RunFn run_ = nullptr;
};

// The JPEG/JFIF full-range conversion.
void CmbFn_RgbToYCbCr(float R, float G, float B, float& Y, float& Cb, float& Cr);
// Scales (Cb, Cr) so that the colour (Y, Cb, Cr) lies within [0, max] in every RGB component.
void CmbFn_ClipChroma(float Y, float& Cb, float& Cr, float max);

} // namespace Orvex::Document
