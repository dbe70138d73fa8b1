#pragma once
// DropShadow: a blurred, coloured copy of the layer's shape, moved by an angle and a distance,
// drawn under the layer (group 0, type 2; several per layer). Spread grows the shape by a share
// of the size before the rest of the size blurs it; the contour shapes the falloff; with
// LayerKnocks the layer's own pixels knock the shadow out (the compositor's phases do that).
//
// Settings: the subgroup "DropShadow" with "Disabled", the combiner, "OverlayColor", "Distance",
// "Angle", "Spread", "Size", "LayerKnocks" and the contour; missing keys take the defaults.
// Rendering clamps distance to 0..3000 and size to 0..250 (also unscaled), so damaged values
// never reach far outside the layer.

#include "cmm/manager/ColorExchange.h"
#include "document/layers/LayerEffect.h"
#include "filters/effects/EffectContour.h"

namespace Orvex::Document {

class DropShadow : public LayerEffect
{
    Q_OBJECT
    Q_CLASSINFO("EffectName", "Drop Shadow")

public:
    struct EffectParams
    {
        EffectParams();
        LayerCombiner::ptr_t combiner;
        DataStorage::ColorExchange colour;
        int distance = 15;
        int angle = 135;
        int spread = 5;
        int size = 20;
        bool layerKnocks = true;
        EffectContour contour;

        bool operator==(const EffectParams& other) const;
        // Pixel sizes times factor, rounded and limited (distance 0..3000, size 0..250).
        void scale(float factor);
    };

    DropShadow() = default;
    DropShadow(const DropShadow& other) : LayerEffect(other), params(other.params) {}

    DropShadow* Clone() const override { return new DropShadow(*this); }
    int GetKind() const override { return 0; }
    int GetType() const override { return TypeDropShadow; }
    bool IsKnockedOut() const override { return params.layerKnocks; }
    bool SameParameters(const LayerEffect& other) const override;
    LayerCombiner::ptr_t GetCombiner() const override { return params.combiner; }
    void SaveSettings(SettingsGroupRW& group) const override;
    void LoadSettings(const SettingsGroupRO& group) override;
    void ScaleParams(float factor) { params.scale(factor); }
    void ExpandRegions(const IRect& bounds, uint32_t channels, DataStorage::ChannelRegions& regions) const override;
    IRect GetAffectedRect(const IRect& rect, float scale) const override;
    void Render(const DataStorage::ChannelRegions& regions, const DataStorage::DataChannel& inputAlpha, float scale,
                DataStorage::PixelPlane& output, IRect& bounds, const std::atomic<int>& cancel,
                Detail::AuxStore& aux) const override;

    EffectParams params;

private:
    EffectParams renderParams(float scale) const;
};

} // namespace Orvex::Document
