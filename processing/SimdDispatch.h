#pragma once
// The wrappers through which the kernels offer a block to an SSE2 form. Each returns true when
// the SSE2 form has processed the whole block, false when nothing was done and the caller must
// run its scalar loop: false for a width below 2 (without asking the processor), without SSE2,
// or for a width that is not a multiple of 16. Height, parameter and alignment are not tested.
//
// Pointers: the block's first element in each tile, rows 64 elements apart, each in its own
// sample type. Stateless; any thread.

#include "processing/AlphaBlendSSE2.h"
#include "processing/LerpByWeightSSE2.h"

namespace Orvex::DataStorage {

namespace Detail {
inline bool simdTakesWidth(int width)
{
    if (width < 2)
        return false;
    if (simdLevel() < 1)
        return false;
    return (width & 15) == 0;
}
} // namespace Detail

// Source 1 united with source 2 × opacity.
template <int D, int S1, int S2>
inline bool tryAlphaBlendRowsSimd(const ISize* size, float opacity, KSample<D>* dst, const KSample<S1>* s1,
                                  const KSample<S2>* s2)
{
    if (!Detail::simdTakesWidth(size->width))
        return false;
    alphaBlendOpacitySSE2<D, S1, S2>(size, 16, opacity, dst, s1, s2);
    return true;
}

// Source × opacity.
template <int D, int S>
inline bool tryScaleRowsSimd(const ISize* size, float opacity, KSample<D>* dst, const KSample<S>* s)
{
    if (!Detail::simdTakesWidth(size->width))
        return false;
    scaleByOpacitySSE2<D, S>(size, 16, opacity, dst, s);
    return true;
}

// Source 1 mixed with source 2 by one weight of type W (the working type of the caller).
template <int D, int S1, int S2, int W>
inline bool tryLerpRowsSimd(const ISize* size, KSample<W> weight, KSample<D>* dst, const KSample<S1>* s1,
                            const KSample<S2>* s2)
{
    if (!Detail::simdTakesWidth(size->width))
        return false;
    lerpByWeightSSE2<D, S1, S2, W>(size, 16, weight, dst, s1, s2);
    return true;
}

// The same with an 8-bit weight: sources (8, 8), (8, float) or (float, 8).
template <int D, int S1, int S2>
inline bool tryLerpRowsSimd8(const ISize* size, uint8_t weight, KSample<D>* dst, const KSample<S1>* s1,
                             const KSample<S2>* s2)
{
    return tryLerpRowsSimd<D, S1, S2, -1>(size, weight, dst, s1, s2);
}

// The same with a 16-bit weight: sources (8, 16), (16, 8), (16, 16), (16, float) or (float, 16).
template <int D, int S1, int S2>
inline bool tryLerpRowsSimd16(const ISize* size, uint16_t weight, KSample<D>* dst, const KSample<S1>* s1,
                              const KSample<S2>* s2)
{
    return tryLerpRowsSimd<D, S1, S2, -2>(size, weight, dst, s1, s2);
}

} // namespace Orvex::DataStorage
