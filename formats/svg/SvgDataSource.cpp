/*
 * Serves bytes one at a time from a device range or from a byte array. Both sources keep only a
 * position, so pushing back is a step backwards and the byte passed in is ignored.
 */
#include "formats/svg/SvgDataSource.h"

#include <QIODevice>

#include <algorithm>

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {
constexpr qint64 kChunk = 16 * 1024;
}

DataSource::~DataSource() = default;

// A length of zero or less gives an empty range that is at its end from the start.
DataSourceFile::DataSourceFile(QIODevice* device, qint64 offset, qint64 length)
    : m_device(device), m_next(offset), m_end(length > 0 ? offset + length : offset)
{
}

DataSourceFile::~DataSourceFile() = default;

bool DataSourceFile::AtEnd() const
{
    return m_next >= m_end;
}

bool DataSourceFile::GetChar(char& byte)
{
    if (m_next >= m_end)
        return false;
    // The position can also lie before the chunk, after a push-back across its start; that byte is
    // read again.
    if (m_next < m_chunkStart || m_next >= m_chunkStart + m_chunk.size()) {
        if (!refill())
            return false;
    }
    byte = m_chunk.at(static_cast<int>(m_next - m_chunkStart));
    ++m_next;
    return true;
}

void DataSourceFile::UngetChar(char)
{
    --m_next;
}

bool DataSourceFile::refill()
{
    // Seeks every time, because other readers move the same device. On failure GetChar returns
    // false while AtEnd may still be false.
    if (!m_device || m_next < 0 || !m_device->seek(m_next))
        return false;
    m_chunk.resize(static_cast<int>(std::min(kChunk, m_end - m_next)));
    const qint64 got = m_device->read(m_chunk.data(), m_chunk.size());
    if (got <= 0) {
        m_chunk.clear();
        return false;
    }
    m_chunk.resize(static_cast<int>(got));
    m_chunkStart = m_next;
    return true;
}

DataSourceMem::DataSourceMem(QByteArray bytes) : m_bytes(std::move(bytes)) {}

DataSourceMem::~DataSourceMem() = default;

bool DataSourceMem::AtEnd() const
{
    return m_next >= m_bytes.size();
}

bool DataSourceMem::GetChar(char& byte)
{
    if (m_next >= m_bytes.size())
        return false;
    byte = m_bytes.at(m_next++);
    return true;
}

void DataSourceMem::UngetChar(char)
{
    if (m_next > 0)
        --m_next;
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
