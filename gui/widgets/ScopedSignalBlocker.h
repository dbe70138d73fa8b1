#pragma once
// The guard under its earlier name, for the callers that still use it.
#include "gui/widgets/SignalsBlocker.h"

namespace Orvex::GUI {
using ScopedSignalBlocker = SignalsBlocker;
} // namespace Orvex::GUI
