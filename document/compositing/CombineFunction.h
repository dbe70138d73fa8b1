#pragma once
// The common signature of the combine functions: composite a layer plane over a backdrop inside an
// area, for one blend mode, in place, for 8-bit, 16-bit and float samples.
//
// Arguments: destination (written in place, only inside the area); area (destination pixels);
// channel set (bits 1-12 the colour channels to combine, bit 13 whether the destination's
// transparency is combined); backdrop x1 and its transparency a1 (LayerCombiner::Combine passes
// the destination and its channel 13); layer x2 read at destination position minus the layer
// offset, and its transparency a2 at destination position minus the transparency offset; the
// opacity (the product the caller wants); the caller's scratch-plane cache (the HSL family keeps
// its blend colours there).
//
// Preconditions the callers keep: x1 and a1 have one sample type; the destination has a
// transparency channel when bit 13 is asked for; for the HSL family x1 and x2 share one sample
// type and the layer offset is (0, 0). A kernel type mismatch ends the process through the
// kernel factories and runners. One thread per call; a scratch cache serves one call at a time.

#include "foundation/PointT.h"
#include "foundation/RectRegion.h"
#include "processing/blend/BlendModeTable.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"

#include <QString>

#include <cstdint>
#include <map>

namespace Orvex::Document {

// Typed scratch planes by name (LayerCombiner::GetTypedPlane); owned by the caller.
using ScratchPlaneCache = std::map<QString, DataStorage::PixelPlane::ptr_t>;

using CombineFunction = void (*)(DataStorage::PixelPlane& destination, const RectRegion& area,
                                 const uint32_t* channels, const DataStorage::PixelPlane& x1,
                                 const DataStorage::DataChannel& a1, const DataStorage::PixelPlane& x2,
                                 const DataStorage::DataChannel& a2, const IPoint* layerOffset,
                                 const IPoint* alphaOffset, float opacity, ScratchPlaneCache* cache);

#define ORVEX_COMBINE_FUNCTION_ARGS                                                                                   \
    DataStorage::PixelPlane &destination, const RectRegion &area, const uint32_t *channels,                           \
        const DataStorage::PixelPlane &x1, const DataStorage::DataChannel &a1, const DataStorage::PixelPlane &x2,     \
        const DataStorage::DataChannel &a2, const IPoint *layerOffset, const IPoint *alphaOffset, float opacity,      \
        ScratchPlaneCache *cache

// The function of each mode of the table (CmbFn_Stem), and how a row names its function.
#define ORVEX_CMBFN_FnOwn(stem) CmbFn_##stem
#define ORVEX_CMBFN_FnAsNormal(stem) CmbFn_Normal
#define ORVEX_CMBFN_FnNone(stem) nullptr
#define ORVEX_CMBFN_DECLARE_FnOwn(stem) void CmbFn_##stem(ORVEX_COMBINE_FUNCTION_ARGS);
#define ORVEX_CMBFN_DECLARE_FnAsNormal(stem)
#define ORVEX_CMBFN_DECLARE_FnNone(stem)
#define ORVEX_CMBFN_OWN_DECLARATION_(m, code, stem, name, box, fn, hint) ORVEX_CMBFN_DECLARE_##fn(stem)
#define ORVEX_CMBFN_SEP_DECLARATION_(m, code, stem, ...) void CmbFn_##stem(ORVEX_COMBINE_FUNCTION_ARGS);
ORVEX_BLEND_MODE_TABLE(ORVEX_CMBFN_OWN_DECLARATION_, ORVEX_CMBFN_SEP_DECLARATION_, _)
#undef ORVEX_CMBFN_OWN_DECLARATION_
#undef ORVEX_CMBFN_SEP_DECLARATION_

// The transparency step every function ends with: a1 + a2·o − a1·a2·o into the destination's
// channel 13 over the area, when the channel set holds bit 13.
void CmbFn_BlendTransparency(DataStorage::PixelPlane& destination, const RectRegion& area, const uint32_t* channels,
                             const DataStorage::DataChannel& a1, const DataStorage::DataChannel& a2,
                             const IPoint* alphaOffset, float opacity);

} // namespace Orvex::Document
