/*
 * Lets the user move, resize and rotate a crop frame over an image view with the mouse and keys.
 * An event filter on the view's widget feeds it: while no drag runs, the hit test turns the
 * pointer's position into a state word, and a press then starts a drag. During a drag the
 * placement is worked out anew from the copy saved at the press, and the decorations are then
 * placed again. Handle points stay in the frame's own box coordinates; the placement maps these to
 * the image and the viewport maps the image to the view.
 */
#include "filters/crop/CropTransform.h"

#include "filters/FilterResources.h"
#include "gpu/viewport/FastViewport.h"
#include "gui/styles/UiScale.h"
#include "gpu/widget/GPUWidget.h"
#include "storage/QtImage.h"
#include "view/ImageWindow.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTimerEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace Orvex::Document::Filters {

namespace {

// Tolerance under which a scale factor, an aspect ratio or an offset counts as zero or unchanged.
constexpr double kEps = 1e-6;
// Marks go after the decorations of their stacking order already there: the handles then lie over
// the frame's outline, which runs through their centres.
constexpr int kAfterPeers = 1;

double dist(const DPoint& a, const DPoint& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The events the frame takes from the view: the mouse's and the keys' but Space (the view's pan).
bool isFrameInput(const QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return static_cast<const QKeyEvent*>(event)->key() != Qt::Key_Space;
    // Wheel, paint and other events stay with the view, even while the frame is held.
    default:
        return false;
    }
}

// Distance from p to the nearest point of the segment, not of the endless line. For a = (0, 0), b
// = (10, 0) and p = (13, 4), t is 1.3, clamped to 1, so the result is the distance to b, 5.
double segmentDistance(const DPoint& p, const DPoint& a, const DPoint& b)
{
    const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    // A segment without length would divide by zero below; its one point is measured instead.
    if (len2 <= 0)
        return dist(p, a);
    const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0);
    return dist(p, DPoint(a.x + t * dx, a.y + t * dy));
}

// Halves go away from zero on both sides: 2.5 gives 3 and -2.5 gives -3, so a mirrored position
// rounds the same way as the plain one.
double roundHalfAway(double v) { return v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5); }

} // namespace

CropTransform::CropTransform()
{
    frame_.Reset(8, 1.0f, true, 4);
    // The frame's area has id -1 and the shield's has id 1. Both start empty, and resetFromRect()
    // and updateShield() use the same ids to give them a size.
    frame_.AddArea(0, 0, 0, 0, false, true, -1);
    frame_.Refresh();
    shield_.Reset(2, 1.0f, false, 0);
    shield_.AddArea(0, 0, 0, 0, true, true, 1);
    shield_.SetClipper(&clipper_);
    shield_.Refresh();
    // The interface scale of a running application, and its changes (the signal lives in the
    // application class above this library).
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        styleScale = Style::uiScale();
        // The signal is looked up by name first, because a connect by string to a signal that does
        // not exist fails only at run time, with a warning.
        if (qApp->metaObject()->indexOfSignal("styleScaleChanged(double)") >= 0)
            connect(qApp, SIGNAL(styleScaleChanged(double)), this, SLOT(Rescale(double)));
    }
    buildMarks();
}

void CropTransform::buildMarks()
{
    const double s = styleScale;
    pivotMark_.Reset(9, 1.0f, false, 4);
    const DPoint dot(0, 0);
    pivotMark_.AddDots(&dot, 1, true, 1);
    pivotMark_.AddPie(DPoint(0, 0), 3.5 * s, 1, 0, 2 * M_PI, false, true, 2);
    // Four ticks outside the circle. At scale 1 the left one runs from -4.5 to -7.5 and the right
    // one from 3.5 to 6.5.
    const DPoint ticks[8] = {DPoint(-3.5 * s - 1, 0), DPoint(-7.5 * s, 0), DPoint(3.5 * s, 0), DPoint(7.5 * s - 1, 0),
                             DPoint(0, -3.5 * s - 1), DPoint(0, -7.5 * s), DPoint(0, 3.5 * s), DPoint(0, 7.5 * s - 1)};
    pivotMark_.AddLines(ticks, 8, true, 3);
    // Ends the set-up: a decoration draws nothing until it knows its bounds and visible shapes.
    pivotMark_.Refresh();
    for (int i = 0; i < 8; ++i) {
        GPU::Decoration& h = handles_[size_t(i)];
        h.Reset(2, 1.0f, true, 4);
        // Handles 0 to 2 lie on the frame's top edge. Their own colour shows which side is the top
        // once the frame is turned.
        h.SetColor(i <= 2 ? Qt::cyan : Qt::white);
        // At scale 1 the filled square reaches from -2.5 to 2.5 inside a black one from -3.5 to
        // 3.5, which leaves a border of one pixel. Sizes are in view pixels, since refresh() only
        // translates the handles and never scales them.
        h.AddArea(1 - 3.5 * s, 1 - 3.5 * s, 3.5 * s - 1, 3.5 * s - 1, true, true, i + 1);
        h.SetColor(Qt::black);
        h.AddArea(-3.5 * s, -3.5 * s, 3.5 * s, 3.5 * s, false, true, 0);
        h.Refresh();
    }
}

// Rebuilds the marks for a new interface scale. They are taken off the view while their shapes are
// reset, then connected again in the same stacking step and placed by refresh().
void CropTransform::applyStyleScale(double scale)
{
    if (scale == styleScale)
        return;
    styleScale = scale;
    GPU::FastViewport* v = viewport_;
    if (v) {
        if (v->IsConnected(&pivotMark_))
            v->disconnectDecoration(&pivotMark_);
        for (GPU::Decoration& h : handles_)
            if (v->IsConnected(&h))
                v->disconnectDecoration(&h);
    }
    buildMarks();
    if (v) {
        v->connectDecoration(&pivotMark_, kAfterPeers);
        for (GPU::Decoration& h : handles_)
            v->connectDecoration(&h, kAfterPeers);
        refresh();
    }
}

// The decorations and the clipper are members that the viewport and the shield point to, so both
// links are cut before the members are destroyed.
CropTransform::~CropTransform()
{
    setWindow(nullptr);
    shield_.SetClipper(nullptr);
}

// Turns the position bits of a state word into an index into points_. An exact match with the
// table wins; then a single bit picks the middle of an edge: 7 left, 3 right, 1 top, 5 bottom. The
// result 8 stands for the pivot and for any bits not recognised.
int CropTransform::handleIndex(unsigned word)
{
    const unsigned bits = word & 0xFE0u;
    for (int i = 0; i < 8; ++i)
        if (bits == kPositionWords[i])
            return i;
    switch (bits) {
    case 0x20: return 7;
    case 0x80: return 3;
    case 0x100: return 1;
    case 0x400: return 5;
    default: return 8;
    }
}

void CropTransform::setWindow(DataView::ImageWindow* window)
{
    if (window_ == window)
        return;
    // The old window is released completely before the new one is taken: the timer stops, the
    // filter and decorations go, and the window gets its keys back. Otherwise a late tick or event
    // would still act on the old view.
    if (window_) {
        scrollTimer_.stop();
        if (viewport_) {
            if (viewport_->widget())
                static_cast<QObject*>(viewport_->widget())->removeEventFilter(this);
            for (GPU::Decoration* d : {&shield_, &frame_, &pivotMark_})
                if (viewport_->IsConnected(d))
                    viewport_->disconnectDecoration(d);
            for (GPU::Decoration& h : handles_)
                if (viewport_->IsConnected(&h))
                    viewport_->disconnectDecoration(&h);
        }
        window_->setIgnoreKeys(false);
        window_ = nullptr;
        viewport_ = nullptr;
        snapWindow_ = nullptr;
    }
    if (!window)
        return;
    window_ = window;
    snapWindow_ = window;
    viewport_ = window->mainViewport();
    window->setIgnoreKeys(true);
    if (viewport_) {
        viewport_->connectDecoration(&frame_);
        for (GPU::Decoration& h : handles_)
            viewport_->connectDecoration(&h, kAfterPeers);
        viewport_->connectDecoration(&pivotMark_, kAfterPeers);
        viewport_->connectDecoration(&shield_);
        viewport_->setCursor(Qt::ArrowCursor);
        // Key -1 stands for the arrow just set. Without this reset, updateCursor() could find its
        // old key unchanged and leave the new viewport without the right cursor.
        cursorKey = -1;
        refresh();
        hitTest(window->cursorPos());
        if (viewport_->widget())
            static_cast<QObject*>(viewport_->widget())->installEventFilter(this);
        return;
    }
    refresh();
}

// Handles run clockwise from the top left corner: even indices are corners, odd ones are edge
// middles. So (h + 4) % 8 is the opposite handle, and the neighbours of h are h - 1 and h + 1,
// modulo 8.
void CropTransform::setHandlePoints()
{
    const double w = x1 - x0, h = y1 - y0;
    points_[0] = DPoint(0, 0);
    points_[1] = DPoint(w / 2, 0);
    points_[2] = DPoint(w, 0);
    points_[3] = DPoint(w, h / 2);
    points_[4] = DPoint(w, h);
    points_[5] = DPoint(w / 2, h);
    points_[6] = DPoint(0, h);
    points_[7] = DPoint(0, h / 2);
}

// Starts over with an upright, unscaled frame on r, whose right and bottom are exclusive: left 10
// and right 110 give a width of 100 and an outline from 0 to 99.
void CropTransform::resetFromRect(const IRect& r)
{
    const double w = r.right - r.left, h = r.bottom - r.top;
    placement.Reset();
    placement.SetBox(DPoint(r.left, r.top), DPoint(w, h));
    backup_ = placement;
    x0 = 0, y0 = 0, x1 = w, y1 = h;
    setHandlePoints();
    // A pivot the user has dragged keeps its offset from the middle when the rectangle changes:
    // with an offset of 20, a box 100 wide gets its pivot at 70.
    if (std::fabs(pivotOffset.x) > kEps || std::fabs(pivotOffset.y) > kEps)
        placement.SetCentre(DPoint(w / 2 + pivotOffset.x, h / 2 + pivotOffset.y));
    points_[8] = DPoint(placement.centreX, placement.centreY);
    // The update leaves the outline without bounds until EndUpdate takes them again.
    frame_.BeginUpdate();
    frame_.UpdateArea(-1, 0, 0, w - 1, h - 1, false);
    frame_.EndUpdate();
    refresh();
}

DAffineTransform CropTransform::viewTransform() const
{
    DAffineTransform t = viewport_ ? viewport_->imageTransform() : DAffineTransform();
    // The placement applies first, taking box points to the image, and the viewport's transform
    // then takes them to the view.
    t.multiply(placement.matrix);
    return t;
}

DPoint CropTransform::toView(const DPoint& boxPoint) const { return viewTransform().map(boxPoint); }

DPoint CropTransform::viewToImage(const QPoint& p) const
{
    return viewport_ ? viewport_->viewportToImage(DPoint(p.x(), p.y())) : DPoint(p.x(), p.y());
}

// Brings every decoration in line with the placement and the view. It must run after a change of
// either one, as none of the decorations follows by itself.
void CropTransform::refresh()
{
    if (!viewport_)
        return;
    const DAffineTransform t = viewTransform();
    frame_.SetTransform(t);
    for (int i = 0; i < 8; ++i) {
        const DPoint v = t.map(points_[size_t(i)]);
        // Handles get a translation to a whole pixel only, so they keep their size and stay
        // upright however the frame is zoomed, scaled or turned.
        handles_[size_t(i)].SetTransform(DAffineTransform::translation(roundHalfAway(v.x), roundHalfAway(v.y)));
    }
    placePivotMark();
    updateShield(shieldOn_, shieldColor_);
}

void CropTransform::placePivotMark()
{
    if (!viewport_)
        return;
    const DPoint v = viewTransform().map(points_[8]);
    pivotMark_.SetTransform(DAffineTransform::translation(roundHalfAway(v.x), roundHalfAway(v.y)));
    pivotMark_.SetVisible(true);
}

void CropTransform::updateShield(bool on, const QColor& color)
{
    // The settings are kept even without a viewport, because refresh() passes them back in here
    // once there is one.
    shieldOn_ = on;
    shieldColor_ = color;
    if (!viewport_)
        return;
    if (!on) {
        shield_.SetVisible(false);
        return;
    }
    const ISize image = viewport_->imageSize();
    shield_.BeginUpdate();
    shield_.UpdateArea(1, 0, 0, image.width - 1, image.height - 1, true);
    shield_.SetShapeColor(1, QColor(color.red(), color.green(), color.blue()));
    shield_.SetShapeOpacity(1, float(color.alphaF()));
    shield_.EndUpdate();
    shield_.SetTransform(viewport_->imageTransform());
    shield_.SetVisible(true);
    // Everywhere but inside the frame.
    clipper_.Clear(false);
    clipper_.AddArea(x0, y0, x1 - 1, y1 - 1);
    // The hole follows the frame and the shield follows the image, hence the two different
    // transforms, and hence the new pass on each refresh().
    clipper_.SetTransform(viewTransform());
    clipper_.RecomputeBounds();
}

// Update() comes first so that listeners find a current matrix. The refresh comes last and so also
// draws what a listener has changed in the placement.
void CropTransform::changed()
{
    placement.Update();
    emit TransformChanged();
    refresh();
}

// Sets the width to height ratio; 0 leaves the frame free and its present shape alone. Otherwise
// the frame is reshaped around the pivot.
void CropTransform::setAspectRatio(double r)
{
    if (std::fabs(aspect - r) <= kEps)
        return;
    aspect = r;
    if (std::fabs(r) <= kEps)
        return;
    placement.SetCentre(points_[8]);
    // A mirrored frame (one scale negative) keeps its mirroring and takes the ratio too.
    const double area = std::fabs((x1 - x0) * (y1 - y0) * placement.scaleX * placement.scaleY);
    if (!(area > 0))
        return;
    // Keeps the area: a frame of 100 by 100 with r = 4 gives g = 200, so it becomes 200 wide and
    // 200 / 4 = 50 high.
    const double g = std::sqrt(area * std::fabs(r));
    placement.scaleX = std::copysign(g / (x1 - x0), placement.scaleX);
    placement.scaleY = std::copysign(g / ((y1 - y0) * std::fabs(r)), placement.scaleY);
    changed();
}

// Decides what a press at this point would do and keeps it in state. The event filter calls this
// only while no drag runs, so the choice made at the press holds until the release.
int CropTransform::hitTest(const QPoint& viewPoint)
{
    const DPoint p(viewPoint.x(), viewPoint.y());
    const DAffineTransform t = viewTransform();
    DPoint v[9];
    for (int i = 0; i < 9; ++i)
        v[i] = t.map(points_[size_t(i)]);
    const double k = 7 * styleScale;
    double best = std::numeric_limits<double>::max();
    int winner = 0;
    // With equal distances the later handle wins, so on a frame shrunk to a point handle 7 is
    // taken.
    for (int i = 0; i < 8; ++i)
        if (dist(v[i], p) <= best) {
            best = dist(v[i], p);
            winner = i;
        }
    // The pivot goes before the handles: at scale 1 it wins within 5.5 view pixels even when a
    // handle is nearer. Without this, a pivot dragged onto a handle could be hard to pick up
    // again.
    if (dist(v[8], p) <= k / 2 + 2) {
        best = dist(v[8], p);
        winner = 8;
    }
    if (best <= k / 1.3)
        state = kPositionWords[winner] + (winner == 8 ? kMove : kResize);
    else
        state = classifyAway(p, v, k, winner);
    updateCursor(viewPoint);
    return int(state);
}

// Sorts a point that is on no mark. Near an edge, within 3.5 view pixels at scale 1, it resizes by
// that edge's middle handle; inside the frame it moves; outside it rotates. Edges are tested
// first, because their band reaches to both sides of the outline.
unsigned CropTransform::classifyAway(const DPoint& p, const DPoint* v, double k, int winner) const
{
    // Each row holds the two corners of an edge and then its middle handle.
    const int edges[4][3] = {{0, 2, 1}, {2, 4, 3}, {4, 6, 5}, {6, 0, 7}};
    double edgeBest = k / 2;
    int edge = -1;
    for (int e = 0; e < 4; ++e) {
        const double d = segmentDistance(p, v[edges[e][0]], v[edges[e][1]]);
        if (d <= edgeBest) {
            edgeBest = d;
            edge = e;
        }
    }
    if (edge >= 0)
        return kPositionWords[edges[edge][2]] + kResize;
    // The point is measured along the frame's own sides, which also works for a turned frame. With
    // sides of 100 and 60, a point 40 and 20 from the centre is inside (limits 50 and 30), one at
    // 60 and 20 is not. A side without length gets a fixed axis instead of a division by zero.
    const DPoint c((v[0].x + v[4].x) / 2, (v[0].y + v[4].y) / 2);
    const double lu = dist(v[0], v[2]), lv = dist(v[2], v[4]);
    const DPoint u = lu > 0 ? DPoint((v[2].x - v[0].x) / lu, (v[2].y - v[0].y) / lu) : DPoint(1, 0);
    const DPoint w = lv > 0 ? DPoint((v[4].x - v[2].x) / lv, (v[4].y - v[2].y) / lv) : DPoint(0, 1);
    const double pu = (p.x - c.x) * u.x + (p.y - c.y) * u.y, pv = (p.x - c.x) * w.x + (p.y - c.y) * w.y;
    return (std::fabs(pu) <= lu / 2 && std::fabs(pv) <= lv / 2) ? unsigned(kMove)
                                                                : kPositionWords[winner] + unsigned(kRotate);
}

// Picks the point that stays still during the drag. Rotation turns about the pivot; resizing holds
// the opposite handle, such as 5 for handle 1, or the pivot while Alt is down.
void CropTransform::chooseAnchor()
{
    const int kind = int(state & 0x1f);
    if (kind == kRotate) {
        placement.SetCentre(points_[8]);
    } else if (kind == kResize) {
        const int h = handleIndex(state);
        placement.SetCentre(!altHeld && h < 8 ? points_[size_t((h + 4) % 8)] : points_[8]);
    }
}

void CropTransform::startDrag(const QPoint& viewPoint)
{
    if (snap())
        resetOffsets();
    dragging = true;
    dragStart_ = viewPoint;
    // The copy is taken before boxOriginInView(), which reads it, and before chooseAnchor(), which
    // changes the centre of placement only.
    backup_ = placement;
    dragRef_ = boxOriginInView();
    chooseAnchor();
}

// Uses the saved placement and not the current one, so the result changes when the view moves but
// not when the drag moves the frame.
QPoint CropTransform::boxOriginInView() const
{
    if (!viewport_)
        return QPoint();
    const DPoint o = backup_.Map(DPoint(0, 0));
    const IPoint v = viewport_->imageToViewportI(IPoint(int(roundHalfAway(o.x)), int(roundHalfAway(o.y))));
    return QPoint(v.x, v.y);
}

// Keeps the grip when the view changes during a drag. If the box origin shifts from 50 to 42 in
// the view, the start of the drag shifts by -8 too, and the drag is worked out again for the
// pointer as it is.
void CropTransform::followView()
{
    if (!dragging || !window_)
        return;
    const QPoint ref = boxOriginInView();
    dragStart_ += ref - dragRef_;
    dragRef_ = ref;
    dragAtCursor();
}

// Applies the drag from its start to p. Moves, turns and sizes are computed from backup_ and
// dragStart_ and never from the previous step, so rounding does not add up over many mouse events.
void CropTransform::dragTo(const QPoint& p)
{
    if (!dragging)
        return;
    const int kind = int(state & 0x1f);
    // Tested before the kind, since the hit test gives the pivot mark kMove as well. Only the mark
    // moves here: the placement stays as it is and no change is signalled.
    if (state & kPivot) {
        const DPoint q = placement.MapInverse(viewToImage(p));
        if (!(q == points_[8])) {
            points_[8] = q;
            pivotOffset = DPoint(q.x - (x0 + x1) / 2, q.y - (y0 + y1) / 2);
            placePivotMark();
        }
        return;
    }
    if (kind == kMove) {
        const DPoint s = viewToImage(dragStart_);
        DPoint c = viewToImage(p);
        // Both ends are floored so the frame moves by whole image pixels: from 10.7 to 13.2 gives
        // 13 - 10 = 3.
        double nx = backup_.pivotX + std::floor(c.x) - std::floor(s.x);
        double ny = backup_.pivotY + std::floor(c.y) - std::floor(s.y);
        if (snap()) {
            // One snapping pass: the handles of the moved frame; the corrected point is final.
            XFormUtils::XFormParams moved = placement;
            moved.pivotX = nx;
            moved.pivotY = ny;
            moved.Update();
            std::vector<DPoint> handles;
            for (int i = 0; i < 8; ++i)
                handles.push_back(moved.Map(points_[size_t(i)]));
            const DPoint correction = snapPoints(handles);
            if (correction.x != 0 || correction.y != 0) {
                c = DPoint(c.x + correction.x, c.y + correction.y);
                nx = backup_.pivotX + std::floor(c.x) - std::floor(s.x);
                ny = backup_.pivotY + std::floor(c.y) - std::floor(s.y);
            }
        }
        if (std::fabs(nx - placement.pivotX) > kEps || std::fabs(ny - placement.pivotY) > kEps) {
            placement.pivotX = nx;
            placement.pivotY = ny;
            changed();
        }
    } else if (kind == kRotate) {
        const DPoint c = viewport_ ? viewport_->imageTransform().map(DPoint(placement.pivotX, placement.pivotY))
                                   : DPoint(placement.pivotX, placement.pivotY);
        // The angle swept around the pivot, seen in the view, is added to the angle at the press,
        // so the frame does not jump to the pointer.
        double a = (std::atan2(p.y() - c.y, p.x() - c.x) - std::atan2(dragStart_.y() - c.y, dragStart_.x() - c.x)) *
                       180.0 / M_PI +
                   backup_.angle;
        // Brings the angle back to -180 to 180: 170 plus a turn of 30 gives 200, which becomes
        // -160.
        while (a > 180)
            a -= 360;
        while (a < -180)
            a += 360;
        // Alt snaps to steps of 5 degrees, so 37 becomes 35; otherwise two decimals are kept.
        a = altHeld ? roundHalfAway(a / 5) * 5 : roundHalfAway(a * 100) / 100;
        if (std::fabs(a - placement.angle) > 0.01) {
            placement.angle = float(a);
            changed();
        }
    } else if (kind == kResize) {
        const DPoint anchor(placement.centreX, placement.centreY);
        // Start and pointer are both mapped through the saved placement, so their distances from
        // the anchor share one scale. With the anchor at 0, a press at 100 and the pointer at 150
        // give a factor of 1.5.
        const DPoint s = backup_.MapInverse(viewToImage(dragStart_));
        const double a = s.x - anchor.x, b = s.y - anchor.y;
        const int h = handleIndex(state);
        const bool corner = h == 0 || h == 2 || h == 4 || h == 6 || h == 8;
        const bool side = h == 3 || h == 7;
        double fx = 1, fy = 1;
        const auto factors = [&](const DPoint& c) {
            const double d = c.x - anchor.x, e = c.y - anchor.y;
            // A press level with the anchor on one axis gives no distance to divide by; that axis
            // keeps its factor of 1.
            fx = std::fabs(a) > kEps ? d / a : 1.0;
            fy = std::fabs(b) > kEps ? e / b : 1.0;
            if (!shiftHeld && std::fabs(aspect) <= kEps) {
                if (side)
                    fy = 1;
                else if (!corner)
                    fx = 1;
            } else {
                // The ratio of the factors, without the scales' signs: a mirrored frame keeps its
                // mirroring and its other axis's sign.
                const double o = std::fabs(aspect) <= kEps
                                     ? 1.0
                                     : std::fabs((y1 - y0) * backup_.scaleY * aspect / ((x1 - x0) * backup_.scaleX));
                // A side leads with its width, any other handle with its height. For a box of 100
                // by 100 and aspect 2, o is 2: a side dragged to fx = 1.5 gets fy = 0.75, so 150
                // by 75. With Shift and no set ratio, o is 1 and both axes scale alike.
                if (side)
                    fy = (corner ? fx : std::fabs(fx)) / o;
                else
                    fx = (corner ? fy : std::fabs(fy)) * o;
            }
        };
        const DPoint pointer = viewToImage(p);
        factors(backup_.MapInverse(pointer));
        if (snap() && h < 8) {
            // One snapping pass on the dragged corner, or on the dragged edge's three handles.
            XFormUtils::XFormParams sized = placement;
            sized.scaleX = fx * backup_.scaleX;
            sized.scaleY = fy * backup_.scaleY;
            sized.Update();
            DPoint correction;
            if (corner) {
                correction = snapPoint(sized.Map(points_[size_t(h)]));
            } else {
                std::vector<DPoint> edge;
                // An edge handle and the corners on both sides of it: 2, 3 and 4 for handle 3.
                for (int i : {(h + 7) % 8, h, (h + 1) % 8})
                    edge.push_back(sized.Map(points_[size_t(i)]));
                correction = snapPoints(edge);
            }
            if (correction.x != 0 || correction.y != 0)
                factors(backup_.MapInverse(DPoint(pointer.x + correction.x, pointer.y + correction.y)));
        }
        // A factor of 0 squeezes the frame to a line whose placement has no inverse: later drags
        // could not map the pointer any more. The frame keeps its last size until the pointer
        // has left the anchor's line.
        if (std::fabs(fx) <= kEps || std::fabs(fy) <= kEps)
            return;
        const double sx = fx * backup_.scaleX, sy = fy * backup_.scaleY;
        if (std::fabs(sx - placement.scaleX) <= kEps && std::fabs(sy - placement.scaleY) <= kEps)
            return;
        placement.scaleX = sx;
        placement.scaleY = sy;
        changed();
    }
}

void CropTransform::dragAtCursor()
{
    if (window_)
        dragTo(window_->cursorPos());
}

// Gives the index into sizingCursors_ from the direction of a side in the image and the handle
// held, so the arrows turn with the frame.
int CropTransform::sizingCursorIndex() const
{
    const DPoint p0 = imagePoint(0), p2 = imagePoint(2), p4 = imagePoint(4);
    double c = (state & 0x200) ? std::atan2(p2.y - p0.y, p2.x - p0.x) * 180 / M_PI
                               : std::atan2(p4.y - p2.y, p4.x - p2.x) * 180 / M_PI - 90;
    while (c < 0)
        c += 360;
    // Sorts the angle into eighths of a turn: 10 degrees gives 33 / 45 = 0, and 30 gives 53 / 45 =
    // 1.
    const int g = int(roundHalfAway(c + 22.5)) / 45;
    const int handle = handleIndex(state);
    int h = 0;
    if (state & 0x200)
        h = 0;
    else if (handle == 1 || handle == 5)
        h = 2;
    else if (handle == 0 || handle == 4)
        h = 1;
    else
        h = 3;
    // Mirroring on one axis swaps the two diagonals: with g = 0, h = 1 gives index 1, and h = -1
    // gives (0 + 8 - 1) % 4 = 3. Mirroring on both axes cancels out.
    if ((placement.scaleX < 0) != (placement.scaleY < 0))
        h = -h;
    return ((g + 8 + h) % 4 + 4) % 4;
}

// Loads the pictures once. Without an application the flag stays false, so a later call tries
// again.
void CropTransform::loadCursors()
{
    // Pictures need the application (frames in geometry tests live without one).
    if (cursorsLoaded_ || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    cursorsLoaded_ = true;
    ensureFilterResources();
    moveCursor_ = DataStorage::loadCursorResource("move_cursor.png", 6, 5);
    movePivotCursor_ = DataStorage::loadCursorResource("move_pivot_cursor.png", 6, 5);
    // The order matters: each entry is a step of 45 degrees from the one before, which is what
    // sizingCursorIndex() counts in.
    const char* sizing[4] = {"size_hor_cursor.png", "size_fdiag_cursor.png", "size_ver_cursor.png",
                             "size_bdiag_cursor.png"};
    for (size_t i = 0; i < 4; ++i)
        sizingCursors_[i] = DataStorage::loadCursorResource(sizing[i], -1, -1);
    rotatePicture_ = QImage(QStringLiteral(":/cursors/rotate_cursor.png"));
    rotateCursor_ = QCursor(Qt::ArrowCursor);
}

void CropTransform::updateCursor(const QPoint& p)
{
    loadCursors();
    const int kind = int(state & 0x1f);
    int key = -1;
    const QCursor* cursor = nullptr;
    if (kind == kMove) {
        key = int(state);
        cursor = (state & kPivot) ? &movePivotCursor_ : &moveCursor_;
    } else if (kind == kRotate) {
        const DPoint c = viewTransform().map(points_[8]);
        double a = std::atan2(p.y() - c.y, p.x() - c.x) * 180 / M_PI;
        if (a < 0)
            a += 360;
        // Eighth of the circle around the pivot: 100 degrees gives 123 / 45 = 2. Angles near 360
        // give 8, whose turn of 450 degrees shows the same picture as 0. The picture is turned
        // only when this number changes.
        const int octant = int(roundHalfAway(a + 22.5)) / 45;
        if (octant != rotateOctant_) {
            rotateOctant_ = octant;
            // The arch of the picture faces up; turned, it faces away from the pivot.
            if (!rotatePicture_.isNull())
                rotateCursor_ = QCursor(QPixmap::fromImage(rotatePicture_.transformed(
                    QTransform().rotate((octant + 2) * 45.0), Qt::SmoothTransformation)));
        }
        key = 2 | rotateOctant_ << 4;
        cursor = &rotateCursor_;
    } else if (kind == kResize) {
        const int index = sizingCursorIndex();
        key = 4 | index << 4;
        cursor = &sizingCursors_[size_t(index)];
    }
    // The key packs the kind with the octant or index, so mouse moves that need no other cursor do
    // not set it again.
    if (key == cursorKey)
        return;
    cursorKey = key;
    if (!cursorsLoaded_)
        return; // no application: no cursors either
    shownCursor_ = cursor ? *cursor : QCursor(Qt::ArrowCursor);
    if (viewport_)
        viewport_->setCursor(shownCursor_);
}

// Scrolls the view while a drag holds the pointer beyond the visible part, and only towards a side
// where the image goes on. A drag of the pivot does not scroll.
void CropTransform::checkAutoScroll(const QPoint& p)
{
    if (!window_ || !viewport_ || (state & kPivot) || !window_->canScroll())
        return;
    scrollStep = DPoint(0, 0);
    const GPU::DRectT v = viewport_->visibleImageRect(nullptr, false);
    const DPoint q = viewport_->viewportToImage(DPoint(p.x(), p.y()));
    // About 6 view pixels a tick, but at least one image pixel: above 12x zoom the step rounded
    // to none and the view never followed the drag.
    const double t = std::max(1.0, roundHalfAway(6 / viewport_->zoomFactor()));
    const ISize image = viewport_->imageSize();
    if (q.x > v.right && image.width > v.right)
        scrollStep.x = t;
    else if (q.x < v.left && v.left > 0)
        scrollStep.x = -t;
    if (q.y > v.bottom && image.height > v.bottom)
        scrollStep.y = t;
    else if (q.y < v.top && v.top > 0)
        scrollStep.y = -t;
    if (scrollStep.x == 0 && scrollStep.y == 0) {
        scrollTimer_.stop();
        return;
    }
    scrollPointer_ = p;
    // The image point under the start of the drag is remembered, so that each tick can find where
    // it lies in the scrolled view.
    const DPoint s = viewport_->viewportToImage(DPoint(dragStart_.x(), dragStart_.y()));
    scrollImagePoint_ = IPoint(int(std::floor(s.x)), int(std::floor(s.y)));
    // A running timer is not started again, as frequent mouse moves would otherwise keep putting
    // off its next tick.
    if (!scrollTimer_.isActive())
        scrollTimer_.start(32, this);
}

void CropTransform::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != scrollTimer_.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    if (!window_ || (scrollStep.x == 0 && scrollStep.y == 0))
        return;
    const DPoint pivot = window_->imagePivot();
    window_->SetImagePivot(DPoint(pivot.x + scrollStep.x, pivot.y + scrollStep.y));
    const IPoint v = window_->imageToViewportI(DPoint(scrollImagePoint_.x, scrollImagePoint_.y));
    // The start point did not move, so the view has not scrolled: the timer stops instead of
    // running on without effect.
    if (QPoint(v.x, v.y) == dragStart_) {
        scrollStep = DPoint(0, 0);
        scrollTimer_.stop();
        return;
    }
    dragStart_ = QPoint(v.x, v.y);
    dragRef_ = boxOriginInView(); // the grip is kept here already: later view changes count from now
    // The pointer rests while the image slides below it, so the last known position is applied
    // again.
    dragTo(scrollPointer_);
    if ((state & 0x1f) == kRotate)
        updateCursor(scrollPointer_);
}

// Takes over Shift or Alt and applies it to a running drag at once, without waiting for a mouse
// move.
void CropTransform::setKeyFlag(int key, bool down)
{
    const int kind = int(state & 0x1f);
    if (key == Qt::Key_Shift) {
        shiftHeld = down;
        if (dragging && kind == kResize)
            dragAtCursor();
    } else if (key == Qt::Key_Alt) {
        altHeld = down;
        if (dragging && (kind == kRotate || kind == kResize)) {
            if (kind == kResize) {
                // Alt changes the anchor, and the scales reached so far belong to the old one. The
                // sizing therefore restarts from the saved placement; altHeld is already set, as
                // chooseAnchor() reads it.
                placement = backup_;
                if (down)
                    placement.SetCentre(points_[8]);
                else
                    chooseAnchor();
            }
            dragAtCursor();
        }
    }
}

void CropTransform::endDrag(const QPoint& p)
{
    scrollTimer_.stop();
    // The release point still counts, so this runs before dragging is cleared; dragTo() does
    // nothing afterwards.
    dragTo(p);
    dragging = false;
    hitTest(p);
    hideSnapMarker();
}

// Moves the frame by one image pixel, or ten with Shift. Keys other than the arrows return without
// a signal.
void CropTransform::nudge(int key, bool shift)
{
    int n = shift ? 10 : 1;
    const double zoom = viewport_ ? viewport_->zoomFactor() : 1.0;
    // Zoomed out, the step grows so that it stays visible: at zoom 0.25 it is 4 image pixels, or
    // 40 with Shift.
    if (zoom < 1)
        n = int(n / zoom);
    switch (key) {
    case Qt::Key_Left: placement.pivotX -= n; break;
    case Qt::Key_Right: placement.pivotX += n; break;
    case Qt::Key_Up: placement.pivotY -= n; break;
    case Qt::Key_Down: placement.pivotY += n; break;
    default: return;
    }
    placement.Update();
    refresh();
    // The frame moved under a pointer that stayed: what it is over now decides the next press.
    if (window_)
        hitTest(window_->cursorPos());
    emit TransformChanged();
}

// Returning true keeps an event from the view's widget; false lets the view handle it, as with
// Space and events of other objects.
bool CropTransform::eventFilter(QObject* watched, QEvent* event)
{
    if (!viewport_ || watched != static_cast<QObject*>(viewport_->widget()))
        return false;
    // While held, the frame's input is swallowed without any effect, so neither the frame nor the
    // view reacts to it.
    if (held)
        return isFrameInput(event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: {
        if (window_ && window_->isSecondaryEngaged())
            return false;
        auto* m = static_cast<QMouseEvent*>(event);
        const QPoint p = viewport_->mapToViewport(m->globalPos());
        // The modifiers are read from each mouse event too, which catches a key pressed or
        // released while another window had the focus.
        altHeld = m->modifiers() & Qt::AltModifier;
        shiftHeld = m->modifiers() & Qt::ShiftModifier;
        const bool left = m->button() == Qt::LeftButton;
        if (!dragging) {
            hitTest(p);
            const ISize image = viewport_->imageSize();
            // A double click counts as a press, because Qt sends it in place of the second press.
            // An empty frame or image starts no drag, as there would be nothing to scale or map.
            if (left && event->type() != QEvent::MouseMove && event->type() != QEvent::MouseButtonRelease && state &&
                x1 > x0 && y1 > y0 && image.width > 0 && image.height > 0)
                startDrag(p);
        } else if (event->type() == QEvent::MouseMove) {
            dragTo(p);
            if ((state & 0x1f) == kRotate || (state & 0x1f) == kResize)
                updateCursor(p);
            checkAutoScroll(p);
        } else if (event->type() == QEvent::MouseButtonRelease && left) {
            // Only the left button ends the drag; releasing another one leaves it running.
            endDrag(p);
        }
        return true;
    }
    case QEvent::KeyPress: {
        auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_Space)
            return false;
        // Shift and Alt work during a drag as well. The other keys are ignored until it ends, so
        // Escape or Return cannot close the tool halfway through, yet they are still kept from the
        // view.
        if (k->key() == Qt::Key_Shift || k->key() == Qt::Key_Alt)
            setKeyFlag(k->key(), true);
        else if (!dragging) {
            if (k->key() == Qt::Key_Escape)
                emit cancelRequested();
            else if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)
                emit okRequested();
            else
                nudge(k->key(), k->modifiers() & Qt::ShiftModifier);
        }
        return true;
    }
    case QEvent::KeyRelease: {
        auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_Space)
            return false;
        if (k->key() == Qt::Key_Shift || k->key() == Qt::Key_Alt)
            setKeyFlag(k->key(), false);
        return true;
    }
    default:
        return false;
    }
}

} // namespace Orvex::Document::Filters
