#pragma once
// ColorStroke: a solid-colour outline along the edge of the layer's shape, inside it (position 0),
// centred on it (1) or outside it (2), Size pixels wide and softened by Smooth (group 1, type 7;
// several per layer). The compositor draws centre and outer strokes below the layer's pixels and
// inner and centre strokes above them.
//
// Settings: the subgroup "ColorStroke" with "Disabled", the combiner, "OverlayColor", "Size",
// "Smooth" and "Position", taken as stored; rendering holds Size to 1..250 and Smooth to 0..50.

#include "cmm/manager/ColorExchange.h"
#include "filters/effects/EffectOf.h"

namespace Orvex::Document {

struct ColorStrokeParams
{
    ColorStrokeParams();
    LayerCombiner::ptr_t combiner;
    DataStorage::ColorExchange colour;
    int size = 3;
    int smooth = 0;
    int position = 1;

    bool operator==(const ColorStrokeParams& other) const;
    // Size to 1..250 and Smooth to 0..50 after scaling.
    void scale(float factor);
    // Pixels the stroke reaches beyond the changes: 2 (Smooth + round(Size x k + 0.5)) + 4.
    int margin() const;
};

class ColorStroke : public EffectOf<ColorStroke, ColorStrokeParams, 1, LayerEffect::TypeColorStroke>
{
    Q_OBJECT
    Q_CLASSINFO("EffectName", "Color Stroke")

public:
    using EffectParams = ColorStrokeParams;

    int GetPosition() const override { return params.position; }
    ORVEX_DRAWN_EFFECT_OVERRIDES
};

} // namespace Orvex::Document
