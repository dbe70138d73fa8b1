#pragma once
// DataProcessingHSL: the compositing kernel of the whole-colour blend modes (hue, saturation,
// color, luminosity, darker color, lighter color). The caller first writes the blended colour B of
// every pixel, as floats, into a scratch channel x3; the kernel then weighs backdrop (x1, a1),
// layer (x2, a2 × opacity) and B like the separable modes:
//   ar = (as + ab) − as·ab; ar = 0 stores x1 converted to dst's type; otherwise
//   n = ((x2·as)·(1 − ab) + (x1·ab)·(1 − as)) + (B·ab)·as, and dst = max where n ≥ ar, else n / ar
//   (integer destinations: trunc(q·max + 0.5), low bits). Single precision throughout.
// Arguments: dst, x1, a1 (x1's type), x2, a2, x3 (always float); run with runProcessing6.
// Tile shortcuts: opacity 0 keeps x1 (1); a1 and a2 both uniformly zero, or all five sources
// uniform, give one value (-1). No SSE2 form; `complement` is never set on it.
// Factory (dst, x1, x2, a2): codes other than the three sample types give null and the message
// "( %d, %d, %d ) unsupported parameters type\n". The checked entry ends the process with
// "Assert a1 channelType same as x1 channelType\n" or "Assert x3 channelType same as x1
// channelType\n" (x3 must be float), tested in that order. Configured kernels are read only.

#include "processing/BlendModeKernel.h"

namespace Orvex::DataStorage {

// The formula type of the whole-colour kernel (its arithmetic lives in HslBlend.cpp).
struct internalFuncHSL
{
};

template <int D, int X1, int A1, int X2, int A2, int X3>
class DataProcessingHSL : public DataProcessing_combiner_fn<internalFuncHSL, Simd::VoidFn, D, X1, A1, X2, A2, X3>
{
public:
    using BaseDataProcessing::classify;
    int classify(const void* x1u, const void* a1u, const void* x2u, const void* a2u, const void* x3u) override;
    using BaseDataProcessing::process;
    void process(void* dst, const void* x1, const void* a1, const void* x2, const void* a2, const void* x3,
                 const ISize* size, int tileIndex) override;
};

BaseDataProcessing::ptr_t createHSLProcessing(int dst, int x1, int x2, int a2);
BaseDataProcessing::ptr_t checkedCreateHSLProcessing(int dst, int x1, int a1, int x2, int a2, int x3);

} // namespace Orvex::DataStorage
