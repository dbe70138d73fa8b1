#include "filters/crop/CropTransform.h"

#include "gpu/viewport/FastViewport.h"
#include "gpu/widget/GPUWidget.h"
#include "view/ImageWindow.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Orvex::Document::Filters {

namespace {

constexpr double kEps = 1e-6;

double dist(const DPoint& a, const DPoint& b) { return std::hypot(a.x - b.x, a.y - b.y); }

double segmentDistance(const DPoint& p, const DPoint& a, const DPoint& b)
{
    const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    if (len2 <= 0)
        return dist(p, a);
    const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0);
    return dist(p, DPoint(a.x + t * dx, a.y + t * dy));
}

double roundHalfAway(double v) { return v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5); }

} // namespace

CropTransform::CropTransform()
{
    frame_.Reset(8, 1.0f, true, 4);
    frame_.AddArea(0, 0, 0, 0, false, true, -1);
    const double s = styleScale;
    for (int i = 0; i < 8; ++i) {
        GPU::Decoration& h = handles_[size_t(i)];
        h.Reset(2, 1.0f, true, 4);
        h.SetColor(i <= 2 ? Qt::cyan : Qt::white);
        h.AddArea(1 - 3.5 * s, 1 - 3.5 * s, 3.5 * s - 1, 3.5 * s - 1, true, true, i + 1);
        h.SetColor(Qt::black);
        h.AddArea(-3.5 * s, -3.5 * s, 3.5 * s, 3.5 * s, false, true, 0);
    }
}

CropTransform::~CropTransform()
{
    setWindow(nullptr);
}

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
    if (window_) {
        if (viewport_) {
            if (viewport_->widget())
                static_cast<QObject*>(viewport_->widget())->removeEventFilter(this);
            if (viewport_->IsConnected(&frame_))
                viewport_->disconnectDecoration(&frame_);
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
            viewport_->connectDecoration(&h);
        viewport_->setCursor(Qt::ArrowCursor);
        if (viewport_->widget())
            static_cast<QObject*>(viewport_->widget())->installEventFilter(this);
    }
    refresh();
}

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

void CropTransform::resetFromRect(const IRect& r)
{
    const double w = r.right - r.left, h = r.bottom - r.top;
    placement.Reset();
    placement.SetBox(DPoint(r.left, r.top), DPoint(w, h));
    backup_ = placement;
    x0 = 0, y0 = 0, x1 = w, y1 = h;
    setHandlePoints();
    if (std::fabs(pivotOffset.x) > kEps || std::fabs(pivotOffset.y) > kEps)
        placement.SetCentre(DPoint(w / 2 + pivotOffset.x, h / 2 + pivotOffset.y));
    points_[8] = DPoint(placement.centreX, placement.centreY);
    frame_.UpdateArea(-1, 0, 0, w - 1, h - 1, false);
    refresh();
}

DAffineTransform CropTransform::viewTransform() const
{
    DAffineTransform t = viewport_ ? viewport_->imageTransform() : DAffineTransform();
    t.multiply(placement.matrix);
    return t;
}

DPoint CropTransform::toView(const DPoint& boxPoint) const { return viewTransform().map(boxPoint); }

DPoint CropTransform::viewToImage(const QPoint& p) const
{
    return viewport_ ? viewport_->viewportToImage(DPoint(p.x(), p.y())) : DPoint(p.x(), p.y());
}

void CropTransform::refresh()
{
    if (!viewport_)
        return;
    const DAffineTransform t = viewTransform();
    frame_.SetTransform(t);
    for (int i = 0; i < 8; ++i) {
        const DPoint v = t.map(points_[size_t(i)]);
        handles_[size_t(i)].SetTransform(DAffineTransform::translation(roundHalfAway(v.x), roundHalfAway(v.y)));
    }
}

void CropTransform::changed()
{
    placement.Update();
    emit TransformChanged();
    refresh();
}

void CropTransform::setAspectRatio(double r)
{
    if (std::fabs(aspect - r) <= kEps)
        return;
    aspect = r;
    if (std::fabs(r) <= kEps)
        return;
    placement.SetCentre(points_[8]);
    const double area = (x1 - x0) * (y1 - y0) * placement.scaleX * placement.scaleY;
    if (!(area > 0))
        return;
    const double g = std::sqrt(area * r);
    placement.scaleX = g / (x1 - x0);
    placement.scaleY = g / ((y1 - y0) * r);
    changed();
}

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
    for (int i = 0; i < 8; ++i)
        if (dist(v[i], p) <= best) {
            best = dist(v[i], p);
            winner = i;
        }
    if (dist(v[8], p) <= k / 2 + 2) {
        best = dist(v[8], p);
        winner = 8;
    }
    if (best <= k / 1.3) {
        state = kPositionWords[winner] + (winner == 8 ? kMove : kResize);
        return int(state);
    }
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
    if (edge >= 0) {
        state = kPositionWords[edges[edge][2]] + kResize;
        return int(state);
    }
    const DPoint c((v[0].x + v[4].x) / 2, (v[0].y + v[4].y) / 2);
    const double lu = dist(v[0], v[2]), lv = dist(v[2], v[4]);
    const DPoint u = lu > 0 ? DPoint((v[2].x - v[0].x) / lu, (v[2].y - v[0].y) / lu) : DPoint(1, 0);
    const DPoint w = lv > 0 ? DPoint((v[4].x - v[2].x) / lv, (v[4].y - v[2].y) / lv) : DPoint(0, 1);
    const double pu = (p.x - c.x) * u.x + (p.y - c.y) * u.y, pv = (p.x - c.x) * w.x + (p.y - c.y) * w.y;
    state = (std::fabs(pu) <= lu / 2 && std::fabs(pv) <= lv / 2) ? unsigned(kMove)
                                                                : kPositionWords[winner] + unsigned(kRotate);
    return int(state);
}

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
    dragging = true;
    dragStart_ = viewPoint;
    backup_ = placement;
    chooseAnchor();
}

void CropTransform::dragTo(const QPoint& p)
{
    if (!dragging)
        return;
    const int kind = int(state & 0x1f);
    if (state & kPivot) {
        const DPoint q = placement.MapInverse(viewToImage(p));
        if (!(q == points_[8])) {
            points_[8] = q;
            pivotOffset = DPoint(q.x - (x0 + x1) / 2, q.y - (y0 + y1) / 2);
        }
        return;
    }
    if (kind == kMove) {
        const DPoint s = viewToImage(dragStart_), c = viewToImage(p);
        const double nx = backup_.pivotX + std::floor(c.x) - std::floor(s.x);
        const double ny = backup_.pivotY + std::floor(c.y) - std::floor(s.y);
        if (std::fabs(nx - placement.pivotX) > kEps || std::fabs(ny - placement.pivotY) > kEps) {
            placement.pivotX = nx;
            placement.pivotY = ny;
            changed();
        }
    } else if (kind == kRotate) {
        const DPoint c = viewport_ ? viewport_->imageTransform().map(DPoint(placement.pivotX, placement.pivotY))
                                   : DPoint(placement.pivotX, placement.pivotY);
        double a = (std::atan2(p.y() - c.y, p.x() - c.x) - std::atan2(dragStart_.y() - c.y, dragStart_.x() - c.x)) *
                       180.0 / M_PI +
                   backup_.angle;
        while (a > 180)
            a -= 360;
        while (a < -180)
            a += 360;
        a = altHeld ? roundHalfAway(a / 5) * 5 : roundHalfAway(a * 100) / 100;
        if (std::fabs(a - placement.angle) > 0.01) {
            placement.angle = float(a);
            changed();
        }
    } else if (kind == kResize) {
        const DPoint anchor(placement.centreX, placement.centreY);
        const DPoint s = backup_.MapInverse(viewToImage(dragStart_)), c = backup_.MapInverse(viewToImage(p));
        const double a = s.x - anchor.x, b = s.y - anchor.y, d = c.x - anchor.x, e = c.y - anchor.y;
        double fx = std::fabs(a) > kEps ? d / a : 1.0, fy = std::fabs(b) > kEps ? e / b : 1.0;
        const int h = handleIndex(state);
        const bool corner = h == 0 || h == 2 || h == 4 || h == 6 || h == 8;
        const bool side = h == 3 || h == 7;
        if (!shiftHeld && std::fabs(aspect) <= kEps) {
            if (side)
                fy = 1;
            else if (!corner)
                fx = 1;
        } else {
            const double o = std::fabs(aspect) <= kEps
                                 ? 1.0
                                 : (y1 - y0) * backup_.scaleY * aspect / ((x1 - x0) * backup_.scaleX);
            if (side)
                fy = (corner ? fx : std::fabs(fx)) / o;
            else
                fx = (corner ? fy : std::fabs(fy)) * o;
        }
        if (std::fabs(fx) <= kEps && std::fabs(fy) <= kEps)
            return;
        const double sx = fx * backup_.scaleX, sy = fy * backup_.scaleY;
        if (std::fabs(sx - placement.scaleX) <= kEps && std::fabs(sy - placement.scaleY) <= kEps)
            return;
        placement.scaleX = sx;
        placement.scaleY = sy;
        changed();
    }
}

void CropTransform::endDrag(const QPoint& p)
{
    dragTo(p);
    dragging = false;
    hitTest(p);
    hideSnapMarker();
}

void CropTransform::nudge(int key, bool shift)
{
    int n = shift ? 10 : 1;
    const double zoom = viewport_ ? viewport_->zoomFactor() : 1.0;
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
    emit TransformChanged();
}

bool CropTransform::eventFilter(QObject* watched, QEvent* event)
{
    if (!viewport_ || watched != static_cast<QObject*>(viewport_->widget()))
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: {
        if (window_ && window_->isSecondaryEngaged())
            return false;
        auto* m = static_cast<QMouseEvent*>(event);
        const QPoint p = viewport_->mapToViewport(m->globalPos());
        altHeld = m->modifiers() & Qt::AltModifier;
        shiftHeld = m->modifiers() & Qt::ShiftModifier;
        const bool left = m->button() == Qt::LeftButton;
        if (!dragging) {
            hitTest(p);
            const ISize image = viewport_->imageSize();
            if (left && event->type() != QEvent::MouseMove && event->type() != QEvent::MouseButtonRelease && state &&
                x1 > x0 && y1 > y0 && image.width > 0 && image.height > 0)
                startDrag(p);
        } else if (event->type() == QEvent::MouseMove) {
            dragTo(p);
        } else if (event->type() == QEvent::MouseButtonRelease && left) {
            endDrag(p);
        }
        return true;
    }
    case QEvent::KeyPress: {
        auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_Space)
            return false;
        if (k->key() == Qt::Key_Shift)
            shiftHeld = true;
        else if (k->key() == Qt::Key_Alt)
            altHeld = true;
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
        if (k->key() == Qt::Key_Shift)
            shiftHeld = false;
        else if (k->key() == Qt::Key_Alt)
            altHeld = false;
        return true;
    }
    default:
        return false;
    }
}

} // namespace Orvex::Document::Filters
