// The constant-alpha members of every destination type and the per-pixel-mask members of the
// 8-bit destination; the wider per-pixel-mask members are in NormalBlendWideSSE2.cpp.

#include "processing/NormalBlendSSE2.h"

#include "processing/detail/NormalBlendLanes.h"
#include "processing/detail/KernelInstances.h"

namespace Orvex::DataStorage {

// a1 shares the type of x1, while a2 stays untyped because its samples do not enter the result;
// this keeps the family at one member per (D, X1, X2).
template <int D, int X1, int X2>
void blendConstSSE2(const ISize* size, int step, float a, KSample<D>* dst, const KSample<X1>* x1,
                    const KSample<X1>* a1, const KSample<X2>* x2, const void* a2)
{
    // The layer alpha is a for every element. With a = 0.5 over alpha 0.5, u = 0.75; mixing 0
    // under 1 gives n = 0.5, a colour of about 0.667, or 170 in 8 bits.
    Sse2::sourceOverRows<Sse2::LayerAlpha::Constant>(size, step, a, dst, x1, a1, x2, a2);
}

template <int D, int X1, int X2, int A2>
void blendMaskSSE2(const ISize* size, int step, float opacity, KSample<D>* dst, const KSample<X1>* x1,
                   const KSample<X1>* a1, const KSample<X2>* x2, const KSample<A2>* a2)
{
    // Type code -1 is the 8-bit destination. Any other D stops the build here instead of adding a
    // second set of members beside normalBlendSse2.
    static_assert(D == -1, "the wider destinations are normalBlendSse2");
    // The mask is scaled by opacity per element, so a zero in either leaves x1 showing wherever a1
    // is nonzero.
    Sse2::sourceOverRows<Sse2::LayerAlpha::MaskTimesOpacity>(size, step, opacity, dst, x1, a1, x2, a2);
}

#define ORVEX_BLEND_CONST_SSE2(d, x1, x2)                                                                            \
    template void blendConstSSE2<d, x1, x2>(const ISize*, int, float, KSample<d>*, const KSample<x1>*,               \
                                            const KSample<x1>*, const KSample<x2>*, const void*);
ORVEX_FOR_EACH_KERNEL_TYPE3(ORVEX_BLEND_CONST_SSE2)

#define ORVEX_BLEND_MASK_SSE2(x1, x2, a2)                                                                            \
    template void blendMaskSSE2<-1, x1, x2, a2>(const ISize*, int, float, uint8_t*, const KSample<x1>*,              \
                                                const KSample<x1>*, const KSample<x2>*, const KSample<a2>*);
ORVEX_FOR_EACH_KERNEL_TYPE3(ORVEX_BLEND_MASK_SSE2)

} // namespace Orvex::DataStorage
