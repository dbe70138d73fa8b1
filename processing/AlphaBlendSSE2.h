#pragma once
// SSE2 forms of the alpha blend (DataProcessing_alpha_blend<dst, src, alpha>), which merges a
// weighted alpha w into a source alpha s: dst = (w + s) − w·s.
//
// - alphaBlendSSE2<dst, src, alpha> (27; the blend by opacity, alphaBlendOpacitySSE2): w = alpha ×
//   opacity per element, in single precision on samples read as fractions (8-bit × k8, 16-bit ×
//   k16, float as is); the opacity is used as passed. Wrapper: tryAlphaBlendRowsSimd
//   (detail/SimdDispatch.h).
// - alphaScaleSSE2<dst, alpha> (9; the scale by opacity, scaleByOpacitySSE2): the same with a zero
//   source, dst = alpha × opacity (the source tile is not read). An integer alpha works in
//   integers: the opacity rounded once to the alpha's scale (o8 or o16, as below),
//   q = ⌊(a·o8 + 127) / 255⌋ or ⌊(a·o16 + 32767) / 65535⌋, then q brought to the destination
//   (8 → 16 × 257, 16 → 8 ⌊(q + 127) / 257⌋, × k8 or × k16 to float). A float alpha gives
//   a × opacity in float. Wrapper: tryScaleRowsSimd.
// - alphaUnionSSE2<dst, src, alpha> (27): the blend at opacity 1, (a + s) − a·s in float.
//
// Float results go to integer destinations as r × 255 or r × 65535 rounded to nearest with halves
// to even (8 bits: the low byte of the value saturated to int16; 16 bits: the low 16 bits), to a
// float destination as they are; nothing is clamped. Contract: SSE2Kernel.h.

#include "processing/KernelSupport.h"
#include "processing/SSE2Kernel.h"

namespace Orvex::DataStorage {

template <int D, int S, int A>
void alphaBlendSSE2(const ISize* size, int step, float opacity, KSample<D>* dst, const KSample<S>* src,
                    const KSample<A>* alpha);

template <int D, int A>
void alphaScaleSSE2(const ISize* size, int step, float opacity, KSample<D>* dst, const KSample<A>* alpha);

template <int D, int S, int A>
void alphaUnionSSE2(const ISize* size, int step, KSample<D>* dst, const KSample<S>* src, const KSample<A>* alpha);

} // namespace Orvex::DataStorage
