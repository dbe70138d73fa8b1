#pragma once

#include "foundation/RectT.h"

// Gaussian blur of several channels of a plane (8-bit, 16-bit or float), the channel blur of
// GaussianBlur.h applied to each channel id of a mask that both planes hold, in ascending order.
//
// With weighting asked for, a transparency channel (id 13) in both planes that is not uniform
// over the work rectangle, and a mask that is not the transparency alone, colour is blurred
// alpha-normalised: each sample is multiplied by the source transparency when loaded and the
// result divided by the blurred transparency, which becomes the destination's transparency. A
// transparency uniform there leaves weighting off and is copied unchanged (planes that differ).
// Where the blurred transparency is 0 the colour is stored undivided (0 there: nothing of the
// transparent samples reaches it).
//
// Source and destination may be the same plane. Calling thread only. A cancel through the
// progress record ends the blur before the next channel (false); the destination then holds
// the channels already blurred.

namespace Orvex {
namespace DataStorage {

class PixelPlane;
class ProgressData;

// Both sigmas <= 0: the channels of the mask are copied over rect. Samples outside area are
// never read; only rect (clipped to area and both planes) is written.
bool gaussianBlur(const PixelPlane& source, PixelPlane& destination, float sigmaX, float sigmaY, const IRect& rect,
                  unsigned channelMask, const IRect& area, ProgressData* progress, bool clamp,
                  bool weightByTransparency);
// The same blur with the sigmas as a (horizontal, vertical) pair.
inline bool gaussianBlurPlane(const PixelPlane& source, PixelPlane& destination, const float sigma[2], const IRect& rect,
                              unsigned channelMask, const IRect& area, ProgressData* progress, bool clamp,
                              bool weightByTransparency)
{
    return gaussianBlur(source, destination, sigma[0], sigma[1], rect, channelMask, area, progress, clamp,
                        weightByTransparency);
}

} // namespace DataStorage
} // namespace Orvex
