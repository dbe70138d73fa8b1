#pragma once

#include <cstdint>
#include <string>

// The handler of fatal signals that writes the crash dump (MiniDumpWriter.h).
//
// install takes SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT with sigaction (SA_SIGINFO |
// SA_ONSTACK), keeping the actions it replaces. Path, comment, dump type and texts are fixed
// at installation, since nothing but plain system calls may run at crash time. On a crash the
// handler, serialised across threads, raises the crash count (-1 at first), writes
// "<dump folder>/crash.dmp" (crash<n>.dmp for the n-th further crash), reports on stderr
// ("Crash dump saved:" and the advice to send it, or why none was written), restores the
// previous action of the signal and raises the signal again, so the process ends as it would
// have without us (or the previous handler runs). A fault inside the handler itself goes
// straight to the previous action.
//
// prepareThread gives the calling thread an alternate signal stack, so a stack overflow there
// can still be reported; it is freed when the thread ends.
//
// Threads: install and prepareThread from any thread; the configuration must not change while
// a crash may happen (install again only to replace it during start-up).

namespace Orvex {
namespace Platform {

struct sCrashHandlerConfig
{
    std::string dumpFolder;    // the folder is not created
    std::string comment;       // cut to 1024 bytes
    std::uint32_t dumpType = 0;
    std::string supportEmail;  // named in the advice text
};

class CrashSignalHandler
{
public:
    // False when the handler was already installed (the configuration is replaced anyway).
    static bool install(const sCrashHandlerConfig& config);
    static bool isInstalled();
    static void prepareThread();
    // Crashes seen so far minus one (-1 before the first).
    static int crashCount();
};

} // namespace Platform
} // namespace Orvex
