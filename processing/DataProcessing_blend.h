#pragma once
// The normal blend of layer compositing: lays the layer colour x2, whose alpha is the layer mask
// a2 times the opacity, over the colour underneath x1 with alpha a1 (source-over, colours not
// premultiplied), and writes the resulting colour. Five arguments (destination, x1, a1, x2, a2;
// a1 always of x1's type), run by runProcessing5.
//
// The opacity working copy follows the sources (16-bit if any of x1, x2, a2 is 16-bit, else
// 8-bit if any is 8-bit, else float). classify settles blocks whose alphas make the result one
// of the colours (opacity 0 or a zero layer mask: x1; a zero alpha underneath, or a full mask at
// full opacity: x2) and leaves its choice of computation case in `mode`. process computes every
// remaining block with the general source-over formula in float; the per-case loops and their
// SSE2 forms are added on this same class.
//
// Instances: the 81 combinations with a1 = x1. Threads and lifetime: see BaseDataProcessing.h.

#include "processing/KernelSupport.h"

namespace Orvex::DataStorage {

template <int D, int X1, int A1, int X2, int A2>
class DataProcessing_blend : public OpacityKernel<workingSampleType({X1, X2, A2})>
{
    static_assert(X1 == A1, "the alpha underneath has the colour's type");

public:
    // Computation cases that classify chooses for the next process call.
    enum Case { OverOpacity = 0, OverConst = 1, Over = 2, Lerp = 3, LerpConst = 4, LerpOpacity = 5 };

    using BaseDataProcessing::classify;
    using BaseDataProcessing::process;

    int argumentType(int i) const override;
    int classify(const void* x1u, const void* a1u, const void* x2u, const void* a2u) override;
    void process(void* dst, const void* x1, const void* a1, const void* x2, const void* a2, const ISize* size,
                 int tileIndex) override;
};

} // namespace Orvex::DataStorage
