#pragma once

#include <QWidget>

#include <vector>

class QLabel;

// One row of the colour-space sliders: a caption letter, a colour strip slider (always positions
// 0..99) and a spin box, with a linear mapping between slider positions and values. valueChanged
// follows a slider move, or a spin-box change while the slider is not dragged (also one that
// leaves the slider where it is). setValue reports nothing. GUI thread only.

namespace Orvex::GUI {

class ColorSliderNew;
class OrvexSpinBox;

class SliderAndSpinBox : public QWidget
{
    Q_OBJECT
public:
    explicit SliderAndSpinBox(QWidget* parent = nullptr);
    ~SliderAndSpinBox() override;

    void setRange(int min, int max);
    void setValue(int v);
    int value() const;
    void setText(const QString& text);
    QString text() const;
    void setGradient(const QColor& from, const QColor& to);
    void setGradient(const std::vector<QColor>& colors);

    int minimum() const { return minimum_; }
    int count() const { return count_; }
    ColorSliderNew* slider() const { return slider_; }
    OrvexSpinBox* spinBox() const { return spinBox_; }
    int positionOf(int value) const;
    int valueOf(int position) const;

signals:
    void valueChanged(int value);

protected:
    bool event(QEvent* event) override;

private slots:
    void OnSliderChanged(int p);
    void OnSpinBoxChanged(int v);

private:
    void syncSlider();

    int minimum_ = 0;
    int count_ = 100;
    QLabel* label_;
    ColorSliderNew* slider_;
    OrvexSpinBox* spinBox_;
};

} // namespace Orvex::GUI
