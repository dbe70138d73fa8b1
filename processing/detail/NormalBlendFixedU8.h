#pragma once
// The fixed-point form of the 8-bit normal blend behind blendChannelsU8 (blend/NormalBlendChannelsU8.h),
// shared by its SSE2 and AVX2 rows. Not for other users.
//
// The per-channel kernels write rne(255 · min(n / u, 1)) in single precision (NormalBlendSSE2.h).
// In reals that value is the lerp x1 + (x2 − x1)·w with w = s / u, so a pixel's one weight
// W = rne(s · 2^21 / u) (IEEE division: the same on every processor) serves all its channels:
// T = (x2 − x1)·W in 32-bit integers, the byte x1 + ⌊(T + 2^20) / 2^21⌋. x1 + T / 2^21 lies
// within 305 units of 2^−21 of the float value that the kernels round (measured over every
// operand set of the mask at full opacity, of every constant j / 255 and of a dozen opacities;
// the rounding errors of both forms bound it by 670: 12 float roundings of a value up to 255 and
// W's 5 roundings and its last half unit times |x2 − x1| ≤ 255). So the byte is the float form's
// wherever T + 2^20 lies farther than kBand = 768 units from a multiple of 2^21; the lanes within
// the band (about one in 1300) are computed again by the float arithmetic, lane by lane.
//
// No integer form without that recompute is exact: along some lines x2 − x1 = d of 1098 alpha
// pairs at full opacity the real value is exactly a half at every x1, and the float form rounds
// those halves up, down and up again as x1 grows, which no ⌊(x1·W1 + x2·W2 + C) / 2^k⌋ does.
//
// (x2 − x1)·W by pmaddwd: W = 128·Wh + Wl (Wh ≤ 16384, Wl < 128) against the pair
// ((x2 − x1)·128, x2 − x1), both within int16.

#include "processing/AlphaBlendUniformU8.h"
#include "processing/blend/NormalBlendChannelsU8.h"
#include "processing/detail/NormalBlendLanes.h"

#include <algorithm>
#include <cstddef>

namespace Orvex::DataStorage::FixedU8 {

using namespace Sse2;
using Sse2::Detail::eachQuarter;

constexpr int kShift = 21;
constexpr int kBand = 768;
// Added to T: the half that rounds, and the band, so that lanes near a half have a fraction
// (the bits of kFraction) below kNearWidth.
constexpr int kRoundBand = (1 << (kShift - 1)) + kBand;
constexpr int kFraction = (1 << kShift) - 1;
constexpr int kNearWidth = 2 * kBand;
constexpr float kWeightScale = float(1 << kShift);

constexpr LayerAlpha laneKind(ChannelsLayerAlpha k)
{
    return k == ChannelsLayerAlpha::Mask               ? LayerAlpha::Mask
           : k == ChannelsLayerAlpha::MaskTimesOpacity ? LayerAlpha::MaskTimesOpacity
                                                       : LayerAlpha::Constant;
}

// One lane by the per-channel arithmetic (the quarter of overGroupU8), rounded as cvtps2dq does.
template <ChannelsLayerAlpha Kind> uint8_t exactLane(uint8_t x1, uint8_t a1, uint8_t x2, uint8_t a2, float k)
{
    const float k8 = _mm_cvtss_f32(simdConstF(kF32x4_K8));
    const float b = float(a1) * k8;
    float s = k;
    if constexpr (Kind != ChannelsLayerAlpha::Constant) {
        s = float(a2) * k8;
        if constexpr (Kind == ChannelsLayerAlpha::MaskTimesOpacity)
            s = s * k;
    }
    const float u = (s + b) - s * b;
    const float n = ((float(x1) * k8) * b) * (1.0f - s) + (float(x2) * k8) * s;
    const __m128 r = _mm_min_ss(_mm_div_ss(_mm_set_ss(n), _mm_set_ss(u)), _mm_set_ss(1.0f));
    return uint8_t(_mm_cvtss_si32(_mm_mul_ss(r, _mm_set_ss(255.0f))));
}

// The weights of a run of pixels as pmaddwd pairs (Wh in the low half, Wl in the high; the AVX2
// rows keep whole weights for vpmulld), kept in a small buffer that every channel then reads: as
// registers across the channel loop they spilled.
constexpr int kChunk = 512;
struct Weights
{
    alignas(32) int32_t w[kChunk];
    uint32_t zeroUnion = 0; // bit g: group g has a lane whose alphas are both zero
    // The union alphas of the run, stored after its channels have read a1 (which they may be).
    alignas(32) uint8_t unionBytes[kChunk];
};

// Asks memory for `lanes` elements at offset o of every operand. Tiles lie apart, so the hardware
// prefetchers start over on each one; without this each channel's first lines wait on memory.
inline void prefetchRun(int channels, std::ptrdiff_t o, int lanes, uint8_t* const* dst, const uint8_t* const* x1,
                        const uint8_t* a1, const uint8_t* const* x2, const uint8_t* a2)
{
    for (int i = 0; i < lanes; i += 64) {
        _mm_prefetch(reinterpret_cast<const char*>(a1 + o + i), _MM_HINT_T0);
        if (a2)
            _mm_prefetch(reinterpret_cast<const char*>(a2 + o + i), _MM_HINT_T0);
        for (int c = 0; c < channels; ++c) {
            _mm_prefetch(reinterpret_cast<const char*>(x1[c] + o + i), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(x2[c] + o + i), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(dst[c] + o + i), _MM_HINT_T0);
        }
    }
}

// The run after the one at (x0, y) of rows `width` wide, `height` high, prefetched.
inline void prefetchNextRun(int x0, int y, const ISize* size, int channels, uint8_t* const* dst,
                            const uint8_t* const* x1, const uint8_t* a1, const uint8_t* const* x2, const uint8_t* a2)
{
    int x = x0 + kChunk;
    if (x >= size->width) {
        x = 0;
        if (++y >= size->height)
            return;
    }
    prefetchRun(channels, std::ptrdiff_t(y) * KernelRowPitch + x, std::min(kChunk, size->width - x), dst, x1, a1, x2,
                a2);
}

// True when some lane of the 16 has both alphas zero (never for the constant kind).
template <ChannelsLayerAlpha Kind> [[gnu::always_inline]] inline bool zeroUnion16(__m128i a1, const uint8_t* a2)
{
    if constexpr (Kind == ChannelsLayerAlpha::Constant) {
        return false;
    } else {
        const __m128i both = _mm_or_si128(a1, _mm_loadu_si128(reinterpret_cast<const __m128i*>(a2)));
        return _mm_movemask_epi8(_mm_cmpeq_epi8(both, _mm_setzero_si128())) != 0;
    }
}

// The union alpha (s + b) − s·b of four lanes, as the alpha blend computes it.
inline __m128 unionAlpha(__m128 s, __m128 b)
{
    return _mm_sub_ps(_mm_add_ps(s, b), _mm_mul_ps(s, b));
}

// The pair of W = rne(s · 2^21 / u) for four lanes.
inline __m128i weightPairs(__m128 s, __m128 u)
{
    const __m128i w = _mm_cvtps_epi32(_mm_div_ps(_mm_mul_ps(s, _mm_set1_ps(kWeightScale)), u));
    return _mm_or_si128(_mm_srli_epi32(w, 7), _mm_and_si128(_mm_slli_epi32(w, 16), _mm_set1_epi32(0x7F0000)));
}

// The union alphas of 16 lanes to bytes as alphaBlendSSE2 and alphaUnionSSE2 store them: u × 255
// rounded, the low byte of the value saturated to int16.
inline void storeUnionBytes(uint8_t* dst, const LanesF& u)
{
    __m128i r[4];
    eachQuarter([&](auto i) { r[i] = _mm_cvtps_epi32(_mm_mul_ps(u.q[i], _mm_set1_ps(255.0f))); });
    const __m128i lowByte = _mm_set1_epi16(255);
    const __m128i lo = _mm_and_si128(_mm_packs_epi32(r[0], r[1]), lowByte);
    const __m128i hi = _mm_and_si128(_mm_packs_epi32(r[2], r[3]), lowByte);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(lo, hi));
}

// After the last channel's group at offset o of a run: the group's union alphas (from the run's
// buffer) to unionDst, when there is one. The lanes of a group are read by no later group.
inline void storeGroupUnion(uint8_t* unionDst, const Weights& w, int o, int lanes)
{
    if (!unionDst)
        return;
    for (int i = 0; i < lanes; i += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(unionDst + o + i),
                         _mm_load_si128(reinterpret_cast<const __m128i*>(w.unionBytes + o + i)));
}

// The constant kind's union alphas of a run of `lanes` at a1 by the alpha blend's line, after
// every channel of the run has read a1 (which unionDst may be).
template <class LineRows>
inline void storeRunUnion(const UniformAlphaLine& line, int lanes, uint8_t* unionDst, const uint8_t* a1,
                          LineRows lineRows)
{
    const ISize run(lanes, 1);
    lineRows(&run, line, unionDst, a1);
}

// The weights of 16 lanes into w[0 … 15]; false, with no weight written, for a zero union. With
// unionDst (the mask kinds), the union alphas of the 16 lanes go there in every case.
template <ChannelsLayerAlpha Kind>
[[gnu::always_inline]] inline bool groupWeights(int32_t* w, const uint8_t* a1, const uint8_t* a2, __m128 k,
                                                uint8_t* unionDst = nullptr)
{
    const Lanes8 underAlpha = loadRaw(a1);
    const bool zero = zeroUnion16<Kind>(underAlpha.v, a2);
    if (zero && !unionDst)
        return false;
    const LanesF b = toF(underAlpha);
    const LanesF s = Sse2::Detail::layerAlpha<laneKind(Kind)>(a2, k);
    LanesF u;
    eachQuarter([&](auto i) { u.q[i] = unionAlpha(s.q[i], b.q[i]); });
    if (unionDst)
        storeUnionBytes(unionDst, u);
    if (zero)
        return false;
    eachQuarter([&](auto i) { _mm_store_si128(reinterpret_cast<__m128i*>(w + 4 * i), weightPairs(s.q[i], u.q[i])); });
    return true;
}

// The bytes of `near` (bit j: lane j) again by the float arithmetic, into lanes[].
template <ChannelsLayerAlpha Kind>
[[gnu::noinline]] inline void mendNearHalves(uint8_t* lanes, uint32_t near, const uint8_t* x1, const uint8_t* a1,
                                             const uint8_t* x2, const uint8_t* a2, float k)
{
    for (; near != 0; near &= near - 1) {
        const int j = __builtin_ctz(near);
        lanes[j] = exactLane<Kind>(x1[j], a1[j], x2[j], Kind == ChannelsLayerAlpha::Constant ? 0 : a2[j], k);
    }
}

// One channel of 16 lanes from their weights.
template <ChannelsLayerAlpha Kind>
[[gnu::always_inline]] inline void channelGroup(const int32_t* w, uint8_t* dst, const uint8_t* x1, const uint8_t* a1,
                                                const uint8_t* x2, const uint8_t* a2, float k)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i roundBand = _mm_set1_epi32(kRoundBand);
    const __m128i fraction = _mm_set1_epi32(kFraction);
    const __m128i nearWidth = _mm_set1_epi32(kNearWidth);
    const __m128i under = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x1));
    const __m128i over = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x2));
    const __m128i under16[2] = {_mm_unpacklo_epi8(under, zero), _mm_unpackhi_epi8(under, zero)};
    const __m128i d[2] = {_mm_sub_epi16(_mm_unpacklo_epi8(over, zero), under16[0]),
                          _mm_sub_epi16(_mm_unpackhi_epi8(over, zero), under16[1])};
    const __m128i d128[2] = {_mm_slli_epi16(d[0], 7), _mm_slli_epi16(d[1], 7)};
    __m128i t[4], nearMask[4];
    eachQuarter([&](auto i) {
        constexpr int h = i / 2;
        const __m128i pair = (i & 1) ? _mm_unpackhi_epi16(d128[h], d[h]) : _mm_unpacklo_epi16(d128[h], d[h]);
        const __m128i g = _mm_add_epi32(_mm_madd_epi16(pair, _mm_load_si128(reinterpret_cast<const __m128i*>(w + 4 * i))),
                                        roundBand);
        // Off by one only in the band, whose lanes are mended.
        t[i] = _mm_srai_epi32(g, kShift);
        nearMask[i] = _mm_cmplt_epi32(_mm_and_si128(g, fraction), nearWidth);
    });
    __m128i bytes = _mm_packus_epi16(_mm_add_epi16(under16[0], _mm_packs_epi32(t[0], t[1])),
                                     _mm_add_epi16(under16[1], _mm_packs_epi32(t[2], t[3])));
    const __m128i nearAny = _mm_or_si128(_mm_or_si128(nearMask[0], nearMask[1]), _mm_or_si128(nearMask[2], nearMask[3]));
    if (_mm_movemask_epi8(nearAny) != 0) [[unlikely]] {
        const uint32_t near = uint32_t(_mm_movemask_epi8(_mm_packs_epi16(_mm_packs_epi32(nearMask[0], nearMask[1]),
                                                                        _mm_packs_epi32(nearMask[2], nearMask[3]))));
        alignas(16) uint8_t lanes[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), bytes);
        mendNearHalves<Kind>(lanes, near, x1, a1, x2, a2, k);
        bytes = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
    }
    // Mended before the store: the destination may be x1 or x2 itself.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), bytes);
}

// A group of 16 with a zero union alpha, by the per-channel float kernel's group.
template <ChannelsLayerAlpha Kind>
inline void floatGroup(uint8_t* dst, const uint8_t* x1, const uint8_t* a1, const uint8_t* x2, const uint8_t* a2,
                       __m128 k)
{
    Sse2::Detail::overGroup<true, laneKind(Kind)>(dst, x1, a1, x2, a2, k, false);
}

// The rows of blendChannelsU8 in AVX2 (NormalBlendChannelsU8Avx2.cpp), 32 lanes at a time with
// the SSE2 groups above for a last 16; only on a processor with AVX2.
void rowsAvx2(ChannelsLayerAlpha kind, float k, int channels, const ISize* size, uint8_t* const* dst,
              const uint8_t* const* x1, const uint8_t* a1, const uint8_t* const* x2, const uint8_t* a2,
              uint8_t* unionDst, const UniformAlphaLine* unionLine);

} // namespace Orvex::DataStorage::FixedU8
