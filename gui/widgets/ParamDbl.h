#pragma once

#include "gui/widgets/detail/ParamReports.h"
#include "gui/widgets/detail/ScaledParamForm.h"

#include <QWidget>

#include <memory>

class QHBoxLayout;

// The floating-point twin of Param: an OrvexSpinBoxDbl and a slider with one position per last
// decimal, linear or non-linear around a middle value (the non-linear slider is drawn inverted,
// its minimum at the right end). Same reports as Param; values are shown and reported rounded to
// the spin box's decimals. GUI thread only.

namespace Orvex::GUI {

class GeneralSlider;
class OrvexSpinBoxDbl;

class ParamDbl : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(double value READ value WRITE setValue)
    Q_PROPERTY(double minimum READ minimum WRITE setMinimum)
    Q_PROPERTY(double maximum READ maximum WRITE setMaximum)
    Q_PROPERTY(int singleStep READ singleStep WRITE setSingleStep)
    Q_PROPERTY(QString prefix READ prefix WRITE setPrefix)
    Q_PROPERTY(QString suffix READ suffix WRITE setSuffix)
public:
    // Linear: toValue(p) = origin + w / n p, toSlider(x) = int((x - origin) / (w / n) + 0.5).
    class DrawingScaleBase
    {
    public:
        DrawingScaleBase(int positions, double values, double origin) : positions(positions), values(values), origin(origin) {}
        virtual ~DrawingScaleBase();
        virtual int toSlider(double value) const;
        virtual double toValue(int position) const;
        int positions;
        double values, origin;
    };

    explicit ParamDbl(QWidget* parent = nullptr);
    ~ParamDbl() override;

    void setRange(double min, double max);
    void setNonLinearRange(double min, double max, double middle);
    void setMinimum(double v);
    void setMaximum(double v);
    void setDecimals(int d);
    void setSpinBoxMinimumWidth(int w);
    void setValue(double v);
    double value() const;
    double minimum() const;
    double maximum() const;
    int singleStep() const;
    void setSingleStep(int step);
    QString prefix() const;
    void setPrefix(const QString& text);
    QString suffix() const;
    void setSuffix(const QString& suffix);
    void setText(const QString& text);
    QString text() const;
    QHBoxLayout* headerLayout() const { return ui_.horizontalLayout; }

    const DrawingScaleBase& scale() const { return *scale_; }
    GeneralSlider* slider() const { return ui_.slider; }
    OrvexSpinBoxDbl* spinBox() const { return spinBox_; }
    bool throttleDrag = true;

signals:
    void valueChanged(double value);
    void finalizedValue(double value);

protected slots:
    virtual void OnSliderChanged(int p);

private slots:
    void OnSliderFinalized(int);
    void OnSpinBoxChanged(double v);
    void OnSpinBoxFinalized(double v);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void syncSlider();

    OrvexSpinBoxDbl* spinBox_;
    Detail::ScaledParamForm ui_;
    Detail::ParamReports<double> reports_{this};
    std::unique_ptr<DrawingScaleBase> scale_;
};

class NonLinearDbl : public ParamDbl::DrawingScaleBase
{
public:
    NonLinearDbl(int positions, double min, double max, double middle);
    int toSlider(double value) const override;
    double toValue(int position) const override;
    double gamma;
    double middle;
};

} // namespace Orvex::GUI
