#pragma once
// Product of two sources: dst = s1 · s2, the intersection of two masks or coverages. Three
// arguments (destination, source 1, source 2), run by runProcessing3. No opacity, no state.
//
// Computed in the working type W of the two sources (16-bit if either is 16-bit, else 8-bit if
// either is 8-bit, else float; the destination does not take part): each source is converted to
// W, multiplied with one rounding there and the product converted to the destination. So a float
// meets an integer source only after it has been brought to that integer type.
//
// classify: a uniformly zero source 1 gives source 1, a uniformly zero source 2 gives source 2,
// two uniform sources give one value. There is no shortcut for full sources. Blocks whose width is
// a multiple of 16 go to mulSSE2 when the processor had SSE2 when the kernel was created (float
// operands then round to nearest-even instead of adding one half).
//
// Instances: all 27 combinations. Threads and lifetime: see BaseDataProcessing.h.

#include "processing/KernelSupport.h"

namespace Orvex::DataStorage {

template <int T1, int T2, int T3>
class DataProcessing_mul : public BaseDataProcessing
{
public:
    using BaseDataProcessing::classify;
    using BaseDataProcessing::process;

    int argumentType(int i) const override;
    int classify(const void* u1, const void* u2) override;
    void process(void* dst, const void* s1, const void* s2, const ISize* size, int tileIndex) override;

private:
    const bool simd_ = kernelSimdAvailable();
};

} // namespace Orvex::DataStorage
