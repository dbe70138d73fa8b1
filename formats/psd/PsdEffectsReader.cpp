/*
 * Turns the effects block of a layer record into LayerEffect objects on a Layer. ApplyLayerEffects
 * picks a block by key order and has it parsed into a node tree, and ReadEffectsDescriptor walks
 * that tree and passes on one effect object at a time. ReadEffectObject writes what it finds into
 * a temporary SettingsMap, from which the new effect loads itself before it is inserted. Numeric
 * settings whose key is missing stay out of the map, so the effect's own loading decides what
 * holds there. Blend modes and colours go through lookup tables that must stay in step with those
 * in the writer.
 */
#include "formats/psd/detail/PsdEffectsReader.h"

#include "cmm/manager/ColorModels.h"
#include "document/layers/Layer.h"
#include "document/layers/LayerEffect.h"
#include "formats/native/OrvexPayloads.h"
#include "formats/psd/detail/PsdDescriptorReader.h"
#include "formats/psd/detail/PsdFileStruct.h"
#include "formats/psd/detail/PsdFillReader.h"
#include "formats/psd/detail/PsdNodePresence.h"
#include "formats/psd/detail/PsdNumbers.h"
#include "foundation/SettingsGroup.h"
#include "foundation/SettingsMap.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace Orvex {
namespace Document {
namespace FileFormat {

using DataStorage::ColorExchange;
using DataStorage::PixelFormat;

namespace {

// Lookups on one effect object.
struct Object
{
    // Only a reference, so the node has to outlive the Object; ReadEffectObject keeps the owning
    // pointer in a local for that reason.
    const ContainerNode& node;

    // A number with a unit sits two levels down: a child named by the key, holding a data node
    // named by the unit. False means a missing key, another unit or a value that is not finite,
    // and v is to be used only after true.
    bool unit(const char* key, const char* unitName, double& v) const
    {
        const ContainerNode::ptr_t k = node.FindChild(key);
        if (!NodePresent(k))
            return false;
        const DataNode::ptr_t d = k->FindDataNode(unitName);
        if (!NodePresent(d))
            return false;
        v = d->GetValueAt(0).toDouble();
        return std::isfinite(v);
    }
    // Rounds first and clamps second, so the result stays inside lo..hi: with 0 and 250, a size of
    // 300.4 gives 250. A missing key gives nullopt rather than lo, which lets setInt tell "absent"
    // from "zero".
    std::optional<int> pixels(const char* key, int lo, int hi) const
    {
        double v;
        if (!unit(key, "#Pxl", v))
            return std::nullopt;
        return std::clamp(RoundToInt(v), lo, hi);
    }
    std::optional<int> percent(const char* key, int lo, int hi) const
    {
        double v;
        if (!unit(key, "#Prc", v))
            return std::nullopt;
        return std::clamp(RoundToInt(v), lo, hi);
    }
    std::optional<int> angle(const char* key) const
    {
        double v;
        if (!unit(key, "#Ang", v))
            return std::nullopt;
        return RoundToInt(NormalizeAngle180(v));
    }
    bool flag(const char* key, bool& out) const
    {
        const DataNode::ptr_t d = node.FindDataNode(key);
        if (!NodePresent(d))
            return false;
        out = d->GetValueAt(0).toBool();
        return true;
    }
    bool has(const char* key) const { return NodePresent(node.FindChild(key)); }
    // Takes the first data node under the key whatever its name is, since the caller wants the
    // chosen word and not its type. An absent key gives an empty array, which matches none of the
    // words the callers compare with.
    QByteArray word(const char* key) const
    {
        const ContainerNode::ptr_t k = node.FindChild(key);
        const DataNode::ptr_t d = k ? k->GetDataNodeAt(0) : nullptr;
        return d ? d->GetValueAt(0).toByteArray() : QByteArray();
    }
    // The opacity rule: a present key without a "#Prc" value gives 0.
    bool opacity(const char* key, float& out) const
    {
        if (!has(key))
            return false;
        double v = 0;
        unit(key, "#Prc", v);
        // Percent to a fraction: 75 becomes 0.75.
        out = float(v / 100.0);
        return true;
    }
};

// Ties the key of an effect in the file to the effect type it creates and to the settings group
// that type loads from.
struct EffectKind
{
    // Serves both as the name to match an entry against and as the name of the object looked up
    // inside it.
    const char* entry;
    int type;
    const char* settings;
};

constexpr EffectKind kKinds[] = {
    {"OrGl", LayerEffect::TypeOuterGlow, "OuterGlow"},   {"IrGl", LayerEffect::TypeInnerGlow, "InnerGlow"},
    {"ebbl", LayerEffect::TypeBevel, "Bevel"},           {"DrSh", LayerEffect::TypeDropShadow, "DropShadow"},
    {"IrSh", LayerEffect::TypeInnerShadow, "InnerShadow"}, {"ChFX", LayerEffect::TypeSatin, "Satin"},
    {"SoFi", LayerEffect::TypeColorOverlay, "ColorOverlay"}, {"FrFX", LayerEffect::TypeColorStroke, "ColorStroke"},
};

// Builds a complete combiner even when both keys are absent, starting from mode 2, which is what
// "Nrml" maps to, and full opacity. The group passed in decides where it lands, so one effect can
// store two combiners by using a subgroup.
void writeCombiner(SettingsGroupRW& g, const Object& o, const char* modeKey, const char* opacityKey)
{
    LayerCombiner combiner;
    combiner.SetMode(2);
    combiner.SetOpacity(1.0f);
    if (o.has(modeKey))
        combiner.SetMode(BlendModeFromKey(o.word(modeKey)));
    float opacity;
    if (o.opacity(opacityKey, opacity))
        combiner.SetOpacity(opacity);
    combiner.SaveSettings(g);
}

// An absent key writes nothing, but a present key without a known colour model writes the opaque
// black that ReadDescriptorColor falls back to.
void writeColour(SettingsGroupRW& g, const Object& o, const char* key, const char* name)
{
    const ContainerNode::ptr_t c = o.node.FindChild(key);
    if (NodePresent(c))
        ColorExchange::writeSettings(g, QLatin1String(name), ReadDescriptorColor(*c));
}

// A contour object (class "ShpC"): its name and 1 to 128 curve points "CrPt" of 0..255, each
// smooth unless its "Cnty" says otherwise. Fewer than two points keep the effect's own contour.
void ReadDescriptorContour(const ContainerNode::ptr_t& entry, SettingsGroupRW& contour)
{
    const ContainerNode::ptr_t shape = NodePresent(entry) ? entry->FindChild("ShpC") : nullptr;
    if (!NodePresent(shape))
        return;
    const ContainerNode::ptr_t curve = shape->FindChild("Crv ");
    // An absent curve passes this test on purpose of the count alone; it yields no points and
    // leaves at the check for two points below.
    if (NodePresent(curve) && (curve->childCount() < 1 || curve->childCount() > 128))
        return;
    QStringList points;
    for (int i = 0; NodePresent(curve) && i < curve->childCount(); ++i) {
        const ContainerNode::ptr_t point = curve->GetChildAt(i)->FindChild("CrPt");
        const DataNode::ptr_t h = point->FindDataNode("Hrzn"), v = point->FindDataNode("Vrtc");
        if (!NodePresent(point) || !NodePresent(h) || !NodePresent(v))
            continue;
        const DataNode::ptr_t continuity = point->FindDataNode("Cnty");
        const bool smooth = NodePresent(continuity) ? continuity->GetValueAt(0).toBool() : true;
        // Percent of the unit square, as the settings keep contour points.
        const auto percent = [](const DataNode::ptr_t& d) {
            // Brings the value to a whole number in 0..255 before scaling: 128 / 2.55 is 50.2 and
            // gives 50, while 300 is first cut to 255 and gives 100.
            return RoundToInt(std::clamp(RoundToInt(d->GetValueAt(0).toDouble()), 0, 255) / 2.55);
        };
        points << QStringLiteral("%1/%2/%3").arg(percent(h)).arg(percent(v)).arg(smooth ? "true" : "false");
    }
    // Nothing has been written to the group yet, so leaving here keeps name and points together:
    // either both are replaced or neither is.
    if (points.size() < 2)
        return;
    // For a localisation key only the part after the last '=' is kept, so the sample below gives
    // "Linear". A contour with no name at all is stored as "Custom".
    const DataNode::ptr_t name = shape->FindDataNode("Nm  ");
    QString text = NodePresent(name) ? name->GetValueAt(0).toString() : QString();
    // A localisation key with its default text ("$$$/Contours/Defaults/Linear=Linear").
    if (text.startsWith(QLatin1String("$$$/")) && text.contains(QLatin1Char('=')))
        text = text.section(QLatin1Char('='), -1);
    contour.setValue(QStringLiteral("Name"), text.isEmpty() ? QStringLiteral("Custom") : text);
    contour.setValue(QStringLiteral("Points"), points);
}

// Only the shadows and glows carry a noise; the satin and the emboss family have none.
void writeContour(SettingsGroupRW& g, const Object& o, const char* antialiasKey, const char* curveKey = "TrnS",
                  bool noise = true)
{
    // The contour settings live in a subgroup. Antialias and noise are written even when the curve
    // itself was left alone, as they do not depend on it.
    SettingsGroupRW contour(g, QStringLiteral("Contour"));
    ReadDescriptorContour(o.node.FindChild(curveKey), contour);
    bool on;
    if (o.flag(antialiasKey, on))
        contour.setValue(QStringLiteral("Antialias"), on);
    if (noise && o.has("Nose")) {
        // The variant conversion's rounding; a value that is no finite number gives 0 as none does.
        double v = 0;
        contour.setValue(QStringLiteral("Noise"), o.unit("Nose", "#Prc", v) ? RoundToInt(v) : 0);
    }
}

// Skips an empty optional, so a key missing from the file never overwrites a setting with an
// invented zero.
void setInt(SettingsGroupRW& g, const char* name, std::optional<int> v)
{
    if (v)
        g.setValue(QLatin1String(name), *v);
}

// The colour of the first colour stop of the node's gradient, when it has stops.
void writeFirstGradientColour(SettingsGroupRW& g, const char* name, const ContainerNode& node)
{
    // Used where the effect stores a single colour but the file holds a gradient. Stops whose
    // colorEnabled is off are passed over, and a gradient without an enabled one leaves the colour
    // already in the group.
    DataStorage::GradientData gradient;
    ReadDescriptorGradient(gradient, node);
    const auto first = std::find_if(gradient.stops.begin(), gradient.stops.end(),
                                    [](const DataStorage::GradientStop& s) { return s.colorEnabled; });
    if (first != gradient.stops.end())
        ColorExchange::writeSettings(g, QLatin1String(name), first->color);
}

// The shadow, glow, satin and stroke keys.
void writeKeys(SettingsGroupRW& g, const Object& o, const char* entry, const PsdGlobalLight& light)
{
    // Wrapped in a QByteArray so that the comparisons below look at the characters and not at the
    // pointers.
    const QByteArray e(entry);
    bool global = false;
    if (e == "DrSh" || e == "IrSh") {
        // With "uglg" set, the angle comes from the document's global light and the effect's own
        // "lagl" is ignored. A missing flag counts as not set.
        if (o.flag("uglg", global) && global)
            g.setValue(QStringLiteral("Angle"), RoundToInt(light.angle));
        else
            setInt(g, "Angle", o.angle("lagl"));
        setInt(g, "Distance", o.pixels("Dstn", 0, 3000));
        // One key, two settings: "Ckmt" is the spread of a drop shadow but the choke of an inner
        // shadow. The glows below split it the same way.
        setInt(g, e == "DrSh" ? "Spread" : "Choke", o.pixels("Ckmt", 0, 100));
        setInt(g, "Size", o.pixels("blur", 0, 250));
        bool knocks;
        if (e == "DrSh" && o.flag("layerConceals", knocks))
            g.setValue(QStringLiteral("LayerKnocks"), knocks);
        writeContour(g, o, "AntA");
    } else if (e == "OrGl" || e == "IrGl") {
        // Runs after ReadEffectObject has written "Clr " to the same name, so a gradient takes
        // precedence over the plain colour.
        if (NodePresent(o.node.FindChild("Grad")))
            writeFirstGradientColour(g, "GlowColor", o.node);
        setInt(g, e == "OrGl" ? "Spread" : "Choke", o.pixels("Ckmt", 0, 100));
        setInt(g, "Size", o.pixels("blur", 0, 250));
        setInt(g, "Range", o.percent("Inpr", 0, 100));
        writeContour(g, o, "AntA");
    } else if (e == "ChFX") {
        setInt(g, "Angle", o.angle("lagl"));
        setInt(g, "Distance", o.pixels("Dstn", 0, 300));
        setInt(g, "Size", o.pixels("blur", 0, 300));
        bool invert;
        if (o.flag("Invr", invert))
            g.setValue(QStringLiteral("Invert"), invert);
        // The satin keeps its curve under "MpgS" instead of the default "TrnS".
        writeContour(g, o, "AntA", "MpgS", false);
    } else if (e == "FrFX") {
        // Only a stroke painted with a gradient replaces the colour written before; other paint
        // types keep the one from "Clr ".
        if (o.word("PntT") == "GrFl")
            writeFirstGradientColour(g, "OverlayColor", o.node);
        if (o.has("Styl")) {
            const QByteArray s = o.word("Styl");
            // Inside is 0, outside is 2, and every other word, the centred one included, is 1. The
            // key has to be present, otherwise the position is left unwritten.
            g.setValue(QStringLiteral("Position"), s == "InsF" ? 0 : s == "OutF" ? 2 : 1);
        }
        setInt(g, "Size", o.pixels("Sz  ", 0, 200));
    }
}

void writeEmbossKeys(SettingsGroupRW& g, const Object& o, const PsdGlobalLight& light)
{
    // Highlight and shadow each have a blend mode and an opacity. The highlight's combiner goes
    // into the effect's group and the shadow's into a subgroup, as both save the same settings and
    // would overwrite each other in one place.
    writeCombiner(g, o, "hglM", "hglO");
    SettingsGroupRW shadow(g, QStringLiteral("Shadow"));
    writeCombiner(shadow, o, "sdwM", "sdwO");
    writeColour(g, o, "hglC", "HighlightColor");
    writeColour(g, o, "sdwC", "ShadowColor");
    bool global = false;
    // Angle and altitude switch together: both come from the global light or both from the effect,
    // never one of each.
    if (o.flag("uglg", global) && global) {
        g.setValue(QStringLiteral("Angle"), RoundToInt(light.angle));
        g.setValue(QStringLiteral("Altitude"), RoundToInt(light.altitude));
    } else {
        setInt(g, "Angle", o.angle("lagl"));
        setInt(g, "Altitude", o.angle("Lald"));
    }
    if (o.has("bvlD"))
        g.setValue(QStringLiteral("isUp"), o.word("bvlD") == "In  ");
    setInt(g, "Size", o.pixels("blur", 1, 200));
    setInt(g, "Smooth", o.pixels("Sftn", 0, 50));
    // The lower bound is 1 here, unlike most other ranges, so a depth of 0 in the file becomes 1;
    // the upper bound cuts 400 to 150.
    setInt(g, "Depth", o.percent("srgR", 1, 150));
    writeContour(g, o, "antialiasGloss", "TrnS", false);
}

// Creates at most one effect from an entry. Unknown names, entries without an "enab" flag and
// types without a registered factory are dropped without a message, which lets the caller pass
// every child of the descriptor.
void ReadEffectObject(const ContainerNode& entry, Layer& layer, const PsdGlobalLight& light)
{
    const EffectKind* kind = nullptr;
    for (const EffectKind& k : kKinds)
        if (entry.name() == k.entry)
            kind = &k;
    if (!kind)
        return;
    // A direct entry holds its object as a child of the same name. An item of a "...Multi" list is
    // already that object and has no such child, so the four kinds that come in lists may use the
    // entry itself.
    ContainerNode::ptr_t own = entry.FindChild(kind->entry);
    const bool fallback = entry.name() == "DrSh" || entry.name() == "IrSh" || entry.name() == "SoFi" ||
                          entry.name() == "FrFX";
    const ContainerNode& node = NodePresent(own) ? *own : entry;
    if (!NodePresent(own) && !fallback)
        return;
    const Object o{node};
    bool enabled = false, shown = false;
    if (!o.flag("enab", enabled))
        return;
    // A disabled effect is kept only when "present" says that it exists: enab=false with
    // present=true adds an effect marked Disabled, while enab=false alone adds nothing.
    if (!enabled && !(o.flag("present", shown) && shown))
        return;
    int type = kind->type;
    const char* settings = kind->settings;
    if (entry.name() == "ebbl") {
        // Bevel, scarf and emboss share the entry "ebbl" and differ in the style word. Type and
        // group name must change together, because the created effect looks for its settings under
        // its own group; other styles stay a bevel.
        const QByteArray style = o.word("bvlS");
        if (style == "OtrB")
            type = LayerEffect::TypeScarf, settings = "Scarf";
        else if (style == "Embs")
            type = LayerEffect::TypeEmboss, settings = "Emboss";
    }
    const OrvexEffectPayload* payload = FindOrvexEffect(type);
    if (!payload || !payload->create)
        return;
    SettingsMap map;
    SettingsGroupRW g(&map, QLatin1String(settings));
    g.setValue(QStringLiteral("Disabled"), !enabled);
    if (type == LayerEffect::TypeBevel || type == LayerEffect::TypeEmboss || type == LayerEffect::TypeScarf) {
        // The emboss family has two combiners and two colours, so it skips the single "Md  ",
        // "Opct" and "Clr " that the other kinds share.
        writeEmbossKeys(g, o, light);
    } else {
        writeCombiner(g, o, "Md  ", "Opct");
        const bool glow = entry.name() == "OrGl" || entry.name() == "IrGl";
        // The colour has to be written before writeKeys, which may replace it with a gradient's
        // first colour under the same name.
        writeColour(g, o, "Clr ", glow ? "GlowColor" : "OverlayColor");
        writeKeys(g, o, kind->entry, light);
    }
    // The map must be complete by now, since the effect takes its state from it here and later
    // writes would not reach it.
    LayerEffect::ptr_t effect(payload->create());
    effect->LoadSettings(SettingsGroupRO(&map, QString()));
    layer.InsertEffect(effect, -1);
}

// The descriptor object of an effects block: its lists ("...Multi") last item first.
void ReadEffectsDescriptor(const ContainerNode& object, Layer& layer, const PsdGlobalLight& light)
{
    const DataNode::ptr_t master = object.FindDataNode("masterFXSwitch");
    // The switch says "effects on" while the layer stores "effects hidden", hence the negation.
    // Without the switch the layer's state is not touched.
    if (NodePresent(master))
        layer.SetEffectsHidden(!master->GetValueAt(0).toBool());
    for (int i = 0; i < object.childCount(); ++i) {
        const ContainerNode::ptr_t child = object.GetChildAt(i);
        if (!child->name().contains("Multi")) {
            ReadEffectObject(*child, layer, light);
            continue;
        }
        // Items are named by their index, "0", "1" and so on, and at most ten are read. With three
        // items the order is 2, 1, 0, which mirrors BuildLayerEffectsDescriptor, as that also
        // writes a group last effect first.
        const int n = std::min(child->childCount(), 10);
        for (int k = n - 1; k >= 0; --k) {
            const ContainerNode::ptr_t item = child->FindChild(QByteArray::number(k));
            if (NodePresent(item) && item->childCount() > 0)
                ReadEffectObject(*item->GetChildAt(0), layer, light);
        }
    }
}

}  // namespace

// Counterpart of BlendModeToDescriptorName. Some modes have two words, such as "LBrn" and
// "linearBurn" for 13, and both must be accepted although the writer uses one. Short words are
// padded with blanks to four bytes, and the blanks take part in the match. An empty or unknown
// word gives 2.
int BlendModeFromKey(const QByteArray& w)
{
    static const std::pair<const char*, int> modes[] = {
        {"Nrml", 2},          {"Dslv", 3},         {"Drkn", 10},        {"Mltp", 11},          {"CBrn", 12},
        {"LBrn", 13},         {"dkCl", 14},        {"Lghn", 20},        {"Scrn", 21},          {"CDdg", 22},
        {"lighterColor", 24}, {"Ovrl", 30},        {"SftL", 31},        {"HrdL", 32},          {"Dfrn", 40},
        {"Xclu", 41},         {"Sbtr", 42},        {"blendSubtraction", 42}, {"blendDivid", 43}, {"H   ", 51},
        {"Strt", 52},         {"Clr ", 53},        {"Lmns", 54},        {"linearBurn", 13},    {"linearDodge", 23},
        {"vividLight", 34},   {"linearLight", 33}, {"pinLight", 35},    {"hardMix", 36},       {"linearHeight", 61},
        {"Hght", 62}};
    for (const auto& [word, id] : modes)
        if (w == word)
            return id;
    return 2;
}

// Looks for a colour object by its class name and scales the components to the range ColorExchange
// uses. The first class found in table order wins, and a node without any of them gives opaque
// black in model 2.
ColorExchange ReadDescriptorColor(const ContainerNode& node)
{
    struct Model
    {
        const char* child;
        int model;
        const char* keys[4];
        // A component is (value + offset) / scale, except for Lab lightness and grey. With scale
        // 255 and offset 128, a Lab "A   " of 0 becomes 128 / 255, about 0.502.
        double scale, offset;
    };
    static const Model models[] = {
        {"RGBC", 2, {"Rd  ", "Grn ", "Bl  ", nullptr}, 255, 0},
        {"LbCl", 4, {"Lmnc", "A   ", "B   ", nullptr}, 255, 128},
        {"CMYC", 3, {"Cyn ", "Mgnt", "Ylw ", "Blck"}, 100, 0},
        {"Grsc", 1, {"Gry ", nullptr, nullptr, nullptr}, 100, 0},
    };
    for (const Model& m : models) {
        const ContainerNode::ptr_t c = node.FindChild(m.child);
        if (!NodePresent(c))
            continue;
        // Five slots: up to four colour components and the alpha after them.
        float v[5] = {0, 0, 0, 0, 0};
        int n = 0;
        for (; n < 4 && m.keys[n]; ++n) {
            const DataNode::ptr_t d = c->FindDataNode(m.keys[n]);
            const double read = d ? d->GetValueAt(0).toDouble() : 0.0;
            // No finite number reads as a missing component; a giant would make an infinite float.
            const double x = std::isfinite(read) ? std::clamp(read, -1e6, 1e6) : 0.0;
            // Lab lightness is a percentage, a and b signed around 0; grey is a percentage of
            // ink (100 is black), as the merged images of grey files show.
            v[n] = float(m.model == 4 && n == 0 ? x / 100.0
                         : m.model == 1         ? 1.0 - x / 100.0
                                                : (x + m.offset) / m.scale);
        }
        // The loop left n at the number of components, so this is the alpha slot: index 3 for RGB,
        // index 4 for CMYK.
        v[n] = 1.0f;
        return ColorExchange(PixelFormat(CMM::colorModelMask(m.model, true), DataStorage::ChannelF32), nullptr, v);
    }
    const float black[4] = {0, 0, 0, 1};
    return ColorExchange(PixelFormat(CMM::colorModelMask(2, true), DataStorage::ChannelF32), nullptr, black);
}

ContainerNode::ptr_t ReadEffectsBlock(quint32 key, const QByteArray& block)
{
    return PsdDescriptorReader::ReadBlock(block, PsdDescriptorReader::VersionBytes(key), "effects");
}

void ApplyLayerEffects(const PsdLayerRecord& record, Layer& layer, const PsdGlobalLight& light)
{
    // The order is a preference. Only the first block that parses is applied, since adding the
    // effects of two blocks would give the layer duplicates.
    for (const quint32 key : {PsdKey("lmfx"), PsdKey("lfxs"), PsdKey("lfx2")}) {
        const auto it = record.blocks.find(key);
        if (it == record.blocks.end())
            continue;
        const ContainerNode::ptr_t tree = ReadEffectsBlock(it->first, it->second);
        // A block that cannot be parsed does not end the search; the next key, and at last the
        // legacy block, still gets its turn.
        if (!NodePresent(tree))
            continue;
        const ContainerNode::ptr_t object = tree->FindChild("null");
        if (NodePresent(object))
            ReadEffectsDescriptor(*object, layer, light);
        // Leaves even when the tree has no "null" object, so a parsed block always keeps the
        // legacy one from being read.
        return;
    }
    const auto legacy = record.blocks.find(PsdKey("lrFX"));
    if (legacy != record.blocks.end())
        ReadLegacyEffects(legacy->second, layer, light);
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
