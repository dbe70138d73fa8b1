#pragma once
// Source 1 with source 2 taken out of it: dst = s1 · (1 − s2). Three arguments (destination,
// source 1, source 2), run by runProcessing3. No opacity, no state.
//
// The complement is taken in source 2's own type before any conversion; then both operands are
// converted to the working type W of the two sources (as DataProcessing_mul.h), multiplied with
// one rounding and converted to the destination.
//
// classify: a uniformly zero source 1 or a uniformly zero source 2 gives source 1; a uniformly
// full source 2 gives one value (0), as do two uniform sources. Blocks whose width is a multiple
// of 16 go to invertMulSSE2 when the processor had SSE2 when the kernel was created (which
// complements a float source 2 after rounding it to W, to nearest-even).
//
// Instances: all 27 combinations. Threads and lifetime: see BaseDataProcessing.h.

#include "processing/KernelSupport.h"

namespace Orvex::DataStorage {

template <int T1, int T2, int T3>
class DataProcessing_invert_mul : public BaseDataProcessing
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
