/*
 * Interpolates between two sources by mask × opacity. classify returns a source where the weight
 * is uniformly zero or full, and otherwise notes in mode which LerpRows routine fits. process
 * picks that routine and resets mode, so the two calls must stay paired per block.
 */
#include "processing/DataProcessing_ipol3.h"

#include "processing/detail/KernelInstances.h"
#include "processing/ProcessingFactories.h"
#include "processing/detail/LerpRows.h"

#include <array>

namespace Orvex::DataStorage {

template <int T1, int T2, int T3, int T4>
int DataProcessing_ipol3<T1, T2, T3, T4>::argumentType(int i) const
{
    return argumentTypeOf(i, {T1, T2, T3, T4});
}

template <int T1, int T2, int T3, int T4>
int DataProcessing_ipol3<T1, T2, T3, T4>::classify(const void* u1, const void* u2, const void* um)
{
    const auto o = this->workOpacity;
    if (isZeroSample(o))
        return 1;
    if (um) {
        const KSample<T4> m = *static_cast<const KSample<T4>*>(um);
        if (isZeroSample(m))
            return 1;
        if (isFullSample(m) && isFullSample(o))
            return 2;
        // A uniform partial weight; the block still needs computing if either source varies.
        this->mode = 2;
        return (u1 && u2) ? -1 : 0;
    }
    this->mode = isFullSample(o) ? 1 : 0;
    return 0;
}

template <int T1, int T2, int T3, int T4>
void DataProcessing_ipol3<T1, T2, T3, T4>::process(void* dstV, const void* s1V, const void* s2V, const void* mV,
                                                   const ISize* size, int)
{
    using D = KSample<T1>;
    using S1 = KSample<T2>;
    using S2 = KSample<T3>;
    using M = KSample<T4>;
    // Must name the same type as the OpacityKernel base in the class declaration, since
    // workOpacity is held in it.
    constexpr int WCode = workingSampleType({T2, T3, T4});
    using W = KSample<WCode>;
    D* dst = static_cast<D*>(dstV);
    const S1* s1 = static_cast<const S1*>(s1V);
    const S2* s2 = static_cast<const S2*>(s2V);
    const M* mask = static_cast<const M*>(mV);
    const W o = this->workOpacity;
    const int m = this->mode;
    // Cleared before the work, because a leftover 2 would make a later block use its first mask
    // element throughout.
    this->mode = 0;
    const bool simd = this->simd_;

    switch (m) {
    case 1:
        // At full opacity the mask alone is the weight, so no opacity is passed.
        LerpRows::byMask<T1, T2, T3, T4>(simd, size, dst, s1, s2, mask);
        return;
    case 2:
        // The weight is formed once, in W, from the first mask element. In 8 bits, opacity 128 and
        // mask 128 give 128 × 128 / 255, about 64.
        LerpRows::byWeight<T1, T2, T3, WCode>(simd, size, mulSamples(o, convertSample<W>(mask[0])), dst, s1, s2);
        return;
    // Handles any mask and opacity, so it also fits a block for which no special case was noted.
    default:
        LerpRows::byMaskOpacity<T1, T2, T3, T4>(simd, size, o, dst, s1, s2, mask);
        return;
    }
}

#define ORVEX_IPOL3_INSTANCE(a, b, c, d) template class DataProcessing_ipol3<a, b, c, d>;
ORVEX_FOR_EACH_KERNEL_TYPE4(ORVEX_IPOL3_INSTANCE)

namespace {
#define ORVEX_IPOL3_ENTRY(a, b, c, d) &Detail::makeKernel<DataProcessing_ipol3<a, b, c, d>>,
constexpr std::array<Detail::KernelMaker, 81> kIpol3Makers = {ORVEX_FOR_EACH_KERNEL_TYPE4(ORVEX_IPOL3_ENTRY)};
} // namespace

BaseDataProcessing::ptr_t createIpol3Processing(int dst, int src1, int src2, int mask)
{
    return Detail::createFromTable(kIpol3Makers, {dst, src1, src2, mask});
}

} // namespace Orvex::DataStorage
