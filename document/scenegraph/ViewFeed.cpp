// How finished areas reach the pyramids the views draw, and how the main viewport's zoom and pan
// start or restart evaluation so that what the user looks at is computed first.

#include "document/scenegraph/SceneGraph.h"

#include "algorithms/pyramid/ChannelDifference.h"

#include "storage/ChannelId.h"

#include <cmath>

namespace Orvex::Document::Detail {

using namespace DataStorage;

namespace {

// Negative offsets work too, because the remainder of a negative multiple is 0.
bool onTileGrid(const IPoint& p)
{
    return p.x % TileSide == 0 && p.y % TileSide == 0;
}

const PixelFormat kSelectionFormat(channelBit(ChannelIds::Selection), ChannelU8);
const PixelFormat kWorkingFormat(channelBit(ChannelIds::Alpha), ChannelU8);

} // namespace

// Tells whether a view pyramid can take pixels from the levels: 1 when size or pixel format
// differs, -1 when only the profile does, 0 when they match. A pyramid without levels counts as 0
// by 0. Profiles are compared by pointer, so two equal profiles in separate objects still
// mismatch.
int cSceneGraph::PyramidMismatch(const DataPyramid& pyramid, const LevelSet& levels)
{
    const ISize ps = pyramid.levelCount() > 0 ? pyramid.level(0).size() : ISize(0, 0);
    const ISize ls = levels.size();
    if (ps != ls || pyramid.pixelFormat(ChannelMasks::RegionIds) != levels.pixelFormat(ChannelMasks::RegionIds))
        return 1;
    return pyramid.profileRef().get() != levels.profile().get() ? -1 : 0;
}

// Hands the finished areas of level k to the view pyramid. R is what this pass computed; it counts
// only while the view already shows level k. An empty R on an unchanged level leaves the view
// untouched.
void cSceneGraph::feedReport(const ChannelRegions& R, int k)
{
    if (k < 0 || k >= levelCount())
        return;
    const PixelPlane& P = levels_[k].plane();
    // Nothing the view holds can be kept after a mismatch, so it takes the whole plane and no
    // regions are worked out.
    if (PyramidMismatch(viewPyramid_, levels_) != 0) {
        viewPyramid_.setPlane(P);
        return;
    }
    const unsigned mask = P.channelMask(ChannelMasks::RegionIds);
    RectRegion handed;
    bool narrowed = false;
    if (viewPyramid_.currentLevel() != k) {
        viewPyramid_.setCurrentLevel(k, false);
        // The new level holds only what it derived from the old one: every area of the level
        // plane that is finished, not just what this pass computed, is handed over.
        handed = RectRegion(P.rect());
        handed.subtract(levels_[k].dirty().unitedRegion());
    } else if (R.mask()) {
        handed = R.unitedRegion();
        // Only a small area computed by this pass is worth a pixel comparison; after a level
        // change everything finished is copied.
        narrowed = pixelCount(handed) <= kComparedPixels;
    }
    if (handed.isEmpty())
        return;
    // The changed tiles are handed over by reference. Sharing the level's whole channel objects
    // instead would make the next job's first write copy every tile reference of each channel,
    // a cost that grows with the document rather than with the edit. Layer changes arrive as
    // whole tiles; a small one is compared with what the view held, so that the view redraws only
    // the pixels a dab changed.
    for (const IRect& r : handed) {
        if (narrowed)
            viewPyramid_.copyChangesFromPlane(P, mask, r);
        else
            viewPyramid_.copyFromPlane(P, mask, r, r.topLeft());
    }
    viewPyramid_.flushUpdates();
}

// Moves the view to level k outside a computing pass. Does nothing while the pyramid does not
// match the levels, or when k is already current.
void cSceneGraph::switchLevel(int k)
{
    if (k < 0 || k >= levelCount() || viewPyramid_.levelCount() == 0 || PyramidMismatch(viewPyramid_, levels_) != 0)
        return;
    const int c = viewPyramid_.currentLevel();
    const PixelPlane& P = levels_[k].plane();
    if (c < k) {
        // A coarser level can come from the pixels the view already holds, but only if level c has
        // nothing dirty. Otherwise, as with every move to a finer level, the pixels are taken from
        // the level plane.
        if (c < levelCount() && levels_[c].dirty().mask() == 0) {
            viewPyramid_.setCurrentLevel(k, true);
            viewPyramid_.flushUpdates();
        } else {
            viewPyramid_.setCurrentLevel(k, false);
            viewPyramid_.updateFromPlane(P, RectRegion(P.rect()));
        }
    } else if (k < c) {
        viewPyramid_.setCurrentLevel(k, false);
        viewPyramid_.updateFromPlane(P, RectRegion(P.rect()));
    }
}

// Brings the selection pyramid up to date within selectionDirty_. An early return keeps that
// region, so the change is still pending at the next call. Must run before refreshWorkingView,
// which for kind 3 reads the bounds and pixels updated here.
void cSceneGraph::refreshSelectionOverlay()
{
    Selection* sel = selection_.data();
    if (!sel || selectionDirty_.isEmpty() || selectionPyramid_.levelCount() == 0)
        return;
    // Passed on before the region is trimmed and cleared below; kind 3 shows the same selection
    // and would otherwise miss the change.
    if (workingKind_ == 3)
        workingDirty_.unite(selectionDirty_);
    const IRect old = selectionBounds_;
    const IPoint off = sel->GetPixelOffset();
    IRect b = sel->GetBounds().translated(off.x, off.y);
    if (!b.isEmpty())
        b.intersect(selectionPyramid_.level(0).rect());
    selectionBounds_ = b;
    if (!old.isEmpty()) {
        // What the old bounds covered and the new ones do not must be overwritten, as the mask
        // copy never reaches it. If the bounds shrink from 0..100 to 0..60 across, the strip
        // 60..100 is filled.
        RectRegion R(old);
        R.subtract(b);
        if (!R.isEmpty()) {
            selectionPyramid_.fillRegion(R, nullptr, kSelectionFormat);
            selectionDirty_.subtract(R);
        }
    }
    selectionDirty_.intersect(selectionBounds_);
    if (!selectionDirty_.isEmpty()) {
        // Mask tiles and pyramid tiles coincide only when the offset is a multiple of the tile
        // side; with any other offset the region keeps its exact shape.
        if (onTileGrid(off))
            selectionDirty_.alignToGrid(TileSide, false);
        if (const DataChannel* mask = sel->GetMask().get())
            selectionPyramid_.copyChannelAt(selectionDirty_, *mask, ChannelIds::Selection, off);
    }
    selectionPyramid_.flushUpdates();
    selectionDirty_.clear();
}

// Refreshes the single-channel working pyramid from the selection (kind 3) or from the current
// layer's mask or alpha (kind 2). Whatever the source, the pixels land in the Alpha channel. Other
// kinds return at once.
void cSceneGraph::refreshWorkingView()
{
    if (workingKind_ != 2 && workingKind_ != 3)
        return;
    const IRect prev = workingBounds_;
    const DataChannel* src = nullptr;
    PixelPlane* srcPlane = nullptr;
    if (workingKind_ == 3) {
        if (!workingDirty_.isEmpty()) {
            workingBounds_ = selectionBounds_;
            if (selectionPyramid_.levelCount() > 0)
                src = selectionPyramid_.channel(ChannelIds::Selection);
        }
    } else {
        cBaseNodeSG* node = FindNode(currentLayerId_);
        const bool mask = workingChannels_ & channelBit(ChannelIds::Mask);
        PlanePyramid* pyramid = node ? (mask ? &node->maskPyramid : &node->sourcePyramid) : nullptr;
        const ChannelId id = mask ? ChannelIds::Mask : ChannelIds::Alpha;
        if (pyramid && pyramid->levelCount() > 0) {
            // The level's own dirty area is added first, so that validate is asked for it together
            // with what was already waiting.
            workingDirty_.unite(pyramid->level(0).dirty().region(id));
            if (!workingDirty_.isEmpty()) {
                workingBounds_ = mask ? node->maskRect : node->sourceRect;
                srcPlane = pyramid->level(0).validate(workingDirty_, pyramid->level(0).plane().channelMask(ChannelMasks::RegionIds));
                src = srcPlane ? srcPlane->channel(id) : nullptr;
            }
        } else {
            // Without a node or pyramid the new bounds are empty, so the block below fills all of
            // the previous area and takes it out of workingDirty_, leaving nothing to copy.
            workingDirty_ = RectRegion(prev);
            workingBounds_ = IRect();
        }
    }
    if (!prev.isEmpty()) {
        RectRegion R(prev);
        R.subtract(workingBounds_);
        if (!R.isEmpty()) {
            workingPyramid_.fillRegion(R, nullptr, kWorkingFormat);
            workingDirty_.subtract(R);
            // Flushed here only if the last block will be skipped; otherwise its flush covers the
            // fill as well.
            if (workingDirty_.isEmpty())
                workingPyramid_.flushUpdates();
        }
    }
    if (!workingDirty_.isEmpty()) {
        workingDirty_.intersect(workingBounds_);
        if (!workingDirty_.isEmpty() && src) {
            workingDirty_.alignToGrid(TileSide, false);
            workingPyramid_.copyChannelAt(workingDirty_, *src, ChannelIds::Alpha, IPoint(0, 0));
        }
        workingDirty_.clear();
        workingPyramid_.flushUpdates();
    }
}

// Asks for a finer level when the zoom needs more detail than the view holds. Zooming out starts
// nothing, since k is then not below the current level.
void cSceneGraph::ViewportZoomed(double imageZoom)
{
    if (!(state_ > StateBuilt || levelCount() > 1) || PyramidMismatch(viewPyramid_, levels_) != 0)
        return;
    const int c = viewPyramid_.currentLevel();
    double z = imageZoom;
    const int k = levels_.levelForZoom(z);
    if (k >= c)
        return;
    // Only the finest request counts: with level 2 already requested, a zoom needing 1 replaces
    // it, while one needing 2 or 3 changes nothing.
    if (requestedLevel_ < 0 || k < requestedLevel_) {
        requestedLevel_ = k;
        // A busy job is flagged rather than started again, and only if it has more passes to come.
        if (asyncJob_ && jobBusy()) {
            if (morePasses_)
                jobFlags_.fetch_or(2);
            ++revalidateCount_;
        } else {
            asyncJob_ = true;
            RunSynchronously(nullptr);
        }
    }
}

// Flags the running job when the pan has brought unfinished pixels into view. With no further
// passes due there is nothing to reorder.
void cSceneGraph::ViewportPanned()
{
    if (!morePasses_ || !viewport_)
        return;
    const int level = pendingJob_.level;
    if (level < 0 || level >= levelCount())
        return;
    const DRect d = viewport_->visibleImageRect(true);
    const int f = 1 << level;
    // The visible rectangle is widened outward to multiples of 64 image pixels and then divided by
    // the level's scale. At level 2, a left edge of 70.5 gives 64 and then 16; a right edge of
    // 130.2 gives 192 and then 48.
    const int l = int(std::floor(std::floor(d.left) / 64.0)) * 64, t = int(std::floor(std::floor(d.top) / 64.0)) * 64;
    const int r = int(std::ceil(std::ceil(d.right) / 64.0)) * 64, b = int(std::ceil(std::ceil(d.bottom) / 64.0)) * 64;
    // Integer division truncates towards zero, so negative values need their own branch to round
    // outward. With f = 4, down(-5) is -2 and up(-5) is -1.
    auto down = [f](int v) { return v >= 0 ? v / f : -((-v + f - 1) / f); };
    auto up = [f](int v) { return v >= 0 ? (v + f - 1) / f : -((-v) / f); };
    const IRect visible(down(l), down(t), up(r), up(b));
    const ChannelRegions& dirty = levels_[level].dirty();
    // If all visible pixels of this level are finished, the job carries on undisturbed.
    if (dirty.mask() && dirty.unitedRegion().intersects(visible) && asyncJob_ && jobBusy()) {
        jobFlags_.fetch_or(2);
        ++revalidateCount_;
    }
}

} // namespace Orvex::Document::Detail
