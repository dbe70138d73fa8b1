#pragma once
// The printing animation: 22 frames shown in turn at the bottom-right corner of the image
// window's viewport while a print starts, twice round (44 ticks of 50 ms), then hidden. A resize
// or zoom of the view moves the current frame without advancing it. GUI thread.

#include "gpu/decoration/Decoration.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QTimer>

namespace Orvex::GPU {
class FastViewport;
}

namespace Orvex {

class PrintAnimation : public QObject
{
    Q_OBJECT
public:
    static constexpr int kFrames = 22;
    static constexpr int kTicks = 44;

    explicit PrintAnimation(QObject* parent = nullptr);
    ~PrintAnimation() override;

    void attach(GPU::FastViewport* viewport);
    void detach();
    void start();
    bool isRunning() const { return timer_.isActive(); }
    int ticks() const { return ticks_; }
    // The shown frame (1 to 22), 0 while hidden.
    int shownFrame() const { return shown_; }
    GPU::Decoration& decoration() { return decoration_; }

public slots:
    void stop();
    // Redraws the current frame at the viewport's corner; from the timer it advances first.
    void nextFrame(bool fromTimer = false);

private:
    GPU::Decoration decoration_;
    QTimer timer_;
    QPointer<GPU::FastViewport> viewport_;
    int ticks_ = 0;
    int shown_ = 0;
    bool visible_ = false;
    QSize frameSize_;
};

} // namespace Orvex
