#pragma once
// SSE2 form of the three-factor multiply (DataProcessing_mul3.h), one per type combination.
//
// Computed in the working type W of the three sources: 8-bit ⌊(a·b·c + 32258) / 65025⌋ (one
// rounding for the whole product), 16-bit ⌊(⌊(a·b + 32767) / 65535⌋·c + 32767) / 65535⌋ (source 1
// times source 2 first), float (a·b)·c; then converted to the destination. Float operands meet
// an integer W by rounding to nearest, halves to even. Arguments: size, step 16, destination,
// sources 1 to 3; rows 64 elements apart; width a multiple of 16; any alignment. Stateless and
// reentrant.

#include "processing/KernelSupport.h"

namespace Orvex::DataStorage {

template <int D, int S1, int S2, int S3>
void mul3SSE2(const ISize* size, int step, KSample<D>* dst, const KSample<S1>* s1, const KSample<S2>* s2,
              const KSample<S3>* s3);

} // namespace Orvex::DataStorage
