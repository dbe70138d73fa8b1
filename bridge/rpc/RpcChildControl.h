#pragma once
// The host filter module's child: the plug-in main module found on disk, started with the pad's
// name and the host's process id, watched in every wait of the broker, adopted by the id it
// reports in the handshake and ended when the exchange is over. One per loaded module; used
// only from the thread of the current selector call.

#include "bridge/rpc/ChildProcess.h"

#include <string>

namespace Orvex {
namespace RPC {

namespace ChildControl {

// The registry string "<key path>\<value>" under the root, empty unless it is a REG_SZ. Throws
// std::logic_error "No separators in registry name" for a path without a backslash.
std::string readRegistryString(int root, const std::string& path);
// folder/stem_64.plugin, else folder/stem.plugin, else empty.
std::string findChildIn(const std::string& folder, const std::string& stem);
// The plug-in executable's path (registry "Folder", then the program-files variables).
std::string childName();
// "--master-link=<pad>" "--master-pid=<pid as 8 hex digits>", quoted as the child parses them.
std::string childParameters(const std::string& padName, uint32_t hostPid);

// Starts the child unless one is held; true when it runs afterwards. Throws
// "Main module <path> not found!" and "CreateProcess error: %lu".
bool launchChild();
// The same with a given executable (tests start a peer of their own).
bool launchChildAt(const std::string& path);
bool isChildRunning();
pid_t childProcessId();
void setChildPID(pid_t pid);
void doneChild();
// The wait status of the last own child found ended, -1 if none.
int lastExitStatus();

}  // namespace ChildControl

}  // namespace RPC
}  // namespace Orvex
