#pragma once

#include <functional>

// Scope object that keeps the process's crash handling installed while any holder lives.
// The first instance installs the handling (through the hook the application shell sets) when
// it is not installed yet; every instance counts one user. Long-lived threads such as the job
// pool's workers hold one for their whole life. The per-thread hooks let the shell prepare each
// holding thread (e.g. an alternate signal stack).
//
// Threads: construction, destruction and the setters serialise on one process-wide mutex. The
// hooks run under that mutex and must not create or destroy CrashReporters.

namespace Orvex {

class CrashReporter
{
public:
    CrashReporter();
    ~CrashReporter();
    CrashReporter(const CrashReporter&) = delete;
    CrashReporter& operator=(const CrashReporter&) = delete;

    // Sets the function that installs the crash handling. Runs it at once when instances exist
    // and the handling is not installed yet.
    static void setInstallHook(std::function<void()> hook);
    // Run on the constructing / destroying thread of every instance.
    static void setThreadHooks(std::function<void()> onEnter, std::function<void()> onLeave);

    static int userCount();
    static bool isInstalled();
};

} // namespace Orvex
