#pragma once
// EffectOf: what every effect with one parameter record shares: the record (copied with the
// effect, its combiner shared), its kind and type, the comparison of records between effects of
// the same class, the record's combiner as the blend options and the scaling of its pixel sizes.

#include "document/layers/LayerEffect.h"

// The overrides every drawn effect declares: its settings, its reach and its rendering.
#define ORVEX_DRAWN_EFFECT_OVERRIDES                                                                                   \
    void SaveSettings(SettingsGroupRW& group) const override;                                                          \
    void LoadSettings(const SettingsGroupRO& group) override;                                                          \
    void AddAffectedRegion(const IRect& bounds, uint32_t channels, DataStorage::ChannelRegions& regions) const override; \
    IRect GetSourceRect(const IRect& rect, float scale) const override;                                                \
    void Apply(const DataStorage::ChannelRegions& regions, const DataStorage::DataChannel& inputAlpha, float scale,    \
               DataStorage::PixelPlane& output, IRect& bounds, const std::atomic<int>& cancel,                         \
               BufferMgr& buffers) const override;

namespace Orvex::Document {

template <class Derived, class Params, int KindId, int TypeId>
class EffectOf : public LayerEffect
{
public:
    EffectOf() = default;
    EffectOf(const EffectOf& other) : LayerEffect(other), params(other.params) {}

    LayerEffect* Clone() const override { return new Derived(static_cast<const Derived&>(*this)); }
    int GetEffectKind() const override { return KindId; }
    int GetEffectType() const override { return TypeId; }
    bool IsEqual(const Scriptable& other) const override
    {
        const auto* o = qobject_cast<const Derived*>(&other);
        return o && params == o->params;
    }
    LayerCombiner::ptr_t GetCombiner() const override { return params.combiner; }
    LayerCombiner::ptr_t* GetCombinerRef() override { return &params.combiner; }
    void ScaleParams(float factor) override { params.scale(factor); }

    Params params;
};

} // namespace Orvex::Document
