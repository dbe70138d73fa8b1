#pragma once
// SSE2 two-way multiply (the SSE2 form of DataProcessing_mul<dst, s1, s2>), one member per type
// combination (27).
//
// Computed in the working type W of the two sources (16-bit if either is 16-bit, else 8-bit if
// either is 8-bit, else float): each source brought to W (8 → 16 × 257, a float to an integer W
// by rounding v × 255 or v × 65535 to nearest with halves to even, 8 bits keeping the low byte of
// the value saturated to int16), the product rounded in W (⌊(a·b + 127) / 255⌋,
// ⌊(a·b + 32767) / 65535⌋ or the float product) and converted to the destination the same way.
// Integer-only members give the scalar loop's values exactly; a float product of −0 stays −0.
//
// Contract: SSE2Kernel.h; enter through sse2KernelThunk<&mulSSE2<…>>(size, dst, s1, s2).

#include "processing/KernelSupport.h"
#include "processing/SSE2Kernel.h"

namespace Orvex::DataStorage {

template <int D, int S1, int S2>
void mulSSE2(const ISize* size, int step, KSample<D>* dst, const KSample<S1>* s1, const KSample<S2>* s2);

} // namespace Orvex::DataStorage
