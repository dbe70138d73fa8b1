#pragma once
// SSE2 inversion of a tile (the SSE2 form of DataProcessing_invert<dst, src>), one member per
// (destination, source) pair of the three sample types (9).
//
// Per element the complement full − s is formed in the source's type (255 − s, 65535 − s, or
// 1 − s in single precision) and converted to the destination: 8 → 16 × 257, 16 → 8
// ⌊(v + 127) / 257⌋, integer → float × k8 or × k16, float → 8 or 16 bits by rounding v × 255 or
// v × 65535 to nearest with halves to even (8 bits: the low byte of the value saturated to int16;
// 16 bits: the low 16 bits). Integer sources give the scalar loop's values exactly.
//
// The pairs (8, 8), (16, 8) and (16, 16) take no step (fixed at 16) and are called directly; the
// other six keep the common kernel arguments and are entered through
// sse2KernelThunk<&invertSSE2<D, S>>(size, dst, src). Contract: SSE2Kernel.h.

#include "processing/KernelSupport.h"
#include "processing/SSE2Kernel.h"

#include <type_traits>

namespace Orvex::DataStorage {

// The pairs whose kernel has no step argument.
constexpr bool invertTakesNoStep(int dst, int src)
{
    return (dst == ChannelU8 && src == ChannelU8) || (dst == ChannelU16 && src == ChannelU8) ||
           (dst == ChannelU16 && src == ChannelU16);
}

template <int D, int S, std::enable_if_t<!invertTakesNoStep(D, S), int> = 0>
void invertSSE2(const ISize* size, int step, KSample<D>* dst, const KSample<S>* src);

template <int D, int S, std::enable_if_t<invertTakesNoStep(D, S), int> = 0>
void invertSSE2(const ISize* size, KSample<D>* dst, const KSample<S>* src);

} // namespace Orvex::DataStorage
