#pragma once
// SetOriginTool: moves the rulers' origin. The corner widget engages it as the window's secondary
// tool on a press and forwards the drag; the tool draws a cross-hair through the pointer (Ctrl:
// whole tens of image pixels, Alt: no snapping), shows the coordinates in the pointer-information
// panel, and on a release inside the viewport makes the pointed image position the new origin.
// GUI thread only.

#include "gpu/decoration/Decoration.h"
#include "view/AbstractTool.h"

namespace Orvex::DataView {

class SnapContext;

class SetOriginTool : public AbstractTool
{
public:
    SetOriginTool();
    ~SetOriginTool() override;

    void setContext(SnapContext* context) { context_ = context; }
    void snappingFlags(int& flags) const override { flags = 0x8f; }
    using SnappingBase::snappingFlags;
    void modeFlags(int& flags) const override { flags = 3; }
    using AbstractTool::modeFlags;
    void attach(ImageWindow* window) override;
    void detach() override;
    void UpdateCursor(int) override {}
    void mousePressEvent(const QPoint& pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                         Qt::MouseButton button, bool* handled, int time, const TabletState* tablet) override;
    void mouseReleaseEvent(const QPoint& pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                           Qt::MouseButton button, bool* handled, int time, const TabletState* tablet) override;
    void mouseMoveEvent(const QPoint& pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, bool* handled,
                        int time, const TabletState* tablet) override;
    void wheelEvent(const QPoint& pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, int delta,
                    int orientation, bool* handled, int time) override;
    void keyPressEvent(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat, bool* handled, int time) override;
    void keyReleaseEvent(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat, bool* handled, int time) override;

    void attachMarker();
    bool dragging() const { return dragging_; }
    GPU::Decoration& crossHair() { return cross_; }

private:
    // The image point for a pointer position under the modifiers (tens with Ctrl, snapped unless Alt).
    DPoint targetImagePoint(const QPoint& p, Qt::KeyboardModifiers modifiers);

    GPU::Decoration cross_;
    int markerViewport_ = 2;
    SnapContext* context_ = nullptr;
    QPoint last_;
    bool dragging_ = false;
};

} // namespace Orvex::DataView
