#pragma once

#include <QFile>
#include <QString>

#include <memory>

namespace Orvex {

// Replaces a file in one rename, so that a reader never meets a half-written file and a failed
// write leaves the old one as it was.
//
// The temporary lies beside the file it replaces, under a hidden name of its own that ends in
// ".tmp" and is created exclusively, so it can never be a file of the user's. It carries the
// replaced file's mode, and its owner and group where the process may set them. A symbolic link
// keeps pointing where it did: the file at the end of the link is the one replaced. A file nobody
// may write (or this process may not) is refused, not replaced. Other hard links to the replaced
// file keep the old content: an atomic replace gives the name a new file.
//
// A save killed before its commit or discard leaves its temporary behind; the next save of the
// same file removes it. A save holds a lock on its temporary while it lives, so a temporary of a
// save still running, in this process or another, is never taken.
//
// Not thread-safe; one object per save.
class AtomicFileWriter
{
public:
    explicit AtomicFileWriter(const QString& target);
    ~AtomicFileWriter();  // removes the temporary unless it was committed

    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Resolves links, checks the file may be replaced, removes the temporaries killed saves of it
    // left and creates the (empty, closed) temporary.
    // False with the reason in errorString().
    bool prepare();

    // The temporary opened for reading and writing, after prepare(); null when it cannot be
    // opened. Owned by the writer.
    QFile* file();

    // The same, owned by the caller, for a writer that hands the device on.
    std::unique_ptr<QFile> openDevice();

    // Why writing to `device` failed, in the system's words (a device of ours remembers the
    // reason; a Qt file device often only knows "Unknown error"); empty when nothing failed.
    static QString writeFailure(const QIODevice* device);

    // Flushes and syncs `written` (or the file() device when null), closes it and renames the
    // temporary over the final file. False with the system's reason; the target is then untouched.
    bool commit(QFileDevice* written = nullptr);

    // Removes the temporary; the target stays as it was.
    void discard();

    const QString& target() const { return m_target; }
    const QString& finalPath() const { return m_final; }
    const QString& temporaryPath() const { return m_temporary; }
    const QString& errorString() const { return m_error; }

    // The system's words for errno, as the user should read them.
    static QString systemReason(int error);

private:
    bool resolveFinal();
    bool checkReplaceable();
    bool createTemporary();
    bool fail(const QString& reason);
    void releaseLock();

    QString m_target;
    QString m_final;
    QString m_temporary;
    QString m_error;
    std::unique_ptr<QFile> m_file;
    int m_lock = -1;  // the temporary's descriptor that holds its lock
    bool m_exists = false;
    unsigned m_mode = 0;
    unsigned m_uid = 0;
    unsigned m_gid = 0;
};

}  // namespace Orvex
