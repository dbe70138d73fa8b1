/*
 * Copies source 1 through a yes-or-no condition, converting it to the destination type. classify
 * settles blocks with a uniform condition, and process tests each element of the others.
 */
#include "processing/DataProcessing_copy_not_zero.h"

#include "processing/detail/KernelInstances.h"
#include "processing/KernelSupport.h"
#include "processing/ProcessingFactories.h"

#include <array>

namespace Orvex::DataStorage {

template <int T1, int T2, int T3>
int DataProcessing_copy_not_zero<T1, T2, T3>::argumentType(int i) const
{
    return argumentTypeOf(i, {T1, T2, T3});
}

template <int T1, int T2, int T3>
int DataProcessing_copy_not_zero<T1, T2, T3>::classify(const void*, const void* u2)
{
    // Source 1's uniformity is ignored: even a uniform source needs the loop when the condition
    // varies.
    if (!u2)
        return 0;
    return isZeroSample(*static_cast<const KSample<T3>*>(u2)) ? -2 : 1;
}

template <int T1, int T2, int T3>
void DataProcessing_copy_not_zero<T1, T2, T3>::process(void* dstV, const void* s1V, const void* s2V,
                                                       const ISize* size, int)
{
    using D = KSample<T1>;
    using S = KSample<T2>;
    using C = KSample<T3>;
    D* dst = static_cast<D*>(dstV);
    const S* src = static_cast<const S*>(s1V);
    const C* cond = static_cast<const C*>(s2V);
    for (int y = 0; y < size->height; ++y) {
        for (int x = 0; x < size->width; ++x) {
            // Elements that fail the test are not written, so the destination must hold its
            // earlier content before the call. The condition is no weight: an 8-bit 1 copies the
            // whole value just as 255 does.
            if (!isZeroSample(cond[x]))
                dst[x] = convertSample<D>(src[x]);
        }
        // The pitch is in elements, so each pointer advances by its own sample size, and blocks
        // narrower than a row still land on the next row.
        dst += KernelRowPitch;
        src += KernelRowPitch;
        cond += KernelRowPitch;
    }
}

#define ORVEX_COPY_NOT_ZERO_INSTANCE(a, b, c) template class DataProcessing_copy_not_zero<a, b, c>;
ORVEX_FOR_EACH_KERNEL_TYPE3(ORVEX_COPY_NOT_ZERO_INSTANCE)

namespace {
#define ORVEX_COPY_NOT_ZERO_ENTRY(a, b, c) &Detail::makeKernel<DataProcessing_copy_not_zero<a, b, c>>,
constexpr std::array<Detail::KernelMaker, 27> kCopyNotZeroMakers = {
    ORVEX_FOR_EACH_KERNEL_TYPE3(ORVEX_COPY_NOT_ZERO_ENTRY)};
} // namespace

BaseDataProcessing::ptr_t createCopyNotZeroProcessing(int dst, int src, int condition)
{
    // The keys follow the template parameters: destination, source, condition.
    return Detail::createFromTable(kCopyNotZeroMakers, {dst, src, condition});
}

} // namespace Orvex::DataStorage
