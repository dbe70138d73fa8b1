/*
 * Places images and selection outlines in the viewport. In the test pass an image finds its
 * visible part, picks a pyramid level and updates the grid nodes covering it, while a selection
 * rebuilds its outline and maps it to the view. Both add what must be redrawn to the region and
 * remember whether there is something to draw. The paint pass relies on that state, so
 * CollectUpdate has to come before IntersectsRegion and Draw.
 */
#include "gpu/viewport/DrawItems.h"

#include "gpu/base/GpuLog.h"
#include "gpu/base/RectList.h"
#include "gpu/grid/GridDrawing.h"
#include "gpu/viewport/FastViewport.h"
#include "gpu/widget/GPUWidget.h"

#include <cmath>

namespace Orvex::GPU {

using DataStorage::DataPyramid;

// The channel mask is read once, from level 0; a null source or one without levels gets 0, and
// levels added later do not change it.
DrawItemWO::DrawItemWO(DataPyramid* source, const DPoint& offset)
    : source_(source),
      channels_(source && source->levelCount() > 0 ? source->level(0).channelMask(DataStorage::ChannelMasks::RegionIds)
                                                   : 0u),
      offset_(offset)
{
}

IRect boundingViewRect(const DAffineTransform& m, const DRectT& r)
{
    IRect out = outwardRect(mapRectBounds(m, r));
    // A rectangle without width or height still gets one pixel: left = right = 5 becomes 5 to 6.
    if (out.right == out.left)
        ++out.right;
    if (out.bottom == out.top)
        ++out.bottom;
    return out;
}

// ---------------------------------------------------------------- VirtualImage

VirtualImage::VirtualImage(FastViewport*, DataPyramid* pyramid, const DPoint& offset, int kind, float opacity)
    : DrawItemWO(pyramid, offset), kind_(kind), opacity_(opacity)
{
    checkBaseOffset();
}

VirtualImage::~VirtualImage() = default;

void VirtualImage::checkBaseOffset()
{
    // Offsets up to 1e-6 pass as rounding noise. The setters repeat this check, so switching to
    // kind 0 also resets an offset that was valid for another kind.
    if (kind_ == 0 && (std::fabs(offset_.x) > 1e-6 || std::fabs(offset_.y) > 1e-6)) {
        qCCritical(lcGpu, "At base image, offset not allowed");
        offset_ = DPoint(0, 0);
    }
}

void VirtualImage::SetOffset(const DPoint& offset)
{
    offset_ = offset;
    checkBaseOffset();
}

void VirtualImage::SetKind(int kind)
{
    kind_ = kind;
    checkBaseOffset();
}

bool VirtualImage::CollectUpdate(FastViewport* viewport, RectList& region, const IRect& viewRect, bool, int&)
{
    // Emptied first, so that an early return does not leave the box of an earlier pass behind for
    // IntersectsRegion.
    viewBox_ = IRect();
    if (!visible_ || !source_ || source_->levelCount() == 0)
        return false;
    const DRectT A = viewport->visibleImageRect(source_, true);
    if (A.isEmpty())
        return false;
    if (!grid_.prepareSource(source_, channels_, viewport->monitorProfile()))
        return false;
    const double z = viewport->zoomFactor();
    const bool smoothMagnify = (z > 1 && z < 2) || (source_->filterMode() & 0x2);
    double r = z;
    const int level = source_->levelForScale(r);
    // Each level halves the image, so level 3 has f = 8 and image x = 800 lies at 100 in that
    // level.
    const double f = double(1 << level);
    const DRectT L(A.left / f, A.top / f, A.right / f, A.bottom / f);
    IRect Li(int(std::floor(L.left)), int(std::floor(L.top)), int(std::ceil(L.right)), int(std::ceil(L.bottom)));
    if (Li.isEmpty())
        return false;
    const DataStorage::ISize size = source_->level(level).size();
    // Rounding outward can step past the level's edge, where there are no pixels to fetch.
    Li.intersect(IRect(0, 0, size.width, size.height));
    if (Li.isEmpty())
        return false;
    const DPoint origin = viewport->imageToViewport(DPoint(0, 0), source_);
    // One level pixel spans f image pixels: at zoom 0.25 on level 2, f is 4 and the level is drawn
    // at scale 1.
    const DPoint s(viewport->zoom().x * f, viewport->zoom().y * f);
    const DAffineTransform levelToView(s.x, 0, 0, 0, s.y, 0, origin.x, origin.y, 1);
    // Grid cells are 128 level pixels wide and high. The left edge rounds down and the right edge
    // up: pixels 130 to 300 give cells 1 to 3, the end being exclusive.
    IRect range(Li.left >> 7, Li.top >> 7, (Li.right + 127) >> 7, (Li.bottom + 127) >> 7);
    if (range.right == range.left)
        ++range.right;
    if (range.bottom == range.top)
        ++range.bottom;
    // Palettes carry no smoothing wish here, so indexed images are never minified smoothly.
    const bool smoothMinify = r < 1 && source_->filterMode() != 0 && !source_->paletteRef();
    // A nonzero answer from the grid asks the viewport for a further repaint.
    if (grid_.update(range, level, s, levelToView, smoothMinify, smoothMagnify, kind_ != 0) != 0)
        viewport->Repaint(1);
    // Built from the unrounded rectangle L, not from the whole-pixel Li, and then cut to the view.
    viewBox_ = boundingViewRect(levelToView, L);
    viewBox_.intersect(viewRect);
    grid_.collectUndrawn(region, viewRect);
    return true;
}

bool VirtualImage::IntersectsRegion(RectList& region) { return visible_ && region.meets(viewBox_); }

void VirtualImage::Draw(FastViewport* viewport, RectList& region)
{
    // Kinds 0 to 7 and 9 are drawn; for others the item does nothing, although CollectUpdate has
    // still processed it.
    if (kind_ < 0 || kind_ > 9 || kind_ == 8)
        return;
    drawGridNodes(viewport, grid_, region, kind_, opacity_);
}

// ---------------------------------------------------------------- SelectionDI

SelectionDI::SelectionDI(FastViewport*, DataPyramid* pyramid, const DPoint& offset) : DrawItemWO(pyramid, offset) {}

SelectionDI::~SelectionDI() = default;

bool SelectionDI::CollectUpdate(FastViewport* viewport, RectList& region, const IRect& viewRect, bool,
                                int& pendingCount)
{
    if (visible_ && source_ && source_->levelCount() > 0) {
        // Stays false unless the outline reports something to repaint below, so an unchanged
        // outline is not drawn in this pass.
        ready_ = false;
        const DRectT A = viewport->visibleImageRect(source_, true);
        if (!A.isEmpty() && outline_.RebuildFromPyramid(*source_)) {
            IRect Ai(roundHalfAway(A.left), roundHalfAway(A.top), roundHalfAway(A.right), roundHalfAway(A.bottom));
            if (!Ai.isEmpty()) {
                const DataStorage::ISize size = source_->level(0).size();
                Ai.intersect(IRect(0, 0, size.width, size.height));
            }
            if (!Ai.isEmpty()) {
                const DPoint origin = viewport->imageToViewport(DPoint(0, 0), source_);
                // The outline lives in full-size image pixels, so the scale is the plain zoom
                // without a level factor.
                const DAffineTransform t(viewport->zoom().x, 0, 0, 0, viewport->zoom().y, 0, origin.x, origin.y, 1);
                outline_.UpdateForView(Ai, t);
                if (outline_.CollectRepaint(region, viewRect)) {
                    ready_ = true;
                    // Counts this selection as wanting more frames, which keeps the viewport's
                    // passes going.
                    ++pendingCount;
                }
                return true;
            }
        }
    }
    // Reached when the selection is hidden, has no levels, is out of view or could not be rebuilt;
    // the outline then gets the region only for what it still has pending.
    return outline_.FlushPending(region, viewRect);
}

// The region is not looked at here, because drawing tests each bucket against it.
bool SelectionDI::IntersectsRegion(RectList&) { return visible_ && ready_ && source_ && source_->levelCount() > 0; }

void drawOutlineBuckets(FastViewport* viewport, MaskOutline& outline, RectList& region)
{
    GPUWidget* w = viewport->widget();
    if (!w || region.isEmpty())
        return;
    const IRect bounds = region.boundingRect();
    for (MaskOutline::sBucket& b : outline.buckets()) {
        // Cheap tests come first: the region's bounding box rejects distant buckets before the
        // region itself is searched.
        if (!(b.state & MaskOutline::sBucket::HoldsPoints) || b.screenBounds.isEmpty() ||
            !rectsMeet(b.screenBounds, bounds) || !region.meets(b.screenBounds))
            continue;
        const Texture* stripes = viewport->selectionPatternTexture();
        // The vectors hold x and y values one after the other, read in place as points, so the
        // point count is half the size and GPUPoint must stay two packed floats.
        if (!b.segments.empty())
            w->DrawTexturedLines(reinterpret_cast<const GPUPoint*>(b.segments.data()), int(b.segments.size() / 2),
                                 false, stripes, Qt::white);
        if (!b.strip.empty())
            w->DrawTexturedLines(reinterpret_cast<const GPUPoint*>(b.strip.data()), int(b.strip.size() / 2), true,
                                 stripes, Qt::white);
        // Set only for buckets that got this far; skipped ones keep their state.
        b.state |= MaskOutline::sBucket::Drawn;
    }
}

void SelectionDI::Draw(FastViewport* viewport, RectList& region) { drawOutlineBuckets(viewport, outline_, region); }

}  // namespace Orvex::GPU
