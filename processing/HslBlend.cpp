/*
 * Composites a layer over a backdrop using a blended colour that the caller has already computed
 * per pixel, so x3 must be filled before a run. process passes the block to
 * SeparableFrame::runBlock with a table of row functions, whose lambdas form the weighted sum of
 * the two colours and the blended one. classify answers for tiles that need no such pass.
 */
#include "processing/HslBlend.h"

#include "processing/SeparableModes.h"
#include "processing/detail/SeparableFrame.h"

namespace Orvex::DataStorage {

namespace {

// The separable modes' row loop with the blended colour B of x3 in place of a blend function.
template <bool Scaled> void composeBlended(const SeparableFrame::Pass& p, float* q, float* ar)
{
    const float* blend = p.blend;
    SeparableFrame::composeEach<Scaled, false>(p, q, ar, [blend](float cs, float cb, float as, float ab, int i) {
        return SeparableDetail::generalCompose(cs, cb, as, ab, blend[i]);
    });
}

// The same on four lanes, operation for operation, with the scalar form's values.
template <bool Scaled> void composeBlendedSSE2(const SeparableFrame::Pass& p, float* q, float* ar)
{
    const float* blend = p.blend;
    SeparableFrame::composeEachSSE2<Scaled, true>(p, q, ar, [blend](__m128 cs, __m128 cb, __m128 as, __m128 ab, int i) {
        // Example: cs = 1, cb = 0, B = 0.5, as = 0.5 and ab = 1 give 0 + 0 + 0.25. Keep the
        // grouping, since float arithmetic is not associative and another order could differ from
        // the scalar form in the last bit. The load reads blend[i] to blend[i + 3] and needs no
        // alignment.
        const __m128 one = _mm_set1_ps(1.0f);
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_mul_ps(cs, as), _mm_sub_ps(one, ab)),
                                     _mm_mul_ps(_mm_mul_ps(cb, ab), _mm_sub_ps(one, as))),
                          _mm_mul_ps(_mm_mul_ps(_mm_loadu_ps(blend + i), ab), as));
    });
}

// In each filled pair the form with Scaled false comes first.
constexpr SeparableFrame::ModeRows kHslRows = {{&composeBlended<false>, &composeBlended<true>},
                                               {nullptr, nullptr},
                                               {},
                                               {&composeBlendedSSE2<false>, &composeBlendedSSE2<true>}};

} // namespace

template <int D, int X1, int A1, int X2, int A2, int X3>
int DataProcessingHSL<D, X1, A1, X2, A2, X3>::classify(const void* x1u, const void* a1u, const void* x2u,
                                                        const void* a2u, const void* x3u)
{
    if (this->isNoOp())
        return 1;
    // With both alphas 0, ar = (0 + 0) − 0·0 = 0, so the colours carry no weight and one value
    // serves the tile even if they vary.
    if (a1u && a2u && isZeroSample(*static_cast<const KSample<A1>*>(a1u)) &&
        isZeroSample(*static_cast<const KSample<A2>*>(a2u)))
        return -1;
    return (x1u && a1u && x2u && a2u && x3u) ? -1 : 0;
}

template <int D, int X1, int A1, int X2, int A2, int X3>
void DataProcessingHSL<D, X1, A1, X2, A2, X3>::process(void* dst, const void* x1, const void* a1, const void* x2,
                                                       const void* a2, const void* x3, const ISize* size, int)
{
    // The complement flag is never set on this kernel.
    SeparableFrame::runBlock(kHslRows, {D, X1, X2, A2}, this->clampedOpacity, false, this->simd_, dst, x1, a1, x2,
                             a2, static_cast<const float*>(x3), *size);
}

namespace {
// a1 takes x1's type and x3 is float, which leaves four free types and 3⁴ = 81 instances instead
// of 3⁶ = 729.
#define ORVEX_HSL_MAKER_(d, x1, x2, a2) &Detail::makeKernel<DataProcessingHSL<d, x1, x1, x2, a2, ChannelF32>>,
constexpr std::array<Detail::KernelMaker, 81> hslMakers = {ORVEX_FOR_EACH_KERNEL_TYPE4(ORVEX_HSL_MAKER_)};
#undef ORVEX_HSL_MAKER_
} // namespace

BaseDataProcessing::ptr_t createHSLProcessing(int dst, int x1, int x2, int a2)
{
    return Detail::createFromTable(hslMakers, {dst, x1, x2, a2});
}

BaseDataProcessing::ptr_t checkedCreateHSLProcessing(int dst, int x1, int a1, int x2, int a2, int x3)
{
    // a1 and x3 are only checked: createHSLProcessing has no parameter for them, so a mismatch
    // would otherwise go unnoticed and the samples would be read in the wrong type.
    if (a1 != x1)
        qFatal("Assert a1 channelType same as x1 channelType\n");
    if (x3 != ChannelF32)
        qFatal("Assert x3 channelType same as x1 channelType\n");
    return createHSLProcessing(dst, x1, x2, a2);
}

} // namespace Orvex::DataStorage
