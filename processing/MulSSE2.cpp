/*
 * Multiplies two sources element by element in their common working type, with forEachGroup
 * walking the rows and taking the product lanes for dst.
 */
#include "processing/MulSSE2.h"

#include "processing/detail/KernelInstances.h"
#include "processing/detail/SSE2Lanes.h"

namespace Orvex::DataStorage {

template <int D, int S1, int S2>
void mulSSE2(const ISize* size, int step, KSample<D>* dst, const KSample<S1>* s1, const KSample<S2>* s2)
{
    using W = WorkingSampleT<KSample<S1>, KSample<S2>>;
    Sse2::forEachGroup(
        size, step,
        [](const KSample<S1>* a, const KSample<S2>* b) {
            // In 8 bits, 200 × 100 gives 20127 / 255 = 78, and a factor of 255 returns the other
            // operand exactly.
            return Sse2::mulSamples(Sse2::load<W>(a), Sse2::load<W>(b));
        },
        dst, s1, s2);
}

#define ORVEX_MUL_SSE2(d, a, b)                                                                                      \
    template void mulSSE2<d, a, b>(const ISize*, int, KSample<d>*, const KSample<a>*, const KSample<b>*);
ORVEX_FOR_EACH_KERNEL_TYPE3(ORVEX_MUL_SSE2)

} // namespace Orvex::DataStorage
