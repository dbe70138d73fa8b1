/*
 * Holds up to two viewports that draw into one GPU widget, and answers geometry queries and runs
 * view operations on item 0. The fit methods compute a centre and a scale, then go through
 * SetImagePivotScale, which marks item 0 as the driver while the viewport changes. Signals the
 * viewport emits meanwhile come back through the On... slots, where forwards decides whether they
 * are re-emitted. The container deletes its viewports and the splitter line, but not the GPU
 * widget, whose destruction it follows through a signal.
 */
#include "view/MultiViewport.h"

#include "gpu/viewport/FastViewport.h"
#include "gpu/widget/GPUWidget.h"
#include "view/ImageWindow.h"

#include <QApplication>

#include <cmath>

namespace Orvex::DataView {

namespace {
constexpr double kNearZero = 0.000001;
bool nearZero(double v) { return std::fabs(v) <= kNearZero; }
}

MultiViewport::MultiViewport()
{
    splitterLine_ = new GPU::FastViewport;
    splitterLine_->setObjectName("SplitterLine");
    splitterLine_->setVisible(false);
    splitterDecoration_.Reset(2, 1.0f, false, 4);
    splitterDecoration_.AddLine(0, 0, 0, 0, true, 1);
    splitterDecoration_.Refresh();
    splitterLine_->connectDecoration(&splitterDecoration_);
}

MultiViewport::~MultiViewport()
{
    // The viewports go first, while the members their signals could reach still exist.
    for (GPU::FastViewport*& item : items_) {
        delete item;
        item = nullptr;
    }
    // The decoration is a member and outlives this destructor body, while the splitter line is
    // deleted here, so the link between them is cut first.
    if (splitterLine_->IsConnected(&splitterDecoration_))
        splitterLine_->disconnectDecoration(&splitterDecoration_);
    delete splitterLine_;
}

void MultiViewport::setWidget(GPU::GPUWidget* w)
{
    if (w == widget_)
        return;
    if (widget_) {
        for (GPU::FastViewport* item : items_)
            if (item)
                item->setWidget(nullptr);
        splitterLine_->setWidget(nullptr);
        // Without this, the later destruction of the old widget would run OnDestroyedGPU and clear
        // the pointer to the new one.
        disconnect(widget_, nullptr, this, nullptr);
    }
    widget_ = w;
    if (!w)
        return;
    for (GPU::FastViewport* item : items_)
        if (item)
            item->setWidget(w);
    splitterLine_->setWidget(w);
    connect(w, &GPU::GPUWidget::ResizeGPU, this, &MultiViewport::OnResizeGPU);
    connect(w, &QObject::destroyed, this, &MultiViewport::OnDestroyedGPU);
}

void MultiViewport::setViewport(int index, GPU::FastViewport* v)
{
    if (index < 0 || index > 1 || items_[index] == v)
        return;
    // The container owns what it was given: a replaced viewport is detached at once but deleted
    // later, so it may be replaced from within one of its own signals.
    if (GPU::FastViewport* old = items_[index]) {
        old->setWidget(nullptr);
        disconnect(old, nullptr, this, nullptr);
        old->deleteLater();
    }
    items_[index] = v;
    if (!v)
        return;
    // The widget may still be null here; setWidget hands it to the items later. The signals are
    // connected after this call, so nothing emitted during the attachment is forwarded.
    v->setWidget(widget_);
    connect(v, &GPU::FastViewport::SetBaseImage, this, &MultiViewport::OnSetBaseImage);
    connect(v, &GPU::FastViewport::ImageZoomed, this, &MultiViewport::OnImageZoomed);
    connect(v, &GPU::FastViewport::ViewportSized, this, &MultiViewport::OnViewportSized);
    connect(v, &GPU::FastViewport::ViewportMoved, this, &MultiViewport::OnViewportMoved);
    if (index == 0)
        connect(v, &GPU::FastViewport::EffectSchemeChanged, this, &MultiViewport::OnEffectSchemeChanged);
}

GPU::FastViewport* MultiViewport::viewportAt(int index) const
{
    return index >= 0 && index < 2 ? items_[index] : nullptr;
}

int MultiViewport::indexOf(const GPU::FastViewport* v) const
{
    // Empty slots hold null, so without this test a null argument would match the first empty slot
    // and count as a real item.
    if (!v)
        return 2;
    for (int i = 0; i < 2; ++i)
        if (items_[i] == v)
            return i;
    return 2;
}

bool MultiViewport::hasImage() const
{
    auto has = [](const GPU::FastViewport* v) {
        if (!v)
            return false;
        const ISize s = v->imageSize();
        return s.width > 0 && s.height > 0;
    };
    // An image in either item counts, whereas imageSize reads item 0 alone. The answer can
    // therefore be true while imageSize is still 0 by 0.
    if (has(currentViewport()))
        return true;
    return has(items_[0]) || has(items_[1]);
}

IRect MultiViewport::imageRect() const
{
    const ISize s = imageSize();
    return IRect(0, 0, s.width, s.height);
}

// With no item 0 the queries give neutral values: sizes and points are zero, zoom and scale are 1.
ISize MultiViewport::imageSize() const { return items_[0] ? items_[0]->imageSize() : ISize(0, 0); }
double MultiViewport::imageZoom() const { return items_[0] ? items_[0]->zoomFactor() : 1.0; }
DPoint MultiViewport::imagePivot() const
{
    // The image point at the viewport's centre, from the offsets the viewport draws with: its
    // stored pivot is not refreshed when a new base image leaves the offsets as they were.
    const GPU::FastViewport* v = items_[0];
    if (!v)
        return DPoint(0, 0);
    // Without an image or a viewport area the offsets have no centre to give, so the stored pivot
    // is used.
    if (v->imageSize().isEmpty() || v->viewportWidth() <= 0 || v->viewportHeight() <= 0)
        return v->pivot();
    // Offsets are in scaled pixels, so half the viewport is added before dividing by the zoom.
    // Offset 100, width 800 and zoom 2 give (100 + 400) / 2 = 250 in image pixels.
    const DPoint o = v->offset(), z = v->zoom();
    return DPoint((o.x + v->viewportWidth() / 2.0) / z.x, (o.y + v->viewportHeight() / 2.0) / z.y);
}
DPoint MultiViewport::imageScale() const { return items_[0] ? items_[0]->zoom() : DPoint(1, 1); }
DPoint MultiViewport::scaledImageSize() const { return items_[0] ? items_[0]->scaledImageSize() : DPoint(0, 0); }

DRect MultiViewportGeometry::visibleImageRect(bool clip) const
{
    const GPU::DRectT r = views_.visibleImageRect(clip);
    return DRect(r.left, r.top, r.right, r.bottom);
}

double MultiViewportGeometry::zoomFactor() const
{
    return views_.imageZoom();
}

GPU::DRectT MultiViewport::visibleImageRect(bool clip) const
{
    return items_[0] ? items_[0]->visibleImageRect(nullptr, clip) : GPU::DRectT(0, 0, 0, 0);
}

ISize MultiViewport::viewportSize() const { return items_[0] ? items_[0]->viewportSize() : ISize(0, 0); }

DPoint MultiViewport::imageToViewport(const DPoint& p, bool) const
{
    return items_[0] ? items_[0]->imageToViewport(p) : DPoint(0, 0);
}

GPU::DRectT MultiViewport::imageRectToViewport(const GPU::DRectT& r, bool) const
{
    return items_[0] ? items_[0]->imageRectToViewport(r) : GPU::DRectT(0, 0, 0, 0);
}

DPoint MultiViewport::viewportToImage(const DPoint& p, bool) const
{
    return items_[0] ? items_[0]->viewportToImage(p) : DPoint(0, 0);
}

GPU::DRectT MultiViewport::viewportRectToImage(const GPU::DRectT& r, bool) const
{
    return items_[0] ? items_[0]->viewportRectToImage(r) : GPU::DRectT(0, 0, 0, 0);
}

GPU::FastViewport* MultiViewport::viewportAtPoint(const QPoint& globalPos, bool withSplitter) const
{
    // Another window or a child widget lying over the GPU widget makes widgetAt differ, and the
    // point then belongs to no viewport.
    if (!widget_ || QApplication::widgetAt(globalPos) != widget_)
        return nullptr;
    auto inside = [&](GPU::FastViewport* v) {
        if (!v || !v->isShown())
            return false;
        const QPoint p = v->mapToViewport(globalPos);
        // The right and bottom edges are excluded: a viewport 800 wide takes x from 0 to 799, so
        // adjoining viewports don't both claim the border pixel.
        return p.x() >= 0 && p.x() < v->viewportWidth() && p.y() >= 0 && p.y() < v->viewportHeight();
    };
    for (GPU::FastViewport* item : items_)
        if (inside(item))
            return item;
    if (withSplitter && inside(splitterLine_))
        return splitterLine_;
    return nullptr;
}

void MultiViewport::setMouseTracking(bool on)
{
    if (widget_)
        widget_->setMouseTracking(on);
}

double MultiViewport::normalizeZoom(double zoom, bool testRange) { return GPU::FastViewport::snapZoom(zoom, testRange); }

// ---- View operations

void MultiViewport::SetImagePivotScale(const DPoint& pivot, const DPoint& scale, bool testZoomRange)
{
    GPU::FastViewport* v = items_[0];
    // A driver other than 2 means an operation is already running. A slot that reacts to its
    // signals by asking for another view change is ignored; the request is dropped, not queued.
    if (!v || driverIndex_ != 2)
        return;
    // Must be set before the viewport changes, because forwards compares the sender with it while
    // the signals arrive, and be back at 2 afterwards, or later operations would return at the
    // guard.
    driverIndex_ = 0;
    v->setPivotZoom(pivot, scale, testZoomRange);
    driverIndex_ = 2;
}

void MultiViewport::SetImagePivot(const DPoint& pivot, bool testPivotChange)
{
    GPU::FastViewport* v = items_[0];
    if (!v || driverIndex_ != 2)
        return;
    driverIndex_ = 0;
    v->setPivot(pivot, testPivotChange);
    driverIndex_ = 2;
}

void MultiViewport::SetImageZoom(double zoom, bool testZoomRange)
{
    // Zooming keeps the centre: the pivot is computed from the current offsets and passed back
    // with the new scale.
    SetImagePivotScale(imagePivot(), DPoint(zoom, zoom), testZoomRange);
}

void MultiViewport::SetImagePivotZoom(const DPoint& pivot, double zoom, bool testZoomRange)
{
    SetImagePivotScale(pivot, DPoint(zoom, zoom), testZoomRange);
}

void MultiViewport::SetImageScale(const DPoint& scale, bool testZoomRange)
{
    SetImagePivotScale(imagePivot(), scale, testZoomRange);
}

void MultiViewport::Fit2Viewport(bool t)
{
    const ISize is = imageSize(), vs = viewportSize();
    const double W = is.width, H = is.height, VW = vs.width, VH = vs.height;
    if ((nearZero(VW) && nearZero(VH)) || (nearZero(W) && nearZero(H)))
        return;
    // The smaller ratio lets the whole image fit. An image of 4000 by 3000 in a viewport of 800 by
    // 800 gives min(0.267, 0.2) = 0.2 and is drawn 800 by 600. The scale is normalised here, so
    // the range test is off in the call below.
    const double s = normalizeZoom(std::min(VH / H, VW / W), t);
    SetImagePivotScale(DPoint(W / 2, H / 2), DPoint(s, s), false);
}

void MultiViewport::FitWidth2Viewport(bool t)
{
    const ISize is = imageSize(), vs = viewportSize();
    if (nearZero(vs.width) || nearZero(is.width))
        return;
    const double s = normalizeZoom(double(vs.width) / is.width, t);
    SetImagePivotScale(DPoint(is.width / 2.0, is.height / 2.0), DPoint(s, s), false);
}

void MultiViewport::FitHeight2Viewport(bool t)
{
    const ISize is = imageSize(), vs = viewportSize();
    if (nearZero(vs.height) || nearZero(is.height))
        return;
    const double s = normalizeZoom(double(vs.height) / is.height, t);
    SetImagePivotScale(DPoint(is.width / 2.0, is.height / 2.0), DPoint(s, s), false);
}

void MultiViewport::FitRect2Viewport(const IRect& r, bool t)
{
    const ISize vs = viewportSize();
    const double rw = r.right - r.left, rh = r.bottom - r.top;
    if ((nearZero(vs.width) && nearZero(vs.height)) || (nearZero(rw) && nearZero(rh)))
        return;
    // A 200 by 100 rectangle in an 800 by 600 viewport gives min(600 / 100, 800 / 200) = 4. If one
    // side of the rectangle is zero, its ratio is infinite in floating point and min takes the
    // other.
    const double s = normalizeZoom(std::min(vs.height / rh, vs.width / rw), t);
    SetImagePivotScale(DPoint((r.left + r.right) / 2.0, (r.top + r.bottom) / 2.0), DPoint(s, s), false);
}

void MultiViewport::FitFilled2Viewport(bool)
{
    const ISize is = imageSize(), vs = viewportSize();
    const double W = is.width, H = is.height, VW = vs.width, VH = vs.height;
    double s;
    // Compares VW / W with VH / H by cross-multiplying, so no division happens before the zero
    // tests. The larger ratio wins and the image covers the viewport: 4000 by 3000 in 800 by 800
    // takes 800 / 3000 = 0.267 and is about 1067 wide.
    if (H * VW < W * VH) {
        if (nearZero(VH) || nearZero(H))
            return;
        s = VH / H;
    } else {
        if (nearZero(VW) || nearZero(W))
            return;
        s = VW / W;
    }
    s = normalizeZoom(s, false);
    SetImagePivotScale(DPoint(W / 2, H / 2), DPoint(s, s), false);
}

void MultiViewport::Reset()
{
    // With no image the pivot stays at the origin and just the scale returns to 1.
    DPoint pivot(0, 0);
    auto sized = [](const GPU::FastViewport* v) { return v && !v->imageSize().isEmpty(); };
    if (sized(currentViewport()) || sized(items_[0]) || sized(items_[1])) {
        const ISize s = imageSize();
        pivot = DPoint(s.width / 2.0, s.height / 2.0);
    }
    SetImagePivotScale(pivot, DPoint(1, 1), false);
}

void MultiViewport::EmitDefferedUpdate(bool clickOperation)
{
    if (!widget_)
        return;
    // Does nothing unless the GPU widget is a direct child of an ImageWindow.
    if (auto* w = qobject_cast<ImageWindow*>(widget_->parent()))
        w->restartDeferredUpdate(clickOperation);
}

void MultiViewport::Repaint(int deferMS)
{
    for (GPU::FastViewport* item : items_)
        if (item)
            item->Repaint(deferMS);
    if (splitterLine_->isShown())
        splitterLine_->Repaint(deferMS);
}

void MultiViewport::OnResizeGPU(int, int) {}

void MultiViewport::OnDestroyedGPU()
{
    // The widget is already being destroyed when this signal arrives, so the pointers are dropped
    // and nothing is asked of it.
    for (GPU::FastViewport* item : items_)
        if (item)
            item->setWidget(nullptr);
    splitterLine_->setWidget(nullptr);
    widget_ = nullptr;
}

// ---- Forwarding

bool MultiViewport::forwards() const
{
    // sender() is set just while a slot runs because of a signal. Called directly, it gives null
    // and so index 2, which passes when no operation is running and fails while item 0 drives.
    const int index = indexOf(qobject_cast<GPU::FastViewport*>(sender()));
    return driverIndex_ == 2 || driverIndex_ == index;
}

void MultiViewport::OnSetBaseImage()
{
    if (forwards())
        emit SetBaseImage();
}

void MultiViewport::OnImageZoomed(double zoom)
{
    if (forwards())
        emit ImageZoomed(zoom);
}

void MultiViewport::OnViewportMoved(DPoint pivot)
{
    if (forwards())
        emit ViewportMoved(pivot);
}

void MultiViewport::OnViewportSized(ISize size)
{
    if (forwards())
        emit ViewportSized(size);
}

// Needs no filter, as setViewport connects this signal for item 0 alone.
void MultiViewport::OnEffectSchemeChanged(int effect) { emit EffectSchemeChanged(effect); }

} // namespace Orvex::DataView
