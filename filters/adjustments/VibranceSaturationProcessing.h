#pragma once
// VibranceSaturationProcessing: the vibrance and saturation kernel of float RGB, run tile by tile
// over the rectangles of a region. The square roots and squares of the two values are taken once
// per apply. Threads: stateless after construction; the per-pixel operation runs on several
// threads at once.

#include "filters/adjustments/detail/SampleRows.h"
#include "storage/ChannelId.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Orvex::Document {

namespace vibranceSaturation {

inline float clamp01(float v)
{
    return v < 0 ? 0.0f : (v > 1 ? 1.0f : v); // a NaN passes
}

// The hue weight over a = hue / 6: b at red, 0 at yellow, c from green to cyan, 1 at blue.
inline float hueWeight(float a, float b, float c)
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

inline float vibranceStage(float s0, float h, float v, float k, float m)
{
    if (v >= 0) {
        const float x = std::min(std::fabs(h - 1), std::fabs(h - 7)) / 3;
        return k * ((1 - std::pow(1 - s0, 1.5f)) * (1 - x) + (1 - std::pow(1 - s0, 2.5f)) * x) + (1 - k) * s0;
    }
    const float r = std::pow(s0 * s0 * s0 - 2 * s0 * s0 + s0, 0.5f);
    return 0.5f * m * ((r * s0 + s0) * (1 - m) + (3 * s0 * s0 - 2 * s0 * s0 * s0) * m) + s0 * (1 - m);
}

inline float saturationStage(float s1, float h, float s, float absS, float s2)
{
    if (s >= 0) {
        const float w = hueWeight(h / 6, 0.4f - 0.09f * s * s, 0.12f - 0.04f * s * s);
        const float q = std::pow(s1 * s1 * s1 - 2 * s1 * s1 + s1, 1.2f);
        const float lin = clamp01(s1 + 2.5f * s * s1 * s1);
        return clamp01((1 - w) * lin + w * ((q + s1) * s + (1 - s) * s1));
    }
    const float t = s1 < 0 ? 0.0f : (s1 > 0.995f ? 0.995f : s1);
    const float cubic = t * t * t - 2 * t * t + t;
    const float c = std::fabs(s + 1) <= 1e-6f ? 0.0f : t - t * std::pow(cubic, 1 - absS);
    const float wp = std::pow(hueWeight(h / 6, 0.4f * (1 - s2), 0.1f * (1 - s2)), 0.99f * t + 0.01f);
    const float g = t + t * std::pow(cubic, 1 - 0.9f * absS);
    return clamp01(g * (1 - std::sqrt(absS)) * (1 - wp) + wp * c);
}

inline void fromHsv(float h, float S, float V, float rgb[3])
{
    if (S == 0) {
        rgb[0] = rgb[1] = rgb[2] = V;
        return;
    }
    // Tested as a float: a NaN hue has no integer sector.
    const int i = h >= 0 && h < 6 ? int(h) : 0;
    const float f = h - float(i);
    const float p = (1 - S) * V, q = (1 - f * S) * V, t = (1 - (1 - f) * S) * V;
    const float table[6][3] = {{V, t, p}, {q, V, p}, {p, V, t}, {p, q, V}, {t, p, V}, {V, p, q}};
    std::copy(table[i], table[i] + 3, rgb);
}

} // namespace vibranceSaturation

class VibranceSaturationProcessing
{
public:
    // The two values in percent.
    VibranceSaturationProcessing(double vibrance, double saturation)
        : v_(float(vibrance / 100)), s_(float(saturation / 100)), m_(std::sqrt(std::fabs(v_))),
          k_(1 - std::sqrt(std::fabs(1 - v_))), absS_(std::fabs(s_)), s2_(s_ * s_)
    {
    }

    // One pixel in place.
    void mapPixel(float px[3]) const
    {
        using namespace vibranceSaturation;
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
        const float s1 = vibranceStage(s0, h, v_, k_, m_);
        fromHsv(h, saturationStage(s1, h, s_, absS_, s2_), mx, px);
    }

    void run(DataStorage::PixelPlane& destination, const DataStorage::PixelPlane& source, const RectRegion& region,
             DataStorage::ProgressData* progress) const
    {
        using DataStorage::ChannelId;
        detail::processRows<float, 3>(destination, source, region, {ChannelId(2), ChannelId(3), ChannelId(4)},
                                      progress, [this](std::array<float*, 3>& p, int count) {
                                          for (int i = 0; i < count; ++i) {
                                              float px[3] = {p[0][i], p[1][i], p[2][i]};
                                              mapPixel(px);
                                              p[0][i] = px[0];
                                              p[1][i] = px[1];
                                              p[2][i] = px[2];
                                          }
                                      });
    }

private:
    float v_, s_;
    float m_, k_, absS_, s2_; // sqrt|v|, 1 - sqrt|1 - v|, |s|, s squared
};

} // namespace Orvex::Document
