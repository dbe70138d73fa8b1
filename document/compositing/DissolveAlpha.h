#pragma once
// DissolveAlpha: a transparency channel replaced over an area by the dissolve kernel's result at
// a density (Dissolve.h): every element fully shown or not at all, by a pattern fixed by the
// element's place in the tiles and blocks of the channel, so one channel and area always give the
// same pattern. Channel types other than 8-bit, 16-bit and float are left alone. Any thread.

#include "foundation/RectRegion.h"
#include "storage/DataChannel.h"

namespace Orvex::Document::Detail {

void DissolveAlpha(DataStorage::DataChannel& alpha, const RectRegion& area, float density);

} // namespace Orvex::Document::Detail
