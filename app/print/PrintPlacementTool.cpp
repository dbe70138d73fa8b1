#include "app/print/PrintPlacementTool.h"

#include "app/print/PrintLayout.h"
#include "gpu/viewport/FastViewport.h"
#include "view/ImageWindow.h"

#include <QCursor>

#include <algorithm>
#include <cmath>

namespace Orvex::DataView {

using namespace PrintLayout;

PrintPlacementTool::PrintPlacementTool(QObject* parent) : QObject(parent)
{
    handles_.Reset(2, 1.0f, false, 3);
    for (int i = 0; i < 8; ++i) {
        // a black square with a white one inside
        handles_.AddArea(-3.5, -3.5, 2.5, 2.5, true, true, 2 * i + 1);
        handles_.SetShapeColor(2 * i + 1, Qt::black);
        handles_.AddArea(-2.5, -2.5, 1.5, 1.5, true, true, 2 * i + 2);
        handles_.SetShapeColor(2 * i + 2, Qt::white);
    }
    handles_.Refresh();
}

PrintPlacementTool::~PrintPlacementTool()
{
    if (handleViewport_)
        handleViewport_->disconnectDecoration(&handles_);
}

void PrintPlacementTool::SetParams(const tPrintParams& params, double previewResolution)
{
    params_ = params;
    if (previewResolution > 0)
        ppi_ = previewResolution;
    redrawHandles();
}

DPoint PrintPlacementTool::handlePoint(int i) const
{
    const PrintRect r = blockRect();
    const double xs[3] = {r.x1, (r.x1 + r.x2) / 2, r.x2};
    const double ys[3] = {r.y1, (r.y1 + r.y2) / 2, r.y2};
    // top-left, top-centre, top-right, middle-left, middle-right, bottom-left, bottom-centre, bottom-right
    static const int cell[8][2] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}};
    const DPoint image(xs[cell[i][0]], ys[cell[i][1]]);
    return window() ? window()->imageToViewport(image) : image;
}

void PrintPlacementTool::redrawHandles()
{
    handlesShown_ = !params_.isPoster() && params_.placement != tPrintParams::Fit && params_.dpi > 0 &&
                    !params_.pageRect.isEmpty() && handleViewport_;
    handles_.BeginUpdate();
    for (int i = 0; i < 8 && handlesShown_; ++i) {
        const DPoint c = handlePoint(i);
        handles_.UpdateArea(2 * i + 1, c.x - 3.5, c.y - 3.5, c.x + 2.5, c.y + 2.5, true);
        handles_.UpdateArea(2 * i + 2, c.x - 2.5, c.y - 2.5, c.x + 1.5, c.y + 1.5, true);
    }
    handles_.SetVisible(handlesShown_);
    handles_.EndUpdate();
}

void PrintPlacementTool::attach(ImageWindow* window)
{
    AbstractTool::attach(window);
    handleViewport_ = window ? window->mainViewport() : nullptr;
    if (handleViewport_)
        handleViewport_->connectDecoration(&handles_);
    redrawHandles();
}

void PrintPlacementTool::detach()
{
    if (handleViewport_)
        handleViewport_->disconnectDecoration(&handles_);
    handleViewport_ = nullptr;
    redrawHandles();
    AbstractTool::detach();
}

void PrintPlacementTool::onImageZoomed(double)
{
    redrawHandles();
}

void PrintPlacementTool::onViewportMoved(const DPoint&)
{
    redrawHandles();
}

void PrintPlacementTool::onViewportSized(const ISize&)
{
    redrawHandles();
}

PrintRect PrintPlacementTool::blockRect() const
{
    const double s = effectiveScale(params_);
    const PrintSize block = arrangementSize(params_, {params_.imageSize.w * s, params_.imageSize.h * s});
    const DPoint o = placementOrigin(params_, pageArea(params_), block);
    const double px = params_.dpi > 0 ? params_.paperRect.left / double(params_.dpi) : 0.0;
    const double py = params_.dpi > 0 ? params_.paperRect.top / double(params_.dpi) : 0.0;
    return {(o.x - px) * ppi_, (o.y - py) * ppi_, (o.x - px + block.w) * ppi_, (o.y - py + block.h) * ppi_};
}

PrintRect PrintPlacementTool::pageRectPreview() const
{
    if (params_.dpi <= 0)
        return {};
    const double k = ppi_ / params_.dpi;
    const IRect& r = params_.pageRect;
    const IRect& paper = params_.paperRect;
    return {(r.left - paper.left) * k, (r.top - paper.top) * k, (r.right - paper.left) * k, (r.bottom - paper.top) * k};
}

double PrintPlacementTool::tolerance() const
{
    const double zoom = window() ? window()->imageZoom() : 1.0;
    return 4.0 / (zoom > 0 ? zoom : 1.0);
}

namespace {

int edgeBits(const PrintRect& r, const DPoint& p, double tol)
{
    if (p.x < r.x1 - tol || p.x > r.x2 + tol || p.y < r.y1 - tol || p.y > r.y2 + tol)
        return -1;
    int bits = 0;
    if (std::abs(p.x - r.x1) < tol)
        bits |= 0x10;
    else if (std::abs(p.x - r.x2) < tol)
        bits |= 0x20;
    if (std::abs(p.y - r.y1) < tol)
        bits |= 0x40;
    else if (std::abs(p.y - r.y2) < tol)
        bits |= 0x80;
    return bits;
}

} // namespace

int PrintPlacementTool::HitTest(const DPoint& p) const
{
    if (params_.isPoster() || params_.dpi <= 0 || params_.pageRect.isEmpty() || params_.paperRect.isEmpty())
        return 0;
    const double tol = tolerance();
    if (params_.placement != tPrintParams::Fit) {
        const int bits = edgeBits(blockRect(), p, tol);
        // the block scales by its edges and corners and moves from inside
        if (bits > 0)
            return bits | 2;
        if (bits == 0)
            return 1;
    }
    const int page = edgeBits(pageRectPreview(), p, tol);
    return page > 0 ? page | 3 : 0;
}

DPoint PrintPlacementTool::toImage(const QPoint& pos) const
{
    return window() ? window()->viewportToImage(DPoint(pos.x(), pos.y())) : DPoint(pos.x(), pos.y());
}

void PrintPlacementTool::pressAt(const DPoint& p)
{
    hit_ = HitTest(p);
    const PrintRect r = blockRect();
    dragging_ = hit_ != 0;
    pressPos_ = p;
    startOrigin_ = DPoint(r.x1, r.y1);
    startRect_ = (hit_ & 0xF) == 3 ? pageRectPreview() : r;
}

void PrintPlacementTool::resizeTo(const DPoint& p)
{
    // a corner keeps the opposite corner, a side edge the centre line across it; the aspect stays
    if (!(params_.imageSize.w > 0) || !(params_.imageSize.h > 0))
        return;
    const PrintRect& s = startRect_;
    const bool left = hit_ & 0x10;
    const bool right = hit_ & 0x20;
    const bool top = hit_ & 0x40;
    const bool bottom = hit_ & 0x80;
    const int cols = std::max(1, params_.arrHor);
    const int rows = std::max(1, params_.arrVer);
    const double f = params_.frameWidth() * ppi_;
    const double gapX = (cols - 1) * params_.arrSpace * ppi_;
    const double gapY = (rows - 1) * params_.arrSpace * ppi_;
    const double t = params_.imageSize.w / params_.imageSize.h;
    // each copy at least 10 pixels wide and high
    const double minW = std::max(10.0, 10.0 * t);
    double copyW = 0;
    if (left || right) {
        const double width = s.width() + (left ? pressPos_.x - p.x : p.x - pressPos_.x);
        copyW = std::max((width - gapX) / cols - 2 * f, minW);
    } else {
        const double height = s.height() + (top ? pressPos_.y - p.y : p.y - pressPos_.y);
        copyW = std::max(((height - gapY) / rows - 2 * f) * t, minW);
    }
    const double width = cols * (copyW + 2 * f) + gapX;
    const double height = rows * (copyW / t + 2 * f) + gapY;
    double x1 = left ? s.x2 - width : s.x1;
    double y1 = top ? s.y2 - height : s.y1;
    if (!left && !right)
        x1 = (s.x1 + s.x2 - width) / 2;
    if (!top && !bottom)
        y1 = (s.y1 + s.y2 - height) / 2;
    const double scale = (copyW / ppi_) / params_.imageSize.w;
    const double px = params_.paperRect.left / double(params_.dpi);
    const double py = params_.paperRect.top / double(params_.dpi);
    const DPoint offset(x1 / ppi_ + px, y1 / ppi_ + py);
    params_.scale = scale;
    params_.placement = tPrintParams::Free;
    params_.offset = offset;
    emit ScaleChanged(scale);
    emit UserMove(offset);
}

void PrintPlacementTool::marginsTo(const DPoint& p)
{
    PrintRect r = startRect_;
    const DPoint d(p.x - pressPos_.x, p.y - pressPos_.y);
    if (hit_ & 0x10)
        r.x1 = std::min(r.x1 + d.x, r.x2 - 1);
    if (hit_ & 0x20)
        r.x2 = std::max(r.x2 + d.x, r.x1 + 1);
    if (hit_ & 0x40)
        r.y1 = std::min(r.y1 + d.y, r.y2 - 1);
    if (hit_ & 0x80)
        r.y2 = std::max(r.y2 + d.y, r.y1 + 1);
    const double k = params_.dpi / ppi_;
    const IRect& paper = params_.paperRect;
    IRect page(int(r.x1 * k) + paper.left, int(r.y1 * k) + paper.top, int(r.x2 * k) + paper.left,
               int(r.y2 * k) + paper.top);
    page.intersect(paper);
    if (!page.isEmpty())
        emit PageChanged(page);
}

void PrintPlacementTool::dragTo(const DPoint& p)
{
    if (!dragging_)
        return;
    if ((hit_ & 0xF) == 2) {
        resizeTo(p);
        return;
    }
    if ((hit_ & 0xF) == 3) {
        marginsTo(p);
        return;
    }
    const double px = params_.paperRect.left / double(params_.dpi);
    const double py = params_.paperRect.top / double(params_.dpi);
    const DPoint offset((startOrigin_.x + p.x - pressPos_.x) / ppi_ + px, (startOrigin_.y + p.y - pressPos_.y) / ppi_ + py);
    params_.placement = tPrintParams::Free;
    params_.offset = offset;
    emit UserMove(offset);
}

void PrintPlacementTool::release()
{
    dragging_ = false;
}

void PrintPlacementTool::UpdateCursor(int) {}

void PrintPlacementTool::mousePressEvent(const QPoint& pos, Qt::MouseButtons, Qt::KeyboardModifiers,
                                         Qt::MouseButton button, bool* handled, int, const TabletState*)
{
    if (button != Qt::LeftButton)
        return;
    pressAt(toImage(pos));
    if (handled)
        *handled = true;
}

void PrintPlacementTool::mouseReleaseEvent(const QPoint&, Qt::MouseButtons, Qt::KeyboardModifiers,
                                           Qt::MouseButton button, bool* handled, int, const TabletState*)
{
    if (button != Qt::LeftButton)
        return;
    release();
    if (handled)
        *handled = true;
}

void PrintPlacementTool::mouseMoveEvent(const QPoint& pos, Qt::MouseButtons, Qt::KeyboardModifiers, bool* handled,
                                        int, const TabletState*)
{
    const DPoint p = toImage(pos);
    if (dragging_) {
        dragTo(p);
        if (handled)
            *handled = true;
        return;
    }
    if (window()) {
        const int hit = HitTest(p);
        const int edges = hit & 0xF0;
        Qt::CursorShape shape = Qt::ArrowCursor;
        if ((hit & 0xF) == 1)
            shape = Qt::SizeAllCursor;
        else if (edges == 0x50 || edges == 0xA0)
            shape = Qt::SizeFDiagCursor;
        else if (edges == 0x60 || edges == 0x90)
            shape = Qt::SizeBDiagCursor;
        else if (edges & 0x30)
            shape = Qt::SizeHorCursor;
        else if (edges & 0xC0)
            shape = Qt::SizeVerCursor;
        window()->setCursor(shape);
    }
}

} // namespace Orvex::DataView
