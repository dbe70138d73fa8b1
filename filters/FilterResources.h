#pragma once

// Registers the retouching tools' and the crop frame's cursor pictures (":/cursors/...") once,
// with the view's and the colour widgets' (the point tool's eyedropper); static libraries need the
// call before the first picture is loaded. GUI thread.

namespace Orvex::Document::Filters {

void ensureFilterResources();

} // namespace Orvex::Document::Filters
