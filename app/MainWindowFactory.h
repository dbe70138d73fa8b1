#pragma once

#include <functional>
#include <memory>

class QWidget;

// The main window that the standalone editor's main shows and runs until it closes.
//
// createMainWindow builds it through the installed factory, else the program's own main
// window. The main window's construction may throw; main turns that into its error box.
// GUI thread, inside the application object's lifetime.

namespace Orvex {

using MainWindowFactory = std::function<std::unique_ptr<QWidget>()>;

// Replaces the factory (an empty one restores the default); tests install their own.
void setMainWindowFactory(MainWindowFactory factory);
std::unique_ptr<QWidget> createMainWindow();

} // namespace Orvex
