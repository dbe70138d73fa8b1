#pragma once

// The colour widgets' own resources (the eyedropper cursor under ":/cursors/") live in the
// static library; this registers them once before their first use.

namespace Orvex::GUI {

void ensureColourResources();

} // namespace Orvex::GUI
