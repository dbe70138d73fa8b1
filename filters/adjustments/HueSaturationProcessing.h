#pragma once
// The hue/saturation kernels of one sample type (uint8_t, uint16_t or float): ColorizeProcessing
// paints every pixel in one hue and saturation keeping its lightness; HueSaturationProcessing
// shifts the master and the six soft-edged colour ranges. Each works on the channels of its
// plane's colour model (2 RGB, 3 CMYK, 4 Lab) tile by tile over the rectangles of a region.
//
// Threads: stateless after construction; the per-pixel operations run on several threads at once.

#include "filters/adjustments/Adjustment_HueSaturation.h"
#include "filters/adjustments/detail/SampleRows.h"
#include "storage/ChannelId.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Orvex::Document {

namespace hueSaturation {

constexpr double kPi = 3.14159265358979323846;
constexpr float kTwoPi = 6.2831855f;
constexpr float kDegToRad = 0.017453292f;
constexpr float kRadToDeg = 57.295776f;

inline float lightnessChange(float x, float c)
{
    return c > 0 ? x + (1 - x) * c : x * (1 + c);
}

// v itself when it is a finite number, else the fallback.
inline float numberOr(float v, float fallback)
{
    return std::isfinite(v) ? v : fallback;
}

// A hue shift of many turns with them cut off at once: stepping a turn at a time never ends for
// a shift so large (a presets file may hold one) that adding a turn leaves it unchanged, and such
// a shift added to a hue would wipe the hue out. A shift that is no number turns by nothing.
inline float cutTurns(float a)
{
    a = numberOr(a, 0);
    return std::fabs(a) > 64 * kTwoPi ? float(std::fmod(double(a), double(kTwoPi))) : a;
}

inline float wrapTwoPi(float a)
{
    a = cutTurns(a);
    while (a < 0)
        a += kTwoPi;
    while (a > kTwoPi)
        a -= kTwoPi;
    return a;
}

inline float clamp01(float v)
{
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

// The channel ids of the colour model read and written by a kernel (CMYK black only by colorize).
template <size_t N>
std::array<DataStorage::ChannelId, N> modelIds(int model)
{
    const int first = model == 2 ? 2 : (model == 3 ? 5 : 9);
    std::array<DataStorage::ChannelId, N> ids;
    for (size_t i = 0; i < N; ++i)
        ids[i] = DataStorage::ChannelId(first + int(i));
    return ids;
}

} // namespace hueSaturation

template <typename T>
class ColorizeProcessing
{
    using HS = Adjustment_HueSaturation;

public:
    // Values far past their ranges: a hue that overflows to an infinity in degrees is taken as
    // 0, and the saturation is held within a million per cent, beyond which the clamped samples
    // no longer change but an infinity would meet a zero lightness and give NaN.
    ColorizeProcessing(const HS::sParams& p, int model)
        : hc_(hueSaturation::numberOr(p.hueColorize * 100, 0)),
          sc_(hueSaturation::numberOr(std::clamp(p.saturationColorize * 100, -1e6f, 1e6f), 0)),
          lc_(p.lightnessColorize), model_(model)
    {
    }

    void run(DataStorage::PixelPlane& destination, const DataStorage::PixelPlane& source, const RectRegion& region,
             DataStorage::ProgressData* progress) const
    {
        using namespace hueSaturation;
        if (model_ == 3)
            detail::processRows<T, 4>(destination, source, region, modelIds<4>(3), progress,
                                      [this](std::array<T*, 4>& s, int count) { cmyk(s, count); });
        else
            detail::processRows<T, 3>(destination, source, region, modelIds<3>(model_), progress,
                                      [this](std::array<T*, 3>& s, int count) {
                                          if (model_ == 4)
                                              lab(s, count);
                                          else
                                              rgb(s, count);
                                      });
    }

private:
    static constexpr float top() { return detail::sampleTop<T>(); }

    // The colorized light (0..255) of a colour given on the 0..255 scale.
    void colorize(float r, float g, float b, float rgb[3]) const
    {
        float h, sat, l;
        HS::rgbToHsl(r, g, b, h, sat, l);
        const float ll = hueSaturation::clamp01(hueSaturation::lightnessChange(l / 100, lc_));
        HS::hslToRgb(hc_, sc_, ll * 100, rgb[0], rgb[1], rgb[2]);
    }

    void rgb(std::array<T*, 3>& s, int count) const
    {
        for (int i = 0; i < count; ++i) {
            float rgb[3];
            colorize(float(s[0][i]) * 255 / top(), float(s[1][i]) * 255 / top(), float(s[2][i]) * 255 / top(), rgb);
            for (int c = 0; c < 3; ++c)
                s[c][i] = detail::storeSample<T>(std::is_same_v<T, float> ? rgb[c] / 255 : rgb[c] / 255 * top());
        }
    }

    // Every pixel at chroma 0.8 * saturation of the half range on the edge of the (a, b) square in
    // the colorize hue's direction, its L changed by the colorize lightness.
    void lab(std::array<T*, 3>& s, int count) const
    {
        using namespace hueSaturation;
        const float theta = float(double(hc_) * kPi / 180 + kPi / 4);
        const float o = (sc_ / 100) * 0.8f / std::max(std::fabs(std::sin(theta)), std::fabs(std::cos(theta)));
        const float a = clamp01(o * std::cos(theta) * 0.5f + 0.5f), b = clamp01(o * std::sin(theta) * 0.5f + 0.5f);
        const T aOut = detail::storeSample<T>(a * top()), bOut = detail::storeSample<T>(b * top());
        for (int i = 0; i < count; ++i) {
            const float l = clamp01(lightnessChange(float(s[0][i]) / top(), lc_));
            s[0][i] = detail::storeSample<T>(l * top());
            s[1][i] = aOut;
            s[2][i] = bOut;
        }
    }

    // The ink turned into light, colorized as RGB, and back with the common grey taken into black.
    void cmyk(std::array<T*, 4>& s, int count) const
    {
        for (int i = 0; i < count; ++i) {
            const float k = float(s[3][i]) / top();
            float light[3];
            for (int c = 0; c < 3; ++c)
                light[c] = (1 - (float(s[c][i]) / top() * (1 - k) + k)) * 255;
            float rgb[3];
            colorize(light[0], light[1], light[2], rgb);
            float ink[3];
            for (int c = 0; c < 3; ++c)
                ink[c] = 1 - rgb[c] / 255;
            const float K = std::min({1.0f, ink[0], ink[1], ink[2]});
            for (int c = 0; c < 3; ++c)
                s[c][i] = detail::storeSample<T>(K != 1 ? (ink[c] - K) / (1 - K) * top() : 0);
            s[3][i] = detail::storeSample<T>(K * top());
        }
    }

    float hc_, sc_, lc_;
    int model_;
};

template <typename T>
class HueSaturationProcessing
{
    using HS = Adjustment_HueSaturation;

public:
    // The master shifts come from the cache's table, the colour ranges from the record.
    HueSaturationProcessing(const HS::sPrecalcParams& cache, int model)
        : p_(cache.params), eta0_(hueSaturation::cutTurns(cache.table[0][4])), sigma0_(cache.table[0][5]),
          lambda0_(cache.table[0][6]), model_(model)
    {
    }

    void run(DataStorage::PixelPlane& destination, const DataStorage::PixelPlane& source, const RectRegion& region,
             DataStorage::ProgressData* progress) const
    {
        detail::processRows<T, 3>(destination, source, region, hueSaturation::modelIds<3>(model_), progress,
                                  [this](std::array<T*, 3>& s, int count) {
                                      if (model_ == 4)
                                          lab(s, count);
                                      else
                                          rgbOrInk(s, count, model_ == 3);
                                  });
    }

private:
    static constexpr float top() { return detail::sampleTop<T>(); }
    static float clampTop(float v) { return v < 0 ? 0 : (v > top() ? top() : v); }

    // The weights of the six colour ranges at hue h; their lightness, hue and saturation sums.
    struct Weights
    {
        float w[7] = {};
        float lambda = 0, eta = 0, e = 0;
    };
    Weights weights(float h) const
    {
        Weights r;
        for (int i = 1; i <= 6; ++i) {
            r.w[i] = HS::hueRangeWeight(p_, i, h);
            r.lambda += r.w[i] * p_.ranges[i].lightness;
            r.eta += hueSaturation::cutTurns(r.w[i] * p_.ranges[i].hue);
            const float sg = p_.ranges[i].saturation;
            r.e += sg * (sg > 0 ? std::pow(r.w[i], 1.05f - sg) : r.w[i]);
        }
        return r;
    }

    // RGB, or with `ink` the cyan, magenta and yellow of CMYK worked on as their light (T - x).
    void rgbOrInk(std::array<T*, 3>& s, int count, bool ink) const
    {
        using namespace hueSaturation;
        const float gain0 = sigma0_ > 0 ? sigma0_ / (1.0000001f - sigma0_) : sigma0_;
        for (int i = 0; i < count; ++i) {
            float x[3];
            for (int c = 0; c < 3; ++c) {
                const float in = ink ? top() - float(s[c][i]) : float(s[c][i]);
                x[c] = clampTop(lightnessChange(in / top(), lambda0_) * top());
            }
            int q[3];
            for (int c = 0; c < 3; ++c) // a float NaN weighs the ranges as black
                q[c] = std::is_same_v<T, uint8_t> ? int(x[c]) : (x[c] == x[c] ? int(x[c] / top() * 255) : 0);
            float H, S, V;
            HS::rgbToHsv(q[0], q[1], q[2], H, S, V);
            const float h = H * kDegToRad, sat = S / 100, val = V / 100;
            const Weights w = weights(h);
            float s2, v2;
            if (w.lambda > 1) {
                s2 = 0, v2 = val;
            } else if (w.lambda <= -1) {
                s2 = 0, v2 = val - sat * val;
            } else if (w.lambda >= 0) {
                s2 = sat - w.lambda * sat, v2 = val;
            } else {
                const float pp = sat / 2, A = std::fabs(w.lambda);
                const float diff = float(double(3 * pp * pp) - 2.0 * double(pp) * pp * pp);
                const float B = std::pow(2 * diff, 1 / (1 - 0.75f * A));
                s2 = sat - (sat - B) * A, v2 = val - A * sat * val;
            }
            s2 = clamp01(s2), v2 = clamp01(v2);
            float rgb1[3];
            HS::hsvToRgb(h * kRadToDeg, s2 * 100, v2 * 100, rgb1[0], rgb1[1], rgb1[2]);
            for (float& c : rgb1)
                c = clampTop(c * top() / 255);
            float H2, S2, L2;
            HS::rgbToHsl(rgb1[0] * 255 / top(), rgb1[1] * 255 / top(), rgb1[2] * 255 / top(), H2, S2, L2);
            // Each range's shift added to the hue in turn.
            float C = H2 * kDegToRad, D = S2 / 100;
            for (int r = 1; r <= 6; ++r)
                C += cutTurns(w.w[r] * p_.ranges[r].hue);
            C = wrapTwoPi(C);
            const float L = L2 / 100;
            const float E2 = w.e > 1 ? 8388608.0f : (w.e < -1 ? -1 : (w.e > 0 ? w.e / (1.0000001f - w.e) : w.e));
            C = wrapTwoPi(C + eta0_);
            D = D + E2 * D;
            D = clamp01(D + gain0 * D);
            float out[3];
            HS::hslToRgb(C * kRadToDeg, D * 100, L * 100, out[0], out[1], out[2]);
            for (int c = 0; c < 3; ++c) {
                float v = out[c] * top() / 255;
                if (ink)
                    v = top() - clampTop(v);
                s[c][i] = detail::storeSample<T>(v);
            }
        }
    }

    // Lab: hue is the direction of the chroma (a, b) from the neutral centre, saturation its
    // length in the max norm; L carries the lightness.
    void lab(std::array<T*, 3>& s, int count) const
    {
        using namespace hueSaturation;
        const float pi = float(kPi);
        const float cosEta0 = std::cos(eta0_), sinEta0 = std::sin(eta0_);
        for (int i = 0; i < count; ++i) {
            const float l = float(s[0][i]) / top(), alpha = float(s[1][i]) / top() - 0.5f,
                        beta = float(s[2][i]) / top() - 0.5f;
            float h = std::atan2(beta, alpha) - pi / 4;
            if (h < 0)
                h += kTwoPi;
            float g = clampTop(lightnessChange(l, lambda0_) * top());
            const Weights w = weights(h);
            const float Lambda = w.lambda < -1 ? -1 : (w.lambda > 1 ? 1 : w.lambda);
            if (std::max(std::fabs(2 * beta), std::fabs(2 * alpha)) >= 0.019f)
                g = clampTop(lightnessChange(g / top(), Lambda) * top());
            const float cu = std::cos(w.eta), su = std::sin(w.eta);
            float a1 = 2 * alpha * cu - 2 * beta * su, b1 = 2 * alpha * su + 2 * beta * cu;
            const float A = std::min(1.0f, std::max(std::fabs(a1), std::fabs(b1)));
            float E2;
            if (w.e > 1)
                E2 = A < 0.019f ? 0 : 8388608.0f;
            else if (w.e < -1)
                E2 = -1;
            else if (w.e > 0)
                E2 = A < 0.019f ? 0 : w.e / (1.0000001f - w.e);
            else
                E2 = w.e;
            if (A >= 0.001f) {
                const float k = (A * E2 + A) / A;
                a1 *= k, b1 *= k;
            }
            float a2 = a1 * cosEta0 - b1 * sinEta0, b2 = a1 * sinEta0 + b1 * cosEta0;
            const float F = std::max(std::fabs(a2), std::fabs(b2));
            float c0 = sigma0_;
            if (sigma0_ > 0)
                c0 = F < 0.005f ? 0 : sigma0_ / (1.0000001f - sigma0_);
            const float G = clamp01(c0 * F + F);
            if (F >= 0.001f)
                a2 *= G / F, b2 *= G / F;
            a2 = a2 < -1 ? -1 : (a2 > 1 ? 1 : a2);
            b2 = b2 < -1 ? -1 : (b2 > 1 ? 1 : b2);
            s[0][i] = detail::storeSample<T>(g);
            s[1][i] = detail::storeSample<T>(clampTop((a2 * 0.5f + 0.5f) * top()));
            s[2][i] = detail::storeSample<T>(clampTop((b2 * 0.5f + 0.5f) * top()));
        }
    }

    const HS::sParams& p_;
    float eta0_, sigma0_, lambda0_;
    int model_;
};

} // namespace Orvex::Document
