// The fast-path rows of the bilinear plane transform (BilinearRows.h): the portable form and the
// SSE2 form for 8-bit samples, which interpolates the interleaved channels of one pixel in one
// register with the same single-precision operations in the same order.

#include "algorithms/resampling/detail/BilinearRows.h"

#include <cstring>
#include <emmintrin.h>

namespace Orvex {
namespace DataStorage {
namespace Detail {

template <typename T>
void bilinearRowScalar(const BilinearRow<T>& r)
{
    const size_t n = size_t(r.n);
    const size_t below = r.stride * n;
    double px = r.x, py = r.y;
    for (int k = 0; k < r.count; ++k, px += r.dx, py += r.dy) {
        size_t at;
        float fx, fy;
        fastCell(r, px, py, at, fx, fy);
        const float w00 = (1.f - fx) * (1.f - fy), w10 = fx * (1.f - fy), w01 = (1.f - fx) * fy, w11 = fx * fy;
        const T* p = r.colour + at * n;
        for (size_t c = 0; c < n; ++c) {
            const float v =
                w00 * float(p[c]) + w10 * float(p[n + c]) + w01 * float(p[below + c]) + w11 * float(p[below + n + c]);
            r.out[c][k] = toSample<T>(v, false);
        }
    }
}

template void bilinearRowScalar<uint8_t>(const BilinearRow<uint8_t>&);
template void bilinearRowScalar<uint16_t>(const BilinearRow<uint16_t>&);
template void bilinearRowScalar<float>(const BilinearRow<float>&);

namespace {

// The interpolated pixel at p (its right neighbour N samples on, the row below `below` on), in
// the portable form's order of operations: ((w00 * a + w10 * b) + w01 * c) + w11 * d. Each row
// pair comes from one 8-byte load (for three channels two bytes beyond the pair are read, within
// the buffer's slack); lane 3 is meaningless for three channels.
template <int N>
inline __m128 interpolate(const uint8_t* p, size_t below, float fx, float fy, __m128i zero)
{
    const __m128 w00 = _mm_set1_ps((1.f - fx) * (1.f - fy)), w10 = _mm_set1_ps(fx * (1.f - fy));
    const __m128 w01 = _mm_set1_ps((1.f - fx) * fy), w11 = _mm_set1_ps(fx * fy);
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

template <int N>
void rowSSE2(const BilinearRow<uint8_t>& r)
{
    const size_t below = r.stride * N;
    const __m128i zero = _mm_setzero_si128();
    uint8_t* out[4] = {r.out[0], r.out[1], r.out[2], N == 4 ? r.out[3] : nullptr};
    double px = r.x, py = r.y;
    int k = 0;
    // Four pixels at a time: their samples transposed so that each channel gets one 4-byte store.
    for (; k + 4 <= r.count; k += 4) {
        __m128i q[4];
        for (int u = 0; u < 4; ++u, px += r.dx, py += r.dy) {
            size_t at;
            float fx, fy;
            fastCell(r, px, py, at, fx, fy);
            q[u] = rounded(interpolate<N>(r.colour + at * N, below, fx, fy, zero));
        }
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(q[0], q[1]), _mm_packs_epi32(q[2], q[3]));
        const __m128i x = _mm_unpacklo_epi8(bytes, _mm_srli_si128(bytes, 8));
        const __m128i y = _mm_unpacklo_epi8(x, _mm_srli_si128(x, 8));
        alignas(16) uint32_t lanes[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), y);
        for (int c = 0; c < N; ++c)
            std::memcpy(out[c] + k, &lanes[c], 4);
    }
    for (; k < r.count; ++k, px += r.dx, py += r.dy) {
        size_t at;
        float fx, fy;
        fastCell(r, px, py, at, fx, fy);
        const __m128i q = rounded(interpolate<N>(r.colour + at * N, below, fx, fy, zero));
        const uint32_t bytes = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(q, q), zero)));
        for (int c = 0; c < N; ++c)
            out[c][k] = uint8_t(bytes >> (8 * c));
    }
}

} // namespace

void bilinearRowSSE2(const BilinearRow<uint8_t>& r)
{
    if (r.n == 4)
        rowSSE2<4>(r);
    else
        rowSSE2<3>(r);
}

} // namespace Detail
} // namespace DataStorage
} // namespace Orvex
