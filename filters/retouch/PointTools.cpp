/*
 * Turns left-button input on the picture into polylines, patch picks and single points. Points go
 * out by signal as whole image pixels; a line stays in its tool as vertices, and signals tell when
 * it starts and ends. Attaching calls the base class first and detaching calls it last, because
 * the cursor and decoration steps in between need the active viewport. Cursor state 2 means the
 * plain arrow with the decorations hidden; other values show the tool's own pointer. Decorations
 * live in viewport pixels, so zooming makes the tools compute them again.
 */
#include "filters/retouch/PointTools.h"
#include "filters/FilterResources.h"

#include "filters/retouch/detail/ToolDecorations.h"
#include "gpu/viewport/FastViewport.h"
#include "storage/QtImage.h"
#include "view/ImageWindow.h"

#include <QCursor>

#include <cmath>
#include <cstdlib>

namespace Orvex::Document::Filters {

namespace {

using Detail::connectTo;
using Detail::disconnectFrom;
using Detail::initToolDecoration;

// The mouse handlers ask this before they convert a position, since the conversions use the window
// without a null test. A window with an empty picture counts as having none.
bool windowHasImage(DataView::ImageWindow* w)
{
    if (!w)
        return false;
    const ISize s = w->imageSize();
    return s.width > 0 && s.height > 0;
}

// The picture pixel under the pointer: rounded down, so that the background just left of or
// above the picture, a fraction of a pixel at high zoom, is not taken for its first column or row.
IPoint pixelUnder(DataView::ImageWindow* w, const QPoint& pos)
{
    const DPoint p = w->viewportToImage(DPoint(pos.x(), pos.y()));
    return IPoint(int(std::floor(p.x)), int(std::floor(p.y)));
}

bool insideImage(DataView::ImageWindow* w, const IPoint& p)
{
    const ISize s = w->imageSize();
    return p.x >= 0 && p.y >= 0 && p.x < s.width && p.y < s.height;
}

// Without a viewport the result is (0, 0), which looks like a real position; insideViewport sorts
// that case out by refusing a null viewport.
QPoint pointerIn(GPU::FastViewport* v) { return v ? v->mapToViewport(QCursor::pos()) : QPoint(); }

bool insideViewport(GPU::FastViewport* v, const QPoint& p)
{
    return v && p.x() >= 0 && p.y() >= 0 && p.x() < v->area().width() && p.y() < v->area().height();
}

} // namespace

// ---- LineTool

LineTool::LineTool()
{
    initToolDecoration(cursorCross);
    initToolDecoration(lineShape);
    const DPoint crossLines[6] = {DPoint(-4, 0), DPoint(0, 0), DPoint(1, 0), DPoint(5, 0), DPoint(0, -4), DPoint(0, 5)};
    cursorCross.AddLines(crossLines, 6, true, 2);
    lineShape.SetStipple(0x1ffff);
    const DPoint initial[2] = {DPoint(0, 0), DPoint(10, 10)};
    // These two points only create shape 1, which redrawPolyline later updates; attach hides the
    // line until there is something to draw.
    lineShape.AddPolyline(initial, 2, true, 1);
}

// Detaching here unhooks the decorations from the viewport before they are destroyed as members of
// this tool.
LineTool::~LineTool()
{
    if (window_)
        detach();
}

bool LineTool::hasImage() const { return windowHasImage(window_); }

DPoint LineTool::toImage(const QPoint& pos) const { return window_->viewportToImage(DPoint(pos.x(), pos.y())); }

void LineTool::attach(DataView::ImageWindow* window)
{
    AbstractTool::attach(window);
    GPU::FastViewport* v = activeViewport();
    // The tool can be chosen while the pointer already rests on the picture, so the first cursor
    // comes from its position now and not from the next move.
    UpdateCursor(insideViewport(v, pointerIn(v)) ? 1 : 2);
    connectTo(v, cursorCross);
    lineShape.SetVisible(false);
    connectTo(v, lineShape);
}

void LineTool::detach()
{
    // A line left open (Shift-clicks) is dropped: its Shift release can no longer reach this
    // tool, and a later press would continue it from vertices the user no longer sees.
    drawing = false;
    pressed = false;
    lineShape.SetVisible(false);
    GPU::FastViewport* v = activeViewport();
    disconnectFrom(v, cursorCross);
    disconnectFrom(v, lineShape);
    if (v)
        v->setCursor(Qt::ArrowCursor);
    AbstractTool::detach();
}

void LineTool::UpdateCursor(int state)
{
    GPU::FastViewport* v = activeViewport();
    if (!v)
        return;
    if (state == 2) {
        cursorCross.SetVisible(false);
        v->setCursor(Qt::ArrowCursor);
    } else {
        v->setCursor(Qt::BlankCursor);
        cursorCross.SetVisible(true);
    }
}

// The vertices are image pixels but the shape holds viewport pixels, so an open line has to be
// converted again at the new zoom.
void LineTool::onImageZoomed(double)
{
    if (drawing)
        redrawPolyline();
}

void LineTool::onOffsetChanged(const QPoint& pos)
{
    cursorCross.SetTransform(DAffineTransform::translation(pos.x(), pos.y()));
    UpdateCursor(1);
}

void LineTool::redrawPolyline()
{
    if (!window_ || !activeViewport() || !drawing)
        return;
    // A line needs two points. With the button down the moving end point supplies the second, so
    // one vertex is enough; with the button up the vertices must provide both.
    if (vertices.size() < (pressed ? 1u : 2u))
        return;
    std::vector<DPoint> points;
    points.reserve(vertices.size() + 1);
    for (const IPoint& p : vertices)
        points.push_back(window_->imageToViewport(DPoint(p.x, p.y)));
    if (pressed)
        points.push_back(window_->imageToViewport(endPoint));
    lineShape.BeginUpdate();
    lineShape.UpdatePolyline(1, points.data(), int(points.size()));
    lineShape.EndUpdate();
}

void LineTool::mousePressEvent(const QPoint& pos, Qt::MouseButtons, Qt::KeyboardModifiers, Qt::MouseButton button,
                               bool* handled, int, const DataView::TabletState*)
{
    if (button != Qt::LeftButton || pressed || !hasImage())
        return;
    pressed = true;
    endPoint = toImage(pos);
    const IPoint p(int(endPoint.x), int(endPoint.y));
    if (!insideImage(window_, p))
        return;
    *handled = true;
    // An open line is being continued after a Shift-click. No vertex is added on the press: the
    // release adds it, so the user can still drag the new segment into place.
    if (drawing) {
        redrawPolyline();
        lineShape.SetVisible(true);
        return;
    }
    drawing = true;
    vertices.assign(1, p);
    emit drawed_on();
}

void LineTool::mouseMoveEvent(const QPoint& pos, Qt::MouseButtons, Qt::KeyboardModifiers modifiers, bool* handled,
                              int, const DataView::TabletState*)
{
    cursorCross.SetTransform(DAffineTransform::translation(pos.x(), pos.y()));
    if (!pressed || !drawing || !hasImage())
        return;
    *handled = true;
    const DPoint p = toImage(pos);
    // Without Shift the drag is freehand, and moves that stay within 5 image pixels of the last
    // vertex are dropped: from (100, 100), a move to (103, 104) is ignored and one to (106, 102)
    // counts. With Shift no vertices are added, and a straight segment follows the pointer.
    if (!(modifiers & Qt::ShiftModifier)) {
        const IPoint& last = vertices.back();
        if (std::max(std::fabs(last.x - p.x), std::fabs(last.y - p.y)) < 5 || int(vertices.size()) >= kMaxVertices)
            return;
        vertices.emplace_back(int(endPoint.x), int(endPoint.y));
    }
    if (!(p == endPoint)) {
        endPoint = p;
        redrawPolyline();
        lineShape.SetVisible(true);
    }
}

// Ends the line for both the mouse and the Shift key. The drawing flag is cleared before the
// signal, so a receiver finds the tool ready for a new line while the vertices are still there to
// read.
void LineTool::finish()
{
    drawing = false;
    lineShape.SetVisible(false);
    if (vertices.size() >= 2)
        emit drawed_off();
}

// Adds the last vertex, then ends the line unless Shift keeps it open for another click. A plain
// click at (40, 30) leaves two equal vertices, one from the press and one from here, which is
// enough for finish() to report it.
void LineTool::mouseReleaseEvent(const QPoint& pos, Qt::MouseButtons, Qt::KeyboardModifiers modifiers,
                                 Qt::MouseButton button, bool* handled, int, const DataView::TabletState*)
{
    if (button != Qt::LeftButton || !pressed)
        return;
    pressed = false;
    if (!drawing)
        return;
    *handled = true;
    const DPoint p = toImage(pos);
    vertices.emplace_back(int(p.x), int(p.y));
    if (!(p == endPoint)) {
        endPoint = p;
        redrawPolyline();
    }
    if (!(modifiers & Qt::ShiftModifier))
        finish();
}

// Letting go of Shift closes a line built from Shift-clicks. While the button is down the key is
// ignored, as the mouse release then sees that Shift is up and finishes the line itself.
void LineTool::keyReleaseEvent(int key, Qt::KeyboardModifiers, bool, bool* handled, int)
{
    if (*handled || key != Qt::Key_Shift || !drawing || pressed || !hasImage())
        return;
    *handled = true;
    finish();
}

// ---- PatchTool

PatchTool::PatchTool()
{
    initToolDecoration(outline);
    // The last argument is the id by which updateOutline addresses the shape later: 1 is the
    // square, 3 the cross and 4 the circle.
    outline.AddArea(0, 0, size - 1, size - 1, false, true, 1);
    const DPoint crossLines[6] = {DPoint(-4, 0), DPoint(0, 0), DPoint(1, 0), DPoint(5, 0), DPoint(0, -4), DPoint(0, 5)};
    outline.AddLines(crossLines, 6, false, 3);
    outline.AddPie(DPoint(0, 0), size / 2.0, 1, 0, 2 * M_PI, false, false, 4);
    initToolDecoration(preview, 2, 0.7f, 2);
    preview.SetColor(Qt::white);
    preview.SetStipple(0x17777);
    preview.AddArea(0, 0, size - 1, size - 1, false, true, 1);
    preview.AddImage(patch, IRect(), DPoint(0, 0), true, 2);
}

PatchTool::~PatchTool()
{
    if (window_)
        detach();
}

bool PatchTool::hasImage() const { return windowHasImage(window_); }
IPoint PatchTool::toImageI(const QPoint& pos) const { return pixelUnder(window_, pos); }
bool PatchTool::inImage(const IPoint& p) const { return insideImage(window_, p); }

// A size of zero or less changes only the shape and keeps the present size.
void PatchTool::setShape(bool isCircular, int newSize)
{
    circular = isCircular;
    if (newSize > 0)
        size = newSize;
    updateOutline();
}

void PatchTool::updateOutline()
{
    GPU::FastViewport* v = activeViewport();
    if (!v)
        return;
    // The patch size in viewport pixels. The zoom is worked into the outline here, so
    // placeDecorations only has to move it.
    const double a = v->zoomFactor() * size;
    outline.BeginUpdate();
    if (!circular) {
        outline.UpdateArea(1, -a / 2, -a / 2, a / 2 - 1, a / 2 - 1, false);
        outline.SetShapeVisible(1, true);
        outline.SetShapeVisible(3, false);
        outline.SetShapeVisible(4, false);
    } else {
        outline.SetShapeVisible(1, false);
        outline.UpdatePie(4, DPoint(0, 0), a / 2, 1, 0, 2 * M_PI, false);
        // A circle under 12 pixels is replaced by the cross, and from 64 pixels on the cross marks
        // its centre. Size 20 shows only the cross at zoom 0.5 (10 pixels), only the circle at
        // zoom 1 and both at zoom 4 (80 pixels).
        outline.SetShapeVisible(3, a < 12 || a >= 64);
        outline.SetShapeVisible(4, a >= 12);
    }
    outline.EndUpdate();
}

void PatchTool::placeDecorations(const QPoint& p)
{
    outline.SetTransform(DAffineTransform::translation(p.x(), p.y()));
    const double z = activeViewport() ? activeViewport()->zoomFactor() : 1.0;
    // Unlike the outline, the preview is built in image pixels, so its transform carries the zoom
    // as well as the position.
    preview.SetTransform(DAffineTransform(z, 0, 0, 0, z, 0, p.x(), p.y(), 1));
}

// A plane switches the pointer from outline to preview; null switches back to the outline and
// leaves the tool's size as it was.
void PatchTool::setPatchImage(const DataStorage::PixelPlane* plane)
{
    hasPatch = plane != nullptr;
    if (plane) {
        patch = *plane;
        const int w = plane->width(), h = plane->height();
        preview.BeginUpdate();
        // The frame's corners are inclusive and odd sizes work out too: a width of 5 spans -2 to
        // 2, a width of 4 spans -2 to 1.
        preview.UpdateArea(1, -w / 2, -h / 2, w - w / 2 - 1, h - h / 2 - 1, false);
        preview.UpdateImage(2, patch, IRect(0, 0, w, h), DPoint(w / 2, h / 2));
        preview.EndUpdate();
        // The tool takes over the width of the patch, so that the outline has the matching size
        // when it is shown again.
        if (w != size) {
            size = w;
            updateOutline();
        }
    }
    outline.SetVisible(!hasPatch);
    preview.SetVisible(hasPatch);
}

void PatchTool::attach(DataView::ImageWindow* window)
{
    AbstractTool::attach(window);
    GPU::FastViewport* v = activeViewport();
    const QPoint p = pointerIn(v);
    updateOutline();
    if (insideViewport(v, p)) {
        placeDecorations(p);
        UpdateCursor(0);
    } else {
        UpdateCursor(2);
    }
    connectTo(v, outline);
    connectTo(v, preview);
}

// The arrow is set before the base class lets go of the window, because UpdateCursor does nothing
// without a viewport and would leave the pointer blank.
void PatchTool::detach()
{
    GPU::FastViewport* v = activeViewport();
    disconnectFrom(v, outline);
    disconnectFrom(v, preview);
    UpdateCursor(2);
    AbstractTool::detach();
}

void PatchTool::UpdateCursor(int state)
{
    GPU::FastViewport* v = activeViewport();
    if (!v)
        return;
    if (state == 2) {
        outline.SetVisible(false);
        preview.SetVisible(false);
        v->setCursor(Qt::ArrowCursor);
    } else {
        v->setCursor(Qt::BlankCursor);
        outline.SetVisible(!hasPatch);
        preview.SetVisible(hasPatch);
    }
}

// The outline needs a new size and the preview a new scale. No mouse event comes with the zoom, so
// the position is read from the pointer itself.
void PatchTool::onImageZoomed(double)
{
    if (!activeViewport() || !hasImage())
        return;
    updateOutline();
    placeDecorations(pointerIn(activeViewport()));
}

void PatchTool::onOffsetChanged(const QPoint& pos)
{
    placeDecorations(pos);
    UpdateCursor(0);
}

void PatchTool::mousePressEvent(const QPoint& pos, Qt::MouseButtons, Qt::KeyboardModifiers, Qt::MouseButton button,
                                bool* handled, int, const DataView::TabletState*)
{
    if (button != Qt::LeftButton || !hasImage())
        return;
    *handled = true;
    // Kept for mouseReleaseEvent, which tells a click from a drag by it. Both are whole image
    // pixels, so at high zoom a small slip inside one pixel still counts as a click.
    pressPoint = toImageI(pos);
    if (inImage(pressPoint))
        emit pointSelected(QPoint(pressPoint.x, pressPoint.y), true);
}

void PatchTool::mouseReleaseEvent(const QPoint& pos, Qt::MouseButtons, Qt::KeyboardModifiers, Qt::MouseButton button,
                                  bool* handled, int, const DataView::TabletState*)
{
    if (button != Qt::LeftButton || !hasImage())
        return;
    *handled = true;
    const IPoint p = toImageI(pos);
    // A click, or a patch let go off the picture: no task, and no patch left at the pointer.
    if (p == pressPoint || !inImage(p)) {
        hasPatch = false;
        outline.SetVisible(true);
        preview.SetVisible(false);
        return;
    }
    emit pointSelected(QPoint(p.x, p.y), false);
}

// The event is not marked as handled: the decorations just follow the pointer, with or without a
// button down.
void PatchTool::mouseMoveEvent(const QPoint& pos, Qt::MouseButtons, Qt::KeyboardModifiers, bool*, int,
                               const DataView::TabletState*)
{
    placeDecorations(pos);
}

// ---- PointTool

namespace {
// The resources are made available first, since the cursor image is loaded from them when the tool
// is constructed.
QCursor eyedropCursor()
{
    ensureFilterResources();
    return DataStorage::loadCursorResource("EyeDrop_32x32.png", 0, 16);
}
} // namespace

PointTool::PointTool() : cursor(eyedropCursor()) {}

PointTool::~PointTool()
{
    if (window_)
        detach();
}

// The new shape shows at once if a viewport is active; otherwise it waits in the member until
// attach applies it.
void PointTool::setCursorShape(const QCursor& c)
{
    cursor = c;
    if (activeViewport())
        UpdateCursor(0);
}

void PointTool::attach(DataView::ImageWindow* window)
{
    AbstractTool::attach(window);
    UpdateCursor(0);
}

void PointTool::detach()
{
    UpdateCursor(2);
    AbstractTool::detach();
}

void PointTool::UpdateCursor(int state)
{
    if (GPU::FastViewport* v = activeViewport())
        v->setCursor(state == 2 ? QCursor(Qt::ArrowCursor) : cursor);
}

// Shared by press and release, which differ only in the flag sent along. A left click beside the
// picture is still marked as handled but sends no point, so receivers get only coordinates inside
// the picture.
void PointTool::report(const QPoint& pos, Qt::MouseButton button, bool* handled, bool press)
{
    if (button != Qt::LeftButton || !windowHasImage(window_))
        return;
    *handled = true;
    const IPoint p = pixelUnder(window_, pos);
    if (insideImage(window_, p))
        emit pointSelected(QPoint(p.x, p.y), press);
}

void PointTool::mousePressEvent(const QPoint& pos, Qt::MouseButtons, Qt::KeyboardModifiers, Qt::MouseButton button,
                                bool* handled, int, const DataView::TabletState*)
{
    report(pos, button, handled, true);
}

void PointTool::mouseReleaseEvent(const QPoint& pos, Qt::MouseButtons, Qt::KeyboardModifiers, Qt::MouseButton button,
                                  bool* handled, int, const DataView::TabletState*)
{
    report(pos, button, handled, false);
}

} // namespace Orvex::Document::Filters
