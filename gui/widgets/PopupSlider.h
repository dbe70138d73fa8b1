/*
 * Binds the slider template to int and gives it what Qt's meta-object system needs. moc does not
 * accept Q_OBJECT in a class template, so the signals are declared in this concrete class and the
 * base raises them through the protected emit overrides. The range and step setters named in the
 * properties come from the base. USER marks value as the property that Qt's item delegates and
 * data mappers use by default.
 */
#pragma once

#include "gui/widgets/OrvexSpinBox.h"
#include "gui/widgets/TPopupSlider.h"

// The integer popup slider (see TPopupSlider.h). Its properties read and write the inner
// QSpinBox; the suffix is stored behind one blank and read back without it.

namespace Orvex::GUI {

class PopupSlider : public TPopupSlider<OrvexSpinBox, int>
{
    Q_OBJECT
    Q_PROPERTY(QString suffix READ suffix WRITE setSuffix)
    Q_PROPERTY(QString prefix READ prefix WRITE setPrefix)
    Q_PROPERTY(QString cleanText READ cleanText)
    Q_PROPERTY(int minimum READ minimum WRITE setMinimum)
    Q_PROPERTY(int maximum READ maximum WRITE setMaximum)
    Q_PROPERTY(int singleStep READ singleStep WRITE setSingleStep)
    Q_PROPERTY(int value READ value WRITE setValue NOTIFY valueChanged USER true)
    Q_PROPERTY(Qt::Alignment alignment READ alignment WRITE setAlignment)
public:
    explicit PopupSlider(QWidget* parent = nullptr);
    ~PopupSlider() override;

    QString suffix() const;
    void setSuffix(const QString& text);
    QString prefix() const;
    void setPrefix(const QString& text);
    QString cleanText() const;
    int minimum() const;
    int maximum() const;
    int singleStep() const;
    Qt::Alignment alignment() const;
    void setAlignment(Qt::Alignment alignment);

signals:
    void valueChanged(int value);
    void finalizedValue(int value);
    void beginPopup();
    void endPopup(bool accepted);

public slots:
    // The qualified call reaches the base version, which this slot hides; unqualified, it would
    // call itself without end.
    void setValue(int v) { TPopupSlider::setValue(v); }

protected:
    void emitValueChanged(int v) override { emit valueChanged(v); }
    void emitFinalizedValue(int v) override { emit finalizedValue(v); }
    void emitBeginPopup() override { emit beginPopup(); }
    void emitEndPopup(bool accepted) override { emit endPopup(accepted); }
};

} // namespace Orvex::GUI
