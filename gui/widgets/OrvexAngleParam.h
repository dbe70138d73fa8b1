#pragma once

#include <QFrame>
#include <QTimer>

class QLabel;
class QSpinBox;

// The angle parameter: a caption, a round dial and a spin box in step. valueChanged announces the
// committed angle: at the release of the dial, when the spin box's edit finishes, or 500 ms after
// the last intermediate change, and only when it differs from the last one announced. The wheel
// over the spin box steps by 1, with Shift by 5, with Ctrl by 10. GUI thread only.

namespace Orvex::GUI {

class OrvexAngle;

class OrvexAngleParam : public QFrame
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
public:
    explicit OrvexAngleParam(QWidget* parent = nullptr);
    ~OrvexAngleParam() override;

    void setText(const QString& text);
    QString text() const;
    void setHalfCircle(bool half);
    void setClockwise(bool clockwise);
    void setMinimumAngle(int a);
    OrvexAngle* dial() const { return dial_; }
    QSpinBox* spinBox() const { return spinBox_; }
    int lastValue() const { return lastValue_; }

signals:
    void valueChanged(int val);

public slots:
    void setValue(int val);

private slots:
    void my_valueChanged(int val);
    void my_valueChanged() { my_valueChanged(9999); }
    void my_shiftChanged(int val);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* labelAngle_;
    QLabel* label_;
    OrvexAngle* dial_;
    QSpinBox* spinBox_;
    QTimer commitTimer_;
    int lastValue_ = 0;
};

} // namespace Orvex::GUI
