#include "view/ViewResources.h"

#include "gui/colour/ColourResources.h"

#include <QtGlobal>

// Qt's resource initialiser must be called from the global namespace.
static void registerViewResources() { Q_INIT_RESOURCE(view_cursors); }

namespace Orvex::DataView {

void ensureViewResources()
{
    static const bool registered = (registerViewResources(), GUI::ensureColourResources(), true);
    Q_UNUSED(registered);
}

} // namespace Orvex::DataView
