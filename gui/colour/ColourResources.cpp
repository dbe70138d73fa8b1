#include "gui/colour/ColourResources.h"

#include <QtGlobal>

// Qt's resource initialiser must be called from the global namespace.
static void registerColourResources() { Q_INIT_RESOURCE(colour); }

namespace Orvex::GUI {

void ensureColourResources()
{
    static const bool registered = (registerColourResources(), true);
    Q_UNUSED(registered);
}

} // namespace Orvex::GUI
