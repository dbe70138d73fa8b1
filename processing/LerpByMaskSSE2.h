#pragma once
// SSE2 forms of the interpolation between two sources by a per-element mask: the full-opacity
// path (lerpByMaskSSE2) and the general path with the mask scaled by a constant opacity
// (lerpByMaskOpacitySSE2) of the masked interpolation (DataProcessing_ipol3.h) and of the generic
// blend. One member per (destination, source 1, source 2, mask) combination.
//
// lerpByMaskSSE2 mixes in the type V of the two sources (16-bit if either is 16-bit, else 8-bit if
// either is 8-bit, else float), the mask converted to V. lerpByMaskOpacitySSE2 mixes in the
// working type W of all three, with weight k = ⌊(m·o + F/2) / F⌋ (or m·o in float), o the
// opacity in W. Mix: ⌊(a·(F − k) + b·k + F/2) / F⌋ with F = 255 or 65535, or (1 − k)·a + k·b.
// Float operands and results become integers by rounding to nearest, halves to even.
// Arguments: size, step 16, [opacity,] destination, source 1, source 2, mask; rows 64 elements
// apart; width a multiple of 16; any alignment. Stateless and reentrant.

#include "processing/KernelSupport.h"

namespace Orvex::DataStorage {

template <int D, int S1, int S2, int M>
void lerpByMaskSSE2(const ISize* size, int step, KSample<D>* dst, const KSample<S1>* s1, const KSample<S2>* s2,
                    const KSample<M>* mask);

template <int D, int S1, int S2, int M>
void lerpByMaskOpacitySSE2(const ISize* size, int step, KSample<workingSampleType({S1, S2, M})> opacity,
                           KSample<D>* dst, const KSample<S1>* s1, const KSample<S2>* s2, const KSample<M>* mask);

} // namespace Orvex::DataStorage
