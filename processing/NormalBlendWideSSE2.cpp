// The per-pixel-mask members of the 16-bit and float destinations.

#include "processing/NormalBlendSSE2.h"

#include "processing/detail/NormalBlendLanes.h"
#include "processing/detail/KernelInstances.h"

namespace Orvex::DataStorage {

// Takes the same lane path as blendMaskSSE2, with the layer alpha formed as mask times opacity;
// only the set of destination types differs.
template <int D, int X1, int X2, int A2>
void normalBlendSse2(const ISize* size, int step, float opacity, KSample<D>* dst, const KSample<X1>* x1,
                     const KSample<X1>* a1, const KSample<X2>* x2, const KSample<A2>* a2)
{
    // Mirrors the assertion in blendMaskSSE2, so each destination type belongs to exactly one of
    // the two templates.
    static_assert(D != -1, "the 8-bit destination is blendMaskSSE2");
    Sse2::sourceOverRows<Sse2::LayerAlpha::MaskTimesOpacity>(size, step, opacity, dst, x1, a1, x2, a2);
}

#define ORVEX_NORMAL_BLEND_SSE2(d, x1, x2, a2)                                                                       \
    template void normalBlendSse2<d, x1, x2, a2>(const ISize*, int, float, KSample<d>*, const KSample<x1>*,          \
                                                 const KSample<x1>*, const KSample<x2>*, const KSample<a2>*);
// The second argument fixes the destination, 16-bit here and float on the next line, while the
// macro runs through the source and mask types.
ORVEX_KT_EACH4B_(ORVEX_NORMAL_BLEND_SSE2, -2)
ORVEX_KT_EACH4B_(ORVEX_NORMAL_BLEND_SSE2, -3)

} // namespace Orvex::DataStorage
