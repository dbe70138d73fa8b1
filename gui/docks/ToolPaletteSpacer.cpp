/*
 * Gives the spacer expanding room along its orientation and limits it to its size hint across it,
 * so a change of orientation swaps the two policies.
 */
#include "gui/docks/ToolPaletteSpacer.h"

namespace Orvex::GUI {

ToolPaletteSpacer::ToolPaletteSpacer(QWidget* parent) : QWidget(parent) { setOrientation(Qt::Vertical); }
ToolPaletteSpacer::~ToolPaletteSpacer() = default;

void ToolPaletteSpacer::setOrientation(Qt::Orientation orientation)
{
    orientation_ = orientation;
    if (orientation == Qt::Horizontal)
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    else
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Expanding);
}

} // namespace Orvex::GUI
