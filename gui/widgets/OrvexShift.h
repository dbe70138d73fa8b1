#pragma once

#include <QFrame>
#include <QPointF>

// A field in which the user drags a marker to choose a two-dimensional offset in [-1, 1]^2
// (positive y up). valueChanged comes on every release, shiftChanged on every change. GUI thread.

namespace Orvex::GUI {

class OrvexShift : public QFrame
{
    Q_OBJECT
public:
    explicit OrvexShift(QWidget* parent = nullptr);
    ~OrvexShift() override;

    QPointF shift() const { return shift_; }
    void setShift(const QPointF& shift);
    QSize sizeHint() const override;
    // The marker's pixel for a value, and the value of a pixel, in this field's geometry.
    QPoint markerPosition() const;
    QPointF valueAt(const QPoint& pos) const;

signals:
    void valueChanged(QPointF pt);
    void shiftChanged(QPointF pt);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int inset() const;
    QPointF shift_{0.0, 0.0};
};

} // namespace Orvex::GUI
