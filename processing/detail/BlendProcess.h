#pragma once
// The per-block computation of DataProcessing_blend, included by the three files that
// instantiate it per destination type (BlendKernelsU8/U16/F32.cpp). Not for other users.
//
// Scalar loops, with toF the conversion to float (8-bit × k8, 16-bit × k16) and conv the storage
// conversion (float to integer: scaled, plus one half, truncated, low bits kept):
// - source-over: b = toF(a1), s the case's layer alpha, u = (s + b) − s·b; u = 0 gives conv(x1),
//   else r = ((toF(x1)·b)·(1 − s) + toF(x2)·s) / u, conv(r) (a float destination takes r + 0);
// - interpolation: conv(lerp(x1, x2, w)) in the pair or the opacity type.

#include "processing/DataProcessing_blend.h"
#include "processing/NormalBlendSSE2.h"
#include "processing/blend/NormalBlendChannelsU8.h"
#include "processing/detail/LerpRows.h"
#include "processing/detail/SimdDispatch.h"

namespace Orvex::DataStorage {

namespace BlendDetail {

// Source-over of one element with layer alpha s over the colour x1 with alpha b (both already
// fractions), into the destination type.
template <typename Dst, typename C1> inline Dst over(C1 x1, float b, float x2, float s)
{
    const float u = (s + b) - s * b;
    if (u == 0.0f)
        return convertSample<Dst>(x1);
    const float r = ((convertSample<float>(x1) * b) * (1.0f - s) + x2 * s) / u;
    if constexpr (std::is_same_v<Dst, float>)
        return r + 0.0f;
    else
        return convertSample<Dst>(r);
}

// The one layer alpha of a block with a uniform mask m: the opacity rounded to the mask's type,
// times m there, as a fraction; a float mask takes the product itself. The opacity is clamped
// first: unclamped, 1.5 would wrap to 127 in 8 bits and make the layer more transparent than at
// full opacity.
template <typename M> inline float constLayerAlpha(float opacity, M m)
{
    const float p = clampOpacity(opacity);
    if constexpr (std::is_same_v<M, float>)
        return p * m;
    else
        return convertSample<float>(mulSamples(convertSample<M>(p), m));
}

} // namespace BlendDetail

template <int D, int X1, int A1, int X2, int A2>
void DataProcessing_blend<D, X1, A1, X2, A2>::process(void* dstV, const void* x1V, const void* a1V, const void* x2V,
                                                      const void* a2V, const ISize* size, int)
{
    using Dst = KSample<D>;
    using C1 = KSample<X1>;
    using C2 = KSample<X2>;
    using M = KSample<A2>;
    constexpr int CCode = workingSampleType({X1, X2, A2});
    using C = KSample<CCode>; // opacity type
    Dst* dst = static_cast<Dst*>(dstV);
    const C1* x1 = static_cast<const C1*>(x1V);
    const C1* a1 = static_cast<const C1*>(a1V);
    const C2* x2 = static_cast<const C2*>(x2V);
    const M* a2 = static_cast<const M*>(a2V);
    const int c = this->mode;
    this->mode = OverOpacity;
    const bool simd = this->simd_;
    if (overChannelsU8(c, 1, &dstV, &x1V, a1V, &x2V, a2V, size))
        return;

    switch (c) {
    case OverConst: {
        const float k = BlendDetail::constLayerAlpha(this->opacity, a2[0]);
        if (trySse2Rows<&blendConstSSE2<D, X1, X2>>(simd, size, k, dst, x1, a1, x2, a2))
            return;
        forEachElement(
            *size,
            [k](C1 u, C1 b, C2 v) {
                return BlendDetail::over<Dst>(u, convertSample<float>(b), convertSample<float>(v), k);
            },
            dst, x1, a1, x2);
        return;
    }
    case Over:
        if (trySse2Rows<&blendOverSSE2<D, X1, X2, A2>>(simd, size, dst, x1, a1, x2, a2))
            return;
        forEachElement(
            *size,
            [](C1 u, C1 b, C2 v, M m) {
                return BlendDetail::over<Dst>(u, convertSample<float>(b), convertSample<float>(v),
                                              convertSample<float>(m));
            },
            dst, x1, a1, x2, a2);
        return;
    case Lerp:
        LerpRows::byMask<D, X1, X2, A2>(simd, size, dst, x1, x2, a2);
        return;
    case LerpConst:
        LerpRows::byWeight<D, X1, X2, CCode>(simd, size, mulSamples(this->workOpacity, convertSample<C>(a2[0])), dst,
                                             x1, x2);
        return;
    case LerpOpacity:
        LerpRows::byMaskOpacity<D, X1, X2, A2>(simd, size, this->workOpacity, dst, x1, x2, a2);
        return;
    default: {
        const float op = this->opacity;
        if (trySse2Rows<&blendMaskSSE2<D, X1, X2, A2>>(simd, size, op, dst, x1, a1, x2, a2))
            return;
        forEachElement(
            *size,
            [op](C1 u, C1 b, C2 v, M m) {
                return BlendDetail::over<Dst>(u, convertSample<float>(b), convertSample<float>(v),
                                              convertSample<float>(m) * op);
            },
            dst, x1, a1, x2, a2);
        return;
    }
    }
}

template <int D, int X1, int A1, int X2, int A2>
bool DataProcessing_blend<D, X1, A1, X2, A2>::overChannelsU8(int c, int n, void* const* dst, const void* const* x1,
                                                             const void* a1, const void* const* x2, const void* a2,
                                                             const ISize* size, void* unionDst,
                                                             float unionOpacity) const
{
    if constexpr (D == ChannelU8 && X1 == ChannelU8 && X2 == ChannelU8 && A2 == ChannelU8) {
        if (this->simd_ && simdWidth(size->width) && (c == OverOpacity || c == OverConst || c == Over)) {
            const auto* m = static_cast<const uint8_t*>(a2);
            const ChannelsLayerAlpha kind = c == Over        ? ChannelsLayerAlpha::Mask
                                            : c == OverConst ? ChannelsLayerAlpha::Constant
                                                             : ChannelsLayerAlpha::MaskTimesOpacity;
            const float k = c == OverConst ? BlendDetail::constLayerAlpha(this->opacity, m[0]) : this->opacity;
            // The mask kinds' union takes the colour's layer alpha: the mask, times an opacity only
            // when it is the same. The constant kind's has the alpha blend's own opacity.
            if (unionDst && kind != ChannelsLayerAlpha::Constant && unionOpacity != (c == Over ? 1.0f : k))
                return false;
            return blendChannelsU8(kind, k, n, size, reinterpret_cast<uint8_t* const*>(dst),
                                   reinterpret_cast<const uint8_t* const*>(x1), static_cast<const uint8_t*>(a1),
                                   reinterpret_cast<const uint8_t* const*>(x2), m, static_cast<uint8_t*>(unionDst),
                                   unionOpacity);
        }
    }
    (void)c, (void)n, (void)dst, (void)x1, (void)a1, (void)x2, (void)a2, (void)size, (void)unionDst,
        (void)unionOpacity;
    return false;
}

template <int D, int X1, int A1, int X2, int A2>
void DataProcessing_blend<D, X1, A1, X2, A2>::processChannels(int n, void* const* dst, const void* const* x1,
                                                              const void* a1, const void* const* x2, const void* a2,
                                                              const ISize* size, int tileIndex)
{
    const int c = this->mode;
    if (overChannelsU8(c, n, dst, x1, a1, x2, a2, size)) {
        this->mode = OverOpacity;
        return;
    }
    for (int i = 0; i < n; ++i) {
        this->mode = c;
        process(dst[i], x1[i], a1, x2[i], a2, size, tileIndex);
    }
}

template <int D, int X1, int A1, int X2, int A2>
bool DataProcessing_blend<D, X1, A1, X2, A2>::processChannelsWithUnion(int n, void* const* dst, const void* const* x1,
                                                                       const void* a1, const void* const* x2,
                                                                       const void* a2, const ISize* size, int,
                                                                       void* unionDst, float opacity)
{
    if (!overChannelsU8(this->mode, n, dst, x1, a1, x2, a2, size, unionDst, opacity))
        return false;
    this->mode = OverOpacity;
    return true;
}

} // namespace Orvex::DataStorage

// process of the 27 instances with destination type d.
#define ORVEX_BLEND_PROCESS_INSTANCE(d, x1, x2, a2)                                                                  \
    template void DataProcessing_blend<d, x1, x1, x2, a2>::process(void*, const void*, const void*, const void*,     \
                                                                   const void*, const ISize*, int);              \
    template void DataProcessing_blend<d, x1, x1, x2, a2>::processChannels(                                          \
        int, void* const*, const void* const*, const void*, const void* const*, const void*, const ISize*, int);    \
    template bool DataProcessing_blend<d, x1, x1, x2, a2>::processChannelsWithUnion(                                 \
        int, void* const*, const void* const*, const void*, const void* const*, const void*, const ISize*, int,     \
        void*, float);
