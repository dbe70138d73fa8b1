/*
 * Forwards its property accessors straight to the inner spin box, keeping no copy, and hands out
 * one shared emit-depth counter.
 */
#include "gui/widgets/PopupSlider.h"

namespace Orvex::GUI {

// Returns a reference to one function-local static, so every caller reads and changes the same
// count, which starts at 0.
int& popupSliderEmitDepth()
{
    static int depth = 0;
    return depth;
}

PopupSlider::PopupSlider(QWidget* parent) : TPopupSlider(parent) {}
PopupSlider::~PopupSlider() = default;

// Strips just one blank, so a text that begins with a blank of its own comes back with it.
QString PopupSlider::suffix() const
{
    const QString s = spinBox()->suffix();
    return s.startsWith(QLatin1Char(' ')) ? s.mid(1) : s;
}
void PopupSlider::setSuffix(const QString& text) { spinBox()->setSuffix(QLatin1Char(' ') + text); }
QString PopupSlider::prefix() const { return spinBox()->prefix(); }
void PopupSlider::setPrefix(const QString& text) { spinBox()->setPrefix(text); }
QString PopupSlider::cleanText() const { return spinBox()->cleanText(); }
int PopupSlider::minimum() const { return spinBox()->minimum(); }
int PopupSlider::maximum() const { return spinBox()->maximum(); }
int PopupSlider::singleStep() const { return spinBox()->singleStep(); }
Qt::Alignment PopupSlider::alignment() const { return spinBox()->alignment(); }
void PopupSlider::setAlignment(Qt::Alignment alignment) { spinBox()->setAlignment(alignment); }

} // namespace Orvex::GUI
