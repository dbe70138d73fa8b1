/*
 * Turns a fatal signal into a dump file and then passes the signal on to the action that was there
 * before. install fills one static state block and swaps in the handler, which afterwards works
 * from that block and from stack buffers. A crashing thread claims ownership, takes a number,
 * writes and reports the dump, restores the old action, releases ownership and raises the signal
 * again. prepareThread is a separate step for each thread, because SA_ONSTACK has an effect only
 * on a thread that has an alternate stack.
 */
#include "foundation/platform/CrashSignalHandler.h"

#include "foundation/platform/MiniDumpWriter.h"
#include "foundation/platform/detail/SignalSafeText.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace Orvex {
namespace Platform {

namespace {

using Detail::SignalSafeText;
using Detail::writeText;

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::size_t kCommentLimit = 1024;
constexpr std::size_t kAltStackSize = 128 * 1024;

// Fixed at installation; the handler only reads.
struct sHandlerState
{
    char folder[4096] = {};
    char comment[kCommentLimit] = {};
    std::size_t commentSize = 0;
    char email[256] = {};
    std::uint32_t dumpType = 0;
    // Indexed by signal number, not by position in kSignals, so the handler can look up its entry
    // directly.
    struct sigaction previous[NSIG] = {};
};

sHandlerState g_state;
std::mutex g_installMutex;
std::atomic<bool> g_installed{false};
// Starts at -1 because the handler increments before use: the first crash gets 0 and a name
// without a number, the second gets 1.
std::atomic<int> g_crashCount{-1};
std::atomic<long> g_owner{0}; // the thread inside the handler, 0 when none

void copyText(char* out, std::size_t size, const std::string& text)
{
    const std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(out, text.data(), n);
    out[n] = 0;
}

void restorePrevious(int sig)
{
    ::sigaction(sig, &g_state.previous[sig], nullptr);
}

void reportUnwritten(const void* address)
{
    char line[128];
    SignalSafeText text(line, sizeof line);
    text.add("Unable to write dump: unhandled exception at ").addHex(reinterpret_cast<std::uintptr_t>(address));
    text.add("\n");
    writeText(STDERR_FILENO, text.text());
}

void crashHandler(int sig, siginfo_t* info, void* context)
{
    const int savedErrno = errno;
    const long self = ::syscall(SYS_gettid);
    // The same signal is blocked while its handler runs, so this branch is reached by a different
    // one, such as a SIGSEGV raised while a SIGABRT is being written.
    if (g_owner.load() == self) {
        // the handler itself failed: no second attempt
        restorePrevious(sig);
        ::raise(sig);
        return;
    }
    long expected = 0;
    // A failed exchange stores the current owner in expected. Without the reset to 0 the next try
    // would match that owner and take the handler away from a thread still using it.
    while (!g_owner.compare_exchange_weak(expected, self)) {
        expected = 0;
        const timespec pause{0, 1000000};
        ::nanosleep(&pause, nullptr);
    }

    const int count = ++g_crashCount;
    const bool addressFault = sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL;
    // For SIGABRT si_addr carries no fault address, since that part of siginfo holds other data,
    // so the report shows null.
    const void* address = addressFault && info ? info->si_addr : nullptr;

    char path[4200];
    bool written = false;
    if (cMiniDumpWriter::crashDumpPath(path, sizeof path, g_state.folder, count)) {
        sCrashInfo crash;
        crash.signal = sig;
        crash.code = info ? info->si_code : 0;
        crash.address = address;
        crash.context = static_cast<const ucontext_t*>(context);
        const int fd = cMiniDumpWriter::openDumpFile(path);
        if (fd >= 0) {
            written = cMiniDumpWriter::write(fd, crash, g_state.dumpType, g_state.comment, g_state.commentSize);
            // Read before close, which may overwrite the reason the write failed.
            const int error = errno;
            ::close(fd);
            if (!written) {
                char line[512];
                SignalSafeText text(line, sizeof line);
                // Returns constant, untranslated text, which makes it usable in a signal handler
                // where strerror is not; it gives null for an unknown number.
                const char* description = ::strerrordesc_np(error);
                text.add("Unable to write dump: error ").addHex(std::uint32_t(error)).add(" (");
                text.add(description ? description : "unknown error").add(")\n");
                writeText(STDERR_FILENO, text.text());
            }
        }
    }
    if (written) {
        char line[4600];
        SignalSafeText text(line, sizeof line);
        text.add("Crash dump saved:").add(path).add("\n");
        text.add("Unhandled exception! Crash dump saved.\nPlease send us the file ").add(path);
        text.add(" at ").add(g_state.email).add("\n");
        writeText(STDERR_FILENO, text.text());
    } else {
        reportUnwritten(address);
    }

    restorePrevious(sig);
    g_owner.store(0);
    errno = savedErrno;
    // blocked until the handler returns; then the previous action takes it
    ::raise(sig);
}

// Owns one thread's alternate stack. It is switched off before the memory is unmapped, so the
// kernel never holds a pointer to memory that is gone.
struct sAltStack
{
    void* memory = nullptr;
    ~sAltStack()
    {
        if (!memory)
            return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        ::sigaltstack(&off, nullptr);
        ::munmap(memory, kAltStackSize);
    }
};

thread_local sAltStack t_altStack;

} // namespace

bool CrashSignalHandler::install(const sCrashHandlerConfig& config)
{
    std::lock_guard<std::mutex> lock(g_installMutex);
    copyText(g_state.folder, sizeof g_state.folder, config.dumpFolder);
    // The comment is stored without a terminator and its length travels separately, so all 1024
    // bytes can be text.
    g_state.commentSize = config.comment.size() < kCommentLimit ? config.comment.size() : kCommentLimit;
    std::memcpy(g_state.comment, config.comment.data(), g_state.commentSize);
    copyText(g_state.email, sizeof g_state.email, config.supportEmail);
    g_state.dumpType = config.dumpType;

    bool fresh = true;
    for (int sig : kSignals) {
        struct sigaction current{};
        ::sigaction(sig, nullptr, &current);
        // Recording our own handler as the previous action would make restorePrevious reinstate
        // it, and the signal raised afterwards would come back here without end.
        if ((current.sa_flags & SA_SIGINFO) && current.sa_sigaction == crashHandler) {
            fresh = false; // keep the action found before ours
            continue;
        }
        struct sigaction action{};
        action.sa_sigaction = crashHandler;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        // With nothing extra masked, a different fault inside the handler is still delivered and
        // meets the owner test.
        sigemptyset(&action.sa_mask);
        ::sigaction(sig, &action, &g_state.previous[sig]);
    }
    g_installed.store(true);
    return fresh;
}

bool CrashSignalHandler::isInstalled()
{
    return g_installed.load();
}

void CrashSignalHandler::prepareThread()
{
    stack_t current{};
    // A stack set up by someone else stays in use and is not recorded in t_altStack, so it is not
    // unmapped here at thread end.
    if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE))
        return; // the thread has one already
    void* memory = ::mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return;
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = kAltStackSize;
    if (::sigaltstack(&stack, nullptr) != 0) {
        ::munmap(memory, kAltStackSize);
        return;
    }
    // Recorded only once the kernel has accepted the stack; the failure paths above leave the
    // destructor nothing to free.
    t_altStack.memory = memory;
}

int CrashSignalHandler::crashCount()
{
    return g_crashCount.load();
}

} // namespace Platform
} // namespace Orvex
