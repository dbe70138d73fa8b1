// SSE2 forms of the integer 2:1 row reductions (HalveRows.h), with their portable twins.

#include "algorithms/resampling/detail/HalveRows.h"

#include <emmintrin.h>

namespace Orvex {
namespace DataStorage {
namespace Detail {

// Writes n means and reads 2n samples from each row; n = 0 writes nothing. Adding 2 before the
// shift rounds halves up: samples 0, 0, 0, 2 sum to 2, and (2 + 2) >> 2 = 1. The SSE2 form must
// give the same bytes, since it hands its tail to this loop.
void halveBoxRowScalar(uint8_t* d, const uint8_t* s0, const uint8_t* s1, int n)
{
    for (int k = 0; k < n; ++k)
        d[k] = uint8_t((unsigned(s0[2 * k]) + s0[2 * k + 1] + s1[2 * k] + s1[2 * k + 1] + 2) >> 2);
}

// The sum is taken in unsigned, where four samples of 65535 plus 2 make 262142; shifted by two
// that is 65535 again, so the cast back to 16 bits loses nothing.
void halveBoxRowScalar(uint16_t* d, const uint16_t* s0, const uint16_t* s1, int n)
{
    for (int k = 0; k < n; ++k)
        d[k] = uint16_t((unsigned(s0[2 * k]) + s0[2 * k + 1] + s1[2 * k] + s1[2 * k + 1] + 2) >> 2);
}

// Takes the second sample of each pair in s0: outputs 0, 1, 2 come from s0[1], s0[3], s0[5]. The
// second row stays unread; its parameter keeps the signature equal to the box form's.
void halvePickRowScalar(uint8_t* d, const uint8_t* s0, const uint8_t*, int n)
{
    for (int k = 0; k < n; ++k)
        d[k] = s0[2 * k + 1];
}

void halvePickRowScalar(uint16_t* d, const uint16_t* s0, const uint16_t*, int n)
{
    for (int k = 0; k < n; ++k)
        d[k] = s0[2 * k + 1];
}

void halveBoxRowSSE2(uint8_t* d, const uint8_t* s0, const uint8_t* s1, int n)
{
    const __m128i low = _mm_set1_epi16(0x00ff);
    const __m128i two = _mm_set1_epi16(2);
    int k = 0;
    // A turn reads 32 bytes of each row, up to index 2k + 31, so k + 16 <= n keeps the loads
    // within the 2n samples.
    for (; k + 16 <= n; k += 16) {
        const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s0 + 2 * k));
        const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s0 + 2 * k + 16));
        const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s1 + 2 * k));
        const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s1 + 2 * k + 16));
        // Even plus odd bytes of each 16-bit lane: the horizontal pair sums, in 16 bits.
        __m128i v0 = _mm_add_epi16(_mm_add_epi16(_mm_and_si128(a0, low), _mm_srli_epi16(a0, 8)),
                                   _mm_add_epi16(_mm_and_si128(b0, low), _mm_srli_epi16(b0, 8)));
        __m128i v1 = _mm_add_epi16(_mm_add_epi16(_mm_and_si128(a1, low), _mm_srli_epi16(a1, 8)),
                                   _mm_add_epi16(_mm_and_si128(b1, low), _mm_srli_epi16(b1, 8)));
        // The largest lane is 4 * 255 + 2 = 1022, which shifts to 255, so the unsigned pack below
        // narrows without clipping.
        v0 = _mm_srli_epi16(_mm_add_epi16(v0, two), 2);
        v1 = _mm_srli_epi16(_mm_add_epi16(v1, two), 2);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k), _mm_packus_epi16(v0, v1));
    }
    // Finishes the last n - k outputs, fewer than 16; for n = 20 the loop makes 16 and this call
    // 4. The source pointers advance twice as far as d.
    halveBoxRowScalar(d + k, s0 + 2 * k, s1 + 2 * k, n - k);
}

void halveBoxRowSSE2(uint16_t* d, const uint16_t* s0, const uint16_t* s1, int n)
{
    // Biased to signed so that madd sums pairs exactly: (a - 32768) + (b - 32768) per 32-bit lane.
    const __m128i bias = _mm_set1_epi16(short(0x8000));
    const __m128i ones = _mm_set1_epi16(1);
    // Gives back the four biases of 32768 in one addition, together with the 2 that rounds. The
    // total is then never negative, which the logical shift in sums() needs.
    const __m128i round = _mm_set1_epi32(4 * 32768 + 2);
    const __m128i half = _mm_set1_epi32(32768);
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        // Returns four means, as 32-bit lanes, from the eight samples of each row at offset off.
        // Traced for four samples of 65535: biased 32767 each, pair sums 65534, s = 131068, plus
        // 131074 is 262142, shifted 65535, less 32768 gives 32767.
        auto sums = [&](int off) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s0 + 2 * k + off));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s1 + 2 * k + off));
            const __m128i s = _mm_add_epi32(_mm_madd_epi16(_mm_xor_si128(a, bias), ones),
                                            _mm_madd_epi16(_mm_xor_si128(b, bias), ones));
            // 0 .. 65535, moved to the signed range for the saturating pack.
            return _mm_sub_epi32(_mm_srli_epi32(_mm_add_epi32(s, round), 2), half);
        };
        // SSE2 can pack 32-bit lanes with signed saturation only, so the means arrive here as
        // -32768 .. 32767 and pass unclipped; the xor on the store turns them back into 0 ..
        // 65535.
        const __m128i packed = _mm_packs_epi32(sums(0), sums(8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k), _mm_xor_si128(packed, bias));
    }
    halveBoxRowScalar(d + k, s0 + 2 * k, s1 + 2 * k, n - k);
}

void halvePickRowSSE2(uint8_t* d, const uint8_t* s0, const uint8_t* s1, int n)
{
    int k = 0;
    for (; k + 16 <= n; k += 16) {
        const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s0 + 2 * k));
        const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s0 + 2 * k + 16));
        // In a little-endian 16-bit lane the odd byte is the high half, so a shift by 8 leaves it
        // alone as 0 .. 255 and the pack cannot clip it.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k),
                         _mm_packus_epi16(_mm_srli_epi16(a0, 8), _mm_srli_epi16(a1, 8)));
    }
    halvePickRowScalar(d + k, s0 + 2 * k, s1 + 2 * k, n - k);
}

void halvePickRowSSE2(uint16_t* d, const uint16_t* s0, const uint16_t* s1, int n)
{
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        // Odd 16-bit lanes: shifted down within their 32-bit lanes and packed after a bias.
        const __m128i bias32 = _mm_set1_epi32(32768);
        const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s0 + 2 * k));
        const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s0 + 2 * k + 8));
        // The signed pack would clip samples above 32767, hence the subtraction before it and the
        // xor after it: 40000 becomes 7232, packs unchanged, and returns as 40000.
        const __m128i p = _mm_packs_epi32(_mm_sub_epi32(_mm_srli_epi32(a0, 16), bias32),
                                          _mm_sub_epi32(_mm_srli_epi32(a1, 16), bias32));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k), _mm_xor_si128(p, _mm_set1_epi16(short(0x8000))));
    }
    halvePickRowScalar(d + k, s0 + 2 * k, s1 + 2 * k, n - k);
}

}  // namespace Detail
}  // namespace DataStorage
}  // namespace Orvex
