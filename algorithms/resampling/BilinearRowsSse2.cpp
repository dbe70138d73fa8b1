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
            const float v = w00 * float(p[c]) + w10 * float(p[n + c]) + w01 * float(p[below + c]) +
                            w11 * float(p[below + n + c]);
            r.out[c][k] = toSample<T>(v, false);
        }
    }
}

template void bilinearRowScalar<uint8_t>(const BilinearRow<uint8_t>&);
template void bilinearRowScalar<uint16_t>(const BilinearRow<uint16_t>&);
template void bilinearRowScalar<float>(const BilinearRow<float>&);

namespace {

inline __m128 pixelToFloat(const uint8_t* p, __m128i zero)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(v), zero), zero));
}

} // namespace

void bilinearRowSSE2(const BilinearRow<uint8_t>& r)
{
    const size_t n = size_t(r.n);
    const size_t below = r.stride * n;
    const __m128i zero = _mm_setzero_si128();
    const __m128 half = _mm_set1_ps(0.5f);
    uint8_t* o0 = r.out[0];
    uint8_t* o1 = r.out[1];
    uint8_t* o2 = r.out[2];
    uint8_t* o3 = n == 4 ? r.out[3] : nullptr;
    double px = r.x, py = r.y;
    for (int k = 0; k < r.count; ++k, px += r.dx, py += r.dy) {
        size_t at;
        float fx, fy;
        fastCell(r, px, py, at, fx, fy);
        const __m128 w00 = _mm_set1_ps((1.f - fx) * (1.f - fy)), w10 = _mm_set1_ps(fx * (1.f - fy));
        const __m128 w01 = _mm_set1_ps((1.f - fx) * fy), w11 = _mm_set1_ps(fx * fy);
        const uint8_t* p = r.colour + at * n;
        // ((w00 * a + w10 * b) + w01 * c) + w11 * d, as the portable sum.
        __m128 v = _mm_add_ps(_mm_mul_ps(w00, pixelToFloat(p, zero)), _mm_mul_ps(w10, pixelToFloat(p + n, zero)));
        v = _mm_add_ps(v, _mm_mul_ps(w01, pixelToFloat(p + below, zero)));
        v = _mm_add_ps(v, _mm_mul_ps(w11, pixelToFloat(p + below + n, zero)));
        // v + 0.5 truncated, saturated to 0..255: the portable rounding and clamp (NaN gives 0).
        const __m128i q = _mm_cvttps_epi32(_mm_add_ps(v, half));
        const __m128i b = _mm_packus_epi16(_mm_packs_epi32(q, q), zero);
        const uint32_t bytes = uint32_t(_mm_cvtsi128_si32(b));
        o0[k] = uint8_t(bytes);
        o1[k] = uint8_t(bytes >> 8);
        o2[k] = uint8_t(bytes >> 16);
        if (o3)
            o3[k] = uint8_t(bytes >> 24);
    }
}

} // namespace Detail
} // namespace DataStorage
} // namespace Orvex
