/*
 * Lets the user shape the offsets of a polar grid with the mouse and signals the changes. Node 0
 * is the centre and the others follow circle by circle outwards; keys_, selected_ and dragOrigins_
 * are indexed by that number. Key nodes keep their own offsets, while nodes between two keys of a
 * sector are blended linearly, so each change of a key is followed by interpolateAround or
 * interpolateRing. fitLUT goes the opposite way and derives a grid from an existing table.
 * Whenever grid_ is replaced, resetNodes must run next to resize the arrays.
 */
#include "filters/adjustments/lutedit/PolarView.h"

#include "foundation/Lut3D.h"
#include "gui/styles/UiScale.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace Orvex::Document {

namespace {

constexpr float kTwoPi = 6.28318530717959f;
// The wheel's disc radius over its half size.
constexpr double kDisc = 0.9722222;

} // namespace

PolarView::PolarView(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("framePolarView"));
    setMinimumSize(300, 300);
    setFrameShape(QFrame::Box);
    setFrameShadow(QFrame::Plain);
    setMouseTracking(true);
    // Each start() on the running single-shot timer begins the 50 ms again, so a stream of changes
    // leads to one valueChanged after it pauses.
    timer_.setSingleShot(true);
    timer_.setInterval(50);
    connect(&timer_, &QTimer::timeout, this, &PolarView::valueChanged);
    resetNodes();
}

// The centre sits in the middle of a pixel and the disc radius is a whole number. A 300 by 300
// widget with a frame of 1 has side 298, centre 149.5 and radius floor(149 * 0.9722222) = 144.
PolarView::Geometry PolarView::geometry() const
{
    Geometry g;
    const int f = frameWidth();
    const int side = std::max(0, std::min(width(), height()) - 2 * f);
    g.square = QRect(f + (width() - 2 * f - side) / 2, f + (height() - 2 * f - side) / 2, side, side);
    g.cx = (width() - 1) / 2 + 0.5;
    g.cy = (height() - 1) / 2 + 0.5;
    g.radius = std::floor((side / 2) * kDisc);
    return g;
}

// Inverse of n = 1 + (circle - 1) * sectors + sector. With 8 sectors, node 10 is circle 2, sector
// 1; zero and negative numbers map to the centre.
void PolarView::cellOf(int n, int& sector, int& circle) const
{
    if (n <= 0) {
        sector = circle = 0;
        return;
    }
    circle = (n - 1) / grid_.sectors + 1;
    sector = (n - 1) % grid_.sectors;
}

QPoint PolarView::currNodeCell() const
{
    int s, c;
    cellOf(currentNode_, s, c);
    return QPoint(s, c);
}

GridPoint PolarView::offsetOf(int n) const
{
    int s, c;
    cellOf(n, s, c);
    return grid_.at(s, c);
}

float PolarView::currZOff() const
{
    if (currentNode_ < 0 || currentNode_ >= int(keys_.size()))
        return 0;
    return offsetOf(currentNode_).z;
}

QPointF PolarView::nodePosition(int n) const
{
    if (n < 0 || n >= nodeCount())
        return QPointF();
    int s, c;
    cellOf(n, s, c);
    float rx, ry;
    grid_.restPoint(s, c, rx, ry);
    const GridPoint& o = grid_.at(s, c);
    const Geometry g = geometry();
    return QPointF(g.cx + g.radius * (rx + o.x), g.cy + g.radius * (ry + o.y));
}

// QRect includes both corners, so at scale 1 a key node covers 9 by 9 pixels and another node 5 by
// 5. The same rectangle serves as the hit area in nodeAt and updateHover.
QRect PolarView::nodeRect(int n) const
{
    const int h = int(std::round(Style::uiScale() * (2 + 2 * (isKeyNode(n) ? 1 : 0))));
    const QPointF p = nodePosition(n);
    return QRect(QPoint(int(p.x()) - h, int(p.y()) - h), QPoint(int(p.x()) + h, int(p.y()) + h));
}

// Makes the centre and the outermost circle the only keys, so each sector has a key at both ends;
// removeKey never clears these. The offsets themselves are left alone.
void PolarView::resetNodes()
{
    const int count = nodeCount();
    keys_.assign(size_t(count), false);
    selected_.assign(size_t(count), false);
    dragOrigins_.assign(size_t(count), QPointF());
    keys_[0] = true;
    for (int n = count - grid_.sectors; n < count; ++n)
        keys_[size_t(n)] = true;
    currentNode_ = 0;
    selected_[0] = true;
    dragNode_ = -1;
}

void PolarView::setOffset(int n, const GridPoint& p)
{
    int s, c;
    cellOf(n, s, c);
    // The centre is stored once per sector, and interpolateRing reads the copy of its own sector,
    // so all copies have to change together.
    if (c == 0)
        for (int k = 0; k < grid_.sectors; ++k)
            grid_.at(k, 0) = p;
    else
        grid_.at(s, c) = p;
}

bool PolarView::moveNode(int n, QPointF to)
{
    if (n < 0 || n >= nodeCount())
        return false;
    const Geometry g = geometry();
    // Besides preventing a division by zero, this ensures that the square is wide enough for the
    // clamps below to have ordered bounds.
    if (g.radius <= 0)
        return false;
    to.setX(std::clamp(to.x(), g.square.left() + 0.5, g.square.left() + g.square.width() - 0.5));
    to.setY(std::clamp(to.y(), g.square.top() + 0.5, g.square.top() + g.square.height() - 0.5));
    int s, c;
    cellOf(n, s, c);
    float rx, ry;
    grid_.restPoint(s, c, rx, ry);
    GridPoint o = grid_.at(s, c);
    // The offset is counted from the rest position, not from the previous one. With 8 circles,
    // radius 144 and cx 149.5, node 1 rests at x = 1/7; dragged to pixel 221.5 it is at 0.5, so
    // its x offset becomes about 0.357. The lightness offset in o is kept.
    const float x = float((to.x() - g.cx) / g.radius) - rx, y = float((to.y() - g.cy) / g.radius) - ry;
    if (x == o.x && y == o.y)
        return false;
    o.x = x, o.y = y;
    setOffset(n, o);
    return true;
}

bool PolarView::resetNode(int n)
{
    if (n < 0 || n >= nodeCount())
        return false;
    const GridPoint o = offsetOf(n);
    if (o == GridPoint())
        return false;
    setOffset(n, GridPoint());
    return true;
}

// Nodes strictly between circles a and b of a sector follow the two linearly.
void PolarView::interpolateRing(int sector, int a, int b)
{
    const int lo = std::min(a, b), hi = std::max(a, b);
    if (hi - lo < 2)
        return;
    // The ends are copied and only nodes strictly between them are written, so the centre copies
    // are never touched here. With x offsets 0.2 on circle 0 and 0.6 on circle 4, circles 1 to 3
    // get 0.3, 0.4 and 0.5.
    const GridPoint p0 = grid_.at(sector, lo), p1 = grid_.at(sector, hi);
    for (int u = 1; u < hi - lo; ++u) {
        const float t = float(u) / float(hi - lo);
        grid_.at(sector, lo + u) = {p0.x + (p1.x - p0.x) * t, p0.y + (p1.y - p0.y) * t, p0.z + (p1.z - p0.z) * t};
    }
}

// Blends again the spans that end at node n: outwards to the next key and inwards to the previous
// one, each in the node's own sector. The centre belongs to every sector, so for node 0 the first
// span of each sector is redone.
void PolarView::interpolateAround(int n)
{
    const int S = grid_.sectors, C = grid_.circles;
    const auto key = [&](int s, int c) { return c == 0 || isKeyNode(1 + (c - 1) * S + s); };
    if (n == 0) {
        for (int s = 0; s < S; ++s)
            for (int c = 1; c < C; ++c)
                if (key(s, c)) {
                    interpolateRing(s, 0, c);
                    break;
                }
        return;
    }
    int s, c;
    cellOf(n, s, c);
    for (int o = c + 1; o < C; ++o)
        if (key(s, o)) {
            interpolateRing(s, c, o);
            break;
        }
    for (int i = c - 1; i >= 0; --i)
        if (key(s, i)) {
            interpolateRing(s, i, c);
            break;
        }
}

// An inner node stops being a key and joins the blend between its nearest keys, which always
// reports a change. The centre and the rim stay keys and only lose their offset, so there the
// result is false when it was already zero.
bool PolarView::removeKey(int n)
{
    int s, c;
    cellOf(n, s, c);
    if (c > 0 && c < grid_.circles - 1) {
        keys_[size_t(n)] = false;
        int o = c + 1, i = c - 1;
        while (o < grid_.circles - 1 && !isKeyNode(1 + (o - 1) * grid_.sectors + s))
            ++o;
        while (i > 0 && !isKeyNode(1 + (i - 1) * grid_.sectors + s))
            --i;
        interpolateRing(s, i, o);
        return true;
    }
    if (!resetNode(n))
        return false;
    interpolateAround(n);
    return true;
}

// Expects a valid node number. Choosing a node outside the selection replaces the selection, while
// choosing one inside keeps it, which is what lets a drag move the whole group.
void PolarView::setCurrentNode(int n)
{
    if (!keys_[size_t(n)])
        keys_[size_t(n)] = true;
    if (!selected_[size_t(n)]) {
        std::fill(selected_.begin(), selected_.end(), false);
        selected_[size_t(n)] = true;
    }
    if (n != currentNode_) {
        currentNode_ = n;
        emit currNodeChanged();
    }
    update();
}

int PolarView::nodeAt(const QPoint& p) const
{
    int last = -1;
    for (int n = 0; n < nodeCount(); ++n)
        if (nodeRect(n).contains(p)) {
            // Where nodes overlap, a key with an offset wins at once, so a displaced node can be
            // picked even on top of resting ones; otherwise the last match is taken.
            if (isKeyNode(n) && !(offsetOf(n) == GridPoint()))
                return n;
            last = n;
        }
    return last;
}

// The pointing hand over a node: a press acts only on a node the pointer is known to be over.
void PolarView::updateHover(const QPoint& p, bool force)
{
    bool over = false;
    for (int n = 0; n < nodeCount() && !over; ++n)
        over = nodeRect(n).contains(p);
    if (over == hover_ && !force)
        return;
    hover_ = over;
    setCursor(over ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void PolarView::mousePressEvent(QMouseEvent* event)
{
    pressed_ = true;
    if (!hover_)
        return;
    const int n = nodeAt(event->pos());
    if (n < 0)
        return;
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    // Toggles the selection only: no drag begins and the current node stays, so the current node
    // itself can end up unselected, a case setCurrZOff handles separately.
    if (mods == Qt::ControlModifier && event->buttons() == Qt::LeftButton) {
        updateHover(event->pos(), true);
        selected_[size_t(n)] = !selected_[size_t(n)];
        update();
        return;
    }
    if (mods)
        return;
    if (event->buttons() == Qt::RightButton) {
        bool changed = false;
        if (isSelected(n)) {
            // The compound assignment still calls removeKey after changed has become true; a
            // short-circuiting || would stop at the first success.
            for (int k = 0; k < nodeCount(); ++k)
                if (isSelected(k) && isKeyNode(k))
                    changed |= removeKey(k);
        } else if (isKeyNode(n)) {
            changed = removeKey(n);
        }
        if (changed) {
            updateHover(event->pos(), false);
            update();
            // The signal goes out right here, so a pending timer is stopped to avoid announcing
            // the same state twice.
            timer_.stop();
            emit valueChanged();
            emit currNodeChanged();
        }
        return;
    }
    if (event->buttons() == Qt::LeftButton) {
        updateHover(event->pos(), true);
        dragStart_ = event->pos();
        dragNode_ = n;
        // The origins are recorded before setCurrentNode, when n may not be selected yet, hence
        // the extra test for k == n.
        for (int k = 0; k < nodeCount(); ++k)
            if (isSelected(k) || k == n)
                dragOrigins_[size_t(k)] = nodePosition(k);
        setCurrentNode(n);
    }
}

void PolarView::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressed_) {
        updateHover(event->pos(), false);
        update();
        return;
    }
    if (dragNode_ < 0)
        return;
    // The left button is no longer held although a drag is still recorded, so the drag ends here
    // and the nodes stay where the last move put them.
    if (!(event->buttons() & Qt::LeftButton)) {
        timer_.stop();
        dragNode_ = -1;
        pressed_ = event->buttons() != Qt::NoButton;
        dragStart_ = QPoint();
        updateHover(event->pos(), true);
        return;
    }
    const QPoint d = event->pos() - dragStart_;
    // Positions are computed from the origins at the press plus the total distance, not step by
    // step, so nodes held back at the border regain their spacing when the pointer returns. Moving
    // and marking all nodes comes before any blending; otherwise a span could be blended against a
    // neighbour's old offset.
    for (int k = 0; k < nodeCount(); ++k)
        if (isSelected(k)) {
            moveNode(k, dragOrigins_[size_t(k)] + QPointF(d));
            keys_[size_t(k)] = true;
        }
    for (int k = 0; k < nodeCount(); ++k)
        if (isSelected(k))
            interpolateAround(k);
    update();
    timer_.start();
}

void PolarView::mouseReleaseEvent(QMouseEvent* event)
{
    pressed_ = event->buttons() != Qt::NoButton;
    if (event->button() != Qt::LeftButton || dragNode_ < 0)
        return;
    dragNode_ = -1;
    dragStart_ = QPoint();
    updateHover(event->pos(), true);
    // An active timer means the latest move has not been announced yet, so it is sent now; if the
    // timer has already fired, nothing is repeated.
    if (timer_.isActive()) {
        timer_.stop();
        emit valueChanged();
    }
}

void PolarView::setCurrZOff(float zoff, bool doEmit)
{
    if (currentNode_ < 0 || currentNode_ >= int(keys_.size()))
        return;
    zoff = std::clamp(zoff, -1.0f, 1.0f);
    const auto setZ = [&](int n) {
        GridPoint o = offsetOf(n);
        if (o.z == zoff)
            return;
        o.z = zoff;
        setOffset(n, o);
    };
    if (isSelected(currentNode_)) {
        // All selected nodes become keys first, so that no blend runs across a node still waiting
        // for its value. In the next loop a span may briefly use an outer key's old value, but
        // that key comes later in the order and blends the span again.
        for (int k = 0; k < nodeCount(); ++k)
            if (isSelected(k))
                keys_[size_t(k)] = true;
        for (int k = 0; k < nodeCount(); ++k)
            if (isSelected(k)) {
                setZ(k);
                interpolateAround(k);
            }
    } else {
        setZ(currentNode_);
        keys_[size_t(currentNode_)] = true;
        interpolateAround(currentNode_);
    }
    update();
    if (doEmit)
        timer_.start();
}

void PolarView::doSelectAll()
{
    std::fill(selected_.begin(), selected_.end(), true);
    update();
}

void PolarView::doDeselect()
{
    std::fill(selected_.begin(), selected_.end(), false);
    if (currentNode_ >= 0 && currentNode_ < int(selected_.size()))
        selected_[size_t(currentNode_)] = true;
    update();
}

// A new size discards all offsets, keys and the selection; nothing is carried over to the new
// grid. Only currNodeChanged is emitted here.
void PolarView::setGridSize(int sectors, int circles)
{
    if (sectors == grid_.sectors && circles == grid_.circles)
        return;
    grid_ = OffsetGrid(sectors, circles);
    resetNodes();
    update();
    emit currNodeChanged();
}

void PolarView::resetOffsets()
{
    if (!grid_.anyMoved())
        return;
    grid_ = OffsetGrid(grid_.sectors, grid_.circles);
    resetNodes();
    update();
    emit currNodeChanged();
}

void PolarView::setBackgroundColor(const QColor& colour)
{
    if (colour == background_)
        return;
    background_ = colour;
    update();
}

// Probes the table at each node's colour at lightness 0.5, for three models and six grid sizes,
// and keeps the grid with the largest displacement; on a tie the one with the smaller share of
// moved nodes wins. Lightness offsets stay 0. If no probe moves, it returns false and the view is
// unchanged.
bool PolarView::fitLUT(const Lut3D& lut)
{
    const int n = lut.geometry().size;
    if (n < 2 || lut.values().size() != size_t(3) * size_t(n) * size_t(n) * size_t(n))
        return false;
    float best = 0, bestShare = 0;
    int bestModel = 0;
    OffsetGrid bestGrid;
    for (int model : {4, 5, 1})
        for (int S : {6, 8, 12, 16, 20, 24}) {
            const int C = std::min(S, 12);
            // One over the number of distinct nodes, the centre counted once: 8 sectors and 8
            // circles give 1/57.
            const float w = 1.0f / float(S * (C - 1) + 1);
            OffsetGrid grid(S, C);
            float mx = 0, share = 0;
            for (int i = 0; i < S; ++i)
                for (int l = 0; l < C; ++l) {
                    if (l == 0 && i >= 1) {
                        grid.at(i, 0) = grid.at(0, 0);
                        continue;
                    }
                    const float a = float(i) * kTwoPi / float(S), u = float(l) / float(C - 1);
                    float in[3], out[3];
                    converter_.polarToRgb(model - 1, a, u, 0.5f, in);
                    for (float& v : in)
                        v /= 255;
                    lut.trilinear(in, out);
                    // Differences up to 0.002 per channel count as unchanged, so rounding in the
                    // table does not turn into tiny offsets.
                    if (std::fabs(out[0] - in[0]) <= 0.002f && std::fabs(out[1] - in[1]) <= 0.002f &&
                        std::fabs(out[2] - in[2]) <= 0.002f)
                        continue;
                    const PolarPoint p = converter_.rgbToPolar(model - 1, 255 * out[0], 255 * out[1], 255 * out[2]);
                    GridPoint& o = grid.at(i, l);
                    o.x = p.radius * std::cos(p.angle) - u * std::cos(a);
                    o.y = -p.radius * std::sin(p.angle) + u * std::sin(a);
                    mx = std::max(mx, o.x * o.x + o.y * o.y);
                    share += w;
                }
            if (mx != 0 && (mx > best || (mx == best && share < bestShare))) {
                best = mx, bestShare = share, bestModel = model;
                bestGrid = grid;
            }
        }
    if (!bestModel)
        return false;
    applyFittedGrid(bestModel, bestGrid);
    return true;
}

void PolarView::applyFittedGrid(int model, const OffsetGrid& grid)
{
    grid_ = grid;
    resetNodes();
    const int S = grid_.sectors, C = grid_.circles;
    for (int i = 0; i < S; ++i) {
        int b = 0;
        for (int j = 2; j < C; ++j) {
            // Tests whether node j - 1 lies on the line from the last key b to node j; if not, it
            // becomes a key and the new b. With x offsets 0, 0.1, 0.2, 0.2, circle 1 fits, but at
            // j = 3 the line predicts 0.133 for circle 2 instead of 0.2, so circle 2 becomes a
            // key. Offsets are not altered.
            const GridPoint vj = grid_.at(i, j), vb = grid_.at(i, b), mid = grid_.at(i, j - 1);
            const float t = 1.0f / float(j - b);
            const bool linear = std::fabs(mid.x - (vj.x - (vj.x - vb.x) * t)) <= 0.001f &&
                                std::fabs(mid.y - (vj.y - (vj.y - vb.y) * t)) <= 0.001f &&
                                std::fabs(mid.z - (vj.z - (vj.z - vb.z) * t)) <= 0.001f;
            if (!linear) {
                keys_[size_t(1 + (j - 2) * S + i)] = true;
                b = j - 1;
            }
        }
    }
    if (model >= 1 && model <= 7 && model != colorSpace_)
        setColorSpace(model);
    emit currNodeChanged();
    update();
}

void PolarView::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    update();
}

} // namespace Orvex::Document
