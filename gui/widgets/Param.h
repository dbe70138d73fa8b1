#pragma once

#include "gui/widgets/detail/ParamReports.h"
#include "gui/widgets/detail/ScaledParamForm.h"

#include <QColor>
#include <QWidget>

#include <initializer_list>
#include <memory>
#include <vector>

class QHBoxLayout;

// The captioned integer parameter of the property panels: an OrvexSpinBox in the caption row and
// a full-width GeneralSlider below it. The slider does not carry the value: a scale maps its
// positions to values and back, linear or non-linear (a chosen middle value at the slider's
// centre, fine steps below it and a power curve above). Two reports, each only when it differs
// from the last reported value: valueChanged (live; while the slider is dragged at most once per
// eight quiet 32 ms ticks) and finalizedValue (slider released, spin box finished). setValue
// reports valueChanged at most and never finalizedValue. GUI thread only.

namespace Orvex::GUI {

class GeneralSlider;
class OrvexSpinBox;

class Param : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int value READ value WRITE setValue)
    Q_PROPERTY(int minimum READ minimum WRITE setMinimum)
    Q_PROPERTY(int maximum READ maximum WRITE setMaximum)
    Q_PROPERTY(int singleStep READ singleStep WRITE setSingleStep)
    Q_PROPERTY(QString prefix READ prefix WRITE setPrefix)
    Q_PROPERTY(QString suffix READ suffix WRITE setSuffix)
public:
    // Linear: toValue(p) = origin + round(r p), r = (values - 1) / (positions - 1).
    class DrawingScaleBase
    {
    public:
        DrawingScaleBase(int positions, int values, int origin) : positions(positions), values(values), origin(origin) {}
        virtual ~DrawingScaleBase();
        virtual int toSlider(int value) const;
        virtual int toValue(int position) const;
        int positions, values, origin;
    };

    explicit Param(QWidget* parent = nullptr);
    ~Param() override;

    void setRange(int min, int max);
    void setNonLinearRange(int min, int max, int middle);
    void setMinimum(int v);
    void setMaximum(int v);
    int value() const;
    int minimum() const;
    int maximum() const;
    int singleStep() const;
    void setSingleStep(int step);
    QString prefix() const;
    void setPrefix(const QString& text);
    QString suffix() const;
    void setSuffix(const QString& suffix);
    void setText(const QString& text);
    QString text() const;
    QHBoxLayout* headerLayout() const { return ui_.horizontalLayout; }
    void setSliderColors(const std::vector<QColor>& colors);
    void setSliderColors(std::initializer_list<QColor> colors);

    const DrawingScaleBase& scale() const { return *scale_; }
    GeneralSlider* slider() const { return ui_.slider; }
    OrvexSpinBox* spinBox() const { return spinBox_; }
    int lastReported() const { return reports_.last; }
    bool throttleDrag = true;

signals:
    void valueChanged(int value);
    void finalizedValue(int value);

public slots:
    void setValue(int v);

private slots:
    void OnSliderChanged(int p);
    void OnSliderFinalized(int);
    void OnSpinBoxChanged(int v);
    void OnSpinBoxFinalized(int v);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void applyRange(int min, int max);

    std::unique_ptr<DrawingScaleBase> scale_;
    OrvexSpinBox* spinBox_;
    Detail::ScaledParamForm ui_;
    Detail::ParamReports<int> reports_{this};
};

// The non-linear scale: the middle value at the slider's centre (gamma from the middle's place in
// the range: min(ln 0.5 / ln m, 2 m) with m = min(0.5, (middle - min) / (max - min))).
class NonLinear : public Param::DrawingScaleBase
{
public:
    NonLinear(int positions, int values, int origin, double gamma);
    int toSlider(int value) const override;
    int toValue(int position) const override;
    double gamma;
};

// The gamma of a middle value in a range (1.0 when the middle does not lie above the minimum).
double nonLinearGamma(double min, double max, double middle);

} // namespace Orvex::GUI
