#include "filters/adjustments/Adjustment_Levels.h"

#include "filters/adjustments/detail/ComposedTables.h"
#include "storage/ChannelId.h"

#include <cmath>

namespace Orvex::Document {

using namespace DataStorage;

namespace {

bool near(float a, float b)
{
    return std::fabs(a - b) <= 1e-6f;
}

} // namespace

bool Adjustment_Levels::sChannelParams::isIdentity() const
{
    return near(SrcDark, 0) && near(SrcLight, 1) && near(Gamma, 1) && near(DstDark, 0) && near(DstLight, 1);
}

bool Adjustment_Levels::sChannelParams::equals(const sChannelParams& o) const
{
    return near(SrcDark, o.SrcDark) && near(SrcLight, o.SrcLight) && near(Gamma, o.Gamma) &&
           near(DstDark, o.DstDark) && near(DstLight, o.DstLight);
}

float Adjustment_Levels::sChannelParams::map(float v) const
{
    // Ties go to the dark side; the end branches are the output points themselves.
    if (SrcDark >= v)
        return DstDark;
    if (v >= SrcLight)
        return DstLight;
    float f = (v - SrcDark) / (SrcLight - SrcDark);
    if (std::fabs(Gamma - 1.0f) > 1e-6f)
        f = std::pow(f, 1.0f / Gamma);
    const float c = DstDark + (DstLight - DstDark) * f;
    return c > 1.0f ? 1.0f : (c < 0.0f ? 0.0f : c);
}

template <typename T>
std::vector<T> Adjustment_Levels::table(const sChannelParams& p, bool inverted)
{
    const int n = std::is_same_v<T, uint8_t> ? 256 : 2048;
    const float d = float(n - 1);
    std::vector<T> t(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) {
        float c = p.map(inverted ? 1.0f - float(j) / d : float(j) / d);
        if (inverted)
            c = 1.0f - c;
        if constexpr (std::is_same_v<T, float>)
            t[size_t(j)] = c;
        else
            t[size_t(j)] = T(int64_t(c * detail::sampleTop<T>() + 0.5f));
    }
    return t;
}

template <typename T>
T Adjustment_Levels::lookup(const std::vector<T>& table, T x)
{
    if constexpr (std::is_same_v<T, uint8_t>) {
        return table[x];
    } else if constexpr (std::is_same_v<T, uint16_t>) {
        // 0..65535 onto 0..2047 in steps of 1/32.
        const uint32_t p = uint32_t(x) * 65504u / 65535u, i = p / 32, f = p % 32;
        return f == 0 ? table[i] : T(((32 - f) * uint32_t(table[i]) + f * uint32_t(table[i + 1])) / 32);
    } else {
        const float t = x * 2047.0f;
        if (!(t > 0.0f)) // below 0 and NaN: the first entry
            return table[0];
        if (t >= 2047.0f)
            return table[2047];
        const int i = int(t);
        const float w = t - float(i);
        return (1 - w) * table[size_t(i)] + w * table[size_t(i) + 1];
    }
}

bool Adjustment_Levels::IsValidForColorModel(int model) const
{
    return detail::channelMapFits(channels, model);
}

bool Adjustment_Levels::IsEqual(const Adjustment& other) const
{
    const auto* o = qobject_cast<const Adjustment_Levels*>(&other);
    return o && detail::channelMapsEqual(channels, o->channels);
}

template <typename T>
void Adjustment_Levels::applyTyped(PixelPlane& destination, const PixelPlane& source, const ChannelRegions& regions,
                                   ProgressData* progress, sPrecalcParams& cache) const
{
    const unsigned colours = source.channelMask(0x1FFEu);
    const bool inks = FormatColorModel(colours) == 3;
    const auto lookupOne = [](const std::vector<T>& t, T v) { return lookup<T>(t, v); };
    const auto& tables = cache.tables<T>(channels, colours, [&] {
        return detail::composedTables<T>(
            channels, colours, [inks](const sChannelParams& p) { return table<T>(p, inks); }, lookupOne);
    });
    detail::applyTables<T>(destination, source, regions, tables, lookupOne, progress);
}

void Adjustment_Levels::Apply(PixelPlane& destination, const PixelPlane& source, const ChannelRegions& regions, int,
                              ProgressData* progress, PrecalcHolder& holder) const
{
    const RefPtr<sPrecalcParams> cache = holder.get<sPrecalcParams>(QStringLiteral("Levels"), true);
    detail::forSampleType(destination.channelType(0), [&](auto sample) {
        applyTyped<decltype(sample)>(destination, source, regions, progress, *cache);
    });
}

template std::vector<uint8_t> Adjustment_Levels::table<uint8_t>(const sChannelParams&, bool);
template std::vector<uint16_t> Adjustment_Levels::table<uint16_t>(const sChannelParams&, bool);
template std::vector<float> Adjustment_Levels::table<float>(const sChannelParams&, bool);
template uint8_t Adjustment_Levels::lookup<uint8_t>(const std::vector<uint8_t>&, uint8_t);
template uint16_t Adjustment_Levels::lookup<uint16_t>(const std::vector<uint16_t>&, uint16_t);
template float Adjustment_Levels::lookup<float>(const std::vector<float>&, float);

} // namespace Orvex::Document
