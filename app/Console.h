#pragma once

#include <QStringList>

// The console of the process and its raw command line, as the command-line options need them.
//
// Linux processes inherit their standard streams, so "attaching" means: a stream that is open
// on neither a terminal, a file nor a pipe is reopened on the controlling terminal (/dev/tty)
// when there is one. Streams redirected into a file or a pipe are never touched. Main thread,
// before other threads use the standard streams.

namespace Orvex {
namespace Platform {
namespace Console {

// Whether fd refers to a regular file or a pipe (FIFO).
bool isRedirected(int fd);
// Standard output, else standard error, else standard input: open and redirected.
bool isStdStreamRedirected();
// Whether the process has a controlling terminal.
bool hasConsole();
// When there is a terminal and the streams are not redirected, reopens them on it. True when
// a terminal exists.
bool ensureConsole();
// Unless redirected: stdin on the terminal for reading, stdout and stderr for writing (each
// only when it is not on a terminal already); then clears the error state of the eight
// standard C++ streams.
void reopenStdStreamsOnConsole();

} // namespace Console

// The process's own command line (/proc/self/cmdline), one entry per argument, the program
// first. False (and an empty list) when it cannot be read.
bool nativeArguments(QStringList& out);
// The same arguments as the bytes the process was given.
bool nativeArgumentBytes(QList<QByteArray>& out);
// Whether a file system entry has this name, taken as the bytes it is (no text decoding).
bool existsByBytes(const QByteArray& name);

} // namespace Platform
} // namespace Orvex
