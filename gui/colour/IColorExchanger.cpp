/*
 * Holds just the out-of-line definition of the interface's virtual destructor.
 */
#include "gui/colour/IColorExchanger.h"

namespace Orvex::GUI {

IColorExchanger::~IColorExchanger() = default;

} // namespace Orvex::GUI
