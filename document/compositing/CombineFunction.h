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

void CmbFn_Normal(ORVEX_COMBINE_FUNCTION_ARGS);
void CmbFn_Dissolve(ORVEX_COMBINE_FUNCTION_ARGS);
void CmbFn_Darken(ORVEX_COMBINE_FUNCTION_ARGS);
void CmbFn_Multiply(ORVEX_COMBINE_FUNCTION_ARGS);
void CmbFn_ColorBurn(ORVEX_COMBINE_FUNCTION_ARGS);
void CmbFn_LinearBurn(ORVEX_COMBINE_FUNCTION_ARGS);
void CmbFn_DarkerColor(ORVEX_COMBINE_FUNCTION_ARGS);
void CmbFn_Lighten(ORVEX_COMBINE_FUNCTION_ARGS);
void CmbFn_Screen(ORVEX_COMBINE_FUNCTION_ARGS);
void CmbFn_ColorDodge(ORVEX_COMBINE_FUNCTION_ARGS);
void CmbFn_LinearDodge(ORVEX_COMBINE_FUNCTION_ARGS);
void CmbFn_LighterColor(ORVEX_COMBINE_FUNCTION_ARGS);
void CmbFn_Overlay(ORVEX_COMBINE_FUNCTION_ARGS);
void CmbFn_SoftLight(ORVEX_COMBINE_FUNCTION_ARGS);
void CmbFn_HardLight(ORVEX_COMBINE_FUNCTION_ARGS);
void CmbFn_LinearLight(ORVEX_COMBINE_FUNCTION_ARGS);
void CmbFn_VividLight(ORVEX_COMBINE_FUNCTION_ARGS);
void CmbFn_PinLight(ORVEX_COMBINE_FUNCTION_ARGS);
void CmbFn_HardMix(ORVEX_COMBINE_FUNCTION_ARGS);
void CmbFn_Difference(ORVEX_COMBINE_FUNCTION_ARGS);
void CmbFn_Exclusion(ORVEX_COMBINE_FUNCTION_ARGS);
void CmbFn_Subtract(ORVEX_COMBINE_FUNCTION_ARGS);
void CmbFn_Divide(ORVEX_COMBINE_FUNCTION_ARGS);
void CmbFn_Hue(ORVEX_COMBINE_FUNCTION_ARGS);
void CmbFn_Saturation(ORVEX_COMBINE_FUNCTION_ARGS);
void CmbFn_Color(ORVEX_COMBINE_FUNCTION_ARGS);
void CmbFn_Luminosity(ORVEX_COMBINE_FUNCTION_ARGS);

// The transparency step every function ends with: a1 + a2·o − a1·a2·o into the destination's
// channel 13 over the area, when the channel set holds bit 13.
void CmbFn_BlendTransparency(DataStorage::PixelPlane& destination, const RectRegion& area, const uint32_t* channels,
                             const DataStorage::DataChannel& a1, const DataStorage::DataChannel& a2,
                             const IPoint* alphaOffset, float opacity);

} // namespace Orvex::Document
