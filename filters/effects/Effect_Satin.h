#pragma once
// Satin: shades the inside of the layer with the difference of two blurred copies of its shape
// moved in opposite directions along an angle (group 1, type 4; one per layer). Where the copies
// disagree, near edges facing along the angle, the satin is strong; invert uses 1 - difference.
//
// Settings: the subgroup "Satin" with "Disabled", the combiner, "OverlayColor", "Distance",
// "Angle", "Size", "Invert" and the contour. Scaling does not clamp; rendering holds distance to
// 0..30000 and size to 0..250 so that damaged values cannot overflow the geometry.

#include "cmm/manager/ColorExchange.h"
#include "filters/effects/EffectOf.h"
#include "filters/effects/EffectContour.h"

namespace Orvex::Document {

struct SatinParams
{
    SatinParams();
    LayerCombiner::ptr_t combiner;
    DataStorage::ColorExchange colour;
    int distance = 25;
    int angle = 135;
    int size = 25;
    bool invert = false;
    EffectContour contour;

    bool operator==(const SatinParams& other) const;
    void scale(float factor);
};

class Satin : public EffectOf<Satin, SatinParams, 1, LayerEffect::TypeSatin>
{
    Q_OBJECT
    Q_CLASSINFO("EffectName", "Satin")

public:
    using EffectParams = SatinParams;

    ORVEX_DRAWN_EFFECT_OVERRIDES

private:
    EffectParams renderParams(float scale) const;
    // The rectangle holding rect and rect moved both ways by the offset, grown by the margin.
    IRect reach(const IRect& rect, const EffectParams& p) const;
};

} // namespace Orvex::Document
