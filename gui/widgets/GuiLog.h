#pragma once

#include <QLoggingCategory>

// "lib.gui": the category of the widget helpers (font registration, dialogs). Created on first
// use.

namespace Orvex::GUI {

Q_DECLARE_LOGGING_CATEGORY(guiLogCategory)

} // namespace Orvex::GUI
