#pragma once
// DataProcessing_invert<dst, src>: dst = the complement of src (maximum − value) in dst's type:
// 8 → 16 (255 − v)·257, 16 → 8 ((65535 − v) + 127) / 257, integer → float × the float nearest
// 1/255 or 1/65535, float → integer trunc((1 − v)·max + 0.5) (low bits). Blocks whose width is a
// positive multiple of 16 go to the SSE2 form (InvertSSE2.h), which rounds a float source's halves
// to even. A uniform source tile is settled by one computed value. Run with runProcessing2.
// Factory: null and the critical message "( %d, %d ) unsupported parameters type\n" on "lib.ds"
// for a type other than ChannelU8, ChannelU16, ChannelF32. Stateless after creation; any thread.

#include "processing/KernelSupport.h"

namespace Orvex::DataStorage {

template <int D, int S>
class DataProcessing_invert : public BaseDataProcessing
{
public:
    int argumentType(int i) const override { return argumentTypeOf(i, {D, S}); }
    bool processesTilesApart() const override { return true; }
    using BaseDataProcessing::process;
    void process(void* dst, const void* src, const ISize* size, int tileIndex) override;

private:
    const bool simd_ = kernelSimdAvailable();
};

BaseDataProcessing::ptr_t createInvertProcessing(int dst, int src);

} // namespace Orvex::DataStorage
