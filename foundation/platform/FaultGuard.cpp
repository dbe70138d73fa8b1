/*
 * Runs a callback so that a fault in it ends in a dump file and a false return rather than the end
 * of the process. run points the thread's t_jump at a jump buffer in its own stack frame; onFault,
 * on the same thread, finds it, writes the dump and jumps back there. Folder, stem, comment and
 * results pass through one g_state shared by the process, so lastReport describes the latest
 * guarded fault, whichever thread had it.
 */
#include "foundation/platform/FaultGuard.h"

#include "foundation/platform/MiniDumpWriter.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Orvex {
namespace Platform {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr std::size_t kPathMax = 4096;

struct sGuardState
{
    char folder[kPathMax] = {};
    char stem[256] = {};
    char comment[1024] = {};
    std::size_t commentSize = 0;
    std::uint32_t dumpType = 0;
    int counter = 0;
    // Parallel to kSignals: entry i belongs to kSignals[i], not to signal number i.
    struct sigaction previous[sizeof kSignals / sizeof kSignals[0]];
    // Filled at fault time, read after the jump.
    volatile sig_atomic_t lastSignal = 0;
    const void* volatile lastAddress = nullptr;
    volatile sig_atomic_t lastWritten = 0;
    char lastPath[kPathMax] = {};
};

sGuardState g_state;
std::mutex g_installMutex;
bool g_installed = false;
// Null means the thread is unguarded, and its faults then go to the previous action.
thread_local sigjmp_buf* t_jump = nullptr;

// Async-signal-safe text building.
char* append(char* out, char* end, const char* text)
{
    while (*text && out < end)
        *out++ = *text++;
    return out;
}

// Collects digits from the lowest up, pads with zeros to width and then emits them in reverse: 7
// with width 2 gives "07". The do loop makes zero come out as "0".
char* appendNumber(char* out, char* end, long value, int width)
{
    char digits[24];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value > 0 && n < 20);
    while (n < width && n < 20)
        digits[n++] = '0';
    while (n > 0 && out < end)
        *out++ = digits[--n];
    return out;
}

// Days since 1970-01-01 to a civil date (Howard Hinnant's algorithm), no library calls.
void civilFromDays(long z, int& y, int& m, int& d)
{
    // Years are counted from 1 March, which puts the leap day last. Day 0 becomes 719468: era 4,
    // doe 135080, yoe 369, doy 306 and mp 10, which gives day 1, month 1 and year 369 + 1600 + 1 =
    // 1970.
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = int(yoe + era * 400 + (m <= 2 ? 1 : 0));
}

bool formDumpPath(char* out, std::size_t size, int y, int m, int d, int number)
{
    // The last byte is held back for the terminator.
    char* end = out + size - 1;
    char* p = out;
    if (g_state.folder[0]) {
        p = append(p, end, g_state.folder);
        if (p > out && p[-1] != '/')
            p = append(p, end, "/");
    }
    p = append(p, end, g_state.stem);
    p = append(p, end, "_");
    p = appendNumber(p, end, y, 4);
    p = append(p, end, ".");
    p = appendNumber(p, end, m, 2);
    p = append(p, end, ".");
    p = appendNumber(p, end, d, 2);
    p = append(p, end, "_(");
    p = appendNumber(p, end, number, 1);
    p = append(p, end, ").dmp");
    // Reaching end means the name was cut or just filled the buffer. The two look alike here, so
    // both are refused rather than risk a shortened name.
    if (p >= end)
        return false;
    *p = '\0';
    return true;
}

// Opens the first free name; -1 when none can be created.
int openFreeDump()
{
    const long days = long(::time(nullptr) / 86400);
    int y, m, d;
    civilFromDays(days, y, m, d);
    for (int tries = 0; tries < 10000; ++tries) {
        // Raised for each try and not reset, so a later fault continues after the last number
        // used. If (1) and (2) exist when the counter is 0, the third try creates (3).
        ++g_state.counter;
        if (!formDumpPath(g_state.lastPath, sizeof g_state.lastPath, y, m, d, g_state.counter))
            return -1;
        // O_EXCL makes the check and the creation one step, so an existing dump is not
        // overwritten, even when another process picks the same name.
        const int fd = ::open(g_state.lastPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

// Hands the fault on as if the guard were not there: a handler is called directly with what it
// expects, while the default action has to be put back and the signal raised again to take effect.
void chainToPrevious(int sig, siginfo_t* info, void* context)
{
    for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
        if (kSignals[i] != sig)
            continue;
        const struct sigaction& prev = g_state.previous[i];
        if ((prev.sa_flags & SA_SIGINFO) && prev.sa_sigaction) {
            prev.sa_sigaction(sig, info, context);
            return;
        }
        if (prev.sa_handler == SIG_IGN)
            return;
        if (prev.sa_handler != SIG_DFL) {
            prev.sa_handler(sig);
            return;
        }
        ::sigaction(sig, &prev, nullptr);
        ::raise(sig);
        return;
    }
}

void onFault(int sig, siginfo_t* info, void* context)
{
    sigjmp_buf* jump = t_jump;
    if (!jump) {
        chainToPrevious(sig, info, context);
        return;
    }
    t_jump = nullptr;  // a fault while writing goes to the previous action
    g_state.lastSignal = sig;
    g_state.lastAddress = info ? info->si_addr : nullptr;
    g_state.lastWritten = 0;
    g_state.lastPath[0] = '\0';
    const int fd = openFreeDump();
    if (fd >= 0) {
        sCrashInfo crash;
        crash.signal = sig;
        crash.code = info ? info->si_code : 0;
        crash.address = info ? info->si_addr : nullptr;
        crash.context = static_cast<const ucontext_t*>(context);
        g_state.lastWritten =
            cMiniDumpWriter::write(fd, crash, g_state.dumpType, g_state.comment, g_state.commentSize) ? 1 : 0;
        ::close(fd);
    }
    // Leaves the handler for good and makes sigsetjmp in run return 1. The frames of the body are
    // dropped without running their destructors, so locks and memory it held stay held.
    siglongjmp(*jump, 1);
}

void installActions()
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_sigaction = onFault;
    // SA_NODEFER lets a second fault of the same kind arrive while the first is being handled;
    // t_jump is null by then, so it is chained on.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i)
        ::sigaction(kSignals[i], &action, &g_state.previous[i]);
}

void copyText(char* out, std::size_t size, const std::string& text)
{
    const std::size_t n = std::min(size - 1, text.size());
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

} // namespace

void FaultGuard::configure(const sFaultGuardConfig& config)
{
    copyText(g_state.folder, sizeof g_state.folder, config.dumpFolder);
    copyText(g_state.stem, sizeof g_state.stem, config.fileStem);
    copyText(g_state.comment, sizeof g_state.comment, config.comment);
    // Measured on the copy, so the comment ends at 1023 bytes or at its first NUL, whichever comes
    // first.
    g_state.commentSize = std::strlen(g_state.comment);
    g_state.dumpType = config.dumpType;
    if (!config.dumpFolder.empty())
        ::mkdir(config.dumpFolder.c_str(), 0755);  // an existing folder is fine
}

bool FaultGuard::run(void (*body)(void*), void* argument)
{
    {
        // Held only for the installation; bodies run outside the lock and may overlap on several
        // threads.
        std::lock_guard<std::mutex> lock(g_installMutex);
        if (!g_installed)
            installActions();
        g_installed = true;
    }
    sigjmp_buf jump;
    // Kept so that a nested run gives the thread back to the guard around it. It is set before
    // sigsetjmp and not changed later, so its value is still defined after the jump.
    sigjmp_buf* const outer = t_jump;
    // The 1 saves the signal mask too, and the jump restores it; otherwise the thread would keep
    // the mask in force inside the handler.
    if (sigsetjmp(jump, 1) != 0) {
        t_jump = outer;
        return false;
    }
    t_jump = &jump;
    body(argument);
    t_jump = outer;
    return true;
}

// Builds a std::string, so it belongs in normal code after run has returned. The next guarded
// fault overwrites what it reads.
sFaultReport FaultGuard::lastReport()
{
    sFaultReport report;
    report.signal = g_state.lastSignal;
    report.address = g_state.lastAddress;
    report.written = g_state.lastWritten != 0;
    report.path = g_state.lastPath;
    return report;
}

int FaultGuard::dumpCounter()
{
    return g_state.counter;
}

void FaultGuard::uninstall()
{
    std::lock_guard<std::mutex> lock(g_installMutex);
    if (!g_installed)
        return;
    for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
        struct sigaction now;
        // an action set over the guard's since then stays
        if (::sigaction(kSignals[i], nullptr, &now) == 0 && (now.sa_flags & SA_SIGINFO) && now.sa_sigaction == onFault)
            ::sigaction(kSignals[i], &g_state.previous[i], nullptr);
    }
    // Lets the next run install the actions again.
    g_installed = false;
}

} // namespace Platform
} // namespace Orvex
