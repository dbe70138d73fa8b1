#pragma once
// Copies source 1 into the destination wherever the condition (source 2) is set, converted to
// the destination type, and leaves the destination alone elsewhere. A condition sample is set
// when it is not zero: any non-zero integer; a float that does not compare equal to 0.0 (so -0.0
// is not set, NaN is). Three arguments, run by runProcessing3. No opacity, no SSE2 form.
//
// classify: a uniform condition tile that is set gives source 1 (1), one that is not keeps the
// destination (-2); otherwise the block is computed element by element.
//
// Instances: all 27 combinations. Threads and lifetime: see BaseDataProcessing.h.

#include "processing/BaseDataProcessing.h"

namespace Orvex::DataStorage {

template <int T1, int T2, int T3>
class DataProcessing_copy_not_zero : public BaseDataProcessing
{
public:
    using BaseDataProcessing::classify;
    using BaseDataProcessing::process;

    int argumentType(int i) const override;
    int classify(const void* u1, const void* u2) override;
    void process(void* dst, const void* s1, const void* s2, const ISize* size, int tileIndex) override;
};

} // namespace Orvex::DataStorage
