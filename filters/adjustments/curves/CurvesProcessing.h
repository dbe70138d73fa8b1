#pragma once
// CurvesProcessing<T>: the curves kernel of one sample type (uint8_t, uint16_t or float), every
// sample read through one channel's table (CurvesLUT), run channel by channel with
// runProcessing2 (detail/TableKernel.h: a uniform source tile gives one value, integer samples
// over a large area one plain lookup per sample).
//
// Threads: reads its table only, so a run may hand it tiles on several threads; one run at a
// time as every kernel. The table must outlive it.

#include "filters/adjustments/curves/CurvesLUT.h"
#include "filters/adjustments/detail/TableKernel.h"

namespace Orvex::Document {

template <typename T>
class CurvesProcessing : public detail::TableKernel<T, DataStorage::CurvesLUT<T>>
{
public:
    using detail::TableKernel<T, DataStorage::CurvesLUT<T>>::TableKernel;
};

} // namespace Orvex::Document
