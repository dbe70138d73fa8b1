#pragma once
// The row kernel of the bilinear plane transform's fast path: one row of a destination tile whose
// whole source block is opaque and inside the source, positions stepped by addition, no tests, no
// weighting, no coverage. The SSE2 form (8-bit samples, three or four interleaved channels) gives
// the same bytes as its portable twin; the plane transform picks one when it starts.
// Internal to resampling; stateless.

#include "algorithms/resampling/detail/BilinearSampling.h"

#include <cstdint>

namespace Orvex {
namespace DataStorage {
namespace Detail {

constexpr int kMaxBilinearChannels = 12;

template <typename T>
struct BilinearRow
{
    // The tile's source block: n interleaved samples per pixel, stride pixels per row, bw x bh
    // pixels, its first pixel at source (left, top), blocks of gx x gy when reduced. With three
    // 8-bit channels the buffer holds at least 4 bytes beyond its last pixel.
    const T* colour = nullptr;
    size_t stride = 0;
    int n = 0;
    int bw = 0, bh = 0;
    int left = 0, top = 0;
    int gx = 1, gy = 1;
    // The first pixel's source position (image of its centre) and the step to the next pixel.
    double x = 0, y = 0, dx = 0, dy = 0;
    int count = 0;
    // Element of the row's first pixel in each destination channel's tile; consecutive pixels.
    T* out[kMaxBilinearChannels] = {};
};

template <typename T>
using BilinearRowKernel = void (*)(const BilinearRow<T>& row);

// Portable form, every sample type and channel count.
template <typename T>
void bilinearRowScalar(const BilinearRow<T>& row);
// SSE2 form: T = uint8_t, n = 3 or 4.
void bilinearRowSSE2(const BilinearRow<uint8_t>& row);

// The buffer cell and fractions of a stepped position, the cell kept inside [0, bw - 2] x
// [0, bh - 2] (the block's margin already does; this only guards rounding).
template <typename T>
inline void fastCell(const BilinearRow<T>& r, double px, double py, size_t& at, float& fx, float& fy)
{
    const float sx = bufferCoordinate(px, r.left, r.gx), sy = bufferCoordinate(py, r.top, r.gy);
    int i = int(sx), j = int(sy);
    fx = sx - float(i);
    fy = sy - float(j);
    i = i < 0 ? 0 : (i > r.bw - 2 ? r.bw - 2 : i);
    j = j < 0 ? 0 : (j > r.bh - 2 ? r.bh - 2 : j);
    at = size_t(j) * r.stride + size_t(i);
}

} // namespace Detail
} // namespace DataStorage
} // namespace Orvex
