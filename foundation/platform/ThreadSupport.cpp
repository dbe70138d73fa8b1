#include "foundation/platform/ThreadSupport.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Orvex {
namespace Platform {

int processorCount()
{
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

bool setCurrentThreadName(const char* name)
{
    if (!name)
        return false;
    char cut[16];
    std::strncpy(cut, name, sizeof cut - 1);
    cut[sizeof cut - 1] = '\0';
    return pthread_setname_np(pthread_self(), cut) == 0;
}

bool setCurrentThreadPriority(ThreadPriority priority)
{
    // On Linux the nice value is per thread (setpriority on a thread id); the process's own
    // value is that of its main thread, whose id is the process id.
    const pid_t tid = static_cast<pid_t>(syscall(SYS_gettid));
    errno = 0;
    const int processNice = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    const int baseNice = errno == 0 ? processNice : 0;

    sched_param param{};
    if (priority == ThreadPriority::Idle)
        return sched_setscheduler(tid, SCHED_IDLE, &param) == 0;

    // Leaving an idle class again needs the normal policy back.
    if (sched_getscheduler(tid) == SCHED_IDLE)
        sched_setscheduler(tid, SCHED_OTHER, &param);

    int delta = 0;
    if (priority == ThreadPriority::BelowNormal)
        delta = 3;
    else if (priority == ThreadPriority::Lowest)
        delta = 6;
    int nice = baseNice + delta;
    if (nice > 19)
        nice = 19;
    return setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) == 0;
}

} // namespace Platform
} // namespace Orvex
