#pragma once
// SSE2 interpolation between two sources by a per-element mask scaled by one opacity (the lerp by
// mask and opacity, lerpByMaskOpacitySSE2, is lerpByMaskConstSSE2): the general
// case of DataProcessing_ipol3<dst, a, b, m> and the blend's partial-opacity case over an opaque
// backdrop (x1 as a, x2 as b, a2 as m). One member per (dst, a, b, m) combination (81).
//
// Computed in the working type W of all three sources (16-bit if any is 16-bit, else 8-bit if any
// is 8-bit, else float), each brought to W (8 → 16 × 257; a float to an integer W by rounding
// v × 255 or v × 65535 to nearest with halves to even, 8 bits keeping the low byte of the value
// saturated to int16). Weight k = ⌊(m·o + 127) / 255⌋, ⌊(m·o + 32767) / 65535⌋ or o·m; mix
// ⌊((255 − k)·a + k·b + 127) / 255⌋, ⌊((65535 − k)·a + k·b + 32767) / 65535⌋ or (1 − k)·a + k·b,
// converted to the destination the same way. Nothing is clamped. Integer-only members give the
// scalar loop's values exactly.
//
// The opacity o is the caller's opacity in W: an int of which the low 8 or 16 bits count, or a
// float. Contract: SSE2Kernel.h; enter through
// sse2KernelThunk<&lerpByMaskConstSSE2<…>>(size, opacity, dst, a, b, m).

#include "processing/KernelSupport.h"
#include "processing/SSE2Kernel.h"

namespace Orvex::DataStorage {

template <int D, int A, int B, int M>
void lerpByMaskConstSSE2(const ISize* size, int step, Sse2ScalarT<workingSampleType({A, B, M})> opacity,
                         KSample<D>* dst, const KSample<A>* a, const KSample<B>* b, const KSample<M>* m);

} // namespace Orvex::DataStorage
