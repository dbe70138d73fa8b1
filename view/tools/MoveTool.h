#pragma once
// MoveTool: the hand tool. A left drag pans the view. With Ctrl held it zooms in, with Alt out:
// a click steps the zoom along the zoom-step table about the clicked point, and holding the
// button for half a second glides the zoom about the pressed point until the release. The image
// window embeds one as the temporary tool of the space key; palettes offer it as "Hand Tool".
//
// GUI thread only.

#include "view/AbstractTool.h"

#include <QCursor>
#include <QObject>
#include <QTimer>

namespace Orvex::DataView {

class MoveTool : public QObject, public AbstractTool
{
public:
    MoveTool();
    ~MoveTool() override;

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

    int zoomMode() const { return zoomMode_; }
    bool dragging() const { return dragging_; }
    bool zoomTimerRunning() const { return zoomTimer_.isActive(); }
    // A zoom press's half second before the glide still running.
    bool holdPending() const { return holdTimer_.isActive(); }
    // The picture name of the cursor last set ("HandOpen.png", ...), empty before the first.
    const char* cursorName() const { return cursorName_; }

private:
    void zoomStep();
    void setCursorPicture(const char* name, const QCursor& cursor);

    int zoomMode_ = 0;
    bool dragging_ = false;
    QPoint last_;
    QPoint pressPos_;
    DPoint pressPivot_;
    IRect pressVisible_;
    DPoint zoomPress_;
    double zoomAtPress_ = 1.0;
    DPoint zoomPivot_;
    DPoint anchor_;
    QTimer zoomTimer_;
    QTimer holdTimer_;  // the half second a zoom press is held before the glide
    QCursor handOpen_, handClose_, zoomNone_, zoomIn_, zoomOut_;
    const char* cursorName_ = "";
};

// The visible image rectangle of the window with each coordinate truncated.
IRect truncatedVisibleRect(const ImageWindow* window);

} // namespace Orvex::DataView
