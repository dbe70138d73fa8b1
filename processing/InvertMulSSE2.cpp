/*
 * Multiplies samples by the complement of a mask in SSE2 groups and instantiates the loop for the
 * 27 type combinations.
 */
#include "processing/InvertMulSSE2.h"

#include "processing/detail/KernelInstances.h"
#include "processing/detail/SSE2Lanes.h"

namespace Orvex::DataStorage {

template <int D, int X, int M>
void invertMulSSE2(const ISize* size, int step, KSample<D>* dst, const KSample<X>* x, const KSample<M>* m)
{
    using W = WorkingSampleT<KSample<X>, KSample<M>>;
    Sse2::forEachGroup(
        size, step,
        [](const KSample<X>* a, const KSample<M>* b) {
            // The mask is brought to W before it is inverted: with 8-bit x = 255 and float m =
            // 0.5, m becomes 128, its complement 127 and the product 127, where inverting first
            // would give 128.
            return Sse2::mulSamples(Sse2::invertSamples(Sse2::load<W>(b)), Sse2::load<W>(a));
        },
        dst, x, m);
}

#define ORVEX_INVERT_MUL_SSE2(d, a, b)                                                                               \
    template void invertMulSSE2<d, a, b>(const ISize*, int, KSample<d>*, const KSample<a>*, const KSample<b>*);
ORVEX_FOR_EACH_KERNEL_TYPE3(ORVEX_INVERT_MUL_SSE2)

} // namespace Orvex::DataStorage
