#pragma once
// The per-pixel kernels of "Blend If": the alpha channel (the first source, normally the
// destination itself) times the weight of a range at the tested value. DP_BlendIf tests one
// channel (grey or L), DP_BlendIf_RGB the RGB luma, DP_BlendIf_CMYK the CMYK luma; each for the
// sample codes -1, -2 and -3 (every argument of that type).
//
// Integer forms: bounds are bytes (8-bit) or bytes × 257 (16-bit); the weight of a tested value
// is w = ⌊(v − MinBeg)·F / (MinEnd − MinBeg)⌋ fading in, F − ⌊(v − MaxBeg)·F / (MaxEnd − MaxBeg)⌋
// fading out, 0 outside MinBeg..MaxEnd and F elsewhere (F = 255 or 65535; the fade-in test comes
// first), and the result ⌊(w·a + F/2) / F⌋. The weights are tabulated per tested value once, when
// the range is set, so the loops hold one lookup and one constant division. Float form: bytes /
// 255 in single precision, t = (v − MinBeg) / (MinEnd − MinBeg) and r = a·t fading in, (1 − t)·a
// fading out, without clamping (a NaN tested value keeps the alpha).
//
// classify: an alpha tile that is not uniform is computed element by element; one uniformly 0 is
// the result itself (source 1); with every tested tile uniform too, one value for the block.

#include "document/compositing/LayerCombinerFilter.h"
#include "processing/KernelSupport.h"

#include <vector>

namespace Orvex::Document::Detail {

template <int T>
class DP_BlendIf : public DataStorage::BaseDataProcessing
{
public:
    using Sample = DataStorage::KSample<T>;
    using DataStorage::BaseDataProcessing::classify;
    using DataStorage::BaseDataProcessing::process;

    void SetRange(const LayerCombinerFilter::sRange& range);

    int argumentType(int) const override { return T; }
    int classify(const void* alpha, const void* tested) override;
    void process(void* dst, const void* alpha, const void* tested, const ISize* size, int tileIndex) override;

protected:
    // The weighted alpha of one element at tested value v (an integer luma for the luma forms).
    template <class V> Sample weigh(Sample a, V v) const;
    static int classifyAlpha(const void* alpha, bool testedUniform);

    Sample bounds_[4] = {};  // MinBeg, MinEnd, MaxBeg, MaxEnd in the sample type
    std::vector<uint32_t> weights_;  // integer forms: the weight of every tested value
};

template <int T>
class DP_BlendIf_RGB : public DP_BlendIf<T>
{
public:
    using Sample = typename DP_BlendIf<T>::Sample;
    using DP_BlendIf<T>::classify;
    using DP_BlendIf<T>::process;

    int classify(const void* alpha, const void* r, const void* g, const void* b) override;
    void process(void* dst, const void* alpha, const void* r, const void* g, const void* b, const ISize* size,
                 int tileIndex) override;
};

template <int T>
class DP_BlendIf_CMYK : public DP_BlendIf<T>
{
public:
    using Sample = typename DP_BlendIf<T>::Sample;
    using DP_BlendIf<T>::classify;
    using DP_BlendIf<T>::process;

    int classify(const void* alpha, const void* c, const void* m, const void* y, const void* k) override;
    void process(void* dst, const void* alpha, const void* c, const void* m, const void* y, const void* k,
                 const ISize* size, int tileIndex) override;
};

} // namespace Orvex::Document::Detail
