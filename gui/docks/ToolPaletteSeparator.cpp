/*
 * Draws the separator as a plain frame line at right angles to the given orientation: in a
 * horizontal palette QFrame::VLine, in a vertical one QFrame::HLine.
 */
#include "gui/docks/ToolPaletteSeparator.h"

namespace Orvex::GUI {

ToolPaletteSeparator::ToolPaletteSeparator(QWidget* parent, Qt::Orientation orientation) : QFrame(parent)
{
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    setOrientation(orientation);
}

ToolPaletteSeparator::~ToolPaletteSeparator() = default;

void ToolPaletteSeparator::setOrientation(Qt::Orientation orientation)
{
    orientation_ = orientation;
    setFrameStyle((orientation == Qt::Horizontal ? QFrame::VLine : QFrame::HLine) | QFrame::Plain);
}

} // namespace Orvex::GUI
