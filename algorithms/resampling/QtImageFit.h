#pragma once
// Planes and channels as Qt images that fit a side, for thumbnails, previews and panels. A plane
// or channel larger than twice the side is first reduced by the nearest-sample resampler, so
// small thumbnails of big images never convert the full resolution; the result is then scaled
// with scaleImageToSide (QtImage.h).
//
// Empty planes and channels, and a side below 1, give null images. Calling thread only.

#include <QColor>
#include <QImage>

namespace Orvex {
namespace DataStorage {

class DataChannel;
class PixelPlane;

// The plane with its longer side at most maxSide: the full-size image (PixelPlane::makeQImage,
// forced RGB) when it fits, a single channel as its grey ramp. A plane of mixed channel types
// larger than twice maxSide throws the channel constructor's error. Always true otherwise.
bool toQImage(QImage& out, const PixelPlane& plane, int maxSide);
// The channel as a ramp image from black to colour, scaled to fit maxSide; always true.
bool toQImage(QImage& out, const DataChannel& channel, const QColor& colour, int maxSide);

}  // namespace DataStorage
}  // namespace Orvex
