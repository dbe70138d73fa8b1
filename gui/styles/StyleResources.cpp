#include "gui/styles/StyleResources.h"

#include <QtGlobal>

// Qt's resource initialiser must be called from the global namespace.
static void registerStyleResources() { Q_INIT_RESOURCE(orvex_styles); }

namespace Orvex::Style {

void ensureStyleResources()
{
    static const bool registered = (registerStyleResources(), true);
    Q_UNUSED(registered);
}

} // namespace Orvex::Style
