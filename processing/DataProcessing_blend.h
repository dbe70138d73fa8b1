#pragma once
// The normal blend of layer compositing: lays the layer colour x2, whose alpha is the layer mask
// a2 times the opacity, over the colour underneath x1 with alpha a1 (Porter–Duff source-over,
// colours not premultiplied), and writes the resulting colour only; the resulting alpha is the
// alpha blend's job (DataProcessing_alpha_blend.h). Five arguments (destination, x1, a1, x2, a2;
// a1 always of x1's type), run by runProcessing5; 81 instances.
//
// Opacity: `opacity` keeps the value last set, unclamped; `workOpacity` holds it clamped to 0…1
// in the opacity type (16-bit if any of x1, x2, a2 is 16-bit, else float if all three are float,
// else 8-bit). classifiesEveryTile is true at opacity 0 and full, so those runs reach the shortcuts.
//
// classify settles blocks whose alphas decide the result (opacity 0 or a zero mask: x1; a zero
// alpha underneath, or a full mask at full opacity: x2; all sources uniform: one value) and
// leaves the computation case in `mode` for the next process call, which resets it to
// OverOpacity. The cases: source-over with mask × opacity per element (OverOpacity), with one
// layer alpha for the block (OverConst) or with the mask alone at full opacity (Over); over an
// opaque backdrop, interpolation from x1 to x2 by the mask in the pair type (Lerp: 16-bit if x1
// or x2 is, else float if both are, else 8-bit), by one weight (LerpConst) or by mask × opacity
// in the opacity type (LerpOpacity).
//
// Each case runs its SSE2 form for blocks whose width is a multiple of 16 (whole tiles included)
// when the kernel was created with SSE2 available, else its scalar loop. The scalar loops add
// one half and truncate where a float becomes an integer and do not cap the source-over quotient
// at 1, so the two paths may differ by one unit at exact halves (and further for floats outside
// 0…1). Threads and lifetime: see BaseDataProcessing.h.

#include "processing/KernelSupport.h"

namespace Orvex::DataStorage {

template <int D, int X1, int A1, int X2, int A2>
class DataProcessing_blend : public OpacityKernel<workingSampleType({X1, X2, A2})>
{
    static_assert(X1 == A1, "the alpha underneath has the colour's type");

public:
    // Computation cases that classify chooses for the next process call.
    enum eBlendCase { OverOpacity = 0, OverConst = 1, Over = 2, Lerp = 3, LerpConst = 4, LerpOpacity = 5 };

    using BaseDataProcessing::classify;
    using BaseDataProcessing::process;

    int argumentType(int i) const override;
    // The case that classify leaves for process is per object: each thread of a run has a copy.
    BaseDataProcessing::ptr_t copyForThread() const override
    {
        return BaseDataProcessing::ptr_t(new DataProcessing_blend(*this));
    }
    int classify(const void* x1u, const void* a1u, const void* x2u, const void* a2u) override;
    // Defined per destination type in BlendKernelsU8/U16/F32.cpp.
    void process(void* dst, const void* x1, const void* a1, const void* x2, const void* a2, const ISize* size,
                 int tileIndex) override;
    // Every channel of the block in one go: the all-8-bit source-over cases share the per-pixel
    // work (blend/NormalBlendChannelsU8.h, which process also runs for one channel); the other
    // cases run process per channel.
    bool handlesChannels() const override { return true; }
    void processChannels(int n, void* const* dst, const void* const* x1, const void* a1, const void* const* x2,
                         const void* a2, const ISize* size, int tileIndex) override;
    // The mask cases of the all-8-bit source-over at the union's opacity.
    bool processChannelsWithUnion(int n, void* const* dst, const void* const* x1, const void* a1,
                                  const void* const* x2, const void* a2, const ISize* size, int tileIndex,
                                  void* unionDst, float opacity) override;

private:
    // The all-8-bit source-over cases (mode c) by blendChannelsU8; false where it does not run.
    bool overChannelsU8(int c, int n, void* const* dst, const void* const* x1, const void* a1,
                        const void* const* x2, const void* a2, const ISize* size, void* unionDst = nullptr,
                        float unionOpacity = 0.0f) const;
};

} // namespace Orvex::DataStorage
