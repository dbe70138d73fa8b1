#pragma once

#include "foundation/RectT.h"

// The smallest rectangle inside rect that holds every element of a channel differing from a
// background value. Uniform tiles are judged by their cached value; the search stops early once
// the bounds reach rect's edges, so a full scan is needed only when content hides in the middle.
//
// Channel types ChannelU8 to ChannelF64; the background is read with the channel's sample type
// (null = 0). For the float types the comparison is unordered: NaN elements always differ, and with
// a NaN background every element does. Read only; safe while other threads read the channel.
//
// Results: rect is clipped to the channel first. An empty clipped rect or another channel type
// gives (0, 0, 0, 0); a clipped rect without content gives it inverted (right, bottom, left, top),
// which is empty; test the result with left < right and top < bottom.

namespace Orvex {
namespace DataStorage {

class DataChannel;

IRect contentBounds(const DataChannel& channel, const IRect& rect);
IRect contentBounds(const DataChannel& channel, const IRect& rect, const void* background);

} // namespace DataStorage
} // namespace Orvex
