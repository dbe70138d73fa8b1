#pragma once
// SSE2 forms of the alpha blend kernels (DataProcessing_alpha_blend.h), one per type combination.
//
// Arguments: block size, step (always 16), [opacity,] destination, sources; rows 64 elements
// apart; the width must be a multiple of 16 (callers test it), any alignment. Samples are read as
// fractions of full scale (8-bit × k8, 16-bit × k16, float as is) and results written by rounding
// to nearest, halves to even (an 8-bit result keeps the low byte of the int16-saturated value).
// Stateless and reentrant.

#include "processing/KernelSupport.h"

namespace Orvex::DataStorage {

// s1 + w − s1·w with w = s2 × opacity per element, in float. The opacity is used as passed.
template <int D, int S1, int S2>
void alphaBlendOpacitySSE2(const ISize* size, int step, float opacity, KSample<D>* dst, const KSample<S1>* s1,
                           const KSample<S2>* s2);

// s × opacity in the destination type: for an integer source the opacity is first rounded to the
// source's scale and the product rounded there; for a float source it is the float product.
template <int D, int S>
void scaleByOpacitySSE2(const ISize* size, int step, float opacity, KSample<D>* dst, const KSample<S>* s);

// s1 + s2 − s1·s2 in float (the alpha blend at full opacity).
template <int D, int S1, int S2>
void alphaUnionSSE2(const ISize* size, int step, KSample<D>* dst, const KSample<S1>* s1, const KSample<S2>* s2);

} // namespace Orvex::DataStorage
