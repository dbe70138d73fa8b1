// The AVX2 form of the bilinear fast-path rows for 8-bit samples: eight pixels a step, each
// 128-bit half of a register holding four of them exactly as the SSE2 form does, so every lane
// computes the portable form's single-precision operations in its order. Only the functions
// marked for AVX2 use its instructions (no fused multiply-add), so the file builds for any x86-64
// and the form is picked at run time.

#include "algorithms/resampling/detail/BilinearRows.h"
#include "algorithms/resampling/detail/BilinearRowsSse2.h"

#include <algorithm>
#include <immintrin.h>

#define ORVEX_AVX2 __attribute__((target("avx2")))

namespace Orvex {
namespace DataStorage {
namespace Detail {

namespace {

using namespace BilinearSse2;

ORVEX_AVX2 inline __m256i halves(__m128i lo, __m128i hi)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
}

ORVEX_AVX2 inline __m256 halves(__m128 lo, __m128 hi)
{
    return _mm256_insertf128_ps(_mm256_castps128_ps256(lo), hi, 1);
}

// Sample s (s < 8) of the regrouped rows as eight floats: within each half as sample<S>.
template <int S>
ORVEX_AVX2 inline __m256 sample8(__m256i lo, __m256i hi, __m256i zero)
{
    const __m256i v = S < 4 ? lo : hi;
    const __m256i half = (S & 2) ? _mm256_unpackhi_epi8(v, zero) : _mm256_unpacklo_epi8(v, zero);
    return _mm256_cvtepi32_ps((S & 1) ? _mm256_unpackhi_epi16(half, zero) : _mm256_unpacklo_epi16(half, zero));
}

// Channel C of eight pixels, as channel<N, C> and rounded() do for four.
template <int N, int C>
ORVEX_AVX2 inline __m256i channel8(const __m256i (&t)[2], const __m256i (&b)[2], const __m256 (&w)[4], __m256i zero)
{
    __m256 v = _mm256_add_ps(_mm256_mul_ps(w[0], sample8<C>(t[0], t[1], zero)),
                             _mm256_mul_ps(w[1], sample8<N + C>(t[0], t[1], zero)));
    v = _mm256_add_ps(v, _mm256_mul_ps(w[2], sample8<C>(b[0], b[1], zero)));
    v = _mm256_add_ps(v, _mm256_mul_ps(w[3], sample8<N + C>(b[0], b[1], zero)));
    return _mm256_cvttps_epi32(_mm256_add_ps(v, _mm256_set1_ps(0.5f)));
}

// Eight pixels from two groups of next4's cells and weights, C channels stored at out[c] + k.
template <int N, int C>
ORVEX_AVX2 inline void store8(const uint8_t* const* cells, const __m128* weights, size_t below,
                              uint8_t* const* out, int k)
{
    const __m256i zero = _mm256_setzero_si256();
    __m128i t0[2], t1[2], b0[2], b1[2];
    regroup(cells, 0, t0[0], t0[1]);
    regroup(cells + 4, 0, t1[0], t1[1]);
    regroup(cells, below, b0[0], b0[1]);
    regroup(cells + 4, below, b1[0], b1[1]);
    const __m256i t[2] = {halves(t0[0], t1[0]), halves(t0[1], t1[1])};
    const __m256i b[2] = {halves(b0[0], b1[0]), halves(b0[1], b1[1])};
    const __m256 w[4] = {halves(weights[0], weights[4]), halves(weights[1], weights[5]),
                         halves(weights[2], weights[6]), halves(weights[3], weights[7])};
    const __m256i c0 = channel8<N, 0>(t, b, w, zero);
    const __m256i c1 = channel8<N, 1>(t, b, w, zero);
    const __m256i c2 = channel8<N, 2>(t, b, w, zero);
    const __m256i c3 = C == 4 ? channel8<N, 3>(t, b, w, zero) : c2;
    // Per half: the four bytes of channel c of its four pixels at 4c.
    const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(c0, c1), _mm256_packs_epi32(c2, c3));
    const __m128i lo = _mm256_castsi256_si128(bytes), hi = _mm256_extracti128_si256(bytes, 1);
    // Channels 0 and 1 (then 2 and 3) of all eight pixels, eight bytes each.
    const __m128i first = _mm_unpacklo_epi32(lo, hi), second = _mm_unpackhi_epi32(lo, hi);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out[0] + k), first);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out[1] + k), _mm_unpackhi_epi64(first, first));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out[2] + k), second);
    if (C == 4)
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out[3] + k), _mm_unpackhi_epi64(second, second));
}

template <int N, int C>
ORVEX_AVX2 void rowAVX2(const BilinearRow<uint8_t>& r)
{
    RowWalk<N> walk(r);
    uint8_t* const out[4] = {r.out[0], r.out[1], r.out[2], C == 4 ? r.out[3] : nullptr};
    const int count = r.count;
    const uint8_t* cells[kRowChunk];
    __m128 weights[kRowChunk];
    int k = 0;
    while (k + 4 <= count) {
        const int end = k + std::min(kRowChunk, (count - k) & ~3);
        for (int g = 0; g < end - k; g += 4)
            walk.next4(cells + g, weights + g);
        int g = 0;
        for (; k + 8 <= end; g += 8, k += 8)
            store8<N, C>(cells + g, weights + g, walk.below, out, k);
        if (k < end) {
            walk.template store4<C>(cells + g, weights + g, out, k);
            k += 4;
        }
    }
    walk.template tail<C>(r, k, out);
}

} // namespace

void bilinearRowAVX2(const BilinearRow<uint8_t>& r)
{
    if (r.n == 4)
        rowAVX2<4, 4>(r);
    else if (r.pixel == 4)
        rowAVX2<4, 3>(r);
    else
        rowAVX2<3, 3>(r);
}

} // namespace Detail
} // namespace DataStorage
} // namespace Orvex
