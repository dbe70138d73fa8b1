#pragma once
// Crash dumps of the host filter module: a fault while a selector runs leaves a dump in the public
// documents' "ORVEX" folder and tells the user where it is.

namespace Orvex {
namespace Thunk {

// Fixes the dump folder and name for the selector about to run.
void installCrashHandler();
void removeCrashHandler();
// When the module is unloaded: the fault signals go back to the host's own actions.
void uninstallCrashHandler();
// Runs body under the fault guard; false after a fault (the dump, if any, is written and reported).
bool runGuarded(void (*body)(void*), void* argument);

}  // namespace Thunk
}  // namespace Orvex
