#pragma once
// Ruler: one of the two rulers along the top (type 1) and the left edge (type 2) of an image
// window's image area. It shows the main viewport's image coordinates in the ruler style's unit,
// measured from the snapping context's origin, marks the pointer's position, starts a guide drag
// (the registered guide tool takes over as the window's secondary tool) and offers a menu of
// units. The scale is painted once into a cached pixmap until something that affects it changes.
//
// GUI thread only; every handler does nothing without a window.

#include <QAction>
#include <QEvent>
#include <QCursor>
#include <QPixmap>
#include <QWidget>

class QPaintDevice;

namespace Orvex::GPU {
class FastViewport;
}

namespace Orvex::DataView {

class ImageWindow;
class SnapContext;
struct RulerStyle;

// Builds and sends to the window's GPU widget a pointer event at the incoming event's global
// position, so the window's engaged secondary tool sees normal image-window input.
void forwardPointerEvent(ImageWindow* window, QEvent::Type type, const QPoint& globalPos, Qt::MouseButton button,
                         Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
void forwardKeyEvent(ImageWindow* window, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers);

// The label step of a ruler scale: S units between labels, parts and subparts between them.
struct RulerStep
{
    double units = 1;
    int parts = 1;
    int subparts = 1;
};
RulerStep rulerStep(double pixelsPerUnit, int unit, double uiScale);

// Paints the scale of the viewport into the device (offset b along the ruler).
void drawRulerScale(QPaintDevice* device, int type, const GPU::FastViewport* viewport, int b, int originAlong,
                    double resolutionAlong, const RulerStyle& style);

class Ruler : public QWidget
{
    Q_OBJECT

public:
    Ruler(ImageWindow* window, SnapContext* context, int type);
    ~Ruler() override;

    int type() const { return type_; }
    int thickness() const;
    void invalidateMarks();
    void setPointerPosition(const QPoint& globalPos);
    void retranslate();
    bool dragging() const { return dragging_; }
    QAction* unitAction(int unit) const { return units_[unit]; }

public slots:
    void OnActionUnits_triggered();
    void showContextMenu(const QPoint& pos);
    void Rescale();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int type_;
    QPoint pointer_;
    QPixmap cache_;
    bool dirty_ = true;
    SnapContext* context_;
    ImageWindow* window_;
    bool dragging_ = false;
    QAction* units_[7] = {};
    QCursor horizontalDrag_, verticalDrag_;
};

} // namespace Orvex::DataView
