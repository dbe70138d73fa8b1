#pragma once
// The row kernel of the bilinear plane transform's fast path: one row of a destination tile whose
// whole source block is opaque and inside the source, positions stepped by addition, no tests, no
// weighting, no coverage. The SSE2 form (8-bit samples, three or four interleaved channels) gives
// the same bytes as its portable twin, as does the AVX2 form; the plane transform picks one when
// it starts.
// Internal to resampling; stateless.

#include "algorithms/resampling/detail/BilinearSampling.h"
#include "algorithms/resampling/detail/SteppedRow.h"

#include <cstdint>

namespace Orvex {
namespace DataStorage {
namespace Detail {

constexpr int kMaxBilinearChannels = 12;

// With three 8-bit channels the buffer holds at least 4 bytes beyond its last pixel.
template <typename T>
using BilinearRow = SteppedRow<T, T, kMaxBilinearChannels>;

template <typename T>
using BilinearRowKernel = void (*)(const BilinearRow<T>& row);

// Portable form, every sample type and channel count.
template <typename T>
void bilinearRowScalar(const BilinearRow<T>& row);
// SSE2 form: T = uint8_t, n = 3 or 4; three channels also as pixels padded to four bytes (pixel 4).
void bilinearRowSSE2(const BilinearRow<uint8_t>& row);
// AVX2 form of the same, the same bytes; only where cpuHasAVX2().
void bilinearRowAVX2(const BilinearRow<uint8_t>& row);

// The buffer cell and fractions of a stepped position, the cell kept inside [0, w - 2] x
// [0, h - 2] (the block's margin already does; this only guards rounding).
template <typename T>
inline void fastCell(const BilinearRow<T>& r, double px, double py, size_t& at, float& fx, float& fy)
{
    const float sx = bufferCoordinate(px, r.left, r.gx), sy = bufferCoordinate(py, r.top, r.gy);
    int i = int(sx), j = int(sy);
    fx = sx - float(i);
    fy = sy - float(j);
    i = i < 0 ? 0 : (i > r.w - 2 ? r.w - 2 : i);
    j = j < 0 ? 0 : (j > r.h - 2 ? r.h - 2 : j);
    at = size_t(j) * r.stride + size_t(i);
}

} // namespace Detail
} // namespace DataStorage
} // namespace Orvex
