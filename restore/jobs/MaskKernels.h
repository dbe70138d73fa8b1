#pragma once
// The retouching filter's two mask kernels on the BaseDataProcessing interface, both run by
// runProcessing3 (destination, first source, mask or labels).
//
// IncludeMask_DP<ChannelU8, ChannelU16>: destination = 0 where the 16-bit mask is not 0, else the
// first source's byte. The Morvane run turns the brush coverage into its solve mask with it
// (fixed 1 outside the coverage, free 0 inside).
// UpdateMask_DP<ChannelU8, int>: destination = the fill byte where the 32-bit label is one of the
// kernel's labels, else the first source's byte. The region run (RegionRun.h) marks the region
// it rebuilds next with it.
//
// classify (two sources): IncludeMask_DP gives 1 for a first source uniformly 0 (the result is
// that tile), -1 for a uniform non-zero mask (0 throughout) or for both sources uniform, else 0;
// UpdateMask_DP gives -1 when both are uniform, else 0. Scalar only: the loops are a select per
// byte that the compiler vectorises.
//
// Threads and lifetime: see BaseDataProcessing.h; no state changes during a run.

#include "processing/BaseDataProcessing.h"
#include "storage/ChannelType.h"

#include <cstdint>
#include <vector>

namespace Orvex {
namespace Document {
namespace Filters {

template <int DestType, int MaskType>
class IncludeMask_DP : public DataStorage::BaseDataProcessing
{
public:
    using BaseDataProcessing::classify;
    using BaseDataProcessing::process;

    int argumentType(int i) const override;
    int classify(const void* source, const void* mask) override;
    void process(void* dst, const void* source, const void* mask, const ISize* size, int tileIndex) override;
};

template <int DestType, typename Label>
class UpdateMask_DP : public DataStorage::BaseDataProcessing
{
public:
    using BaseDataProcessing::classify;
    using BaseDataProcessing::process;

    UpdateMask_DP() = default;
    UpdateMask_DP(uint8_t fill, std::vector<Label> labels) : fill(fill), labels(std::move(labels)) {}

    int argumentType(int i) const override;
    int classify(const void* source, const void* labelValue) override;
    void process(void* dst, const void* source, const void* labelTile, const ISize* size, int tileIndex) override;

    // Written where a label is listed; the list is short (the groups of one run).
    uint8_t fill = 0;
    std::vector<Label> labels;
};

extern template class IncludeMask_DP<DataStorage::ChannelU8, DataStorage::ChannelU16>;
extern template class UpdateMask_DP<DataStorage::ChannelU8, int>;

} // namespace Filters
} // namespace Document
} // namespace Orvex
