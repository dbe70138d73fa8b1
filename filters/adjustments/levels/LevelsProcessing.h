#pragma once
// LevelsProcessing<T>: the levels kernel of one sample type (uint8_t, uint16_t or float), every
// sample read through one channel's table (LevelsLUT: 8-bit by index, 16-bit and float with
// interpolation), run channel by channel with runProcessing2 (detail/TableKernel.h: a uniform
// source tile gives one value, integer samples over a large area one plain lookup per sample).
//
// Threads: reads its table only, so a run may hand it tiles on several threads; one run at a
// time as every kernel. The table must outlive it (the cache object keeps it).

#include "filters/adjustments/detail/TableKernel.h"
#include "filters/adjustments/levels/LevelsLUT.h"

namespace Orvex::Document {

template <typename T>
class LevelsProcessing : public detail::TableKernel<T, DataStorage::LevelsLUT<T>>
{
public:
    using detail::TableKernel<T, DataStorage::LevelsLUT<T>>::TableKernel;
};

} // namespace Orvex::Document
