#pragma once

#include <QFrame>

// A round dial for an angle in degrees (range [minimum, minimum + 180 or 360], both ends valid).
// Dragging with the left button sets the angle under the pointer (Shift: multiples of 5, Ctrl: of
// 10); shiftChanged on every change, valueChanged on the release. GUI thread only.

namespace Orvex::GUI {

class OrvexAngle : public QFrame
{
    Q_OBJECT
public:
    explicit OrvexAngle(QWidget* parent = nullptr);
    ~OrvexAngle() override;

    int value() const { return value_; }
    int minimum = -180;
    bool clockwise = true;
    bool halfCircle = false;
    int span() const { return halfCircle ? 180 : 360; }
    int bounded(int angle) const;
    int angleAt(const QPoint& p) const;
    QSize sizeHint() const override;

signals:
    void valueChanged(int val);
    void shiftChanged(int val);

public slots:
    void setValue(int val);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setPointerAngle(const QPoint& p, Qt::KeyboardModifiers modifiers);
    int inset() const;

    int value_ = 0;
};

} // namespace Orvex::GUI
