#include "filters/FilterResources.h"

#include "view/ViewResources.h"

#include <QtGlobal>

// Qt's resource initialiser must be called from the global namespace. The pictures are our SVG
// drawings under the names the tools load; Qt's image reader tells SVG by its content.
static void registerFilterResources() { Q_INIT_RESOURCE(filters_cursors); }

namespace Orvex::Document::Filters {

void ensureFilterResources()
{
    static const bool registered = (registerFilterResources(), DataView::ensureViewResources(), true);
    Q_UNUSED(registered);
}

} // namespace Orvex::Document::Filters
