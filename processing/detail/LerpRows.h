#pragma once
// The three block loops of the masked interpolation, shared by DataProcessing_ipol3 and by the
// blend's cases over an opaque backdrop: x1 mixed with x2 by the mask, by one weight, or by the
// mask times the opacity. Each hands the block to its SSE2 kernel when the kernel object chose
// SSE2 at its creation and the width allows it, else runs the scalar loop; by the mask, integer
// members send the 16-column groups of any width to SSE2 and loop over the rest; the all-8-bit
// mask member runs them as AVX2 where the processor has it (the same bytes). Pointers
// address the block's first element in each tile, rows 64 elements apart.

#include "processing/KernelSupport.h"
#include "processing/LerpByMaskAvx2.h"
#include "processing/detail/SimdDispatch.h"

namespace Orvex::DataStorage::LerpRows {

// The columns of a block that the SIMD forms by mask take (trySse2Columns).
template <int D, int X1, int X2, int M>
inline int byMaskColumnsSimd(bool simd, const ISize* size, KSample<D>* dst, const KSample<X1>* x1,
                             const KSample<X2>* x2, const KSample<M>* m)
{
    if constexpr (D == ChannelU8 && X1 == ChannelU8 && X2 == ChannelU8 && M == ChannelU8) {
        const int body = size->width & ~(kSse2Step - 1);
        if (simd && body > 0 && size->height > 0 && cpuHasAVX2()) {
            const ISize part(body, size->height);
            lerpByMaskU8Avx2(&part, dst, x1, x2, m);
            return body;
        }
    }
    return trySse2Columns<sse2EqualsScalar({D, X1, X2, M}), &lerpByMaskSSE2<D, X1, X2, M>>(simd, size, dst, x1, x2, m);
}

// By the mask m at full opacity, in the working type of x1 and x2.
template <int D, int X1, int X2, int M>
inline void byMask(bool simd, const ISize* size, KSample<D>* dst, const KSample<X1>* x1, const KSample<X2>* x2,
                   const KSample<M>* m)
{
    using V = WorkingSampleT<KSample<X1>, KSample<X2>>;
    const int done = byMaskColumnsSimd<D, X1, X2, M>(simd, size, dst, x1, x2, m);
    if (done == size->width)
        return;
    forEachElement(
        ISize(size->width - done, size->height),
        [](KSample<X1> a, KSample<X2> b, KSample<M> k) {
            return convertSample<KSample<D>>(lerpSamples(convertSample<V>(a), convertSample<V>(b), convertSample<V>(k)));
        },
        dst + done, x1 + done, x2 + done, m + done);
}

// By one weight w in the caller's working type W (a uniform mask's value times the opacity).
template <int D, int X1, int X2, int W>
inline void byWeight(bool simd, const ISize* size, KSample<W> w, KSample<D>* dst, const KSample<X1>* x1,
                     const KSample<X2>* x2)
{
    using V = WorkingSampleT<KSample<X1>, KSample<X2>>;
    if (tryLerpRowsSimd<D, X1, X2, W>(simd, size, w, dst, x1, x2))
        return;
    const V wv = convertSample<V>(w);
    forEachElement(
        *size,
        [wv](KSample<X1> a, KSample<X2> b) {
            return convertSample<KSample<D>>(lerpSamples(convertSample<V>(a), convertSample<V>(b), wv));
        },
        dst, x1, x2);
}

// By the mask times the opacity o, all in the working type of x1, x2 and the mask.
template <int D, int X1, int X2, int M>
inline void byMaskOpacity(bool simd, const ISize* size, KSample<workingSampleType({X1, X2, M})> o, KSample<D>* dst,
                          const KSample<X1>* x1, const KSample<X2>* x2, const KSample<M>* m)
{
    using W = KSample<workingSampleType({X1, X2, M})>;
    const int done = trySse2Columns<sse2EqualsScalar({D, X1, X2, M}), &lerpByMaskConstSSE2<D, X1, X2, M>>(
        simd, size, o, dst, x1, x2, m);
    if (done == size->width)
        return;
    forEachElement(
        ISize(size->width - done, size->height),
        [o](KSample<X1> a, KSample<X2> b, KSample<M> k) {
            return convertSample<KSample<D>>(
                lerpSamples(convertSample<W>(a), convertSample<W>(b), mulSamples(o, convertSample<W>(k))));
        },
        dst + done, x1 + done, x2 + done, m + done);
}

} // namespace Orvex::DataStorage::LerpRows
