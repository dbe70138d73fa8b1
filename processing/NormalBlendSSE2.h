#pragma once
// The SSE2 kernels of the normal blend (DataProcessing_blend.h): the layer colour x2 with a layer
// alpha laid over the colour underneath x1 with alpha a1 (source-over of straight colours); only
// the colour is written. One family, three members that differ only in where the layer alpha
// comes from:
//
// - blendOverSSE2<D, X1, X2, A2> (81, the `Over` case): the mask n(a2) at full opacity. Callers
//   that speak of the two-alpha blend (blendTwoAlphaSSE2) mean this member.
// - blendConstSSE2<D, X1, X2> (27, the `OverConst` case, the over with a constant alpha,
//   blendOverConstSSE2): one layer alpha `a` for the whole block,
//   the opacity folded into a uniform mask by the caller. The mask's type does not enter, and the
//   a2 pointer takes part only in the alignment test, never read.
// - blendMaskSSE2<D, X1, X2, A2> (81, the `OverOpacity` case, the over by mask and opacity,
//   blendOverOpacitySSE2): n(a2) × opacity, the opacity the kernel object's raw value, used as
//   passed.
//
// Per element, in single precision on the samples read as fractions (8-bit × k8, 16-bit × k16,
// float as is, nothing clamped): b = n(a1), s the layer alpha, u = (s + b) − s·b. Where u is zero
// (−0 included, NaN not) the destination gets x1 in its own type. Elsewhere
// n = (n(x1)·b)·(1 − s) + n(x2)·s and the colour is n / u where n < u, exactly 1.0 otherwise
// (n ≥ u, or NaN). An integer destination takes it rounded to nearest, halves to even (8-bit: the
// low byte of r × 255 saturated to int16; 16-bit: the low 16 bits of r × 65535). The scalar loops
// of the blend compute the same quotient but neither cap it nor round to even (they add one half
// and truncate), so for samples in range the two differ only at exact halves.
//
// Contract: SSE2Kernel.h; the float argument (a or the opacity) follows the step. Lanes:
// detail/NormalBlendLanes.h. Members are instantiated per destination type in
// NormalBlendSSE2U8/U16/F32.cpp.

#include "processing/KernelSupport.h"
#include "processing/SSE2Kernel.h"

namespace Orvex::DataStorage {

template <int D, int X1, int X2, int A2>
void blendOverSSE2(const ISize* size, int step, KSample<D>* dst, const KSample<X1>* x1, const KSample<X1>* a1,
                   const KSample<X2>* x2, const KSample<A2>* a2);

template <int D, int X1, int X2>
void blendConstSSE2(const ISize* size, int step, float a, KSample<D>* dst, const KSample<X1>* x1,
                    const KSample<X1>* a1, const KSample<X2>* x2, const void* a2);

template <int D, int X1, int X2, int A2>
void blendMaskSSE2(const ISize* size, int step, float opacity, KSample<D>* dst, const KSample<X1>* x1,
                   const KSample<X1>* a1, const KSample<X2>* x2, const KSample<A2>* a2);

} // namespace Orvex::DataStorage
