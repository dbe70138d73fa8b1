#pragma once
// The colour functions that the photo filter, the colour balance and the noise gradient map share:
// sRGB, CIE XYZ (0..100, D65) and L*a*b*, JPEG YCbCr with a chroma clip into the gamut, the
// photo filter's colour table, and the colour balance's smooth weights. Pure functions on floats.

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
// `index` when useTable (and the index is in the table), else rgb (sRGB 0..255).
std::array<float, 3> photoFilterXyz(const float rgb[3], bool useTable, int index);

void srgbToXyz(float r, float g, float b, float scale, float& X, float& Y, float& Z);
// Not clamped.
void xyzToSrgb(float X, float Y, float Z, float scale, float& r, float& g, float& b);
void xyzToLab(float X, float Y, float Z, float& L, float& a, float& b);
void labToXyz(float L, float a, float b, float& X, float& Y, float& Z);
void rgbToYcc(float r, float g, float b, float& Y, float& Cb, float& Cr);
void yccToRgb(float Y, float Cb, float Cr, float& r, float& g, float& b);
// Scales Cb and Cr toward 0 until the colour lies in [0, maximum].
void clampChromaToGamut(float Y, float& Cb, float& Cr, float maximum);

// Colour balance bumps over t in [0, 1], 0 at both ends: peak 0.125 at 0.1 (a >= 0) or 0.6; and
// peak 1 at 0.25 (a >= 0) or 0.5.
float toneWeightCos(float a, float t);
float toneWeightQuad(float a, float t);
// Smoothstep ramps: 0 then up to 1 over width from start; a window of (start, end) with edges
// of width; 1 then down to 0 at end.
float smoothRampUp(float x, float start, float width);
float smoothWindow(float x, float start, float end, float width);
float smoothRampDown(float x, float end, float width);

} // namespace Orvex::Document::Color
