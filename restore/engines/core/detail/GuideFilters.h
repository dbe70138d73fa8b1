#pragma once

// The two float filters with which PentimoreCore builds its fill-order guides over the
// work area: a recursive Gaussian for the confidence of a pixel's neighbourhood, and a smoothed
// gradient whose squared magnitude rates the structure around a pixel.
//
// Images are w x h floats, row-major, rows back to back. Both run on the calling thread and
// allocate only what the call needs; sizes below 1 do nothing.

#include <cstddef>
#include <cstdint>

namespace Orvex {
namespace DataStorage {

// In place: the Young / van Vliet recursive Gaussian of sigma along the rows into scratch (w x h
// floats), then along the columns back into image. Single precision, edges started from the end
// samples. sigma <= 0 leaves the image alone.
void recursiveGaussian(float sigma, float* image, float* scratch, int w, int h);

// The same, its lines on the job pool: rows in bands, then columns in bands. Each line is
// filtered on its own, so the result is recursiveGaussian's bit for bit at any thread count.
void recursiveGaussianPooled(float sigma, float* image, float* scratch, int w, int h);

// The same filter of the w x h image that is 0 where mask equals zeroValue and 1 elsewhere,
// evaluated only over [x0, x1] x [y0, y1] (inclusive, inside the image) into out (row stride
// outStride floats): bit for bit what recursiveGaussian gives there, at the cost of one row per
// row holding zeroValue plus the box's columns, since every other row is the same constant row.
void recursiveGaussianOfMask(float sigma, const std::uint8_t* mask, std::uint8_t zeroValue, int w, int h, int x0,
                             int x1, int y0, int y1, float* out, std::ptrdiff_t outStride);

// The same where mask covers only the rectangle [mx0, mx0 + mw) x [my0, my0 + mh) of the image
// (maskStride bytes a row) and every pixel outside it differs from zeroValue: for a mask whose
// zeroValue pixels all lie in that rectangle, the whole mask need not be held.
void recursiveGaussianOfMaskPart(float sigma, const std::uint8_t* mask, std::ptrdiff_t maskStride,
                                 std::uint8_t zeroValue, int w, int h, int mx0, int my0, int mw, int mh, int x0,
                                 int x1, int y0, int y1, float* out, std::ptrdiff_t outStride);

// energy = gx^2 + gy^2 of the image smoothed and differentiated with the unnormalised taps
// g(i) = exp(-i^2 / 0.72), d(i) = -i g(i) / 0.36, i = 0..2, coordinates clamped to the image.
void gradientEnergy(const float* image, float* energy, int w, int h);

// The same where only the pixels with a non-zero known byte hold meaningful values: along each
// row and each column, the taps of a known pixel are clamped to its run of known pixels just as
// they are clamped to the image's edge, so nothing an unknown pixel holds reaches the energy;
// unknown pixels get 0. Pixels whose runs reach 4 pixels both ways get what gradientEnergy gives.
void gradientEnergyOfKnown(const float* image, const std::uint8_t* known, float* energy, int w, int h);

// gradientEnergyOfKnown of the luminance of an 8-bit RGB image (three bytes a pixel, rows back to
// back): 0.299 R + 0.587 G + 0.114 B, or the first byte when grey. The luminance is made a band
// of rows at a time (with the rows the taps reach), so it is never held whole; the energy is bit
// for bit that of the whole luminance image.
void gradientEnergyOfKnownRgb8(const std::uint8_t* rgb, bool grey, const std::uint8_t* known, float* energy, int w,
                               int h);

// The same over the rectangle [ex, ex + ew) x [ey, ey + eh) of the image only (inside it), into
// energy with ew floats a row.
void gradientEnergyOfKnownRgb8Part(const std::uint8_t* rgb, bool grey, const std::uint8_t* known, int w, int h,
                                   int ex, int ey, int ew, int eh, float* energy);

// The energy of pixel (x, y) exactly as gradientEnergyOfKnownRgb8 gives it, from the pixels its
// taps reach (4 along its row and its column): for asking one pixel when the whole is not kept.
float gradientEnergyOfKnownAt(const std::uint8_t* rgb, bool grey, const std::uint8_t* known, int w, int h, int x,
                              int y);

// The luminance of one pixel as gradientEnergyOfKnownRgb8 takes it.
inline float rgb8Luminance(const std::uint8_t* p, bool grey)
{
    return grey ? float(p[0]) : 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2];
}

} // namespace DataStorage
} // namespace Orvex
