/*
 * Converts single colours between RGB, XYZ, Lab and YCbCr, and computes bump and ramp weights. RGB
 * is decoded to linear light before the matrix to XYZ, where white has Y = 100, and encoded again
 * on the way back. The photo filter functions use these conversions to turn a table entry or a
 * free RGB colour into fractions of white.
 */
#include "filters/adjustments/color/ColorFunctions.h"

#include "document/compositing/HslModeKernel.h"

#include <cmath>

namespace Orvex::Document::Color {

namespace {

float clamp01(float v)
{
    return v < 0 ? 0.0f : (v > 1 ? 1.0f : v);
}

float labInverse(float t)
{
    const float t3 = t * t * t;
    return t3 > 0.008856f ? t3 : (t - 0.13793103f) / 7.787f;
}

float labForward(float t)
{
    // The branches meet at about 0.2069, so there is no visible step; t = 0 gives 0.1379, which
    // makes L 0.
    return t > 0.008856f ? std::cbrt(t) : 7.787f * t + 0.13793103f;
}

float encode(float c)
{
    // A negative value, from a colour outside the RGB gamut, takes the linear branch, so the power
    // gets no negative base.
    return c > 0.00304f ? 1.055f * std::pow(c, 1 / 2.4f) - 0.055f : 12.92f * c;
}

float cubic(float d)
{
    // 3d^2 - 2d^3: 0, 0.5 and 1 map to themselves, and the slope is zero at both ends, so ramps
    // join their plateaus without a kink.
    return d * 3 * d - (d + d) * d * d;
}

} // namespace

const std::array<FilterColor, 20>& photoFilterColors()
{
    // The flag tells whether v holds Lab or 0..255 RGB; entries are picked by position, so their
    // order matters.
    static const std::array<FilterColor, 20> table = {{
        {true, {67, 32, 120}},     {true, {71, 32, 120}},    {true, {76, 13, 76}},     {true, {45, 18, -123}},
        {true, {48, 48, -122}},    {true, {61, -59, -119}},  {false, {234, 26, 26}},   {false, {243, 132, 23}},
        {false, {249, 227, 28}},   {false, {25, 201, 25}},   {false, {29, 203, 234}},  {false, {29, 53, 234}},
        {false, {155, 29, 234}},   {false, {227, 24, 227}},  {false, {172, 122, 51}},  {true, {51, 115, 115}},
        {true, {14, 32, -110}},    {true, {46, -107, 106}},  {true, {87, 3, 120}},     {true, {70, -47, -4}},
    }};
    return table;
}

std::array<float, 3> PhotoFilterXyz(bool isFilter, int index, float red, float green, float blue)
{
    std::array<float, 3> f;
    const bool inTable = isFilter && index >= 0 && index < 20;
    if (inTable && photoFilterColors()[size_t(index)].lab) {
        const float* lab = photoFilterColors()[size_t(index)].v;
        LabToXyz(lab[0], lab[1], lab[2], f[0], f[1], f[2]);
        for (float& v : f)
            v /= 100;
    } else {
        const float* c = inTable ? photoFilterColors()[size_t(index)].v : nullptr;
        float X, Y, Z;
        RgbToXyz(c ? c[0] : red, c ? c[1] : green, c ? c[2] : blue, 255, X, Y, Z);
        // Divided by the XYZ of RGB white, so 255, 255, 255 gives 1, 1, 1.
        f = {X / 95.05f, Y / 100, Z / 108.9f};
    }
    // Strong Lab entries can pass 1: {45, 18, -123} has a Z of about 1.48, held at 1.
    for (float& v : f)
        v = clamp01(v);
    return f;
}

void photoFilterColor(float color[3], bool useTable, int index, float& X, float& Y, float& Z)
{
    // The caller's color receives the entry as stored, so for a Lab entry it ends up holding Lab
    // numbers, not RGB.
    if (useTable && index >= 0 && index < 20) {
        const float* entry = photoFilterColors()[size_t(index)].v;
        color[0] = entry[0];
        color[1] = entry[1];
        color[2] = entry[2];
    }
    const std::array<float, 3> f = PhotoFilterXyz(useTable, index, color[0], color[1], color[2]);
    X = f[0];
    Y = f[1];
    Z = f[2];
}

float RgbToLinear(float c)
{
    return c > 0.03928f ? std::pow((c + 0.055f) / 1.055f, 2.4f) : c / 12.92f;
}

void RgbToXyz(float r, float g, float b, float maximum, float& X, float& Y, float& Z)
{
    LinearToXyz(RgbToLinear(r / maximum), RgbToLinear(g / maximum), RgbToLinear(b / maximum), X, Y, Z);
}

void LinearToXyz(float R, float G, float B, float& X, float& Y, float& Z)
{
    X = 41.24f * R + 35.76f * G + 18.05f * B;
    Y = 21.26f * R + 71.52f * G + 7.22f * B;
    Z = 1.93f * R + 11.92f * G + 95.05f * B;
}

void XyzToRgb(float X, float Y, float Z, float maximum, float& r, float& g, float& b)
{
    const float x = X / 100, y = Y / 100, z = Z / 100;
    r = encode(3.241f * x - 1.5374f * y - 0.4986f * z) * maximum;
    g = encode(-0.9692f * x + 1.876f * y + 0.0416f * z) * maximum;
    b = encode(0.0556f * x - 0.204f * y + 1.057f * z) * maximum;
}

void XyzToLab(float x, float y, float z, float& L, float& a, float& b)
{
    // Expects each axis scaled so that white is 100; equal x, y and z give a = b = 0.
    const float fx = labForward(x / 100), fy = labForward(y / 100), fz = labForward(z / 100);
    L = 116 * fy - 16;
    a = 500 * (fx - fy);
    b = 200 * (fy - fz);
}

void LabToXyz(float L, float a, float b, float& x, float& y, float& z)
{
    const float fy = (L + 16) / 116, fx = fy + a / 500, fz = fy - b / 200;
    x = labInverse(fx) * 100;
    y = labInverse(fy) * 100;
    z = labInverse(fz) * 100;
}

void RgbToYCbCr(float r, float g, float b, float& Y, float& Cb, float& Cr)
{
    CmbFn_RgbToYCbCr(r, g, b, Y, Cb, Cr);
}

void YCbCrToRgb(float Y, float Cb, float Cr, float& r, float& g, float& b)
{
    r = Y + 1.402f * Cr;
    g = Y - 0.34414f * Cb - 0.71414f * Cr;
    b = Y + 1.772f * Cb;
}

void ClipChroma(float Y, float& Cb, float& Cr, float maximum)
{
    CmbFn_ClipChroma(Y, Cb, Cr, maximum);
    // A luma outside [0, maximum] (float samples beyond their range) can divide by a zero
    // chroma term: no chroma fits then.
    if (!std::isfinite(Cb) || !std::isfinite(Cr))
        Cb = Cr = 0;
}

float ColorBalanceCosBump(float a, float t)
{
    float c;
    // The peak of 0.125 lies at t = 0.1 here and at 0.6 for a negative a; the curve falls to zero
    // at t = 0 and 1.
    if (a >= 0)
        c = t <= 0.1f ? 1 - t / 0.1f : (t - 0.1f) / 0.9f;
    else
        c = t <= 0.6f ? 1 - t / 0.6f : (t - 0.6f) / (1 - 0.6f);
    return std::cos(float(double(c) * (M_PI / 2))) * 0.125f;
}

float ColorBalanceQuadBump(float a, float t)
{
    // Peaks at 1 for t = 0.25, or for t = 0.5 when a is negative; here t = 0.125 gives u = 0.5 and
    // a weight of 0.75.
    if (a >= 0) {
        if (t <= 0.25f) {
            const float u = 1 - 4 * t;
            return 1 - u * u;
        }
        const float u = (t - 0.25f) / 0.75f;
        return 1 - u * u;
    }
    const float u = 2 * std::fabs(t - 0.5f);
    return 1 - u * u;
}

float SmoothRise(float x, float lo, float w)
{
    if (x <= lo)
        return 0;
    // With w = 0 this is a plain step: x above lo fails the test, so nothing is divided by zero.
    return x < lo + w ? cubic((x - lo) / w) : 1.0f;
}

float SmoothBand(float x, float lo, float hi, float w)
{
    if (x <= lo || x >= hi)
        return 0;
    // The falling edge is tested first, so hi - lo must be at least 2w, or the curve jumps where
    // the edges overlap.
    if (x > hi - w)
        return cubic((hi - x) / w);
    return x < lo + w ? cubic((x - lo) / w) : 1.0f;
}

float SmoothFall(float x, float hi, float w)
{
    if (x >= hi)
        return 0;
    return x > hi - w ? cubic((hi - x) / w) : 1.0f;
}

} // namespace Orvex::Document::Color
