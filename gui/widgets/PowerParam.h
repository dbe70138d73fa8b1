#pragma once

#include "gui/widgets/detail/IntParamForm.h"

#include <QFrame>
#include <QTimer>

class QSpinBox;

// The captioned integer parameter with a power scale above a knee value: below the knee every
// value takes ten slider steps (positions 0..10K); the rest of the range up to the maximum is laid
// over positions 10K..20K in segments that double in value width and halve in slider width. A
// range without a usable knee is linear. Reports as OrvexParam: sliderChanged live and
// valueChanged(int) at the end of an edit (no step rounding). GUI thread only.

namespace Orvex::GUI {

class OrvexSlider;

class PowerParam : public QFrame
{
    Q_OBJECT
public:
    explicit PowerParam(QWidget* parent = nullptr);
    ~PowerParam() override;

    void setText(const QString& text);
    QString text() const;
    void setSuffixText(const QString& suffix);

    void setRange(int min, int max, int kneeValue);
    void getRange(int* min, int* max, int* kneeValue) const;
    int value() const;
    int knee() const { return knee_; }
    int sliderSpan() const { return sliderSpan_; }

    // The two mappings of the current scale.
    int toSlider(int value) const;
    int toValue(int position) const;

    OrvexSlider* slider() const { return ui_.paramSlider; }
    QSpinBox* spinBox() const { return ui_.paramBox; }

signals:
    void sliderChanged(int value);
    void valueChanged(int value);

public slots:
    void setValue(int v);
    void setIntValue(int v) { setValue(v); }
    void ParamBoxEndEditing();

private slots:
    void sboxChanged(int v);
    void lineChanged(int p);
    void setSpinBoxFocus();

private:
    void focusRule();

    Detail::IntParamForm ui_;
    int knee_ = -1;
    int sliderSpan_ = 99;
    int lastValue_ = 0;
    QTimer endEditTimer_;
};

} // namespace Orvex::GUI
