#pragma once

#include "algorithms/gradient/GradientData.h"
#include "gui/colour/GradientContextUI.h"

#include <QPointer>
#include <QWidget>

class QPainter;

// Edits one gradient as a horizontal strip with round stop markers along its bottom edge: a
// click in the marker row adds a stop, dragging an inner stop moves it and dragging it off the
// strip removes it (back on the strip before release restores it), and a right click or double
// click on a stop opens the stop panel in a pop-up, whose changes are written back at once.
// dataChanged follows each user change. GUI thread only.

namespace Orvex::GUI {

class PopupDialog;

class GradientEdit : public QWidget
{
    Q_OBJECT
public:
    explicit GradientEdit(QWidget* parent = nullptr);
    ~GradientEdit() override;

    DataStorage::GradientData gradient;
    void setGradient(const DataStorage::GradientData& g);

    int hitTest(const QPoint& p);
    int hoverState() const { return hoverState_; }
    int currentStop() const { return currentStop_; }
    GradientContextUI* stopPanel() const { return stopPanel_.data(); }
    PopupDialog* popup() const { return popup_; }
    // Geometry: the marker half-size, the x of a stop's marker (hit test), a position of an x.
    int markerRadius() const;
    int markerX(float position) const;
    float positionAt(int x) const;
    void OpenStopPopup(int index);

signals:
    void dataChanged();
    void EyedropperEnabled(bool on, int index);

protected slots:
    void OnContextChanged();
    void StopPopupForm(int);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool popupOpen() const;
    float withinEnds(float p) const;
    void updateCursor();

    DataStorage::GradientStop heldStop_;
    int hoverState_ = 0;
    bool pressed_ = false;
    int currentStop_ = -1;
    int markerX_ = 0;
    int dragOffset_ = 0;
    QPointer<GradientContextUI> stopPanel_;
    PopupDialog* popup_ = nullptr;
};

// Paints a gradient over the strip (x1, y1)-(x2, y2) on a checkerboard, in the screen's profile
// of the widget, grey when not enabled.
void drawGradientStrip(QPainter* painter, const QWidget* widget, const DataStorage::GradientData& gradient, int x1,
                       int y1, int x2, int y2, bool enabled);

} // namespace Orvex::GUI
