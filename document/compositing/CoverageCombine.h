#pragma once
// CmbFn_Alpha: a colour put onto a layer plane through a coverage channel (a stroke's
// antialiased alpha) the way a layer is composited: in a blend mode, at an opacity, over the
// plane's own transparency (a fully opaque one when the plane has none). Dissolve first dissolves
// the coverage into a scratch channel, so the caller's coverage is never written.
//
// Scratch planes come from the caller's cache ("CmbFn_Alpha", "CmbFn_dissAlpha", single channel
// 13, sample-type suffix added) and keep their contents between calls: one cache serves one call
// at a time. Runs on the calling thread.

#include "document/compositing/CombineFunction.h"

namespace Orvex::Document {

// withAlpha false leaves the destination's transparency unwritten even when `channels` holds it.
// A destination without its own transparency whose sample type is not 8-bit, 16-bit or float is
// left unchanged.
void CmbFn_Alpha(DataStorage::PixelPlane& destination, const RectRegion& area, uint32_t channels,
                 const DataStorage::PixelPlane& source, const DataStorage::DataChannel& coverage,
                 const IPoint* layerOffset, const IPoint* alphaOffset, int mode, bool withAlpha, float opacity,
                 ScratchPlaneCache& cache, int seed);

// The inner step with the backdrop transparency and the dissolve target chosen.
void CmbFn_AlphaApply(DataStorage::PixelPlane& destination, const RectRegion& area, uint32_t channels,
                      const DataStorage::PixelPlane& backdrop, const DataStorage::DataChannel& backdropAlpha,
                      const DataStorage::PixelPlane& layer, const DataStorage::DataChannel& layerAlpha,
                      DataStorage::DataChannel* dissolveTarget, const IPoint* layerOffset, const IPoint* alphaOffset,
                      int mode, bool withAlpha, float opacity, ScratchPlaneCache& cache, int seed);

} // namespace Orvex::Document
