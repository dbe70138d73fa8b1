#pragma once

#include "foundation/RectT.h"

// The alpha-weighting steps around an alpha-aware resample, dispatched by the colour channel's
// type (ChannelU8 to ChannelF64; any other type does nothing).
//
// premultiplyChannel: float destination = colour scaled to 0..1 times alpha (float).
// unpremultiplyChannel: where |alpha| > 1e-6, destination = clamp(colour / alpha, 0, 1) in the
// destination's type (integers rounded); elsewhere it keeps its value. Colour and alpha are
// float there.
//
// One progress step per tile over the rectangle, in a sub-stage of their own; a cancel ends the
// walk after the tile (false). Calling thread only.

namespace Orvex {
namespace DataStorage {

class DataChannel;
class ProgressData;

bool premultiplyChannel(int type, const IRect& rect, ProgressData* progress, const DataChannel& colour,
                        const DataChannel& alpha, DataChannel& destination);
bool unpremultiplyChannel(int type, const IRect& rect, ProgressData* progress, const DataChannel& colour,
                          const DataChannel& alpha, DataChannel& destination);

} // namespace DataStorage
} // namespace Orvex
