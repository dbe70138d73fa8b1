/*
 * Opens paths with O_NONBLOCK so that a FIFO cannot stall the caller, then clears that flag so
 * later reads and writes block as usual. Opening a document builds on this, checks the file type
 * on the open descriptor and hands the descriptor to the QFile, which then closes it.
 */
#include "foundation/platform/OpenWithoutWaiting.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Orvex {
namespace Platform {

namespace {

// The caller's errno arrives by value, read before close() can overwrite it.
int closeKeepingErrno(int fd, int error)
{
    ::close(fd);
    errno = error;
    return -1;
}

} // namespace

int openWithoutWaiting(const QString& path, int flags, int mode)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0)
        return -1;
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0)
        return closeKeepingErrno(fd, errno);
    return fd;
}

DocumentOpen openDocumentForReading(const QString& path, QFile& file, QIODevice::OpenMode mode)
{
    const int fd = openWithoutWaiting(path, O_RDONLY);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? DocumentOpen::Missing : DocumentOpen::Failed;
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        closeKeepingErrno(fd, errno);
        return DocumentOpen::Failed;
    }
    // Checked on the descriptor, so the answer concerns the file actually opened, even if the path
    // changes meanwhile.
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return DocumentOpen::NotRegular;
    }
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        closeKeepingErrno(fd, EIO);
        return DocumentOpen::Failed;
    }
    return DocumentOpen::Opened;
}

} // namespace Platform
} // namespace Orvex
