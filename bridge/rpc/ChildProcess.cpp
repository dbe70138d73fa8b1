/*
 * Starts child processes, watches them or foreign ones, and ends them. A handle's own flag decides
 * the method: an own child is asked about with waitpid, which also reaps it, any other process
 * with signal 0. Once a process is found to have ended, its handle is cleared, so that an id the
 * system may give out again is not used through it.
 */
#include "bridge/rpc/ChildProcess.h"

#include "bridge/rpc/RpcLog.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Orvex {
namespace RPC {

// A single pass with two flags. For example, x\\"e f" gives the one argument x\e f: the two
// backslashes before the quote shrink to one, the quote then opens a group, and the blank inside
// it does not separate.
std::vector<std::string> splitCommandLine(const std::string& text)
{
    std::vector<std::string> args;
    std::string cur;
    // inArg is kept apart from cur being empty, so that a bare pair of quotes still yields an
    // empty argument.
    bool inArg = false, quoted = false;
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (!quoted && (c == ' ' || c == '\t')) {
            if (inArg)
                args.push_back(cur);
            cur.clear();
            inArg = false;
            ++i;
            continue;
        }
        inArg = true;
        if (c == '\\') {
            size_t n = 0;
            while (i < text.size() && text[i] == '\\')
                ++n, ++i;
            if (i < text.size() && text[i] == '"') {
                cur.append(n / 2, '\\');
                // After an even count the quote is left unread, and the next turn takes it as a
                // grouping quote.
                if (n % 2) {
                    cur += '"';
                    ++i;
                }
            } else {
                cur.append(n, '\\');
            }
            continue;
        }
        if (c == '"') {
            if (quoted && i + 1 < text.size() && text[i + 1] == '"') {
                cur += '"';
                i += 2;
                continue;
            }
            quoted = !quoted;
            ++i;
            continue;
        }
        cur += c;
        ++i;
    }
    // An unclosed quote is no error: the rest of the text becomes the last argument.
    if (inArg)
        args.push_back(cur);
    return args;
}

ProcessHandle startProcess(const std::string& path, const std::string& parameters)
{
    log_message("*** Starting process: %s\n", path.c_str());
    log_message("    with parameters: %s\n", parameters.c_str());
    // The program's own path leads the list, as every Linux tool (ps, pgrep -f) expects; the
    // parameters follow as Windows would split them.
    std::vector<std::string> args = splitCommandLine(parameters);
    args.insert(args.begin(), path);
    std::vector<char*> argv;
    // The pointers lead into the strings of args, which must stay unchanged until posix_spawn has
    // returned.
    for (std::string& a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // Blocked and ignored signals would otherwise pass through exec to the child. Both settings
    // take effect only through the flags set below.
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself: a missing program (ENOENT, 2) gives
    // "CreateProcess error: 2".
    if (rc != 0) {
        char text[64];
        std::snprintf(text, sizeof text, "CreateProcess error: %lu", static_cast<unsigned long>(rc));
        throw std::runtime_error(text);
    }
    sched_yield();
    ProcessHandle h;
    h.pid = pid;
    h.own = true;
    log_message(">>> Child process: %p [pid:%d]\n", reinterpret_cast<void*>(intptr_t(pid)), int(pid));
    return h;
}

ProcessHandle processFromNumber(pid_t pid)
{
    ProcessHandle h;
    // EPERM means the process exists but may not be signalled.
    if (pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM))
        h.pid = pid;
    return h;
}

pid_t processToNumber(const ProcessHandle& handle)
{
    return handle.pid;
}

namespace {
// The parent's id from /proc/<pid>/stat; 0 when the process is gone. The name in parentheses
// may hold blanks and parentheses itself: the fields follow its last ')'.
pid_t parentOf(pid_t pid)
{
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    std::FILE* f = std::fopen(path, "r");
    if (!f)
        return 0;
    char text[512];
    const size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    text[n] = '\0';
    // From "12 (a) b) S 7" the last parenthesis leaves " S 7", so the parent is 7; a search for
    // the first one would fail on "b".
    const char* close = std::strrchr(text, ')');
    char state = 0;
    int parent = 0;
    if (!close || std::sscanf(close + 1, " %c %d", &state, &parent) != 2)
        return 0;
    return pid_t(parent);
}
}  // namespace

bool descendsFromThisProcess(pid_t pid)
{
    const pid_t self = ::getpid();
    // deep enough for wrappers of wrappers; a chain this long that never meets us is no child
    for (int depth = 0; pid > 1 && pid != self && depth < 64; ++depth) {
        pid = parentOf(pid);
        if (pid == self)
            return true;
    }
    return false;
}

bool isProcessRunning(ProcessHandle& handle)
{
    if (!handle)
        return false;
    if (handle.own) {
        int status = 0;
        const pid_t r = ::waitpid(handle.pid, &status, WNOHANG);
        if (r == 0)
            return true;
        // The raw wait status, to be read with WIFEXITED and its kin; -1 if waitpid failed, for
        // instance because the child was reaped elsewhere. It is worked out first because the next
        // line clears the pid.
        const int kept = r == handle.pid ? status : -1;
        handle = ProcessHandle();
        handle.exitStatus = kept;
        return false;
    }
    if (::kill(handle.pid, 0) == 0 || errno == EPERM)
        return true;
    handle = ProcessHandle();
    return false;
}

void terminateProcess(ProcessHandle& handle)
{
    if (!handle)
        return;
    // The probe is a copy because isProcessRunning clears a handle whose process has ended. An own
    // child found dead is reaped there and gets no signal.
    ProcessHandle probe = handle;
    if (isProcessRunning(probe)) {
        log_message("*** Terminating process %p [pid:%d]\n", reinterpret_cast<void*>(intptr_t(handle.pid)),
                    int(handle.pid));
        ::kill(handle.pid, SIGKILL);
        // Blocks until the killed child is reaped, so no zombie remains; its status is dropped.
        if (handle.own) {
            int status = 0;
            ::waitpid(handle.pid, &status, 0);
        }
    }
    handle = ProcessHandle();
}

}  // namespace RPC
}  // namespace Orvex
