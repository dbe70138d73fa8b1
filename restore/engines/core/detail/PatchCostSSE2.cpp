#include "restore/engines/core/detail/PatchCostSSE2.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

namespace Orvex {
namespace DataStorage {

namespace {

// Bytes [0, m) set, the rest clear (0 <= m <= 16).
inline __m128i leadingBytes(int m)
{
    const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    return _mm_cmplt_epi8(index, _mm_set1_epi8(char(m)));
}

// n bytes at p as a vector; bytes past n are zero. Reads only [p, p + n).
inline __m128i loadPartial(const std::uint8_t* p, int n, std::size_t available)
{
    if (available >= 16)
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    alignas(16) std::uint8_t tmp[16] = {};
    std::memcpy(tmp, p, std::size_t(std::min<std::size_t>(std::size_t(n), available)));
    return _mm_load_si128(reinterpret_cast<const __m128i*>(tmp));
}

inline __m128i loadPartial8(const std::uint8_t* p, int n, std::size_t available)
{
    if (available >= 8)
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    alignas(16) std::uint8_t tmp[16] = {};
    std::memcpy(tmp, p, std::size_t(std::min<std::size_t>(std::size_t(n), available)));
    return _mm_load_si128(reinterpret_cast<const __m128i*>(tmp));
}

// Whether n source pixels from index s are all known and none is forbidden.
inline bool rowUsable(const PatchField& f, std::size_t s, int n, std::size_t total)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi8(1);
    for (int k = 0; k < n; k += 16) {
        const int m = std::min(16, n - k);
        const std::size_t at = s + std::size_t(k);
        const __m128i known = loadPartial(f.known + at, m, total - at);
        const __m128i forbidden = loadPartial(f.forbidden + at, m, total - at);
        const __m128i bad = _mm_or_si128(_mm_cmpeq_epi8(known, zero), _mm_cmpeq_epi8(forbidden, one));
        if (_mm_movemask_epi8(_mm_and_si128(bad, leadingBytes(m))))
            return false;
    }
    return true;
}

inline long long horizontalSum(__m128i v)
{
    alignas(16) std::int32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), v);
    return static_cast<long long>(lanes[0]) + lanes[1] + lanes[2] + lanes[3];
}

// Adds to acc the squared differences of n pixels from target index t and source index s, over
// the target pixels that are known. A lane gains at most 6 * 65025 per eight pixels.
inline __m128i rowSum(__m128i acc, const PatchField& f, std::size_t t, std::size_t s, int n, std::size_t total)
{
    const __m128i zero = _mm_setzero_si128();
    const std::size_t totalBytes = total * 3;
    for (int k = 0; k < n; k += 8) {
        const int m = std::min(8, n - k);
        const std::size_t tp = t + std::size_t(k), sp = s + std::size_t(k);
        // Known bytes of the target pixels, lanes past m cleared, widened to 16 bits.
        const __m128i kb = _mm_and_si128(loadPartial8(f.known + tp, m, total - tp), leadingBytes(m));
        const __m128i k16 = _mm_andnot_si128(_mm_cmpeq_epi16(_mm_unpacklo_epi8(kb, zero), zero), _mm_set1_epi16(-1));
        // The pixel mask repeated for each of the three samples: lanes of 24 samples.
        const __m128i v2 = _mm_unpacklo_epi64(k16, k16);
        const __m128i m0 = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v2, _MM_SHUFFLE(1, 0, 0, 0)), _MM_SHUFFLE(2, 2, 1, 1));
        const __m128i v3 = _mm_srli_si128(k16, 4);
        const __m128i v3b = _mm_unpacklo_epi64(v3, v3);
        const __m128i m1 = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v3b, _MM_SHUFFLE(1, 1, 1, 0)), _MM_SHUFFLE(3, 2, 2, 2));
        const __m128i v4 = _mm_srli_si128(k16, 10);
        const __m128i v4b = _mm_unpacklo_epi64(v4, v4);
        const __m128i m2 = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v4b, _MM_SHUFFLE(1, 1, 0, 0)), _MM_SHUFFLE(2, 2, 2, 1));

        const int bytes = m * 3;
        const std::size_t tb = tp * 3, sb = sp * 3;
        const __m128i ta = loadPartial(f.image + tb, bytes, totalBytes - tb);
        const __m128i sa = loadPartial(f.image + sb, bytes, totalBytes - sb);
        const int restBytes = std::max(0, bytes - 16);
        const __m128i tc = restBytes ? loadPartial8(f.image + tb + 16, restBytes, totalBytes - tb - 16) : zero;
        const __m128i sc = restBytes ? loadPartial8(f.image + sb + 16, restBytes, totalBytes - sb - 16) : zero;

        const __m128i d0 = _mm_and_si128(_mm_sub_epi16(_mm_unpacklo_epi8(ta, zero), _mm_unpacklo_epi8(sa, zero)), m0);
        const __m128i d1 = _mm_and_si128(_mm_sub_epi16(_mm_unpackhi_epi8(ta, zero), _mm_unpackhi_epi8(sa, zero)), m1);
        const __m128i d2 = _mm_and_si128(_mm_sub_epi16(_mm_unpacklo_epi8(tc, zero), _mm_unpacklo_epi8(sc, zero)), m2);
        acc = _mm_add_epi32(acc, _mm_madd_epi16(d0, d0));
        acc = _mm_add_epi32(acc, _mm_madd_epi16(d1, d1));
        acc = _mm_add_epi32(acc, _mm_madd_epi16(d2, d2));
    }
    return acc;
}

inline int horizontalSum32(__m128i v)
{
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(v);
}

} // namespace

int patchCostSSE2(int P, int tx, int ty, int sx, int sy, const PatchField& f, int bound)
{
    const int w = f.width, h = f.height;
    const int i0 = std::max(-P, -ty), i1 = std::min(h - ty - 1, P);
    const int k0 = std::max(-P, -tx), k1 = std::min(w - tx - 1, P);
    if (i0 > i1 || k0 > k1)
        return 0;
    if (sy + i0 < 0 || sy + i1 >= h || sx + k0 < 0 || sx + k1 >= w)
        return kInvalidCost;
    const int n = k1 - k0 + 1;
    const std::size_t total = std::size_t(w) * h;
    // Up to 65 x 65 pixels the whole sum fits 32-bit lanes and one 32-bit total (at most
    // 4225 * 195075); larger squares sum each row apart into 64 bits.
    const bool small = n <= 65 && i1 - i0 + 1 <= 65;
    __m128i acc = _mm_setzero_si128();
    long long sum = 0;
    for (int i = i0; i <= i1; ++i) {
        const std::size_t t = std::size_t(ty + i) * w + std::size_t(tx + k0);
        const std::size_t s = std::size_t(sy + i) * w + std::size_t(sx + k0);
        if (!rowUsable(f, s, n, total))
            return kInvalidCost;
        if (small) {
            acc = rowSum(acc, f, t, s, n, total);
            sum = horizontalSum32(acc);
        } else {
            sum += horizontalSum(rowSum(_mm_setzero_si128(), f, t, s, n, total));
        }
        if (sum >= bound)
            return sum > kWorstValidCost ? kWorstValidCost : int(sum);
    }
    return sum > kWorstValidCost ? kWorstValidCost : int(sum);
}

} // namespace DataStorage
} // namespace Orvex
