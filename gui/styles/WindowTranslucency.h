#pragma once
// Whether translucent top-level windows show as translucent on this display. On X11 that needs a
// compositing manager (the owner of the "_NET_WM_CM_S<screen>" selection); without one, a
// translucent window's clear pixels show black, so the frameless dialogs draw no drop-shadow
// window and paint themselves opaque. Other platforms always compose. GUI thread only.

namespace Orvex::Style {

// Asked once per process, then remembered.
bool translucentWindowsShown();

// Tests: 0 or 1 forces the answer; -1 asks the display again on the next call.
void overrideTranslucentWindows(int shown);

} // namespace Orvex::Style
