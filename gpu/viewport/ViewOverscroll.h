#pragma once

// The viewports' process-wide overscroll option: when on, an image larger than the viewport may
// be scrolled past its edges by up to half the viewport (the image views expose it as
// ImageWindow::overscrollEnabled). Off by default. GUI thread only.

namespace Orvex::GPU {

inline bool viewOverscroll = false;

} // namespace Orvex::GPU
