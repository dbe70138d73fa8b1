// The fast-path rows of the supersampled transform (BicubicRows.h): the portable form, and the
// SSE2 form for 8-bit destinations, which sums the 16 taps of up to four interleaved channels in
// one register with the same single-precision operations in the same order.

#include "algorithms/resampling/detail/BicubicRows.h"

#include <emmintrin.h>

namespace Orvex {
namespace DataStorage {
namespace Detail {

// Takes r.count samples along a line through the source. The position is accumulated in double by
// adding dx and dy, and bicubicRowSSE2 steps the same way, so both forms land in the same cells
// with the same fractions.
template <typename T>
void bicubicRowScalar(const BicubicRow<T>& r)
{
    const size_t n = size_t(r.n);
    const size_t rowStep = r.stride * n;
    double px = r.x, py = r.y;
    for (int k = 0; k < r.count; ++k, px += r.dx, py += r.dy) {
        int ix, iy;
        float tx, ty;
        bicubicCell(r, px, py, ix, iy, tx, ty);
        // A position exactly on a source pixel is copied without forming weights or touching the 4
        // x 4 neighbourhood.
        if (tx == 0.f && ty == 0.f) {
            const float* p = r.colour + size_t(iy) * rowStep + size_t(ix) * n;
            for (size_t c = 0; c < n; ++c)
                r.out[c][k] = toSample<T>(p[c], true);
            continue;
        }
        float wx[4], wy[4], w[16];
        keysWeights(tx, wx);
        keysWeights(ty, wy);
        outerWeights(wx, wy, w);
        // Top left of the 16 taps, one row and one column before the cell: with n = 3, stride 10,
        // ix = 4 and iy = 2 it is float 1 * 30 + 3 * 3 = 39. Interpolated cells therefore need ix
        // and iy of at least 1.
        const float* p = r.colour + size_t(iy - 1) * rowStep + size_t(ix - 1) * n;
        for (size_t c = 0; c < n; ++c)
            r.out[c][k] = toSample<T>(taps16(p + c, n, rowStep, w), true);
    }
}

template void bicubicRowScalar<uint8_t>(const BicubicRow<uint8_t>&);
template void bicubicRowScalar<uint16_t>(const BicubicRow<uint16_t>&);
template void bicubicRowScalar<float>(const BicubicRow<float>&);

// Each load takes four floats whatever n is, so n may be at most 4, and with fewer channels the
// buffer needs 4 - n readable floats after the last pixel loaded.
void bicubicRowSSE2(const BicubicRow<uint8_t>& r)
{
    const size_t n = size_t(r.n);
    const size_t rowStep = r.stride * n;
    // zero has to stay the second operand of the maximum below: _mm_max_ps returns that operand
    // when the other is NaN.
    const __m128 half = _mm_set1_ps(0.5f), zero = _mm_setzero_ps(), top = _mm_set1_ps(255.f);
    double px = r.x, py = r.y;
    for (int k = 0; k < r.count; ++k, px += r.dx, py += r.dy) {
        int ix, iy;
        float tx, ty;
        bicubicCell(r, px, py, ix, iy, tx, ty);
        __m128 v;
        if (tx == 0.f && ty == 0.f) {
            v = _mm_loadu_ps(r.colour + size_t(iy) * rowStep + size_t(ix) * n);
        } else {
            float wx[4], wy[4], w[16];
            keysWeights(tx, wx);
            keysWeights(ty, wy);
            outerWeights(wx, wy, w);
            const float* p = r.colour + size_t(iy - 1) * rowStep + size_t(ix - 1) * n;
            __m128 rows[4];
            for (int q = 0; q < 4; ++q, p += rowStep) {
                __m128 s = _mm_mul_ps(_mm_set1_ps(w[q * 4]), _mm_loadu_ps(p));
                s = _mm_add_ps(s, _mm_mul_ps(_mm_set1_ps(w[q * 4 + 1]), _mm_loadu_ps(p + n)));
                s = _mm_add_ps(s, _mm_mul_ps(_mm_set1_ps(w[q * 4 + 2]), _mm_loadu_ps(p + 2 * n)));
                rows[q] = _mm_add_ps(s, _mm_mul_ps(_mm_set1_ps(w[q * 4 + 3]), _mm_loadu_ps(p + 3 * n)));
            }
            // Float addition is not associative, so this pairing of the row sums is part of the
            // result.
            v = _mm_add_ps(_mm_add_ps(rows[0], rows[1]), _mm_add_ps(rows[2], rows[3]));
        }
        // v + 0.5 limited to 0..255 (NaN to 0) and truncated: the portable conversion.
        const __m128i q = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(_mm_add_ps(v, half), zero), top));
        // The values are already within 0..255, so neither saturating pack alters them; the low
        // four bytes end up as channels 0 to 3.
        const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(q, q), q);
        uint32_t bytes = uint32_t(_mm_cvtsi128_si32(packed));
        for (size_t c = 0; c < n; ++c, bytes >>= 8)
            r.out[c][k] = uint8_t(bytes);
    }
}

} // namespace Detail
} // namespace DataStorage
} // namespace Orvex
