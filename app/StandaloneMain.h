#pragma once

// The standalone editor's main: the command-line pre-pass, the crash reporter, the application
// object, the main window and the event loop, torn down in reverse order.
//
// Returns 0 when a printing option was handled, the event loop's result after a normal run and
// 1 when an exception escaped the main window or the event loop (after a critical message box).
// Main thread, once per process.

namespace Orvex {

int runStandaloneEditor(int& argc, char** argv);

// The program's compiled-in resources (language list, application icon); main registers them
// before anything else, once per process.
void registerProgramResources();

} // namespace Orvex
