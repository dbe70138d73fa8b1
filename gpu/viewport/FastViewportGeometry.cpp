// The geometry of a FastViewport: image <-> viewport mappings, pivot and zoom under the rules of
// the view (centred when smaller, never scrolled past the edges unless overscroll is on, whole-pixel offsets, snapped
// zoom), and the layout of the view for the base image.
#include "gpu/viewport/DrawItems.h"
#include "gpu/viewport/FastViewport.h"
#include "gpu/viewport/ViewOverscroll.h"
#include "gpu/widget/GPUWidget.h"

#include <algorithm>
#include <cmath>

namespace Orvex::GPU {

namespace {
// One tolerance serves zooms, offsets and pivots, though their units differ.
constexpr double kEps = 1e-6;
}

// Size of level 0, or 0 x 0 without a base item, a pyramid or levels. Callers test for that before
// dividing by it.
ISize FastViewport::imageSize() const
{
    const DrawItemWO* base = baseItem();
    if (!base || !base->pyramid() || base->pyramid()->levelCount() == 0)
        return ISize(0, 0);
    return base->pyramid()->level(0).size();
}

// The offset is in image pixels, hence its scaling in the mappings. A source without an item
// counts as lying at the origin.
DPoint FastViewport::itemOffset(const QObject* source) const
{
    if (const DrawItemWO* item = itemOfSource(source))
        return item->GetOffset();
    return DPoint(0, 0);
}

// With scale 2, view offset 100 and item offset 10, x = 60 lands at 120 - 100 + 20 = 40.
// viewportToImage must stay the exact inverse: (40 + 100) / 2 - 10 = 60.
DPoint FastViewport::imageToViewport(const DPoint& p, const QObject* source) const
{
    const DPoint o = itemOffset(source);
    return DPoint(p.x * scale_.x - offset_.x + o.x * scale_.x, p.y * scale_.y - offset_.y + o.y * scale_.y);
}

IPoint FastViewport::imageToViewportI(const IPoint& p, const QObject* source) const
{
    const DPoint v = imageToViewport(DPoint(p.x, p.y), source);
    return IPoint(roundHalfAway(v.x), roundHalfAway(v.y));
}

// Keeps the corners in the order given, so a reversed rectangle stays reversed.
DRectT FastViewport::imageRectToViewportPlain(const DRectT& r, const QObject* source) const
{
    const DPoint a = imageToViewport(DPoint(r.left, r.top), source);
    const DPoint b = imageToViewport(DPoint(r.right, r.bottom), source);
    return DRectT(a.x, a.y, b.x, b.y);
}

DRectT FastViewport::imageRectToViewport(const DRectT& r, const QObject* source) const
{
    const DPoint a = imageToViewport(DPoint(r.left, r.top), source);
    const DPoint b = imageToViewport(DPoint(r.right, r.bottom), source);
    return rectFromCorners(a, b);
}

IRect FastViewport::imageRectToViewportI(const IRect& r, const QObject* source) const
{
    const DRectT d = imageRectToViewport(DRectT(r.left, r.top, r.right, r.bottom), source);
    return IRect(roundHalfAway(d.left), roundHalfAway(d.top), roundHalfAway(d.right), roundHalfAway(d.bottom));
}

// The same mapping as imageToViewport in matrix form, with the translation in the last row; change
// both together.
DAffineTransform FastViewport::imageTransform(const QObject* source) const
{
    const DPoint o = itemOffset(source);
    return DAffineTransform(scale_.x, 0, 0, 0, scale_.y, 0, o.x * scale_.x - offset_.x, o.y * scale_.y - offset_.y, 1);
}

DPoint FastViewport::viewportToImage(const DPoint& v, const QObject* source) const
{
    const DPoint o = itemOffset(source);
    return DPoint((v.x + offset_.x) / scale_.x - o.x, (v.y + offset_.y) / scale_.y - o.y);
}

IPoint FastViewport::viewportToImageI(const IPoint& v, const QObject* source) const
{
    const DPoint p = viewportToImage(DPoint(v.x, v.y), source);
    // Saturated: at the smallest zooms a pointer a few thousand pixels out maps past the int range.
    return IPoint(saturatedInt(p.x), saturatedInt(p.y));
}

DRectT FastViewport::viewportRectToImage(const DRectT& r, const QObject* source) const
{
    return rectFromCorners(viewportToImage(DPoint(r.left, r.top), source),
                           viewportToImage(DPoint(r.right, r.bottom), source));
}

// For distances, so no offsets enter: a 30 pixel drag at zoom 2 is 15 image pixels.
DPoint FastViewport::viewportDeltaToImage(const DPoint& d) const { return DPoint(d.x / scale_.x, d.y / scale_.y); }

// Without clip the result can reach past the image, as it does around a smaller, centred one. With
// clip it is cut to the source's own level 0, or to the base image if source is null.
DRectT FastViewport::visibleImageRect(const DataStorage::DataPyramid* source, bool clip) const
{
    DRectT r = viewportRectToImage(DRectT(0, 0, viewportWidth(), viewportHeight()), source);
    if (clip) {
        ISize size = imageSize();
        if (source)
            size = source->levelCount() > 0 ? source->level(0).size() : ISize(0, 0);
        r.intersect(DRectT(0, 0, size.width, size.height));
    }
    return r;
}

DPoint FastViewport::scaledImageSize() const
{
    const ISize s = imageSize();
    return DPoint(s.width * scale_.x, s.height * scale_.y);
}

QPoint FastViewport::mapToViewport(const QPoint& global) const
{
    const QPoint p = widget_ ? widget_->mapFromGlobal(global) : global;
    return QPoint(p.x() - area_.left, p.y() - area_.top);
}

// One axis of the view offset: p is the scaled pivot, v the view length, s the scaled image
// length. An image of 400 in a view of 1000 gets 200 - 500 = -300, so it starts at pixel 300. For
// s = 2000 and p = 300 the wish is -200: it becomes 0 normally, but stays -200 with overscroll,
// whose range is -500 to 1500.
double FastViewport::axisOffset(double p, double v, double s) const
{
    double o;
    if (std::fabs(s) <= kEps)
        o = 0.0;
    else if (s <= v)
        o = s / 2 - v / 2;
    else if (viewOverscroll)
        o = std::clamp(p - v / 2, -v / 2, s - v / 2);
    else
        o = std::clamp(p - v / 2, 0.0, s - v);
    // Halves go away from zero: 400 in a view of 1001 gives -300.5, hence -301.
    return roundHalfAwayD(o);
}

void FastViewport::setPivot(const DPoint& p, bool skipIfUnchanged)
{
    // A NaN or infinite pivot (a damaged setting, a runaway pan) would spread into every mapping.
    if (!std::isfinite(p.x) || !std::isfinite(p.y))
        return;
    const ISize base = imageSize();
    const double w = viewportWidth(), h = viewportHeight();
    const double ox = axisOffset(p.x * scale_.x, w, base.width * scale_.x);
    const double oy = axisOffset(p.y * scale_.y, h, base.height * scale_.y);
    if (skipIfUnchanged && std::fabs(ox - offset_.x) <= kEps && std::fabs(oy - offset_.y) <= kEps)
        return;
    offset_ = DPoint(ox, oy);
    const DRectT centre = rectFromCorners(DPoint(offset_.x / scale_.x, offset_.y / scale_.y),
                                          DPoint((offset_.x + w) / scale_.x, (offset_.y + h) / scale_.y));
    // The pivot is read back from the clamped offset: at zoom 1, a 2000 wide image in a 1000 wide
    // view asked for pivot 300 gets offset 0 and so pivot 500. Storing the raw wish would let pans
    // pile up beyond the edge.
    pivot_ = requestedPivot_ = DPoint((centre.left + centre.right) / 2, (centre.top + centre.bottom) / 2);
    if (viewState_ <= 0)
        return;
    if (std::fabs(pivot_.x - lastAnnouncedPivot_.x) > kEps || std::fabs(pivot_.y - lastAnnouncedPivot_.y) > kEps) {
        lastAnnouncedPivot_ = pivot_;
        emit ViewportMoved(pivot_);
    }
    Repaint(1);
}

// With limit, clamps to the zoom range and rounds to thousandths (0.33333 gives 0.333); without,
// cuts to millionths (0.3333339 gives 0.333333). A NaN passes through and is refused by
// setPivotZoom.
double FastViewport::snapZoom(double x, bool limit)
{
    if (!limit)
        return std::trunc(x * 1000000.0) / 1e6;
    x = std::clamp(x, MinImageZoom, MaxImageZoom);
    return roundHalfAwayD(x * 1000.0) / 1000.0;
}

void FastViewport::setPivotZoom(const DPoint& p, const DPoint& z, bool limit)
{
    // An unchanged zoom is treated as a pan, which does nothing if the offset stays the same.
    if (std::fabs(z.x - scale_.x) <= kEps && std::fabs(z.y - scale_.y) <= kEps) {
        setPivot(p, true);
        return;
    }
    const double f = snapZoom(z.x, limit);
    double g = f;
    if (g < double(1e-6f))
        g = double(1e-6f);
    else if (g >= 0.9999989867210388 && g <= 1.000001)
        g = 1.0;
    // A zoom that is no number, or that scales the image or the pivot past the double range,
    // leaves the view as it is.
    const ISize base = imageSize();
    const double extent = std::max({double(base.width), double(base.height), std::fabs(p.x), std::fabs(p.y)});
    if (!std::isfinite(f) || !std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(g * extent))
        return;
    // Written only after the checks, so a refused zoom leaves both the request and the scale in
    // force untouched.
    requestedZoom_ = DPoint(f, f);
    scale_ = DPoint(g, g);
    if (viewState_ > 0) {
        // Silences setPivot, which would otherwise emit ViewportMoved and repaint before the zoom
        // is announced. The state is back at 1 before ImageZoomed, so a handler may change the
        // view again.
        viewState_ = 0;
        setPivot(p, false);
        viewState_ = 1;
        emit ImageZoomed(scale_.x);
        Repaint(1);
    } else {
        setPivot(p, false);
    }
}

// Only records the wish; applyView or initBaseView carries it out. Forgetting the known size keeps
// initBaseView from rescaling a pivot already given in the coming image's coordinates.
void FastViewport::requestPivot(const DPoint& p)
{
    requestedPivot_ = p;
    knownWidth_ = knownHeight_ = -666;
}

void FastViewport::requestPivotZoom(const DPoint& p, const DPoint& z)
{
    requestedPivot_ = p;
    requestedZoom_ = z;
    knownWidth_ = knownHeight_ = -666;
}

void FastViewport::applyView()
{
    if (std::fabs(requestedZoom_.x - scale_.x) <= kEps && std::fabs(requestedZoom_.y - scale_.y) <= kEps)
        setPivot(requestedPivot_, true);
    else
        setPivotZoom(requestedPivot_, requestedZoom_, false);
}

bool FastViewport::isViewPending() const
{
    // Written as a negated "all equal" so that a NaN in the request counts as pending.
    return !(std::fabs(scale_.x - requestedZoom_.x) <= kEps && std::fabs(scale_.y - requestedZoom_.y) <= kEps &&
             std::fabs(pivot_.x - requestedPivot_.x) <= kEps && std::fabs(pivot_.y - requestedPivot_.y) <= kEps);
}

// Fits the view to the current base image. The requested pivot and zoom carry over from one image
// to the next, and without a usable base they are left untouched for a later one.
void FastViewport::initBaseView()
{
    const ISize s = imageSize();
    if (baseItem() && s.width >= 1 && s.height >= 1) {
        if (!isShown()) {
            viewState_ = -1;
            return;
        }
        if (s.width != knownWidth_ || s.height != knownHeight_) {
            // Keeps the same relative spot when the size changes: pivot 250 of a 1000 wide image
            // becomes 500 at 2000. The known size is at least 1 here, so the division holds.
            if (knownWidth_ != -666 || knownHeight_ != -666)
                requestedPivot_ = DPoint(requestedPivot_.x * s.width / knownWidth_,
                                         requestedPivot_.y * s.height / knownHeight_);
            knownWidth_ = s.width;
            knownHeight_ = s.height;
        }
        viewState_ = 0;
        applyView();
        viewState_ = 1;
        emit SetBaseImage();
        return;
    }
    scale_ = DPoint(1, 1);
    offset_ = DPoint(0, 0);
    // Set off from ordinary pivots, so that the next image's pivot is announced.
    lastAnnouncedPivot_ = DPoint(-1, -1);
    pivot_ = DPoint(0, 0);
    emit SetBaseImage();
}

void FastViewport::fitImage(bool limit)
{
    const ISize s = imageSize();
    const int vw = viewportWidth(), vh = viewportHeight();
    if (vw <= 0 || vh <= 0) {
        resetView();
        return;
    }
    if (s.width == 0 && s.height == 0)
        return;
    // The tighter axis decides: 4000 x 3000 in a 1000 x 600 view gives min(0.2, 0.25) = 0.2. The
    // limit is applied here, so setPivotZoom is told not to apply it again.
    const double f = snapZoom(std::min(double(vh) / s.height, double(vw) / s.width), limit);
    setPivotZoom(DPoint(s.width / 2.0, s.height / 2.0), DPoint(f, f), false);
}

void FastViewport::resetView()
{
    const ISize s = imageSize();
    const DPoint centre = s.width >= 1 && s.height >= 1 ? DPoint(s.width * 0.5, s.height * 0.5) : DPoint(0, 0);
    setPivotZoom(centre, DPoint(1, 1), false);
}

// The new area and the caption layout take effect even while the view is silent; refitting and
// ViewportSized need viewState_ above 0.
void FastViewport::setViewportRect(const IRect& r)
{
    if (r == area_)
        return;
    fullRepaint_ = true;
    area_ = r;
    layoutCaption();
    if (viewState_ <= 0)
        return;
    viewState_ = 0;
    // Recomputes the offset from the requested pivot: pivot 1000 of a 2000 wide image at zoom 1
    // has offset 500 in a 1000 wide view and 700 in a 600 wide one.
    applyView();
    viewState_ = 1;
    emit ViewportSized(ISize(viewportWidth(), viewportHeight()));
}

}  // namespace Orvex::GPU
