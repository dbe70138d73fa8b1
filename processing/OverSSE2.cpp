/*
 * Lays a masked layer over a colour with its own alpha and writes float colour, using the shared
 * source-over rows with the mask as layer alpha.
 */
#include "processing/OverSSE2.h"

#include "processing/detail/NormalBlendLanes.h"
#include "processing/detail/KernelInstances.h"

namespace Orvex::DataStorage {

template <int D, int X1, int X2, int A2>
void blendOverSSE2(const ISize* size, int step, float* dst, const KSample<X1>* x1, const KSample<X1>* a1,
                   const KSample<X2>* x2, const KSample<A2>* a2)
{
    // Both conditions are checked at compile time, so an instance listed below that
    // hasFloatOverSSE2 rejects stops the build. dst can be a plain float* because D is always -3.
    static_assert(D == -3 && hasFloatOverSSE2(X1, X2, A2), "not a float over member");
    // The same source-over lanes as every other over loop of the blend.
    Sse2::sourceOverRows<Sse2::LayerAlpha::Mask>(size, step, 1.0f, dst, x1, a1, x2, a2);
}

#define ORVEX_FLOAT_OVER_SSE2(x1, x2, a2)                                                                            \
    template void blendOverSSE2<-3, x1, x2, a2>(const ISize*, int, float*, const KSample<x1>*, const KSample<x1>*,  \
                                                const KSample<x2>*, const KSample<a2>*);
// Two 8-bit colour sources get a member here only with a float mask.
ORVEX_FLOAT_OVER_SSE2(-1, -1, -3)
ORVEX_KT_EACH3C_(ORVEX_FLOAT_OVER_SSE2, -1, -2)
ORVEX_KT_EACH3C_(ORVEX_FLOAT_OVER_SSE2, -1, -3)
ORVEX_KT_EACH3B_(ORVEX_FLOAT_OVER_SSE2, -2)
ORVEX_KT_EACH3B_(ORVEX_FLOAT_OVER_SSE2, -3)

} // namespace Orvex::DataStorage
