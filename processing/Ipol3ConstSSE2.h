#pragma once
// SSE2 interpolation between two sources by one weight for the whole tile (the lerp by weight,
// lerpByWeightSSE2, is ipol3ConstSSE2 with an 8-bit or 16-bit weight): the uniform-mask case
// of DataProcessing_ipol3<dst, x1, x2, m> and the blend's uniform-mask case over an opaque
// backdrop. One member per (dst, x1, x2, weight type) that an instance reaches (42): an 8-bit
// weight with (8, 8), (8, f), (f, 8), (f, f); a 16-bit weight with every source pair; a float
// weight with (f, f); each for the three destinations.
//
// The weight w comes in the caller's working type W (an int of which the low 8 or 16 bits count,
// or a float) and is brought once to the interpolation type V of x1 and x2 (16-bit if either is
// 16-bit, float if both are float, else 8-bit): 16 → 8 ⌊(w + 127) / 257⌋, integer → float × k8 or
// × k16. Each source is brought to V (8 → 16 × 257; a float to an integer V by rounding v × 255 or
// v × 65535 to nearest with halves to even, 8 bits keeping the low byte of the value saturated to
// int16), mixed as ⌊(x1·(F − w) + x2·w + F/2) / F⌋ (F = 255 or 65535) or (1 − w)·x1 + w·x2 in
// float, and converted to the destination the same way. Integer-only members give the scalar
// loop's values exactly.
//
// Contract: SSE2Kernel.h; enter through the wrappers tryLerpRowsSimd8/16 (detail/SimdDispatch.h) or
// sse2KernelThunk<&ipol3ConstSSE2<…>>(size, weight, dst, x1, x2).

#include "processing/KernelSupport.h"
#include "processing/SSE2Kernel.h"

namespace Orvex::DataStorage {

template <int D, int X1, int X2, int W>
void ipol3ConstSSE2(const ISize* size, int step, Sse2ScalarT<W> weight, KSample<D>* dst, const KSample<X1>* x1,
                    const KSample<X2>* x2);

} // namespace Orvex::DataStorage
