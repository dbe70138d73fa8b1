#pragma once
// Lays one coverage channel over another: dst = s1 + s2·op − s1·s2·op, the alpha part of "over"
// compositing (the union x + y − x·y of x = s1 and y = s2 × op), op the opacity clamped to 0…1.
// Three arguments (destination, source 1 underneath, source 2 laid over), run by runProcessing3.
//
// classify picks a path per block: op 0 or a full source 1 give source 1; a zero source 1 gives
// source 2 scaled by op (one value when source 2 is uniform too); a zero source 2 gives source 1,
// a full one at op 1 source 2; a uniform source 2 is scaled once per block. classifiesEveryTile is true
// at op 0 and op 1. Blocks whose width is a multiple of 16 go to the SSE2 forms when the
// processor had SSE2 when the kernel was created; those round float results to nearest-even and
// scale a uniform source 2 per element (results within one step of the scalar path); all-8-bit
// blocks over a uniform source 2 take the same bytes from one integer line (AlphaBlendUniformU8.h).
//
// Instances: all 27 (destination, source 1, source 2) combinations of the three sample types.
// Threads and lifetime: see BaseDataProcessing.h.

#include "processing/KernelSupport.h"

namespace Orvex::DataStorage {

template <int T1, int T2, int T3>
class DataProcessing_alpha_blend : public OpacityKernel<ChannelF32>
{
public:
    using BaseDataProcessing::classify;
    using BaseDataProcessing::process;

    int argumentType(int i) const override;
    int classify(const void* u1, const void* u2) override;
    void process(void* dst, const void* s1, const void* s2, const ISize* size, int tileIndex) override;
    // All-8-bit instances with SIMD, in the general mode, over a uniform source 2 or the union at
    // opacity 1.
    bool unionForm(float* opacity) const override;
    void unionWritten() override { mode = 0; }
};

} // namespace Orvex::DataStorage
