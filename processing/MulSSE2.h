#pragma once
// SSE2 forms of the two-source multiply kernels (DataProcessing_mul.h,
// DataProcessing_invert_mul.h), one per type combination.
//
// Both compute in the working type W of the two sources (16-bit if either is 16-bit, else 8-bit
// if either is 8-bit, else float): mulSSE2 writes s1·s2, invertMulSSE2 s1·(full − s2), each
// product rounded in W (⌊(a·b + 127) / 255⌋, ⌊(a·b + 32767) / 65535⌋ or the float product) and
// converted to the destination. A float operand meets an integer W by rounding to nearest,
// halves to even; in invertMulSSE2 a float source 2 is converted first and complemented in W.
// Arguments: size, step 16, destination, source 1, source 2; rows 64 elements apart; width a
// multiple of 16; any alignment. Stateless and reentrant.

#include "processing/KernelSupport.h"

namespace Orvex::DataStorage {

template <int D, int S1, int S2>
void mulSSE2(const ISize* size, int step, KSample<D>* dst, const KSample<S1>* s1, const KSample<S2>* s2);

template <int D, int S1, int S2>
void invertMulSSE2(const ISize* size, int step, KSample<D>* dst, const KSample<S1>* s1, const KSample<S2>* s2);

} // namespace Orvex::DataStorage
