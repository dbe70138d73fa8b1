#pragma once
// PenTool: the brush-type tool of the retouching filter. One instance serves every palette entry
// that paints strokes (Selection Brush, Exclusion Tool, Eraser, History Brush, Clone Stamp Tool,
// Morvane Brush); it turns the left button's press, moves and release over the image window into
// PenEvents for the filter, which decides from its task kind what a stroke does. For the tools that
// copy from a source it picks the source with Alt-click and refuses a stroke without one. It draws
// the brush outline, a centre cross and the source marker over the image.
//
// GUI thread only.

#include "filters/retouch/PenEvent.h"
#include "gpu/decoration/Decoration.h"
#include "view/AbstractTool.h"

#include <QObject>

namespace Orvex::Document::Filters {

class Pentimore;

class PenTool : public QObject, public DataView::AbstractTool
{
    Q_OBJECT

public:
    PenTool();
    ~PenTool() override;

    void setFilter(Pentimore* filter) { filter_ = filter; }
    void setSize(int value);
    void setAspect(int percent);
    void setEllipse(bool on);
    void setAngle(int degrees);
    void updateOutline();
    void placeDecorations(const QPoint& viewportPoint);
    void setSourceMarker(int halfLength, bool circleVisible);
    // Ends a stroke whose button is still down where the pointer last was, as a release there.
    void finishStroke();

    void attach(DataView::ImageWindow* window) override;
    void detach() override;
    void UpdateCursor(int state) override;
    void onImageZoomed(double zoom) override;
    void onOffsetChanged(const QPoint& pos) override;
    void mousePressEvent(const QPoint& pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                         Qt::MouseButton button, bool* handled, int time, const DataView::TabletState* tablet) override;
    void mouseReleaseEvent(const QPoint& pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                           Qt::MouseButton button, bool* handled, int time,
                           const DataView::TabletState* tablet) override;
    void mouseMoveEvent(const QPoint& pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, bool* handled,
                        int time, const DataView::TabletState* tablet) override;
    void keyPressEvent(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat, bool* handled, int time) override;
    void keyReleaseEvent(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat, bool* handled, int time) override;

    int size = 20;
    float hardness = 1.0f;
    float aspect = 1.0f;
    int angle = 0;
    bool ellipse = true;
    bool needsSource = false;
    bool showInner = false;
    bool altMode = false;
    bool pressed = false;
    bool showCross = true;
    bool hasStrokeEnd = false;
    DPoint lastPoint;
    DPoint strokeEnd;

    GPU::Decoration outline;
    GPU::Decoration cross;
    GPU::Decoration sourceMarker;

private:
    // Shared guard of the pointer handlers: left button, an image, a filter.
    bool acts(Qt::MouseButton button) const;
    DPoint toImage(const QPoint& pos) const;
    IPoint toImageI(const QPoint& pos) const;
    void send(int kind, const DPoint& point, const QVariant& data);
    void leaveAltMode(const QPoint& pointer);
    void dropReleasedModifiers(const QPoint& pos, Qt::KeyboardModifiers modifiers);
    bool restoreDataMatches();
    QPoint pointerInViewport() const;

    Pentimore* filter_ = nullptr;
};

} // namespace Orvex::Document::Filters
