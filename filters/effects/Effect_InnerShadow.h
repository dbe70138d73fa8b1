#pragma once
// InnerShadow: the layer's transparency, choked and blurred, inverted and moved by an angle and a
// distance, drawn on the layer (group 1, type 3; several per layer) so that the inside darkens
// along the edges facing away from the light. The outside of the layer reads as empty and so as
// full shadow after the inversion. It never widens the layer's shape.
//
// Settings: the subgroup "InnerShadow" with "Disabled", the combiner, "OverlayColor",
// "Distance", "Angle", "Choke", "Size" and the contour. Rendering holds the size to 0..250 and
// the distance to 0..3000 in a reduced view, to 0..30000 at full resolution.

#include "cmm/manager/ColorExchange.h"
#include "filters/effects/EffectOf.h"
#include "filters/effects/EffectContour.h"

namespace Orvex::Document {

struct InnerShadowParams
{
    InnerShadowParams();
    LayerCombiner::ptr_t combiner;
    DataStorage::ColorExchange colour;
    int distance = 10;
    int angle = 135;
    int choke = 5;
    int size = 10;
    EffectContour contour;

    bool operator==(const InnerShadowParams& other) const;
    void scale(float factor);
};

class InnerShadow : public EffectOf<InnerShadow, InnerShadowParams, 1, LayerEffect::TypeInnerShadow>
{
    Q_OBJECT
    Q_CLASSINFO("EffectName", "Inner Shadow")

public:
    using EffectParams = InnerShadowParams;

    ORVEX_DRAWN_EFFECT_OVERRIDES
};

} // namespace Orvex::Document
