#pragma once
// The SSE2 pieces of the bilinear fast-path rows (BilinearRows.h), shared by the SSE2 row and the
// AVX2 row, which inline them: every lane computes the portable form's single-precision
// operations in its order. Internal to the bilinear rows.

#include "algorithms/resampling/detail/BilinearRows.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>

namespace Orvex {
namespace DataStorage {
namespace Detail {
namespace BilinearSse2 {

// Inlined into the AVX2 row as well, whose compiler target is wider than these functions' own.
#define ORVEX_ROW_INLINE inline __attribute__((always_inline))

// The interpolated pixel at p (its right neighbour N samples on, the row below `below` on), in
// the portable form's order of operations: ((w00 * a + w10 * b) + w01 * c) + w11 * d. Each row
// pair comes from one 8-byte load (for three channels two bytes beyond the pair are read, within
// the buffer's slack); lane 3 is meaningless for three channels.
template <int N>
inline __m128 interpolate(const uint8_t* p, size_t below, __m128 w00, __m128 w10, __m128 w01, __m128 w11,
                          __m128i zero)
{
    const __m128i top = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
    const __m128i bottom = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + below)), zero);
    const __m128 a = _mm_cvtepi32_ps(_mm_unpacklo_epi16(top, zero));
    const __m128 c = _mm_cvtepi32_ps(_mm_unpacklo_epi16(bottom, zero));
    __m128 b, d;
    if (N == 4) {
        b = _mm_cvtepi32_ps(_mm_unpackhi_epi16(top, zero));
        d = _mm_cvtepi32_ps(_mm_unpackhi_epi16(bottom, zero));
    } else {
        b = _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_srli_si128(top, 6), zero));
        d = _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_srli_si128(bottom, 6), zero));
    }
    __m128 v = _mm_add_ps(_mm_mul_ps(w00, a), _mm_mul_ps(w10, b));
    v = _mm_add_ps(v, _mm_mul_ps(w01, c));
    return _mm_add_ps(v, _mm_mul_ps(w11, d));
}

// v + 0.5 truncated: with the saturating packs below, the portable rounding and clamp (NaN gives 0).
inline __m128i rounded(__m128 v)
{
    return _mm_cvttps_epi32(_mm_add_ps(v, _mm_set1_ps(0.5f)));
}

// bufferCoordinate of four positions at once (two pairs of doubles), the same double operations
// rounded to single precision the same way.
inline __m128 bufferCoordinates(__m128d a, __m128d b, int origin, int g)
{
    const __m128d o = _mm_set1_pd(double(origin)), half = _mm_set1_pd(0.5);
    if (g > 1) {
        const __m128d gd = _mm_set1_pd(double(g));
        a = _mm_div_pd(_mm_sub_pd(_mm_sub_pd(a, half), o), gd);
        b = _mm_div_pd(_mm_sub_pd(_mm_sub_pd(b, half), o), gd);
    } else {
        a = _mm_sub_pd(_mm_sub_pd(a, half), o);
        b = _mm_sub_pd(_mm_sub_pd(b, half), o);
    }
    return _mm_movelh_ps(_mm_cvtpd_ps(a), _mm_cvtpd_ps(b));
}

// v limited to lo..hi per 32-bit lane (SSE2 has no integer minimum).
inline __m128i clampLanes(__m128i v, __m128i lo, __m128i hi)
{
    const __m128i below = _mm_cmplt_epi32(v, lo);
    v = _mm_or_si128(_mm_and_si128(below, lo), _mm_andnot_si128(below, v));
    const __m128i above = _mm_cmpgt_epi32(v, hi);
    return _mm_or_si128(_mm_and_si128(above, hi), _mm_andnot_si128(above, v));
}

// Group g (four bytes) of v as four floats.
template <int G>
inline __m128 group(__m128i v, __m128i zero)
{
    const __m128i half = (G & 2) ? _mm_unpackhi_epi8(v, zero) : _mm_unpacklo_epi8(v, zero);
    return _mm_cvtepi32_ps((G & 1) ? _mm_unpackhi_epi16(half, zero) : _mm_unpacklo_epi16(half, zero));
}

// Sample s of four pixels' 8-byte rows (s < 8) as four floats, one pixel per lane.
template <int S>
inline __m128 sample(__m128i lo, __m128i hi, __m128i zero)
{
    return group<S & 3>(S < 4 ? lo : hi, zero);
}

// The rows at q[0..3] regrouped by sample: lo holds samples 0..3 of the four pixels (four bytes
// per sample, one per pixel), hi samples 4..7.
inline void regroup(const uint8_t* const* q, size_t offset, __m128i& lo, __m128i& hi)
{
    auto row = [&](int u) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(q[u] + offset)); };
    const __m128i u01 = _mm_unpacklo_epi8(row(0), row(1)), u23 = _mm_unpacklo_epi8(row(2), row(3));
    lo = _mm_unpacklo_epi16(u01, u23);
    hi = _mm_unpackhi_epi16(u01, u23);
}

// Channel C of four pixels in the portable form's order ((w00 a + w10 b) + w01 c) + w11 d,
// rounded like rounded().
template <int N, int C>
inline __m128i channel(const __m128i (&t)[2], const __m128i (&b)[2], __m128 w00, __m128 w10, __m128 w01,
                       __m128 w11, __m128i zero)
{
    __m128 v = _mm_add_ps(_mm_mul_ps(w00, sample<C>(t[0], t[1], zero)), _mm_mul_ps(w10, sample<N + C>(t[0], t[1], zero)));
    v = _mm_add_ps(v, _mm_mul_ps(w01, sample<C>(b[0], b[1], zero)));
    return rounded(_mm_add_ps(v, _mm_mul_ps(w11, sample<N + C>(b[0], b[1], zero))));
}

// Four pixels of N bytes (cells at p[u], weights in lane u), C channels, in one pass per channel:
// the bytes of channel c for the four pixels in bytes 4c .. 4c + 3 of the result.
template <int N, int C>
inline __m128i fourPixels(const uint8_t* const* p, size_t below, __m128 w00, __m128 w10, __m128 w01, __m128 w11,
                          __m128i zero)
{
    __m128i t[2], b[2];
    regroup(p, 0, t[0], t[1]);
    regroup(p, below, b[0], b[1]);
    const __m128i c0 = channel<N, 0>(t, b, w00, w10, w01, w11, zero);
    const __m128i c1 = channel<N, 1>(t, b, w00, w10, w01, w11, zero);
    const __m128i c2 = channel<N, 2>(t, b, w00, w10, w01, w11, zero);
    const __m128i c3 = C == 4 ? channel<N, 3>(t, b, w00, w10, w01, w11, zero) : c2;
    return _mm_packus_epi16(_mm_packs_epi32(c0, c1), _mm_packs_epi32(c2, c3));
}

// The cells (ci, cj) of four pixels as addresses: colour + (cj stride + ci) N, in 64 bits.
template <int N>
inline void cellAddresses(const uint8_t* colour, __m128i ci, __m128i cj, __m128i stride, __m128i zero,
                          const uint8_t** p)
{
    __m128i even = _mm_add_epi64(_mm_mul_epu32(cj, stride), _mm_unpacklo_epi32(_mm_shuffle_epi32(ci, 0x08), zero));
    __m128i odd = _mm_add_epi64(_mm_mul_epu32(_mm_srli_epi64(cj, 32), stride),
                                _mm_unpacklo_epi32(_mm_shuffle_epi32(ci, 0x0d), zero));
    if (N == 4) {
        even = _mm_slli_epi64(even, 2);
        odd = _mm_slli_epi64(odd, 2);
    } else {
        even = _mm_add_epi64(even, _mm_slli_epi64(even, 1));
        odd = _mm_add_epi64(odd, _mm_slli_epi64(odd, 1));
    }
    p[0] = colour + _mm_cvtsi128_si64(even);
    p[1] = colour + _mm_cvtsi128_si64(odd);
    p[2] = colour + _mm_cvtsi128_si64(_mm_unpackhi_epi64(even, even));
    p[3] = colour + _mm_cvtsi128_si64(_mm_unpackhi_epi64(odd, odd));
}

// The same for blocks whose sides and row length in bytes fit in 15 bits: the cells clamped as
// 16-bit lanes (the signed saturation keeps every larger value beyond the bounds) and their
// offsets from one multiply-add by (N, N stride).
inline void smallCellAddresses(const uint8_t* colour, __m128i ti, __m128i tj, __m128i hi, __m128i factors,
                               const uint8_t** p)
{
    __m128i c = _mm_packs_epi32(ti, tj);
    c = _mm_min_epi16(_mm_max_epi16(c, _mm_setzero_si128()), hi);
    const __m128i offsets = _mm_madd_epi16(_mm_unpacklo_epi16(c, _mm_srli_si128(c, 8)), factors);
    p[0] = colour + _mm_cvtsi128_si32(offsets);
    p[1] = colour + _mm_cvtsi128_si32(_mm_shuffle_epi32(offsets, 1));
    p[2] = colour + _mm_cvtsi128_si32(_mm_shuffle_epi32(offsets, 2));
    p[3] = colour + _mm_cvtsi128_si32(_mm_shuffle_epi32(offsets, 3));
}


// One row's constants and its position, walked four pixels at a time by the same double
// additions as the portable form. Copies what it reads of the record, as the byte stores of the
// rows may alias it.
template <int N>
struct RowWalk
{
    ORVEX_ROW_INLINE explicit RowWalk(const BilinearRow<uint8_t>& r)
        : below(r.stride * N), hiX(_mm_set1_epi32(r.w - 2)), hiY(_mm_set1_epi32(r.h - 2)),
          stride(_mm_set1_epi32(int(uint32_t(r.stride)))),
          small(r.w <= 32767 && r.h <= 32767 && r.stride * N <= 32767),
          hi16(small ? _mm_set_epi16(short(r.h - 2), short(r.h - 2), short(r.h - 2), short(r.h - 2), short(r.w - 2),
                                     short(r.w - 2), short(r.w - 2), short(r.w - 2))
                     : _mm_setzero_si128()),
          factors(_mm_set1_epi32(int((uint32_t(r.stride * N) << 16) | uint32_t(N)))), pos(_mm_set_pd(r.y, r.x)),
          step(_mm_set_pd(r.dy, r.dx)), colour(r.colour), left(r.left), top(r.top), gx(r.gx), gy(r.gy)
    {
    }

    // The cells of fastCell for the next four pixels and their weights w00, w10, w01, w11 (lane u
    // for pixel u), the same operations lane by lane.
    ORVEX_ROW_INLINE void next4(const uint8_t** cells, __m128* weights)
    {
        const __m128i zero = _mm_setzero_si128();
        const __m128 one = _mm_set1_ps(1.f);
        const __m128d p0 = pos, p1 = _mm_add_pd(p0, step), p2 = _mm_add_pd(p1, step), p3 = _mm_add_pd(p2, step);
        pos = _mm_add_pd(p3, step);
        const __m128 sx = bufferCoordinates(_mm_unpacklo_pd(p0, p1), _mm_unpacklo_pd(p2, p3), left, gx);
        const __m128 sy = bufferCoordinates(_mm_unpackhi_pd(p0, p1), _mm_unpackhi_pd(p2, p3), top, gy);
        const __m128i ti = _mm_cvttps_epi32(sx), tj = _mm_cvttps_epi32(sy);
        const __m128 fx = _mm_sub_ps(sx, _mm_cvtepi32_ps(ti)), fy = _mm_sub_ps(sy, _mm_cvtepi32_ps(tj));
        const __m128 ux = _mm_sub_ps(one, fx), uy = _mm_sub_ps(one, fy);
        weights[0] = _mm_mul_ps(ux, uy);
        weights[1] = _mm_mul_ps(fx, uy);
        weights[2] = _mm_mul_ps(ux, fy);
        weights[3] = _mm_mul_ps(fx, fy);
        if (small)
            smallCellAddresses(colour, ti, tj, hi16, factors, cells);
        else
            cellAddresses<N>(colour, clampLanes(ti, zero, hiX), clampLanes(tj, zero, hiY), stride, zero, cells);
    }

    // Four pixels from next4's cells and weights, C channels stored at out[c] + k.
    template <int C>
    ORVEX_ROW_INLINE void store4(const uint8_t* const* cells, const __m128* weights, uint8_t* const* out, int k) const
    {
        const __m128i bytes =
            fourPixels<N, C>(cells, below, weights[0], weights[1], weights[2], weights[3], _mm_setzero_si128());
        for (int c = 0; c < C; ++c)
            std::memcpy(out[c] + k, reinterpret_cast<const char*>(&bytes) + 4 * c, 4);
    }

    // Pixels k .. r.count - 1 one at a time, from where next4 left the position.
    template <int C>
    void tail(const BilinearRow<uint8_t>& r, int k, uint8_t* const* out) const
    {
        const __m128i zero = _mm_setzero_si128();
        double px = _mm_cvtsd_f64(pos), py = _mm_cvtsd_f64(_mm_unpackhi_pd(pos, pos));
        for (; k < r.count; ++k, px += r.dx, py += r.dy) {
            size_t at;
            float fx, fy;
            fastCell(r, px, py, at, fx, fy);
            const __m128 w00 = _mm_set1_ps((1.f - fx) * (1.f - fy)), w10 = _mm_set1_ps(fx * (1.f - fy));
            const __m128 w01 = _mm_set1_ps((1.f - fx) * fy), w11 = _mm_set1_ps(fx * fy);
            const __m128i q = rounded(interpolate<N>(r.colour + at * N, below, w00, w10, w01, w11, zero));
            const uint32_t bytes = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(q, q), zero)));
            for (int c = 0; c < C; ++c)
                out[c][k] = uint8_t(bytes >> (8 * c));
        }
    }

    const size_t below;
    const __m128i hiX, hiY, stride;
    const bool small;
    const __m128i hi16, factors;
    __m128d pos;
    const __m128d step;
    const uint8_t* const colour;
    const int left, top, gx, gy;
};

// Pixels per chunk of a row: the cells and weights of a whole chunk come first, then its
// samples, so that each pass's chains are short enough for the processor to overlap groups.
constexpr int kRowChunk = 64;

} // namespace BilinearSse2
} // namespace Detail
} // namespace DataStorage
} // namespace Orvex
