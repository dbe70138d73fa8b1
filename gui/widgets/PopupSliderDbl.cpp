/*
 * Passes the text, precision and range accessors on to the inner floating-point spin box, so a
 * property read shows what the box holds at that moment.
 */
#include "gui/widgets/PopupSliderDbl.h"

namespace Orvex::GUI {

PopupSliderDbl::PopupSliderDbl(QWidget* parent) : TPopupSlider(parent) {}
PopupSliderDbl::~PopupSliderDbl() = default;

// Undoes the blank that setSuffix adds: "dB" is stored as " dB" and read as "dB". A suffix without
// a leading blank is returned unchanged.
QString PopupSliderDbl::suffix() const
{
    const QString s = spinBox()->suffix();
    return s.startsWith(QLatin1Char(' ')) ? s.mid(1) : s;
}
void PopupSliderDbl::setSuffix(const QString& text) { spinBox()->setSuffix(QLatin1Char(' ') + text); }
QString PopupSliderDbl::prefix() const { return spinBox()->prefix(); }
void PopupSliderDbl::setPrefix(const QString& text) { spinBox()->setPrefix(text); }
QString PopupSliderDbl::cleanText() const { return spinBox()->cleanText(); }
int PopupSliderDbl::decimals() const { return spinBox()->decimals(); }
void PopupSliderDbl::setDecimals(int d) { spinBox()->setDecimals(d); }
double PopupSliderDbl::minimum() const { return spinBox()->minimum(); }
double PopupSliderDbl::maximum() const { return spinBox()->maximum(); }
double PopupSliderDbl::singleStep() const { return spinBox()->singleStep(); }

} // namespace Orvex::GUI
