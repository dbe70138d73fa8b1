#pragma once
// InnerGlow: a soft coloured glow inside the layer's shape, strongest along its edges
// (group 1, type 6; one per layer). Choke shrinks the shape by a share of the size before the rest
// blurs it; the blurred mask is inverted, then shaped by the contour over the range's share.
//
// Settings: the subgroup "InnerGlow" with "Disabled", the combiner, "GlowColor", "Range",
// "Choke", "Size" and the contour; a range outside 1..100 loads as 100. Rendering holds size to 0..250.

#include "cmm/manager/ColorExchange.h"
#include "filters/effects/EffectContour.h"
#include "filters/effects/GlowEffectOf.h"

namespace Orvex::Document {

struct InnerGlowParams
{
    InnerGlowParams();
    LayerCombiner::ptr_t combiner;
    DataStorage::ColorExchange colour;
    int choke = 0;
    int range = 50;
    int size = 7;
    EffectContour contour;

    bool operator==(const InnerGlowParams& other) const;
    void scale(float factor);
};

class InnerGlow : public GlowEffectOf<InnerGlow, InnerGlowParams, 1, LayerEffect::TypeInnerGlow, false>
{
    Q_OBJECT
    Q_CLASSINFO("EffectName", "Inner Glow")

public:
    using EffectParams = InnerGlowParams;

    static int glowAmount(const EffectParams& p) { return p.choke; }
    void SaveSettings(SettingsGroupRW& group) const override;
    void LoadSettings(const SettingsGroupRO& group) override;
};

} // namespace Orvex::Document
