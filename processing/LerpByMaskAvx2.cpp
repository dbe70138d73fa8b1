#include "processing/LerpByMaskAvx2.h"

#include "processing/KernelSupport.h"
#include "processing/LerpByMaskSSE2.h"
#include "storage/ChannelType.h"

#include <immintrin.h>

#define ORVEX_AVX2 __attribute__((target("avx2")))
#define ORVEX_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

namespace Orvex::DataStorage {

namespace {

// Sixteen lanes of (255 − m)·(a − 128) + m·(b − 128) = t − 32640 from the byte pairs (255 − m, m)
// and (a − 128, b − 128): the weights sum to 255, so the sum lies within int16 and the multiply-add
// never saturates. ⌊(t + 127) / 255⌋ is then the multiply-high of t + 127 by 32897, shifted by 7.
ORVEX_AVX2_INLINE __m256i mixHalf(__m256i weights, __m256i centred)
{
    const __m256i s = _mm256_maddubs_epi16(weights, centred);
    const __m256i t = _mm256_add_epi16(s, _mm256_set1_epi16(32767));
    return _mm256_srli_epi16(_mm256_mulhi_epu16(t, _mm256_set1_epi16(int16_t(32897))), 7);
}

// The unpacks work within each 128-bit half; the pack restores the order.
ORVEX_AVX2_INLINE __m256i mix32(__m256i a, __m256i b, __m256i m)
{
    const __m256i top = _mm256_set1_epi8(char(0x80));
    const __m256i nm = _mm256_xor_si256(m, _mm256_set1_epi8(char(0xFF)));
    const __m256i ca = _mm256_xor_si256(a, top), cb = _mm256_xor_si256(b, top);
    const __m256i lo = mixHalf(_mm256_unpacklo_epi8(nm, m), _mm256_unpacklo_epi8(ca, cb));
    const __m256i hi = mixHalf(_mm256_unpackhi_epi8(nm, m), _mm256_unpackhi_epi8(ca, cb));
    return _mm256_packus_epi16(lo, hi);
}

ORVEX_AVX2_INLINE __m256i load32(const uint8_t* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

ORVEX_AVX2_INLINE void group32(uint8_t* dst, const uint8_t* a, const uint8_t* b, const uint8_t* m)
{
    const __m256i k = load32(m);
    __m256i r;
    if (_mm256_testz_si256(k, k))
        r = load32(a);
    else if (_mm256_testc_si256(k, _mm256_set1_epi8(char(0xFF))))
        r = load32(b);
    else
        r = mix32(load32(a), load32(b), k);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), r);
}

} // namespace

ORVEX_AVX2 void lerpByMaskU8Avx2(const ISize* size, uint8_t* dst, const uint8_t* a, const uint8_t* b,
                                 const uint8_t* m)
{
    if (size->width <= 0 || size->height <= 0)
        return;
    const int wide = size->width & ~31;
    for (int y = 0; y < size->height; ++y) {
        const std::ptrdiff_t row = std::ptrdiff_t(y) * KernelRowPitch;
        for (int x = 0; x < wide; x += 32)
            group32(dst + row + x, a + row + x, b + row + x, m + row + x);
    }
    if (wide != size->width) {
        const ISize last(size->width - wide, size->height);
        lerpByMaskSSE2<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(&last, 16, dst + wide, a + wide, b + wide,
                                                                   m + wide);
    }
}

} // namespace Orvex::DataStorage
