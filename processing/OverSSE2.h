#pragma once
// SSE2 over compositing into float tiles at full opacity (the per-element over case of
// DataProcessing_blend<-3, x1, x1, x2, a2>): the colour x2 with alpha a2 laid over x1 with
// alpha a1, the un-premultiplied result colour written as float. One member per (x1, x2, a2)
// except x1 and x2 8-bit with an 8- or 16-bit a2 (25); those two and the integer destinations are
// the loops of BlendOverSSE2.h, with the same arithmetic.
//
// Per element, in single precision on the samples read as fractions (8-bit × k8, 16-bit × k16,
// float as is, nothing clamped): R = (A1 + A2) − A1·A2. Where R is zero (−0 included, NaN not)
// the destination gets x1 as a float. Elsewhere N = (X1·A1)·(1 − A2) + X2·A2 and the colour is
// N / R where N < R, exactly 1.0 otherwise (N ≥ R, or N or R NaN). A group whose 16 result alphas
// are all zero reads no x2 and divides nothing.
//
// Contract: SSE2Kernel.h; enter through sse2KernelThunk<&blendOverSSE2<-3, X1, X2, A2>>(size,
// dst, x1, a1, x2, a2).

#include "processing/KernelSupport.h"
#include "processing/SSE2Kernel.h"

namespace Orvex::DataStorage {

// The (x1, x2, a2) types that have a member here.
constexpr bool hasFloatOverSSE2(int x1, int x2, int a2)
{
    return !(x1 == -1 && x2 == -1 && a2 != -3);
}

template <int D, int X1, int X2, int A2>
void blendOverSSE2(const ISize* size, int step, float* dst, const KSample<X1>* x1, const KSample<X1>* a1,
                   const KSample<X2>* x2, const KSample<A2>* a2);

} // namespace Orvex::DataStorage
