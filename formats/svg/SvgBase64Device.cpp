/*
 * Streams bytes through Base64 in either direction and uses the writing side to put PNG data into
 * a data URI. Written bytes gather in m_bits, counted by m_held, and leave as four characters per
 * three bytes; reading keeps the undelivered bytes of a decoded group in the same two fields. The
 * last, incomplete group is written only by close(), so the device must be closed before anything
 * else goes to the underlying one.
 */
#include "formats/svg/SvgBase64Device.h"

#include "formats/framework/FileFormatError.h"
#include "formats/png/FileFormatPNG.h"
#include "formats/png/FileSaveOptionsPNG.h"
#include "formats/svg/SvgImageData.h"

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

Base64Device::Base64Device(QIODevice* underlying, qint64 encodedSize)
    : m_device(underlying), m_encodedSize(encodedSize)
{
}

Base64Device::~Base64Device()
{
    // A short final write cannot be reported from here; the PNG's own length tells a reader.
    if (isOpen() && (openMode() & WriteOnly)) {
        // close() can throw while writing the last group, and an exception leaving a destructor
        // would end the program.
        try {
            close();
        } catch (const FileFormatError&) {
            QIODevice::close();
        }
    }
}

bool Base64Device::open(OpenMode mode)
{
    if (!m_device)
        return false;
    if (m_device->isOpen()) {
        if (((mode & WriteOnly) && !m_device->isWritable()) || ((mode & ReadOnly) && !m_device->isReadable()))
            return false;
    } else if (!m_device->open(mode)) {
        return false;
    }
    if (!QIODevice::open(mode))
        return false;
    m_bits = 0;
    m_held = 0;
    // Encoded data starts wherever the underlying device stands now, so a prefix written earlier
    // stays outside the range that seek() and atEnd() work with.
    m_start = m_device->pos();
    if (m_encodedSize == 0)
        m_encodedSize = m_device->size();
    return true;
}

void Base64Device::writeGroup(int bytes)
{
    char out[4];
    // Moves one or two leftover bytes to the top of the 24 bits, with zeros below. The single byte
    // 0x4D becomes 0x4D0000, whose first sextets are 19 and 16, giving "TQ==".
    const quint32 b = m_bits << (8 * (3 - bytes));
    out[0] = kAlphabet[(b >> 18) & 63];
    out[1] = kAlphabet[(b >> 12) & 63];
    out[2] = bytes >= 2 ? kAlphabet[(b >> 6) & 63] : '=';
    out[3] = bytes >= 3 ? kAlphabet[b & 63] : '=';
    // Cleared before the write, so that if it throws, a second close() from the destructor does
    // not send the group again.
    m_bits = 0;
    m_held = 0;
    if (m_device->write(out, 4) < 4)
        ThrowFileFormatError("Write error!");
}

void Base64Device::close()
{
    if (isOpen() && (openMode() & WriteOnly) && m_held > 0)
        writeGroup(m_held);
    QIODevice::close();
}

qint64 Base64Device::writeData(const char* data, qint64 size)
{
    if (!(openMode() & WriteOnly))
        return -1;
    for (qint64 i = 0; i < size; ++i) {
        // Without the quint8 cast a byte such as 0xFF could be sign-extended and overwrite the
        // bytes already held.
        m_bits = (m_bits << 8) | quint8(data[i]);
        if (++m_held == 3)
            writeGroup(3);
    }
    return size;
}

int Base64Device::nextSextet()
{
    for (;;) {
        char c = '=';
        // When the input runs out the missing sextets count as zero, so readData() still fills the
        // whole request.
        if (!m_device->getChar(&c))
            return 0;
        const int v = Base64SymbolValue(c);
        if (v < 0)
            continue;
        return v & 63;  // bytes outside the alphabet are not refused: the writer never reads back
    }
}

qint64 Base64Device::readData(char* data, qint64 maxSize)
{
    if (!(openMode() & ReadOnly))
        return -1;
    for (qint64 i = 0; i < maxSize; ++i) {
        if (m_held == 0) {
            m_bits = 0;
            for (int k = 0; k < 4; ++k)
                m_bits = (m_bits << 6) | quint32(nextSextet());
            m_held = 3;
        }
        // The first byte of a group sits highest: with m_held at 3 the shift is 16, then 8, then
        // 0. "TWFu" decodes to 0x4D616E and is handed out as 0x4D, 0x61, 0x6E.
        data[i] = char((m_bits >> (8 * (m_held - 1))) & 0xFF);
        --m_held;
    }
    return maxSize;
}

bool Base64Device::seek(qint64 position)
{
    // Going back means decoding again from m_start, as group state is not kept for earlier
    // positions. Going forward reads and drops: from 0 to 10 takes two reads of four bytes and one
    // of two.
    if (position < pos()) {
        if (!m_device->seek(m_start))
            return false;
        m_bits = 0;
        m_held = 0;
        QIODevice::seek(0);
    }
    char drop[4];
    while (pos() + 4 <= position)
        read(drop, 4);
    if (pos() < position)
        read(drop, position - pos());
    return m_device->pos() <= m_start + m_encodedSize;
}

bool Base64Device::atEnd() const
{
    return m_device->atEnd() || m_device->pos() >= m_start + m_encodedSize;
}

namespace SVG {

namespace {

void writeDataPrefix(QIODevice* device)
{
    static const QByteArray prefix("data:image/png;base64,");
    if (device->write(prefix) != prefix.size())
        ThrowFileFormatError("Write error!");
}

}  // namespace

void EmbedPlane(QIODevice* device, const DataStorage::PixelPlane& plane)
{
    FileFormatPNG png;
    int used = 0, lost = 0;
    png.GetImageFeatures(plane, plane.profile(), MetaData::ptr_t(), &used, &lost);
    // The prefix goes to the plain device; sent through the encoder it would itself be turned into
    // Base64.
    writeDataPrefix(device);
    Base64Device base64(device);
    if (!base64.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        ThrowFileFormatError("Write error!");
    const bool grey = plane.channelMask(0x1FFEu) == (1u << DataStorage::ChannelIds::Gray);
    const int sampleType = plane.commonType() == DataStorage::ChannelU16 ? -2 : -1;
    SaveOptionsPtr base = png.CreateSaveOptions(grey ? 1 : 2, sampleType, plane.size(), used, lost, QString());
    auto* options = OptionsAs<FileSaveOptionsPNG>(base);
    if (!options)
        ThrowFileFormatError("Write error!");
    // The user's PNG choices are stored back when the options go: put them back first.
    const bool interlaced = options->interlaced, resolution = options->resolution;
    const int level = options->compressionLevel, choices = options->choices;
    options->interlaced = false;
    options->resolution = false;
    options->compressionLevel = 6;
    options->SetUseAlpha(true);
    options->plane = plane;
    options->device = &base64;
    // The result is held until the user's choices are back in place, so a failed save restores
    // them as well.
    const bool saved = png.Save(base, nullptr);
    options->interlaced = interlaced;
    options->resolution = resolution;
    options->compressionLevel = level;
    options->choices = choices;
    options->device = nullptr;
    if (!saved)
        ThrowFileFormatError("Write error!");
    // Closed here so that a failure writing the last group is thrown to the caller; the destructor
    // would swallow it.
    base64.close();
}

void EmbedImage(QIODevice* device, const QImage& image)
{
    writeDataPrefix(device);
    Base64Device base64(device);
    if (!base64.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || !image.save(&base64, "PNG"))
        ThrowFileFormatError("Write error!");
}

}  // namespace SVG

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
