// The effects as PSD "lfx2" objects, one describer per effect class (listed in
// EffectRegistry.cpp). Numbers are the effects' own values, opacities in percent.
#include "filters/effects/Effect_BaseEmboss.h"
#include "filters/effects/Effect_ColorOverlay.h"
#include "filters/effects/Effect_ColorStroke.h"
#include "filters/effects/Effect_DropShadow.h"
#include "filters/effects/Effect_EmbossKinds.h"
#include "filters/effects/Effect_InnerGlow.h"
#include "filters/effects/Effect_InnerShadow.h"
#include "filters/effects/Effect_OuterGlow.h"
#include "filters/effects/Effect_Satin.h"
#include "filters/effects/payloads/PsdEffectDescriptors.h"
#include "formats/psd/detail/PsdEffectsWriter.h"

namespace Orvex::Document::Payloads {

using FileFormat::PsdDescriptor;

namespace {

// Starts a descriptor with the three flags common to the effects here; the describers then add
// their own keys to it. The enabled flag is the inverse of the effect's disabled state, so a
// switched-off effect is still described with its full settings.
PsdDescriptor begin(const char* cls, const LayerEffect& e)
{
    PsdDescriptor d(cls);
    d.Bool("enab", !e.IsDisabled()).Bool("present", true).Bool("showInDialog", true);
    return d;
}

// A missing combiner counts as mode 2, so callers need no null check of their own.
int modeOf(const LayerCombiner::ptr_t& c)
{
    return c ? c->GetMode() : 2;
}

// Scales the combiner's 0..1 opacity to percent without rounding: 0.337 gives about 33.7. A
// missing combiner counts as fully opaque, 100.
double opacityOf(const LayerCombiner::ptr_t& c)
{
    return c ? double(c->GetOpacity()) * 100.0 : 100.0;
}

// Writes the mode, colour and opacity of an effect that has a single combiner. The emboss has two
// sets under different keys and therefore writes them itself.
void blendAndColour(PsdDescriptor& d, const LayerCombiner::ptr_t& c, const DataStorage::ColorExchange& colour)
{
    d.Enum("Md  ", "BlnM", FileFormat::BlendModeToDescriptorName(modeOf(c)));
    d.Object("Clr ", FileFormat::MakeColorDescriptor(colour));
    d.UnitFloat("Opct", "#Prc", opacityOf(c));
}

// Adds the contour under the given key, which differs between effects: the satin uses another one
// than the shadows and glows.
void contour(PsdDescriptor& d, const char* key, const EffectContour& c)
{
    // A linear contour is left out altogether, so a descriptor without this key stands for the
    // linear one.
    if (IsLinearContour(c))
        return;
    std::vector<std::pair<float, float>> points;
    for (const EffectContour::Point& p : c.points)
        points.emplace_back(p.x, p.y);
    d.Object(key, FileFormat::BuildContourDescriptor(c.name, points, c.smooth, c.hasCorners()));
}

// Opacity as a whole percent, used for the emboss's highlight and shadow, where opacityOf would
// keep the fraction. A missing combiner gives 100.
qint32 percent(const LayerCombiner::ptr_t& c)
{
    const float v = c ? c->GetOpacity() * 100.0f : 100.0f;
    // The cast truncates toward zero, so half a unit is added first, away from zero: 33.7 becomes
    // 34.2 and then 34.
    return qint32(v < 0 ? v - 0.5f : v + 0.5f);
}

}  // namespace

// The downcast is unchecked, here as in the other describers: the effect must really be of the
// class the function is named for, which is up to the registration.
PsdDescriptor describeDropShadow(const LayerEffect& effect)
{
    const DropShadow::EffectParams& p = static_cast<const DropShadow&>(effect).params;
    PsdDescriptor d = begin("DrSh", effect);
    // "Layer Knocks Out Drop Shadow" as set: our reader and other programs take it from here.
    d.Bool("uglg", false).Bool("layerConceals", p.layerKnocks).Bool("AntA", p.contour.antialias);
    blendAndColour(d, p.combiner, p.colour);
    d.UnitFloat("lagl", "#Ang", p.angle).UnitFloat("Dstn", "#Pxl", p.distance);
    d.UnitFloat("Ckmt", "#Pxl", p.spread).UnitFloat("blur", "#Pxl", p.size);
    d.UnitFloat("Nose", "#Prc", p.contour.noise);
    contour(d, "TrnS", p.contour);
    return d;
}

// Parallels the drop shadow's keys, with choke stored where that one stores spread, and without
// the layerConceals flag.
PsdDescriptor describeInnerShadow(const LayerEffect& effect)
{
    const InnerShadow::EffectParams& p = static_cast<const InnerShadow&>(effect).params;
    PsdDescriptor d = begin("IrSh", effect);
    d.Bool("uglg", false).Bool("AntA", p.contour.antialias);
    blendAndColour(d, p.combiner, p.colour);
    d.UnitFloat("lagl", "#Ang", p.angle).UnitFloat("Dstn", "#Pxl", p.distance);
    d.UnitFloat("Ckmt", "#Pxl", p.choke).UnitFloat("blur", "#Pxl", p.size);
    d.UnitFloat("Nose", "#Prc", p.contour.noise);
    contour(d, "TrnS", p.contour);
    return d;
}

namespace {

// Common body of the outer and inner glow, which differ in class id and in whether the first
// number is a spread or a choke. The numbers are neighbouring ints in the order spread or choke,
// size, range, so swapped arguments would still compile.
PsdDescriptor glow(const char* cls, const LayerEffect& effect, const LayerCombiner::ptr_t& combiner,
                   const DataStorage::ColorExchange& colour, int spreadOrChoke, int size, int range,
                   const EffectContour& c)
{
    PsdDescriptor d = begin(cls, effect);
    d.Bool("AntA", c.antialias);
    blendAndColour(d, combiner, colour);
    d.UnitFloat("Ckmt", "#Pxl", spreadOrChoke).UnitFloat("blur", "#Pxl", size).UnitFloat("Inpr", "#Prc", range);
    d.UnitFloat("Nose", "#Prc", c.noise);
    contour(d, "TrnS", c);
    return d;
}

}  // namespace

PsdDescriptor describeOuterGlow(const LayerEffect& effect)
{
    const OuterGlow::EffectParams& p = static_cast<const OuterGlow&>(effect).params;
    return glow("OrGl", effect, p.combiner, p.colour, p.spread, p.size, p.range, p.contour);
}

PsdDescriptor describeInnerGlow(const LayerEffect& effect)
{
    const InnerGlow::EffectParams& p = static_cast<const InnerGlow&>(effect).params;
    return glow("IrGl", effect, p.combiner, p.colour, p.choke, p.size, p.range, p.contour);
}

PsdDescriptor describeColorOverlay(const LayerEffect& effect)
{
    const ColorOverlay::EffectParams& p = static_cast<const ColorOverlay&>(effect).params;
    PsdDescriptor d = begin("SoFi", effect);
    blendAndColour(d, p.combiner, p.colour);
    return d;
}

PsdDescriptor describeColorStroke(const LayerEffect& effect)
{
    const ColorStroke::EffectParams& p = static_cast<const ColorStroke&>(effect).params;
    PsdDescriptor d = begin("FrFX", effect);
    d.Bool("overprint", false);
    blendAndColour(d, p.combiner, p.colour);
    // Position 1 is centred and 2 is outside; 0 and any other value fall through to inside.
    d.Enum("Styl", "FStl", p.position == 1 ? "CtrF" : p.position == 2 ? "OutF" : "InsF");
    // The fill type is fixed to a solid colour, which is the one kind of fill this describer
    // writes.
    d.Enum("PntT", "FrFl", "SClr");
    d.UnitFloat("Sz  ", "#Pxl", p.size);
    return d;
}

// Differs from the shadows in two ways: the contour goes under its own key, and the contour's
// noise is not written.
PsdDescriptor describeSatin(const LayerEffect& effect)
{
    const Satin::EffectParams& p = static_cast<const Satin&>(effect).params;
    PsdDescriptor d = begin("ChFX", effect);
    d.Bool("Invr", p.invert).Bool("AntA", p.contour.antialias);
    blendAndColour(d, p.combiner, p.colour);
    d.UnitFloat("lagl", "#Ang", p.angle).UnitFloat("Dstn", "#Pxl", p.distance).UnitFloat("blur", "#Pxl", p.size);
    contour(d, "MpgS", p.contour);
    return d;
}

// Serves three effect types that share BaseEmboss parameters. The type decides the style key and
// nothing else; the remaining values are written alike for each.
PsdDescriptor describeEmboss(const LayerEffect& effect)
{
    const BaseEmboss::EffectParams& p = static_cast<const BaseEmboss&>(effect).params;
    const int type = effect.GetEffectType();
    PsdDescriptor d = begin("ebbl", effect);
    d.Bool("uglg", false).Bool("useShape", false).Bool("useTexture", false).Bool("antialiasGloss", p.contour.antialias);
    // The last branch takes whatever is neither bevel nor emboss, so a further type sent here
    // would be described as an outer bevel.
    d.Enum("bvlS", "BESl", type == LayerEffect::TypeBevel ? "InrB" : type == LayerEffect::TypeEmboss ? "Embs" : "OtrB");
    // Highlight and shadow each have a combiner of their own, and either may be null without
    // affecting the other.
    d.Enum("hglM", "BlnM", FileFormat::BlendModeToDescriptorName(modeOf(p.HighlightCombiner)));
    d.Object("hglC", FileFormat::MakeColorDescriptor(p.highlightColor));
    d.UnitFloat("hglO", "#Prc", percent(p.HighlightCombiner));
    d.Enum("sdwM", "BlnM", FileFormat::BlendModeToDescriptorName(modeOf(p.ShadowCombiner)));
    d.Object("sdwC", FileFormat::MakeColorDescriptor(p.shadowColor));
    d.UnitFloat("sdwO", "#Prc", percent(p.ShadowCombiner));
    d.UnitFloat("lagl", "#Ang", p.angle).UnitFloat("Lald", "#Ang", p.altitude);
    d.Enum("bvlD", "BESs", p.isUp ? "In  " : "Out ");
    d.UnitFloat("blur", "#Pxl", p.size).UnitFloat("Sftn", "#Pxl", p.smooth).UnitFloat("srgR", "#Prc", p.depth);
    contour(d, "TrnS", p.contour);
    return d;
}

} // namespace Orvex::Document::Payloads
