/*
 * Puts a colour plane onto a destination through a coverage channel by calling the blend mode's
 * combine function. CmbFn_Alpha chooses the backdrop transparency and, for Dissolve, a scratch
 * target; CmbFn_AlphaApply then settles the channel set, dissolves the coverage if asked, and
 * makes the call with the destination as its own backdrop.
 */
#include "document/compositing/CoverageCombine.h"

#include "document/compositing/BlendModes.h"
#include "document/compositing/LayerCombiner.h"
#include "processing/Dissolve.h"
#include "processing/ProcessingRunner.h"
#include "storage/ChannelId.h"

namespace Orvex::Document {

using namespace DataStorage;

namespace {

constexpr uint32_t kAlphaBit = channelBit(ChannelIds::Alpha);

// Clearing the low six bits rounds towards minus infinity, also below zero: 100 gives 64 and -1
// gives -64.
int roundDown64(int v)
{
    return v & ~63;
}

// 100 gives 128, while 128 stays. The addition needs v to be at least 63 below the largest int.
int roundUp64(int v)
{
    return (v + 63) & ~63;
}

} // namespace

void CmbFn_Alpha(PixelPlane& destination, const RectRegion& area, uint32_t channels, const PixelPlane& source,
                 const DataChannel& coverage, const IPoint* layerOffset, const IPoint* alphaOffset, int mode,
                 bool withAlpha, float opacity, ScratchPlaneCache& cache, int seed)
{
    const unsigned ids = destination.channelMask(ChannelMasks::AllIds);
    // A plane holding nothing but channel 13 does not count as having its own transparency and is
    // combined over the opaque scratch channel.
    const bool ownAlpha = (ids & kAlphaBit) && (ids & ~kAlphaBit);
    IRect work = area.boundingRect();
    // Widened to multiples of 64, then cut to the plane: columns 100 to 130 become 64 to 192, and
    // end at 150 if the plane is 150 wide.
    work = IRect(roundDown64(work.left), roundDown64(work.top), roundUp64(work.right), roundUp64(work.bottom));
    if (!work.isEmpty())
        work = IRect(std::max(work.left, 0), std::max(work.top, 0), std::min(work.right, destination.width()),
                     std::min(work.bottom, destination.height()));
    const DataChannel* backdropAlpha = nullptr;
    if (ownAlpha) {
        backdropAlpha = destination.channel(ChannelIds::Alpha);
    } else {
        const int type = destination.commonType();
        if (type != ChannelU8 && type != ChannelU16 && type != ChannelF32)
            return;
        PixelPlane* opaque =
            LayerCombiner::GetTypedPlane(cache, QStringLiteral("CmbFn_Alpha"), type, destination.size(), kAlphaBit, true);
        DataChannel* a = opaque->channelRW(ChannelIds::Alpha);
        // Filled on every call, as the cached plane may not have been filled here before.
        if (!work.isEmpty())
            a->fillRectMax(work);
        backdropAlpha = a;
    }
    DataChannel* dissolve = nullptr;
    if (mode == ModeDissolve) {
        PixelPlane* target = LayerCombiner::GetTypedPlane(cache, QStringLiteral("CmbFn_dissAlpha"), coverage.type(),
                                                          coverage.size(), kAlphaBit, true);
        dissolve = target->channelRW(ChannelIds::Alpha);
    }
    CmbFn_AlphaApply(destination, area, channels, destination, *backdropAlpha, source, coverage, dissolve, layerOffset,
                     alphaOffset, mode, withAlpha, opacity, cache, seed);
}

void CmbFn_AlphaApply(PixelPlane& destination, const RectRegion& area, uint32_t channels, const PixelPlane& backdrop,
                      const DataChannel& backdropAlpha, const PixelPlane& layer, const DataChannel& layerAlpha,
                      DataChannel* dissolveTarget, const IPoint* layerOffset, const IPoint* alphaOffset, int mode,
                      bool withAlpha, float opacity, ScratchPlaneCache& cache, int seed)
{
    const CombineFunction f = LayerCombiner::GetCombineFunction(mode);
    if (!f || mode == ModePassThrough)
        return;
    // A local copy, because the combine function takes the set by pointer and bit 13 may have to
    // go.
    uint32_t working = channels;
    if (!withAlpha)
        working &= ~kAlphaBit;
    const DataChannel* alpha = &layerAlpha;
    if (mode == ModeDissolve && dissolveTarget) {
        // Without a kernel, alpha still points to the undissolved coverage and the combine goes
        // ahead with that.
        const BaseDataProcessing::ptr_t k = createAlphaDissolveProcessing(dissolveTarget->type(), layerAlpha.type(), seed);
        if (k) {
            k->setOpacity(opacity);
            // The target has the coverage's coordinates: the area moves with the coverage's offset.
            const IPoint o = alphaOffset ? *alphaOffset : IPoint(0, 0);
            ProcessingTarget t;
            t.channel = dissolveTarget;
            // With offset (30, 10), a rectangle from (100, 40) to (120, 60) becomes (70, 30) to
            // (90, 50).
            for (const IRect& r : area)
                t.area.add(IRect(r.left - o.x, r.top - o.y, r.right - o.x, r.bottom - o.y));
            runProcessing2(*k, t, ProcessingSource{&layerAlpha, IPoint(0, 0)});
            alpha = dissolveTarget;
        }
    }
    f(destination, area, &working, backdrop, backdropAlpha, layer, *alpha, layerOffset, alphaOffset, opacity, &cache);
}

} // namespace Orvex::Document
