// The two gradient maps.
// Noise: colour model and seed (int32), the three minimums and maximums (floats, channel by
// channel, minimum first), roughness (float), the transparency and dithering flags (uint8).
// Solid: smoothness (float), the alpha flag (uint8), the gradient's smoothness and stop count
// (int32), then per stop its position (float), the colour and opacity flags (uint8), opacity
// (int32) and colour: its model (int32, 1 grey .. 4 Lab) and five components (floats; the colour
// is read in the model's working profile). A count beyond what the block holds ends the list.
#include "filters/adjustments/Adjustment_GradientMapNoise.h"
#include "filters/adjustments/Adjustment_GradientMapSolid.h"
#include "filters/adjustments/payloads/AdjustmentPayloads.h"

namespace Orvex::Document::Payloads {

namespace {

constexpr quint32 kMaxStops = 1024;
constexpr qint64 kStopBytes = 4 + 1 + 1 + 4 + 4 + 5 * 4;

} // namespace

void readGradientMapNoise(BlockFileStruct& v, Adjustment& a)
{
    auto& p = static_cast<Adjustment_GradientMapNoise&>(a).params;
    p.colorModel = std::clamp(qint32(v.ReadU32()), 0, 2);
    p.seed = qint32(v.ReadU32());
    for (int c = 0; c < 3; ++c) {
        p.minimum[c] = within(v.ReadFloat(), 0.0f, 1.0f, 0.0f);
        p.maximum[c] = within(v.ReadFloat(), 0.0f, 1.0f, 1.0f);
    }
    p.roughness = within(v.ReadFloat(), 0.0f, 100.0f, 50.0f);
    p.useTransparency = v.ReadU8() != 0;
    p.dithering = v.ReadU8() != 0;
}

qint64 writeGradientMapNoise(BaseReadWrite& s, const Adjustment& a)
{
    const auto& p = static_cast<const Adjustment_GradientMapNoise&>(a).params;
    qint64 n = s.WriteU32(quint32(p.colorModel)) + s.WriteU32(quint32(p.seed));
    for (int c = 0; c < 3; ++c)
        n += s.WriteFloat(p.minimum[c]) + s.WriteFloat(p.maximum[c]);
    return n + s.WriteFloat(p.roughness) + s.WriteU8(p.useTransparency) + s.WriteU8(p.dithering);
}

void readGradientMapSolid(BlockFileStruct& v, Adjustment& a)
{
    auto& p = static_cast<Adjustment_GradientMapSolid&>(a).params;
    p.smoothness = within(v.ReadFloat(), 0.0f, 100.0f, 100.0f);
    p.useAlpha = v.ReadU8() != 0;
    p.gradient.smooth = std::clamp(qint32(v.ReadU32()), 0, 100);
    p.gradient.stops.clear();
    const quint32 count = v.ReadU32();
    if (count > kMaxStops || v.Remaining() < qint64(count) * kStopBytes)
        return;
    for (quint32 i = 0; i < count; ++i) {
        DataStorage::GradientStop stop;
        stop.position = within(v.ReadFloat(), 0.0f, 1.0f, 0.0f);
        stop.colorEnabled = v.ReadU8() != 0;
        stop.opacityEnabled = v.ReadU8() != 0;
        stop.opacity = std::clamp(qint32(v.ReadU32()), 0, 100);
        const qint32 model = qint32(v.ReadU32());
        DataStorage::ColorExchange colour(model >= 1 && model <= 4 ? model : 2);
        for (int k = 0; k < 5; ++k)
            colour.setComponent(k, within(v.ReadFloat(), 0.0f, 1.0f, 0.0f));
        stop.color = colour;
        p.gradient.stops.append(stop);
    }
}

qint64 writeGradientMapSolid(BaseReadWrite& s, const Adjustment& a)
{
    const auto& p = static_cast<const Adjustment_GradientMapSolid&>(a).params;
    qint64 n = s.WriteFloat(p.smoothness) + s.WriteU8(p.useAlpha) + s.WriteU32(quint32(p.gradient.smooth));
    n += s.WriteU32(quint32(p.gradient.stops.size()));
    for (const DataStorage::GradientStop& stop : p.gradient.stops) {
        n += s.WriteFloat(stop.position) + s.WriteU8(stop.colorEnabled) + s.WriteU8(stop.opacityEnabled) +
             s.WriteU32(quint32(stop.opacity));
        const int model = stop.color.colorModel();
        // Other models (one channel, indexed) are kept as the RGB they show.
        const DataStorage::ColorExchange colour =
            model >= 1 && model <= 4 ? stop.color : DataStorage::ColorExchange(stop.color.toQColor());
        n += s.WriteU32(quint32(colour.colorModel()));
        for (int k = 0; k < 5; ++k)
            n += s.WriteFloat(colour.component(k));
    }
    return n;
}

} // namespace Orvex::Document::Payloads
