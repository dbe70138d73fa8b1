#pragma once
// The colour functions that the photo filter and the colour balance share: sRGB and CIE XYZ
// (0..100, D65), L*a*b*, JPEG YCbCr with a chroma clip into the gamut, the photo filter's colour
// table, and the colour balance's bumps and smooth ramps. Pure functions on floats.

#include <array>

namespace Orvex::Document::Color {

// The photo filter's 20 colours: L*a*b* or 8-bit sRGB.
struct FilterColor
{
    bool lab;
    float v[3];
};
const std::array<FilterColor, 20>& photoFilterColors();

// The filter colour as XYZ relative to the D65 white, each clamped to [0, 1]: the table entry
// `index` when isFilter (and the index is in the table), else the custom colour (sRGB 0..255).
std::array<float, 3> PhotoFilterXyz(bool isFilter, int index, float red, float green, float blue);

// sRGB of full scale `maximum` to XYZ (white 95.05, 100, 108.9), and back (not clamped).
// RgbToXyz is LinearToXyz of the three components' RgbToLinear(c / maximum).
float RgbToLinear(float c);
void LinearToXyz(float R, float G, float B, float& X, float& Y, float& Z);
void RgbToXyz(float r, float g, float b, float maximum, float& X, float& Y, float& Z);
void XyzToRgb(float X, float Y, float Z, float maximum, float& r, float& g, float& b);
// L*a*b* and XYZ relative to the white, times 100.
void LabToXyz(float L, float a, float b, float& x, float& y, float& z);
void XyzToLab(float x, float y, float z, float& L, float& a, float& b);
void RgbToYCbCr(float r, float g, float b, float& Y, float& Cb, float& Cr);
void YCbCrToRgb(float Y, float Cb, float Cr, float& r, float& g, float& b);
// Scales Cb and Cr toward 0 until the colour lies in [0, maximum].
void ClipChroma(float Y, float& Cb, float& Cr, float maximum);

// Colour balance bumps over t in [0, 1], 0 at both ends: peak 0.125 at 0.1 (a >= 0) or 0.6; and
// peak 1 at 0.25 (a >= 0) or 0.5.
float ColorBalanceCosBump(float a, float t);
float ColorBalanceQuadBump(float a, float t);
// Smooth ramps (3d^2 - 2d^3): 0 up to lo, rising to 1 over w; a band (lo, hi) with edges of
// width w; 1, falling to 0 over w up to hi.
float SmoothRise(float x, float lo, float w);
float SmoothBand(float x, float lo, float hi, float w);
float SmoothFall(float x, float hi, float w);

// The same functions under the names the kernels' callers use. photoFilterColor first writes the
// table entry into color when useTable holds and the index is in the table.
void photoFilterColor(float color[3], bool useTable, int index, float& X, float& Y, float& Z);
inline void srgbToXyz(float r, float g, float b, float scale, float& X, float& Y, float& Z)
{
    RgbToXyz(r, g, b, scale, X, Y, Z);
}
inline void xyzToSrgb(float X, float Y, float Z, float scale, float& r, float& g, float& b)
{
    XyzToRgb(X, Y, Z, scale, r, g, b);
}
inline void xyzToLab(float X, float Y, float Z, float& L, float& a, float& b)
{
    XyzToLab(X, Y, Z, L, a, b);
}
inline void labToXyz(float L, float a, float b, float& X, float& Y, float& Z)
{
    LabToXyz(L, a, b, X, Y, Z);
}
inline void rgbToYcc(float r, float g, float b, float& Y, float& Cb, float& Cr)
{
    RgbToYCbCr(r, g, b, Y, Cb, Cr);
}
inline void yccToRgb(float Y, float Cb, float Cr, float& r, float& g, float& b)
{
    YCbCrToRgb(Y, Cb, Cr, r, g, b);
}
inline void clampChromaToGamut(float Y, float& Cb, float& Cr, float maximum)
{
    ClipChroma(Y, Cb, Cr, maximum);
}
inline float toneWeightCos(float a, float b)
{
    return ColorBalanceCosBump(a, b);
}
inline float toneWeightQuad(float a, float b)
{
    return ColorBalanceQuadBump(a, b);
}
inline float smoothRampUp(float x, float start, float width)
{
    return SmoothRise(x, start, width);
}
inline float smoothWindow(float x, float start, float end, float width)
{
    return SmoothBand(x, start, end, width);
}
inline float smoothRampDown(float x, float end, float width)
{
    return SmoothFall(x, end, width);
}

} // namespace Orvex::Document::Color
