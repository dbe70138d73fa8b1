#pragma once
// BaseEmboss: the emboss family (Emboss, Bevel, Scarf; group 2, drawn last): the layer's shape lit
// as a relief, a highlight toward the light and a shadow away from it, each with its colour and
// its own combiner (GetCombiner the highlight's, GetSecondCombiner the shadow's). The kinds differ
// only in type, settings group and defaults.
//
// Settings: the kind's subgroup with "Disabled", the highlight combiner ("Combiner"), the shadow
// combiner (its own "Combiner" below "Shadow"; a group without it gives the shadow the highlight's
// items, as older documents hold one "Combiner" for both), "HighlightColor", "ShadowColor",
// "isUp", "Size", "Smooth", "Angle", "Altitude", "Depth", "Border", "Position", "Gradient" and the
// contour; "HighlightOpacity" and "ShadowOpacity" (percent), when present, override the opacities.

#include "cmm/manager/ColorExchange.h"
#include "document/layers/LayerEffect.h"
#include "filters/effects/EffectContour.h"

namespace Orvex::Document {

class BaseEmboss : public LayerEffect
{
    Q_OBJECT

public:
    struct EffectParams
    {
        EffectParams();
        LayerCombiner::ptr_t HighlightCombiner, ShadowCombiner;
        DataStorage::ColorExchange highlightColor, shadowColor;
        bool isUp = true;
        int size = 8, smooth = 3, angle = 35, altitude = 6, depth = 29, border = 50, position = 1, gradient = 15;
        EffectContour contour;

        bool operator==(const EffectParams& other) const;
        // Size to 1..250 and Smooth to 0..50 after scaling.
        void scale(float factor);
    };

    BaseEmboss() = default;
    BaseEmboss(const BaseEmboss& other) : LayerEffect(other), params(other.params) {}

    int GetEffectKind() const override { return 2; }
    int GetPosition() const override { return params.position; }
    bool IsEqual(const Scriptable& other) const override;
    LayerCombiner::ptr_t GetCombiner() const override { return params.HighlightCombiner; }
    LayerCombiner::ptr_t* GetCombinerRef() override { return &params.HighlightCombiner; }
    LayerCombiner::ptr_t GetSecondCombiner() const override { return params.ShadowCombiner; }
    void SaveSettings(SettingsGroupRW& group) const override;
    void LoadSettings(const SettingsGroupRO& group) override;
    void ScaleParams(float factor) override { params.scale(factor); }
    void AddAffectedRegion(const IRect& bounds, uint32_t channels, DataStorage::ChannelRegions& regions) const override;
    IRect GetSourceRect(const IRect& rect, float scale) const override;
    void Apply(const DataStorage::ChannelRegions& regions, const DataStorage::DataChannel& inputAlpha, float scale,
               DataStorage::PixelPlane& output, IRect& bounds, const std::atomic<int>& cancel,
               BufferMgr& buffers) const override;

    // The kind's defaults and settings group name.
    virtual EffectParams GetDefaultParams() const { return EffectParams(); }
    virtual const char* GetSettingsName() const = 0;

    EffectParams params;

private:
    EffectParams renderParams(float scale) const;
};

} // namespace Orvex::Document
