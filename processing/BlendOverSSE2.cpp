/*
 * Hands the masked source-over to the shared row loop sourceOverRows, with the mask as the layer
 * alpha and a fixed opacity of 1.0, and instantiates it for the supported sample types.
 */
#include "processing/BlendOverSSE2.h"

#include "processing/detail/NormalBlendLanes.h"
#include "processing/detail/KernelInstances.h"

namespace Orvex::DataStorage {

template <int D, int X1, int X2, int A2>
void blendOverSse2(const ISize* size, int step, KSample<D>* dst, const KSample<X1>* x1, const KSample<X1>* a1,
                   const KSample<X2>* x2, const KSample<A2>* a2)
{
    Sse2::sourceOverRows<Sse2::LayerAlpha::Mask>(size, step, 1.0f, dst, x1, a1, x2, a2);
}

// The template body is visible only here, so a caller using a combination without an instantiation
// below fails at link time.
#define ORVEX_BLEND_OVER_SSE2(d, x1, x2, a2)                                                                         \
    template void blendOverSse2<d, x1, x2, a2>(const ISize*, int, KSample<d>*, const KSample<x1>*,                   \
                                               const KSample<x1>*, const KSample<x2>*, const KSample<a2>*);
ORVEX_KT_EACH4B_(ORVEX_BLEND_OVER_SSE2, -1)
ORVEX_KT_EACH4B_(ORVEX_BLEND_OVER_SSE2, -2)
ORVEX_BLEND_OVER_SSE2(-3, -1, -1, -1)
ORVEX_BLEND_OVER_SSE2(-3, -1, -1, -2)

} // namespace Orvex::DataStorage
