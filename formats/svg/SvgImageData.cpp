/*
 * Decodes base64 on demand: readData drains up to three bytes held in m_bits and m_pending, and
 * decodeGroup refills them from four symbols that the loader hands over byte by byte. Past their
 * end the loaders answer "=", which counts as zero bits, so a group can be completed whatever the
 * input's length. Seeking forward decodes and drops bytes; seeking back starts again from the
 * first symbol.
 */
#include "formats/svg/SvgImageData.h"

#include <algorithm>

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {

constexpr qint64 kChunk = 16 * 1024;

}  // namespace

// The value of a base64 symbol, -1 for the bytes skipped, 255 for any other byte (which
// corrupts its group).
int Base64SymbolValue(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    if (c == '=')
        return 0;
    if (c == '\b' || c == '\t' || c == '\n' || c == '\r' || c == ' ')
        return -1;
    return 255;
}


ImageLoader::~ImageLoader() = default;

ImageLoaderFile::ImageLoaderFile(QIODevice* device, qint64 offset, qint64 length)
    : m_device(device), m_offset(offset), m_length(std::max<qint64>(0, length))
{
}

char ImageLoaderFile::ReadByte()
{
    if (m_position >= m_length)
        return '=';
    if (m_position < m_chunkStart || m_position >= m_chunkStart + m_chunk.size()) {
        m_chunk.resize(static_cast<int>(std::min(kChunk, m_length - m_position)));
        // The device also serves the SVG reader, so each fill seeks first instead of relying on
        // where the last one ended.
        const qint64 got = m_device && m_device->seek(m_offset + m_position) ? m_device->read(m_chunk.data(), m_chunk.size()) : -1;
        if (got <= 0) {
            // With the chunk empty, the next call tries the device again; m_position has not
            // moved.
            m_chunk.clear();
            return '=';
        }
        m_chunk.resize(static_cast<int>(got));
        m_chunkStart = m_position;
    }
    return m_chunk.at(static_cast<int>(m_position++ - m_chunkStart));
}

bool ImageLoaderFile::Seek(qint64 position)
{
    if (position < 0 || position > m_length)
        return false;
    m_position = position;
    return true;
}

char ImageLoaderMemory::ReadByte()
{
    return m_position < m_size ? m_data[m_position++] : '=';
}

bool ImageLoaderMemory::Seek(qint64 position)
{
    if (position < 0 || position >= m_size)
        return false;
    m_position = position;
    return true;
}

ImageData::ImageData(std::unique_ptr<ImageLoader> loader) : m_loader(std::move(loader)) {}

ImageData::~ImageData() = default;

qint64 ImageData::size() const
{
    // Skipped bytes count too: 8 symbols and 2 line-break bytes give 10 * 3 / 4 = 7, six decoded
    // bytes and a trailing zero.
    return m_loader->Size() * 3 / 4;
}

void ImageData::decodeGroup()
{
    quint32 value = 0;
    for (int symbols = 0; symbols < 4;) {
        const int v = Base64SymbolValue(m_loader->ReadByte());
        if (v < 0)
            continue;
        // "TWFu" gives 19, 22, 5 and 46, which join to 0x4D616E, the bytes "Man". A 255 is wider
        // than six bits, so it also sets the low two bits of the symbol before it.
        value = (value << 6) | static_cast<quint32>(v);
        ++symbols;
    }
    m_bits = value & 0xFFFFFF;
    m_pending = 3;
}

qint64 ImageData::readData(char* data, qint64 maxSize)
{
    // The data ends at its decoded size: a decoder fed zeros for ever (a progressive JPEG looking
    // for its next marker) would never stop.
    const qint64 count = std::min(maxSize, size() - pos());
    if (count < 1)
        return maxSize < 1 ? 0 : -1;
    for (qint64 i = 0; i < count; ++i) {
        if (m_pending == 0)
            decodeGroup();
        // The group's highest byte goes out first; what this call leaves over starts the next one.
        --m_pending;
        if (data)
            data[i] = static_cast<char>((m_bits >> (8 * m_pending)) & 0xFF);
    }
    return count;
}

bool ImageData::seek(qint64 pos)
{
    if (pos >= m_loader->Size() || pos < 0)
        return false;
    if (pos < this->pos()) {
        if (!m_loader->Seek(0))
            return false;
        // The device position returns to 0 together with the loader, because the loop below
        // measures its way by pos().
        QIODevice::seek(0);
        m_pending = 0;
    }
    char discard[4096];
    while (this->pos() < pos) {
        const qint64 n = std::min<qint64>(sizeof discard, pos - this->pos());
        if (read(discard, n) != n)
            return false;
    }
    return true;
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
