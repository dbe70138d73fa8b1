/*
 * Blurs a rectangle of a channel by running a vertical box-filter direction into a transposed
 * float intermediate, then a second direction that transposes back into the destination.
 * gaussianBlur turns the sigmas into box parameters, sizes the work area with blurWorkTiles and
 * blurWorkRect, and allocates the scratch storage. blurChannelTwoPass checks that everything fits,
 * describes both directions and runs them, in bands where possible. The workspace's tile range
 * ties the two together, as both derive the work rectangle from it.
 */
#include "algorithms/blur/GaussianBlur.h"

#include "algorithms/blur/detail/BlurDirection.h"
#include "foundation/ProgressData.h"
#include "storage/DataChannel.h"

#include <algorithm>

namespace Orvex {
namespace DataStorage {

namespace {

bool cancelled(const ProgressData* p) { return p && p->IsCanceled(); }

bool blurSampleType(ChannelType t) { return t == ChannelU8 || t == ChannelU16 || t == ChannelF32; }

} // namespace

IRect blurWorkTiles(const IRect& output, const IRect& bounds, const BoxParams& x, const BoxParams& y)
{
    // Each of the three passes reads r samples further out, hence 3r per side. With 64-sample
    // tiles, output columns 100 to 200 and radius 10 reach 70 to 230, so tiles 1 to 4 (past the
    // end) and work columns 64 to 256, if bounds allow.
    const IRect reach = IRect(output.left - 3 * x.radius, output.top - 3 * y.radius, output.right + 3 * x.radius,
                              output.bottom + 3 * y.radius)
                            .intersected(bounds);
    const int tc0 = reach.left >> TileShift, tr0 = reach.top >> TileShift;
    return IRect(tc0, tr0, std::max((reach.right + TileMask) >> TileShift, tc0 + 1),
                 std::max((reach.bottom + TileMask) >> TileShift, tr0 + 1));
}

IRect blurWorkRect(const IRect& tiles, const IRect& bounds)
{
    return IRect(tiles.left << TileShift, tiles.top << TileShift, tiles.right << TileShift, tiles.bottom << TileShift)
        .intersected(bounds);
}

bool blurChannelTwoPass(const DataChannel& source, DataChannel& destination, const DataChannel* weight,
                        const DataChannel* normalising, DataChannel& intermediate, const BoxParams& x,
                        const BoxParams& y, GaussianBlurWorkspace& workspace, const IRect& output,
                        const IRect& bounds, ProgressData* progress, bool clamp)
{
    const IRect work = blurWorkRect(workspace.tileRange(), bounds);
    // The intermediate is transposed, so its width must equal the work height: work 192 wide and
    // 64 high needs an intermediate 64 wide and 192 high.
    if (work.isEmpty() || intermediate.type() != ChannelF32 || intermediate.width() != work.height() ||
        intermediate.height() != work.width() || !source.rect().contains(work) ||
        !blurSampleType(source.type()) || !blurSampleType(destination.type()) ||
        (weight && (weight->type() != source.type() || weight->size() != source.size())) ||
        (normalising && (normalising->type() != ChannelF32 || normalising->size() != destination.size())))
        return false;

    ProgressData::SubStageGuard guard(progress);
    if (cancelled(progress))
        return false;

    // Vertical first: the source's columns into the intermediate's rows.
    BlurDirectionArgs first;
    first.input = &source;
    first.weight = weight;
    first.output = &intermediate;
    first.params = y;
    first.workspace = &workspace;
    first.work = work;
    first.outOffset = IPoint(0, 0);
    first.outClip = intermediate.rect();
    first.progress = progress;
    // Clamping and normalising wait for the second direction; limiting the half-blurred values
    // here would change the final sums.
    first.clamp = false;

    // Then the intermediate's columns, the source's rows, back into the source orientation.
    BlurDirectionArgs second;
    second.input = &intermediate;
    second.output = &destination;
    second.normalising = normalising;
    second.params = x;
    second.workspace = &workspace;
    second.work = intermediate.rect();
    // The intermediate's coordinates start at zero, so this offset moves results back to the work
    // rectangle's place. The clip below then keeps the margin, computed only for its reach, out of
    // the destination.
    second.outOffset = IPoint(work.left, work.top);
    second.outClip = output.intersected(bounds).intersected(destination.rect());
    second.progress = progress;
    second.clamp = clamp;

    // ran tells whether the banded form took the job. If it did, its result is final, even when
    // false; otherwise the two directions run whole below.
    bool ran = false;
    const bool banded = boxBlurInBands(first, second, ran);
    if (ran)
        return banded;
    if (progress)
        progress->NextStage(0.5);
    // Here the first direction finishes reading source before the second writes destination, which
    // lets both be the same channel.
    if (!boxBlurAxisPass(first) || cancelled(progress))
        return false;
    if (progress)
        progress->NextStage(0.5);
    return boxBlurAxisPass(second);
}

bool gaussianBlur(const DataChannel& source, DataChannel& destination, float sigmaX, float sigmaY,
                  const IRect& output, const IRect& bounds, ProgressData* progress, bool clamp)
{
    const ChannelType type = source.type();
    if (destination.type() != type || !blurSampleType(type))
        return false;
    // Written as a negated comparison so that a NaN sigma also counts as no blur. One positive
    // sigma is enough to go on.
    if (!(sigmaX > 0.0f) && !(sigmaY > 0.0f)) {
        if (&source != &destination)
            destination.copyRect(source, output, output.topLeft());
        return true;
    }
    // Only samples that exist on both sides take part.
    const IRect b = bounds.intersected(source.rect()).intersected(destination.rect());
    const IRect clip = b.intersected(output);
    if (b.isEmpty() || clip.isEmpty())
        return true;

    BoxParams px, py;
    gaussBoxParams(sigmaX, sigmaY, 3, px, py);
    const IRect tiles = blurWorkTiles(clip, b, px, py);
    const IRect work = blurWorkRect(tiles, b);

    DataChannel intermediate(ISize(work.height(), work.width()), ChannelF32);
    // The workspace must get the same tiles and bounds that sized the intermediate, or the size
    // check in blurChannelTwoPass fails.
    GaussianBlurWorkspace workspace(b.size(), tiles, type != ChannelF32);
    return blurChannelTwoPass(source, destination, nullptr, nullptr, intermediate, px, py, workspace, clip, b,
                               progress, clamp);
}

} // namespace DataStorage
} // namespace Orvex
