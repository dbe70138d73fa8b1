/*
 * Forwards the floating-point spin box's properties to the inner QDoubleSpinBox, holding no copies
 * of its own. Every accessor checks spinBox() first; without an inner box, setters have no effect
 * and getters return empty text, zero or the up-down arrows.
 */
#include "gui/widgets/OrvexSpinBoxDbl.h"

namespace Orvex::GUI {

OrvexSpinBoxDbl::OrvexSpinBoxDbl(QWidget* parent) : TOrvexSpinBox(parent) {}
OrvexSpinBoxDbl::~OrvexSpinBoxDbl() = default;

QString OrvexSpinBoxDbl::prefix() const { return spinBox() ? spinBox()->prefix() : QString(); }
void OrvexSpinBoxDbl::setPrefix(const QString& text) { if (spinBox()) spinBox()->setPrefix(text); }
QString OrvexSpinBoxDbl::suffix() const { return spinBox() ? spinBox()->suffix() : QString(); }
void OrvexSpinBoxDbl::setSuffix(const QString& text) { if (spinBox()) spinBox()->setSuffix(text); }
QString OrvexSpinBoxDbl::cleanText() const { return spinBox() ? spinBox()->cleanText() : QString(); }
int OrvexSpinBoxDbl::decimals() const { return spinBox() ? spinBox()->decimals() : 0; }
void OrvexSpinBoxDbl::setDecimals(int d) { if (spinBox()) spinBox()->setDecimals(d); }
double OrvexSpinBoxDbl::minimum() const { return spinBox() ? spinBox()->minimum() : 0.0; }
void OrvexSpinBoxDbl::setMinimum(double v) { if (spinBox()) spinBox()->setMinimum(v); }
double OrvexSpinBoxDbl::maximum() const { return spinBox() ? spinBox()->maximum() : 0.0; }
void OrvexSpinBoxDbl::setMaximum(double v) { if (spinBox()) spinBox()->setMaximum(v); }
void OrvexSpinBoxDbl::setRange(double min, double max) { if (spinBox()) spinBox()->setRange(min, max); }
double OrvexSpinBoxDbl::singleStep() const { return spinBox() ? spinBox()->singleStep() : 0.0; }
// A step finer than the decimals has no effect: at two decimals, 1.00 plus 0.001 is rounded back
// to 1.00.
void OrvexSpinBoxDbl::setSingleStep(double v) { if (spinBox()) spinBox()->setSingleStep(v); }
QAbstractSpinBox::ButtonSymbols OrvexSpinBoxDbl::buttonSymbols() const
{
    return spinBox() ? spinBox()->buttonSymbols() : QAbstractSpinBox::UpDownArrows;
}
void OrvexSpinBoxDbl::setButtonSymbols(QAbstractSpinBox::ButtonSymbols symbols)
{
    if (spinBox())
        spinBox()->setButtonSymbols(symbols);
}

} // namespace Orvex::GUI
