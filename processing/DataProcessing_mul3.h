#pragma once
// Product of three sources: dst = s1 · s2 · s3, the intersection of three masks or coverages.
// Four arguments (destination, sources 1 to 3), run by runProcessing4. No opacity, no state.
//
// Computed in the working type W of the three sources (16-bit if any is 16-bit, else 8-bit if any
// is 8-bit, else float): 8-bit ⌊(a·b·c + 32258) / 65025⌋ with one rounding for the whole product;
// 16-bit two rounded products, source 1 times source 2 first; float (a·b)·c. The product is then
// converted to the destination type.
//
// classify: the first uniformly zero source (in order 1, 2, 3) gives that source; three uniform
// sources give one value; no shortcut for full sources. Blocks whose width is a multiple of 16
// go to mul3SSE2 when the processor had SSE2 when the kernel was created (float operands then
// round to nearest-even).
//
// Instances: all 81 combinations. Threads and lifetime: see BaseDataProcessing.h.

#include "processing/KernelSupport.h"

namespace Orvex::DataStorage {

template <int T1, int T2, int T3, int T4>
class DataProcessing_mul3 : public BaseDataProcessing
{
public:
    using BaseDataProcessing::classify;
    using BaseDataProcessing::process;

    int argumentType(int i) const override;
    int classify(const void* u1, const void* u2, const void* u3) override;
    void process(void* dst, const void* s1, const void* s2, const void* s3, const ISize* size,
                 int tileIndex) override;

private:
    const bool simd_ = kernelSimdAvailable();
};

} // namespace Orvex::DataStorage
