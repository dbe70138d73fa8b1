/*
 * Keeps clip areas in their own coordinates and brings them into viewport pixels only when needed.
 * Changing the transform merely raises flags; ViewBounds and Footprint then do the mapping once
 * and clear them. Drawing uses the corners stored by the last projection, so Footprint has to run
 * between a change and DrawClip.
 */
#include "gpu/viewport/ClipperItem.h"

#include "gpu/viewport/FastViewport.h"
#include "gpu/widget/GPUWidget.h"

#include <cmath>

namespace Orvex::GPU {

void cClipShapeArea::Project()
{
    if (rect_.isEmpty())
        return;
    const DAffineTransform& t = owner_->transform();
    const DPoint corners[4] = {DPoint(rect_.left, rect_.top), DPoint(rect_.right, rect_.top),
                               DPoint(rect_.right, rect_.bottom), DPoint(rect_.left, rect_.bottom)};
    for (int i = 0; i < 4; ++i) {
        const DPoint p = t.map(corners[i]);
        quad_[i] = IPoint(roundHalfAway(p.x), roundHalfAway(p.y));
    }
    // Repeats the first corner so that the five points form a closed outline.
    quad_[4] = quad_[0];
}

void cClipShapeArea::Draw(FastViewport* viewport)
{
    if (rect_.isEmpty() || !viewport || !viewport->widget())
        return;
    GPUPoint c[4];
    for (int i = 0; i < 4; ++i)
        c[i] = GPUPoint{float(quad_[i].x), float(quad_[i].y)};
    viewport->widget()->DrawArea(c, Qt::black);
}

ClipperItem::ClipperItem() = default;

ClipperItem::~ClipperItem() = default;

void ClipperItem::Clear(bool inside)
{
    // Both values raise the set-up, stale-bounds and projection flags and drop the mask-sharing
    // flag; they differ only in the inside bit.
    flags_ = inside ? 0x0F : 0x0E;
    bounds_ = DRectT();
    shapes_.clear();
    transform_ = DAffineTransform();
}

void ClipperItem::AddArea(double left, double top, double right, double bottom)
{
    // A NaN edge compares false both ways, so such a rect would not count as empty, yet it
    // projects to a stray quad at the origin: keep it as the empty area it is.
    const bool nan = std::isnan(left) || std::isnan(top) || std::isnan(right) || std::isnan(bottom);
    // The inclusive edges become exclusive ones: an area from 0 to 9 is stored as 0 to 10. The
    // union in bounds_ does not include it until RecomputeBounds runs.
    const DRectT rect = nan ? DRectT() : DRectT(left, top, right + 1, bottom + 1);
    shapes_.push_back(std::make_unique<cClipShapeArea>(this, rect));
}

void ClipperItem::SetTransform(const DAffineTransform& transform)
{
    transform_ = transform;
    flags_ |= ViewBoundsStale | ProjectShapes;
    if (!(flags_ & SettingUp))
        emit Invalidate();
}

void ClipperItem::RecomputeBounds()
{
    DRectT b;
    for (const auto& s : shapes_) {
        // Empty areas stay in the list but are left out of the union, which their coordinates
        // would otherwise stretch.
        const DRectT r = s->Bounds();
        if (r.isEmpty())
            continue;
        if (b.isEmpty())
            b = r;
        else
            b.unite(r);
    }
    bounds_ = b;
    flags_ &= ~SettingUp;
    emit Invalidate();
}

DRectT ClipperItem::ViewBounds()
{
    if (flags_ & ViewBoundsStale) {
        flags_ &= ~ViewBoundsStale;
        viewBounds_ = bounds_.isEmpty() ? DRectT() : mapRectBounds(transform_, bounds_);
    }
    return viewBounds_;
}

void ClipperItem::Footprint(IRect& accumulator, const IRect& clipRect)
{
    // Without any area there is no effect to report, in outside mode too, and the projection flag
    // stays raised.
    if (bounds_.isEmpty())
        return;
    const DRectT vb = ViewBounds();
    if (vb.isEmpty())
        return;
    if (flags_ & ProjectShapes) {
        flags_ &= ~ProjectShapes;
        for (auto& s : shapes_)
            s->Project();
    }
    IRect f;
    // Inside mode grows the box to multiples of 8 with at least one pixel of margin: left 10.5
    // gives (10 - 1) & ~7 = 8, and right 20.2 gives (21 + 8) & ~7 = 24. Outside mode can affect
    // pixels anywhere, so it takes the whole clip rectangle.
    if (flags_ & InsideMode)
        f = IRect((saturatedInt(std::floor(vb.left)) - 1) & ~7, (saturatedInt(std::floor(vb.top)) - 1) & ~7,
                  (saturatedInt(std::ceil(vb.right)) + 8) & ~7, (saturatedInt(std::ceil(vb.bottom)) + 8) & ~7);
    else
        f = clipRect;
    if (accumulator.isEmpty())
        accumulator = f;
    else if (!f.isEmpty())
        accumulator.unite(f);
}

void ClipperItem::DrawClip(FastViewport* viewport, const RectList&)
{
    for (auto& s : shapes_)
        s->Draw(viewport);
}

}  // namespace Orvex::GPU
