/*
 * Mixes a towards b by a per-element mask, one group at a time, with the mask brought to the type
 * chosen from a and b alone.
 */
#include "processing/LerpByMaskSSE2.h"

#include "processing/detail/KernelInstances.h"
#include "processing/detail/SSE2Lanes.h"

namespace Orvex::DataStorage {

template <int D, int A, int B, int M>
void lerpByMaskSSE2(const ISize* size, int step, KSample<D>* dst, const KSample<A>* a, const KSample<B>* b,
                    const KSample<M>* m)
{
    using V = WorkingSampleT<KSample<A>, KSample<B>>;
    Sse2::forEachGroup(
        size, step,
        [](const KSample<A>* pa, const KSample<B>* pb, const KSample<M>* pm) {
            // A 16-bit mask over 8-bit sources loses precision here: 65535 becomes 255, but values
            // up to 129 become 0 and leave a unchanged.
            return Sse2::lerpSamples(Sse2::load<V>(pa), Sse2::load<V>(pb), Sse2::load<V>(pm));
        },
        dst, a, b, m);
}

#define ORVEX_LERP_MASK_SSE2(d, a, b, m)                                                                             \
    template void lerpByMaskSSE2<d, a, b, m>(const ISize*, int, KSample<d>*, const KSample<a>*, const KSample<b>*,    \
                                             const KSample<m>*);
ORVEX_FOR_EACH_KERNEL_TYPE4(ORVEX_LERP_MASK_SSE2)

} // namespace Orvex::DataStorage
