/*
 * Presents the slider template for double as a concrete Qt class with its own properties and
 * signals. Notices start in the base, pass through a virtual emit function and leave as a signal
 * of this class. The text, precision and range getters are declared here, while the range and step
 * setters are inherited.
 */
#pragma once

#include "gui/widgets/OrvexSpinBoxDbl.h"
#include "gui/widgets/TPopupSlider.h"

// The floating-point popup slider (see TPopupSlider.h): one slider position per last decimal.

namespace Orvex::GUI {

class PopupSliderDbl : public TPopupSlider<OrvexSpinBoxDbl, double>
{
    Q_OBJECT
    Q_PROPERTY(QString prefix READ prefix WRITE setPrefix)
    Q_PROPERTY(QString suffix READ suffix WRITE setSuffix)
    Q_PROPERTY(QString cleanText READ cleanText)
    Q_PROPERTY(int decimals READ decimals WRITE setDecimals)
    Q_PROPERTY(double minimum READ minimum WRITE setMinimum)
    Q_PROPERTY(double maximum READ maximum WRITE setMaximum)
    Q_PROPERTY(double singleStep READ singleStep WRITE setSingleStep)
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY valueChanged USER true)
public:
    explicit PopupSliderDbl(QWidget* parent = nullptr);
    ~PopupSliderDbl() override;

    QString suffix() const;
    void setSuffix(const QString& text);
    QString prefix() const;
    void setPrefix(const QString& text);
    QString cleanText() const;
    int decimals() const;
    void setDecimals(int d);
    double minimum() const;
    double maximum() const;
    double singleStep() const;

signals:
    void valueChanged(double value);
    void finalizedValue(double value);
    void beginPopup();
    void endPopup(bool accepted);

public slots:
    // Redeclared as a slot so that moc lists it and string-based connections can find it; the work
    // is done in the base.
    void setValue(double v) { TPopupSlider::setValue(v); }

protected:
    // The base cannot name the signals of this class, so it reaches them through these overrides.
    void emitValueChanged(double v) override { emit valueChanged(v); }
    void emitFinalizedValue(double v) override { emit finalizedValue(v); }
    void emitBeginPopup() override { emit beginPopup(); }
    void emitEndPopup(bool accepted) override { emit endPopup(accepted); }
};

} // namespace Orvex::GUI
