#include "formats/psd/detail/PsdEffectsReader.h"

#include "cmm/manager/ColorModels.h"
#include "document/layers/Layer.h"
#include "document/layers/LayerEffect.h"
#include "formats/native/OrvexPayloads.h"
#include "formats/psd/detail/PsdFileStruct.h"
#include "formats/psd/detail/PsdNumbers.h"
#include "foundation/SettingsGroup.h"
#include "foundation/SettingsMap.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace Orvex {
namespace Document {
namespace FileFormat {

using DataStorage::ColorExchange;
using DataStorage::PixelFormat;

namespace {

// Big-endian reads within one effect; a read past its end stops the effect.
struct Fields
{
    const QByteArray& data;
    qint64 at, end;
    bool ok = true;

    quint32 take(int n)
    {
        if (!ok || at + n > end) {
            ok = false;
            return 0;
        }
        quint32 v = 0;
        for (int i = 0; i < n; ++i)
            v = v << 8 | quint8(data[int(at++)]);
        return v;
    }
    quint8 u8() { return quint8(take(1)); }
    double fixed() { return qint32(take(4)) / 65536.0; }
    // A blend mode: its key when the signature is "8BIM", else none (0); without the signature
    // no key is stored and the next field follows at once.
    quint32 blend()
    {
        if (take(4) != PsdKey("8BIM"))
            return 0;
        return take(4);
    }
};

// Space id, then four 16-bit components in the file's colour mode.
ColorExchange ReadLegacyColor(Fields& f, quint16 mode)
{
    f.take(2);
    const quint32 c[4] = {f.take(2), f.take(2), f.take(2), f.take(2)};
    float v[5] = {0, 0, 0, 0, 1};
    int model = 2;
    switch (mode) {
    case 1: model = 1; v[0] = float(c[0] / 10000.0); v[1] = 1; break;
    case 4:
        model = 3;
        for (int i = 0; i < 4; ++i)
            v[i] = float((65535 - c[i]) / 65535.0);
        break;
    case 9:
        model = 4;
        v[0] = float(c[0] / 10000.0);
        v[1] = float((qint16(c[1]) / 100.0 + 128) / 255.0);
        v[2] = float((qint16(c[2]) / 100.0 + 128) / 255.0);
        v[3] = 1;
        break;
    default:
        for (int i = 0; i < 3; ++i)
            v[i] = float(c[i] / 65535.0);
        v[3] = 1;
    }
    return ColorExchange(PixelFormat(CMM::colorModelMask(model, true), DataStorage::ChannelF32), nullptr, v);
}

int roundClamp(double v, int lo, int hi)
{
    return std::isfinite(v) ? int(std::clamp(std::round(v), double(lo), double(hi))) : lo;
}

int angleOf(double a, bool global, const PsdGlobalLight& light)
{
    return global ? RoundToInt(light.angle) : RoundToInt(NormalizeAngle180(a));
}

void writeCombiner(SettingsGroupRW& g, quint32 key, float opacity)
{
    LayerCombiner combiner;
    combiner.SetMode(key ? BlendKeyToMode(key) : 2);
    combiner.SetOpacity(opacity);
    combiner.SaveSettings(g);
}

void append(Layer& layer, int type, SettingsMap& map)
{
    const OrvexEffectPayload* payload = FindOrvexEffect(type);
    if (!payload || !payload->create)
        return;
    LayerEffect::ptr_t effect(payload->create());
    effect->LoadSettings(SettingsGroupRO(&map, QString()));
    layer.InsertEffect(effect, -1);
}

// Drop and inner shadows: blur, intensity, angle, distance, colour, blend mode, enabled, global
// light, opacity.
void shadow(Fields& f, Layer& layer, bool inner, const PsdGlobalLight& light)
{
    const double blur = f.fixed();
    f.fixed();
    const double angle = f.fixed(), distance = f.fixed();
    const ColorExchange colour = ReadLegacyColor(f, light.colorMode);
    const quint32 blend = f.blend();
    const bool enabled = f.u8(), global = f.u8();
    const quint8 opacity = f.u8();
    if (!f.ok)
        return;
    SettingsMap map;
    SettingsGroupRW g(&map, QLatin1String(inner ? "InnerShadow" : "DropShadow"));
    g.setValue(QStringLiteral("Disabled"), !enabled);
    writeCombiner(g, blend, opacity / 255.0f);
    ColorExchange::writeSettings(g, QStringLiteral("OverlayColor"), colour);
    g.setValue(QStringLiteral("Angle"), angleOf(angle, global, light));
    g.setValue(QStringLiteral("Distance"), roundClamp(distance, 0, 300));
    g.setValue(QStringLiteral("Size"), roundClamp(blur, 0, 300));
    // The older effects had no spread or choke.
    g.setValue(QLatin1String(inner ? "Choke" : "Spread"), 0);
    append(layer, inner ? LayerEffect::TypeInnerShadow : LayerEffect::TypeDropShadow, map);
}

// Outer and inner glows: blur, intensity, colour, blend mode, enabled, opacity.
void glow(Fields& f, Layer& layer, bool inner, const PsdGlobalLight& light)
{
    const double blur = f.fixed();
    f.fixed();
    const ColorExchange colour = ReadLegacyColor(f, light.colorMode);
    const quint32 blend = f.blend();
    const bool enabled = f.u8();
    const quint8 opacity = f.u8();
    if (!f.ok)
        return;
    SettingsMap map;
    SettingsGroupRW g(&map, QLatin1String(inner ? "InnerGlow" : "OuterGlow"));
    g.setValue(QStringLiteral("Disabled"), !enabled);
    writeCombiner(g, blend, opacity / 255.0f);
    ColorExchange::writeSettings(g, QStringLiteral("GlowColor"), colour);
    g.setValue(QStringLiteral("Size"), roundClamp(blur, 0, 250));
    g.setValue(QLatin1String(inner ? "Choke" : "Spread"), 0);
    append(layer, inner ? LayerEffect::TypeInnerGlow : LayerEffect::TypeOuterGlow, map);
}

// Bevel: angle, strength, blur, the highlight's and the shadow's blend modes and colours, style,
// both opacities, enabled, global light, direction. Styles 1 and 3 are embosses, the rest bevels.
// The records that carry the descriptor beside this block show what it means where they differ
// from what one would read into it: the opacities are bytes of 0..255 like every opacity here
// (191 is 75 %), a direction of 0 is up, and the size of the inner bevel (style 2) is the
// descriptor's as it stands where that of the emboss (style 3) is half of it.
void bevel(Fields& f, Layer& layer, const PsdGlobalLight& light)
{
    const double angle = f.fixed();
    f.fixed();
    const double blur = f.fixed();
    const quint32 highlightBlend = f.blend(), shadowBlend = f.blend();
    const ColorExchange highlight = ReadLegacyColor(f, light.colorMode), shade = ReadLegacyColor(f, light.colorMode);
    const quint8 style = f.u8(), highlightOpacity = f.u8(), shadowOpacity = f.u8();
    const bool enabled = f.u8(), global = f.u8(), down = f.u8();
    if (!f.ok)
        return;
    const bool emboss = style == 1 || style == 3;
    SettingsMap map;
    SettingsGroupRW g(&map, QLatin1String(emboss ? "Emboss" : "Bevel"));
    g.setValue(QStringLiteral("Disabled"), !enabled);
    writeCombiner(g, highlightBlend, highlightOpacity / 255.0f);
    SettingsGroupRW shadowGroup(g, QStringLiteral("Shadow"));
    writeCombiner(shadowGroup, shadowBlend, shadowOpacity / 255.0f);
    ColorExchange::writeSettings(g, QStringLiteral("HighlightColor"), highlight);
    ColorExchange::writeSettings(g, QStringLiteral("ShadowColor"), shade);
    // a bevel pushed down is lit from the opposite side
    const int lit = angleOf(angle, global, light);
    g.setValue(QStringLiteral("Angle"), down ? RoundToInt(NormalizeAngle180(lit + 180.0)) : lit);
    g.setValue(QStringLiteral("Size"), roundClamp(style == 2 ? blur : blur * 2, 1, 200));
    append(layer, emboss ? LayerEffect::TypeEmboss : LayerEffect::TypeBevel, map);
}

// Solid fill: blend mode, colour, opacity, enabled.
void solidFill(Fields& f, Layer& layer, const PsdGlobalLight& light)
{
    const quint32 blend = f.blend();
    const ColorExchange colour = ReadLegacyColor(f, light.colorMode);
    const quint8 opacity = f.u8();
    const bool enabled = f.u8();
    if (!f.ok)
        return;
    SettingsMap map;
    SettingsGroupRW g(&map, QStringLiteral("ColorOverlay"));
    g.setValue(QStringLiteral("Disabled"), !enabled);
    writeCombiner(g, blend, opacity / 255.0f);
    ColorExchange::writeSettings(g, QStringLiteral("OverlayColor"), colour);
    append(layer, LayerEffect::TypeColorOverlay, map);
}

}  // namespace

void ReadLegacyEffects(const QByteArray& block, Layer& layer, const PsdGlobalLight& light)
{
    // Each effect's data by its key, as far as the block holds whole effects.
    std::map<quint32, std::pair<qint64, qint64>> effects;
    Fields head{block, 0, qint64(block.size())};
    head.take(2);
    const quint32 count = head.take(2);
    for (quint32 i = 0; i < count && head.ok; ++i) {
        if (head.take(4) != PsdKey("8BIM"))
            break;
        const quint32 key = head.take(4), size = head.take(4);
        if (!head.ok || qint64(size) > head.end - head.at)
            break;
        effects.emplace(key, std::make_pair(head.at, head.at + qint64(size)));
        head.at += size;
    }
    auto fields = [&](const char (&key)[5], auto read) {
        const auto it = effects.find(PsdKey(key));
        if (it == effects.end())
            return;
        Fields f{block, it->second.first, it->second.second};
        f.take(4);  // version
        read(f);
    };
    fields("cmnS", [&](Fields& f) {
        const quint8 visible = f.u8();
        if (f.ok)
            layer.SetEffectsHidden(!visible);
    });
    fields("dsdw", [&](Fields& f) { shadow(f, layer, false, light); });
    fields("isdw", [&](Fields& f) { shadow(f, layer, true, light); });
    fields("oglw", [&](Fields& f) { glow(f, layer, false, light); });
    fields("iglw", [&](Fields& f) { glow(f, layer, true, light); });
    fields("bevl", [&](Fields& f) { bevel(f, layer, light); });
    fields("sofi", [&](Fields& f) { solidFill(f, layer, light); });
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
