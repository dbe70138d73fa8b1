/*
 * Converts between points of a polar colour wheel and RGB in seven colour models chosen by index.
 * polarToRgb takes the wheel's turn off the angle and then computes the colour; rgbToPolar finds
 * hue, radius and lightness and adds the turn back at its end, so each pair of cases has to stay
 * matched. RGB runs on a scale of 0 to 255, and lightness on 0 to 1. Only Lab uses the four lookup
 * tables, which the constructor fills.
 */
#include "filters/adjustments/lutedit/PolarColorModel.h"

#include <algorithm>
#include <cmath>

namespace Orvex::Document {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 2 * kPi;
constexpr float kTurn = 0.7853982f;   // the wheel's 45 degrees
// Further turns for Lab and YUV, added in polarToRgb and subtracted in rgbToPolar; a change in one
// direction only would rotate the colours of a round trip.
constexpr float kLabTurn = 0.6981317f;
constexpr float kYuvTurn = 1.8954276f;

// Brings an angle into the range from 0 to just under a full turn. The second loop also catches a
// tiny negative angle that the first one rounds up to exactly kTwoPi.
float wrap(float a)
{
    while (a < 0)
        a += kTwoPi;
    while (a >= kTwoPi)
        a -= kTwoPi;
    return a;
}

float clamp01(float v)
{
    return std::min(1.0f, std::max(0.0f, v));
}

// One channel as a function of hue: it climbs from p to q over 60 degrees, holds q up to 180,
// falls back to p at 240 and stays there. At 210 the factor is 4 - 3.5, half way down. The caller
// shifts the hue by at most 120 degrees, so one correction by 360 is enough.
float hslHueComponent(float h, float p, float q)
{
    if (h < 0)
        h += 360;
    if (h > 360)
        h -= 360;
    if (h < 60)
        return p + (q - p) * h / 60;
    if (h < 180)
        return q;
    if (h < 240)
        return p + (q - p) * (4 - h / 60);
    return p;
}

// The pure hue ramp, 4.25 per degree.
void hueRamp(float h, float c[3])
{
    const float k = 4.25f;
    if (h <= 60)
        c[0] = 255, c[1] = k * h, c[2] = 0;
    else if (h <= 120)
        c[0] = 255 - k * (h - 60), c[1] = 255, c[2] = 0;
    else if (h <= 180)
        c[0] = 0, c[1] = 255, c[2] = k * (h - 120);
    else if (h <= 240)
        c[0] = 0, c[1] = 255 - k * (h - 180), c[2] = 255;
    else if (h <= 300)
        c[0] = k * (h - 240), c[1] = 0, c[2] = 255;
    else
        c[0] = 255, c[1] = 0, c[2] = 255 - k * (h - 300);
}

// The hexagon hue in degrees; a channel within tolerance of the maximum counts as maximal.
float hexHue(float r, float g, float b, float mx, float delta, float tolerance)
{
    // Delta must not be 0; callers ask for a hue only when mx > mn. For 200, 50, 100 red is the
    // maximum and 60 * (50 - 100) / 150 = -20, which becomes 340.
    float h;
    if (std::fabs(r - mx) <= tolerance)
        h = 60 * (g - b) / delta;
    else if (std::fabs(g - mx) <= tolerance)
        h = 60 * (b - r) / delta + 120;
    else
        h = 60 * (r - g) / delta + 240;
    if (h < 0)
        h += 360;
    if (h > 360)
        h -= 360;
    return h;
}

float degToRad(float d)
{
    return d * kPi / 180;
}

} // namespace

// Models count from 1 here but from 0 in the two conversions: Lab is model 4 and index 3.
const char* PolarColorModel::name(int model)
{
    static const char* names[] = {"HSL", "HSV", "HSI", "Lab", "YUV", "AHSL", "HCY"};
    return model >= 1 && model <= 7 ? names[model - 1] : "";
}

PolarColorModel::PolarColorModel()
{
    // Entry 511 stands for exactly 1 and the tables run on to about 2, so values somewhat above 1
    // are still looked up, not cut. decode_ and encode_ hold the sRGB curve, forward_ and inverse_
    // the cube-root function of Lab and its inverse.
    for (int i = 0; i < 1024; ++i) {
        const double x = i / 511.0;
        decode_[size_t(i)] = float(x > 0.04045 ? std::pow((x + 0.055) / 1.055, 2.4) : x / 12.92);
        forward_[size_t(i)] = float(x > 0.008856 ? std::cbrt(x) : 7.787 * x + 0.13793103);
        inverse_[size_t(i)] = float(x > 0.206893 ? x * x * x : (x - 0.13793103) / 7.787);
        encode_[size_t(i)] = float(x > 0.0031308 ? 1.055 * std::pow(x, 1 / 2.4) - 0.055 : 12.92 * x);
    }
}

float PolarColorModel::lookup(const std::array<float, 1024>& table, float x) const
{
    // Written as a negation so that NaN also ends here and never becomes an index.
    if (!(x > 0))
        return table[0];
    // x = 0.5 gives position 255.5, the mean of entries 255 and 256.
    const float s = x * 511;
    const int k = int(s);
    if (k < 1023) {
        const float w = s - float(k);
        return table[size_t(k)] * (1 - w) + table[size_t(k) + 1] * w;
    }
    return table[1023];
}

void PolarColorModel::rgbBytesToLab(int r, int g, int b, float lab[3]) const
{
    // Whole bytes pick an entry directly, without interpolation: 128 reads entry 256 and 255 reads
    // entry 511.
    const auto dec = [this](int v) { return decode_[size_t(std::clamp(v, 0, 255) * 511 / 255)]; };
    const float R = dec(r) * 100, G = dec(g) * 100, B = dec(b) * 100;
    // Each sum is divided by the white point's value, so white gives about 1 three times, hence
    // lightness 100 with a and b near 0.
    const float X = (0.4124f * R + 0.3576f * G + 0.1805f * B) / 95.047f;
    const float Y = (0.2126f * R + 0.7152f * G + 0.0722f * B) / 100;
    const float Z = (0.0193f * R + 0.1192f * G + 0.9505f * B) / 108.883f;
    const float fx = lookup(forward_, X), fy = lookup(forward_, Y), fz = lookup(forward_, Z);
    lab[0] = 116 * fy - 16;
    lab[1] = 500 * (fx - fy);
    lab[2] = 200 * (fy - fz);
}

void PolarColorModel::labToRgbBytes(float l, float a, float b, int rgb[3]) const
{
    const float fy = (l + 16) / 116, fx = a / 500 + fy, fz = fy - b / 200;
    const float X = lookup(inverse_, fx) * 0.95047f, Y = lookup(inverse_, fy), Z = lookup(inverse_, fz) * 1.08883f;
    const float lin[3] = {3.2406f * X - 1.5372f * Y - 0.4986f * Z, -0.9689f * X + 1.8758f * Y + 0.0415f * Z,
                          0.0557f * X - 0.204f * Y + 1.057f * Z};
    // A colour outside RGB is cut channel by channel; a negative linear value reads the first
    // entry, which is 0.
    for (int c = 0; c < 3; ++c)
        rgb[c] = std::clamp(int(lookup(encode_, lin[c]) * 255 + 0.5f), 0, 255);
}

void PolarColorModel::hsvToRgb(float hue, float s, float v, float rgb[3])
{
    const float S = s / 100, V = v / 100;
    // Greys are rounded to whole levels, 50 percent giving 128, while the coloured path below
    // keeps fractions.
    if (S == 0) {
        const float g = std::clamp(std::round(255 * V), 0.0f, 255.0f);
        rgb[0] = rgb[1] = rgb[2] = g;
        return;
    }
    float h = hue / 60;
    // Hue 360 is red again; as sector 6 it would reach the default case with f = 0 and come out
    // magenta.
    if (h >= 6)
        h = 0;
    const int i = int(h);
    const float f = h - float(i);
    // p is the lowest channel, q the falling and t the rising one. Hue 90 at full s and v is
    // sector 1 with f = 0.5, so red is 0.5, green 1 and blue 0.
    const float p = V * (1 - S), q = V * (1 - f * S), t = V * (1 - (1 - f) * S);
    float r, g, b;
    switch (i) {
    case 0: r = V, g = t, b = p; break;
    case 1: r = q, g = V, b = p; break;
    case 2: r = p, g = V, b = t; break;
    case 3: r = p, g = q, b = V; break;
    case 4: r = t, g = p, b = V; break;
    default: r = V, g = p, b = q; break;
    }
    rgb[0] = r * 255, rgb[1] = g * 255, rgb[2] = b * 255;
}

void PolarColorModel::rgbToAhsl(float r, float g, float b, float& hue, float& saturation, float& shift)
{
    const float mx = std::max({r, g, b}), mn = std::min({r, g, b});
    hue = mx > mn ? hexHue(r, g, b, mx, mx - mn, 0.0001f) : 0;
    float pure[3] = {0, 0, 0};
    if (mx > mn)
        hueRamp(hue, pure);
    // shift tells how far the mean lies from that of the pure hue, towards white (up to 100) or
    // black (down to -100). For 255, 128, 128 the means are 170.3 and 85, so t is 85.3 / 170 and
    // shift about 50. A grey has no pure hue and is measured from black: level 100 gives about 39.
    const float m = (r + g + b) / 3, p = (pure[0] + pure[1] + pure[2]) / 3;
    float red = pure[0];
    shift = 0;
    if (m > p) {
        const float t = (m - p) / (255 - p);
        shift = 100 * t;
        red = red + (255 - red) * t;
    } else if (m < p) {
        const float t = (m - p) / p;
        shift = 100 * t;
        red = red * (1 + t);
    }
    saturation = red != m ? std::min(1.0f, std::fabs((r - m) / (red - m))) * 255 : 0;
}

void PolarColorModel::polarToRgb(int index, float angle, float radius, float lightness, float rgb[3]) const
{
    const float phi = wrap(angle - kTurn);
    const float H = phi * 180 / kPi;
    // Lightness is limited for all models, the radius only in the cases that call clamp01 on it;
    // Lab and YUV let it scale the chroma freely.
    const float L = clamp01(lightness);
    switch (index) {
    case 0: { // HSL
        const float S = clamp01(radius);
        if (S == 0) {
            rgb[0] = rgb[1] = rgb[2] = 255 * L;
            return;
        }
        const float l = 100 * S, u = 100 * L;
        // Working in percent puts p and q on a scale of 0 to 10000, which 0.0255 brings to 0..255.
        // Full saturation at half lightness gives q = 10000 and p = 0.
        const float q = u >= 50 ? 100 * l + 100 * u - l * u : (l + 100) * u, p = 200 * u - q;
        rgb[0] = hslHueComponent(H + 120, p, q) * 0.0255f;
        rgb[1] = hslHueComponent(H, p, q) * 0.0255f;
        rgb[2] = hslHueComponent(H - 120, p, q) * 0.0255f;
        return;
    }
    case 1:
        hsvToRgb(H, 100 * clamp01(radius), 100 * L, rgb);
        return;
    case 2: { // HSI
        const float S = clamp01(radius), I = L;
        const float third = kTwoPi / 3;
        // Within each third of the circle one channel is I * (1 - S), one follows this curve, and
        // the last is what remains of the sum 3 * I. With S = 1, I = 1/3 and phi = 0, red is 1 and
        // the others 0.
        const auto rise = [&](float a) { return I * (1 + S * std::cos(a) / std::cos(kPi / 3 - a)); };
        float r, g, b;
        if (phi <= third) {
            b = I * (1 - S), r = rise(phi), g = 3 * I - r - b;
        } else if (phi <= 2 * third) {
            r = I * (1 - S), g = rise(phi - third), b = 3 * I - r - g;
        } else {
            g = I * (1 - S), b = rise(phi - 2 * third), r = 3 * I - g - b;
        }
        rgb[0] = r * 255, rgb[1] = g * 255, rgb[2] = b * 255;
        return;
    }
    case 3: { // Lab
        // Radius 0.94 corresponds to chroma 127, the same scale that rgbToPolar uses.
        const float C = 127 * radius / 0.94f;
        int out[3];
        labToRgbBytes(100 * L, C * std::cos(phi + kLabTurn), C * std::sin(phi + kLabTurn), out);
        rgb[0] = float(out[0]), rgb[1] = float(out[1]), rgb[2] = float(out[2]);
        return;
    }
    case 4: { // YUV
        const float Y = 255 * L, C = 127.5f * radius / 0.94f;
        const float cb = C * std::cos(phi + kYuvTurn), cr = C * std::sin(phi + kYuvTurn);
        rgb[0] = std::clamp(Y + 1.402f * cr, 0.0f, 255.0f);
        rgb[1] = std::clamp(Y - 0.34414f * cb - 0.71414f * cr, 0.0f, 255.0f);
        rgb[2] = std::clamp(Y + 1.772f * cb, 0.0f, 255.0f);
        return;
    }
    case 5: { // AHSL
        const float S = clamp01(radius);
        float c[3] = {0, 0, 0};
        // At the centre the ramp stays black, as in rgbToAhsl, so greys use lightness 0.5 to 1 and
        // anything lower is black.
        if (S != 0)
            hueRamp(H, c);
        // w runs from -1 to 1 and is shift / 100: above 0 it blends the hue towards white, below 0
        // towards black.
        const float w = 2 * L - 1;
        for (float& v : c)
            v = w > 0 ? v + (255 - v) * w : v * (1 + w);
        const float m = (c[0] + c[1] + c[2]) / 3;
        for (int i = 0; i < 3; ++i)
            rgb[i] = m + (c[i] - m) * S;
        return;
    }
    case 6: { // HCY
        const float C = clamp01(radius), h = H / 60;
        float c1[3] = {0, 0, 0};
        if (C > 0) {
            const float X = C * (1 - std::fabs(std::fmod(h, 2.0f) - 1));
            if (h <= 1)
                c1[0] = C, c1[1] = X;
            else if (h <= 2)
                c1[0] = X, c1[1] = C;
            else if (h <= 3)
                c1[1] = C, c1[2] = X;
            else if (h <= 4)
                c1[1] = X, c1[2] = C;
            else if (h <= 5)
                c1[0] = X, c1[2] = C;
            else
                c1[0] = C, c1[2] = X;
        }
        // Adding m to all channels brings the luma to L without changing the chroma, until the
        // clamp cuts a channel. C = 0.5, H = 0 and L = 0.5 give m = 0.3505 and red 0.8505.
        const float m = L - (0.299f * c1[0] + 0.587f * c1[1] + 0.114f * c1[2]);
        for (int i = 0; i < 3; ++i)
            rgb[i] = clamp01(m + c1[i]) * 255;
        return;
    }
    default:
        rgb[0] = rgb[1] = rgb[2] = 0;
    }
}

PolarPoint PolarColorModel::rgbToPolar(int index, float r, float g, float b) const
{
    PolarPoint p;
    float hue = 0; // radians, before the wheel's turn
    switch (index) {
    case 0: { // HSL
        const float mx = std::max({r, g, b}), mn = std::min({r, g, b});
        // 10 / 51 is 100 / 510, so l is a percentage.
        const float l = (mx + mn) * 10 / 51;
        float s = 0;
        if (mx > mn) {
            s = l < 50 ? 100 * (mx - mn) / (mx + mn) : 100 * (mx - mn) / (510 - mx - mn);
            hue = degToRad(hexHue(r, g, b, mx, mx - mn, 0.0001f));
        }
        p.lightness = l / 100, p.radius = s / 100;
        break;
    }
    case 1: { // HSV
        // Fractions are dropped first; between whole levels the tolerance of 0.1 then means
        // equality.
        const float R = float(int(r)), G = float(int(g)), B = float(int(b));
        const float mx = std::max({R, G, B}), mn = std::min({R, G, B});
        float s = 0;
        if (mx > mn) {
            s = 100 * (mx - mn) / mx;
            hue = degToRad(hexHue(R, G, B, mx, mx - mn, 0.1f));
        }
        p.lightness = mx / 2.55f / 100, p.radius = s / 100;
        break;
    }
    case 2: { // HSI
        const float R = r / 255, G = g / 255, B = b / 255;
        const float I = (R + G + B) / 3, mn = std::min({R, G, B});
        // A minimum of 0 means full saturation, and the test also keeps black from dividing by I =
        // 0.
        p.radius = mn > 0 ? 1 - mn / I : 1;
        p.lightness = I;
        const float d = 2 * ((R - G) * (R - G) + (R - B) * (R - B) + (G - B) * (G - B));
        if (d != 0) {
            // acos covers only half the circle, so colours with more blue than green are mirrored
            // into the other half. The clamp keeps rounding from pushing the ratio past 1, where
            // acos gives NaN.
            hue = std::acos(std::clamp((2 * R - G - B) / std::sqrt(d), -1.0f, 1.0f));
            if (G < B)
                hue = kTwoPi - hue;
        } else {
            // A grey has no hue and gets this fixed one, which ends as an angle of about 5.07
            // after the turn and the wrap.
            hue = -2;
        }
        break;
    }
    case 3: { // Lab
        float lab[3];
        rgbBytesToLab(int(r), int(g), int(b), lab);
        hue = std::atan2(lab[2], lab[1]) - kLabTurn;
        p.radius = 0.94f * std::sqrt(lab[1] * lab[1] + lab[2] * lab[2]) / 127;
        p.lightness = lab[0] / 100;
        break;
    }
    case 4: { // YUV
        const float cb = -0.16874f * r - 0.33126f * g + 0.5f * b, cr = 0.5f * r - 0.41869f * g - 0.08131f * b;
        hue = std::atan2(cr, cb) - kYuvTurn;
        p.radius = 0.94f * std::sqrt(cb * cb + cr * cr) / 127.5f;
        p.lightness = (0.299f * r + 0.587f * g + 0.114f * b) / 255;
        break;
    }
    case 5: { // AHSL
        float h, s, shift;
        rgbToAhsl(r, g, b, h, s, shift);
        // Maps shift from -100..100 to 0..1, the reverse of w in polarToRgb.
        p.lightness = (shift + 100) / 200, p.radius = s / 255;
        hue = degToRad(h);
        break;
    }
    case 6: { // HCY
        const float mx = std::max({r, g, b}), mn = std::min({r, g, b}), delta = mx - mn;
        p.lightness = (0.299f * r + 0.587f * g + 0.114f * b) / 255;
        p.radius = delta / 255;
        if (delta > 0) {
            float h;
            if (mx == r)
                h = (g - b) / delta + (g < b ? 6 : 0);
            else if (mx == g)
                h = (b - r) / delta + 2;
            else
                h = (r - g) / delta + 4;
            hue = degToRad(h * 60);
        }
        break;
    }
    default:
        p.angle = kTurn;
        return p;
    }
    // The hues above lie between about -5.04 and a full turn, so a single correction either way is
    // enough.
    float a = hue + kTurn;
    if (a < 0)
        a += kTwoPi;
    if (a >= kTwoPi)
        a -= kTwoPi;
    p.angle = a;
    return p;
}

} // namespace Orvex::Document
