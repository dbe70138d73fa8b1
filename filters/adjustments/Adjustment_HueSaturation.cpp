#include "filters/adjustments/Adjustment_HueSaturation.h"

#include "filters/adjustments/detail/SampleRows.h"
#include "storage/ChannelId.h"
#include "storage/ChannelRegions.h"

#include <algorithm>
#include <cmath>

namespace Orvex::Document {

using namespace DataStorage;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kTwoPi = 6.2831855f;
constexpr float kDegToRad = 0.017453292f;
constexpr float kRadToDeg = 57.295776f;

bool near(float a, float b)
{
    return std::fabs(a - b) <= 1e-6f;
}

float lightnessChange(float x, float c)
{
    return c > 0 ? x + (1 - x) * c : x * (1 + c);
}

float hslComponent(float m1, float m2, float h)
{
    if (h < 0)
        h += 360;
    if (h > 360)
        h -= 360;
    float v;
    if (h < 60)
        v = (m2 - m1) * h / 60 + m1;
    else if (h < 180)
        v = m2;
    else if (h < 240)
        v = (4 - h / 60) * (m2 - m1) + m1;
    else
        v = m1;
    return v * 0.0255f;
}

float wrapTwoPi(float a)
{
    while (a < 0)
        a += kTwoPi;
    while (a > kTwoPi)
        a -= kTwoPi;
    return a;
}

float clamp01(float v)
{
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}

// The hue in degrees of a colour with largest component mx and spread d > 0; a later matching
// component replaces an earlier one.
float hueDegrees(float R, float G, float B, float mx, float d, float tolerance)
{
    const float r = (mx - R) * 60 / d + 180, g = (mx - G) * 60 / d + 180, b = (mx - B) * 60 / d + 180;
    float h = 0;
    if (std::fabs(R - mx) < tolerance)
        h = b - g;
    if (std::fabs(G - mx) < tolerance)
        h = r + 120 - b;
    if (std::fabs(B - mx) < tolerance)
        h = g + 240 - r;
    if (h < 0)
        h += 360;
    if (h > 360)
        h -= 360;
    return h;
}

} // namespace

void Adjustment_HueSaturation::initParams(sParams& p)
{
    p = sParams();
    const double deg = kPi / 180;
    const float master[4] = {0, 15, 45, 60};
    float* m = &p.ranges[0].pH0;
    for (int j = 0; j < 4; ++j)
        m[j] = float(master[j] * deg);
    for (int r = 1; r <= 6; ++r) {
        float* a = &p.ranges[r].pH0;
        for (int j = 0; j < 4; ++j)
            a[j] = float((((8 + 2 * r + j) % 12) * 30 + 15) * deg - kPi);
    }
}

bool Adjustment_HueSaturation::sParams::equals(const sParams& a, const sParams& b)
{
    if (a.colorize != b.colorize)
        return false;
    if (a.colorize)
        return near(a.hueColorize, b.hueColorize) && near(a.saturationColorize, b.saturationColorize) &&
               near(a.lightnessColorize, b.lightnessColorize);
    for (int r = 0; r < 7; ++r) {
        const float* x = &a.ranges[r].hue;
        const float* y = &b.ranges[r].hue;
        for (int i = 0; i < 7; ++i)
            if (!near(x[i], y[i]))
                return false;
    }
    return true;
}

Adjustment_HueSaturation::Adjustment_HueSaturation()
{
    initParams(params);
}

Adjustment_HueSaturation::Adjustment_HueSaturation(const Adjustment_HueSaturation& other)
    : Adjustment(other), params(other.params)
{
}

Adjustment_HueSaturation* Adjustment_HueSaturation::Clone() const
{
    return new Adjustment_HueSaturation(*this);
}

bool Adjustment_HueSaturation::IsEqual(const Adjustment& other) const
{
    const auto* o = qobject_cast<const Adjustment_HueSaturation*>(&other);
    return o && sParams::equals(params, o->params);
}

void Adjustment_HueSaturation::rgbToHsv(int R, int G, int B, float& h, float& s, float& v)
{
    const float mx = float(std::max({R, G, B})), mn = float(std::min({R, G, B}));
    v = mx / 2.55f;
    const float d = mx - mn;
    if (d <= 0) {
        h = s = 0;
        return;
    }
    s = d * 100 / mx;
    h = hueDegrees(float(R), float(G), float(B), mx, d, 0.1f);
}

void Adjustment_HueSaturation::rgbToHsl(float R, float G, float B, float& h, float& s, float& l)
{
    const float mx = std::max({R, G, B}), mn = std::min({R, G, B});
    l = (mx + mn) * 10 / 51;
    const float d = mx - mn;
    if (d <= 0) {
        h = s = 0;
        return;
    }
    s = l < 50 ? d * 100 / (mx + mn) : d * 100 / (510 - mx - mn);
    h = hueDegrees(R, G, B, mx, d, 1e-4f);
}

void Adjustment_HueSaturation::hsvToRgb(float hue, float sat, float val, float& r, float& g, float& b)
{
    if (sat == 0) {
        r = g = b = val * 2.55f;
        return;
    }
    float h = hue / 60;
    if (h >= 6)
        h = 0;
    const int i = int(h);
    const float f = h - float(i), s = sat / 100, v = val / 100;
    const float p = v * (1 - s), q = v * (1 - f * s), t = v * (1 - (1 - f) * s);
    switch (i) {
    case 0: r = v, g = t, b = p; break;
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    default: r = v, g = p, b = q; break;
    }
    r *= 255, g *= 255, b *= 255;
}

void Adjustment_HueSaturation::hslToRgb(float hue, float S, float L, float& r, float& g, float& b)
{
    if (S == 0) {
        r = g = b = L * 255 / 100;
        return;
    }
    const float m2 = L < 50 ? L * (100 + S) : S * 100 + L * 100 - S * L;
    const float m1 = L * 200 - m2;
    r = hslComponent(m1, m2, hue + 120);
    g = hslComponent(m1, m2, hue);
    b = hslComponent(m1, m2, hue - 120);
}

float Adjustment_HueSaturation::hueRangeWeight(const sParams& params, int range, float h)
{
    const sRange& r = params.ranges[range];
    const float pi = float(kPi);
    const float a1 = r.pH0 + pi, a2 = r.pH1 + pi;
    const float a3 = r.pH2 + (range == 1 ? 3 * pi : pi), a4 = r.pH3 + (range == 1 ? 3 * pi : pi);
    for (int pass = 0; pass < 2; ++pass, h += kTwoPi) {
        if (a2 <= h && h <= a3)
            return 1;
        if (a1 <= h && h < a2)
            return (h - a1) / (a2 - a1);
        if (a3 < h && h <= a4)
            return (h - a4) / (a3 - a4);
    }
    return 0;
}

namespace {

using HS = Adjustment_HueSaturation;

template <typename T>
void colorizeRows(const HS::sParams& p, std::array<T*, 3>& s, int count)
{
    const float T_ = detail::sampleTop<T>();
    const float Hc = p.hueColorize * 100, Sc = p.saturationColorize * 100, Lc = p.lightnessColorize;
    for (int i = 0; i < count; ++i) {
        float h, sat, l;
        HS::rgbToHsl(float(s[0][i]) * 255 / T_, float(s[1][i]) * 255 / T_, float(s[2][i]) * 255 / T_, h, sat, l);
        const float ll = clamp01(lightnessChange(l / 100, Lc));
        float rgb[3];
        HS::hslToRgb(Hc, Sc, ll * 100, rgb[0], rgb[1], rgb[2]);
        for (int c = 0; c < 3; ++c)
            s[c][i] = detail::storeSample<T>(std::is_same_v<T, float> ? rgb[c] / 255 : rgb[c] / 255 * T_);
    }
}

// RGB, or with `ink` the cyan, magenta and yellow of CMYK worked on as their light (T - x).
template <typename T>
void hueSaturationRows(const HS::sParams& p, std::array<T*, 3>& s, int count, bool ink = false)
{
    const float T_ = detail::sampleTop<T>();
    const float eta0 = p.ranges[0].hue, sigma0 = p.ranges[0].saturation, lambda0 = p.ranges[0].lightness;
    const float gain0 = sigma0 > 0 ? sigma0 / (1.0000001f - sigma0) : sigma0;
    for (int i = 0; i < count; ++i) {
        float x[3];
        for (int c = 0; c < 3; ++c) {
            const float in = ink ? T_ - float(s[c][i]) : float(s[c][i]);
            float v = lightnessChange(in / T_, lambda0) * T_;
            x[c] = v < 0 ? 0 : (v > T_ ? T_ : v);
        }
        int q[3];
        for (int c = 0; c < 3; ++c)
            q[c] = std::is_same_v<T, uint8_t> ? int(x[c]) : int(x[c] / T_ * 255);
        float H, S, V;
        HS::rgbToHsv(q[0], q[1], q[2], H, S, V);
        const float h = H * kDegToRad, sat = S / 100, val = V / 100;
        float w[7] = {};
        float Lambda = 0;
        for (int r = 1; r <= 6; ++r) {
            w[r] = HS::hueRangeWeight(p, r, h);
            Lambda += w[r] * p.ranges[r].lightness;
        }
        float s2, v2;
        if (Lambda > 1) {
            s2 = 0, v2 = val;
        } else if (Lambda <= -1) {
            s2 = 0, v2 = val - sat * val;
        } else if (Lambda >= 0) {
            s2 = sat - Lambda * sat, v2 = val;
        } else {
            const float pp = sat / 2, A = std::fabs(Lambda);
            const float diff = float(double(3 * pp * pp) - 2.0 * double(pp) * pp * pp);
            const float B = std::pow(2 * diff, 1 / (1 - 0.75f * A));
            s2 = sat - (sat - B) * A, v2 = val - A * sat * val;
        }
        s2 = clamp01(s2), v2 = clamp01(v2);
        float rgb1[3];
        HS::hsvToRgb(h * kRadToDeg, s2 * 100, v2 * 100, rgb1[0], rgb1[1], rgb1[2]);
        for (float& c : rgb1) {
            c = c * T_ / 255;
            c = c < 0 ? 0 : (c > T_ ? T_ : c);
        }
        float H2, S2, L2;
        HS::rgbToHsl(rgb1[0] * 255 / T_, rgb1[1] * 255 / T_, rgb1[2] * 255 / T_, H2, S2, L2);
        float C = H2 * kDegToRad, D = S2 / 100;
        const float L = L2 / 100;
        float E = 0;
        for (int r = 1; r <= 6; ++r) {
            C += w[r] * p.ranges[r].hue;
            const float sg = p.ranges[r].saturation;
            E += sg * (sg > 0 ? std::pow(w[r], 1.05f - sg) : w[r]);
        }
        C = wrapTwoPi(C);
        const float E2 = E > 1 ? 8388608.0f : (E < -1 ? -1 : (E > 0 ? E / (1.0000001f - E) : E));
        C = wrapTwoPi(C + eta0);
        D = D + E2 * D;
        D = clamp01(D + gain0 * D);
        float out[3];
        HS::hslToRgb(C * kRadToDeg, D * 100, L * 100, out[0], out[1], out[2]);
        for (int c = 0; c < 3; ++c) {
            float v = out[c] * T_ / 255;
            if (ink)
                v = T_ - (v < 0 ? 0 : (v > T_ ? T_ : v));
            s[c][i] = detail::storeSample<T>(v);
        }
    }
}

// Lab: hue is the direction of the chroma (a, b) from the neutral centre, saturation its
// length in the max norm; L carries the lightness.
template <typename T>
void hueSaturationLabRows(const HS::sParams& p, std::array<T*, 3>& s, int count)
{
    const float T_ = detail::sampleTop<T>();
    const float pi = float(kPi);
    const float eta0 = p.ranges[0].hue, sigma0 = p.ranges[0].saturation, lambda0 = p.ranges[0].lightness;
    const float cosEta0 = std::cos(eta0), sinEta0 = std::sin(eta0);
    auto clampTop = [T_](float v) { return v < 0 ? 0 : (v > T_ ? T_ : v); };
    for (int i = 0; i < count; ++i) {
        const float l = float(s[0][i]) / T_, alpha = float(s[1][i]) / T_ - 0.5f, beta = float(s[2][i]) / T_ - 0.5f;
        float h = std::atan2(beta, alpha) - pi / 4;
        if (h < 0)
            h += kTwoPi;
        float g = clampTop(lightnessChange(l, lambda0) * T_);
        float w[7] = {};
        float Lambda = 0, u = 0, E = 0;
        for (int r = 1; r <= 6; ++r) {
            w[r] = HS::hueRangeWeight(p, r, h);
            Lambda += w[r] * p.ranges[r].lightness;
            u += w[r] * p.ranges[r].hue;
            const float sg = p.ranges[r].saturation;
            E += sg * (sg > 0 ? std::pow(w[r], 1.05f - sg) : w[r]);
        }
        Lambda = Lambda < -1 ? -1 : (Lambda > 1 ? 1 : Lambda);
        if (std::max(std::fabs(2 * beta), std::fabs(2 * alpha)) >= 0.019f)
            g = clampTop(lightnessChange(g / T_, Lambda) * T_);
        const float cu = std::cos(u), su = std::sin(u);
        float a1 = 2 * alpha * cu - 2 * beta * su, b1 = 2 * alpha * su + 2 * beta * cu;
        const float A = std::min(1.0f, std::max(std::fabs(a1), std::fabs(b1)));
        float E2;
        if (E > 1)
            E2 = A < 0.019f ? 0 : 8388608.0f;
        else if (E < -1)
            E2 = -1;
        else if (E > 0)
            E2 = A < 0.019f ? 0 : E / (1.0000001f - E);
        else
            E2 = E;
        if (A >= 0.001f) {
            const float k = (A * E2 + A) / A;
            a1 *= k, b1 *= k;
        }
        float a2 = a1 * cosEta0 - b1 * sinEta0, b2 = a1 * sinEta0 + b1 * cosEta0;
        const float F = std::max(std::fabs(a2), std::fabs(b2));
        float c0 = sigma0;
        if (sigma0 > 0)
            c0 = F < 0.005f ? 0 : sigma0 / (1.0000001f - sigma0);
        const float G = clamp01(c0 * F + F);
        if (F >= 0.001f)
            a2 *= G / F, b2 *= G / F;
        a2 = a2 < -1 ? -1 : (a2 > 1 ? 1 : a2);
        b2 = b2 < -1 ? -1 : (b2 > 1 ? 1 : b2);
        s[0][i] = detail::storeSample<T>(g);
        s[1][i] = detail::storeSample<T>(clampTop((a2 * 0.5f + 0.5f) * T_));
        s[2][i] = detail::storeSample<T>(clampTop((b2 * 0.5f + 0.5f) * T_));
    }
}

// Lab colorize: every pixel at chroma 0.8 * saturation of the half range on the edge of the
// (a, b) square in the colorize hue's direction, its L changed by the colorize lightness.
template <typename T>
void colorizeLabRows(const HS::sParams& p, std::array<T*, 3>& s, int count)
{
    const float T_ = detail::sampleTop<T>();
    const float Hc = p.hueColorize * 100, Sc = p.saturationColorize * 100, Lc = p.lightnessColorize;
    const float theta = float(double(Hc) * kPi / 180 + kPi / 4);
    const float o = (Sc / 100) * 0.8f / std::max(std::fabs(std::sin(theta)), std::fabs(std::cos(theta)));
    const float a = clamp01(o * std::cos(theta) * 0.5f + 0.5f), b = clamp01(o * std::sin(theta) * 0.5f + 0.5f);
    const T aOut = detail::storeSample<T>(a * T_), bOut = detail::storeSample<T>(b * T_);
    for (int i = 0; i < count; ++i) {
        const float l = clamp01(lightnessChange(float(s[0][i]) / T_, Lc));
        s[0][i] = detail::storeSample<T>(l * T_);
        s[1][i] = aOut;
        s[2][i] = bOut;
    }
}

// CMYK colorize: the ink turned into light, colorized as RGB, and back with the common grey
// taken into black.
template <typename T>
void colorizeCmykRows(const HS::sParams& p, std::array<T*, 4>& s, int count)
{
    const float T_ = detail::sampleTop<T>();
    const float Hc = p.hueColorize * 100, Sc = p.saturationColorize * 100, Lc = p.lightnessColorize;
    for (int i = 0; i < count; ++i) {
        const float k = float(s[3][i]) / T_;
        float light[3];
        for (int c = 0; c < 3; ++c)
            light[c] = (1 - (float(s[c][i]) / T_ * (1 - k) + k)) * 255;
        float h, sat, l;
        HS::rgbToHsl(light[0], light[1], light[2], h, sat, l);
        const float ll = clamp01(lightnessChange(l / 100, Lc));
        float rgb[3];
        HS::hslToRgb(Hc, Sc, ll * 100, rgb[0], rgb[1], rgb[2]);
        float ink[3];
        for (int c = 0; c < 3; ++c)
            ink[c] = 1 - rgb[c] / 255;
        const float K = std::min({1.0f, ink[0], ink[1], ink[2]});
        for (int c = 0; c < 3; ++c)
            s[c][i] = detail::storeSample<T>(K != 1 ? (ink[c] - K) / (1 - K) * T_ : 0);
        s[3][i] = detail::storeSample<T>(K * T_);
    }
}

template <typename T>
void applyRgb(const HS::sParams& p, PixelPlane& destination, const PixelPlane& source, const RectRegion& region,
              ProgressData* progress)
{
    detail::processRows<T, 3>(destination, source, region, {ChannelId(2), ChannelId(3), ChannelId(4)}, progress,
                              [&](std::array<T*, 3>& s, int count) {
                                  if (p.colorize)
                                      colorizeRows<T>(p, s, count);
                                  else
                                      hueSaturationRows<T>(p, s, count);
                              });
}

template <typename T>
void applyLab(const HS::sParams& p, PixelPlane& destination, const PixelPlane& source, const RectRegion& region,
              ProgressData* progress)
{
    detail::processRows<T, 3>(destination, source, region, {ChannelId(9), ChannelId(10), ChannelId(11)}, progress,
                              [&](std::array<T*, 3>& s, int count) {
                                  if (p.colorize)
                                      colorizeLabRows<T>(p, s, count);
                                  else
                                      hueSaturationLabRows<T>(p, s, count);
                              });
}

template <typename T>
void applyCmyk(const HS::sParams& p, PixelPlane& destination, const PixelPlane& source, const RectRegion& region,
               ProgressData* progress)
{
    // Black is neither read nor written by the shifts; colorize moves the grey into it.
    if (p.colorize)
        detail::processRows<T, 4>(destination, source, region,
                                  {ChannelId(5), ChannelId(6), ChannelId(7), ChannelId(8)}, progress,
                                  [&](std::array<T*, 4>& s, int count) { colorizeCmykRows<T>(p, s, count); });
    else
        detail::processRows<T, 3>(destination, source, region, {ChannelId(5), ChannelId(6), ChannelId(7)}, progress,
                                  [&](std::array<T*, 3>& s, int count) { hueSaturationRows<T>(p, s, count, true); });
}

template <typename T>
void applyModel(int model, const HS::sParams& p, PixelPlane& destination, const PixelPlane& source,
                const RectRegion& region, ProgressData* progress)
{
    switch (model) {
    case 2: applyRgb<T>(p, destination, source, region, progress); break;
    case 3: applyCmyk<T>(p, destination, source, region, progress); break;
    case 4: applyLab<T>(p, destination, source, region, progress); break;
    default: break;
    }
}

} // namespace

void Adjustment_HueSaturation::Apply(PixelPlane& destination, const PixelPlane& source, const ChannelRegions& regions,
                                     int, ProgressData* progress, PrecalcHolder&) const
{
    if (!(regions.mask() & 0x1FFEu))
        return;
    // The model's channels all present, nothing else among the colours.
    const unsigned colours = source.channelMask(0x1FFEu);
    const int model = SubsetColorModel(colours);
    const unsigned whole = model == 2 ? 0x1Cu : model == 3 ? 0x1E0u : model == 4 ? 0xE00u : 0u;
    if (!whole || colours != whole || (regions.mask() & whole) != whole)
        return;
    const RectRegion region = regions.unitedRegion();
    switch (source.channelType(0)) {
    case ChannelU8: applyModel<uint8_t>(model, params, destination, source, region, progress); break;
    case ChannelU16: applyModel<uint16_t>(model, params, destination, source, region, progress); break;
    case ChannelF32: applyModel<float>(model, params, destination, source, region, progress); break;
    default: break;
    }
}

} // namespace Orvex::Document
