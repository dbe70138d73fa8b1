#pragma once

// Registers the compiled-in style resources (":/Styles/", ":/OldStyle/", ":/cursors/") once per
// process. Every style's constructor calls it.

namespace Orvex::Style {

void ensureStyleResources();

} // namespace Orvex::Style
