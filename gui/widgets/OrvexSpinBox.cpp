/*
 * Forwards the integer spin box's properties to the inner QSpinBox that spinBox() returns. Nothing
 * is cached here, so a getter reads the current inner state. Each accessor tests the pointer
 * first: with no inner box a setter does nothing and a getter gives a neutral default.
 */
#include "gui/widgets/OrvexSpinBox.h"

namespace Orvex::GUI {

OrvexSpinBox::OrvexSpinBox(QWidget* parent) : TOrvexSpinBox(parent) {}
OrvexSpinBox::~OrvexSpinBox() = default;

QString OrvexSpinBox::suffix() const { return spinBox() ? spinBox()->suffix() : QString(); }
void OrvexSpinBox::setSuffix(const QString& text) { if (spinBox()) spinBox()->setSuffix(text); }
QString OrvexSpinBox::prefix() const { return spinBox() ? spinBox()->prefix() : QString(); }
void OrvexSpinBox::setPrefix(const QString& text) { if (spinBox()) spinBox()->setPrefix(text); }
QString OrvexSpinBox::cleanText() const { return spinBox() ? spinBox()->cleanText() : QString(); }
int OrvexSpinBox::minimum() const { return spinBox() ? spinBox()->minimum() : 0; }
void OrvexSpinBox::setMinimum(int v) { if (spinBox()) spinBox()->setMinimum(v); }
int OrvexSpinBox::maximum() const { return spinBox() ? spinBox()->maximum() : 0; }
void OrvexSpinBox::setMaximum(int v) { if (spinBox()) spinBox()->setMaximum(v); }
// Narrowing the range also moves a value that falls outside it: a box holding 8 holds 5 after
// setRange(0, 5). That change happens in the inner box, not through this class's setValue.
void OrvexSpinBox::setRange(int min, int max) { if (spinBox()) spinBox()->setRange(min, max); }
int OrvexSpinBox::singleStep() const { return spinBox() ? spinBox()->singleStep() : 0; }
void OrvexSpinBox::setSingleStep(int v) { if (spinBox()) spinBox()->setSingleStep(v); }
// The fallback is QSpinBox's own default base, since 0 would not be a usable one.
int OrvexSpinBox::displayIntegerBase() const { return spinBox() ? spinBox()->displayIntegerBase() : 10; }
void OrvexSpinBox::setDisplayIntegerBase(int base) { if (spinBox()) spinBox()->setDisplayIntegerBase(base); }
QAbstractSpinBox::ButtonSymbols OrvexSpinBox::buttonSymbols() const
{
    return spinBox() ? spinBox()->buttonSymbols() : QAbstractSpinBox::UpDownArrows;
}
void OrvexSpinBox::setButtonSymbols(QAbstractSpinBox::ButtonSymbols symbols)
{
    if (spinBox())
        spinBox()->setButtonSymbols(symbols);
}
Qt::Alignment OrvexSpinBox::alignment() const { return spinBox() ? spinBox()->alignment() : Qt::Alignment(); }
void OrvexSpinBox::setAlignment(Qt::Alignment alignment) { if (spinBox()) spinBox()->setAlignment(alignment); }

} // namespace Orvex::GUI
