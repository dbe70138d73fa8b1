#pragma once
// The bilinear sampling rule that the channel and plane forms of the bilinear transform share: a
// destination pixel is sampled at the image of its centre in the source block of its tile (block
// averages when shrinking by 2 or more), with clamped taps and a coverage factor at the border of
// the source and, for a weighted source, tap weights scaled by the source's transparency.
// Internal to resampling; pure functions over caller-owned buffers, any thread.

#include "algorithms/resampling/detail/ResampleCommon.h"

#include <algorithm>
#include <cstddef>

namespace Orvex {
namespace DataStorage {
namespace Detail {

// What one call of a bilinear resampler knows about its transform.
struct BilinearGeometry
{
    tAffineTransform<double> toSource;
    BlockAnalysis blocks;  // gx, gy = blocks.bx, blocks.by; footprint = blocks.px, blocks.py
    int srcWidth = 0;
    int srcHeight = 0;
};

// The source samples of one destination tile: n interleaved channels, rows of stride pixels; the
// first (col 0, row 0) is source pixel (left, top), or its block when reduced. alpha, when set,
// holds one transparency sample per pixel in the same layout and weights every tap.
template <typename T>
struct BilinearBlock
{
    const T* colour = nullptr;
    const T* alpha = nullptr;
    int n = 1;
    size_t stride = 0;
    int left = 0, top = 0;
    int bw = 0, bh = 0;
};

// Block coordinates of a buffer coordinate: i = truncation toward zero, then corrected so that
// the fraction lies in [0, 1).
inline void splitCoordinate(float s, int& i, float& f)
{
    i = int(s);
    f = s - float(i);
    if (f < 0.f) {
        f += 1.f;
        --i;
    }
}

// The general rule for destination pixel (x, y). False when the pixel is not written (its
// position lies far outside, the weights vanish or no part of its footprint is inside the source);
// otherwise acc[k] holds the interpolated colour (divided by the summed weight when weighted) and
// a the pixel's opacity (summed weight times coverage; 1 for an interior unweighted pixel).
template <typename T>
bool bilinearGeneral(const BilinearGeometry& g, const BilinearBlock<T>& b, int x, int y, float* acc, float& a)
{
    const int gx = g.blocks.bx, gy = g.blocks.by;
    const DPoint s = g.toSource.map(DPoint(x + 0.5, y + 0.5));
    if (!(s.x >= -gx && s.x <= g.srcWidth + gx && s.y >= -gy && s.y <= g.srcHeight + gy))
        return false;
    int i, j;
    float fx, fy;
    splitCoordinate(bufferCoordinate(s.x, b.left, gx), i, fx);
    splitCoordinate(bufferCoordinate(s.y, b.top, gy), j, fy);
    if (i < -1 || i > b.bw || j < -1 || j > b.bh)
        return false;
    float w00 = (1.f - fx) * (1.f - fy), w10 = fx * (1.f - fy), w01 = (1.f - fx) * fy, w11 = fx * fy;
    const bool interior = i >= 0 && i < b.bw - 1 && j >= 0 && j < b.bh - 1;
    int c0 = i, c1 = i + 1, r0 = j, r1 = j + 1;
    if (!interior) {
        c0 = std::min(std::max(c0, 0), b.bw - 1);
        c1 = std::min(std::max(c1, 0), b.bw - 1);
        r0 = std::min(std::max(r0, 0), b.bh - 1);
        r1 = std::min(std::max(r1, 0), b.bh - 1);
    }
    const size_t p00 = size_t(r0) * b.stride + size_t(c0), p10 = size_t(r0) * b.stride + size_t(c1);
    const size_t p01 = size_t(r1) * b.stride + size_t(c0), p11 = size_t(r1) * b.stride + size_t(c1);
    float wsum = 1.f;
    if (b.alpha) {
        w00 *= float(b.alpha[p00]) / Sample<T>::max;
        w10 *= float(b.alpha[p10]) / Sample<T>::max;
        w01 *= float(b.alpha[p01]) / Sample<T>::max;
        w11 *= float(b.alpha[p11]) / Sample<T>::max;
        wsum = w00 + w10 + w01 + w11;
    }
    const size_t n = size_t(b.n);
    for (size_t k = 0; k < n; ++k)
        acc[k] = w00 * float(b.colour[p00 * n + k]) + w10 * float(b.colour[p10 * n + k]) +
                 w01 * float(b.colour[p01 * n + k]) + w11 * float(b.colour[p11 * n + k]);
    float coverage = 1.f;
    if (!interior) {
        double px = g.blocks.px, py = g.blocks.py;
        if (g.blocks.projective) {
            const DPoint right = g.toSource.map(DPoint(x + 1.5, y + 0.5));
            const DPoint down = g.toSource.map(DPoint(x + 0.5, y + 1.5));
            px = std::min(1.0, std::hypot(right.x - s.x, right.y - s.y));
            py = std::min(1.0, std::hypot(down.x - s.x, down.y - s.y));
        }
        coverage = insideFraction(s.x, px, g.srcWidth) * insideFraction(s.y, py, g.srcHeight);
    }
    if (!(wsum > 1e-5f) || !(coverage > 0.f))
        return false;
    if (b.alpha)
        for (size_t k = 0; k < n; ++k)
            acc[k] /= wsum;
    a = wsum * coverage;
    return true;
}

// fill * (1 - a) + a * v; an opaque pixel takes v itself.
inline float blendOverFill(float fill, float v, float a)
{
    return a == 1.f ? v : fill * (1.f - a) + a * v;
}

} // namespace Detail
} // namespace DataStorage
} // namespace Orvex
