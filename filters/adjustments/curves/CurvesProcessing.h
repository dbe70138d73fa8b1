#pragma once
// CurvesProcessing<T>: the curves kernel of one sample type (uint8_t, uint16_t or float), every
// sample read through one channel's table (CurvesLUT), run channel by channel with
// runProcessing2. A uniform source tile gives one value for the tile.
//
// Threads: reads its table only; one run at a time as every kernel. The table must outlive it.

#include "filters/adjustments/curves/CurvesLUT.h"
#include "filters/adjustments/detail/SampleRows.h"
#include "processing/BaseDataProcessing.h"
#include "processing/KernelSupport.h"

namespace Orvex::Document {

template <typename T>
class CurvesProcessing : public DataStorage::BaseDataProcessing
{
public:
    explicit CurvesProcessing(const DataStorage::CurvesLUT<T>* lut) : lut_(lut) {}

    int argumentType(int i) const override
    {
        return DataStorage::argumentTypeOf(i, {detail::sampleCode<T>(), detail::sampleCode<T>()});
    }

    using BaseDataProcessing::process;
    void process(void* dst, const void* src, const ISize* size, int) override
    {
        const std::vector<T>& table = lut_->table;
        DataStorage::forEachElement(*size, [&table](T x) { return DataStorage::CurvesLUT<T>::lookup(table, x); },
                                    static_cast<T*>(dst), static_cast<const T*>(src));
    }

private:
    const DataStorage::CurvesLUT<T>* lut_;
};

} // namespace Orvex::Document
