/*
 * Binds the shared spin-box template to QDoubleSpinBox and double, and adds the properties, slot
 * and signals that a class template cannot declare to moc. The overridden emit hooks connect the
 * template to those signals.
 */
#pragma once

#include "gui/widgets/TOrvexSpinBox.h"

#include <QDoubleSpinBox>

// The floating-point spin box of the parameter widgets (see TOrvexSpinBox.h). Its properties
// read and write the inner QDoubleSpinBox; writing "value" goes through setValue.

namespace Orvex::GUI {

// The USER property, value, is the one that Qt's item delegates and data mappers use by default,
// and its NOTIFY signal lets observers follow it.
class OrvexSpinBoxDbl : public TOrvexSpinBox<QDoubleSpinBox, double>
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
    Q_PROPERTY(QAbstractSpinBox::ButtonSymbols buttonSymbols READ buttonSymbols WRITE setButtonSymbols)
public:
    explicit OrvexSpinBoxDbl(QWidget* parent = nullptr);
    ~OrvexSpinBoxDbl() override;

    QString prefix() const;
    void setPrefix(const QString& text);
    QString suffix() const;
    void setSuffix(const QString& text);
    QString cleanText() const;
    int decimals() const;
    // Set the decimals before the value: QDoubleSpinBox rounds a value to the decimals in force at
    // that moment, so 0.126 set at two decimals is kept as 0.13.
    void setDecimals(int d);
    double minimum() const;
    void setMinimum(double v);
    double maximum() const;
    void setMaximum(double v);
    void setRange(double min, double max);
    double singleStep() const;
    void setSingleStep(double v);
    QAbstractSpinBox::ButtonSymbols buttonSymbols() const;
    void setButtonSymbols(QAbstractSpinBox::ButtonSymbols symbols);

public slots:
    // The qualified call reaches the template's method, which this slot hides; without it the slot
    // would recurse.
    void setValue(double v) { TOrvexSpinBox::setValue(v); }

signals:
    void valueChanged(double value);
    void finalizedValue(double value);
    void showPopup();

protected:
    void emitValueChanged(double v) override { emit valueChanged(v); }
    void emitFinalizedValue(double v) override { emit finalizedValue(v); }
    void emitShowPopup() override { emit showPopup(); }
};

} // namespace Orvex::GUI
