// The SSE2 form of the bilinear span row: texel pairs widened to 16-bit lanes, lerped along x and
// then along y with the same rounding as bilinearARGB; two pixels share the vertical step.
#include "gpu/soft/detail/SoftSpans.h"

#include <emmintrin.h>

namespace Orvex::GPU::Soft {

namespace {

// The texels (i0, i1) of a row as one 64-bit value.
inline __m128i pairOf(const uint32_t* row, const Taps& t)
{
    if (t.i1 == t.i0 + 1)
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + t.i0));
    return _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(row[t.i0])), _mm_cvtsi32_si128(int(row[t.i1])));
}

// ((a * (256 - w) + b * w + 128) >> 8) per channel of a widened pair [a b], in the low 64 bits.
inline __m128i lerpPair(__m128i pair16, __m128i weights, __m128i round)
{
    const __m128i p = _mm_mullo_epi16(pair16, weights);
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(p, _mm_srli_si128(p, 8)), round), 8);
}

inline __m128i weightsOf(uint32_t w)
{
    return _mm_unpacklo_epi64(_mm_set1_epi16(short(256 - w)), _mm_set1_epi16(short(w)));
}

}  // namespace

int linearRow32Sse2(uint32_t* out, const uint32_t* r0, const uint32_t* r1, const Taps* cols, int count, uint32_t fy,
                    const uint8_t* keep)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i round = _mm_set1_epi16(128);
    const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
    const __m128i wy = _mm_set1_epi16(short(fy)), iwy = _mm_set1_epi16(short(256 - fy));
    auto vertical = [&](__m128i top, __m128i bottom) {
        const __m128i v = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(top, iwy), _mm_mullo_epi16(bottom, wy)), round);
        return _mm_or_si128(_mm_packus_epi16(_mm_srli_epi16(v, 8), zero), alpha);
    };
    int written = 0;
    int i = 0;
    if (!keep) {
        for (; i + 1 < count; i += 2) {
            const Taps& p = cols[i];
            const Taps& q = cols[i + 1];
            const __m128i wp = weightsOf(p.w), wq = weightsOf(q.w);
            const __m128i x = _mm_unpacklo_epi64(pairOf(r0, p), pairOf(r0, q));
            const __m128i y = _mm_unpacklo_epi64(pairOf(r1, p), pairOf(r1, q));
            const __m128i top = _mm_unpacklo_epi64(lerpPair(_mm_unpacklo_epi8(x, zero), wp, round),
                                                   lerpPair(_mm_unpackhi_epi8(x, zero), wq, round));
            const __m128i bottom = _mm_unpacklo_epi64(lerpPair(_mm_unpacklo_epi8(y, zero), wp, round),
                                                      lerpPair(_mm_unpackhi_epi8(y, zero), wq, round));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), vertical(top, bottom));
        }
        written = i;
    }
    for (; i < count; ++i) {
        if (keep && !keep[i])
            continue;
        const Taps& t = cols[i];
        const __m128i w = weightsOf(t.w);
        const __m128i top = lerpPair(_mm_unpacklo_epi8(pairOf(r0, t), zero), w, round);
        const __m128i bottom = lerpPair(_mm_unpacklo_epi8(pairOf(r1, t), zero), w, round);
        out[i] = uint32_t(_mm_cvtsi128_si32(vertical(top, bottom)));
        ++written;
    }
    return written;
}

}  // namespace Orvex::GPU::Soft
