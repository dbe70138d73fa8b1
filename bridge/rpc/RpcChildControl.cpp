/*
 * Finds, starts, watches and ends the plug-in process, with two module-wide handles as its state:
 * the process being watched and, once the child has named another one, the process started here.
 * launchChild looks up a path and hands it to launchChildAt; isChildRunning polls the handle and
 * picks up an exit status; setChildPID moves the watch to the reported process; doneChild ends
 * what is left and empties the handle, so that a later launch starts afresh. No lock guards this
 * state, so calls must not overlap.
 */
#include "bridge/rpc/RpcChildControl.h"

#include "bridge/rpc/RpcLog.h"
#include "bridge/rpc/RpcMsgPad.h"

#include "foundation/platform/Paths.h"
#include "foundation/platform/Registry.h"

#include <QFileInfo>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace Orvex {
namespace RPC {
namespace ChildControl {

namespace {

constexpr const char* kProduct = "Pentimore";
ProcessHandle g_child;
ProcessHandle g_spawned;  // the process started here when the child named another one
// Stays -1 until watch() sees a status; doneChild() does not reset it, so it can be read after the
// run.
int g_lastExit = -1;

bool exists(const std::string& path)
{
    return QFileInfo(QString::fromStdString(path)).isFile();
}

// Drops spaces and lowers A to Z by arithmetic, independent of the locale: "Pentimore" gives
// "pentimore".
std::string stem()
{
    std::string s;
    for (const char* p = kProduct; *p; ++p)
        if (*p != ' ')
            s += char(*p >= 'A' && *p <= 'Z' ? *p - 'A' + 'a' : *p);  // Linux names are lower case
    return s;
}

std::string productFolder(const char* root)
{
    return Platform::resolveNoCase(QString::fromLocal8Bit(root), QStringLiteral("ORVEX/") + kProduct).toStdString();
}

// Saves the status before setChildPID() or doneChild() replaces the handle. An exitStatus of -1
// leaves the earlier value in place.
void watch(ProcessHandle& h)
{
    if (!isProcessRunning(h) && h.exitStatus != -1)
        g_lastExit = h.exitStatus;
}

// The wrapper that started an adopted child is reaped, not left behind as a zombie. It ends
// once its child has, reaping it on the way, so it is given a moment before it is ended.
void endWrapper()
{
    // The steady clock keeps a change of the system time from stretching or cutting the two
    // seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (isProcessRunning(g_spawned) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    terminateProcess(g_spawned);
}

}  // namespace

std::string readRegistryString(int root, const std::string& path)
{
    // The last backslash parts key from value: "SOFTWARE\ORVEX\Pentimore\Folder" reads value
    // "Folder" of key "SOFTWARE\ORVEX\Pentimore".
    const size_t cut = path.rfind('\\');
    if (cut == std::string::npos)
        throw std::logic_error("No separators in registry name");
    const Platform::sRegValue v = Platform::Registry::read(Platform::RegRoot(root),
                                                           QString::fromStdString(path.substr(0, cut)),
                                                           QString::fromStdString(path.substr(cut + 1)));
    // The limit counts two bytes for each UTF-8 byte plus a two-byte terminator: 1023 bytes give
    // 2048 and pass, 1024 give 2050 and read as empty, just like a missing string.
    if (v.type != Platform::sRegValue::String || v.text.toUtf8().size() * 2 + 2 > 2048)
        return {};
    return v.text.toStdString();
}

std::string findChildIn(const std::string& folder, const std::string& s)
{
    const QString dir = QString::fromStdString(folder);
    // The order matters: where both files exist, the "_64" one wins.
    for (const std::string& name : {s + "_64.plugin", s + ".plugin"}) {
        const std::string path = Platform::resolveNoCase(dir, QString::fromStdString(name)).toStdString();
        if (exists(path))
            return path;
    }
    return {};
}

std::string childName()
{
    log_message("childName() - enter\n");
    const std::string s = stem();
    log_message("product name : %s filename : %s\n", kProduct, s.c_str());
    const std::string key = std::string("SOFTWARE\\ORVEX\\") + kProduct + "\\Folder";
    std::string folder = readRegistryString(int(Platform::RegRoot::LocalMachine), key);
    if (folder.empty())
        folder = readRegistryString(int(Platform::RegRoot::CurrentUser), key);
    if (folder.empty())
        folder = readRegistryString(int(Platform::RegRoot::LocalMachine),
                                    std::string("SOFTWARE\\Wow6432Node\\ORVEX\\") + kProduct + "\\Folder");
    std::string result;
    if (!folder.empty()) {
        log_message("folder from registry: %s\n", folder.c_str());
        result = findChildIn(folder, s);
    }
    // Reached also when the registry named a folder that holds no plug-in, so a stale entry does
    // not stop the search.
    if (result.empty())
        if (const char* v = std::getenv("ProgramW6432")) {
            log_message("program files 64 from env: %s\n", v);
            folder = productFolder(v);
            result = findChildIn(folder, s);
        }
    if (result.empty())
        if (const char* v = std::getenv("ProgramFiles")) {
            log_message("program files from env: %s\n", v);
            folder = productFolder(v);
            result = findChildIn(folder, s);
        }
    if (result.empty())
        if (const char* v = std::getenv("ProgramFiles(x86)")) {
            log_message("program files x86 from env: %s\n", v);
            result = findChildIn(productFolder(v), s);
        }
    // Nothing was found, yet a full path is returned, built from the last value given to folder
    // (the x86 step assigns none). launchChildAt() then throws with a file name in its message.
    if (result.empty())
        result = folder + "/" + s + "_64.plugin";
    log_message("Child filename : %s\n", result.c_str());
    return result;
}

std::string childParameters(const std::string& padName, uint32_t hostPid)
{
    char pid[16];
    // Zero-padded to eight digits: process id 4660 becomes "00001234".
    std::snprintf(pid, sizeof pid, "%08X", unsigned(hostPid));
    return "\"--master-link=" + padName + "\" --master-pid=" + pid;
}

bool launchChildAt(const std::string& path)
{
    // While a handle is held the path is neither checked nor used; a second call just reports
    // whether that child runs.
    if (!g_child) {
        if (!exists(path))
            throw std::runtime_error("Main module " + path + " not found!");
        g_child = startProcess(path, childParameters(sharedName(), uint32_t(::getpid())));
    }
    return isChildRunning();
}

bool launchChild()
{
    if (g_child)
        return isChildRunning();
    return launchChildAt(childName());
}

bool isChildRunning()
{
    if (!g_child)
        return false;
    // The answer comes from the handle as it stands after the poll, so watch() has to run first.
    watch(g_child);
    return bool(g_child);
}

pid_t childProcessId()
{
    return processToNumber(g_child);
}

void setChildPID(pid_t pid)
{
    if (pid == g_child.pid) {
        log_message("setChildPID: same process\n");
        return;
    }
    // A plug-in may run behind a wrapper and report the process that does the work. Any other
    // process it names (the host itself, init, someone else's) would be watched in place of
    // the plug-in, whose end then goes unseen, and killed at the end of the run.
    if (g_child && !descendsFromThisProcess(pid)) {
        log_message("setChildPID( %d ): no process started by this host, %d is kept\n", int(pid), int(g_child.pid));
        return;
    }
    log_message("setChildPID( %d ), was %d\n", int(pid), int(g_child.pid));
    // The handle of a process started here is kept aside, because endWrapper() needs it to reap
    // that process after the watch has moved on.
    if (g_child.own)
        g_spawned = g_child;
    g_child = processFromNumber(pid);
    if (!g_child)
        log_message("setChildPID: processFromNumber() failed\n");
}

void doneChild()
{
    // The child goes before its wrapper: a wrapper ends by itself once its child has, so the
    // reverse order would use up the wait in endWrapper().
    if (isChildRunning()) {
        log_message("### doneChild: kill child process\n");
        terminateProcess(g_child);
    }
    g_child = ProcessHandle();
    endWrapper();
}

int lastExitStatus()
{
    return g_lastExit;
}

}  // namespace ChildControl
}  // namespace RPC
}  // namespace Orvex
