/*
 * Writes the complement of a block, by SSE2 when the block qualifies and otherwise element by
 * element, and creates the kernel for a type pair.
 */
#include "processing/InvertProcessing.h"

#include "processing/ProcessingFactories.h"
#include "processing/detail/KernelInstances.h"
#include "processing/detail/SimdDispatch.h"

#include <array>

namespace Orvex::DataStorage {

template <int D, int S>
void DataProcessing_invert<D, S>::process(void* dstV, const void* srcV, const ISize* size, int)
{
    auto* dst = static_cast<KSample<D>*>(dstV);
    auto* src = static_cast<const KSample<S>*>(srcV);
    if (sse2TakesBlock(simd_, size->width)) {
        // The two groups of invertSSE2 overloads take different arguments, so the choice has to
        // fall at compile time; with a plain if, the branch for the other group would not compile.
        if constexpr (invertTakesNoStep(D, S))
            invertSSE2<D, S>(size, dst, src);
        else
            sse2KernelThunk<&invertSSE2<D, S>>(size, dst, src);
        return;
    }
    // The complement is taken before the conversion: 16-bit 32768 gives 32767, then (32767 + 127)
    // / 257 = 127 in 8 bits.
    forEachElement(*size, [](KSample<S> v) { return convertSample<KSample<D>>(invertSample(v)); }, dst, src);
}

namespace {
#define ORVEX_INVERT_MAKER_(d, s) &Detail::makeKernel<DataProcessing_invert<d, s>>,
constexpr std::array<Detail::KernelMaker, 9> invertMakers = {ORVEX_FOR_EACH_KERNEL_TYPE2(ORVEX_INVERT_MAKER_)};
#undef ORVEX_INVERT_MAKER_
} // namespace

BaseDataProcessing::ptr_t createInvertProcessing(int dst, int src)
{
    return Detail::createFromTable(invertMakers, {dst, src});
}

} // namespace Orvex::DataStorage
