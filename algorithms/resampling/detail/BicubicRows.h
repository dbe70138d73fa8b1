#pragma once
// The row kernel of the supersampled transform's fast path: one row of a destination tile whose
// source block is opaque and inside the source, positions stepped by addition, 16 unclamped taps
// per channel without weighting or coverage. A position that falls on a buffer sample (fractions
// 0, as a shift by whole pixels gives) takes that sample, which is what the 16 taps sum to. The
// SSE2 form (8-bit destinations, at most four channels) gives the same bytes as its portable twin;
// the transform picks one when it starts. Internal to resampling; stateless.

#include "algorithms/resampling/detail/BicubicKernel.h"
#include "algorithms/resampling/detail/ResampleCommon.h"
#include "algorithms/resampling/detail/SteppedRow.h"

#include <cstdint>

namespace Orvex {
namespace DataStorage {
namespace Detail {

constexpr int kMaxBicubicChannels = 16;

// The block as floats; the buffer holds at least 4 floats beyond its last pixel.
template <typename T>
using BicubicRow = SteppedRow<T, float, kMaxBicubicChannels>;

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
    floorCell(bufferCoordinate(px, r.left, r.gx), bufferCoordinate(py, r.top, r.gy), ix, iy, tx, ty);
    ix = ix < 1 ? 1 : (ix > r.w - 3 ? r.w - 3 : ix);
    iy = iy < 1 ? 1 : (iy > r.h - 3 ? r.h - 3 : iy);
}

} // namespace Detail
} // namespace DataStorage
} // namespace Orvex
