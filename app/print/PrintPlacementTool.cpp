/*
 * Turns mouse drags over the print preview into a new block position, scale or printable area. A
 * press stores what was hit and the rectangle as it was then; later moves are measured from that
 * stored state, so rounding does not add up over a drag. The low four bits of hit_ choose the
 * action, the high four name the pulled edges. Moving and scaling write params_ and then emit
 * signals, while a margin drag leaves params_ alone and emits the new device rectangle. Geometry
 * is in preview pixels, inches from the paper's corner times ppi_.
 */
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
    // Handle i owns shape id 2i+1 for the outer square and 2i+2 for the inner, and redrawHandles
    // relies on the same numbering; handle 3 has 7 and 8.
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
    // The viewport was given the address of a member, so it must drop it before this object goes;
    // the QPointer is null if the viewport was destroyed first.
    if (handleViewport_)
        handleViewport_->disconnectDecoration(&handles_);
}

void PrintPlacementTool::SetParams(const tPrintParams& params, double previewResolution)
{
    params_ = params;
    // A zero or negative resolution keeps the last one, so the divisions by ppi_ stay defined.
    if (previewResolution > 0)
        ppi_ = previewResolution;
    updateSnapPoints();
    redrawHandles();
}

// Works on a copy passed through SetParams so that handles and snap points follow. moveTo and
// resizeTo set offset and scale in params_ first and rely on the copy carrying them over.
void PrintPlacementTool::SetMoveMode(int mode)
{
    tPrintParams params = params_;
    params.placement = tPrintParams::moveMode(mode);
    SetParams(params, ppi_);
}

// The cell table picks from a 3 x 3 grid of points and leaves out the middle; i must be 0 to 7.
// Handle 4 is cell {2, 1}, the right edge at half height.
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

// The squares keep a fixed size in viewport pixels, 6 outer and 4 inner, so they must be placed
// anew after a zoom, scroll or resize as well as after a layout change.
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
    updateSnapPoints();
    redrawHandles();
}

void PrintPlacementTool::detach()
{
    // the area's corners are no target of the window's next tool
    setSnapPoints({});
    if (handleViewport_)
        handleViewport_->disconnectDecoration(&handles_);
    // Cleared before redrawHandles, whose visibility test then fails and hides the handles.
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
    // The origin is in printer coordinates, where the paper's corner need not be zero. With
    // paperRect.left -127 at 254 dpi, px is -0.5, so a block at 1 inch lies 1.5 inches from the
    // paper's edge, 108 preview pixels at 72 per inch.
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

// Keeps the grab distance at 4 pixels on screen: 8 preview pixels at zoom 0.5, 2 at zoom 2.
// Without a usable zoom it counts as 1.
double PrintPlacementTool::tolerance() const
{
    const double zoom = window() ? window()->imageZoom() : 1.0;
    return 4.0 / (zoom > 0 ? zoom : 1.0);
}

namespace {

// Returns -1 beyond the rectangle widened by tol, 0 inside it away from the edges, else the bits
// of the near edges. On a rectangle narrower than the tolerance left wins over right and top over
// bottom.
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

// The block is tested before the page, so where their edges coincide the block is dragged; Fit
// skips the block. A press on the block's top-left corner gives 0x50 | 2 = 0x52.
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
    // Must come before startRect_, which is the printable area for kind 3 and the block otherwise.
    hit_ = HitTest(p);
    const PrintRect r = blockRect();
    dragging_ = hit_ != 0;
    pressPos_ = p;
    startOrigin_ = DPoint(r.x1, r.y1);
    startRect_ = (hit_ & 0xF) == 3 ? pageRectPreview() : r;
    resetOffsets();
}

namespace {

struct EdgeFactors
{
    // ax and ay say how the size grows with the mouse delta, bx and by how the top-left corner
    // moves. For the left edge ax is -1 and bx is 1, so x1 follows the mouse and x2 stays; ay -1
    // with by 0.5 spreads a height change evenly over top and bottom.
    double ax, ay, bx, by;
    bool heightLeads;
};

// A side edge resizes about the block's centre line across it, a corner about the opposite corner.
EdgeFactors edgeFactors(int edges)
{
    switch (edges & 0xF0) {
    case 0x10: return {-1, -1, 1, 0.5, false};
    case 0x20: return {1, 1, 0, -0.5, false};
    case 0x40: return {-1, -1, 0.5, 1, true};
    case 0x80: return {1, 1, -0.5, 0, true};
    case 0x50: return {-1, -1, 1, 1, true};
    case 0x60: return {1, -1, 0, 1, true};
    case 0x90: return {-1, 1, 1, 0, true};
    default: return {1, 1, 0, 0, true};
    }
}

} // namespace

PrintRect PrintPlacementTool::scaledRect(const PrintRect& r, const DPoint& d, double ax, double ay, double bx,
                                         double by)
{
    PrintRect out{r.x1 + d.x * bx, r.y1 + d.y * by, r.x2 + d.x * ax + d.x * bx, r.y2 + d.y * ay + d.y * by};
    // An exactly zero width or height is opened by the smallest step a double allows, so equal
    // sides do not leave the rectangle empty.
    if (out.x2 == out.x1)
        out.x2 = std::nextafter(out.x1, HUGE_VAL);
    if (out.y2 == out.y1)
        out.y2 = std::nextafter(out.y1, HUGE_VAL);
    return out;
}

// The block's width is cols * (copy + F) + Sx; the code solves this for the copy, and solves back
// for d when the copy is too small. One frameless copy 100 wide, its left edge pulled in by 95,
// would keep 5 pixels, so d.x becomes (10 - 100) / -1 = 90. In a margin drag start is the
// printable area, which thus keeps room for such a block.
DPoint PrintPlacementTool::LimitSize(const PrintRect& start, DPoint d, double ax, double ay, bool keepAspect,
                                     bool heightLeads) const
{
    const double F = 2 * params_.frameWidth() * ppi_;
    const int cols = params_.isPoster() ? 1 : std::max(1, params_.arrHor);
    const int rows = params_.isPoster() ? 1 : std::max(1, params_.arrVer);
    const double Sx = (cols - 1) * params_.arrSpace * ppi_;
    const double Sy = (rows - 1) * params_.arrSpace * ppi_;
    const double W = start.width();
    const double H = start.height();
    if (!keepAspect || !(params_.imageSize.w > 0) || !(params_.imageSize.h > 0)) {
        if ((ay * d.y + H - Sy) / rows - F < 10)
            d.y = (rows * (F + 10) + Sy - H) / ay;
        if ((ax * d.x + W - Sx) / cols - F < 10)
            d.x = (cols * (F + 10) + Sx - W) / ax;
        return d;
    }
    const double t = params_.imageSize.w / params_.imageSize.h;
    // the copy's height, large enough that its width is at least 10 pixels too
    const double least = std::max(10.0, 10.0 / t);
    // The side that does not lead is overwritten in d. A frameless 200 x 100 copy pulled down by
    // 10 at its bottom edge gets height 110 and width 220, so d.x is 20 and bx -0.5 puts 10 on
    // either side.
    if (heightLeads) {
        double u = (ay * d.y + H - Sy) / rows - F;
        if (u < least) {
            u = least;
            d.y = (rows * (F + u) + Sy - H) / ay;
        }
        d.x = ((u * t + F) * cols + Sx - W) / ax;
    } else {
        double u = ((ax * d.x + W - Sx) / cols - F) / t;
        if (u < least) {
            u = least;
            d.x = ((t * u + F) * cols + Sx - W) / ax;
        }
        d.y = ((F + u) * rows + Sy - H) / ay;
    }
    return d;
}

PrintRect PrintPlacementTool::ResizeTo(const DPoint& p, bool keepAspect, bool snapping)
{
    const EdgeFactors e = edgeFactors(hit_);
    const int edges = hit_ & 0xF0;
    DPoint d(p.x - pressPos_.x, p.y - pressPos_.y);
    if (edges == 0x10 || edges == 0x20)
        d.y = 0;
    else if (edges == 0x40 || edges == 0x80)
        d.x = 0;
    // Limited before snapping, so that targets are sought for the rectangle as it would be drawn.
    d = LimitSize(startRect_, d, e.ax, e.ay, keepAspect, e.heightLeads);
    if (snapping) {
        const PrintRect r = scaledRect(startRect_, d, e.ax, e.ay, e.bx, e.by);
        const double x = (edges & 0x10) ? r.x1 : r.x2;
        const double y = (edges & 0x40) ? r.y1 : r.y2;
        DPoint c;
        if (edges == 0x10 || edges == 0x20)
            c = snapPoints({DPoint(x, r.y1), DPoint(x, r.y2)});
        else if (edges == 0x40 || edges == 0x80)
            c = snapPoints({DPoint(r.x1, y), DPoint(r.x2, y)});
        else
            c = snapPoint(DPoint(x, y));
        // The correction can be added to the delta unchanged, because a dragged edge follows the
        // delta one to one on whichever side it lies.
        d = DPoint(d.x + c.x, d.y + c.y);
        bool heightLeads = e.heightLeads;
        // the axis that caught a target leads; of two, the nearer one
        if (lockedX && !lockedY)
            heightLeads = false;
        else if (lockedY && !lockedX)
            heightLeads = true;
        else if (lockedX && lockedY)
            heightLeads = std::abs(c.x) >= std::abs(c.y);
        // The correction may break the aspect ratio or the least size, so the limit runs again,
        // led by the axis chosen above.
        d = LimitSize(startRect_, d, e.ax, e.ay, keepAspect, heightLeads);
    }
    return scaledRect(startRect_, d, e.ax, e.ay, e.bx, e.by);
}

void PrintPlacementTool::resizeTo(const DPoint& p, bool snapping)
{
    if (!(params_.imageSize.w > 0) || !(params_.imageSize.h > 0))
        return;
    const PrintRect r = ResizeTo(p, true, snapping);
    const int n = params_.isPoster() ? 1 : std::max(1, params_.arrHor);
    const double f = params_.frameWidth();
    // Inverts the block width n * (w * scale + 2f) + (n - 1) * arrSpace. Two copies with 0.5 inch
    // frames and a 1 inch gap in a 10 inch block leave (10 - 1) / 2 - 1 = 3.5 inches each, so a 7
    // inch image gets scale 0.5.
    const double scale = (((r.x2 - r.x1) / ppi_ - (n - 1) * params_.arrSpace) / n - 2 * f) / params_.imageSize.w;
    const double px = params_.paperRect.left / double(params_.dpi);
    const double py = params_.paperRect.top / double(params_.dpi);
    const DPoint offset(r.x1 / ppi_ + px, r.y1 / ppi_ + py);
    // Set before SetMoveMode, which rebuilds the layout from params_; the signals come last, so a
    // receiver asking params() finds the new values.
    params_.scale = scale;
    params_.offset = offset;
    SetMoveMode(tPrintParams::Free);
    emit ScaleChanged(scale);
    emit UserMove(offset);
}

void PrintPlacementTool::marginsTo(const DPoint& p, bool snapping)
{
    const PrintRect r = ResizeTo(p, false, snapping);
    const double k = params_.dpi / ppi_;
    const IRect& paper = params_.paperRect;
    IRect page(int(r.x1 * k) + paper.left, int(r.y1 * k) + paper.top, int(r.x2 * k) + paper.left,
               int(r.y2 * k) + paper.top);
    // Keeps the margins on the paper; if nothing of the area is left there, no change is reported.
    page.intersect(paper);
    if (!page.isEmpty())
        emit PageChanged(page);
}

void PrintPlacementTool::moveTo(DPoint p, bool snapping)
{
    if (snapping) {
        const double dx = p.x - pressPos_.x, dy = p.y - pressPos_.y;
        const DPoint c = snapRect(startRect_.x1 + dx, startRect_.y1 + dy, startRect_.x2 + dx, startRect_.y2 + dy);
        p = DPoint(p.x + c.x, p.y + c.y);
    }
    const double px = params_.paperRect.left / double(params_.dpi);
    const double py = params_.paperRect.top / double(params_.dpi);
    const DPoint offset((startOrigin_.x + p.x - pressPos_.x) / ppi_ + px, (startOrigin_.y + p.y - pressPos_.y) / ppi_ + py);
    params_.offset = offset;
    SetMoveMode(tPrintParams::Free);
    emit UserMove(offset);
}

void PrintPlacementTool::dragTo(const DPoint& p, Qt::KeyboardModifiers modifiers)
{
    if (!dragging_)
        return;
    // Evaluated on each call, so Alt takes effect in the middle of a drag.
    const bool snapping = !(modifiers & Qt::AltModifier) && snap();
    if (!snapping)
        hideSnapMarker();
    switch (hit_ & 0xF) {
    case 1: moveTo(p, snapping); break;
    case 2: resizeTo(p, snapping); break;
    case 3: marginsTo(p, snapping); break;
    default: break;
    }
}

void PrintPlacementTool::release()
{
    dragging_ = false;
    hideSnapMarker();
}

void PrintPlacementTool::snappingFlags(int& flags) const
{
    const int kind = hit_ & 0xF;
    // the printable area's own corners are no target while its edges move
    flags = kind == 3 ? 0x0F : 0x4F;
    // A side drag moves along one axis and must not snap along the other. The block's top edge,
    // 0x42, has no 0x30 bits and gets NoX; a corner gets neither flag.
    if (kind == 2 || kind == 3) {
        if (!(hit_ & 0x30))
            flags |= SnapKind::NoX;
        if (!(hit_ & 0xC0))
            flags |= SnapKind::NoY;
    }
}

void PrintPlacementTool::updateSnapPoints()
{
    if (!window())
        return;
    if (params_.isPoster() || params_.dpi <= 0 || params_.pageRect.isEmpty() || !snap()) {
        setSnapPoints({});
        return;
    }
    // in the order that makes the context take them as a rectangle
    const PrintRect r = pageRectPreview();
    setSnapPoints({DPoint(r.x1, r.y1), DPoint(r.x2, r.y1), DPoint(r.x2, r.y2), DPoint(r.x1, r.y2)});
}

// Repeats the last mouse position with the new modifiers, so that pressing or letting go of Alt
// shows at once without a mouse move.
void PrintPlacementTool::redrag(Qt::KeyboardModifiers modifiers)
{
    if (dragging_ && hit_ != 0)
        dragTo(toImage(lastPos_), modifiers);
}

namespace {

// A modifier key's own flag as it is once the key went down or up, whichever way the platform
// reports it.
Qt::KeyboardModifiers withKey(int key, Qt::KeyboardModifiers modifiers, bool down)
{
    const Qt::KeyboardModifiers flag = key == Qt::Key_Alt       ? Qt::AltModifier
                                       : key == Qt::Key_Shift   ? Qt::ShiftModifier
                                       : key == Qt::Key_Control ? Qt::ControlModifier
                                                                : Qt::NoModifier;
    return down ? modifiers | flag : modifiers & ~flag;
}

} // namespace

void PrintPlacementTool::keyPressEvent(int key, Qt::KeyboardModifiers modifiers, bool, bool* handled, int)
{
    if (!dragging_)
        return;
    redrag(withKey(key, modifiers, true));
    if (handled)
        *handled = true;
}

void PrintPlacementTool::keyReleaseEvent(int key, Qt::KeyboardModifiers modifiers, bool, bool* handled, int)
{
    if (!dragging_)
        return;
    redrag(withKey(key, modifiers, false));
    if (handled)
        *handled = true;
}

void PrintPlacementTool::UpdateCursor(int) {}

void PrintPlacementTool::mousePressEvent(const QPoint& pos, Qt::MouseButtons, Qt::KeyboardModifiers,
                                         Qt::MouseButton button, bool* handled, int, const TabletState*)
{
    if (button != Qt::LeftButton)
        return;
    lastPos_ = pos;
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

void PrintPlacementTool::mouseMoveEvent(const QPoint& pos, Qt::MouseButtons, Qt::KeyboardModifiers modifiers,
                                        bool* handled, int, const TabletState*)
{
    const DPoint p = toImage(pos);
    if (dragging_) {
        lastPos_ = pos;
        dragTo(p, modifiers);
        if (handled)
            *handled = true;
        return;
    }
    if (window()) {
        const int hit = HitTest(p);
        const int edges = hit & 0xF0;
        // Corners are compared as exact pairs first, since the later tests for 0x30 and 0xC0 would
        // match them too.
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
