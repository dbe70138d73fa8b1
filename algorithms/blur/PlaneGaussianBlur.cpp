/*
 * Blurs the masked channels one after another, all sharing one workspace and one transposed
 * intermediate. The rectangles are settled first, then whether transparency weights the colour. If
 * it does, transparency is blurred first into a private float channel that every colour channel
 * divides by, and it reaches the destination only after the last of them.
 */
#include "algorithms/blur/PlaneGaussianBlur.h"

#include "algorithms/blur/GaussianBlur.h"
#include "foundation/ProgressData.h"
#include "storage/ChannelId.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"

#include <algorithm>
#include <bitset>
#include <vector>

namespace Orvex {
namespace DataStorage {

namespace {

bool cancelled(const ProgressData* p) { return p && p->IsCanceled(); }

} // namespace

bool gaussianBlur(const PixelPlane& source, PixelPlane& destination, float sigmaX, float sigmaY, const IRect& rect,
                  unsigned channelMask, const IRect& area, ProgressData* progress, bool clamp,
                  bool weightByTransparency)
{
    ProgressData::SubStageGuard guard(progress);
    // Written as a negated comparison so that a NaN sigma also counts as no blur in that
    // direction.
    if (!(sigmaX > 0.0f) && !(sigmaY > 0.0f)) {
        if (&source != &destination)
            destination.copyChannelsRect(source, channelMask, rect, rect.topLeft());
        return true;
    }
    const IRect bounds = area.intersected(source.rect()).intersected(destination.rect());
    const IRect clip = bounds.intersected(rect);
    if (clip.isEmpty())
        return true;

    BoxParams px, py;
    gaussBoxParams(sigmaX, sigmaY, 3, px, py);
    const IRect tiles = blurWorkTiles(clip, bounds, px, py);
    const IRect work = blurWorkRect(tiles, bounds);

    // Copies share the tiles and stay valid whatever channelRW does to the planes' slots.
    const unsigned alphaBit = channelBit(ChannelIds::Alpha);
    const bool bothAlpha = source.hasChannel(ChannelIds::Alpha) && destination.hasChannel(ChannelIds::Alpha);
    const DataChannel alpha = bothAlpha ? *source.channel(ChannelIds::Alpha) : DataChannel();
    bool weighting = false;
    bool copyAlpha = false;
    if (weightByTransparency && bothAlpha && channelMask != alphaBit) {
        std::vector<char> value(size_t(alpha.elementSize()));
        weighting = !alpha.isUniform(work, value.data());
        if (!weighting && (channelMask & alphaBit)) {
            // A transparency uniform over the work rectangle would blur to itself, so it leaves
            // the mask; in place there is nothing to copy either.
            channelMask &= ~alphaBit;
            copyAlpha = &source != &destination;
        }
    }
    // The blurred transparency replaces the destination's at the end: its own blur is the stage
    // of the transparency, and the source's stays intact for weighting the later channels.
    if (weighting)
        channelMask &= ~alphaBit;
    // With three colour ids and transparency in the mask, the transparency bit is already cleared
    // when weighting: 3 + 1 = 4 stages of a quarter each.
    const int stages = int(std::bitset<32>(channelMask).count()) + (weighting ? 1 : 0);
    if (stages == 0)
        return true;

    DataChannel blurredAlpha;
    if (weighting) {
        if (progress)
            progress->NextStage(1.0 / stages);
        blurredAlpha = DataChannel(source.size(), ChannelF32);
        // Filling only the work rectangle suffices as long as the inner blur, given the same
        // sigmas, clip and bounds, arrives at the same one.
        blurredAlpha.copyRect(alpha, work, work.topLeft());
        if (!gaussianBlur(blurredAlpha, blurredAlpha, sigmaX, sigmaY, clip, bounds, progress, clamp))
            return false;
    }

    // Height and width are swapped because the first direction writes its columns as rows: a work
    // rectangle 300 wide and 200 high needs 200 by 300.
    DataChannel intermediate(ISize(work.height(), work.width()), ChannelF32);
    GaussianBlurWorkspace workspace(bounds.size(), tiles, true);
    for (ChannelId id = 0; id < ChannelIds::SlotCount; ++id) {
        if (!(channelMask & channelBit(id)) || !source.hasChannel(id) || !destination.hasChannel(id))
            continue;
        if (progress)
            progress->NextStage(1.0 / stages);
        if (cancelled(progress))
            return false;
        const DataChannel in = *source.channel(id);
        blurChannelTwoPass(in, *destination.channelRW(id), weighting ? &alpha : nullptr,
                           weighting ? &blurredAlpha : nullptr, intermediate, px, py, workspace, clip, bounds,
                           progress, clamp);
    }
    // The check in the loop runs before a channel, so a cancel during the last one is caught here,
    // and the destination's transparency is then left as it was.
    if (cancelled(progress))
        return false;
    if (weighting)
        destination.channelRW(ChannelIds::Alpha)->copyRect(blurredAlpha, clip, clip.topLeft());
    else if (copyAlpha)
        destination.channelRW(ChannelIds::Alpha)->copyRect(alpha, clip, clip.topLeft());
    return true;
}

} // namespace DataStorage
} // namespace Orvex
