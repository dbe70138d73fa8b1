#pragma once
// ZoomTool: a click zooms in one step about the clicked point (Alt: out), a drag of more than 20
// pixels draws a rectangle that the release fits into the viewport, holding the button for half a
// second glides the zoom about the pressed point, and with Ctrl held the tool pans like the hand
// tool. GUI thread only.

#include "gpu/decoration/Decoration.h"
#include "view/AbstractTool.h"

#include <QCursor>
#include <QObject>
#include <QTimer>

namespace Orvex::DataView {

class ZoomTool : public QObject, public AbstractTool
{
public:
    ZoomTool();
    ~ZoomTool() override;

    void attach(ImageWindow* window) override;
    void detach() override;
    void modeFlags(int& flags) const override { flags = 3; }
    using AbstractTool::modeFlags;
    void UpdateCursor(int state) override;
    void onImageZoomed(double zoom) override;
    void mousePressEvent(const QPoint& pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                         Qt::MouseButton button, bool* handled, int time, const TabletState* tablet) override;
    void mouseReleaseEvent(const QPoint& pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                           Qt::MouseButton button, bool* handled, int time, const TabletState* tablet) override;
    void mouseDoubleClickEvent(const QPoint& pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                               Qt::MouseButton button, bool* handled, int time, const TabletState* tablet) override;
    void mouseMoveEvent(const QPoint& pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, bool* handled,
                        int time, const TabletState* tablet) override;
    void wheelEvent(const QPoint& pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, int delta,
                    int orientation, bool* handled, int time) override;
    void keyPressEvent(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat, bool* handled, int time) override;
    void keyReleaseEvent(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat, bool* handled, int time) override;

    void onHoldTimeout();
    void onZoomTimer();
    bool pressed() const { return pressed_; }
    bool rectangleShown() const;
    bool zoomTimerRunning() const { return zoomTimer_.isActive(); }
    // A press's half second before the glide still running.
    bool holdPending() const { return holdTimer_.isActive(); }
    const char* cursorName() const { return cursorName_; }
    GPU::Decoration& rectangle() { return rect_; }

private:
    void setCursorPicture(const char* name, const QCursor& cursor);
    void startPanUnderPointer();

    bool pressed_ = false;
    bool zoomOut_ = false;
    bool panArmed_ = false;
    bool panning_ = false;
    QPoint last_;
    IRect panStart_;
    DPoint start_;
    double pressZoom_ = 1.0;
    DPoint pressPivot_;
    DPoint pressImage_;
    GPU::Decoration rect_;
    GPU::FastViewport* rectViewport_ = nullptr;
    IRect rectArea_;
    bool rectShown_ = false;
    QTimer zoomTimer_;
    QTimer holdTimer_;  // the half second a press is held before the glide
    QCursor zoomNone_, zoomIn_, zoomOutCursor_, handOpen_, handClose_;
    const char* cursorName_ = "";
};

} // namespace Orvex::DataView
