#pragma once
// DropShadow: a blurred, coloured copy of the layer's shape, moved by an angle and a distance,
// drawn under the layer (group 0, type 2; several per layer). Spread grows the shape by a share
// of the size before the rest of the size blurs it; the contour shapes the falloff; with
// LayerKnocks the layer's own pixels knock the shadow out (the compositor's phases do that).
//
// Settings: the subgroup "DropShadow" with "Disabled", the combiner, "OverlayColor", "Distance",
// "Angle", "Spread", "Size", "LayerKnocks" and the contour; missing keys take the defaults.
// A reduced view scales distance and size into 0..3000 and 0..250; full resolution takes the
// stored distance (held to 0..30000) and holds the size to 0..250, so damaged values never reach
// far outside the layer.

#include "cmm/manager/ColorExchange.h"
#include "filters/effects/EffectOf.h"
#include "filters/effects/EffectContour.h"

namespace Orvex::Document {

struct DropShadowParams
{
    DropShadowParams();
    LayerCombiner::ptr_t combiner;
    DataStorage::ColorExchange colour;
    int distance = 15;
    int angle = 135;
    int spread = 5;
    int size = 20;
    bool layerKnocks = true;
    EffectContour contour;

    bool operator==(const DropShadowParams& other) const;
    // Pixel sizes times factor, rounded and limited (distance 0..3000, size 0..250).
    void scale(float factor);
};

class DropShadow : public EffectOf<DropShadow, DropShadowParams, 0, LayerEffect::TypeDropShadow>
{
    Q_OBJECT
    Q_CLASSINFO("EffectName", "Drop Shadow")

public:
    using EffectParams = DropShadowParams;

    bool IsKnockedOut() const override { return params.layerKnocks; }
    ORVEX_DRAWN_EFFECT_OVERRIDES

private:
    EffectParams renderParams(float scale) const;
};

} // namespace Orvex::Document
