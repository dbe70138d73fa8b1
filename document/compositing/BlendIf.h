#pragma once
// "Blend If": restricts where a layer shows by the brightness of its own pixels and of the
// composite beneath it, by multiplying the layer's transparency by a weight of 0..1 per pixel
// (the ranges of LayerCombinerFilter.h). The tested brightness is grey (channel 1), L (channel 9;
// a and b are not used), the RGB luma (299 R + 587 G + 114 B) / 1000, or the CMYK luma
// ((1 - C)·299 + (1 - M)·587 + (1 - Y)·114) / 1000 · (1 - K); only the layer plane's colour
// channels decide the model, for both ranges.
//
// ApplyBlendIf runs ThisLayer with the layer plane, then UnderlyingLayer with the backdrop plane,
// into the same alpha channel (rounded after each); a default range is skipped. The offsets place
// each plane's channels relative to the alpha channel. It always runs to the end (callers handle
// cancellation); the progress record is not consulted.
//
// Failures: an unknown colour model or a channel type other than 8-bit, 16-bit and float does
// nothing. A tested channel whose type differs from the alpha channel's is refused with the
// message "Different type of argument%d ( DataChannel: %d, Function: %d )\n" (critical, "lib.doc")
// and that range is skipped; so is a range whose plane lacks a tested channel.
//
// Threads: the compositing worker; nothing is kept between calls.

#include "document/compositing/LayerCombinerFilter.h"
#include "foundation/PointT.h"
#include "foundation/ProgressData.h"
#include "foundation/RectRegion.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"

namespace Orvex::Document::Detail {

void ApplyBlendIf(const LayerCombinerFilter& filter, DataStorage::DataChannel& alpha, const RectRegion& area,
                  const DataStorage::PixelPlane& layer, const IPoint& layerOffset,
                  const DataStorage::PixelPlane& backdrop, const IPoint& backdropOffset,
                  DataStorage::ProgressData* progress);

} // namespace Orvex::Document::Detail
