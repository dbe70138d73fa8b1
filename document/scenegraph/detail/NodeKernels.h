#pragma once
// The kernel runs the render nodes share, spread over the job pool in bands of whole tile rows
// (different tiles of one channel may be written by several threads at once, so bands never
// meet). Small areas run on the calling thread. Each band builds its own kernels and scratch
// planes; channels are made private to their plane before the bands start.

#include "document/compositing/AuxStore.h"
#include "document/compositing/DissolveAlpha.h"
#include "document/compositing/LayerCombiner.h"
#include "foundation/RectRegion.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"

#include <functional>

namespace Orvex::Document::Detail {

// At most this many bands at once (0: the pool's worker limit). Benchmarks set it to compare a
// single thread with all of them; any thread may read it.
int CompositingBandLimit();
void SetCompositingBandLimit(int limit);

// fn over bands of the area (each the area clipped to a run of tile rows), in parallel when the
// area is large enough; fn must touch only what lies inside its band.
void ForBands(const RectRegion& area, const std::function<void(const RectRegion& band)>& fn);

// out := a × b (× c) over the area; kernels chosen by the channels' types. False (nothing done)
// when a type is unusable.
bool MultiplyChannels(DataStorage::DataChannel& out, const DataStorage::DataChannel& a,
                      const DataStorage::DataChannel& b, const DataStorage::DataChannel* c, const RectRegion& area);
// LayerCombiner::Combine in bands, each with a scratch store of its own.
void CombineInBands(const LayerCombiner& combiner, DataStorage::PixelPlane& destination, const RectRegion& area,
                    uint32_t channels, const DataStorage::PixelPlane& layer, const DataStorage::DataChannel& layerAlpha,
                    AuxStore& aux, float factor, bool withOwnOpacity);
// The combine function itself (x1 = destination), in bands.
void CombineFunctionInBands(CombineFunction function, DataStorage::PixelPlane& destination, const RectRegion& area,
                            uint32_t channels, const DataStorage::PixelPlane& x1, const DataStorage::DataChannel& a1,
                            const DataStorage::PixelPlane& x2, const DataStorage::DataChannel& a2, float opacity);
// coverage := coverage + alpha·k − coverage·alpha·k over the area.
void AlphaBlendInto(DataStorage::DataChannel& coverage, const DataStorage::DataChannel& alpha, float k,
                    const RectRegion& area);
// The layer transparency a node hands to a combine: the plane's own, else the all-opaque "Const"
// channel of the store (a document without transparency).
const DataStorage::DataChannel& AlphaOrOpaque(const DataStorage::PixelPlane& plane, AuxStore& aux);

} // namespace Orvex::Document::Detail
