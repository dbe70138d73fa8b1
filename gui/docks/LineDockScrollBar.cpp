/*
 * Announces each show event through showing(), after the base class has handled the event itself.
 */
#include "gui/docks/LineDockScrollBar.h"

namespace Orvex::GUI {

LineDockScrollBar::LineDockScrollBar(QWidget* parent) : QScrollBar(parent) {}
LineDockScrollBar::~LineDockScrollBar() = default;

void LineDockScrollBar::showEvent(QShowEvent* event)
{
    QScrollBar::showEvent(event);
    emit showing();
}

} // namespace Orvex::GUI
