/*
 * Blends one to eight planes of 8-bit samples in groups of 16, with an optional plane of union
 * alpha stored alongside. The checked entry refuses unsuitable arguments before anything is
 * written, then picks the template instance for the kind of layer alpha, and the row code goes to
 * AVX2 or SSE2. The SSE2 rows are cut into runs: the weights of a run are computed once from the
 * alphas and then reused for every channel, so they must be complete before the first channel
 * starts.
 */
#include "processing/blend/NormalBlendChannelsU8.h"

#include "foundation/CpuFeatures.h"
#include "processing/AlphaBlendUniformU8.h"
#include "processing/detail/NormalBlendFixedU8.h"

#include <algorithm>

namespace Orvex::DataStorage {

namespace {

using namespace FixedU8;

constexpr int MaxChannels = 8;

// One channel of a run of `groups` groups from the run's weights.
template <ChannelsLayerAlpha Kind>
inline void channelRun(const Weights& w, int groups, uint8_t* dst, const uint8_t* x1, const uint8_t* a1,
                       const uint8_t* x2, const uint8_t* a2, float k, uint8_t* unionDst)
{
    constexpr bool Constant = Kind == ChannelsLayerAlpha::Constant;
    const __m128 kv = _mm_set1_ps(k);
    for (int g = 0; g < groups; ++g) {
        const int o = 16 * g;
        // The constant kind has no per-pixel a2, which may even be null, so no offset is taken
        // from it.
        const uint8_t* m = Constant ? nullptr : a2 + o;
        // A group whose bit is set has no usable weights in w.w and is computed from its sources
        // in float instead.
        if ((w.zeroUnion >> g) & 1u) [[unlikely]]
            floatGroup<Kind>(dst + o, x1 + o, a1 + o, x2 + o, m, kv);
        else
            channelGroup<Kind>(w.w + o, dst + o, x1 + o, a1 + o, x2 + o, m, k);
        storeGroupUnion(unionDst, w, o, 16);
    }
}

template <ChannelsLayerAlpha Kind>
void rowsSse2(float k, int channels, const ISize* size, uint8_t* const* dst, const uint8_t* const* x1,
              const uint8_t* a1, const uint8_t* const* x2, const uint8_t* a2, uint8_t* unionDst,
              const UniformAlphaLine* unionLine)
{
    constexpr bool Constant = Kind == ChannelsLayerAlpha::Constant;
    const __m128 kv = _mm_set1_ps(k);
    Weights w;
    // The mask kinds' union comes with the weights; the constant kind's by the line, after the run.
    uint8_t* const maskUnion = Constant ? nullptr : unionDst;
    prefetchRun(channels, 0, std::min(kChunk, size->width), dst, x1, a1, x2, Constant ? nullptr : a2);
    for (int y = 0; y < size->height; ++y) {
        // Widened before the multiplication, so that a tall image cannot overflow int.
        const std::ptrdiff_t row = std::ptrdiff_t(y) * KernelRowPitch;
        for (int x0 = 0; x0 < size->width; x0 += kChunk) {
            // Exact because the entry admits only widths divisible by 16: with 48 pixels left in a
            // row and kChunk at least that, 3 groups.
            const int groups = std::min(kChunk, size->width - x0) / 16;
            const std::ptrdiff_t o0 = row + x0;
            prefetchNextRun(x0, y, size, channels, dst, x1, a1, x2, Constant ? nullptr : a2);
            // Bits are only ever set below, so a flag from the previous run would otherwise
            // persist.
            w.zeroUnion = 0;
            // One bit per group: the shift needs g below 32, which limits kChunk to 512 pixels.
            for (int g = 0; g < groups; ++g)
                if (!groupWeights<Kind>(w.w + 16 * g, a1 + o0 + 16 * g, Constant ? nullptr : a2 + o0 + 16 * g, kv,
                                        maskUnion ? w.unionBytes + 16 * g : nullptr))
                    w.zeroUnion |= 1u << g;
            // The mask union is stored only during the last channel. Each channel reads a1 again,
            // so an earlier store would disturb the later ones if unionDst were the same plane as
            // a1.
            for (int c = 0; c < channels; ++c)
                channelRun<Kind>(w, groups, dst[c] + o0, x1[c] + o0, a1 + o0, x2[c] + o0,
                                 Constant ? nullptr : a2 + o0, k,
                                 maskUnion && c == channels - 1 ? maskUnion + o0 : nullptr);
            if (Constant && unionDst)
                storeRunUnion(*unionLine, 16 * groups, unionDst + o0, a1 + o0, uniformAlphaRowsSse2);
        }
    }
}

template <ChannelsLayerAlpha Kind>
void rows(ChannelsForm form, float k, int channels, const ISize* size, uint8_t* const* dst,
          const uint8_t* const* x1, const uint8_t* a1, const uint8_t* const* x2, const uint8_t* a2,
          uint8_t* unionDst, const UniformAlphaLine* unionLine = nullptr)
{
    // Asking for AVX2 on a CPU without it falls back to SSE2 rather than failing.
    if (form == ChannelsForm::Avx2 && cpuHasAVX2())
        FixedU8::rowsAvx2(Kind, k, channels, size, dst, x1, a1, x2, a2, unionDst, unionLine);
    else
        rowsSse2<Kind>(k, channels, size, dst, x1, a1, x2, a2, unionDst, unionLine);
}

bool inRange(float v)
{
    // A NaN fails both comparisons and is refused, as is 0; the smallest k accepted is 1/1024,
    // about 0.00098.
    return v >= 1.0f / 1024.0f && v <= 1.0f;
}

} // namespace

bool blendChannelsU8(ChannelsForm form, ChannelsLayerAlpha kind, float k, int channels, const ISize* size,
                     uint8_t* const* dst, const uint8_t* const* x1, const uint8_t* a1, const uint8_t* const* x2,
                     const uint8_t* a2, uint8_t* unionDst, float unionOpacity)
{
    if (channels < 1 || channels > MaxChannels || size->width <= 0 || size->width % 16 != 0)
        return false;
    switch (kind) {
    case ChannelsLayerAlpha::Mask:
        // k is neither checked nor used for this kind; 1 takes its place.
        rows<ChannelsLayerAlpha::Mask>(form, 1.0f, channels, size, dst, x1, a1, x2, a2, unionDst);
        return true;
    case ChannelsLayerAlpha::MaskTimesOpacity:
        if (!inRange(k))
            return false;
        rows<ChannelsLayerAlpha::MaskTimesOpacity>(form, k, channels, size, dst, x1, a1, x2, a2, unionDst);
        return true;
    case ChannelsLayerAlpha::Constant: {
        if (!inRange(k))
            return false;
        UniformAlphaLine line;
        // With a union wanted, a2 must point to at least one byte, the only one read here; the
        // null test has to precede a2[0]. Without a union, line stays unfilled, and the SSE2 rows
        // never read it.
        if (unionDst &&
            !(a2 && unionOpacity >= 0.0f && unionOpacity <= 1.0f && uniformAlphaLine(unionOpacity, a2[0], line)))
            return false;
        rows<ChannelsLayerAlpha::Constant>(form, k, channels, size, dst, x1, a1, x2, a2, unionDst, &line);
        return true;
    }
    }
    // Reached only by a kind outside the three enumerators handled above.
    return false;
}

bool blendChannelsU8(ChannelsLayerAlpha kind, float k, int channels, const ISize* size, uint8_t* const* dst,
                     const uint8_t* const* x1, const uint8_t* a1, const uint8_t* const* x2, const uint8_t* a2,
                     uint8_t* unionDst, float unionOpacity)
{
    const ChannelsForm form = cpuHasAVX2() ? ChannelsForm::Avx2 : ChannelsForm::Sse2;
    return blendChannelsU8(form, kind, k, channels, size, dst, x1, a1, x2, a2, unionDst, unionOpacity);
}

} // namespace Orvex::DataStorage
