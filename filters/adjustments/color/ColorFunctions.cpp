#include "filters/adjustments/color/ColorFunctions.h"

#include <algorithm>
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
    return t > 0.008856f ? std::cbrt(t) : 7.787f * t + 0.13793103f;
}

float decode(float c)
{
    return c > 0.03928f ? std::pow((c + 0.055f) / 1.055f, 2.4f) : c / 12.92f;
}

float encode(float c)
{
    return c > 0.00304f ? 1.055f * std::pow(c, 1 / 2.4f) - 0.055f : 12.92f * c;
}

float smooth(float t)
{
    return t * t * (3 - 2 * t);
}

} // namespace

const std::array<FilterColor, 20>& photoFilterColors()
{
    static const std::array<FilterColor, 20> table = {{
        {true, {67, 32, 120}},     {true, {71, 32, 120}},    {true, {76, 13, 76}},     {true, {45, 18, -123}},
        {true, {48, 48, -122}},    {true, {61, -59, -119}},  {false, {234, 26, 26}},   {false, {243, 132, 23}},
        {false, {249, 227, 28}},   {false, {25, 201, 25}},   {false, {29, 203, 234}},  {false, {29, 53, 234}},
        {false, {155, 29, 234}},   {false, {227, 24, 227}},  {false, {172, 122, 51}},  {true, {51, 115, 115}},
        {true, {14, 32, -110}},    {true, {46, -107, 106}},  {true, {87, 3, 120}},     {true, {70, -47, -4}},
    }};
    return table;
}

std::array<float, 3> photoFilterXyz(const float rgb[3], bool useTable, int index)
{
    std::array<float, 3> f;
    if (useTable && index >= 0 && index < 20 && photoFilterColors()[size_t(index)].lab) {
        const float* lab = photoFilterColors()[size_t(index)].v;
        const float fy = (lab[0] + 16) / 116, fx = lab[1] / 500 + fy, fz = fy - lab[2] / 200;
        f = {labInverse(fx), labInverse(fy), labInverse(fz)};
    } else {
        const float* c = useTable && index >= 0 && index < 20 ? photoFilterColors()[size_t(index)].v : rgb;
        float X, Y, Z;
        srgbToXyz(c[0], c[1], c[2], 255, X, Y, Z);
        f = {X / 95.05f, Y / 100, Z / 108.9f};
    }
    for (float& v : f)
        v = clamp01(v);
    return f;
}

void srgbToXyz(float r, float g, float b, float scale, float& X, float& Y, float& Z)
{
    const float R = decode(r / scale), G = decode(g / scale), B = decode(b / scale);
    X = 41.24f * R + 35.76f * G + 18.05f * B;
    Y = 21.26f * R + 71.52f * G + 7.22f * B;
    Z = 1.93f * R + 11.92f * G + 95.05f * B;
}

void xyzToSrgb(float X, float Y, float Z, float scale, float& r, float& g, float& b)
{
    const float x = X / 100, y = Y / 100, z = Z / 100;
    r = encode(3.241f * x - 1.5374f * y - 0.4986f * z) * scale;
    g = encode(-0.9692f * x + 1.876f * y + 0.0416f * z) * scale;
    b = encode(0.0556f * x - 0.204f * y + 1.057f * z) * scale;
}

void xyzToLab(float X, float Y, float Z, float& L, float& a, float& b)
{
    const float fx = labForward(X / 100), fy = labForward(Y / 100), fz = labForward(Z / 100);
    L = 116 * fy - 16;
    a = 500 * (fx - fy);
    b = 200 * (fy - fz);
}

void labToXyz(float L, float a, float b, float& X, float& Y, float& Z)
{
    const float fy = (L + 16) / 116, fx = a / 500 + fy, fz = fy - b / 200;
    X = 100 * labInverse(fx);
    Y = 100 * labInverse(fy);
    Z = 100 * labInverse(fz);
}

void rgbToYcc(float r, float g, float b, float& Y, float& Cb, float& Cr)
{
    Y = 0.299f * r + 0.587f * g + 0.114f * b;
    Cb = -0.16874f * r - 0.33126f * g + 0.5f * b;
    Cr = 0.5f * r - 0.41869f * g - 0.08131f * b;
}

void yccToRgb(float Y, float Cb, float Cr, float& r, float& g, float& b)
{
    r = Y + 1.402f * Cr;
    g = Y - 0.34414f * Cb - 0.71414f * Cr;
    b = Y + 1.772f * Cb;
}

void clampChromaToGamut(float Y, float& Cb, float& Cr, float M)
{
    // A zero divisor (only reachable with a luma outside [0, M]) leaves the chroma.
    const auto scale = [&](float num, float den) {
        if (den != 0) {
            Cb *= num / den;
            Cr *= num / den;
        }
    };
    const float green = 0.71414f * Cr + 0.34414f * Cb;
    if (Y - green < 0)
        scale(Y, green);
    const float green2 = 0.71414f * Cr + 0.34414f * Cb;
    if (Y - green2 > M)
        scale(Y - M, green2);
    if (Cb < -Y / 1.772f)
        scale(-Y, 1.772f * Cb);
    if (Cb > (M - Y) / 1.772f)
        scale(M - Y, 1.772f * Cb);
    if (Cr < -Y / 1.402f)
        scale(-Y, 1.402f * Cr);
    if (Cr > (M - Y) / 1.402f)
        scale(M - Y, 1.402f * Cr);
}

float toneWeightCos(float a, float t)
{
    float c;
    if (a >= 0)
        c = t <= 0.1f ? 1 - t / 0.1f : (t - 0.1f) / 0.9f;
    else
        c = t <= 0.6f ? 1 - t / 0.6f : (t - 0.6f) / 0.4f;
    return std::cos(c * float(M_PI) / 2) * 0.125f;
}

float toneWeightQuad(float a, float t)
{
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

float smoothRampUp(float x, float start, float width)
{
    if (x <= start)
        return 0;
    return x < start + width ? smooth((x - start) / width) : 1.0f;
}

float smoothWindow(float x, float start, float end, float width)
{
    if (x <= start || x >= end)
        return 0;
    float v = x < start + width ? smooth((x - start) / width) : 1.0f;
    if (x > end - width)
        v = smooth((end - x) / width);
    return v;
}

float smoothRampDown(float x, float end, float width)
{
    if (x >= end)
        return 0;
    return x > end - width ? smooth((end - x) / width) : 1.0f;
}

} // namespace Orvex::Document::Color
