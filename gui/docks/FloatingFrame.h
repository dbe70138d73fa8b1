#pragma once

#include <QPoint>
#include <QRect>

#include <functional>
#include <optional>

class QEvent;
class QLayout;
class QObject;
class QWidget;

// The pieces that the frameless floating windows of the dock framework (the floating dock and the
// LUT editor's window) share: edge zones and resize cursors, one resize step with the pointer
// kept on a clamped edge, fitting the window to its layout, the style's window mask, the shadow
// window that stands behind, and handing context-menu and status-tip events to the owner.
// Edges are bits: 1 left, 2 top, 4 right, 8 bottom. GUI thread only.

namespace Orvex::GUI {
class LineDock;
}

namespace Orvex::GUI::FloatingFrame {

// Width of each edge's hit zone, counted inwards from the outermost pixel.
struct EdgeZones {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// Edges under the local point: corners (10 pixels along both edges) win when the window is
// resizable both ways; an axis whose minimum, size and maximum agree has no zones.
int edgesAt(const QWidget& window, const QPoint& p, const EdgeZones& zones);

// Shows the resize cursor for `edges` (0 unsets it); `shown` keeps the edges of the current
// cursor. True when a resize cursor was set.
bool setEdgeCursor(QWidget& window, int& shown, int edges);

// Unsets the resize cursor when one is shown.
void clearEdgeCursor(QWidget& window, int& shown);

// A hover over the window with `edges` under the pointer: shows their cursor and accepts the
// event. True when the window handled it (a cursor set or still shown); else the dock base should.
bool hoverEdges(QWidget& window, int& shown, int edges, QEvent* event);
// The pointer left the window: the resize cursor goes unless the window is being moved or resized.
void leaveEdges(QWidget& window, int& shown, bool busy);

// What a left press on an item of the window starts: a resize when it lies in an edge zone of
// a panel group (edgesAt takes the screen position), a move on a group's title or a palette's
// handle, else nothing. A group's highlight ends with any press.
struct PanelPress {
    int edges = 0;
    bool move = false;
};
PanelPress panelPress(QObject* watched, const QPoint& globalPos, const std::function<int(const QPoint&)>& edgesAt);

struct ResizeStep {
    QRect geometry;    // the window's new geometry
    QPoint correction; // how far the pointer must go to stay on an edge a limit stopped
};
// The pointer moved by `delta` while `edges` are dragged; sizes stay within the window's limits.
ResizeStep resizeStep(const QWidget& window, int edges, const QPoint& delta);
// Applies that step to a floating line dock whose pointer stands at `globalPos`: the pointer is
// put back onto an edge a limit stopped (globalPos follows), and the dock's layout learns which
// sides the user changed, so that it keeps the new size instead of fitting its contents again.
void resizeBy(LineDock& dock, int edges, QPoint& globalPos, const QPoint& delta);

// Minimum and maximum from the layout plus margins; the height follows the layout's hint up to
// nine tenths of the screen. Nothing while the window is hidden.
void fitToLayout(QWidget& window, const QLayout& layout);

// The style's window mask for `rect` (none when the style gives an empty one).
void applyStyleMask(QWidget& window, const QRect& rect);

// The shadow window around the window's frame, out by the shadow's contents margins.
void placeShadow(const QWidget& window);
void showShadow(const QWidget& window, bool visible);
// Detaches the shadow window (the window's parent) before the window goes: the window moves to
// the shadow's parent and the shadow is deleted later.
void releaseShadow(QWidget& window);

// Context-menu and status-tip events go to the owner (the parent behind the shadow window); the
// result is whether it accepted them. Empty for every other event.
std::optional<bool> passToOwner(QWidget& window, QEvent* event);

} // namespace Orvex::GUI::FloatingFrame
