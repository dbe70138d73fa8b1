/*
 * Draws the frames once in the constructor as shapes of a single decoration, then animates by
 * switching which shape is visible. attach connects the decoration to a viewport, start shows the
 * first frame and runs the timer, and each timeout goes through nextFrame until the ticks run out.
 * Shape ids start at 1, so shown_ can use 0 for hidden.
 */
#include "app/print/PrintAnimation.h"

#include "app/print/PrintPreview.h"
#include "gpu/viewport/FastViewport.h"

#include <QImage>
#include <QPainter>

namespace Orvex {

namespace {

// Frame i: a sheet coming out of a printer, and a turning arc.
QImage animationFrame(int i)
{
    QImage image(48, 48, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(190, 190, 190, 230));
    p.drawRoundedRect(QRectF(4, 18, 40, 18), 4, 4);
    // The sheet grows from 2 pixels in frame 0 to 14 in frame 21, the last.
    const double out = 2 + 12.0 * (i % PrintAnimation::kFrames) / (PrintAnimation::kFrames - 1);
    p.setBrush(Qt::white);
    p.setPen(QPen(QColor(120, 120, 120), 1));
    p.drawRect(QRectF(12, 30, 24, out));
    p.setPen(QPen(QColor(80, 160, 255), 3));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, counterclockwise, so the negative start
    // turns the 270 degree arc clockwise from frame to frame.
    p.drawArc(QRectF(16, 2, 16, 14), int(-i * 360.0 / PrintAnimation::kFrames * 16), 270 * 16);
    return image;
}

} // namespace

PrintAnimation::PrintAnimation(QObject* parent) : QObject(parent)
{
    decoration_.Reset(2, 1.0f, false, 2);
    for (int i = 0; i < kFrames; ++i) {
        const QImage frame = animationFrame(i);
        decoration_.AddImage(PrintPreview::pyramidFromImage(frame), IRect(0, 0, frame.width(), frame.height()),
                             DPoint(0, 0), false, i + 1);
        frameSize_ = frame.size();
    }
    decoration_.Refresh();
    timer_.setSingleShot(false);
    timer_.setInterval(50);
    connect(&timer_, &QTimer::timeout, this, [this] { nextFrame(true); });
}

PrintAnimation::~PrintAnimation()
{
    // The viewport holds a pointer to decoration_, so it is disconnected before the member is
    // destroyed.
    detach();
}

void PrintAnimation::attach(GPU::FastViewport* viewport)
{
    detach();
    viewport_ = viewport;
    if (viewport_)
        viewport_->connectDecoration(&decoration_);
}

void PrintAnimation::detach()
{
    stop();
    if (viewport_)
        viewport_->disconnectDecoration(&decoration_);
    viewport_ = nullptr;
}

void PrintAnimation::start()
{
    // Hides whatever frame an earlier run left, as nextFrame hides only the direct predecessor.
    stop();
    ticks_ = 0;
    visible_ = true;
    decoration_.SetVisible(true);
    timer_.start();
    nextFrame(false);
}

void PrintAnimation::stop()
{
    timer_.stop();
    visible_ = false;
    decoration_.SetVisible(false);
    decoration_.BeginUpdate();
    for (int i = 1; i <= kFrames; ++i)
        decoration_.SetShapeVisible(i, false);
    decoration_.EndUpdate();
    shown_ = 0;
}

void PrintAnimation::nextFrame(bool fromTimer)
{
    if (!visible_)
        return;
    // Ticks are counted before the viewport is checked, so a run also ends when the viewport has
    // gone. Tick 43 shows frame 22 and tick 44 stops.
    if (fromTimer && ++ticks_ >= kTicks) {
        stop();
        return;
    }
    if (!viewport_)
        return;
    const ISize view = viewport_->viewportSize();
    decoration_.BeginUpdate();
    decoration_.SetTransform(DAffineTransform::translation(view.width - frameSize_.width(), view.height - frameSize_.height()));
    // At tick 22 this hides shape 22 and the next lines show shape 1 again.
    if (ticks_ > 0)
        decoration_.SetShapeVisible((ticks_ - 1) % kFrames + 1, false);
    shown_ = ticks_ % kFrames + 1;
    decoration_.SetShapeVisible(shown_, true);
    decoration_.EndUpdate();
}

} // namespace Orvex
