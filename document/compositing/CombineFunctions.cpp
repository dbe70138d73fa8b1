/*
 * Composites a layer over a backdrop in the blend modes by choosing sample kernels and running
 * them over the area. A mode's function packs its arguments into a Call and goes through
 * separable, which blends each channel by itself, or hslFamily, which first prepares whole blend
 * colours in a float scratch plane and then mixes them in per channel; Dissolve copies instead.
 * The transparency comes after the colours, or in one walk with them, because a1 may be the
 * destination's own channel 13 and the colour kernels need its old values.
 */
#include "document/compositing/CombineFunction.h"

#include "document/compositing/BlendTransparencyWalk.h"
#include "document/compositing/HslModeKernel.h"
#include "document/compositing/LayerCombiner.h"
#include "processing/HslBlend.h"
#include "processing/ProcessingFactories.h"
#include "processing/ProcessingRunner.h"
#include "processing/SeparableModes.h"
#include "storage/ChannelId.h"

namespace Orvex::Document {

using namespace DataStorage;

namespace {

constexpr unsigned kColorIds = ChannelMasks::Color;
constexpr unsigned kInks = 0x1E0u;  // cyan, magenta, yellow, black
constexpr unsigned kLabAB = channelBit(ChannelIds::A) | channelBit(ChannelIds::B);

// The transparency step's kernel, or null when the step has nothing to do.
BaseDataProcessing::ptr_t transparencyKernel(const PixelPlane& destination, const uint32_t* channels,
                                             const DataChannel& a1, const DataChannel& a2, float opacity)
{
    if (!channels || !(*channels & channelBit(ChannelIds::Alpha)))
        return {};
    const DataChannel* current = destination.channel(ChannelIds::Alpha);
    if (!current)
        return {};
    BaseDataProcessing::ptr_t k = createAlphaBlendProcessing(current->type(), a1.type(), a2.type());
    if (k)
        k->setOpacity(opacity);
    return k;
}

using CheckedFactory = BaseDataProcessing::ptr_t (*)(int dst, int x1, int a1, int x2, int a2);

// Turns the out-parameter form of the normal factory into a CheckedFactory, so that Normal can go
// through separable.
BaseDataProcessing::ptr_t createNormal(int dst, int x1, int a1, int x2, int a2)
{
    BaseDataProcessing::ptr_t k;
    checkedCreateBlendProcessing(k, dst, x1, a1, x2, a2);
    return k;
}

// Everything one call shares.
struct Call
{
    // The planes, channels and area are held by reference, so a Call must not outlive the
    // arguments it was made from.
    PixelPlane& destination;
    const RectRegion& area;
    uint32_t channels;
    const PixelPlane& x1;
    const DataChannel& a1;
    const PixelPlane& x2;
    const DataChannel& a2;
    IPoint layerOffset;
    IPoint alphaOffset;
    float opacity;

    // Backdrop whose colour channels are inks only.
    bool inkBackdrop() const
    {
        // One ink is enough, and anything beyond the inks disqualifies: 0x1E0 and 0x20 count,
        // 0x3E0 does not, since 0x200 remains after masking.
        const unsigned m = x1.channelMask(kColorIds);
        return m != 0 && (m & ~kInks) == 0;
    }

    BaseDataProcessing::ptr_t create(CheckedFactory f) const
    {
        BaseDataProcessing::ptr_t k =
            f(destination.commonType(), x1.commonType(), a1.type(), x2.commonType(), a2.type());
        if (k)
            k->setOpacity(opacity);
        return k;
    }

    // The colour ids of the channel set that both backdrop and layer have, ascending.
    unsigned colourIds() const { return channels & kColorIds & x1.channelMask(kColorIds) & x2.channelMask(kColorIds); }

    ProcessingTarget target(ChannelId id) const
    {
        ProcessingTarget t;
        t.channel = destination.channelRW(id);
        t.area = area;
        return t;
    }

    // runProcessing5 with (x1, a1, x2, a2) for channel id.
    void run5(BaseDataProcessing& k, ChannelId id) const
    {
        const ProcessingTarget t = target(id);
        if (!t.channel)
            return;
        // Layer samples are read at the destination's position minus the offset: with layerOffset
        // (30, 10), destination pixel (100, 40) takes layer pixel (70, 30).
        runProcessing5(k, t, ProcessingSource{x1.channel(id), IPoint(0, 0)}, ProcessingSource{&a1, IPoint(0, 0)},
                       ProcessingSource{x2.channel(id), layerOffset}, ProcessingSource{&a2, alphaOffset});
    }

    // Every colour channel and then the transparency in one tile walk that reads the shared
    // alphas once per tile (the same result as run5 channel by channel and then transparency()).
    // False, with nothing done, when a channel is missing.
    bool runShared(BaseDataProcessing& k) const
    {
        // The arrays have room for eight channels; a ninth makes the function return false and the
        // caller falls back to run5, so no channel is dropped.
        constexpr int kMax = 8;
        DataChannel* dst[kMax];
        const DataChannel* under[kMax];
        const DataChannel* over[kMax];
        int n = 0;
        for (ChannelIdIterator it(colourIds()); !it.atEnd(); ++it) {
            if (n == kMax)
                return false;
            dst[n] = destination.channelRW(*it);
            under[n] = x1.channel(*it);
            over[n] = x2.channel(*it);
            if (!dst[n] || !under[n] || !over[n])
                return false;
            ++n;
        }
        const BaseDataProcessing::ptr_t alpha = transparencyKernel(destination, &channels, a1, a2, opacity);
        if (!alpha) {
            runProcessing5Channels(k, area, n, dst, under, ProcessingSource{&a1, IPoint(0, 0)}, over, layerOffset,
                                   ProcessingSource{&a2, alphaOffset});
            return true;
        }
        const BlendTransparencyWalk w{k,           n, dst, under, &a1, over, layerOffset, &a2, alphaOffset, *alpha,
                                      destination.channelRW(ChannelIds::Alpha)};
        runBlendAndTransparency(w, area);
        // True tells separable that the transparency is settled too. A second union would count
        // the layer twice: 0.5 over 0.5 gives 0.75, and once more 0.875.
        return true;
    }

    void transparency() const { CmbFn_BlendTransparency(destination, area, &channels, a1, a2, &alphaOffset, opacity); }
};

Call makeCall(ORVEX_COMBINE_FUNCTION_ARGS)
{
    (void)cache;
    // Null pointers become plain values here: no channel set means no channels, no offset means
    // (0, 0).
    return Call{destination,
                area,
                channels ? *channels : 0u,
                x1,
                a1,
                x2,
                a2,
                layerOffset ? *layerOffset : IPoint(0, 0),
                alphaOffset ? *alphaOffset : IPoint(0, 0),
                opacity};
}

// A separable mode: one kernel for every colour channel. On a backdrop of inks only, the kernel
// of the dual mode stands in (when there is one), or the kernel complements (complementInk). With
// labPlusAb, Lab a and b take the plus-around-one-half kernel instead.
void separable(const Call& c, CheckedFactory main, CheckedFactory inkDual, bool complementInk, bool labPlusAb)
{
    const bool ink = c.inkBackdrop();
    // The dual replaces the main kernel only on an ink backdrop and only when the row names one.
    const BaseDataProcessing::ptr_t k = c.create(inkDual && ink ? inkDual : main);
    if (k) {
        k->complement = complementInk && ink;
        BaseDataProcessing::ptr_t ab;
        if (labPlusAb && (c.channels & kLabAB))
            ab = c.create(checkedCreatePlusAbProcessing);
        // The shared walk has one kernel for all colours, so it is ruled out as soon as a or b is
        // asked for under labPlusAb, even if their own kernel could not be made. In that case the
        // loop below leaves a and b untouched rather than blending them with the main kernel.
        if (k->handlesChannels() && !ab && !(labPlusAb && (c.channels & kLabAB)) && c.runShared(*k))
            return;
        for (ChannelIdIterator it(c.colourIds()); !it.atEnd(); ++it) {
            const bool isAB = labPlusAb && (*it == ChannelIds::A || *it == ChannelIds::B);
            if (isAB && ab)
                c.run5(*ab, *it);
            else if (!isAB)
                c.run5(*k, *it);
        }
    }
    // Also reached when no colour kernel was made. It has to follow the loop, which may still read
    // the destination's channel 13 as a1.
    c.transparency();
}

// The columns of a separable row as the arguments of separable().
enum InkRule { InkKeep, InkComplement, InkDual };
enum LabRule { LabSame, LabPlusAb };
constexpr CheckedFactory checkedCreateNoneProcessing = nullptr;  // the dual of a mode without one

// ---- The HSL family.

using GreyFunction = void (*)(ORVEX_COMBINE_FUNCTION_ARGS);

// The mask must match exactly: bits 2 to 4, 5 to 8 or 9 to 11. A subset such as 0x0C is unknown,
// and the model returned with it is only a filler, so the caller has to look at known first.
HslModel modelOf(unsigned m, bool& known)
{
    known = true;
    if (m == 0x1Cu)
        return HslModel::Rgb;
    if (m == kInks)
        return HslModel::Cmyk;
    if (m == 0xE00u)
        return HslModel::Lab;
    known = false;
    return HslModel::Rgb;
}

void tileLoop(const Call& c, HslMode mode, HslModel model, PixelPlane& scratch)
{
    HslModeKernel kernel(mode, model, c.x1.channelType(0));
    if (!kernel.Bind(c.x1, c.x2, scratch))
        return;
    for (const IRect& r : c.area)
        kernel.Run(r);
}

void copyInto(PixelPlane& scratch, ChannelId id, const RectRegion& area, const PixelPlane& from, const IPoint& offset)
{
    if (DataChannel* d = scratch.channelRW(id))
        copyChannelFromPlane(*d, area, from, id, offset);
}

// Fills the scratch plane over the area with the blend colours that the mixing kernel later reads
// as its fifth source. The layer offset in c has to be (0, 0) by now, which hslFamily sees to.
void prepareHsl(const Call& c, HslMode mode, HslModel model, PixelPlane& s)
{
    const bool yccMode = mode == HslMode::Hue || mode == HslMode::Saturation || mode == HslMode::Color ||
                         mode == HslMode::Luminosity;
    if (model == HslModel::Cmyk) {
        tileLoop(c, mode, model, s);
        // Copied after the kernel has run, so that the layer's black is what stays in the scratch
        // plane.
        if (yccMode)
            copyInto(s, ChannelIds::Black, c.area, c.x2, c.layerOffset);
        return;
    }
    // Lab already keeps lightness apart from colour, so these two modes need no kernel: Color
    // takes L from the backdrop and a and b from the layer, Luminosity the other way round.
    if (model == HslModel::Lab && (mode == HslMode::Color || mode == HslMode::Luminosity)) {
        const bool color = mode == HslMode::Color;
        copyInto(s, ChannelIds::L, c.area, color ? c.x1 : c.x2, color ? IPoint(0, 0) : c.layerOffset);
        for (ChannelId id : {ChannelIds::A, ChannelIds::B})
            copyInto(s, id, c.area, color ? c.x2 : c.x1, color ? c.layerOffset : IPoint(0, 0));
        return;
    }
    tileLoop(c, mode, model, s);
}

// The layer's colour channels of m over the area, at the backdrop's coordinates.
PixelPlane layerOnBackdropGrid(const Call& c, unsigned m)
{
    // Sized like the backdrop, so that one tile index means the same place in both. Only the area
    // is filled; nothing may rely on the rest.
    PixelPlane placed(m & c.x2.channelMask(kColorIds), c.x2.commonType(), c.x1.size(), c.x2.profile());
    for (ChannelIdIterator it(placed.channelMask(kColorIds)); !it.atEnd(); ++it)
        copyInto(placed, *it, c.area, c.x2, c.layerOffset);
    return placed;
}

// Works in two steps: prepareHsl derives blend colours from backdrop and layer, then a kernel
// mixes them in per channel under both alphas and the opacity. The grey argument is the function
// that takes over when the backdrop's only colour is channel 1.
void hslFamily(ORVEX_COMBINE_FUNCTION_ARGS, HslMode mode, GreyFunction grey)
{
    const Call c = makeCall(destination, area, channels, x1, a1, x2, a2, layerOffset, alphaOffset, opacity, cache);
    const unsigned m = x1.channelMask(kColorIds);
    bool known = false;
    const HslModel model = modelOf(m, known);
    // Grey has a separable equivalent; a backdrop of no complete model (a single channel, an
    // incomplete ink set) has no whole colour to mix and is composited as Normal.
    if (m == 0x2u || !known) {
        (m == 0x2u ? grey : CmbFn_Normal)(destination, area, channels, x1, a1, x2, a2, layerOffset, alphaOffset,
                                          opacity, cache);
        return;
    }
    // Keeps the scratch plane alive to the end of the call when the caller passes no cache, since
    // s points to a plane the cache owns.
    ScratchPlaneCache local;
    PixelPlane* s = LayerCombiner::GetTypedPlane(cache ? *cache : local, QStringLiteral("CmbFn_HSL"), ChannelF32,
                                                 x1.size(), m, true);
    if (c.layerOffset == IPoint(0, 0)) {
        prepareHsl(c, mode, model, *s);
    } else {
        // The blend colours read backdrop and layer at one tile index: a moved layer is first
        // brought onto the backdrop's grid over the area.
        const PixelPlane placed = layerOnBackdropGrid(c, m);
        // The same call with the layer exchanged and its offset used up; the coverage has not
        // moved, so alphaOffset stays. It refers to placed, which has to live until prepareHsl is
        // done.
        const Call shifted{c.destination, c.area, c.channels, c.x1, c.a1, placed, c.a2, IPoint(0, 0), c.alphaOffset,
                           c.opacity};
        prepareHsl(shifted, mode, model, *s);
    }
    BaseDataProcessing::ptr_t k = checkedCreateHSLProcessing(destination.commonType(), x1.commonType(), a1.type(),
                                                             x2.commonType(), a2.type(), ChannelF32);
    if (k) {
        k->setOpacity(opacity);
        for (ChannelIdIterator it(c.colourIds()); !it.atEnd(); ++it) {
            const ProcessingTarget t = c.target(*it);
            if (!t.channel)
                continue;
            // The layer is read from x2 at its real offset again, while the scratch plane already
            // lies on the backdrop's grid.
            runProcessing6(*k, t, ProcessingSource{x1.channel(*it), IPoint(0, 0)}, ProcessingSource{&a1, IPoint(0, 0)},
                           ProcessingSource{x2.channel(*it), c.layerOffset}, ProcessingSource{&a2, c.alphaOffset},
                           ProcessingSource{s->channel(*it), IPoint(0, 0)});
        }
    }
    c.transparency();
}

} // namespace

// With a1 = 0.5, a2 = 0.5 and opacity 0.5 the result is 0.5 + 0.25 - 0.125 = 0.625; where a2 is 0
// the backdrop's value stays.
void CmbFn_BlendTransparency(PixelPlane& destination, const RectRegion& area, const uint32_t* channels,
                             const DataChannel& a1, const DataChannel& a2, const IPoint* alphaOffset, float opacity)
{
    const BaseDataProcessing::ptr_t k = transparencyKernel(destination, channels, a1, a2, opacity);
    if (!k)
        return;
    ProcessingTarget t;
    t.channel = destination.channelRW(ChannelIds::Alpha);
    t.area = area;
    runProcessing3(*k, t, ProcessingSource{&a1, IPoint(0, 0)},
                   ProcessingSource{&a2, alphaOffset ? *alphaOffset : IPoint(0, 0)});
}

// Both macros use the parameter names of ORVEX_COMBINE_FUNCTION_ARGS, so they work only inside
// functions with that list and must change along with it.
#define ORVEX_CALL makeCall(destination, area, channels, x1, a1, x2, a2, layerOffset, alphaOffset, opacity, cache)
#define ORVEX_ARGS destination, area, channels, x1, a1, x2, a2, layerOffset, alphaOffset, opacity, cache

void CmbFn_Normal(ORVEX_COMBINE_FUNCTION_ARGS) { separable(ORVEX_CALL, createNormal, nullptr, false, false); }

// The combine function of every separable mode of the table.
#define ORVEX_OWN_FUNCTION_(m, ...)
// Factory names are pasted together from kernelStem and dual. A dual of None gives the null
// constant above, so the name resolves for rows without a dual too.
#define ORVEX_SEP_FUNCTION_(m, code, stem, name, box, kernelStem, cls, scalarFn, simdFn, lab, ink, dual, hint)        \
    void CmbFn_##stem(ORVEX_COMBINE_FUNCTION_ARGS)                                                                    \
    {                                                                                                                 \
        separable(ORVEX_CALL, checkedCreate##kernelStem##Processing, ink == InkDual ? checkedCreate##dual##Processing  \
                                                                                    : nullptr,                        \
                  ink == InkComplement, lab == LabPlusAb);                                                            \
    }
ORVEX_BLEND_MODE_TABLE(ORVEX_OWN_FUNCTION_, ORVEX_SEP_FUNCTION_, _)
#undef ORVEX_OWN_FUNCTION_
#undef ORVEX_SEP_FUNCTION_

void CmbFn_Dissolve(ORVEX_COMBINE_FUNCTION_ARGS)
{
    const Call c = ORVEX_CALL;
    // Here a2 is a switch, not a weight: the copy kernel gets neither the backdrop nor the
    // opacity, which only reaches the transparency step. CmbFn_AlphaApply dissolves its coverage
    // before it comes here.
    const BaseDataProcessing::ptr_t k = createCopyNotZeroProcessing(destination.commonType(), x2.commonType(), a2.type());
    if (k) {
        for (ChannelIdIterator it(c.colourIds()); !it.atEnd(); ++it) {
            const ProcessingTarget t = c.target(*it);
            if (t.channel)
                runProcessing3(*k, t, ProcessingSource{x2.channel(*it), c.layerOffset},
                               ProcessingSource{&a2, c.alphaOffset});
        }
    }
    c.transparency();
}

void CmbFn_Hue(ORVEX_COMBINE_FUNCTION_ARGS) { hslFamily(ORVEX_ARGS, HslMode::Hue, CmbFn_Normal); }
void CmbFn_Saturation(ORVEX_COMBINE_FUNCTION_ARGS) { hslFamily(ORVEX_ARGS, HslMode::Saturation, CmbFn_Normal); }
void CmbFn_Color(ORVEX_COMBINE_FUNCTION_ARGS) { hslFamily(ORVEX_ARGS, HslMode::Color, CmbFn_Normal); }
void CmbFn_Luminosity(ORVEX_COMBINE_FUNCTION_ARGS) { hslFamily(ORVEX_ARGS, HslMode::Luminosity, CmbFn_Normal); }
// On a single channel the darker colour is simply the darker sample, so grey goes to Darken, and
// to Lighten for the mode below.
void CmbFn_DarkerColor(ORVEX_COMBINE_FUNCTION_ARGS) { hslFamily(ORVEX_ARGS, HslMode::DarkerColor, CmbFn_Darken); }
void CmbFn_LighterColor(ORVEX_COMBINE_FUNCTION_ARGS) { hslFamily(ORVEX_ARGS, HslMode::LighterColor, CmbFn_Lighten); }

#undef ORVEX_CALL
#undef ORVEX_ARGS

} // namespace Orvex::Document
