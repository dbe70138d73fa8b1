/*
 * Gives the shared spin-box template an integer form that Qt's meta-object system can see.
 * Property access goes down to the inner box, while reports come up through the template's emit
 * hooks, which are overridden here to raise the signals.
 */
#pragma once

#include "gui/widgets/TOrvexSpinBox.h"

#include <QSpinBox>

// The integer spin box of the parameter widgets (see TOrvexSpinBox.h). Its properties read and
// write the inner QSpinBox; writing "value" goes through setValue, which reports nothing.

namespace Orvex::GUI {

// moc does not support Q_OBJECT in a class template, so the signals and properties sit in this
// plain class and not in TOrvexSpinBox.
class OrvexSpinBox : public TOrvexSpinBox<QSpinBox, int>
{
    Q_OBJECT
    Q_PROPERTY(QString suffix READ suffix WRITE setSuffix)
    Q_PROPERTY(QString prefix READ prefix WRITE setPrefix)
    Q_PROPERTY(QString cleanText READ cleanText)
    Q_PROPERTY(int minimum READ minimum WRITE setMinimum)
    Q_PROPERTY(int maximum READ maximum WRITE setMaximum)
    Q_PROPERTY(int singleStep READ singleStep WRITE setSingleStep)
    Q_PROPERTY(int value READ value WRITE setValue NOTIFY valueChanged USER true)
    Q_PROPERTY(int displayIntegerBase READ displayIntegerBase WRITE setDisplayIntegerBase)
    Q_PROPERTY(QAbstractSpinBox::ButtonSymbols buttonSymbols READ buttonSymbols WRITE setButtonSymbols)
    Q_PROPERTY(Qt::Alignment alignment READ alignment WRITE setAlignment)
public:
    explicit OrvexSpinBox(QWidget* parent = nullptr);
    ~OrvexSpinBox() override;

    QString suffix() const;
    void setSuffix(const QString& text);
    QString prefix() const;
    void setPrefix(const QString& text);
    QString cleanText() const;
    int minimum() const;
    void setMinimum(int v);
    int maximum() const;
    void setMaximum(int v);
    void setRange(int min, int max);
    int singleStep() const;
    void setSingleStep(int v);
    int displayIntegerBase() const;
    void setDisplayIntegerBase(int base);
    QAbstractSpinBox::ButtonSymbols buttonSymbols() const;
    void setButtonSymbols(QAbstractSpinBox::ButtonSymbols symbols);
    Qt::Alignment alignment() const;
    void setAlignment(Qt::Alignment alignment);

public slots:
    // Declared again so that the meta-object knows it as a slot. It hides the base method of the
    // same name, and the qualified call is needed because a bare setValue(v) would call itself
    // without end.
    void setValue(int v) { TOrvexSpinBox::setValue(v); }

signals:
    void valueChanged(int value);
    void finalizedValue(int value);
    void showPopup();

protected:
    // Overrides of virtual hooks, because the signals belong to this class and the template does
    // not know them.
    void emitValueChanged(int v) override { emit valueChanged(v); }
    void emitFinalizedValue(int v) override { emit finalizedValue(v); }
    void emitShowPopup() override { emit showPopup(); }
};

} // namespace Orvex::GUI
