/*
 * Turns a brightness range into a weight per pixel and multiplies the layer's transparency by it.
 * ApplyBlendIf picks the colour model from the layer plane, checks the channels of each range and
 * calls runRange for the sample type; runRange sets up the kernel of that model and runs it over
 * the area. The three kernels differ only in how they form the tested value, and share the bounds,
 * the weights and the tile classification of DP_BlendIf. SetRange has to come before processing,
 * since it fills the weights that the integer kernels look up.
 */
#include "document/compositing/BlendIf.h"

#include "document/DocumentLog.h"
#include "document/compositing/detail/BlendIfKernels.h"
#include "processing/ProcessingRunner.h"

#include <type_traits>

namespace Orvex::Document::Detail {

using namespace DataStorage;

namespace {

template <int T> constexpr bool kInteger = T != ChannelF32;
// Float would get 65535 here as well, so this is used only behind kInteger.
template <int T> constexpr uint32_t kFull = T == ChannelU8 ? 255u : 65535u;

// Brings a bound of 0..255 to the sample scale. The factor 257 maps 255 exactly to 65535, and 128
// to 32896.
template <int T> KSample<T> boundOf(uint8_t b)
{
    if constexpr (T == ChannelU8)
        return b;
    else if constexpr (T == ChannelU16)
        return KSample<T>(b * 257u);
    else
        return float(b) * (1.0f / 255.0f);
}

// The RGB and CMYK tested values of one element.
template <int T> inline auto lumaRgb(KSample<T> r, KSample<T> g, KSample<T> b)
{
    // The factors add up to 1000, so an integer result never exceeds the sample maximum and can
    // index the weight table. Pure 8-bit red gives 299 * 255 / 1000 = 76.
    if constexpr (kInteger<T>)
        return (299u * r + 587u * g + 114u * b) / 1000u;
    else
        return (299.0f * r + 587.0f * g + 114.0f * b) / 1000.0f;
}

template <int T> inline auto lumaCmyk(KSample<T> c, KSample<T> m, KSample<T> y, KSample<T> k)
{
    if constexpr (kInteger<T>) {
        constexpr uint32_t F = kFull<T>;
        // Because the factors total 1000, the subtraction cannot fall below zero and wrap.
        const uint32_t v = (F * 1000u - 299u * c - 587u * m - 114u * y) / 1000u;
        // The largest product, 65535 * 65535, still fits 32 unsigned bits. For 8-bit with no C, M
        // or Y and K at 55, v is 255 and the result 255 * 200 / 255 = 200.
        return v * (F - k) / F;
    } else {
        return ((1.0f - c) * 299.0f + (1.0f - m) * 587.0f + (1.0f - y) * 114.0f) / 1000.0f * (1.0f - k);
    }
}

} // namespace

template <int T>
void DP_BlendIf<T>::SetRange(const LayerCombinerFilter::sRange& range)
{
    bounds_[0] = boundOf<T>(range.MinBeg);
    bounds_[1] = boundOf<T>(range.MinEnd);
    bounds_[2] = boundOf<T>(range.MaxBeg);
    bounds_[3] = boundOf<T>(range.MaxEnd);
    // Integer samples have few enough values to work out every weight once, 256 or 65536 of them.
    // Float samples keep just the bounds, and weigh does the same steps per pixel.
    if constexpr (kInteger<T>) {
        constexpr uint32_t F = kFull<T>;
        const uint32_t b0 = bounds_[0], b1 = bounds_[1], b2 = bounds_[2], b3 = bounds_[3];
        weights_.resize(F + 1);
        for (uint32_t v = 0; v <= F; ++v) {
            uint32_t w;
            // The order of the tests matters: outside is 0, then the rising ramp, then the falling
            // one, so where the ramps overlap the rising one wins. With 8-bit bounds 50, 100, 200,
            // 255, the value 75 weighs 25 * 255 / 50 = 127 and 220 weighs 255 - 92 = 163. Equal
            // bounds make a hard edge and are kept away from the division.
            if (v < b0 || v > b3)
                w = 0;
            else if (b0 != b1 && v <= b1)
                w = (v - b0) * F / (b1 - b0);
            else if (b2 != b3 && v >= b2)
                w = F - (v - b2) * F / (b3 - b2);
            else
                w = F;
            weights_[v] = w;
        }
    }
}

template <int T>
template <class V>
inline typename DP_BlendIf<T>::Sample DP_BlendIf<T>::weigh(Sample a, V v) const
{
    if constexpr (kInteger<T>) {
        constexpr uint32_t F = kFull<T>;
        // Adding F / 2 rounds to nearest: weight 127 on transparency 200 gives 25527 / 255 = 100.
        // At 16 bits the largest sum is 4294868992, just within 32 unsigned bits.
        return Sample((weights_[v] * a + F / 2u) / F);
    } else {
        const float b0 = bounds_[0], b1 = bounds_[1], b2 = bounds_[2], b3 = bounds_[3];
        if (v < b0 || v > b3)
            return 0.0f;
        if (b0 != b1 && v <= b1)
            return a * ((v - b0) / (b1 - b0));
        if (b2 != b3 && v >= b2)
            return (1.0f - (v - b2) / (b3 - b2)) * a;
        return a;
    }
}

// A pointer is null when its samples are not uniform, so reading the first sample is enough
// otherwise. 0 asks for element-wise work.
template <int T>
int DP_BlendIf<T>::classifyAlpha(const void* alpha, bool testedUniform)
{
    if (!alpha)
        return 0;
    // Zero transparency stays zero under any weight, so the tested values need not be uniform.
    if (*static_cast<const Sample*>(alpha) == Sample(0))
        return 1;
    // Uniform transparency and uniform tested values give one result for the whole tile, reported
    // as -1.
    return testedUniform ? -1 : 0;
}

template <int T>
int DP_BlendIf<T>::classify(const void* alpha, const void* tested)
{
    return classifyAlpha(alpha, tested != nullptr);
}

template <int T>
void DP_BlendIf<T>::process(void* dstV, const void* alphaV, const void* testedV, const ISize* size, int)
{
    Sample* dst = static_cast<Sample*>(dstV);
    const Sample* a = static_cast<const Sample*>(alphaV);
    const Sample* v = static_cast<const Sample*>(testedV);
    // Rows lie KernelRowPitch samples apart, even when size is narrower. Each element depends only
    // on its own position, so dst may be the alpha tile itself.
    for (int y = 0; y < size->height; ++y) {
        for (int x = 0; x < size->width; ++x)
            dst[x] = weigh(a[x], v[x]);
        dst += KernelRowPitch;
        a += KernelRowPitch;
        v += KernelRowPitch;
    }
}

template <int T>
int DP_BlendIf_RGB<T>::classify(const void* alpha, const void* r, const void* g, const void* b)
{
    // One varying channel makes the luma vary, so all three must be uniform.
    return DP_BlendIf<T>::classifyAlpha(alpha, r && g && b);
}

template <int T>
void DP_BlendIf_RGB<T>::process(void* dstV, const void* alphaV, const void* rV, const void* gV, const void* bV,
                                const ISize* size, int)
{
    Sample* dst = static_cast<Sample*>(dstV);
    const Sample* a = static_cast<const Sample*>(alphaV);
    const Sample* r = static_cast<const Sample*>(rV);
    const Sample* g = static_cast<const Sample*>(gV);
    const Sample* b = static_cast<const Sample*>(bV);
    for (int y = 0; y < size->height; ++y) {
        // The base class depends on T, so weigh is found only through this->.
        for (int x = 0; x < size->width; ++x)
            dst[x] = this->weigh(a[x], lumaRgb<T>(r[x], g[x], b[x]));
        dst += KernelRowPitch;
        a += KernelRowPitch;
        r += KernelRowPitch;
        g += KernelRowPitch;
        b += KernelRowPitch;
    }
}

template <int T>
int DP_BlendIf_CMYK<T>::classify(const void* alpha, const void* c, const void* m, const void* y, const void* k)
{
    return DP_BlendIf<T>::classifyAlpha(alpha, c && m && y && k);
}

template <int T>
void DP_BlendIf_CMYK<T>::process(void* dstV, const void* alphaV, const void* cV, const void* mV, const void* yV,
                                 const void* kV, const ISize* size, int)
{
    Sample* dst = static_cast<Sample*>(dstV);
    const Sample* a = static_cast<const Sample*>(alphaV);
    const Sample* c = static_cast<const Sample*>(cV);
    const Sample* m = static_cast<const Sample*>(mV);
    // Named ye because y counts the rows below.
    const Sample* ye = static_cast<const Sample*>(yV);
    const Sample* k = static_cast<const Sample*>(kV);
    for (int y = 0; y < size->height; ++y) {
        for (int x = 0; x < size->width; ++x)
            dst[x] = this->weigh(a[x], lumaCmyk<T>(c[x], m[x], ye[x], k[x]));
        dst += KernelRowPitch;
        a += KernelRowPitch;
        c += KernelRowPitch;
        m += KernelRowPitch;
        ye += KernelRowPitch;
        k += KernelRowPitch;
    }
}

#define ORVEX_BLEND_IF_INSTANCES(T)                                                                                   \
    template class DP_BlendIf<T>;                                                                                     \
    template class DP_BlendIf_RGB<T>;                                                                                 \
    template class DP_BlendIf_CMYK<T>;
// The member definitions live in this source file, so each sample type used elsewhere must be
// instantiated here.
ORVEX_BLEND_IF_INSTANCES(ChannelU8)
ORVEX_BLEND_IF_INSTANCES(ChannelU16)
ORVEX_BLEND_IF_INSTANCES(ChannelF32)
#undef ORVEX_BLEND_IF_INSTANCES

namespace {

enum class Model { Single, Rgb, Cmyk };

template <int T>
void runRange(const LayerCombinerFilter::sRange& range, Model model, DataChannel& alpha, const RectRegion& area,
              const DataChannel* const* tested, const IPoint& offset)
{
    ProcessingTarget target;
    target.channel = &alpha;
    target.area = area;
    // The alpha channel is both target and first source, so a second range multiplies the result
    // of the first. The offset applies to the tested channels alone.
    const ProcessingSource a{&alpha, IPoint(0, 0)};
    auto src = [&](int i) { return ProcessingSource{tested[i], offset}; };
    switch (model) {
    case Model::Single: {
        DP_BlendIf<T> k;
        k.SetRange(range);
        runProcessing3(k, target, a, src(0));
        break;
    }
    case Model::Rgb: {
        DP_BlendIf_RGB<T> k;
        k.SetRange(range);
        runProcessing5(k, target, a, src(0), src(1), src(2));
        break;
    }
    case Model::Cmyk: {
        DP_BlendIf_CMYK<T> k;
        k.SetRange(range);
        runProcessing6(k, target, a, src(0), src(1), src(2), src(3));
        break;
    }
    }
}

} // namespace

void ApplyBlendIf(const LayerCombinerFilter& filter, DataChannel& alpha, const RectRegion& area,
                  const PixelPlane& layer, const IPoint& layerOffset, const PixelPlane& backdrop,
                  const IPoint& backdropOffset, ProgressData*)
{
    if (area.isEmpty())
        return;
    // Bit n stands for channel n: 0xe00 is bits 9 to 11, of which only L is tested. The
    // comparisons are exact, so a plane with part of a model matches none.
    const unsigned colours = layer.channelMask(ChannelMasks::AllIds) & ChannelMasks::Color;
    Model model;
    int count;
    ChannelId ids[4];
    if (colours == 0x2u) {
        model = Model::Single, count = 1, ids[0] = ChannelIds::Gray;
    } else if (colours == 0xe00u) {
        model = Model::Single, count = 1, ids[0] = ChannelIds::L;
    } else if (colours == 0x1cu) {
        model = Model::Rgb, count = 3;
        ids[0] = ChannelIds::Red, ids[1] = ChannelIds::Green, ids[2] = ChannelIds::Blue;
    } else if (colours == 0x1e0u) {
        model = Model::Cmyk, count = 4;
        ids[0] = ChannelIds::Cyan, ids[1] = ChannelIds::Magenta, ids[2] = ChannelIds::Yellow;
        ids[3] = ChannelIds::Black;
    } else {
        return;
    }
    const ChannelType type = alpha.type();
    if (type != ChannelU8 && type != ChannelU16 && type != ChannelF32)
        return;

    // Holds references to the arguments, so it must not outlive the call.
    struct Pass
    {
        const LayerCombinerFilter::sRange& range;
        const PixelPlane& plane;
        const IPoint& offset;
    } passes[2] = {{filter.ThisLayer, layer, layerOffset}, {filter.UnderlyingLayer, backdrop, backdropOffset}};
    for (const Pass& p : passes) {
        if (p.range.IsDefault())
            continue;
        // Cleared for each range, so no channel of the layer is left when the backdrop is tested.
        const DataChannel* tested[4] = {};
        bool usable = true;
        for (int i = 0; i < count && usable; ++i) {
            tested[i] = p.plane.channel(ids[i]);
            if (!tested[i]) {
                usable = false;  // the plane lacks a channel of the layer's model
            } else if (tested[i]->type() != type) {
                // Arguments 0 and 1 are the destination and the alpha, so the first tested channel
                // is reported as argument 2.
                qCCritical(lcDocument, "Different type of argument%d ( DataChannel: %d, Function: %d )\n", i + 2,
                           int(tested[i]->type()), int(type));
                usable = false;
            }
        }
        // Gives up this range only; the other one still applies.
        if (!usable)
            continue;
        if (type == ChannelU8)
            runRange<ChannelU8>(p.range, model, alpha, area, tested, p.offset);
        else if (type == ChannelU16)
            runRange<ChannelU16>(p.range, model, alpha, area, tested, p.offset);
        else
            runRange<ChannelF32>(p.range, model, alpha, area, tested, p.offset);
    }
}

} // namespace Orvex::Document::Detail
