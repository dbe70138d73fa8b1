#include "filters/adjustments/Adjustment_VibranceSaturation.h"

#include "filters/adjustments/detail/SampleRows.h"
#include "filters/adjustments/detail/Transparency.h"

#include <algorithm>
#include <cmath>

namespace Orvex::Document {

using namespace DataStorage;

namespace {

float clamp01(float v)
{
    return v < 0 ? 0.0f : (v > 1 ? 1.0f : v); // a NaN passes
}

// The hue weight over a = hue / 6: b at red, 0 at yellow, c from green to cyan, 1 at blue.
float hueWeight(float a, float b, float c)
{
    if (a >= 0 && a < 0.165f) {
        const float u = a / 0.165f;
        return (1 - u * u) * b;
    }
    if (a >= 0.165f && a < 0.3f)
        return (a - 0.165f) / 0.135f * c;
    if (a >= 0.3f && a < 0.5f)
        return c;
    if (a >= 0.5f && a < 0.67f) {
        const float u = (a - 0.5f) / 0.17f;
        return (1 - u) * c + u;
    }
    if (a >= 0.67f && a < 0.85f) {
        const float u = (a - 0.67f) / 0.18f;
        const float e = 3 * u * u - 2 * u * u * u;
        return e * b + (1 - e);
    }
    return b;
}

float vibranceStage(float s0, float h, float v)
{
    if (v >= 0) {
        const float k = 1 - std::sqrt(std::fabs(1 - v));
        const float x = std::min(std::fabs(h - 1), std::fabs(h - 7)) / 3;
        return k * ((1 - std::pow(1 - s0, 1.5f)) * (1 - x) + (1 - std::pow(1 - s0, 2.5f)) * x) + (1 - k) * s0;
    }
    const float m = std::sqrt(std::fabs(v));
    const float r = std::pow(s0 * s0 * s0 - 2 * s0 * s0 + s0, 0.5f);
    return 0.5f * m * ((r * s0 + s0) * (1 - m) + (3 * s0 * s0 - 2 * s0 * s0 * s0) * m) + s0 * (1 - m);
}

float saturationStage(float s1, float h, float s)
{
    if (s >= 0) {
        const float w = hueWeight(h / 6, 0.4f - 0.09f * s * s, 0.12f - 0.04f * s * s);
        const float q = std::pow(s1 * s1 * s1 - 2 * s1 * s1 + s1, 1.2f);
        const float lin = clamp01(s1 + 2.5f * s * s1 * s1);
        return clamp01((1 - w) * lin + w * ((q + s1) * s + (1 - s) * s1));
    }
    const float t = s1 < 0 ? 0.0f : (s1 > 0.995f ? 0.995f : s1);
    const float cubic = t * t * t - 2 * t * t + t;
    const float c = std::fabs(s + 1) <= 1e-6f ? 0.0f : t - t * std::pow(cubic, 1 - std::fabs(s));
    const float wp = std::pow(hueWeight(h / 6, 0.4f * (1 - s * s), 0.1f * (1 - s * s)), 0.99f * t + 0.01f);
    const float g = t + t * std::pow(cubic, 1 - 0.9f * std::fabs(s));
    return clamp01(g * (1 - std::sqrt(std::fabs(s))) * (1 - wp) + wp * c);
}

void fromHsv(float h, float S, float V, float rgb[3])
{
    if (S == 0) {
        rgb[0] = rgb[1] = rgb[2] = V;
        return;
    }
    int i = int(h);
    if (i >= 6 || i < 0)
        i = 0;
    const float f = h - float(i);
    const float p = (1 - S) * V, q = (1 - f * S) * V, t = (1 - (1 - f) * S) * V;
    const float table[6][3] = {{V, t, p}, {q, V, p}, {p, V, t}, {p, q, V}, {t, p, V}, {V, p, q}};
    std::copy(table[i], table[i] + 3, rgb);
}

} // namespace

bool Adjustment_VibranceSaturation::IsEqual(const Adjustment& other) const
{
    const auto* o = qobject_cast<const Adjustment_VibranceSaturation*>(&other);
    return o && o->vibrance == vibrance && o->saturation == saturation;
}

void Adjustment_VibranceSaturation::RequestFormat(uint32_t& channels, int& type, ProfilePtr& profile) const
{
    type = ChannelF32;
    detail::rgbWorkingFormat(channels, profile);
}

void Adjustment_VibranceSaturation::mapPixel(float px[3]) const
{
    const float v = float(vibrance / 100), s = float(saturation / 100);
    const float R = px[0], G = px[1], B = px[2];
    const float mx = std::max({R, G, B}), mn = std::min({R, G, B}), d = mx - mn;
    float h = 0;
    if (d != 0) {
        if (mx == R)
            h = (G - B) / d + (B > G ? 6.0f : 0.0f);
        else if (mx == G)
            h = (B - R) / d + 2;
        else
            h = (R - G) / d + 4;
    }
    const float s0 = mx == 0 ? 0.0f : 1 - mn / mx;
    const float s1 = vibranceStage(s0, h, v);
    fromHsv(h, saturationStage(s1, h, s), mx, px);
}

void Adjustment_VibranceSaturation::Apply(PixelPlane& destination, const PixelPlane& source,
                                          const ChannelRegions& regions, int, ProgressData* progress,
                                          PrecalcHolder&) const
{
    if (destination.channelType(0) != ChannelF32)
        return;
    detail::copyTransparency(destination, source, regions);
    RectRegion region = regions.colorRegion();
    for (int id = 13; id <= 17; ++id)
        region.unite(regions.region(ChannelId(id)));
    detail::processRows<float, 3>(destination, source, region, {ChannelId(2), ChannelId(3), ChannelId(4)}, progress,
                                  [this](std::array<float*, 3>& p, int count) {
                                      for (int i = 0; i < count; ++i) {
                                          float px[3] = {p[0][i], p[1][i], p[2][i]};
                                          mapPixel(px);
                                          p[0][i] = px[0];
                                          p[1][i] = px[1];
                                          p[2][i] = px[2];
                                      }
                                  });
}

} // namespace Orvex::Document
