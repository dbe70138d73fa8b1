// Installs the editor's crash reporting like main does and then crashes as argv[1] says:
// "segv" (a write through a null pointer), "abort", "fpe" (raised), "worker-segv" (on a thread
// holding its own CrashReporter), "none" (exits 0).
#include "app/CrashReporting.h"
#include "foundation/CrashReporter.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

[[gnu::noinline]] void writeThroughNull(volatile int* p)
{
    *p = 42;
}

} // namespace

// Under AddressSanitizer and ThreadSanitizer the crash signals stay with the crash reporting:
// the reporter hands a signal back to the handler it found, which would be the sanitizer's
// report and exit instead of the signal the tests expect.
#define ORVEX_CRASHER_SIGNALS "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0"
extern "C" const char* __asan_default_options() { return ORVEX_CRASHER_SIGNALS; }
extern "C" const char* __tsan_default_options() { return ORVEX_CRASHER_SIGNALS; }

int main(int argc, char** argv)
{
    const char* mode = argc > 1 ? argv[1] : "none";
    Orvex::installCrashReporterHooks();
    Orvex::CrashReporter reporter;
    if (!std::strcmp(mode, "segv"))
        writeThroughNull(nullptr);
    else if (!std::strcmp(mode, "abort"))
        std::abort();
    else if (!std::strcmp(mode, "fpe"))
        std::raise(SIGFPE);
    else if (!std::strcmp(mode, "worker-segv"))
        std::thread([] {
            Orvex::CrashReporter workerReporter;
            writeThroughNull(nullptr);
        }).join();
    return 0;
}
