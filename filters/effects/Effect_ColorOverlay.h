#pragma once
// ColorOverlay: covers the layer with one colour under its own blend mode and opacity (group 1,
// type 1; several per layer). It has no mask: rendering fills the effect plane's channels named by
// the changes with the colour over the changed area (transparency at the colour's opacity).
//
// Settings: the subgroup "ColorOverlay" with "Disabled", the combiner and "OverlayColor".

#include "cmm/manager/ColorExchange.h"
#include "document/layers/LayerEffect.h"

namespace Orvex::Document {

class ColorOverlay : public LayerEffect
{
    Q_OBJECT
    Q_CLASSINFO("EffectName", "Color Overlay")

public:
    struct EffectParams
    {
        EffectParams();
        LayerCombiner::ptr_t combiner;
        DataStorage::ColorExchange colour;
        bool operator==(const EffectParams& other) const;
    };

    ColorOverlay() = default;
    ColorOverlay(const ColorOverlay& other) : LayerEffect(other), params(other.params) {}

    ColorOverlay* Clone() const override { return new ColorOverlay(*this); }
    int GetKind() const override { return 1; }
    int GetType() const override { return TypeColorOverlay; }
    bool SameParameters(const LayerEffect& other) const override;
    LayerCombiner::ptr_t GetCombiner() const override { return params.combiner; }
    void SaveSettings(SettingsGroupRW& group) const override;
    void LoadSettings(const SettingsGroupRO& group) override;
    void Render(const DataStorage::ChannelRegions& regions, const DataStorage::DataChannel& inputAlpha, float scale,
                DataStorage::PixelPlane& output, IRect& bounds, const std::atomic<int>& cancel,
                Detail::AuxStore& aux) const override;

    EffectParams params;
};

} // namespace Orvex::Document
