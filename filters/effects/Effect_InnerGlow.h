#pragma once
// InnerGlow: a soft coloured glow inside the layer's shape, strongest along its edges
// (group 1, type 6; one per layer). Choke shrinks the shape by a share of the size before the rest
// blurs it; the blurred mask is inverted, then shaped by the contour over the range's share.
//
// Settings: the subgroup "InnerGlow" with "Disabled", the combiner, "GlowColor", "Range",
// "Choke", "Size" and the contour; a range outside 1..100 loads as 100. Rendering holds size to 0..250.

#include "cmm/manager/ColorExchange.h"
#include "document/layers/LayerEffect.h"
#include "filters/effects/EffectContour.h"

namespace Orvex::Document {

class InnerGlow : public LayerEffect
{
    Q_OBJECT
    Q_CLASSINFO("EffectName", "Inner Glow")

public:
    struct EffectParams
    {
        EffectParams();
        LayerCombiner::ptr_t combiner;
        DataStorage::ColorExchange colour;
        int choke = 0;
        int range = 50;
        int size = 7;
        EffectContour contour;

        bool operator==(const EffectParams& other) const;
        void scale(float factor);
    };

    InnerGlow() = default;
    InnerGlow(const InnerGlow& other) : LayerEffect(other), params(other.params) {}

    InnerGlow* Clone() const override { return new InnerGlow(*this); }
    int GetKind() const override { return 1; }
    int GetType() const override { return TypeInnerGlow; }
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
};

} // namespace Orvex::Document
