/*
 * Decides per block how the normal blend is to be computed and creates its kernels. classify looks
 * at the opacity and the uniform alphas first, because they can make a source the result;
 * otherwise it leaves a case in mode for process, which is defined elsewhere. Its positive results
 * count the sources, so 1 is x1 and 3 is x2.
 */
#include "processing/DataProcessing_blend.h"

#include "processing/detail/KernelInstances.h"
#include "processing/ProcessingFactories.h"

#include <QtGlobal>
#include <array>

namespace Orvex::DataStorage {

template <int D, int X1, int A1, int X2, int A2>
int DataProcessing_blend<D, X1, A1, X2, A2>::argumentType(int i) const
{
    return argumentTypeOf(i, {D, X1, A1, X2, A2});
}

template <int D, int X1, int A1, int X2, int A2>
int DataProcessing_blend<D, X1, A1, X2, A2>::classify(const void* x1u, const void* a1u, const void* x2u,
                                                       const void* a2u)
{
    using Alpha1 = KSample<A1>;
    using Alpha2 = KSample<A2>;
    const auto o = this->workOpacity;
    if (isZeroSample(o))
        return 1;
    if (a1u) {
        const Alpha1 a1 = *static_cast<const Alpha1*>(a1u);
        // Tested before the mask, so when both alphas are uniformly zero the result is x2.
        if (isZeroSample(a1))
            return 3;
        // Over an opaque backdrop the union alpha is 1, so the division of source-over drops out
        // and an interpolation is enough.
        if (isFullSample(a1)) {
            if (a2u) {
                const Alpha2 a2 = *static_cast<const Alpha2*>(a2u);
                if (isZeroSample(a2))
                    return 1;
                if (isFullSample(a2) && isFullSample(o))
                    return 3;
                this->mode = LerpConst;
                // a1 is already known to be uniform here, so only the two colours decide whether
                // one value will do.
                return (x1u && x2u) ? -1 : 0;
            }
            this->mode = isFullSample(o) ? Lerp : LerpOpacity;
            return 0;
        }
    }
    if (a2u) {
        const Alpha2 a2 = *static_cast<const Alpha2*>(a2u);
        if (isZeroSample(a2))
            return 1;
        if (isFullSample(a2) && isFullSample(o))
            return 3;
        // The backdrop alpha may vary here, or be uniform but partial, so the division stays; just
        // the layer alpha is constant.
        this->mode = OverConst;
        return (x1u && a1u && x2u) ? -1 : 0;
    }
    this->mode = isFullSample(o) ? Over : OverOpacity;
    return 0;
}

// process is instantiated per destination type (BlendKernelsU8/U16/F32.cpp), so the explicit
// instantiations below leave it out.
#define ORVEX_BLEND_INSTANCE(d, x1, x2, a2) template class DataProcessing_blend<d, x1, x1, x2, a2>;
ORVEX_FOR_EACH_KERNEL_TYPE4(ORVEX_BLEND_INSTANCE)

namespace {
#define ORVEX_BLEND_ENTRY(d, x1, x2, a2) &Detail::makeKernel<DataProcessing_blend<d, x1, x1, x2, a2>>,
constexpr std::array<Detail::KernelMaker, 81> kBlendMakers = {ORVEX_FOR_EACH_KERNEL_TYPE4(ORVEX_BLEND_ENTRY)};
} // namespace

BaseDataProcessing::ptr_t createBlendProcessing(int dst, int x1, int x2, int a2)
{
    return Detail::createFromTable(kBlendMakers, {dst, x1, x2, a2});
}

BaseDataProcessing::ptr_t& checkedCreateBlendProcessing(BaseDataProcessing::ptr_t& result, int dst, int x1, int a1,
                                                        int x2, int a2)
{
    // The table has no key for a1's type, so a mismatch could not be honoured; qFatal ends the
    // program before a kernel is made.
    if (x1 != a1)
        qFatal("Assert x1 channelType same as a1 channelType\n");
    result = createBlendProcessing(dst, x1, x2, a2);
    return result;
}

} // namespace Orvex::DataStorage
