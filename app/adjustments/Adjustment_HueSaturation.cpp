/*
 * Shifts the hue, saturation and lightness of RGB samples, either by colorizing (a pixel keeps
 * only its own lightness) or through a master range and six weighted hue ranges. Apply checks the
 * colour model, picks the sample type and hands the rows through applyRgb to colorizeRows or
 * hueSaturationRows. The latter applies lightness in HSV first, then hue and saturation in HSL.
 * The converters take components of 0 to 255, degrees and percent, while the ranges hold radians
 * and fractions, so values are rescaled around each conversion.
 */
#include "app/adjustments/Adjustment_HueSaturation.h"

#include "app/adjustments/detail/SampleRows.h"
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
    // One turn is enough here: for a hue of 0 to 360, hslToRgb passes at most 480, which becomes
    // 120, and at least -120, which becomes 240.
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
    // m1 and m2 are percent times percent, up to 10000, so 0.0255 brings them to 0 to 255.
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
    // The 180 cancels out in the differences below. Magenta (255, 0, 255) gives r = 180, g = 240,
    // b = 180: red matches with -60, then blue replaces it with 240 + 240 - 180 = 300, the same
    // angle.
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
    // The bounds are filled through a pointer to the first, so pH0 to pH3 must stay adjacent and
    // in this order in sRange.
    float* m = &p.ranges[0].pH0;
    for (int j = 0; j < 4; ++j)
        m[j] = float(master[j] * deg);
    for (int r = 1; r <= 6; ++r) {
        float* a = &p.ranges[r].pH0;
        // Range 1 gets 315, 345, 15 and 45 degrees, range 2 gets 15, 45, 75 and 105, each less
        // 180. A range thus fades in over 30 degrees, is full for 30 and fades out over 30 while
        // its neighbour fades in.
        for (int j = 0; j < 4; ++j)
            a[j] = float((((8 + 2 * r + j) % 12) * 30 + 15) * deg - kPi);
    }
}

bool Adjustment_HueSaturation::sParams::equals(const sParams& a, const sParams& b)
{
    if (a.colorize != b.colorize)
        return false;
    // Colorizing does not read the ranges, so differences in them do not count.
    if (a.colorize)
        return near(a.hueColorize, b.hueColorize) && near(a.saturationColorize, b.saturationColorize) &&
               near(a.lightnessColorize, b.lightnessColorize);
    for (int r = 0; r < 7; ++r) {
        // Compares seven floats in a row, from hue to pH3; a field added to sRange or moved in it
        // changes what is compared.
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

// Written out by hand, so a new data member must be added to this list or the clones lose it.
Adjustment_HueSaturation::Adjustment_HueSaturation(const Adjustment_HueSaturation& other)
    : Adjustment(other), params(other.params)
{
}

Adjustment_HueSaturation* Adjustment_HueSaturation::Clone() const
{
    return new Adjustment_HueSaturation(*this);
}

bool Adjustment_HueSaturation::ParametersEqual(const Adjustment& other) const
{
    const auto* o = qobject_cast<const Adjustment_HueSaturation*>(&other);
    return o && sParams::equals(params, o->params);
}

void Adjustment_HueSaturation::rgbToHsv(int R, int G, int B, float& h, float& s, float& v)
{
    const float mx = float(std::max({R, G, B})), mn = float(std::min({R, G, B}));
    v = mx / 2.55f;
    const float d = mx - mn;
    // A grey has no hue, and leaving here also avoids dividing by d, or by mx for black.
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
    // 10 / 51 is 100 / 510, so white, with mx + mn = 510, gets a lightness of 100.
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
    // 360 degrees is the same red as 0 and would otherwise land in a seventh sector.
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
    // For S = 100 and L = 50, m2 is 10000 and m1 is 0, which hslComponent turns into the full 255
    // and 0.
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
    // Range 1 spans the zero of the circle. With 3 * pi its last two bounds become 375 and 405
    // degrees, so the four still ascend, and the second pass finds low hues one turn up: 30
    // degrees is tried as 390 and weighs (390 - 405) / (375 - 405) = 0.5.
    const float a3 = r.pH2 + (range == 1 ? 3 * pi : pi), a4 = r.pH3 + (range == 1 ? 3 * pi : pi);
    for (int pass = 0; pass < 2; ++pass, h += kTwoPi) {
        if (a2 <= h && h <= a3)
            return 1;
        // The condition implies a1 < a2, so equal bounds cannot cause a division by zero; the
        // falling side below works alike.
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
        // The pixel's own h and sat are dropped; only its lightness goes on, next to the fixed Hc
        // and Sc.
        const float ll = clamp01(lightnessChange(l / 100, Lc));
        float rgb[3];
        HS::hslToRgb(Hc, Sc, ll * 100, rgb[0], rgb[1], rgb[2]);
        for (int c = 0; c < 3; ++c)
            s[c][i] = detail::storeSample<T>(std::is_same_v<T, float> ? rgb[c] / 255 : rgb[c] / 255 * T_);
    }
}

template <typename T>
void hueSaturationRows(const HS::sParams& p, std::array<T*, 3>& s, int count)
{
    const float T_ = detail::sampleTop<T>();
    const float eta0 = p.ranges[0].hue, sigma0 = p.ranges[0].saturation, lambda0 = p.ranges[0].lightness;
    // A positive saturation grows steeply: 0.5 about doubles D, while 1 gives 8388608, which
    // drives any visible colour to full saturation. The small excess over 1 keeps the divisor from
    // being zero.
    const float gain0 = sigma0 > 0 ? sigma0 / (1.0000001f - sigma0) : sigma0;
    for (int i = 0; i < count; ++i) {
        float x[3];
        for (int c = 0; c < 3; ++c) {
            // The master lightness comes before the hue is measured, so the range weights see the
            // already changed colour.
            float v = lightnessChange(float(s[c][i]) / T_, lambda0) * T_;
            x[c] = v < 0 ? 0 : (v > T_ ? T_ : v);
        }
        int q[3];
        // rgbToHsv takes whole steps of 0 to 255, so wider samples are scaled down and their
        // fraction is dropped: half of T_ becomes 127.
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
            // val - sat * val is the smallest component, so the colour ends as a grey at that
            // level.
            s2 = 0, v2 = val - sat * val;
        } else if (Lambda >= 0) {
            s2 = sat - Lambda * sat, v2 = val;
        } else {
            // Here A is below 1, so the exponent stays between 1 and 4. A grey (sat = 0) comes out
            // unchanged; a full colour (sat = 1) has diff = 0.5 and B = 1, so it keeps its
            // saturation and only loses the share A of its value.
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
            // For a positive sg the power widens the range's reach: at sg = 1 a weight of 0.5
            // counts as about 0.97. With sg at most 1 the exponent stays positive, so a zero
            // weight still adds nothing.
            E += sg * (sg > 0 ? std::pow(w[r], 1.05f - sg) : w[r]);
        }
        C = wrapTwoPi(C);
        const float E2 = E > 1 ? 8388608.0f : (E < -1 ? -1 : (E > 0 ? E / (1.0000001f - E) : E));
        C = wrapTwoPi(C + eta0);
        // D is not clamped between the two gains, so a negative master saturation can bring back
        // what the ranges pushed beyond 1.
        D = D + E2 * D;
        D = clamp01(D + gain0 * D);
        float out[3];
        HS::hslToRgb(C * kRadToDeg, D * 100, L * 100, out[0], out[1], out[2]);
        for (int c = 0; c < 3; ++c) {
            float v = out[c] * T_ / 255;
            s[c][i] = detail::storeSample<T>(v);
        }
    }
}

template <typename T>
void applyRgb(const HS::sParams& p, PixelPlane& destination, const PixelPlane& source, const RectRegion& region)
{
    detail::processRows<T, 3>(destination, source, region, {ChannelId(2), ChannelId(3), ChannelId(4)},
                              [&](std::array<T*, 3>& s, int count) {
                                  if (p.colorize)
                                      colorizeRows<T>(p, s, count);
                                  else
                                      hueSaturationRows<T>(p, s, count);
                              });
}

} // namespace

void Adjustment_HueSaturation::Apply(PixelPlane& destination, const PixelPlane& source,
                                     const ChannelRegions& regions, int, AdjustContext&) const
{
    // Leaves the destination alone unless one of the masked channels is asked for and the source's
    // colour model is 2.
    if (!(regions.mask() & 0x1FFEu) || SubsetColorModel(source.channelMask(0x1FFEu)) != 2)
        return;
    const RectRegion region = regions.unitedRegion();
    switch (source.channelType(0)) {
    case ChannelU8: applyRgb<uint8_t>(params, destination, source, region); break;
    case ChannelU16: applyRgb<uint16_t>(params, destination, source, region); break;
    case ChannelF32: applyRgb<float>(params, destination, source, region); break;
    default: break;
    }
}

} // namespace Orvex::Document
