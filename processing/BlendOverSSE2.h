#pragma once
// SSE2 loops of the normal blend at full opacity with a per-pixel layer mask (the `Over` case of
// DataProcessing_blend.h): the layer colour x2 with alpha n(a2) over the colour underneath x1
// with alpha n(a1), for every destination of 8 or 16 bits and for the float destination with
// 8-bit x1 and x2 and an 8- or 16-bit mask. The other float-destination members are the over
// kernels of OverSSE2.h.
//
// Arithmetic as NormalBlendLanes.h states: where the union alpha is 0 the colour underneath in the
// destination type; elsewhere the quotient, capped at 1.0, rounded to nearest (halves to even).
//
// Arguments: block size, step (16), destination, x1, a1, x2, a2; rows 64 elements apart; width a
// multiple of 16 (the callers test it), any alignment; streaming stores when every pointer is
// 16-byte aligned. No state, no failure, any thread.

#include "processing/KernelSupport.h"

namespace Orvex::DataStorage {

template <int D, int X1, int X2, int A2>
void blendOverSse2(const ISize* size, int step, KSample<D>* dst, const KSample<X1>* x1, const KSample<X1>* a1,
                   const KSample<X2>* x2, const KSample<A2>* a2);

} // namespace Orvex::DataStorage
