#pragma once

#include "gui/widgets/detail/IntParamForm.h"

#include <QFrame>
#include <QTimer>

class QSpinBox;

// The captioned integer parameter of the retouching tools and the options dialog: a spin box and
// a full-width slider kept in step one to one. Two reports:
//   sliderChanged(int)   live, after every slider or spin-box movement and after setValue;
//   valueChanged(...)    the end of edit, in three forms (the value in the slider's floating-point
//                        range or 0.0, the integer, its text), only when it differs from the last
//                        end of edit: from the spin box's editing-finished, the slider's
//                        calculateNowSignal (release, 500 ms after a wheel step) and a 250 ms
//                        timer that every movement restarts.
// End-of-edit values are quantised to the step (setSteps). A disabled or blocked widget reports
// nothing but remembers what it would have reported. GUI thread only.

namespace Orvex::GUI {

class OrvexSlider;

class OrvexParam : public QFrame
{
    Q_OBJECT
public:
    explicit OrvexParam(QWidget* parent = nullptr);
    ~OrvexParam() override;

    // The caption, cut before its last ",", "(" or U+3001.
    void setText(const QString& text);
    QString text() const;
    // The spin box's suffix becomes a blank and the text.
    void setSuffixText(const QString& suffix);

    void setRange(int min, int max);
    // With a floating-point range for the slider unless both ends are 0.
    void setRange(int min, int max, double dmin, double dmax);

    int value() const;
    double doubleValue() const;
    int step() const { return step_; }
    int lastReported() const { return lastValue_; }

    OrvexSlider* slider() const { return ui_.paramSlider; }
    QSpinBox* spinBox() const { return ui_.paramBox; }

signals:
    void valueChanged(int value);
    void valueChanged(double value);
    void valueChanged(const QString& value);
    void sliderChanged(int value);
    // For owners that bind a tablet axis; the widget never emits it.
    void tabletAxisChanged(int value);

public slots:
    void setIntValue(int v) { setValue(v); }
    void setDoubleValue(double x) { setValue(x); }
    void setSteps(int n);
    void setValue(int v);
    void setValue(double x);
    void ParamBoxEndEditing();

private slots:
    void sliderValueChanged(int a);
    void setSpinBoxFocus();
    void calculateNowSignal();

private:
    void emitEndOfEdit();

    int step_ = 1;
    int lastValue_ = 0;
    QTimer endEditTimer_;
    Detail::IntParamForm ui_;
};

} // namespace Orvex::GUI
