/*
 * Counts the living holders and runs the shell's hooks, all on one CrashState behind one mutex.
 * Whichever comes second, the first holder or the install hook, triggers the installation, so
 * either order works. Nothing is uninstalled when the count returns to zero.
 */
#include "foundation/CrashReporter.h"

#include <mutex>
#include <utility>

namespace Orvex {

namespace {

struct CrashState
{
    std::mutex mutex;
    int users = 0;
    bool installed = false;
    std::function<void()> install;
    std::function<void()> onEnter;
    std::function<void()> onLeave;
};

// Never destroyed: worker threads may still release their reporters during exit.
CrashState& state()
{
    static CrashState* s = new CrashState;
    return *s;
}

// The caller holds s.mutex. The installed flag is set only after install() returns, so a hook that
// throws leaves a later attempt open.
void installLocked(CrashState& s)
{
    if (s.installed || !s.install)
        return;
    s.install();
    s.installed = true;
}

} // namespace

CrashReporter::CrashReporter()
{
    CrashState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.users == 0)
        installLocked(s);
    ++s.users;
    if (s.onEnter)
        s.onEnter();
}

CrashReporter::~CrashReporter()
{
    CrashState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.onLeave)
        s.onLeave();
    --s.users;
}

void CrashReporter::setInstallHook(std::function<void()> hook)
{
    CrashState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.install = std::move(hook);
    if (s.users > 0)
        installLocked(s);
}

void CrashReporter::setThreadHooks(std::function<void()> onEnter, std::function<void()> onLeave)
{
    CrashState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Holders already alive get no onEnter call for hooks set now, yet they run the new onLeave
    // when destroyed.
    s.onEnter = std::move(onEnter);
    s.onLeave = std::move(onLeave);
}

int CrashReporter::userCount()
{
    CrashState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.users;
}

bool CrashReporter::isInstalled()
{
    CrashState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.installed;
}

} // namespace Orvex
