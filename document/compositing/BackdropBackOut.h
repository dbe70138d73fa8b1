#pragma once
// A group composited onto a copy of its backdrop (its children blending with what lies beneath)
// turned into the group's own pixels: the colour that, laid over the backdrop with the group's
// coverage as transparency, gives that composite again. Where the children cover everything this
// is the composite itself; where they cover nothing it does not matter.
//
// out's colour := c + (c − c0) × (α0 / αg − α0), clamped to the sample range, with c the
// composite's colour, c0 and α0 the backdrop's colour and transparency (opaque without a
// transparency channel) and αg the coverage; then out's transparency := the coverage. out may be
// the composite itself, and the coverage out's own transparency. Samples are 8-bit, 16-bit or
// float; other types are left as they are. Runs on the calling thread.

#include "foundation/RectRegion.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"

namespace Orvex::Document::Detail {

void BackOutBackdrop(DataStorage::PixelPlane& out, const DataStorage::PixelPlane& composite,
                     const DataStorage::PixelPlane& backdrop,
                     const DataStorage::DataChannel& coverage, const RectRegion& area, uint32_t colourChannels);

} // namespace Orvex::Document::Detail
