#pragma once
// The pixel pass that both gradient maps share: a plane's colour model, each pixel's luminance
// (grey, Rec. 601 luma, L, or the luma of the ink complements under black), a colour for it in
// the plane's model and an opacity that multiplies its transparency. The rectangle is taken as
// one piece on the calling thread (the noise map's dither draws follow its rows) and written only
// when the pass was not cancelled. Other colour sets are left alone; indexed planes are copied.

#include "cmm/engine/Processing.h"
#include "storage/PixelPlane.h"

#include <functional>

namespace Orvex::DataStorage {
class ProgressData;
}

namespace Orvex::Document::GradientMap {

enum class Model { None, Grey, Rgb, Cmyk, Lab, Indexed };

Model modelOf(const DataStorage::PixelPlane& plane);
int colourCount(Model model);

float lumaRec601(float r, float g, float b);
float roundHalfAway(float x);

// One colour at a time from a pixel format (colour channels and transparency) into the plane's
// model through the working profiles: 1, 3, 4 or 3 values written to out (grey repeats its
// value three times). Without a converter the colour comes out black (all zero).
class PlaneColourConverter
{
public:
    PlaneColourConverter(const DataStorage::PixelFormat& from, Model to);
    void convert(const void* pixel, float out[4]) const;

private:
    Model to_;
    CMM::cProcessing::ptr_t processing_;
    DataStorage::PixelFormat produced_;
};

// The progress a pass books, each after a cancellation check: RGB planes before unpacking, after
// the pass and after packing; grey, Lab and CMYK planes once after the pass.
struct PassSteps
{
    int unpack = 0, pass = 0, pack = 0, other = 0;
};

// Books n steps unless the record is cancelled; false when it is.
bool book(DataStorage::ProgressData* progress, int n);

// The rectangle a map reads and writes: the area's bounding rectangle within both planes (an
// update area may reach past a plane's edges, and the transfers need a rectangle inside it).
IRect mappedRect(const RectRegion& area, const DataStorage::PixelPlane& source,
                 const DataStorage::PixelPlane& destination);

// colourAt(luminance, colour values out, opacity out, the pixel's place): values beyond 0..1 are
// clamped. Integer samples are written rounded (round true) or truncated. False when cancelled
// (nothing written).
using ColourAt = std::function<void(float, float*, float&, const IPoint&)>;
template <typename T>
bool mapPixels(DataStorage::PixelPlane& destination, const DataStorage::PixelPlane& source, const IRect& rect,
               bool useOpacity, bool round, const ColourAt& colourAt, const PassSteps& steps,
               DataStorage::ProgressData* progress);

} // namespace Orvex::Document::GradientMap
