#include "processing/LerpByWeightSSE2.h"

#include "processing/KernelInstances.h"
#include "processing/Sse2Lanes.h"

namespace Orvex::DataStorage {

template <int D, int S1, int S2, int W>
void lerpByWeightSSE2(const ISize* size, int step, KSample<W> weight, KSample<D>* dst, const KSample<S1>* s1,
                      const KSample<S2>* s2)
{
    using V = WorkingSampleT<KSample<S1>, KSample<S2>>;
    const auto k = Sse2::broadcast(convertSample<V>(weight));
    Sse2::forEachGroup(
        size, step,
        [k](const KSample<S1>* a, const KSample<S2>* b) {
            return Sse2::lerpSamples(Sse2::load<V>(a), Sse2::load<V>(b), k);
        },
        dst, s1, s2);
}

// The members some instance of the masked interpolation reaches: the weight type is the working
// type of (S1, S2, mask). A 16-bit weight occurs with every source pair, an 8-bit one with
// sources that are 8-bit or float, a float one only with two float sources.
#define ORVEX_LERP_WEIGHT_SSE2(d, a, b, w)                                                                           \
    template void lerpByWeightSSE2<d, a, b, w>(const ISize*, int, KSample<w>, KSample<d>*, const KSample<a>*,        \
                                               const KSample<b>*);
#define ORVEX_LERP_WEIGHT16(d, a, b) ORVEX_LERP_WEIGHT_SSE2(d, a, b, -2)
ORVEX_FOR_EACH_KERNEL_TYPE3(ORVEX_LERP_WEIGHT16)
#define ORVEX_LERP_WEIGHT8(d)                                                                                        \
    ORVEX_LERP_WEIGHT_SSE2(d, -1, -1, -1) ORVEX_LERP_WEIGHT_SSE2(d, -1, -3, -1)                                      \
    ORVEX_LERP_WEIGHT_SSE2(d, -3, -1, -1) ORVEX_LERP_WEIGHT_SSE2(d, -3, -3, -1)
ORVEX_LERP_WEIGHT8(-1) ORVEX_LERP_WEIGHT8(-2) ORVEX_LERP_WEIGHT8(-3)
ORVEX_LERP_WEIGHT_SSE2(-1, -3, -3, -3) ORVEX_LERP_WEIGHT_SSE2(-2, -3, -3, -3) ORVEX_LERP_WEIGHT_SSE2(-3, -3, -3, -3)

} // namespace Orvex::DataStorage
