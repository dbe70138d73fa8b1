/*
 * Routes minizip's file access through a QIODevice and presents single ZIP entries as QIODevices
 * in turn. For reading, ZipArchive opens the package over the callbacks, and openEntry gives out a
 * FileInZip that pulls uncompressed bytes through the archive's handle. For writing, NewFileInZip
 * pushes bytes into the zipFile it is given. Both entry devices only borrow the handle, so they
 * must be closed or destroyed before the archive is.
 */
#include "formats/odi/detail/ZipDevices.h"

#include <QDateTime>

#include <algorithm>

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {

QIODevice* deviceOf(voidpf opaque)
{
    return static_cast<QIODevice*>(opaque);
}

// The name is ignored, since the opaque pointer already is the device. A device that is open
// already is reused if its mode allows the access, and the pointer returned becomes the stream
// that the other callbacks receive.
voidpf ZCALLBACK openDevice(voidpf opaque, const char*, int mode)
{
    QIODevice* d = deviceOf(opaque);
    const bool writing = mode & ZLIB_FILEFUNC_MODE_CREATE;
    if (d->isOpen()) {
        if (writing ? !d->isWritable() : !d->isReadable())
            return nullptr;
    } else if (!d->open(writing ? QIODevice::ReadWrite : QIODevice::ReadOnly)) {
        return nullptr;
    }
    // The package starts at the device's first byte, wherever the caller left the position.
    return d->seek(0) ? d : nullptr;
}

uLong ZCALLBACK readDevice(voidpf, voidpf stream, void* buf, uLong size)
{
    const qint64 got = deviceOf(stream)->read(static_cast<char*>(buf), qint64(size));
    return got > 0 ? uLong(got) : 0;
}

uLong ZCALLBACK writeDevice(voidpf, voidpf stream, const void* buf, uLong size)
{
    const qint64 put = deviceOf(stream)->write(static_cast<const char*>(buf), qint64(size));
    return put > 0 ? uLong(put) : 0;
}

long ZCALLBACK tellDevice(voidpf, voidpf stream)
{
    return long(deviceOf(stream)->pos());
}

long ZCALLBACK seekDevice(voidpf, voidpf stream, uLong offset, int origin)
{
    QIODevice* d = deviceOf(stream);
    qint64 base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR)
        base = d->pos();
    else if (origin == ZLIB_FILEFUNC_SEEK_END)
        base = d->size();
    const qint64 to = base + qint64(offset);
    return to >= 0 && d->seek(to) ? 0 : -1;
}

int ZCALLBACK closeDevice(voidpf, voidpf)
{
    return 0;  // the device is the caller's
}

// Reports no error state, so read, write and seek failures reach minizip through short counts and
// the seek result.
int ZCALLBACK errorDevice(voidpf, voidpf)
{
    return 0;
}

}  // namespace

zlib_filefunc_def DeviceFileFuncs(QIODevice* device)
{
    zlib_filefunc_def f{};
    f.zopen_file = openDevice;
    f.zread_file = readDevice;
    f.zwrite_file = writeDevice;
    f.ztell_file = tellDevice;
    f.zseek_file = seekDevice;
    f.zclose_file = closeDevice;
    f.zerror_file = errorDevice;
    f.opaque = device;
    return f;
}

ZipArchive::ZipArchive(QIODevice* device)
{
    zlib_filefunc_def funcs = DeviceFileFuncs(device);
    m_handle = unzOpen2("device", &funcs);
}

ZipArchive::~ZipArchive()
{
    if (m_handle)
        unzClose(m_handle);
}

// A minizip read handle has one current entry, so two live devices would disturb each other's
// position. The weak pointer expires when the caller drops the last reference, which frees the
// archive for the next entry. An entry that fails to open is not recorded and blocks nothing.
std::shared_ptr<QIODevice> ZipArchive::openEntry(const QByteArray& name)
{
    if (!m_handle || !m_current.expired())
        return nullptr;
    auto entry = std::make_shared<FileInZip>(m_handle, name);
    if (!entry->open(QIODevice::ReadOnly))
        return nullptr;
    m_current = entry;
    return entry;
}

FileInZip::~FileInZip()
{
    if (isOpen())
        close();
}

bool FileInZip::open(OpenMode mode)
{
    if (!QIODevice::open(mode))
        return false;
    unz_file_info info{};
    if (unzLocateFile(m_handle, m_name.constData(), 0) != UNZ_OK || unzOpenCurrentFile(m_handle) != UNZ_OK) {
        // Each failure undoes the steps before it, so isOpen() is false afterwards and the
        // destructor does not close an entry that was never opened.
        QIODevice::close();
        return false;
    }
    if (unzGetCurrentFileInfo(m_handle, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
        unzCloseCurrentFile(m_handle);
        QIODevice::close();
        return false;
    }
    m_size = qint64(info.uncompressed_size);
    return true;
}

void FileInZip::close()
{
    unzCloseCurrentFile(m_handle);
    QIODevice::close();
}

bool FileInZip::seek(qint64 pos)
{
    if (!isOpen() || pos < 0 || pos > m_size)
        return false;
    // Inflating only runs forward, so going back reopens the entry at byte 0 and reads up again:
    // from 10000 to 5000 it restarts, then discards 4096 and 904 bytes.
    if (pos < QIODevice::pos()) {
        unzCloseCurrentFile(m_handle);
        if (unzOpenCurrentFile(m_handle) != UNZ_OK)
            return false;
        QIODevice::seek(0);
    }
    char sink[4096];
    while (QIODevice::pos() < pos) {
        const qint64 want = std::min<qint64>(pos - QIODevice::pos(), qint64(sizeof sink));
        if (read(sink, want) != want)
            return false;  // the data ends before the position
    }
    return true;
}

qint64 FileInZip::readData(char* data, qint64 maxSize)
{
    // minizip takes an unsigned length and returns an int, so one call is capped at 1 GiB, which
    // fits both.
    const unsigned n = unsigned(std::min<qint64>(maxSize, 1 << 30));
    const int got = unzReadCurrentFile(m_handle, data, n);
    return got < 0 ? -1 : got;
}

NewFileInZip::~NewFileInZip()
{
    if (isOpen())
        close();
}

bool NewFileInZip::open(OpenMode mode)
{
    if (!m_handle || !QIODevice::open(mode))
        return false;
    const QDateTime now = QDateTime::currentDateTime();
    zip_fileinfo info{};
    info.tmz_date.tm_sec = uInt(now.time().second());
    info.tmz_date.tm_min = uInt(now.time().minute());
    info.tmz_date.tm_hour = uInt(now.time().hour());
    info.tmz_date.tm_mday = uInt(now.date().day());
    // minizip counts months from 0, QDate from 1.
    info.tmz_date.tm_mon = uInt(now.date().month() - 1);
    info.tmz_date.tm_year = uInt(now.date().year());
    const int rc = zipOpenNewFileInZip(m_handle, m_name.constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                                       m_compression ? Z_DEFLATED : 0, m_compression);
    if (rc != ZIP_OK) {
        QIODevice::close();
        return false;
    }
    m_entryOpen = true;
    return true;
}

// The flag ends the entry once only, so the destructor or a second call cannot end another entry
// on the same handle.
void NewFileInZip::close()
{
    if (m_entryOpen)
        zipCloseFileInZip(m_handle);
    m_entryOpen = false;
    QIODevice::close();
}

qint64 NewFileInZip::writeData(const char* data, qint64 len)
{
    // A larger block is refused whole rather than cut: the result is either len or -1, never a
    // partial count.
    if (!m_entryOpen || len > (qint64(1) << 30))
        return -1;
    return zipWriteInFileInZip(m_handle, data, unsigned(len)) == ZIP_OK ? len : -1;
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
