#pragma once
// The host's selection as the retouching filter's stroke map: 1 where the retouching works.

#include "foundation/RectT.h"
#include "storage/DataChannel.h"

namespace Orvex {
namespace Plugin {

// Elements of an 8-bit mask inside rect (clipped to the mask) that are not zero.
uint32_t countMaskPixels(const DataStorage::DataChannel& mask, const IRect& rect);

// Turns the 8-bit selection mask in place into the stroke map. A selection that covers nearly
// the whole image (bounds larger than half of it and more than two thirds selected) marks what
// is not fully selected; any other marks what is selected at all. Returns whether it inverted.
bool makeStrokeMap(DataStorage::DataChannel& mask, const IRect& bounds);

}  // namespace Plugin
}  // namespace Orvex
