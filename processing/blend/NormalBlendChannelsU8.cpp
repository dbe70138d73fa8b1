#include "processing/blend/NormalBlendChannelsU8.h"

#include "processing/detail/NormalBlendLanes.h"

#include <algorithm>

namespace Orvex::DataStorage {

namespace {

using namespace Sse2;
using Sse2::Detail::eachQuarter;
using Sse2::Detail::quarterF;

constexpr int MaxChannels = 8;
// F is in 1/1024 of an output step; lanes whose F mod 1024 lies in [511, 513) are recomputed.
constexpr float kUnits = 1024.0f;
constexpr int kNearHalf = 1;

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

// The weights of a run of pixels, w1 = b·(1 − s)/u and w2 = s/u times kUnits, kept in a small
// buffer that every channel then reads: as registers across the channel loop they spilled.
constexpr int kChunk = 256;
struct Weights
{
    alignas(16) float w1[kChunk];
    alignas(16) float w2[kChunk];
    uint32_t zeroUnion = 0;  // bit g: group g has a lane whose alphas are both zero
};

template <ChannelsLayerAlpha Kind>
[[gnu::always_inline]] inline void groupWeights(Weights& w, int g, const uint8_t* a1, const uint8_t* a2, __m128 k)
{
    const Lanes8 underAlpha = loadRaw(a1);
    if constexpr (Kind != ChannelsLayerAlpha::Constant) {
        const __m128i both = _mm_or_si128(underAlpha.v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(a2)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(both, _mm_setzero_si128())) != 0) {
            w.zeroUnion |= 1u << g;
            return;
        }
    }
    const __m128 one = simdConstF(kF32x4_1);
    const __m128 two = simdConstF(kF32x4_2);
    const __m128 units = _mm_set1_ps(kUnits);
    const LanesF b = toF(underAlpha);
    const LanesF s = Sse2::Detail::layerAlpha<laneKind(Kind)>(a2, k);
    eachQuarter([&](auto i) {
        const __m128 u = _mm_sub_ps(_mm_add_ps(s.q[i], b.q[i]), _mm_mul_ps(s.q[i], b.q[i]));
        const __m128 r0 = _mm_rcp_ps(u);
        const __m128 r = _mm_mul_ps(_mm_mul_ps(r0, _mm_sub_ps(two, _mm_mul_ps(u, r0))), units);
        _mm_store_ps(w.w1 + 16 * g + 4 * i, _mm_mul_ps(_mm_mul_ps(b.q[i], _mm_sub_ps(one, s.q[i])), r));
        _mm_store_ps(w.w2 + 16 * g + 4 * i, _mm_mul_ps(s.q[i], r));
    });
}

template <ChannelsLayerAlpha Kind>
[[gnu::noinline]] __m128i mendNearHalves(__m128i bytes, unsigned near, const uint8_t* x1, const uint8_t* a1,
                                         const uint8_t* x2, const uint8_t* a2, float k)
{
    alignas(16) uint8_t lanes[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), bytes);
    for (; near != 0; near &= near - 1) {
        const int j = __builtin_ctz(near);
        lanes[j] = exactLane<Kind>(x1[j], a1[j], x2[j], Kind == ChannelsLayerAlpha::Constant ? 0 : a2[j], k);
    }
    return _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
}

// One channel of a group from the weights: F = x1·w1 + x2·w2 in 1/1024 steps, rounded by adding
// one half and shifting (above 255 the packs saturate; no lane comes near a half there).
template <ChannelsLayerAlpha Kind>
[[gnu::always_inline]] inline void channelGroup(const float* w1, const float* w2, uint8_t* dst, const uint8_t* x1,
                                                const uint8_t* a1, const uint8_t* x2, const uint8_t* a2, float k)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi32(int(kUnits) / 2 + kNearHalf);
    const __m128i fraction = _mm_set1_epi32(int(kUnits) - 1);
    const __m128i nearWidth = _mm_set1_epi32(2 * kNearHalf);
    const __m128i under = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x1));
    const __m128i over = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x2));
    const __m128i under16[2] = {_mm_unpacklo_epi8(under, zero), _mm_unpackhi_epi8(under, zero)};
    const __m128i over16[2] = {_mm_unpacklo_epi8(over, zero), _mm_unpackhi_epi8(over, zero)};
    __m128i out[4], nearMask[4];
    eachQuarter([&](auto i) {
        constexpr int h = i / 2;
        const __m128i p = (i & 1) ? _mm_unpackhi_epi16(under16[h], zero) : _mm_unpacklo_epi16(under16[h], zero);
        const __m128i q = (i & 1) ? _mm_unpackhi_epi16(over16[h], zero) : _mm_unpacklo_epi16(over16[h], zero);
        const __m128 f = _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(p), _mm_load_ps(w1 + 4 * i)),
                                    _mm_mul_ps(_mm_cvtepi32_ps(q), _mm_load_ps(w2 + 4 * i)));
        // g = F + one half + kNearHalf steps: near a half where its fraction is below 2 × kNearHalf.
        const __m128i g = _mm_add_epi32(_mm_cvttps_epi32(f), half);
        out[i] = _mm_srli_epi32(_mm_sub_epi32(g, _mm_set1_epi32(kNearHalf)), 10);
        nearMask[i] = _mm_cmplt_epi32(_mm_and_si128(g, fraction), nearWidth);
    });
    __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(out[0], out[1]), _mm_packs_epi32(out[2], out[3]));
    const unsigned near = unsigned(_mm_movemask_epi8(
        _mm_packs_epi16(_mm_packs_epi32(nearMask[0], nearMask[1]), _mm_packs_epi32(nearMask[2], nearMask[3]))));
    // Mended before the store: the destination may be x1 or x2 itself.
    if (near != 0) [[unlikely]]
        bytes = mendNearHalves<Kind>(bytes, near, x1, a1, x2, a2, k);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), bytes);
}

template <ChannelsLayerAlpha Kind>
void blendRows(float k, int channels, const ISize* size, uint8_t* const* dst, const uint8_t* const* x1,
               const uint8_t* a1, const uint8_t* const* x2, const uint8_t* a2)
{
    constexpr bool Constant = Kind == ChannelsLayerAlpha::Constant;
    const __m128 kv = _mm_set1_ps(k);
    Weights w;
    for (int y = 0; y < size->height; ++y) {
        const std::ptrdiff_t row = std::ptrdiff_t(y) * KernelRowPitch;
        for (int x0 = 0; x0 < size->width; x0 += kChunk) {
            const int groups = std::min(kChunk, size->width - x0) / 16;
            const std::ptrdiff_t o0 = row + x0;
            w.zeroUnion = 0;
            for (int g = 0; g < groups; ++g)
                groupWeights<Kind>(w, g, a1 + o0 + 16 * g, Constant ? nullptr : a2 + o0 + 16 * g, kv);
            for (int c = 0; c < channels; ++c) {
                for (int g = 0; g < groups; ++g) {
                    const std::ptrdiff_t o = o0 + 16 * g;
                    const uint8_t* m = Constant ? nullptr : a2 + o;
                    if ((w.zeroUnion >> g) & 1u) [[unlikely]]
                        Sse2::Detail::overGroup<true, laneKind(Kind)>(dst[c] + o, x1[c] + o, a1 + o, x2[c] + o, m, kv,
                                                                      false);
                    else
                        channelGroup<Kind>(w.w1 + 16 * g, w.w2 + 16 * g, dst[c] + o, x1[c] + o, a1 + o, x2[c] + o, m,
                                           k);
                }
            }
        }
    }
}

bool inShortcutRange(float v)
{
    return v >= 1.0f / kUnits && v <= 1.0f;
}

} // namespace

bool blendChannelsU8(ChannelsLayerAlpha kind, float k, int channels, const ISize* size, uint8_t* const* dst,
                     const uint8_t* const* x1, const uint8_t* a1, const uint8_t* const* x2, const uint8_t* a2)
{
    if (channels < 1 || channels > MaxChannels || size->width <= 0 || size->width % 16 != 0)
        return false;
    switch (kind) {
    case ChannelsLayerAlpha::Mask:
        blendRows<ChannelsLayerAlpha::Mask>(1.0f, channels, size, dst, x1, a1, x2, a2);
        return true;
    case ChannelsLayerAlpha::MaskTimesOpacity:
        if (!inShortcutRange(k))
            return false;
        blendRows<ChannelsLayerAlpha::MaskTimesOpacity>(k, channels, size, dst, x1, a1, x2, a2);
        return true;
    case ChannelsLayerAlpha::Constant:
        if (!inShortcutRange(k))
            return false;
        blendRows<ChannelsLayerAlpha::Constant>(k, channels, size, dst, x1, a1, x2, a2);
        return true;
    }
    return false;
}

} // namespace Orvex::DataStorage
