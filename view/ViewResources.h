#pragma once

// Registers the view tools' cursor pictures (":/cursors/...") once; static libraries need the
// call before the first picture is loaded. GUI thread.

namespace Orvex::DataView {

void ensureViewResources();

} // namespace Orvex::DataView
