#include "AtomicFileWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Orvex {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("AtomicFileWriter", text); }

QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

// Links pointing at links are followed as the system would, up to its own depth limit.
constexpr int MaxLinkDepth = 40;

void syncFolder(const QString& path)
{
    const int fd = ::open(encoded(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);  // the rename itself on disk; a failure here changes nothing already done
        ::close(fd);
    }
}

// The random part of a temporary's name: "~" and a 32-bit number in eight hexadecimal digits. Its
// fixed form tells a killed save's temporary from a user's own ".photo.png.old.tmp", which the
// sweep must never take.
constexpr int RandomPartLength = 9;

QString randomPart()
{
    return QLatin1Char('~') + QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

// The part of the target's name that its temporaries carry: the whole name, or, for a name that
// leaves the folder no room for the dots, the random part and ".tmp" around it, the name cut
// short between characters. (Long names that begin alike then share a stem; only temporaries of
// killed saves are ever swept, so none of a live save is lost to it.)
QString temporaryStem(const QString& folder, const QString& name)
{
    const long limit = ::pathconf(encoded(folder).constData(), _PC_NAME_MAX);
    const int room = int(limit > 0 ? limit : 255) - (2 + RandomPartLength + 4);
    QString stem = name;
    while (!stem.isEmpty() && encoded(stem).size() > room)
        stem.chop(stem.size() > 1 && stem.at(stem.size() - 1).isLowSurrogate() ? 2 : 1);
    return stem;
}

// Removes the temporaries named after `stem` that killed saves left in `folder`. A live save
// holds the lock of its temporary from the moment it is named until it is renamed or removed, so
// a lock that can be had means the save that made the file is gone. Only regular files that
// carry the name this writer gives, of this user or of the target's owner (whom a temporary
// copies), are looked at.
void sweepStaleTemporaries(const QString& folder, const QString& stem, uid_t targetOwner)
{
    const QRegularExpression ours(QLatin1String("^\\.") + QRegularExpression::escape(stem) +
                                  QLatin1String("\\.~[0-9a-f]{8}\\.tmp$"));
    const QStringList names =
        QDir(folder).entryList(QStringList(QStringLiteral(".*.tmp")), QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (!ours.match(name).hasMatch())
            continue;
        const QByteArray path = encoded(folder + QLatin1Char('/') + name);
        int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 && errno == EACCES)  // a temporary of a write-only file
            fd = ::open(path.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held, named;
        // The name must still be this file when it goes: a live save may have taken it meanwhile.
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
            (held.st_uid == ::geteuid() || held.st_uid == targetOwner) &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.constData(), &named) == 0 &&
            named.st_dev == held.st_dev && named.st_ino == held.st_ino)
            ::unlink(path.constData());
        ::close(fd);
    }
}

// A file whose writes go through a buffer of its own straight to the descriptor, so that a failed
// write keeps the system's reason (Qt's file engine loses errno on a write that fails outright).
class ReasonedFile final : public QFile
{
public:
    using QFile::QFile;
    ~ReasonedFile() override { close(); }  // the base's destructor would drop the buffer

    bool openForWriting() { return open(QIODevice::ReadWrite | QIODevice::Truncate | QIODevice::Unbuffered); }
    int failure() const { return m_errno; }

    bool writePending()
    {
        const char* data = m_pending.constData();
        qint64 left = m_pending.size();
        while (left > 0 && m_errno == 0) {
            const ssize_t n = ::write(handle(), data, size_t(left));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                m_errno = n < 0 ? errno : EIO;
                setErrorString(AtomicFileWriter::systemReason(m_errno));
                break;
            }
            data += n;
            left -= n;
        }
        m_pending.clear();
        return m_errno == 0;
    }

    bool seek(qint64 pos) override { return writePending() && QFile::seek(pos); }
    qint64 size() const override { return QFile::size() + (m_errno ? 0 : pendingBeyondEnd()); }
    void close() override
    {
        if (isOpen())
            writePending();
        QFile::close();
    }

protected:
    qint64 readData(char* data, qint64 n) override { return writePending() ? QFile::readData(data, n) : -1; }
    qint64 writeData(const char* data, qint64 n) override
    {
        if (m_errno)
            return -1;
        m_pending.append(data, int(n));
        if (m_pending.size() >= BufferSize && !writePending())
            return -1;
        return n;
    }

private:
    static constexpr int BufferSize = 1 << 16;

    // What the buffer adds past the descriptor's end of file.
    qint64 pendingBeyondEnd() const
    {
        const qint64 at = ::lseek(handle(), 0, SEEK_CUR);
        return at < 0 ? 0 : std::max<qint64>(0, at + m_pending.size() - QFile::size());
    }

    QByteArray m_pending;
    int m_errno = 0;
};

}  // namespace

AtomicFileWriter::AtomicFileWriter(const QString& target) : m_target(target) {}

AtomicFileWriter::~AtomicFileWriter() { discard(); }

QString AtomicFileWriter::systemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

bool AtomicFileWriter::fail(const QString& reason)
{
    m_error = reason;
    return false;
}

bool AtomicFileWriter::prepare()
{
    discard();
    m_error.clear();
    if (!resolveFinal() || !checkReplaceable())
        return false;
    const QFileInfo info(m_final);
    sweepStaleTemporaries(info.absolutePath(), temporaryStem(info.absolutePath(), info.fileName()),
                          m_exists ? uid_t(m_uid) : ::geteuid());
    return createTemporary();
}

bool AtomicFileWriter::resolveFinal()
{
    if (m_target.isEmpty())
        return fail(systemReason(ENOENT));
    QString path = QFileInfo(m_target).absoluteFilePath();
    for (int depth = 0;; ++depth) {
        struct stat st;
        if (::lstat(encoded(path).constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            break;
        if (depth == MaxLinkDepth)
            return fail(systemReason(ELOOP));
        // A dangling link still names the file to create.
        path = QFileInfo(path).symLinkTarget();
    }
    m_final = path;
    return true;
}

bool AtomicFileWriter::checkReplaceable()
{
    struct stat st;
    if (::stat(encoded(m_final).constData(), &st) != 0) {
        if (errno != ENOENT)
            return fail(tr("Cannot write file %1: %2").arg(QDir::toNativeSeparators(m_target), systemReason(errno)));
        m_exists = false;
        return true;
    }
    if (S_ISDIR(st.st_mode))
        return fail(systemReason(EISDIR));
    // A device, pipe or socket would be renamed over: a save must never replace one by a file.
    if (!S_ISREG(st.st_mode))
        return fail(tr("Cannot write file %1: %2").arg(QDir::toNativeSeparators(m_target), tr("not a regular file")));
    // No write bit at all is the user's own "keep this file", which holds even for root.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(encoded(m_final).constData(), W_OK) != 0)
        return fail(tr("The file %1 is read-only.").arg(QDir::toNativeSeparators(m_target)));
    m_exists = true;
    m_mode = st.st_mode & 07777;
    m_uid = st.st_uid;
    m_gid = st.st_gid;
    return true;
}

bool AtomicFileWriter::createTemporary()
{
    const QFileInfo info(m_final);
    const QString stem =
        info.absolutePath() + QLatin1String("/.") + temporaryStem(info.absolutePath(), info.fileName()) + QLatin1Char('.');
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = stem + randomPart() + QLatin1String(".tmp");
        // A new file takes the mode the umask gives; the replaced file's mode follows below.
        const int fd = ::open(encoded(name).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return fail(tr("Cannot create a file in the folder %1: %2")
                            .arg(QDir::toNativeSeparators(info.absolutePath()), systemReason(errno)));
        }
        // Held until the rename or the removal: it tells a sweeping save that this one lives. A
        // sweep may have taken the file in the moment before the lock; then it has no name left.
        // A file system without locks sweeps nothing either, and the save goes on unlocked.
        int locked;
        do
            locked = ::flock(fd, LOCK_EX);
        while (locked != 0 && errno == EINTR);
        struct stat st;
        if (locked == 0 && ::fstat(fd, &st) == 0 && st.st_nlink == 0) {
            ::close(fd);
            continue;
        }
        m_temporary = name;
        m_lock = fd;
        if (m_exists) {
            // Owner first: changing it may clear set-id bits, which the mode then puts back.
            if (::fchown(fd, m_uid, m_gid) != 0)
                (void)!::fchown(fd, uid_t(-1), m_gid);  // a user may still keep the group
            if (::fchmod(fd, mode_t(m_mode)) != 0) {
                const int error = errno;
                discard();
                return fail(systemReason(error));
            }
        }
        return true;
    }
    return fail(systemReason(EEXIST));
}

QFile* AtomicFileWriter::file()
{
    if (!m_file)
        m_file = openDevice();
    return m_file.get();
}

std::unique_ptr<QFile> AtomicFileWriter::openDevice()
{
    if (m_temporary.isEmpty())
        return nullptr;
    auto device = std::make_unique<ReasonedFile>(m_temporary);
    if (!device->openForWriting()) {
        m_error = device->errorString();
        return nullptr;
    }
    return device;
}

QString AtomicFileWriter::writeFailure(const QIODevice* device)
{
    if (auto* ours = dynamic_cast<const ReasonedFile*>(device))
        return ours->failure() ? systemReason(ours->failure()) : QString();
    auto* file = dynamic_cast<const QFileDevice*>(device);
    return file && file->error() != QFileDevice::NoError ? file->errorString() : QString();
}

bool AtomicFileWriter::commit(QFileDevice* written)
{
    if (m_temporary.isEmpty())
        return fail(m_error.isEmpty() ? systemReason(ENOENT) : m_error);
    QFileDevice* device = written ? written : m_file.get();
    if (device && device->isOpen()) {
        // On disk before it replaces anything: a crash after the rename must not leave a hole.
        auto* ours = dynamic_cast<ReasonedFile*>(device);
        const bool written = (ours ? ours->writePending() : true) && device->flush();
        if (!written || ::fsync(device->handle()) != 0) {
            QString reason = written ? systemReason(errno) : writeFailure(device);
            if (reason.isEmpty())
                reason = device->errorString();
            device->close();
            discard();
            return fail(reason);
        }
        device->close();
    } else if (device) {
        // A writer that closed the device itself: its last buffered bytes went out in that close,
        // and a refusal there is still a failed save. The lock's descriptor syncs the same file.
        const QString reason = writeFailure(device);
        if (!reason.isEmpty() || (m_lock >= 0 && ::fsync(m_lock) != 0)) {
            const QString why = reason.isEmpty() ? systemReason(errno) : reason;
            discard();
            return fail(why);
        }
    }
    if (std::rename(encoded(m_temporary).constData(), encoded(m_final).constData()) != 0) {
        const int error = errno;
        discard();
        return fail(systemReason(error));
    }
    m_temporary.clear();
    m_file.reset();
    releaseLock();
    syncFolder(m_final);
    return true;
}

void AtomicFileWriter::discard()
{
    m_file.reset();
    if (!m_temporary.isEmpty())
        ::unlink(encoded(m_temporary).constData());  // before the lock goes: no sweep meets it unlocked
    m_temporary.clear();
    releaseLock();
}

void AtomicFileWriter::releaseLock()
{
    if (m_lock >= 0)
        ::close(m_lock);
    m_lock = -1;
}

}  // namespace Orvex
