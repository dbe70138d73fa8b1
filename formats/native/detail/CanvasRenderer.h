#pragma once
// The canvas of a native raster layer stored as a description instead of pixels: a fill (one
// colour, or a dithered diagonal two-colour gradient) at an opacity, a paper texture whose grain
// is lit as relief, and a paint plane with a height channel whose strokes are lit as relief and
// laid over the canvas. The light comes from the upper left (53 degrees from the viewing axis,
// azimuth 240 degrees). Rendering is deterministic: the dither generator is reseeded each time.
//
// Render works in an 8-bit RGBA scratch image of the target's size widened to whole 64 x 64
// tiles and then writes the target's channels (converted to its types) over its whole area.
// One thread per rendering.

#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"

#include <QColor>

namespace Orvex {
namespace Document {
namespace FileFormat {

struct sCanvasParams
{
    static constexpr quint32 TextureRelief = 0x1;
    static constexpr quint32 Fill = 0x2;

    quint32 flags = 0;
    float textureScale = 1.0f;  // texture pixels at image position / scale
    float reliefDepth = 0.0f;   // 0 or less: no texture relief
    DataStorage::DataChannel::ptr_t texture;  // 8-bit paper texture, may be null
    float fillOpacity = 1.0f;
    QColor colourA = Qt::white, colourB = Qt::white;
    float gradientBalance = 1.0f;  // exactly 1: solid A, exactly -1: solid B, else the gradient
    DataStorage::PixelPlane::ptr_t paint;          // red, green, blue, transparency; may be null
    DataStorage::DataChannel::ptr_t paintHeight;   // float heights of the paint's size
    DataStorage::DataChannel::ptr_t thirdChannel;  // kept with the parameters, not drawn

    // The canvas over the whole target; every channel of the target is written.
    void Render(DataStorage::PixelPlane& target) const;
};

// Lights a colour (components 0 to 1, changed in place) for a surface normal.
void ShadeRelief(const float light[3], const float normal[3], float& red, float& green, float& blue);
// The light direction, computed once.
const float* CanvasLight();

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
