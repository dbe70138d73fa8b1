#pragma once
// SSE2 interpolation between two sources by a per-element mask at full opacity: the per-element
// mask case of DataProcessing_ipol3<dst, a, b, m> and the blend's full-opacity case over an
// opaque backdrop (x1 as a, x2 as b, a2 as m). One member per (dst, a, b, m) combination (81).
//
// Mixed in the type V of a and b alone (16-bit if either is 16-bit, float if both are float,
// else 8-bit); the mask is brought to V like the sources: 8 → 16 × 257, 16 → 8 ⌊(m + 127) / 257⌋,
// integer → float × k8 or × k16, a float to an integer V by rounding v × 255 or v × 65535 to
// nearest with halves to even (8 bits: the low byte of the value saturated to int16; 16 bits: the
// low 16 bits). Mix: ⌊((255 − m)·a + m·b + 127) / 255⌋, ⌊((65535 − m)·a + m·b + 32767) / 65535⌋
// or (1 − m)·a + m·b in float (nothing clamped), converted to the destination the same way.
// Integer-only members give the scalar loop's values exactly.
//
// Contract: SSE2Kernel.h; enter through sse2KernelThunk<&lerpByMaskSSE2<…>>(size, dst, a, b, m).

#include "processing/KernelSupport.h"
#include "processing/SSE2Kernel.h"

namespace Orvex::DataStorage {

template <int D, int A, int B, int M>
void lerpByMaskSSE2(const ISize* size, int step, KSample<D>* dst, const KSample<A>* a, const KSample<B>* b,
                    const KSample<M>* m);

} // namespace Orvex::DataStorage
