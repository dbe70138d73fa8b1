#pragma once
// SSE2 forms of the normal blend (DataProcessing_blend.h) where the opacity is partial or the
// layer mask is uniform: the layer colour x2 with alpha a over the colour underneath x1 with
// alpha a1, colours not premultiplied; only the colour is written.
//
// - blendConstSSE2<D, X1, X2>: one layer alpha `a` for the whole block (the opacity folded into
//   a uniform mask by the caller). One member per (destination, x1, x2) type: the mask's type
//   does not enter, and the a2 pointer takes part only in the alignment test, never read.
// - blendMaskSSE2<-1, X1, X2, A2> (8-bit destination) and normalBlendSse2<D, X1, X2, A2>
//   (16-bit and float destinations): the per-pixel layer alpha n(a2) × opacity, the opacity the
//   kernel object's raw value, used as passed.
//
// Arithmetic (NormalBlendLanes.h): single precision in a fixed order; the quotient is capped at
// 1.0 (NaN included) and rounded to nearest, halves to even. The scalar loops of the blend
// compute the same quotient but do not cap it and add one half and truncate, so for samples in
// range the two differ only where the scaled value is an exact half (or just below one half).
//
// Arguments: block size, step (16), the float, destination, x1, a1, x2, a2; rows 64 elements
// apart; width a multiple of 16 (the callers test it), any alignment; streaming stores when
// every pointer is 16-byte aligned. No state, no failure, any thread.

#include "processing/KernelSupport.h"

namespace Orvex::DataStorage {

template <int D, int X1, int X2>
void blendConstSSE2(const ISize* size, int step, float a, KSample<D>* dst, const KSample<X1>* x1,
                    const KSample<X1>* a1, const KSample<X2>* x2, const void* a2);

template <int D, int X1, int X2, int A2>
void blendMaskSSE2(const ISize* size, int step, float opacity, KSample<D>* dst, const KSample<X1>* x1,
                   const KSample<X1>* a1, const KSample<X2>* x2, const KSample<A2>* a2);

template <int D, int X1, int X2, int A2>
void normalBlendSse2(const ISize* size, int step, float opacity, KSample<D>* dst, const KSample<X1>* x1,
                     const KSample<X1>* a1, const KSample<X2>* x2, const KSample<A2>* a2);

} // namespace Orvex::DataStorage
