/*
 * Gathers facts about the process, the machine and the user from system calls, the environment and
 * /proc. Reading the system is kept apart from judging what was read: looksLikeService,
 * parseMemInfo and displayNameFromGecos work on their arguments alone, and the functions that
 * query the system feed them.
 */
#include "foundation/platform/ProcessInfo.h"

#include <pwd.h>

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Orvex {
namespace Platform {

qint64 processId()
{
    return qint64(::getpid());
}

quint64 osThreadId()
{
    return quint64(::syscall(SYS_gettid));
}

bool stderrIsConsole()
{
    if (::isatty(STDERR_FILENO))
        return true;
    struct stat st;
    if (::fstat(STDERR_FILENO, &st) != 0)
        return false;
    // /dev/null is a character device, so it matches none of these types, and a closed descriptor
    // already failed in fstat.
    return S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
}

bool looksLikeService(bool hasControllingTerminal, bool hasDisplay, bool startedBySystemd)
{
    return startedBySystemd && !hasControllingTerminal && !hasDisplay;
}

bool isServiceProcess()
{
    // The static initializer runs once, even with concurrent first callers, so later changes to
    // the environment do not alter the answer.
    static const bool service = [] {
        bool terminal = false;
        // Opening /dev/tty succeeds only with a controlling terminal; the descriptor itself is not
        // needed.
        const int fd = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0) {
            terminal = true;
            ::close(fd);
        }
        const bool display = !qEnvironmentVariableIsEmpty("DISPLAY") ||
                             !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
        return looksLikeService(terminal, display, !qEnvironmentVariableIsEmpty("INVOCATION_ID"));
    }();
    return service;
}

sMemoryStatus parseMemInfo(const QByteArray& text)
{
    sMemoryStatus status;
    bool haveTotal = false, haveAvailable = false;
    quint64 memFree = 0;
    for (const QByteArray& line : text.split('\n')) {
        const int colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon);
        QByteArray rest = line.mid(colon + 1).trimmed();
        // A value such as "2048 kB" splits at the blank into 2048 and a scale of 1024, giving
        // 2097152 bytes; a number without a unit stays as it is.
        const int blank = rest.indexOf(' ');
        quint64 scale = 1;
        if (blank > 0) {
            if (rest.mid(blank + 1).trimmed() == "kB")
                scale = 1024;
            rest = rest.left(blank);
        }
        bool ok = false;
        const quint64 value = rest.toULongLong(&ok) * scale;
        if (!ok)
            continue;
        if (name == "MemTotal") {
            status.physTotal = value;
            haveTotal = true;
        } else if (name == "MemAvailable") {
            status.physAvailable = value;
            haveAvailable = true;
        } else if (name == "MemFree") {
            memFree = value;
        } else if (name == "SwapTotal") {
            status.swapTotal = value;
        } else if (name == "SwapFree") {
            status.swapAvailable = value;
        }
    }
    // Also keeps the percentage below from dividing by zero.
    if (!haveTotal || status.physTotal == 0)
        return sMemoryStatus();
    if (!haveAvailable) // kernels before 3.14
        status.physAvailable = memFree;
    // Without this cap an available size above the total would wrap the unsigned subtraction
    // below. With 8000 total and 2000 available, 6000 are used and the load is 75.
    status.physAvailable = qMin(status.physAvailable, status.physTotal);
    const quint64 used = status.physTotal - status.physAvailable;
    status.loadPercent = int(used * 100 / status.physTotal);
    status.valid = true;
    return status;
}

sMemoryStatus memoryStatus()
{
    QFile file(QStringLiteral("/proc/meminfo"));
    if (!file.open(QIODevice::ReadOnly))
        return sMemoryStatus();
    return parseMemInfo(file.readAll());
}

QString displayNameFromGecos(const QByteArray& gecos)
{
    const int comma = gecos.indexOf(',');
    return QString::fromLocal8Bit(comma < 0 ? gecos : gecos.left(comma)).left(255);
}

QString userDisplayName()
{
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[4096];
    // getpwuid_r returns 0 for an unknown user too and then leaves found null, so both are
    // checked. The strings of the entry live in the local buffer, hence the copy before returning.
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) != 0 || !found || !found->pw_gecos)
        return QString();
    return displayNameFromGecos(QByteArray(found->pw_gecos));
}

} // namespace Platform
} // namespace Orvex
