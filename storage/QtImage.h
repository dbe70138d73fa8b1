#pragma once
// Planes and channels as Qt images for display: thumbnails, previews, panels and cursors.
// PixelPlane::makeQImage (declared with the plane) converts whole planes at full size; the
// functions here convert single channels and scale images. The forms that fit a side through the
// resampler are in algorithms/resampling/QtImageFit.h.
//
// Empty planes and channels give null images. Pixel memory comes from the plane transfers; a
// colour conversion is used only when the colour-processing factory provides one. Calling
// thread only (QImage is not shared); loadCursorResource needs a QGuiApplication.

#include "storage/DataChannel.h"

#include <QColor>
#include <QCursor>
#include <QImage>

namespace Orvex {
namespace DataStorage {

// Each sample picks an entry of the 256-colour ramp c0 .. c1: an Indexed8 image with the ramp as
// colour table, or with rgb an RGB32 image of ramp colours. User-typed channels leave out as it was.
void channelRampImage(QImage& out, const DataChannel& channel, const QColor& c0, const QColor& c1, bool rgb);
// The image scaled so that its longer side is side (a copy when it already is).
QImage scaleImageToSide(const QImage& image, int side);
// Four-sample floor average per byte into a width x height image (at least 1 x 1), 32-bit formats.
QImage sampleScaleImage(const QImage& image, int width, int height);
// The cursor picture ":/cursors/<name>" or ":/cursors/Resources/<name>"; the arrow when neither exists.
QCursor loadCursorResource(const char* name, int hotX, int hotY);

}  // namespace DataStorage
}  // namespace Orvex
