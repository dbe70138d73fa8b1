#pragma once
// GuideTool: creates guides. A ruler engages it as the window's secondary tool for one drag: the
// press makes a new horizontal (top ruler) or vertical (left ruler) guide under the pointer, the
// drag moves it across (Ctrl: whole tens of image pixels; Alt: no snapping; Alt+Shift: neither),
// and the release adds it to the snapping context's guide list as one undo step "New Guidelines".
// Abstract: the owner decides how a change becomes an undo step (commitGuides) and whether guides
// may be edited now (canEditGuides). GUI thread only.

#include "gpu/decoration/Decoration.h"
#include "view/AbstractTool.h"
#include "view/SnapContext.h"

#include <QObject>

namespace Orvex::DataView {

class GuideTool : public QObject, public AbstractTool
{
public:
    explicit GuideTool(bool rulerMode);
    ~GuideTool() override;

    virtual bool canEditGuides();
    // Records the snapping context's current guide list as one undo step with the name.
    virtual void commitGuides(const QString& undoName) = 0;

    void snappingFlags(int& flags) const override;
    using SnappingBase::snappingFlags;
    void attach(ImageWindow* window) override;
    void detach() override;
    void UpdateCursor(int state) override;
    void mousePressEvent(const QPoint& pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                         Qt::MouseButton button, bool* handled, int time, const TabletState* tablet) override;
    void mouseReleaseEvent(const QPoint& pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                           Qt::MouseButton button, bool* handled, int time, const TabletState* tablet) override;
    void mouseDoubleClickEvent(const QPoint&, Qt::MouseButtons, Qt::KeyboardModifiers, Qt::MouseButton, bool*, int,
                               const TabletState*) override
    {
    }
    void mouseMoveEvent(const QPoint& pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, bool* handled,
                        int time, const TabletState* tablet) override;
    void wheelEvent(const QPoint& pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, int delta,
                    int orientation, bool* handled, int time) override;
    void keyPressEvent(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat, bool* handled, int time) override;
    void keyReleaseEvent(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat, bool* handled, int time) override;

    bool rulerMode() const { return rulerMode_; }
    bool dragging() const { return dragging_; }
    GPU::FastViewport* viewport() const { return viewport_; }
    // The guide under the pointer (-1 none), taken at the last press or move without a drag;
    // forgotten whenever the snapping context's guide list is replaced or changed.
    int hoveredGuide() const { return hovered_; }
    void clearHover() { hovered_ = -1; }
    void setHoveredGuide(int index) { hovered_ = index; }
    // The first shown guide within 5 screen pixels of the viewport point, else -1.
    int guideAt(const QPoint& pos) const;
    const GuideRec& workingGuide() const { return working_; }
    GPU::Decoration& guideLine() { return line_; }

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void dragTo(const QPoint& pos, Qt::KeyboardModifiers modifiers);
    void endOperation();
    QPoint pointerInViewport() const;

    bool rulerMode_;
    GPU::FastViewport* viewport_ = nullptr;
    bool dragging_ = false;
    QPoint pressRef_;
    GuideRec initial_;
    GuideRec working_;
    bool active_ = false;
    int hovered_ = -1;
    GPU::Decoration line_;
};

} // namespace Orvex::DataView
