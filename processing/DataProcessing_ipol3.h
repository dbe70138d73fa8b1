#pragma once
// Mixes two sources under a mask and an opacity: source 1 where the weight is 0, source 2 where
// it is full, linear in between, with weight = mask × opacity. Four arguments (destination,
// source 1 to keep, source 2 to bring in, mask), run by runProcessing4.
//
// Two working types follow from the sources (the destination only chooses the final
// conversion): W of source 1, source 2 and mask, in which the opacity is kept and the general
// path mixes; V of the two sources only, in which the full-opacity and uniform-mask paths mix. So
// precision can change with the opacity and the mask's uniformity, as the paths define.
//
// classify: opacity 0 or a uniformly zero mask give source 1; a uniformly full mask at full
// opacity gives source 2; another uniform mask is mixed with one weight per block (one value when
// both sources are uniform too); a varying mask takes the full-opacity path at full opacity, else
// the general path. classifiesEveryTile at opacity 0 and full. Blocks whose width is a multiple of 16
// go to the SSE2 forms when the processor had SSE2 when the kernel was created; those round float
// operands to nearest-even, within one step of the scalar path for values in 0…1.
//
// Instances: all 81 combinations. Threads and lifetime: see BaseDataProcessing.h.

#include "processing/KernelSupport.h"

namespace Orvex::DataStorage {

template <int T1, int T2, int T3, int T4>
class DataProcessing_ipol3 : public OpacityKernel<workingSampleType({T2, T3, T4})>
{
public:
    using BaseDataProcessing::classify;
    using BaseDataProcessing::process;

    int argumentType(int i) const override;
    int classify(const void* u1, const void* u2, const void* um) override;
    void process(void* dst, const void* s1, const void* s2, const void* mask, const ISize* size,
                 int tileIndex) override;
};

} // namespace Orvex::DataStorage
