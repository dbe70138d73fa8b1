#pragma once
// SSE2 multiply by an inverted mask (the SSE2 form of DataProcessing_invert_mul<dst, x, m>):
// x · (full − m), one member per type combination (27).
//
// Computed in the working type W of x and m (16-bit if either is 16-bit, else 8-bit if either is
// 8-bit, else float). Both are brought to W first (8 → 16 × 257; a float to an integer W by
// rounding v × 255 or v × 65535 to nearest with halves to even, 8 bits keeping the low byte of the
// value saturated to int16), so a float m is complemented after its conversion; then
// ⌊((255 − m)·x + 127) / 255⌋, ⌊((65535 − m)·x + 32767) / 65535⌋ or (1 − m)·x in float, converted
// to the destination the same way. Integer-only members give the scalar loop's values exactly.
//
// Contract: SSE2Kernel.h; enter through sse2KernelThunk<&invertMulSSE2<…>>(size, dst, x, m).

#include "processing/KernelSupport.h"
#include "processing/SSE2Kernel.h"

namespace Orvex::DataStorage {

template <int D, int X, int M>
void invertMulSSE2(const ISize* size, int step, KSample<D>* dst, const KSample<X>* x, const KSample<M>* m);

} // namespace Orvex::DataStorage
