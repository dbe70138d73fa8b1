#pragma once

#include <QIODevice>
#include <QString>

class QFile;

// Opening a path that may be a FIFO: a plain open() of one waits for its other end, which may
// never come. Opened without waiting, a FIFO without a writer opens at once for reading (and
// reads as empty) and refuses writing with ENXIO.

namespace Orvex {
namespace Platform {

// open(2) of `path` with `flags` (O_CLOEXEC added) that never waits; the descriptor is blocking
// again once open. -1 with errno on failure.
int openWithoutWaiting(const QString& path, int flags, int mode = 0666);

enum class DocumentOpen
{
    Opened,
    Missing,     // no such file, or a folder on the way is missing or a file
    NotRegular,  // a FIFO, a device, a folder: not read
    Failed,      // errno holds the reason
};

// Opens a document that is read whole (settings, rules) into `file`, only when it is a regular
// file.
DocumentOpen openDocumentForReading(const QString& path, QFile& file, QIODevice::OpenMode mode = QIODevice::ReadOnly);

} // namespace Platform
} // namespace Orvex
