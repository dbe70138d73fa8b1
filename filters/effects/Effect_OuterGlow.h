#pragma once
// OuterGlow: a soft coloured halo around the layer's shape, drawn under it (group 0, type 5; one per layer,
// always knocked out by the layer's own pixels). Spread grows the shape by a share of the size
// before the rest of the size blurs it; the contour works on the range's share of the mask.
//
// Settings: the subgroup "OuterGlow" with "Disabled", the combiner, "GlowColor", "Range",
// "Spread", "Size" and the contour; a range outside 1..100 loads as 100. Rendering holds size to 0..250.

#include "cmm/manager/ColorExchange.h"
#include "filters/effects/EffectContour.h"
#include "filters/effects/GlowEffectOf.h"

namespace Orvex::Document {

struct OuterGlowParams
{
    OuterGlowParams();
    LayerCombiner::ptr_t combiner;
    DataStorage::ColorExchange colour;
    int spread = 0;
    int range = 50;
    int size = 7;
    EffectContour contour;

    bool operator==(const OuterGlowParams& other) const;
    void scale(float factor);
};

class OuterGlow : public GlowEffectOf<OuterGlow, OuterGlowParams, 0, LayerEffect::TypeOuterGlow, true>
{
    Q_OBJECT
    Q_CLASSINFO("EffectName", "Outer Glow")

public:
    using EffectParams = OuterGlowParams;

    bool IsKnockedOut() const override { return true; }
    static int glowAmount(const EffectParams& p) { return p.spread; }
    void SaveSettings(SettingsGroupRW& group) const override;
    void LoadSettings(const SettingsGroupRO& group) override;
};

} // namespace Orvex::Document
