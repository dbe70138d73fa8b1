/*
 * Turns mouse and key input over an image into pen events for the retouching filter and draws the
 * brush outline, cross and source marker at the pointer. A stroke runs from a press or join
 * through moves to a release, each posted through send with an earlier point as data, while
 * pressed marks it as open. Tools that need a source also use Alt to pick one and Ctrl to switch
 * the filter to its restore mode. The source, the anchor and the mode live in the filter, the
 * stroke's points here.
 */
#include "filters/retouch/PenTool.h"

#include "filters/retouch/Pentimore.h"

#include "filters/retouch/detail/ToolDecorations.h"
#include "gpu/viewport/FastViewport.h"
#include "gui/docks/OrvexMessageBox.h"
#include "storage/ChannelId.h"
#include "view/ImageWindow.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDebug>
#include <QPointF>

#include <algorithm>
#include <cmath>

namespace Orvex::Document::Filters {

namespace {

// Radians per degree.
constexpr double kDegree = 0.017453292519943295;

QString trBrushes(const char* text) { return QCoreApplication::translate("Brushes", text); }

using Detail::connectTo;
using Detail::disconnectFrom;
using Detail::initToolDecoration;

} // namespace

// The last argument of each Add call is the shape's id, which updateOutline and setSourceMarker
// use later: in the outline 2 and 3 are the inner and outer ellipse, 4 and 5 the inner and outer
// rectangle.
PenTool::PenTool()
{
    initToolDecoration(outline);
    initToolDecoration(cross);
    initToolDecoration(sourceMarker);
    const DPoint crossLines[4] = {DPoint(-3, 0), DPoint(4, 0), DPoint(0, -3), DPoint(0, 4)};
    cross.AddLines(crossLines, 4, true, 1);
    const DPoint markerLines[4] = {DPoint(-9, 0), DPoint(10, 0), DPoint(0, -9), DPoint(0, 10)};
    sourceMarker.AddLines(markerLines, 4, true, 1);
    sourceMarker.AddPie(DPoint(0, 0), 9, 1, 0, 2 * M_PI, false, true, 2);
    outline.AddPie(DPoint(0, 0), 1, 1, 0, 2 * M_PI, false, false, 2);
    outline.AddPie(DPoint(0, 0), 1, 1, 0, 2 * M_PI, false, false, 3);
    outline.AddArea(0, 0, 1, 1, false, false, 4);
    outline.AddArea(0, 0, 1, 1, false, false, 5);
}

// In a destructor the call reaches this class's detach, not an override in a derived tool.
PenTool::~PenTool()
{
    if (window_)
        detach();
}

// The gate of the mouse handlers: once it returns true, filter_ and window_ are set and the image
// is not empty.
bool PenTool::acts(Qt::MouseButton button) const
{
    if (button != Qt::LeftButton || !filter_ || !window_)
        return false;
    const ISize s = window_->imageSize();
    return s.width > 0 && s.height > 0;
}

// Needs an attached window; the callers check window_ or acts first.
DPoint PenTool::toImage(const QPoint& pos) const
{
    return window_->viewportToImage(DPoint(pos.x(), pos.y()));
}

// floor instead of a plain cast, so that points left of or above the image do not fall into pixel
// 0: -0.4 becomes -1.
IPoint PenTool::toImageI(const QPoint& pos) const
{
    const DPoint p = toImage(pos);
    return IPoint(int(std::floor(p.x)), int(std::floor(p.y)));
}

// Gives (0, 0) when there is no viewport.
QPoint PenTool::pointerInViewport() const
{
    GPU::FastViewport* v = activeViewport();
    return v ? v->mapToViewport(QCursor::pos()) : QPoint();
}

// Needs filter_, which the callers have checked.
void PenTool::send(int kind, const DPoint& point, const QVariant& data)
{
    PenEvent e;
    e.kind = kind;
    e.point = point;
    e.data = data;
    filter_->PostJob(e);
}

void PenTool::setSize(int value)
{
    size = std::clamp(value, 1, 1000);
    updateOutline();
}

// Keeps aspect within 0.01 to 1; zero and negative percentages become 1 percent, so the outline's
// short axis never vanishes.
void PenTool::setAspect(int percent)
{
    percent = std::min(percent, 100);
    aspect = float(percent < 2 ? 1 : percent) / 100.0f;
    updateOutline();
}

void PenTool::setEllipse(bool on)
{
    ellipse = on;
    updateOutline();
}

// The angle is only part of the decoration's transform, so the outline's shapes stay as they are.
void PenTool::setAngle(int degrees)
{
    angle = degrees;
    if (activeViewport())
        placeDecorations(pointerInViewport());
}

// Reshapes the marker's existing lines and circle with arm length a. The circle is shown only
// while a source is being picked.
void PenTool::setSourceMarker(int a, bool circleVisible)
{
    sourceMarker.BeginUpdate();
    const DPoint lines[4] = {DPoint(-a, 0), DPoint(a + 1, 0), DPoint(0, -a), DPoint(0, a + 1)};
    sourceMarker.UpdateLines(1, lines, 4);
    sourceMarker.UpdatePie(2, DPoint(0, 0), a, 1, 0, 2 * M_PI, false);
    sourceMarker.SetShapeVisible(1, true);
    sourceMarker.SetShapeVisible(2, circleVisible);
    sourceMarker.EndUpdate();
}

void PenTool::placeDecorations(const QPoint& p)
{
    if (!window_)
        return;
    if (needsSource && filter_) {
        if (altMode) {
            sourceMarker.SetTransform(DAffineTransform::translation(p.x(), p.y()));
        } else {
            // The marker keeps the distance from anchor to source: anchor (100, 100), source (40,
            // 60) and a pointer at (110, 105) put it at (50, 65). Both stored points are in layer
            // coordinates, so the layer offset cancels out.
            const IPoint ip = toImageI(p);
            const IPoint off = filter_->layerOffset();
            const DPoint src(ip.x - off.x + (filter_->sourcePoint.x - filter_->anchorPoint.x) + off.x,
                             ip.y - off.y + (filter_->sourcePoint.y - filter_->anchorPoint.y) + off.y);
            const DPoint v = window_->imageToViewport(src);
            sourceMarker.SetTransform(DAffineTransform::translation(v.x, v.y));
        }
    }
    cross.SetTransform(DAffineTransform::translation(p.x(), p.y()));
    // The shapes are built around (0, 0), so the rotation turns them about the pointer and the
    // translation then moves them there. The negated angle makes positive degrees turn
    // counter-clockwise on screen.
    const double a = -angle * kDegree, c = std::cos(a), s = std::sin(a);
    outline.SetTransform(DAffineTransform(c, s, 0, -s, c, 0, p.x(), p.y(), 1));
}

// Fits the shapes to zoom, size, aspect and hardness and decides showCross, which UpdateCursor and
// leaveAltMode read. Without a viewport nothing changes, so a setter called while detached takes
// effect at the next update.
void PenTool::updateOutline()
{
    GPU::FastViewport* v = activeViewport();
    if (!v)
        return;
    const double z = v->zoomFactor();
    // Indexed by shape id; entries 0 and 1 are unused.
    bool shown[6] = {false, false, false, false, false, false};
    showCross = true;
    outline.BeginUpdate();
    if (ellipse) {
        // Half-axes in viewport pixels: size 100 at zoom 0.5 with aspect 1 gives 25 for both.
        const double R = z * size / 2, minor = aspect * R;
        if (R > 5) {
            outline.UpdatePie(3, DPoint(0, 0), R, aspect, 0, 2 * M_PI, false);
            shown[3] = true;
        }
        if (showInner) {
            const double Ri = z * size * hardness / 2;
            if (Ri > 5 && minor > 4) {
                // Keeps the inner line at least 2 pixels inside the outer one. With R = 25 and
                // full hardness it is drawn at 23 instead of on top of it.
                const double inner = std::min(R - 2, Ri);
                outline.UpdatePie(2, DPoint(0, 0), inner, std::min(minor - 2, aspect * Ri) / inner, 0, 2 * M_PI,
                                  false);
                shown[2] = true;
                // With an inner line drawn, the cross appears only if the core leaves room around
                // it.
                showCross = Ri > 32 && aspect * Ri > 4;
            } else {
                showCross = minor > 4;
            }
        } else {
            showCross = R > 32 && minor > 4;
        }
    } else {
        const double W = z * size, H = std::max(3.0, aspect * W);
        outline.UpdateArea(5, -W / 2, -H / 2, W / 2 - 1, H / 2 - 1, false);
        shown[5] = W / 2 > 5;
        const double halfH = aspect * W / 2;
        const double Wi = z * size * hardness / 2;
        if (showInner && Wi > 5 && halfH > 4) {
            // One inset for all four sides, like the even rim of a soft rectangular stamp: W = 100
            // with aspect 0.5 and hardness 0.5 gives 25 - 12.5 = 12.5.
            const double inset = std::max(2.0, halfH - aspect * Wi);
            outline.UpdateArea(4, -W / 2 + inset, -H / 2 + inset, W / 2 - 1 - inset, H / 2 - 1 - inset, false);
            shown[4] = true;
            showCross = Wi > 32 && aspect * Wi > 4;
        } else if (showInner) {
            showCross = halfH > 4;
        } else {
            showCross = W / 2 > 32 && halfH > 4;
        }
    }
    // A brush 10 viewport pixels wide or less draws no outline; the system cursor is hidden over
    // the view, so the cross alone shows where it paints.
    if (!shown[3] && !shown[5])
        showCross = true;
    // Also hides the shapes of the other form after a switch between ellipse and rectangle.
    for (int id = 2; id <= 5; ++id)
        outline.SetShapeVisible(id, shown[id]);
    outline.EndUpdate();
    // Inside an update: the shape's flag alone would leave the decoration's "has visible shapes"
    // state and the view as they were, and a cross shown since the last zoom would never draw.
    cross.BeginUpdate();
    cross.SetShapeVisible(1, showCross);
    cross.EndUpdate();
}

void PenTool::attach(DataView::ImageWindow* window)
{
    AbstractTool::attach(window);
    GPU::FastViewport* v = activeViewport();
    connectTo(v, outline);
    connectTo(v, cross);
    connectTo(v, sourceMarker);
    if (!v)
        return;
    const QPoint p = pointerInViewport();
    // No pointer event comes until the mouse moves, so the decorations are placed now if the
    // pointer is already over the view.
    if (QRect(0, 0, v->area().width(), v->area().height()).contains(p)) {
        placeDecorations(p);
        UpdateCursor(0);
    } else {
        UpdateCursor(2);
    }
}

void PenTool::detach()
{
    pressed = false;
    // Without this a Shift press in the next window would join to a point of this one.
    hasStrokeEnd = false;
    GPU::FastViewport* v = activeViewport();
    disconnectFrom(v, outline);
    disconnectFrom(v, cross);
    disconnectFrom(v, sourceMarker);
    if (v)
        v->setCursor(Qt::ArrowCursor);
    AbstractTool::detach();
}

// State 2 hides the decorations and brings the arrow back, 0 refits the outline before showing it,
// and other values only show it. In Alt mode just the source marker is switched.
void PenTool::UpdateCursor(int state)
{
    GPU::FastViewport* v = activeViewport();
    if (v) {
        if (altMode) {
            if (state == 2) {
                sourceMarker.SetVisible(false);
                v->setCursor(Qt::ArrowCursor);
            } else {
                v->setBlankCursor();
                sourceMarker.SetVisible(true);
            }
        } else {
            if (state == 2) {
                outline.SetVisible(false);
                cross.SetVisible(false);
                v->setCursor(Qt::ArrowCursor);
            } else {
                // Has to run before the cross is shown below, because it recomputes showCross.
                if (state == 0)
                    updateOutline();
                outline.SetVisible(true);
                cross.SetVisible(showCross);
                v->setBlankCursor();
            }
            // Outside Alt mode the marker belongs to a running stroke with a fixed offset.
            sourceMarker.SetVisible(state != 2 && needsSource && filter_ && filter_->offsetFixed && pressed);
        }
    }
    qDebug("UpdateCursor: leave");
}

void PenTool::onImageZoomed(double)
{
    updateOutline();
}

void PenTool::onOffsetChanged(const QPoint& pos)
{
    placeDecorations(pos);
    UpdateCursor(0);
}

// Tells whether the restore data can stand in for the history pixel by pixel: same size, colour
// model and bit depth. The null test comes first in the chain, so the later ones can use data. A
// mismatch returns false even when showErrors suppresses the message.
bool PenTool::restoreDataMatches()
{
    const DataStorage::PixelPlane* data = filter_->restoreData;
    const DataStorage::PixelPlane& history = filter_->historyPlane();
    const QString title = filter_->ClassInfo("FilterName");
    const char* problem = nullptr;
    if (!data || !(data->size() == history.size()))
        problem = "Restore data not defined or not valid.";
    else if (DataStorage::FormatColorModel(data->channelMask(~0u)) != DataStorage::FormatColorModel(history.channelMask(~0u)))
        problem = "Restore data have different color mode.";
    else if (data->commonType() != history.commonType())
        problem = "Restore data have different bit depth.";
    if (!problem)
        return true;
    if (filter_->showErrors)
        GUI::OrvexMessageBox::critical(window_, title, trBrushes(problem));
    return false;
}

void PenTool::mousePressEvent(const QPoint& pos, Qt::MouseButtons, Qt::KeyboardModifiers modifiers,
                              Qt::MouseButton button, bool* handled, int, const DataView::TabletState*)
{
    if (!acts(button))
        return;
    // The last stroke's release never came (a window rose over the view mid-stroke): it ends
    // where it was, as its own step, before this one begins.
    finishStroke();
    dropReleasedModifiers(pos, modifiers);
    const IPoint ip = toImageI(pos);
    const IPoint off = filter_->layerOffset();
    if (needsSource) {
        if (modifiers & Qt::AltModifier) {
            // Alt-click only stores the source, in layer coordinates; no event reaches the filter.
            filter_->sourcePoint = IPoint(ip.x - off.x, ip.y - off.y);
            filter_->sourceDefined = true;
            // Makes the next press set a new anchor, even when useLastOffset is on.
            filter_->offsetFixed = false;
            *handled = true;
            return;
        }
        if (filter_->restoreMode) {
            if (!restoreDataMatches()) {
                *handled = true;
                return;
            }
        } else {
            if (!filter_->sourceDefined) {
                if (filter_->showErrors)
                    GUI::OrvexMessageBox::critical(
                        window_, filter_->ClassInfo("FilterName"),
                        trBrushes("Select an image source: hold down the Alt-key and then click on the area."));
                *handled = true;
                return;
            }
            // With source (40, 60) and a first press at (100, 100), a second press at (200, 100)
            // puts the source at (140, 60) if useLastOffset is on. If it is off, the anchor moves
            // to the new press and the source starts at (40, 60) again.
            if (!filter_->offsetFixed || !filter_->useLastOffset) {
                filter_->anchorPoint = IPoint(ip.x - off.x, ip.y - off.y);
                filter_->offsetFixed = true;
            }
            // Comes after the anchor is set, since the marker's place is computed from it.
            placeDecorations(pos);
            sourceMarker.SetVisible(true);
        }
    }
    *handled = true;
    const DPoint p = toImage(pos);
    lastPoint = p;
    // A join carries the end of the last stroke as its data, so the filter can connect the two. A
    // plain press carries its own point.
    if ((modifiers & Qt::ShiftModifier) && hasStrokeEnd)
        send(PenJoin, p, QPointF(strokeEnd.x, strokeEnd.y));
    else
        send(PenPress, p, QPointF(p.x, p.y));
    pressed = true;
}

void PenTool::mouseMoveEvent(const QPoint& pos, Qt::MouseButtons, Qt::KeyboardModifiers modifiers, bool* handled,
                             int, const DataView::TabletState*)
{
    if (!pressed)
        dropReleasedModifiers(pos, modifiers);
    // Runs for every move, so the outline follows the pointer between strokes too.
    placeDecorations(pos);
    if (!pressed || !acts(Qt::LeftButton))
        return;
    *handled = true;
    const DPoint p = toImage(pos);
    // The data is the previous point, so each event describes one segment; lastPoint advances only
    // after sending.
    send(PenMove, p, QPointF(lastPoint.x, lastPoint.y));
    lastPoint = p;
}

void PenTool::mouseReleaseEvent(const QPoint& pos, Qt::MouseButtons, Qt::KeyboardModifiers, Qt::MouseButton button,
                                bool* handled, int, const DataView::TabletState*)
{
    // Another button let go mid-stroke is not the pen's: the stroke goes on until its own release.
    if (!pressed || button != Qt::LeftButton)
        return;
    // Cleared before the acts test, so the stroke is over for the tool even if the filter can no
    // longer take the release.
    pressed = false;
    if (!acts(button))
        return;
    *handled = true;
    if (needsSource)
        sourceMarker.SetVisible(false);
    const DPoint p = toImage(pos);
    send(PenRelease, p, QPointF(lastPoint.x, lastPoint.y));
    // Kept as the starting point for a later Shift press.
    lastPoint = strokeEnd = p;
    hasStrokeEnd = true;
}

void PenTool::leaveAltMode(const QPoint& pointer)
{
    // Must precede placeDecorations, which would otherwise leave the marker at the pointer instead
    // of at the source offset.
    altMode = false;
    sourceMarker.SetVisible(false);
    setSourceMarker(9, false);
    placeDecorations(pointer);
    outline.SetVisible(true);
    cross.SetVisible(showCross);
}

// Alt or Ctrl let go while another window had the keyboard (Alt+Tab, the dialog of Ctrl+S): the
// view never saw the release, the pointer's modifiers tell.
void PenTool::dropReleasedModifiers(const QPoint& pos, Qt::KeyboardModifiers modifiers)
{
    if (altMode && !(modifiers & Qt::AltModifier))
        leaveAltMode(pos);
    if (filter_ && filter_->restoreMode && !(modifiers & Qt::ControlModifier))
        filter_->restoreMode = false;
}

// Ends an open stroke at its last known point with a release of zero length, and does nothing when
// no stroke is open. The end is kept for a later join, as after a normal release.
void PenTool::finishStroke()
{
    if (!pressed || !filter_)
        return;
    pressed = false;
    if (needsSource)
        sourceMarker.SetVisible(false);
    send(PenRelease, lastPoint, QPointF(lastPoint.x, lastPoint.y));
    strokeEnd = lastPoint;
    hasStrokeEnd = true;
}

void PenTool::keyPressEvent(int key, Qt::KeyboardModifiers, bool, bool* handled, int)
{
    // Alt and Ctrl modes exclude each other, and neither can begin during a transaction. The
    // altMode test also absorbs the key's auto-repeat.
    if (*handled || !filter_ || !needsSource || altMode || filter_->inTransaction() || filter_->restoreMode)
        return;
    if (key == Qt::Key_Alt) {
        // Set before placeDecorations, so the marker lands under the pointer, where the click will
        // take the source.
        altMode = true;
        outline.SetVisible(false);
        cross.SetVisible(false);
        setSourceMarker(9, true);
        placeDecorations(pointerInViewport());
        sourceMarker.SetVisible(true);
    } else if (key == Qt::Key_Control) {
        filter_->restoreMode = true;
    }
}

void PenTool::keyReleaseEvent(int key, Qt::KeyboardModifiers, bool, bool* handled, int)
{
    // Unlike the key press this does not ask about a transaction, so a mode can be left at any
    // time.
    if (*handled || !filter_ || !needsSource)
        return;
    if (key == Qt::Key_Alt && altMode) {
        leaveAltMode(pointerInViewport());
    } else if (key == Qt::Key_Control && filter_->restoreMode) {
        filter_->restoreMode = false;
    }
}

} // namespace Orvex::Document::Filters
