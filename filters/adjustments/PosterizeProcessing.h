#pragma once
// PosterizeProcessing<T>: the posterize kernel of one sample type (uint8_t, uint16_t or float),
// each sample falling into one of `levels` equal input bands (Adjustment_Posterize::posterized),
// run channel by channel with runProcessing2. A uniform source tile gives one value for the tile.
//
// Threads: stateless after construction; one run at a time as every kernel.

#include "filters/adjustments/Adjustment_Posterize.h"
#include "filters/adjustments/detail/SampleRows.h"
#include "processing/BaseDataProcessing.h"
#include "processing/KernelSupport.h"

#include <cstdint>
#include <type_traits>

namespace Orvex::Document {

template <typename T>
class PosterizeProcessing : public DataStorage::BaseDataProcessing
{
public:
    explicit PosterizeProcessing(int32_t levels) : levels_(levels) {}

    int argumentType(int i) const override
    {
        return DataStorage::argumentTypeOf(i, {detail::sampleCode<T>(), detail::sampleCode<T>()});
    }

    bool processesTilesApart() const override { return true; }

    using BaseDataProcessing::process;
    void process(void* dst, const void* src, const ISize* size, int) override
    {
        DataStorage::forEachElement(*size, [this](T x) { return map(x); }, static_cast<T*>(dst),
                                    static_cast<const T*>(src));
    }

private:
    T map(T v) const
    {
        if constexpr (std::is_same_v<T, float>)
            return Adjustment_Posterize::posterized(v, levels_);
        else
            return detail::storeSample<T>(
                Adjustment_Posterize::posterized(float(v) * (1.0f / detail::sampleTop<T>()), levels_) *
                detail::sampleTop<T>());
    }

    int32_t levels_;
};

} // namespace Orvex::Document
