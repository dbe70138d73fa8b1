/*
 * Mixes a towards b by a mask that is first scaled by one opacity. The opacity is broadcast once,
 * and the lambda multiplies it into each group of mask lanes before the mix. Unlike
 * lerpByMaskSSE2, the mask's type takes part in choosing the working type.
 */
#include "processing/LerpByMaskConstSSE2.h"

#include "processing/detail/KernelInstances.h"
#include "processing/detail/SSE2Lanes.h"

namespace Orvex::DataStorage {

template <int D, int A, int B, int M>
void lerpByMaskConstSSE2(const ISize* size, int step, Sse2ScalarT<workingSampleType({A, B, M})> opacity,
                         KSample<D>* dst, const KSample<A>* a, const KSample<B>* b, const KSample<M>* m)
{
    using W = KSample<workingSampleType({A, B, M})>;
    const auto o = Sse2::broadcast(W(opacity));  // an integer opacity keeps its low 8 or 16 bits
    Sse2::forEachGroup(
        size, step,
        [o](const KSample<A>* pa, const KSample<B>* pb, const KSample<M>* pm) {
            // The weight is rounded before the mix rounds again: 8-bit m = 128 and o = 128 give k
            // = 16511 / 255 = 64, so 0 and 255 mix to 64.
            return Sse2::lerpSamples(Sse2::load<W>(pa), Sse2::load<W>(pb), Sse2::mulSamples(Sse2::load<W>(pm), o));
        },
        dst, a, b, m);
}

#define ORVEX_LERP_MASK_CONST_SSE2(d, a, b, m)                                                                       \
    template void lerpByMaskConstSSE2<d, a, b, m>(const ISize*, int, Sse2ScalarT<workingSampleType({a, b, m})>,     \
                                                  KSample<d>*, const KSample<a>*, const KSample<b>*,                 \
                                                  const KSample<m>*);
ORVEX_FOR_EACH_KERNEL_TYPE4(ORVEX_LERP_MASK_CONST_SSE2)

} // namespace Orvex::DataStorage
