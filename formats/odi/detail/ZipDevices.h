#pragma once
// The ZIP side of the ODI format, over minizip with its file access routed through a QIODevice
// (the caller's, random access, not owned), so the package is read from and written to the very
// device the format manager gives.
//
// ZipArchive: an archive open for reading that hands out one entry at a time as a FileInZip, a
// read-only QIODevice of the entry's uncompressed bytes (its size from the entry's header). A
// backward seek restarts the entry's decompression, a forward one reads up to the position; a
// seek past the end, or one the data cannot reach, fails. A second entry asked for while the
// first's device lives answers null.
// NewFileInZip: a write-only QIODevice that adds one entry (stored, or deflated at a level) to an
// archive open for writing; close ends the entry. Entries carry the current local time.
// Failures show as false, -1 or null; nothing is thrown. One thread at a time.

#include <QByteArray>
#include <QIODevice>

#include <memory>

#include <minizip/unzip.h>
#include <minizip/zip.h>

namespace Orvex {
namespace Document {
namespace FileFormat {

// minizip's file routines over a device (the opaque pointer).
zlib_filefunc_def DeviceFileFuncs(QIODevice* device);

class FileInZip;

class ZipArchive
{
public:
    explicit ZipArchive(QIODevice* device);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    bool isOpen() const { return m_handle != nullptr; }
    std::shared_ptr<QIODevice> openEntry(const QByteArray& name);

private:
    unzFile m_handle = nullptr;
    std::weak_ptr<QIODevice> m_current;
};

class FileInZip : public QIODevice
{
public:
    FileInZip(unzFile handle, const QByteArray& name) : m_handle(handle), m_name(name) {}
    ~FileInZip() override;

    bool isSequential() const override { return false; }
    bool open(OpenMode mode) override;
    void close() override;
    qint64 size() const override { return isOpen() ? m_size : 0; }
    bool seek(qint64 pos) override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    unzFile m_handle;
    QByteArray m_name;
    qint64 m_size = 0;
};

class NewFileInZip : public QIODevice
{
public:
    // compression 0 stores the entry, else deflates it at that level.
    NewFileInZip(zipFile handle, const QByteArray& name, int compression)
        : m_handle(handle), m_name(name), m_compression(compression)
    {
    }
    ~NewFileInZip() override;

    bool isSequential() const override { return false; }
    bool open(OpenMode mode) override;
    void close() override;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 len) override;

private:
    zipFile m_handle;
    QByteArray m_name;
    int m_compression;
    bool m_entryOpen = false;
};

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
