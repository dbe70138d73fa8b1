/*
 * Computes alpha blends, unions and opacity scaling over blocks of samples with SSE2. Each kernel
 * hands forEachGroup a small function that loads one group of source samples and returns the group
 * of results; walking the block and writing to dst stay with forEachGroup. The blend and the union
 * share one float formula, while the scale multiplies in the source's own sample type. Explicit
 * instantiations at the end emit the type combinations that callers link to.
 */
#include "processing/AlphaBlendSSE2.h"

#include "processing/detail/KernelInstances.h"
#include "processing/detail/SSE2Lanes.h"

namespace Orvex::DataStorage {

namespace {

// Adds first, then subtracts the product, as separate operations: x = w = 0.5 gives 1.0 − 0.25 =
// 0.75. Regrouping or fusing them can round differently and break the byte equality with
// alphaBlendU8Avx2.
inline Sse2::LanesF unionLanes(const Sse2::LanesF& x, const Sse2::LanesF& w)
{
    Sse2::LanesF r;
    Sse2::Detail::eachQuarter([&](auto i) { r.q[i] = _mm_sub_ps(_mm_add_ps(w.q[i], x.q[i]), _mm_mul_ps(w.q[i], x.q[i])); });
    return r;
}

} // namespace

template <int D, int S1, int S2>
void alphaBlendSSE2(const ISize* size, int step, float opacity, KSample<D>* dst, const KSample<S1>* s1,
                    const KSample<S2>* s2)
{
    const __m128 op = _mm_set1_ps(opacity);
    Sse2::forEachGroup(
        size, step,
        [op](const KSample<S1>* a, const KSample<S2>* b) {
            Sse2::LanesF w = Sse2::load<float>(b);
            // Only the second source is weighted, and the opacity is not clamped: alpha 1.0 at
            // opacity 2 over 0.5 gives 2.5 − 1.0 = 1.5.
            Sse2::Detail::eachQuarter([&](auto i) { w.q[i] = _mm_mul_ps(w.q[i], op); });
            return unionLanes(Sse2::load<float>(a), w);
        },
        dst, s1, s2);
}

template <int D, int S>
void alphaScaleSSE2(const ISize* size, int step, float opacity, KSample<D>* dst, const KSample<S>* s)
{
    using T = KSample<S>;
    if constexpr (std::is_same_v<T, float>) {
        const Sse2::LanesF op = Sse2::broadcast(opacity);
        Sse2::forEachGroup(
            size, step, [op](const T* a) { return Sse2::mulSamples(Sse2::loadRaw(a), op); }, dst, s);
    } else {
        // One rounding of the opacity to the source's scale, then the rounded integer product.
        const auto op = Sse2::broadcast(convertSampleRoundEven<T>(opacity));
        // With 8 bits, opacity 0.5 becomes 128, so a = 255 gives ⌊(255·128 + 127) / 255⌋ = 128 and
        // a = 128 gives ⌊16511 / 255⌋ = 64.
        Sse2::forEachGroup(
            size, step, [op](const T* a) { return Sse2::mulSamples(Sse2::loadRaw(a), op); }, dst, s);
    }
}

template <int D, int S1, int S2>
void alphaUnionSSE2(const ISize* size, int step, KSample<D>* dst, const KSample<S1>* s1, const KSample<S2>* s2)
{
    Sse2::forEachGroup(
        size, step,
        [](const KSample<S1>* a, const KSample<S2>* b) {
            return unionLanes(Sse2::load<float>(a), Sse2::load<float>(b));
        },
        dst, s1, s2);
}

#define ORVEX_ALPHA_BLEND_SSE2(d, a, b)                                                                              \
    template void alphaBlendSSE2<d, a, b>(const ISize*, int, float, KSample<d>*, const KSample<a>*,                  \
                                          const KSample<b>*);                                                        \
    template void alphaUnionSSE2<d, a, b>(const ISize*, int, KSample<d>*, const KSample<a>*, const KSample<b>*);
ORVEX_FOR_EACH_KERNEL_TYPE3(ORVEX_ALPHA_BLEND_SSE2)

#define ORVEX_SCALE_SSE2(d, s) template void alphaScaleSSE2<d, s>(const ISize*, int, float, KSample<d>*, const KSample<s>*);
ORVEX_FOR_EACH_KERNEL_TYPE2(ORVEX_SCALE_SSE2)

} // namespace Orvex::DataStorage
