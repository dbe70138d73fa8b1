#pragma once

#include "foundation/PointT.h"
#include "foundation/RectT.h"

#include <QFlags>

// A rectangle of one channel copied to a point of another, optionally mirrored left to right
// and/or top to bottom inside the rectangle, converting the sample type when the channels
// differ. Parts that fall outside either channel are dropped; the rest keeps its pixel
// correspondence: destination (px + i, py + j) receives source (L + (h ? w - 1 - i : i),
// T + (v ? h - 1 - j : j)).
//
// The work is split by destination tile and runs on the job pool; each item writes only its own
// tile. Returns when all items are done. Source and destination must be different channels.

namespace Orvex {
namespace DataStorage {

class DataChannel;
class PixelPlane;

enum eFlipMode { FlipHorizontal = 1, FlipVertical = 2 };
Q_DECLARE_FLAGS(FlipModes, eFlipMode)
Q_DECLARE_OPERATORS_FOR_FLAGS(FlipModes)

void flipCopy(DataChannel& dst, const DataChannel& src, RectT<int> srcRect, PointT<int> dstPoint,
              QFlags<eFlipMode> flags);

// flipCopy of every channel of the mask that both planes hold, lowest id first, into the
// destination plane's channels made private for writing.
void flipCopy(PixelPlane& dst, const PixelPlane& src, unsigned channelMask, RectT<int> srcRect,
              PointT<int> dstPoint, QFlags<eFlipMode> flags);

} // namespace DataStorage
} // namespace Orvex
