#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Process, console and machine facts for the logger and the crash handling.

namespace Orvex {
namespace Platform {

qint64 processId();
// The kernel's id of the calling thread (gettid), as the log lines print it.
quint64 osThreadId();

// Whether stderr leads somewhere a reader sees: a terminal, or redirected into a file, a pipe
// or a socket. /dev/null and a closed stderr count as no console.
bool stderrIsConsole();

// Linux has no session 0: the process counts as a service only when it clearly is one, that
// is systemd started it as a unit (INVOCATION_ID is set), it has no controlling terminal and
// no display ($DISPLAY and $WAYLAND_DISPLAY unset). Computed on the first call and cached.
bool isServiceProcess();
// The rule above, on given facts.
bool looksLikeService(bool hasControllingTerminal, bool hasDisplay, bool startedBySystemd);

struct sMemoryStatus
{
    bool valid = false;
    int loadPercent = 0;  // physical memory in use, 0..100
    quint64 physTotal = 0;
    quint64 physAvailable = 0;
    quint64 swapTotal = 0;
    quint64 swapAvailable = 0;
};

// From /proc/meminfo; invalid when it cannot be read.
sMemoryStatus memoryStatus();
// The /proc/meminfo text to a status (sizes in bytes); invalid without MemTotal.
sMemoryStatus parseMemInfo(const QByteArray& text);

// The user's full name: the first field of the account's GECOS text, at most 255 characters;
// empty when there is none.
QString userDisplayName();
// The first comma-separated field of a GECOS text, cut to 255 characters.
QString displayNameFromGecos(const QByteArray& gecos);

} // namespace Platform
} // namespace Orvex
