#pragma once
// How the kernel objects reach their SSE2 kernels: every kernel header, the test that hands a block
// to an SSE2 kernel, and the dispatch wrappers that make the test, run the kernel through its step
// thunk and say whether it took the block.
//
// A block goes to an SSE2 kernel only when the kernel object chose SSE2 when it was created
// (kernelSimdAvailable, KernelSupport.h) and the width is a positive multiple of 16 (simdWidth);
// the height, the alignment and the parameters are not tested. The processor is never asked per
// block. A wrapper that declines touches nothing and the caller runs its scalar loop. The
// integer members of the multiply, the three-way multiply and the masked interpolations also send
// the 16-column groups of other widths (trySse2Columns) and loop over the last columns only.
//
// Pointers: the block's first element in each tile, rows 64 elements apart, each in its own
// sample type. Stateless; any thread.

#include "foundation/CpuFeatures.h"
#include "processing/AlphaBlendAvx2.h"
#include "processing/AlphaBlendSSE2.h"
#include "processing/InvertMulSSE2.h"
#include "processing/InvertSSE2.h"
#include "processing/Ipol3ConstSSE2.h"
#include "processing/LerpByMaskConstSSE2.h"
#include "processing/LerpByMaskSSE2.h"
#include "processing/Mul3SSE2.h"
#include "processing/MulSSE2.h"
#include "processing/NormalBlendSSE2.h"
#include "processing/SSE2Kernel.h"
#include "storage/ChannelType.h"

#include <initializer_list>

namespace Orvex::DataStorage {

// The test of every hand-off: the kernel's choice made at its creation, then the block's width.
inline bool sse2TakesBlock(bool simd, int width)
{
    return simd && simdWidth(width);
}

// Runs Kernel over the block through its step thunk when the block goes to SSE2; Kernel's
// arguments without the step follow the size.
template <auto Kernel, class... A> inline bool trySse2Rows(bool simd, const ISize* size, A... args)
{
    if (!sse2TakesBlock(simd, size->width))
        return false;
    sse2KernelThunk<Kernel>(size, args...);
    return true;
}

// Whether the SSE2 forms over these sample types give the scalar loop's values bit for bit: integer
// samples only. Where a float becomes an integer the two round halves differently, and float
// operations may meet NaNs in another operand order.
constexpr bool sse2EqualsScalar(std::initializer_list<int> types)
{
    for (int t : types)
        if (t == ChannelF32)
            return false;
    return true;
}

// trySse2Rows that, for a width not a multiple of 16, still sends columns 0 … 16·⌊width/16⌋ − 1
// to Kernel when Exact (sse2EqualsScalar of the member), so that a narrow part's scalar tail is
// at most 15 columns. Returns the columns done: the width, that multiple of 16, or 0 when it
// declines; the caller's scalar loop runs over the rest, its pointers moved on by that many.
template <bool Exact, auto Kernel, class... A> inline int trySse2Columns(bool simd, const ISize* size, A... args)
{
    if (trySse2Rows<Kernel>(simd, size, args...))
        return size->width;
    const int body = size->width & ~(kSse2Step - 1);
    if (!Exact || !simd || body < kSse2Step || size->height <= 0)
        return 0;
    const ISize part(body, size->height);
    sse2KernelThunk<Kernel>(&part, args...);
    return body;
}

// Source 1 united with source 2 × opacity (the opacity used as passed); the guard of the alpha
// blend's SSE2 form (tryAlphaBlendSSE2), whose all-8-bit member runs as AVX2 where the processor
// has it (the same bytes).
template <int D, int S1, int S2>
inline bool tryAlphaBlendRowsSimd(bool simd, const ISize* size, float opacity, KSample<D>* dst,
                                  const KSample<S1>* s1, const KSample<S2>* s2)
{
    if constexpr (D == ChannelU8 && S1 == ChannelU8 && S2 == ChannelU8) {
        if (sse2TakesBlock(simd, size->width) && cpuHasAVX2()) {
            alphaBlendU8Avx2(size, opacity, dst, s1, s2);
            return true;
        }
    }
    return trySse2Rows<&alphaBlendSSE2<D, S1, S2>>(simd, size, opacity, dst, s1, s2);
}

// Source × opacity (the alpha blend over a zero source 1; the guard tryAlphaScaleSSE2).
template <int D, int S>
inline bool tryScaleRowsSimd(bool simd, const ISize* size, float opacity, KSample<D>* dst, const KSample<S>* src)
{
    return trySse2Rows<&alphaScaleSSE2<D, S>>(simd, size, opacity, dst, src);
}

// Source 1 mixed with source 2 by one 8-bit or 16-bit weight (lerpByWeightSSE2, the guard
// tryIpol3ConstSSE2 of the uniform-mask interpolation).
template <int D, int S1, int S2>
inline bool tryLerpRowsSimd8(bool simd, const ISize* size, uint8_t weight, KSample<D>* dst, const KSample<S1>* s1,
                             const KSample<S2>* s2)
{
    return trySse2Rows<&ipol3ConstSSE2<D, S1, S2, ChannelU8>>(simd, size, weight, dst, s1, s2);
}
template <int D, int S1, int S2>
inline bool tryLerpRowsSimd16(bool simd, const ISize* size, uint16_t weight, KSample<D>* dst, const KSample<S1>* s1,
                              const KSample<S2>* s2)
{
    return trySse2Rows<&ipol3ConstSSE2<D, S1, S2, ChannelU16>>(simd, size, weight, dst, s1, s2);
}

// The same by a weight of the caller's working type W; a float weight goes to its kernel directly.
template <int D, int S1, int S2, int W>
inline bool tryLerpRowsSimd(bool simd, const ISize* size, KSample<W> weight, KSample<D>* dst, const KSample<S1>* s1,
                            const KSample<S2>* s2)
{
    if constexpr (W == ChannelU8)
        return tryLerpRowsSimd8<D, S1, S2>(simd, size, weight, dst, s1, s2);
    else if constexpr (W == ChannelU16)
        return tryLerpRowsSimd16<D, S1, S2>(simd, size, weight, dst, s1, s2);
    else
        return trySse2Rows<&ipol3ConstSSE2<D, S1, S2, W>>(simd, size, weight, dst, s1, s2);
}

} // namespace Orvex::DataStorage
