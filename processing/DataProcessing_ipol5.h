#pragma once
// Masked interpolation of two colour–alpha pairs: for one colour channel, colour 1 with alpha 1
// and colour 2 with alpha 2 are premultiplied, interpolated by the weight mask × opacity and
// divided by the interpolated alpha; the straight colour is written, the alpha is not (callers
// produce it with the masked interpolation of DataProcessing_ipol3.h). Used by the brush source
// compositing and by the layer compositing (also in place, destination = colour 1).
//
// Six arguments (destination, colour 1, alpha 1, colour 2, alpha 2, mask), run by
// runProcessing6; template arguments <destination, pair 1, pair 2, mask> over the three sample
// types (81 instances; each alpha has its colour's type). The weight and the premultiplied
// colours are 16-bit fixed point whatever the types; the interpolated alpha is formed in the
// alphas' type (float only when both are float, 16-bit when either is 16-bit, else 8-bit). No
// SSE2 form.
//
// Opacity: the value last set, 1.0 at creation; clamped to 0…1 where it is used (outside that
// range the fixed-point weight would leave 0…65535). classify settles uniform blocks: a zero
// mask or zero alpha 2 keeps colour 1, a full mask at opacity exactly 1 or a zero alpha 1 takes
// colour 2, equal uniform colours keep colour 1, all sources uniform compute one value.
// process and classify only read the kernel: one object may serve several threads at once.

#include "processing/KernelSupport.h"

namespace Orvex::DataStorage {

template <int D, int C1, int C2, int M>
class DataProcessing_ipol5 : public BaseDataProcessing
{
public:
    DataProcessing_ipol5() { opacity = 1.0f; }

    using BaseDataProcessing::classify;
    using BaseDataProcessing::process;

    int argumentType(int i) const override;
    // classify5 and process6, the kernel's two entries (BaseDataProcessing.h).
    int classify(const void* x1u, const void* a1u, const void* x2u, const void* a2u, const void* mu) override;
    void process(void* dst, const void* x1, const void* a1, const void* x2, const void* a2, const void* mask,
                 const ISize* size, int tileIndex) override;
};

// The class's factory (createProcessing): the kernel of the four types (destination, pair 1,
// pair 2, mask); codes other than ChannelU8, ChannelU16 and ChannelF32 give null and the critical
// message "( %d, %d, %d ) unsupported parameters type\n" with the first three on "lib.ds". New
// kernels have opacity 1.0; the pointer holds the only reference.
BaseDataProcessing::ptr_t createIpol5Processing(int dst, int pair1, int pair2, int mask);

} // namespace Orvex::DataStorage
