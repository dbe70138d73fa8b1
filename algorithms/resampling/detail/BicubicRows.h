#pragma once
// The row kernel of the supersampled transform's fast path: one row of a destination tile whose
// source block is opaque and inside the source, positions stepped by addition, 16 unclamped taps
// per channel without weighting or coverage. A position that falls on a buffer sample (fractions
// 0, as a whole-block reduction gives) takes that sample, which is what the 16 taps sum to. The
// SSE2 form (8-bit destinations, at most four channels) gives the same bytes as its portable twin;
// the transform picks one when it starts. Internal to resampling; stateless.

#include "algorithms/resampling/detail/BicubicKernel.h"
#include "algorithms/resampling/detail/ResampleCommon.h"

#include <cstdint>

namespace Orvex {
namespace DataStorage {
namespace Detail {

constexpr int kMaxBicubicChannels = 16;

template <typename T>
struct BicubicRow
{
    // The tile's (reduced) source block as floats: n interleaved samples per pixel, rows rowLen
    // pixels apart, W x H pixels, its first pixel at source (left, top), blocks of bx x by when
    // reduced. The buffer holds at least 4 floats beyond its last pixel.
    const float* colour = nullptr;
    size_t rowLen = 0;
    int n = 0;
    int W = 0, H = 0;
    int left = 0, top = 0;
    int bx = 1, by = 1;
    // The first pixel's source position (image of its centre) and the step to the next pixel.
    double x = 0, y = 0, dx = 0, dy = 0;
    int count = 0;
    // Element of the row's first pixel in each destination channel's tile; consecutive pixels.
    T* out[kMaxBicubicChannels] = {};
};

template <typename T>
using BicubicRowKernel = void (*)(const BicubicRow<T>& row);

template <typename T>
void bicubicRowScalar(const BicubicRow<T>& row);
// SSE2 form: T = uint8_t, n <= 4.
void bicubicRowSSE2(const BicubicRow<uint8_t>& row);

// Cell and fractions of a stepped position; the cell kept where all 16 taps lie inside the buffer
// (the block's margin already does; this only guards rounding).
template <typename T>
inline void bicubicCell(const BicubicRow<T>& r, double px, double py, int& ix, int& iy, float& tx, float& ty)
{
    floorCell(bufferCoordinate(px, r.left, r.bx), bufferCoordinate(py, r.top, r.by), ix, iy, tx, ty);
    ix = ix < 1 ? 1 : (ix > r.W - 3 ? r.W - 3 : ix);
    iy = iy < 1 ? 1 : (iy > r.H - 3 ? r.H - 3 : iy);
}

} // namespace Detail
} // namespace DataStorage
} // namespace Orvex
