#include "processing/LerpByMaskSSE2.h"

#include "processing/KernelInstances.h"
#include "processing/Sse2Lanes.h"

namespace Orvex::DataStorage {

template <int D, int S1, int S2, int M>
void lerpByMaskSSE2(const ISize* size, int step, KSample<D>* dst, const KSample<S1>* s1, const KSample<S2>* s2,
                    const KSample<M>* mask)
{
    using V = WorkingSampleT<KSample<S1>, KSample<S2>>;
    Sse2::forEachGroup(
        size, step,
        [](const KSample<S1>* a, const KSample<S2>* b, const KSample<M>* m) {
            return Sse2::lerpSamples(Sse2::load<V>(a), Sse2::load<V>(b), Sse2::load<V>(m));
        },
        dst, s1, s2, mask);
}

template <int D, int S1, int S2, int M>
void lerpByMaskOpacitySSE2(const ISize* size, int step, KSample<workingSampleType({S1, S2, M})> opacity,
                           KSample<D>* dst, const KSample<S1>* s1, const KSample<S2>* s2, const KSample<M>* mask)
{
    using W = KSample<workingSampleType({S1, S2, M})>;
    const auto o = Sse2::broadcast(W(opacity));
    Sse2::forEachGroup(
        size, step,
        [o](const KSample<S1>* a, const KSample<S2>* b, const KSample<M>* m) {
            return Sse2::lerpSamples(Sse2::load<W>(a), Sse2::load<W>(b), Sse2::mulSamples(Sse2::load<W>(m), o));
        },
        dst, s1, s2, mask);
}

#define ORVEX_LERP_MASK_SSE2(d, a, b, m)                                                                             \
    template void lerpByMaskSSE2<d, a, b, m>(const ISize*, int, KSample<d>*, const KSample<a>*, const KSample<b>*,    \
                                             const KSample<m>*);                                                     \
    template void lerpByMaskOpacitySSE2<d, a, b, m>(const ISize*, int, KSample<workingSampleType({a, b, m})>,        \
                                                    KSample<d>*, const KSample<a>*, const KSample<b>*,               \
                                                    const KSample<m>*);
ORVEX_FOR_EACH_KERNEL_TYPE4(ORVEX_LERP_MASK_SSE2)

} // namespace Orvex::DataStorage
