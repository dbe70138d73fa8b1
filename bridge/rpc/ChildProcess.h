#pragma once
// Processes as the bridge sees them: a handle that is our own spawned child (waited on, which
// also reaps it) or any other process watched by id (kill(pid, 0), EPERM counting as alive).

#include <string>
#include <sys/types.h>
#include <vector>

namespace Orvex {
namespace RPC {

struct ProcessHandle
{
    pid_t pid = 0;
    bool own = false;      // spawned here: waitpid reaps it
    int exitStatus = -1;   // the wait status once an own child was reaped
    explicit operator bool() const { return pid > 0; }
};

// The parameter text split by Windows' quoting rules (blanks separate; quotes group; 2n
// backslashes before a quote give n and the quote groups, 2n+1 give n and a literal quote; ""
// inside quotes is a literal quote).
std::vector<std::string> splitCommandLine(const std::string& text);

// Starts path with argv[0] = path and the split parameters after it, no inherited descriptors
// beyond 0-2 and a cleared signal mask. Throws
// "CreateProcess error: %lu" with errno.
ProcessHandle startProcess(const std::string& path, const std::string& parameters);
// A handle that watches the process; empty when no such process exists.
ProcessHandle processFromNumber(pid_t pid);
pid_t processToNumber(const ProcessHandle& handle);
// True when pid is a process started under this one (a child, its child and so on); never for
// this process itself.
bool descendsFromThisProcess(pid_t pid);
// False for an empty handle; clears a handle whose process has ended.
bool isProcessRunning(ProcessHandle& handle);
// Ends the process if it runs (SIGKILL, then reaps an own child) and clears the handle.
void terminateProcess(ProcessHandle& handle);

}  // namespace RPC
}  // namespace Orvex
