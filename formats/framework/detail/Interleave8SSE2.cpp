// The SSE2 forms of the 8-bit split and join kernels.
//
// Three samples: one step (a, b, c) -> (lo(a) | hi(b), hi(a) | lo(c), lo(b) | hi(c)), each byte
// pair interleaved, moves byte index bits like a rotation; four steps of it turn 16 interleaved
// RGB pixels into 16 R, 16 G and 16 B. Joining runs the inverse step four times. Four samples:
// each sample is a byte lane of 32-bit pixels, taken out by shift and mask and packed down.
#include "formats/framework/detail/Interleave8.h"

#include <emmintrin.h>

namespace Orvex {
namespace Document {
namespace FileFormat {
namespace Detail {

namespace {

inline void splitStep3(__m128i& a, __m128i& b, __m128i& c)
{
    const __m128i x = _mm_unpacklo_epi8(a, _mm_unpackhi_epi64(b, b));
    const __m128i y = _mm_unpacklo_epi8(_mm_unpackhi_epi64(a, a), c);
    const __m128i z = _mm_unpacklo_epi8(b, _mm_unpackhi_epi64(c, c));
    a = x;
    b = y;
    c = z;
}

// The inverse of splitStep3: even bytes back to their vectors' low halves, odd ones to the high.
inline void joinStep3(__m128i& a, __m128i& b, __m128i& c)
{
    const __m128i low = _mm_set1_epi16(0x00FF);
    const __m128i x = _mm_packus_epi16(_mm_and_si128(a, low), _mm_and_si128(b, low));
    const __m128i y = _mm_packus_epi16(_mm_and_si128(c, low), _mm_srli_epi16(a, 8));
    const __m128i z = _mm_packus_epi16(_mm_srli_epi16(b, 8), _mm_srli_epi16(c, 8));
    a = x;
    b = y;
    c = z;
}

inline __m128i lane(__m128i p, int shift)
{
    return _mm_and_si128(_mm_srli_epi32(p, shift), _mm_set1_epi32(0xFF));
}

// Stream: stores that bypass the cache, to aligned rows of whole vectors (no tail).
template <bool Stream>
inline void store(uint8_t* p, __m128i v)
{
    if (Stream)
        _mm_stream_si128(reinterpret_cast<__m128i*>(p), v);
    else
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

template <bool Stream>
void split3(const uint8_t* src, uint8_t* const* dst, int count)
{
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 3 * i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 3 * i + 16));
        __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 3 * i + 32));
        splitStep3(a, b, c);
        splitStep3(a, b, c);
        splitStep3(a, b, c);
        splitStep3(a, b, c);
        store<Stream>(dst[0] + i, a);
        store<Stream>(dst[1] + i, b);
        store<Stream>(dst[2] + i, c);
    }
    if (i < count) {
        uint8_t* rest[3] = {dst[0] + i, dst[1] + i, dst[2] + i};
        splitRow8Scalar(3, src + 3 * i, rest, count - i);
    }
}

template <bool Stream>
void split4(const uint8_t* src, uint8_t* const* dst, int count)
{
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i p0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i));
        const __m128i p1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i + 16));
        const __m128i p2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i + 32));
        const __m128i p3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i + 48));
        for (int c = 0; c < 4; ++c) {
            const int s = 8 * c;
            const __m128i lo = _mm_packs_epi32(lane(p0, s), lane(p1, s));
            const __m128i hi = _mm_packs_epi32(lane(p2, s), lane(p3, s));
            store<Stream>(dst[c] + i, _mm_packus_epi16(lo, hi));
        }
    }
    if (i < count) {
        uint8_t* rest[4] = {dst[0] + i, dst[1] + i, dst[2] + i, dst[3] + i};
        splitRow8Scalar(4, src + 4 * i, rest, count - i);
    }
}

}  // namespace

void splitRow8x3SSE2(const uint8_t* src, uint8_t* const* dst, int count)
{
    split3<false>(src, dst, count);
}

void splitRow8x3SSE2Stream(const uint8_t* src, uint8_t* const* dst, int count)
{
    split3<true>(src, dst, count);
}

void streamFence()
{
    _mm_sfence();
}

void joinRow8x3SSE2(uint8_t* dst, const uint8_t* const* src, int count)
{
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src[0] + i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src[1] + i));
        __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src[2] + i));
        joinStep3(a, b, c);
        joinStep3(a, b, c);
        joinStep3(a, b, c);
        joinStep3(a, b, c);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 3 * i), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 3 * i + 16), b);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 3 * i + 32), c);
    }
    if (i < count) {
        const uint8_t* rest[3] = {src[0] + i, src[1] + i, src[2] + i};
        joinRow8Scalar(3, dst + 3 * i, rest, count - i);
    }
}

void splitRow8x4SSE2(const uint8_t* src, uint8_t* const* dst, int count)
{
    split4<false>(src, dst, count);
}

void splitRow8x4SSE2Stream(const uint8_t* src, uint8_t* const* dst, int count)
{
    split4<true>(src, dst, count);
}

void joinRow8x4SSE2(uint8_t* dst, const uint8_t* const* src, int count)
{
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src[0] + i));
        const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src[1] + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src[2] + i));
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src[3] + i));
        const __m128i rg0 = _mm_unpacklo_epi8(r, g), rg1 = _mm_unpackhi_epi8(r, g);
        const __m128i ba0 = _mm_unpacklo_epi8(b, a), ba1 = _mm_unpackhi_epi8(b, a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i), _mm_unpacklo_epi16(rg0, ba0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i + 16), _mm_unpackhi_epi16(rg0, ba0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i + 32), _mm_unpacklo_epi16(rg1, ba1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i + 48), _mm_unpackhi_epi16(rg1, ba1));
    }
    if (i < count) {
        const uint8_t* rest[4] = {src[0] + i, src[1] + i, src[2] + i, src[3] + i};
        joinRow8Scalar(4, dst + 4 * i, rest, count - i);
    }
}

}  // namespace Detail
}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
