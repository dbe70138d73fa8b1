/*
 * Defines the function guiLogCategory, which returns the "lib.gui" logging category.
 */
#include "gui/widgets/GuiLog.h"

namespace Orvex::GUI {

Q_LOGGING_CATEGORY(guiLogCategory, "lib.gui")

} // namespace Orvex::GUI
