/*
 * Re-solves the painted part of each usable colour channel so that it joins its surroundings.
 * evalMorvaneRun wraps solveRegion, which derives the region, builds the solve mask from the brush
 * coverage and rebuilds the dirty tiles; solveChannels then copies each channel into level 0 of
 * one solver, solves, clamps and writes back. The mask is in region coordinates and the plane in
 * its own, so the region's top left corner is the offset between them. Channels are finished one
 * after the other, which is why a stopped run can leave some solved and others not.
 */
#include "restore/jobs/MorvaneRun.h"

#include "processing/ProcessingRunner.h"
#include "restore/jobs/MaskKernels.h"
#include "restore/shared/RestoreLog.h"
#include "restore/solver/ClampPass.h"
#include "restore/solver/NonFiniteFill.h"
#include "restore/solver/PoissonSolver.h"
#include "simd/SampleArithmetic.h"
#include "storage/ChannelId.h"
#include "storage/ChannelType.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

namespace Orvex {
namespace Document {
namespace Filters {

using DataStorage::DataChannel;
using DataStorage::PoissonSolver;

namespace {

// Pixels of this border with a coverage of 0 are fixed, and give the solve surrounding values to
// join to.
constexpr int kRegionMargin = 2;

template <typename T>
void roundBandsInto(const DataChannel& values, DataChannel& target, const IRect& levelRect, const IPoint& at)
{
    const int w = levelRect.width();
    std::vector<float> in;
    std::vector<T> out;
    // Bands of 64 rows keep both buffers at no more than w x 64 samples; a height of 150 goes in
    // bands of 64, 64 and 22.
    for (int top = levelRect.top; top < levelRect.bottom; top += 64) {
        const IRect band(levelRect.left, top, levelRect.right, std::min(levelRect.bottom, top + 64));
        const size_t n = size_t(w) * size_t(band.height());
        in.resize(n);
        out.resize(n);
        DataStorage::getData(values, band, in.data(), unsigned(w) * unsigned(sizeof(float)));
        // A value of 0.5 is 127.5 in 8 bits and becomes 128, whatever its position in the band.
        for (size_t i = 0; i < n; ++i)
            out[i] = DataStorage::convertSample<T>(in[i]);
        // The band is counted from levelRect.top and then moved to at, so the two rectangles need
        // not share an origin.
        const IRect placed(at.x, at.y + (top - levelRect.top), at.x + w, at.y + (band.bottom - levelRect.top));
        DataStorage::setData(target, placed, out.data(), unsigned(w) * unsigned(sizeof(T)));
    }
}

// Integer samples come back as int(v x max + 0.5) wherever they lie: the storage's vector
// converter rounds exact halves to even inside runs of 16 only, which made a patch's samples
// depend on where its region met the tile grid.
void copyBack(const DataChannel& values, DataChannel& target, const IRect& levelRect, const IPoint& at)
{
    switch (target.type()) {
    case DataStorage::ChannelU8:
        roundBandsInto<uint8_t>(values, target, levelRect, at);
        break;
    case DataStorage::ChannelU16:
        roundBandsInto<uint16_t>(values, target, levelRect, at);
        break;
    // Other types need no integer rounding and take the plain copy.
    default:
        target.copyRect(values, levelRect, at);
        break;
    }
}

} // namespace

MorvaneRun::MorvaneRun(DataStorage::PixelPlane& sourcePlane, unsigned channelSet, const DataChannel& brushCoverage,
                       const RectRegion& strokeRects, RectRegion& dirtyTiles, DataStorage::ProgressData* progress)
    : sourcePlane_(sourcePlane), channelSet_(channelSet), brushCoverage_(brushCoverage), strokeRects_(strokeRects),
      dirtyTiles_(dirtyTiles), progress_(progress)
{
}

IRect MorvaneRun::blendRegion(const RectRegion& strokeRects, const ISize& coverage)
{
    const IRect bounds = strokeRects.boundingRect();
    // Bounds of 10 to 20 become 8 to 22 before the clipping.
    IRect region(bounds.left - kRegionMargin, bounds.top - kRegionMargin, bounds.right + kRegionMargin,
                 bounds.bottom + kRegionMargin);
    if (!region.isEmpty())
        region.intersect(IRect(0, 0, coverage.width, coverage.height));
    return region;
}

void MorvaneRun::alignedTiles(const RectRegion& strokeRects, RectRegion& dirtyTiles)
{
    // The two regions must be different objects, as this clear would otherwise empty the input
    // too.
    dirtyTiles.clear();
    for (const IRect& r : strokeRects) {
        // Left and top round down to a multiple of 64, right and bottom up: 70 to 130 becomes 64
        // to 192, while a right edge of 128 stays 128.
        const IRect aligned((r.left >> 6) << 6, (r.top >> 6) << 6, ((r.right + 63) >> 6) << 6,
                            ((r.bottom + 63) >> 6) << 6);
        dirtyTiles.add(aligned);
    }
}

bool MorvaneRun::evalMorvaneRun()
{
    // Out of memory the run fails like a cancelled one: the channels written back stay solved,
    // the others as they were. Thrown on, it would end the filter's worker thread.
    outOfMemory_ = false;
    try {
        return solveRegion();
    } catch (const std::bad_alloc&) {
        qCWarning(lcRestore, "Morvane run: out of memory\n");
        outOfMemory_ = true;
        return false;
    }
}

// Fails on a coverage of the wrong type before dirtyTiles_ is touched, so the list then still
// holds its earlier content.
bool MorvaneRun::solveRegion()
{
    const IRect region = blendRegion(strokeRects_, brushCoverage_.size());

    // Fixed (1) everywhere, then free (0) where the brush painted.
    DataChannel mask(region.isEmpty() ? ISize() : region.size(), DataStorage::ChannelU8);
    if (!region.isEmpty()) {
        const uint8_t fixed = 1;
        mask.fillRect(mask.rect(), &fixed);
        if (brushCoverage_.type() != DataStorage::ChannelU16) {
            qCCritical(lcRestore, "Different type of argument%d ( DataChannel: %d, Function: %d )\n", 2,
                       brushCoverage_.type(), DataStorage::ChannelU16);
            return false;
        }
        IncludeMask_DP<DataStorage::ChannelU8, DataStorage::ChannelU16> include;
        DataStorage::ProcessingTarget target;
        target.channel = &mask;
        target.area = RectRegion(mask.rect());
        // The mask is destination and first source at once; this works because each pixel depends
        // only on its own position. The negative offset lines up the coverage: with region.left at
        // 8, mask column 0 reads coverage column 8.
        DataStorage::runProcessing3(include, target, DataStorage::ProcessingSource{&mask, IPoint(0, 0)},
                                    DataStorage::ProcessingSource{&brushCoverage_, IPoint(-region.left, -region.top)});
    }

    // Done before the solve, so the list is also rebuilt when the solve is cancelled or runs out
    // of memory.
    alignedTiles(strokeRects_, dirtyTiles_);

    if (region.isEmpty())
        return true;
    return solveChannels(mask, region);
}

bool MorvaneRun::solveChannels(DataChannel& mask, const IRect& region)
{
    // This method is public and can be handed any mask; one of another size would not match the
    // solver's level 0, which is made from region.
    if (mask.type() != DataStorage::ChannelU8 || !(mask.size() == region.size())) {
        qCCritical(lcRestore, "Morvane run: solve mask %dx%d (type %d) does not fit the region %dx%d\n", mask.width(),
                   mask.height(), mask.type(), region.width(), region.height());
        return false;
    }
    // Colour ids present in the plane with a sample type the solver converts.
    std::vector<DataStorage::ChannelId> ids;
    for (DataStorage::ChannelIdIterator it(channelSet_ & DataStorage::ChannelMasks::Color); !it.atEnd(); ++it) {
        const DataChannel* c = sourcePlane_.channel(*it);
        if (c && DataStorage::isStandardType(c->type()))
            ids.push_back(*it);
    }

    DataStorage::ProgressData::SubStageGuard stage(progress_);
    PoissonSolver solver(region.width(), region.height(), progress_);
    if (progress_)
        progress_->setCanceled(false);
    PoissonSolver::Level& top = solver.level(0);
    // The swap leaves the solver's former mask channel with the caller, and the assignment after
    // it drops that one.
    top.mask.swap(mask);
    mask = DataChannel();

    const IRect levelRect = top.values.rect();
    // The solver and its mask serve all the ids; level 0's values are overwritten for each. With
    // no id left after the filter above, the loop is skipped and the run succeeds.
    for (DataStorage::ChannelId id : ids) {
        top.values.copyRect(*sourcePlane_.channel(id), region, IPoint(0, 0));
        // The clamp below takes infinities to the ends of the range; a NaN goes to 0 before the
        // solve spreads it.
        DataStorage::fillNonFinite(top.values, levelRect, 0.0f, 1.0f);
        if (cancelled())
            return false;
        if (progress_)
            progress_->NextStage(1.0 / double(ids.size()));
        solver.solve(nullptr);
        if (cancelled())
            return false;
        DataStorage::ClampPass(top.values, 0.0f, 1.0f, nullptr).run(levelRect);
        DataChannel& target = *sourcePlane_.channelRW(id);
        DataChannel before(target); // shares the tiles: a channel half written back is put back
        try {
            copyBack(top.values, target, levelRect, region.topLeft());
        } catch (const std::bad_alloc&) {
            // The channel gets its former tiles back before the exception leaves. evalMorvaneRun
            // turns it into false; a direct caller of solveChannels receives the exception itself.
            target.swap(before);
            throw;
        }
        // A cancel noticed here returns false even if the channel just written was the last one.
        if (cancelled())
            return false;
    }
    return true;
}

} // namespace Filters
} // namespace Document
} // namespace Orvex
