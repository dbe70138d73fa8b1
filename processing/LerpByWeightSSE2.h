#pragma once
// SSE2 form of the interpolation by one weight for a whole block: the uniform-mask path of the
// masked interpolation (DataProcessing_ipol3.h) and of the generic blend.
//
// The weight arrives in the caller's working type W and is brought once to the mixing type V of
// the two sources (16-bit if either is 16-bit, else 8-bit if either is 8-bit, else float):
// 16 → 8 as (w + 127) / 257, integer → float as w × k8 or w × k16. Each source is converted to V,
// mixed as ⌊(a·(F − k) + b·k + F/2) / F⌋ (F = 255 or 65535, the sum rounded once) or
// (1 − k)·a + k·b in float, and converted to the destination. Float to integer rounds to nearest,
// halves to even. Arguments: size, step 16, weight, destination, source 1, source 2; rows 64
// elements apart; width a multiple of 16; any alignment. Stateless and reentrant.

#include "processing/KernelSupport.h"

namespace Orvex::DataStorage {

template <int D, int S1, int S2, int W>
void lerpByWeightSSE2(const ISize* size, int step, KSample<W> weight, KSample<D>* dst, const KSample<S1>* s1,
                      const KSample<S2>* s2);

} // namespace Orvex::DataStorage
