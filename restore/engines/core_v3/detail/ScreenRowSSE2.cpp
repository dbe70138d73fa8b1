#include "restore/engines/core_v3/detail/LanesSSE2.h"
#include "restore/engines/core_v3/detail/ScreenRow.h"

#include <emmintrin.h>

#include <cstring>

namespace Orvex {
namespace ns_Pentimore_v3 {

namespace {

using LanesSSE2::squaredDifferences;

// All-ones 32-bit lanes where the mask byte equals the marker.
inline __m128 knownLanes(const std::uint8_t* mask, std::uint8_t marker)
{
    return _mm_castsi128_ps(LanesSSE2::markerLanes(mask, marker));
}

// (lane 0 + lane 2) + (lane 1 + lane 3), as the scalar form adds them.
inline float laneTotal(__m128 v)
{
    const __m128 h = _mm_add_ps(v, _mm_movehl_ps(v, v));
    return _mm_cvtss_f32(_mm_add_ss(h, _mm_shuffle_ps(h, h, _MM_SHUFFLE(1, 1, 1, 1))));
}

// laneTotal() of four sums at once: the same additions in the same order, after a transpose.
inline __m128 laneTotals(__m128 s0, __m128 s1, __m128 s2, __m128 s3)
{
    const __m128 a = _mm_add_ps(_mm_unpacklo_ps(s0, s1), _mm_unpackhi_ps(s0, s1)); // 0+2 of s0 s1, 1+3 of s0 s1
    const __m128 b = _mm_add_ps(_mm_unpacklo_ps(s2, s3), _mm_unpackhi_ps(s2, s3));
    return _mm_add_ps(_mm_movelh_ps(a, b), _mm_movehl_ps(b, a));
}

} // namespace

// The last count - g (1 to 3) elements of a row from g on, padded with known zero pixels, built
// in registers (a detour through memory would stall on the store).
inline __m128i tailPixels(const std::uint32_t* candidate, int g, int count)
{
    const int n = count - g;
    return _mm_set_epi32(0, n > 2 ? int(candidate[g + 2]) : 0, n > 1 ? int(candidate[g + 1]) : 0, int(candidate[g]));
}

inline __m128 tailKnown(const std::uint8_t* mask, std::uint8_t marker, int g, int count)
{
    if (!mask)
        return _mm_castsi128_ps(_mm_set1_epi32(-1));
    const int n = count - g;
    const std::uint8_t m0 = mask[g], m1 = n > 1 ? mask[g + 1] : marker, m2 = n > 2 ? mask[g + 2] : marker;
    const __m128i bytes = _mm_set_epi32(marker, m2, m1, m0);
    return _mm_castsi128_ps(_mm_cmpeq_epi32(bytes, _mm_set1_epi32(marker)));
}

float screenRowSSE2(const std::uint32_t* candidate, const std::uint8_t* candidateMask, std::uint8_t knownMarker,
                    const std::uint32_t* target, const float* weights, int count, float* weightSum)
{
    __m128 sum = _mm_setzero_ps();
    __m128 sumW = _mm_setzero_ps();
    for (int g = 0; g < count; g += 4) {
        __m128i c;
        __m128 w = _mm_loadu_ps(weights + g);
        if (g + 4 <= count) {
            c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(candidate + g));
            if (candidateMask)
                w = _mm_and_ps(w, knownLanes(candidateMask + g, knownMarker));
        } else {
            // The tail: the missing elements read as known zeros; their weights are 0.
            c = tailPixels(candidate, g, count);
            w = _mm_and_ps(w, tailKnown(candidateMask, knownMarker, g, count));
        }
        const __m128i d = squaredDifferences(c, _mm_loadu_si128(reinterpret_cast<const __m128i*>(target + g)));
        sum = _mm_add_ps(sum, _mm_mul_ps(w, _mm_cvtepi32_ps(d)));
        sumW = _mm_add_ps(sumW, w);
    }
    if (candidateMask)
        *weightSum = laneTotal(sumW);
    return laneTotal(sum);
}

namespace {

// One candidate's step over the group at g: its products added to sum.
inline void screenStep(const std::uint32_t* candidate, const std::uint8_t* mask, std::uint8_t marker, __m128 w,
                       __m128i t, __m128& sum)
{
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(candidate));
    const __m128 wk = _mm_and_ps(w, knownLanes(mask, marker));
    sum = _mm_add_ps(sum, _mm_mul_ps(wk, _mm_cvtepi32_ps(squaredDifferences(c, t))));
}

// The same for a candidate whose pixels are all known.
inline void screenStepKnown(const std::uint32_t* candidate, __m128 w, __m128i t, __m128& sum)
{
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(candidate));
    sum = _mm_add_ps(sum, _mm_mul_ps(w, _mm_cvtepi32_ps(squaredDifferences(c, t))));
}

} // namespace

void screenRow4SSE2(const std::uint32_t* const candidates[4], const std::uint8_t* const candidateMasks[4],
                    std::uint8_t knownMarker, const std::uint32_t* target, const float* weights, int count,
                    float sums[4], float weightSums[4])
{
    const std::uint32_t *c0 = candidates[0], *c1 = candidates[1], *c2 = candidates[2], *c3 = candidates[3];
    // Four independent chains in registers: the candidates' sums do not wait for each other.
    __m128 s0 = _mm_setzero_ps(), s1 = s0, s2 = s0, s3 = s0;
    const int full = count & ~3;
    const bool anyMask = candidateMasks[0] || candidateMasks[1] || candidateMasks[2] || candidateMasks[3];
    if (!anyMask) {
        for (int g = 0; g < full; g += 4) {
            const __m128 w = _mm_loadu_ps(weights + g);
            const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(target + g));
            screenStepKnown(c0 + g, w, t, s0);
            screenStepKnown(c1 + g, w, t, s1);
            screenStepKnown(c2 + g, w, t, s2);
            screenStepKnown(c3 + g, w, t, s3);
        }
    } else {
        // A candidate without a mask reads four known bytes over and over (index step 0), so
        // that the loop has no branch.
        const std::uint8_t knownFour[4] = {knownMarker, knownMarker, knownMarker, knownMarker};
        const std::uint8_t* masks[4];
        int step[4];
        for (int j = 0; j < 4; ++j) {
            masks[j] = candidateMasks[j] ? candidateMasks[j] : knownFour;
            step[j] = candidateMasks[j] ? -1 : 0;
        }
        for (int g = 0; g < full; g += 4) {
            const __m128 w = _mm_loadu_ps(weights + g);
            const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(target + g));
            screenStep(c0 + g, masks[0] + (g & step[0]), knownMarker, w, t, s0);
            screenStep(c1 + g, masks[1] + (g & step[1]), knownMarker, w, t, s1);
            screenStep(c2 + g, masks[2] + (g & step[2]), knownMarker, w, t, s2);
            screenStep(c3 + g, masks[3] + (g & step[3]), knownMarker, w, t, s3);
        }
    }
    if (full < count) {
        // The tail: the missing elements read as known zeros; their weights are 0.
        const __m128 w = _mm_loadu_ps(weights + full);
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(target + full));
        __m128* sum[4] = {&s0, &s1, &s2, &s3};
        for (int j = 0; j < 4; ++j) {
            const __m128 wk = _mm_and_ps(w, tailKnown(candidateMasks[j], knownMarker, full, count));
            const __m128i d = squaredDifferences(tailPixels(candidates[j], full, count), t);
            *sum[j] = _mm_add_ps(*sum[j], _mm_mul_ps(wk, _mm_cvtepi32_ps(d)));
        }
    }
    _mm_storeu_ps(sums, laneTotals(s0, s1, s2, s3));
    if (!anyMask)
        return;
    // The counted weights only where some candidate pixel is unknown.
    for (int j = 0; j < 4; ++j) {
        if (!candidateMasks[j])
            continue;
        __m128 sw = _mm_setzero_ps();
        for (int g = 0; g < full; g += 4)
            sw = _mm_add_ps(sw, _mm_and_ps(_mm_loadu_ps(weights + g), knownLanes(candidateMasks[j] + g, knownMarker)));
        if (full < count)
            sw = _mm_add_ps(sw, _mm_and_ps(_mm_loadu_ps(weights + full),
                                           tailKnown(candidateMasks[j], knownMarker, full, count)));
        weightSums[j] = laneTotal(sw);
    }
}

} // namespace ns_Pentimore_v3
} // namespace Orvex
