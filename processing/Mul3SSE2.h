#pragma once
// SSE2 three-way multiply (the SSE2 form of DataProcessing_mul3<dst, s1, s2, s3>), one member per
// type combination (81).
//
// Computed in the working type W of the three sources (16-bit if any is 16-bit, else 8-bit if any
// is 8-bit, else float), each brought to W (8 → 16 × 257; a float to an integer W by rounding
// v × 255 or v × 65535 to nearest with halves to even, 8 bits keeping the low byte of the value
// saturated to int16): 8-bit ⌊(a·b·c + 32258) / 65025⌋ (one rounding for the whole product),
// 16-bit ⌊(⌊(a·b + 32767) / 65535⌋·c + 32767) / 65535⌋ (source 1 times source 2 first), float
// (a·b)·c; then converted to the destination the same way. Integer-only members give the scalar
// loop's values exactly.
//
// Contract: SSE2Kernel.h; enter through sse2KernelThunk<&mul3SSE2<…>>(size, dst, s1, s2, s3).

#include "processing/KernelSupport.h"
#include "processing/SSE2Kernel.h"

namespace Orvex::DataStorage {

template <int D, int S1, int S2, int S3>
void mul3SSE2(const ISize* size, int step, KSample<D>* dst, const KSample<S1>* s1, const KSample<S2>* s2,
              const KSample<S3>* s3);

} // namespace Orvex::DataStorage
