#pragma once

#include <QColor>
#include <QList>
#include <QTimer>
#include <QWidget>

class QLabel;
class QSpinBox;

// A pair of integers, lower and upper, edited with two spin boxes and a two-handle slider.
// sliderChanged comes with every change; valueChanged once the edit settles (250 ms after the
// last change, when a spin box finishes, or when a slider drag ends with moved values), never
// twice for the same pair. The upper value never comes closer to the lower one than the gap.
// GUI thread only.

namespace Orvex::GUI {

class OrvexDualSlider;

class OrvexDualParam : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
public:
    explicit OrvexDualParam(QWidget* parent = nullptr);
    ~OrvexDualParam() override;

    void setRange(int min, int max, double realMin = 0.0, double realMax = 0.0);
    void setMinimumGap(int g);
    void setGrooveColors(const QList<QColor>& colors);
    QString text() const;
    void setText(const QString& text);
    OrvexDualSlider* slider() const { return slider_; }
    QSpinBox* minBox() const { return minValue_; }
    QSpinBox* maxBox() const { return maxValue_; }
    int gap() const { return gap_; }

signals:
    void valueChanged(int lower, int upper);
    void sliderChanged(int lower, int upper);

public slots:
    void setValues(int a, int b);

private slots:
    void MinValueChanged(int v);
    void MaxValueChanged(int v);
    void setMinValue(int v);
    void setMaxValue(int v);
    void emitValueChanged();

private:
    void sizeSpinBoxes();

    int gap_ = 0;
    QTimer editTimer_;
    int lastMin_ = 0, lastMax_ = 0;
    QWidget* topTextes_;
    QLabel* minValueText_;
    QLabel* maxValueText_;
    QLabel* nameText_;
    QSpinBox* minValue_;
    QSpinBox* maxValue_;
    OrvexDualSlider* slider_;
};

} // namespace Orvex::GUI
