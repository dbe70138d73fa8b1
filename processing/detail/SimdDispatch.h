#pragma once
// How the kernel objects reach their SSE2 kernels: every kernel header, and the guards that offer
// a block to a kernel and say whether it took it.
//
// A block goes to an SSE2 kernel only when its width is at least 2, simdLevel() is at least 1 and
// the width is a multiple of 16, tested in that order (a width below 2 never asks the processor);
// the height, the alignment and the parameters are not tested. A process operation that calls a
// thunk itself makes the same test (its SIMD choice from kernel creation, then simdWidth, see
// KernelSupport.h). A guard that declines touches nothing and the caller runs its scalar loop.
//
// Pointers: the block's first element in each tile, rows 64 elements apart, each in its own
// sample type. Stateless; any thread.

#include "processing/AlphaBlendSSE2.h"
#include "processing/InvertMulSSE2.h"
#include "processing/InvertSSE2.h"
#include "processing/Ipol3ConstSSE2.h"
#include "processing/LerpByMaskConstSSE2.h"
#include "processing/LerpByMaskSSE2.h"
#include "processing/Mul3SSE2.h"
#include "processing/MulSSE2.h"
#include "processing/OverSSE2.h"
#include "processing/SSE2Kernel.h"
#include "simd/SimdLevel.h"

namespace Orvex::DataStorage {

// The guards' test.
inline bool sse2TakesWidth(int width)
{
    if (width < 2)
        return false;
    if (simdLevel() < 1)
        return false;
    return (width & 15) == 0;
}

// Source alpha united with alpha × opacity (the opacity used as passed).
template <int D, int S, int A>
inline bool tryAlphaBlendSSE2(const ISize* size, float opacity, KSample<D>* dst, const KSample<S>* src,
                              const KSample<A>* alpha)
{
    if (!sse2TakesWidth(size->width))
        return false;
    sse2KernelThunk<&alphaBlendSSE2<D, S, A>>(size, opacity, dst, src, alpha);
    return true;
}

// Alpha × opacity (the alpha blend over a zero source).
template <int D, int A>
inline bool tryAlphaScaleSSE2(const ISize* size, float opacity, KSample<D>* dst, const KSample<A>* alpha)
{
    if (!sse2TakesWidth(size->width))
        return false;
    sse2KernelThunk<&alphaScaleSSE2<D, A>>(size, opacity, dst, alpha);
    return true;
}

// x1 mixed with x2 by one weight of the caller's working type W.
template <int D, int X1, int X2, int W>
inline bool tryIpol3ConstSSE2(const ISize* size, KSample<W> weight, KSample<D>* dst, const KSample<X1>* x1,
                              const KSample<X2>* x2)
{
    if (!sse2TakesWidth(size->width))
        return false;
    sse2KernelThunk<&ipol3ConstSSE2<D, X1, X2, W>>(size, weight, dst, x1, x2);
    return true;
}

} // namespace Orvex::DataStorage
