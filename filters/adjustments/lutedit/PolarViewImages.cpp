// PolarView's pictures: the wheel, the image's colour scatter and the source they come from, each
// in a render slot with its own worker thread, and the paint routine that draws them under the
// grid with the pointer feedback (where the colour under the pointer moves).

#include "filters/adjustments/lutedit/PolarView.h"

#include "algorithms/resampling/Resample.h"
#include "gui/styles/UiScale.h"
#include "storage/ChannelId.h"
#include "storage/DataChannel.h"

#include <QCursor>
#include <QMetaObject>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace Orvex::Document {

namespace {

constexpr float kTwoPi = 6.28318530717959f;
// Sources above this many pixels are reduced to about 2^20 for the scatter.
constexpr double kSourceLimit = 1572864;

} // namespace

PolarView::~PolarView()
{
    // The source goes first because its worker starts the scatter; once it is joined, no new
    // scatter can come from there. scatterRestart_ must not be held while waiting: prepareSource
    // takes that lock near its end, so the join would deadlock.
    stopSlot(source_);
    {
        const std::lock_guard<std::mutex> lock(scatterRestart_);
        stopScatter();
    }
    stopSlot(wheel_);
}

// x2 and y2 are the last pixels inside the target, as QRect::right() and bottom() give them, hence
// the + 1: left 10 and right 109 make a width of 100.
void PolarView::drawImageInRect(QPainter& painter, const QImage& image, int x, int y, int x2, int y2)
{
    painter.drawImage(QRect(x, y, x2 - x + 1, y2 - y + 1), image);
}

// Cancels the worker and blocks until it has returned, so that the slot's image can then be
// replaced. The flag is cleared after the join, because a worker near its end may still set it.
void PolarView::stopSlot(RenderSlot& slot)
{
    if (slot.worker.joinable()) {
        slot.progress.Cancel();
        slot.worker.join();
    }
    slot.ready = false;
}

void PolarView::startSlot(RenderSlot& slot, void (PolarView::*body)())
{
    // A finished worker is still joinable, and assigning over a joinable std::thread ends the
    // program. This waits without cancelling; to drop a running job, call stopSlot first.
    if (slot.worker.joinable())
        slot.worker.join();
    // Here, not in the worker: a stop that comes before the worker runs must still cancel it.
    slot.progress.Reset();
    slot.worker = std::thread([this, body] { (this->*body)(); });
}

void PolarView::setColorSpace(int model)
{
    // Models are numbered 1 to 7 here, while the converter is given 0 to 6; other values are
    // ignored.
    if (model == colorSpace_ || model < 1 || model > 7)
        return;
    stopSlot(wheel_);
    // Set before both restarts, as a render reads the model once, when it begins.
    colorSpace_ = model;
    startSlot(wheel_, &PolarView::renderWheel);
    restartScatter();
    update();
}

void PolarView::restartScatter()
{
    const std::lock_guard<std::mutex> lock(scatterRestart_);
    stopScatter();
    if (source_.ready)
        startSlot(scatter_, &PolarView::renderScatter);
}

void PolarView::setImage(const DataStorage::PixelPlane& plane)
{
    // prepareSource reads sourcePlane_ by reference, so its worker must be gone before the plane
    // is replaced. The old scatter stays up until the new source takes its place.
    stopSlot(source_);
    sourcePlane_ = plane;
    startSlot(source_, &PolarView::prepareSource);
}

void PolarView::renderWheel()
{
    const int index = colorSpace_ - 1;
    QImage image;
    if (!converter_.drawWheel(index, kImageRadius, kImageMargin, PolarGrid::kColourRadius, image, &wheel_.progress))
        return;
    // The image is stored before the flag, so the paint routine, which tests the flag first, never
    // meets a half-written one.
    wheel_.image = image;
    wheel_.ready = true;
    // Widgets may be updated on the GUI thread only, so the repaint is queued to it; Qt drops the
    // call if the view is destroyed first.
    QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection);
}

void PolarView::renderScatter()
{
    if (!source_.ready)
        return;
    const int index = colorSpace_ - 1;
    QImage image;
    // source_.image is read without a lock. That holds because prepareSource stops this worker
    // before it replaces the image.
    if (!converter_.drawScatter(index, kImageRadius, kImageMargin, PolarGrid::kColourRadius, image, source_.image,
                                &scatter_.progress))
        return;
    scatter_.image = image;
    scatter_.ready = true;
    QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection);
}

// Big images are reduced first: the scatter needs the spread of colours, not every pixel.
void PolarView::prepareSource()
{
    const DataStorage::PixelPlane& plane = sourcePlane_;
    const double pixels = double(plane.width()) * double(plane.height());
    if (pixels <= 0)
        return;
    QImage image;
    if (pixels < kSourceLimit + 1) {
        if (!DataStorage::PixelPlane::makeQImage(image, DataStorage::ProfilePtr(), plane, true))
            return;
    } else {
        // One factor for both sides keeps the proportions: 6000 x 4000 pixels give e = 0.209 and a
        // size of 1254 x 836, or 1,048,344 pixels. The lower bound of 1 keeps very thin images
        // from rounding to nothing.
        const double e = std::sqrt(1048576.0 / pixels);
        const ISize size(std::max(1, int(std::round(plane.width() * e))), std::max(1, int(std::round(plane.height() * e))));
        DataStorage::PixelPlane small(plane.pixelFormat(~0u), size, plane.profile());
        for (DataStorage::ChannelIdIterator it(plane.channelMask(~0u)); !it.atEnd(); ++it)
            if (!resampleRect(*small.channelRW(*it), *plane.channel(*it), small.rect(), plane.rect(), &source_.progress))
                return;
        if (source_.progress.IsCanceled() || !DataStorage::PixelPlane::makeQImage(image, DataStorage::ProfilePtr(), small, true))
            return;
    }
    if (source_.progress.IsCanceled())
        return;
    // A cancel that arrives after the last check still lets a scatter start, so whoever shuts down
    // has to stop the scatter after the source.
    const std::lock_guard<std::mutex> lock(scatterRestart_);
    // A running scatter reads source_.image and must end before it changes. restartScatter cannot
    // be used here: it would lock the same non-recursive mutex again.
    stopScatter();
    source_.image = image;
    source_.ready = true;
    startSlot(scatter_, &PolarView::renderScatter);
}

void PolarView::showColorMarker(const QColor& colour, bool select)
{
    const Geometry g = geometry();
    const PolarPoint p = converter_.rgbToPolar(colorSpace_ - 1, float(colour.red()), float(colour.green()), float(colour.blue()));
    const double r = double(p.radius) * PolarGrid::kColourRadius * g.radius;
    const QPoint at(int(g.cx + std::cos(p.angle) * r), int(g.cy - std::sin(p.angle) * r));
    if (at != marker_) {
        marker_ = at;
        update();
    }
    if (!select)
        return;
    const int S = grid_.sectors, C = grid_.circles;
    // Colours beyond full saturation (Lab, HSI) pick the outermost circle.
    const int circle = std::min(C - 1, int(std::floor((C - 1) * PolarGrid::kColourRadius * p.radius + 0.5f)));
    // Rounds to the nearest sector and wraps at both ends. With 12 sectors an angle of -pi/2 gives
    // f = -3, sector -3 and, after adding 12, sector 9; on circle 2 that is node 1 + 12 + 9 = 22.
    const float f = S * p.angle / kTwoPi;
    const int sector = int(f < 0 ? f - 0.5f : f + 0.5f) % S;
    setCurrentNode(circle <= 0 ? 0 : 1 + (circle - 1) * S + (sector + S) % S);
}

void PolarView::hideColorMarker()
{
    // The null point (0, 0) stands for no marker, here and in drawPointer.
    if (marker_.isNull())
        return;
    marker_ = QPoint();
    update();
}

void PolarView::leaveEvent(QEvent* event)
{
    QFrame::leaveEvent(event);
    marker_ = QPoint();
    update();
}

void PolarView::paintEvent(QPaintEvent* event)
{
    if (frameWidth() > 0)
        QFrame::paintEvent(event);
    const int f = frameWidth();
    if (width() - 2 * f < f || height() - 2 * f < f)
        return;
    QPainter painter(this);
    const Geometry g = geometry();
    painter.fillRect(contentsRect(), background_.isValid() ? background_ : QColor(136, 136, 136));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (wheel_.ready) {
        const QRect& q = g.square;
        drawImageInRect(painter, wheel_.image, q.left(), q.top(), q.right(), q.bottom());
        if (scatter_.ready)
            drawImageInRect(painter, scatter_.image, q.left(), q.top(), q.right(), q.bottom());
    } else if (!wheel_.worker.joinable()) {
        // No worker means that no render was started since construction or the last stop, so the
        // wheel is made on demand. A joinable one queues a repaint itself when its picture is
        // ready.
        startSlot(wheel_, &PolarView::renderWheel);
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::yellow, 1, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setOpacity(0.4);
    const double rs = PolarGrid::kColourRadius * g.radius;
    painter.drawEllipse(QPointF(g.cx, g.cy), rs, rs);
    painter.setOpacity(1);
    const int S = grid_.sectors, C = grid_.circles;
    const auto node = [&](int s, int c) { return c == 0 ? 0 : 1 + (c - 1) * S + s; };
    QPen black(Qt::black);
    black.setCosmetic(true);
    painter.setPen(black);
    painter.setRenderHint(QPainter::Antialiasing, false);
    std::vector<QLineF> lines;
    // Each node outside the centre adds its line inwards and its line to the next sector; % S
    // closes the ring. With 12 sectors and 7 circles that makes 144 lines.
    for (int c = 1; c < C; ++c)
        for (int s = 0; s < S; ++s) {
            lines.emplace_back(nodePosition(node(s, c - 1)), nodePosition(node(s, c)));
            lines.emplace_back(nodePosition(node(s, c)), nodePosition(node((s + 1) % S, c)));
        }
    painter.drawLines(lines.data(), int(lines.size()));
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(Qt::black, 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    for (int n = 0; n < nodeCount(); ++n) {
        int s, c;
        cellOf(n, s, c);
        // Lightness offsets of -1 to 1 become greys of 0 to 255; a node without an offset gets
        // 127.5, rounded to 128.
        const double z = (grid_.at(s, c).z + 1) * 0.5 * 255;
        const int grey = std::clamp(int(z + 0.5), 0, 255);
        painter.setBrush(QColor(grey, grey, grey));
        painter.drawRect(nodeRect(n).adjusted(0, 0, -1, -1));
    }
    painter.setPen(QPen(Qt::white, 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    // A second pass, so that no node box covers a selection frame.
    for (int n = 0; n < nodeCount(); ++n)
        if (isSelected(n)) {
            const int h = int(std::round(Style::uiScale() * (isKeyNode(n) ? 8 : 6)));
            const QPointF p = nodePosition(n);
            painter.drawRect(QRect(QPoint(int(p.x()) - h, int(p.y()) - h), QPoint(int(p.x()) + h - 1, int(p.y()) + h - 1)));
        }
    drawPointer(painter, g);
}

// A cross where the pointer (or the eyedropper's marker) is, and an arrow to where its colour goes.
void PolarView::drawPointer(QPainter& painter, const Geometry& g)
{
    QPointF p = mapFromGlobal(QCursor::pos());
    if (!contentsRect().contains(p.toPoint()) && !marker_.isNull())
        p = marker_;
    if (!contentsRect().contains(p.toPoint()))
        return;
    QPointF start, end;
    // During a drag the arrow runs from the node's rest place to where it is now, whatever colour
    // lies under the pointer.
    if (dragNode_ >= 0) {
        int s, c;
        cellOf(dragNode_, s, c);
        float rx, ry;
        grid_.restPoint(s, c, rx, ry);
        start = QPointF(g.cx + g.radius * rx, g.cy + g.radius * ry);
        end = nodePosition(dragNode_);
    } else {
        if (!g.square.contains(p.toPoint()) || g.radius <= 0)
            return;
        start = p + QPointF(0.5, 0.5);
        float dx, dy;
        // The grid works in units of the wheel radius around the centre, with y downwards, so the
        // point is scaled on the way in and back on the way out. A result of (0, 0) leaves end at
        // start, which draws no arrow.
        PolarGrid::displacedPoint(grid_, float((start.x() - g.cx) / g.radius), float((start.y() - g.cy) / g.radius), dx, dy);
        end = dx == 0 && dy == 0 ? start : QPointF(g.cx + g.radius * dx, g.cy + g.radius * dy);
    }
    if (start.isNull())
        return;
    const double L = 5 * Style::uiScale();
    std::vector<QLineF> lines{{start - QPointF(L, L), start + QPointF(L, L)},
                              {QPointF(start.x() + L, start.y() - L), QPointF(start.x() - L, start.y() + L)}};
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawLines(lines.data(), int(lines.size()));
    if (end != start) {
        const QPointF d = end - start;
        const double len = std::hypot(d.x(), d.y());
        // u points along the arrow, n across it with length L, and b lies 2L back from the tip.
        // With L = 5, an arrow from (60, 50) to (100, 50) gets barbs to (90, 45) and (90, 55). The
        // test above keeps len from being zero.
        const QPointF u = d / len, n(-u.y() * L, u.x() * L), b = end - 2 * L * u;
        lines.emplace_back(start, end);
        lines.emplace_back(end, b - n);
        lines.emplace_back(end, b + n);
    }
    painter.setPen(QPen(Qt::white, 1.4, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawLines(lines.data(), int(lines.size()));
}

} // namespace Orvex::Document
