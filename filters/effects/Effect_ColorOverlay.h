#pragma once
// ColorOverlay: covers the layer with one colour under its own blend mode and opacity (group 1,
// type 1; several per layer). It has no mask: rendering fills the effect plane's channels named by
// the changes with the colour over the changed area (transparency at the colour's opacity).
//
// Settings: the subgroup "ColorOverlay" with "Disabled", the combiner and "OverlayColor".

#include "cmm/manager/ColorExchange.h"
#include "filters/effects/EffectOf.h"

namespace Orvex::Document {

struct ColorOverlayParams
{
    ColorOverlayParams();
    LayerCombiner::ptr_t combiner;
    DataStorage::ColorExchange colour;
    bool operator==(const ColorOverlayParams& other) const;
    // No pixel sizes to scale.
    void scale(float) {}
};

class ColorOverlay : public EffectOf<ColorOverlay, ColorOverlayParams, 1, LayerEffect::TypeColorOverlay>
{
    Q_OBJECT
    Q_CLASSINFO("EffectName", "Color Overlay")

public:
    using EffectParams = ColorOverlayParams;

    void SaveSettings(SettingsGroupRW& group) const override;
    void LoadSettings(const SettingsGroupRO& group) override;
    void Apply(const DataStorage::ChannelRegions& regions, const DataStorage::DataChannel& inputAlpha, float scale,
               DataStorage::PixelPlane& output, IRect& bounds, const std::atomic<int>& cancel,
               BufferMgr& buffers) const override;
};

} // namespace Orvex::Document
