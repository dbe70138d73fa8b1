#pragma once
// Nearest-sample resampling of a rectangle of one plane into a rectangle of another, channel by
// channel, optionally weighting the colour channels by alpha (premultiplied before and divided
// after), so transparent pixels lend no colour. The adjustment previews shrink large planes with it.
//
// resamplePlaneRect returns true when done or when there is nothing to do (an empty rectangle, or
// one clipped away); false when refused (the same plane with overlapping rectangles, different
// colour layouts, no common channel), failed or cancelled. Refusals write nothing; after a cancel
// the channels already written stay written. Pixels outside the destination rectangle never
// change. Runs on the calling thread; the progress record may be null.

#include "foundation/ProgressData.h"
#include "storage/PixelPlane.h"

namespace Orvex {
namespace DataStorage {

bool resamplePlaneRect(PixelPlane& destination, const IRect& dstRect, const PixelPlane& source, const IRect& srcRect,
                       bool alphaWeighted, ProgressData* progress = nullptr);

}  // namespace DataStorage
}  // namespace Orvex
