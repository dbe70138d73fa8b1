#pragma once
// The interface of every interactive tool that works on an image window. SnappingBase asks the
// window's snapping context for corrections and keeps the wheel nudge of a snapped axis;
// AbstractTool adds the operations through which the window attaches a tool, reports view changes
// and hands it pointer, wheel and key input, plus auto-scroll for drags that leave the viewport.
// A concrete tool derives QObject first and AbstractTool second.
//
// Handlers get positions in viewport pixels of the window's current viewport, Qt's buttons and
// modifiers, a handled flag (false on entry, set to consume the event) and the process clock in
// milliseconds. Every operation tolerates a detached tool (no window): snapping gives a zero
// correction, viewport accessors null, snap() and isActive() false.
//
// GUI thread only.

#include "foundation/PointT.h"
#include "foundation/RectT.h"
#include "foundation/SizeT.h"

#include <QBasicTimer>
#include <QPoint>

#include <functional>
#include <vector>

class QObject;
class QTabletEvent;

namespace Orvex::GPU {
class FastViewport;
class GPUWidget;
}

namespace Orvex::DataView {

class ImageWindow;
class Navigator;
class SnapContext;

// The pen record handed to pointer handlers; owned by the window and valid only during the call.
struct TabletState
{
    int z = 0;
    float pressure = 0.f;
    float tangentialPressure = 0.f;
    int xTilt = 0;
    int yTilt = 0;
    float rotation = 0.f;
    int device = 0;       // Qt's tablet device code
    int pointerType = 0;  // Qt's pointer type: 1 pen, 3 eraser

    static TabletState fromEvent(const QTabletEvent& event);
};

// Scrolling while a drag is outside the viewport.
struct AutoScroll
{
    QBasicTimer timer;
    int interval = 25;
    double stepX = 0.0;
    double stepY = 0.0;
    bool armed = true;  // a tool may clear it until the pointer has been inside once

    void setRunning(bool on, QObject* receiver);
    // Sets the steps from the pointer's distance outside the viewport; true while scrolling.
    bool check(QObject* receiver, ImageWindow* window, const QPoint& pointer);
    // One timer tick: moves the view, calls callback, stops at the image edge.
    void step(ImageWindow* window, const std::function<void()>& callback = {});
};

// Snap-kind bits of the snapping context.
namespace SnapKind {
constexpr int Image = 0x1;
constexpr int Grid = 0x2;
constexpr int Selection = 0x4;
constexpr int Guides = 0x8;
constexpr int Rects = 0x20;
constexpr int Points = 0x40;
constexpr int CentreLines = 0x80;
constexpr int ExtraPoints = 0x100;
constexpr int NoX = 0x200;
constexpr int NoY = 0x400;
} // namespace SnapKind

class SnappingBase
{
public:
    virtual ~SnappingBase();
    // True when the window's snapping context has an enabled target of this tool's kinds.
    virtual bool snap() const;
    virtual void snappingFlags(int& flags) const;
    int snappingFlags() const;

    void resetOffsets();
    // Corrections to add to the position(s); (0, 0) without a window.
    DPoint snapPoint(const DPoint& p);
    DPoint snapRect(double x1, double y1, double x2, double y2);
    DPoint snapPoints(const std::vector<DPoint>& points);
    void hideSnapMarker();
    void setSnapPoints(const std::vector<DPoint>& points);

    ImageWindow* snappingWindow() const { return snapWindow_; }

    int lockedX = 0;
    int lockedY = 0;
    double nudgeX = 0.0;  // image units, -5..5
    double nudgeY = 0.0;

protected:
    ImageWindow* snapWindow_ = nullptr;

private:
    DPoint applyNudge(const DPoint& correction);
    // Asks the window's context with this tool's kinds; stores the locks and applies the nudge.
    DPoint snapWith(const std::function<DPoint(SnapContext&, int*, int)>& ask);
};

class AbstractTool : public SnappingBase
{
public:
    AbstractTool();
    ~AbstractTool() override;

    virtual void attach(ImageWindow* window);
    virtual void detach();
    virtual void setTarget(Navigator* navigator);
    virtual void clearTarget();
    // Bit n: the tool works on viewport n of the window.
    virtual void modeFlags(int& flags) const;
    int modeFlags() const;
    virtual bool handlesSpaceKey() const;
    // 0 pointer over the viewport, 1 the tool regains the pointer or the view changed, 2 lost.
    virtual void UpdateCursor(int state) = 0;
    virtual void reserved();
    virtual void onModifiers(int index);
    virtual void onDeferredUpdate();
    virtual void onImageZoomed(double zoom);
    virtual void onViewportMoved(const DPoint& pivot);
    virtual void onViewportSized(const ISize& size);
    virtual void onNavigatorSized(const ISize& size);
    virtual void onOffsetChanged(const QPoint& pos);
    virtual void onLeave(const QPoint& pos);
    virtual void mousePressEvent(const QPoint& pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                                 Qt::MouseButton button, bool* handled, int time, const TabletState* tablet);
    virtual void mouseReleaseEvent(const QPoint& pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                                   Qt::MouseButton button, bool* handled, int time, const TabletState* tablet);
    virtual void mouseDoubleClickEvent(const QPoint& pos, Qt::MouseButtons buttons,
                                       Qt::KeyboardModifiers modifiers, Qt::MouseButton button, bool* handled,
                                       int time, const TabletState* tablet);
    virtual void mouseMoveEvent(const QPoint& pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                                bool* handled, int time, const TabletState* tablet);
    virtual void wheelEvent(const QPoint& pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, int delta,
                            int orientation, bool* handled, int time);
    virtual void keyPressEvent(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat, bool* handled, int time);
    virtual void keyReleaseEvent(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat, bool* handled, int time);

    // Wheel nudge of a point snapped on exactly one axis (120 per notch).
    void wheelZoomStep(int delta);
    GPU::FastViewport* activeViewport() const;
    GPU::FastViewport* currentViewport() const;
    bool isActive() const;
    // The common start of UpdateCursor: null when nothing is to be set (state 0 while the tool is
    // not active, no window or GPU widget); state 2 restores the saved cursor and gives null.
    GPU::GPUWidget* cursorTarget(int state) const;

    ImageWindow* window() const { return window_; }
    Navigator* target() const { return target_; }
    // The thumbnail viewport of the navigator held as target (a tool may draw there), or null.
    GPU::FastViewport* targetViewport() const;

    AutoScroll autoScroll;

protected:
    Navigator* target_ = nullptr;
    ImageWindow* window_ = nullptr;
};

// The window's second interface: notifications and keys the tool left go to the filter.
class AbstractFilter
{
public:
    virtual ~AbstractFilter();
    virtual void attach(ImageWindow* window);
    virtual void detach();
    virtual void setTarget(Navigator* navigator);
    virtual void clearTarget();
    virtual void UpdateCursor(int state);
    virtual void reserved();
    virtual void onViewIndexChanged(int index);
    virtual void onDeferredUpdate();
    virtual void onImageZoomed(double zoom);
    virtual void onViewportMoved(const DPoint& pivot);
    virtual void onViewportSized(const ISize& size);
    virtual void onNavigatorSized(const ISize& size);
    virtual void keyPressEvent(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat, bool* handled, int time);
    virtual void keyReleaseEvent(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat, bool* handled, int time);

    GPU::FastViewport* mainViewport() const;
    ImageWindow* window() const { return window_; }
    Navigator* target() const { return target_; }

protected:
    ImageWindow* window_ = nullptr;
    Navigator* target_ = nullptr;
};

} // namespace Orvex::DataView
