#pragma once
// CustomSlider: the exposure control, a caption and a spin box above a long slider. The value runs
// -20..20; the slider spreads it over 10001 positions, linear between -20, -3, 0, 3 and 20 at
// 0, 3750, 5000, 6250 and 10000, so the range near 0 gets more travel. A drag updates the spin box
// and announces the value at release; typing, keys and the wheel announce at once. GUI thread only.

#include <QWidget>

class QDoubleSpinBox;
class QLabel;
class QSlider;

class CustomSlider : public QWidget
{
    Q_OBJECT

public:
    explicit CustomSlider(QWidget* parent = nullptr);

    // Clamped to -20..20 (NaN to -20); emits nothing.
    void setValue(double v);
    double value() const { return value_; }
    QSlider* slider() const { return slider_; }
    QDoubleSpinBox* spinBox() const { return spinBox_; }

    static double valueAt(int position);
    static int positionOf(double value);

signals:
    void valueChanged(double value);

private slots:
    void onSliderValueCD(int sliderValue);
    void onSpinBoxValueCD(double spinBoxValue);
    void onReleaseSlider();

private:
    QSlider* slider_ = nullptr;
    QDoubleSpinBox* spinBox_ = nullptr;
    QLabel* caption_ = nullptr;
    double value_ = 0;
};
