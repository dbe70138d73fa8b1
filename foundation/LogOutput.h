#pragma once

#include <QByteArray>

#include <mutex>

class QFile;
class QIODevice;

// The log file's process-wide state, shared by the application's logger, which opens the file
// and writes every line, and the exit-time shutdown kept here, which writes the last line.
//
// At process exit (a static destructor registered by armLogShutdown) the text not yet written
// and the line prefix + "*** Logger shutdown ***" go to the file, the file is closed, and later
// messages (other statics' destructors) go to Qt's own handler. A process that never opened its
// log file writes nothing.
//
// Threads: every access to the fields holds `mutex`. The state is never destroyed, so threads
// that outlive main can still log safely.

namespace Orvex {

struct sLogOutput
{
    std::mutex mutex;
    QFile* file = nullptr;  // the open log file, owned here once set
    QByteArray pending;     // formatted text the file has not taken yet
    QByteArray linePrefix;  // "[<pid>] "
    bool shutDown = false;
};

sLogOutput& logOutput();

// The open log file, or null (never opened, failed, or after shutdown).
QIODevice* logFileDevice();
QByteArray logPendingText();

// Registers the exit-time shutdown; later calls do nothing. The logger calls it when it
// installs itself, so the shutdown runs after every static built before that point is still
// alive and before those built earlier are destroyed.
void armLogShutdown();
// The shutdown itself (also what the static destructor runs); a second call does nothing.
void shutdownLogOutput();

} // namespace Orvex
