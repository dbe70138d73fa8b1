#include "formats/psd/detail/PsdRowSource.h"

#include "formats/framework/BaseReadWrite.h"
#include "formats/framework/FileFormatError.h"

#include <algorithm>
#include <cstring>

namespace Orvex {
namespace Document {
namespace FileFormat {

namespace {

// Inflate input is fetched in pieces of this size so that a large merged image stays out of memory.
constexpr qint64 ZipChunk = 1 << 16;
// No deflate stream unpacks to more than 1032 times its size.
constexpr qint64 MaxDeflateRatio = 1032;

}  // namespace

bool UnpackBitsRow(const quint8* in, qint64 inLen, quint8* out, qint32 outLen)
{
    qint64 i = 0;
    qint32 o = 0;
    // Bytes the row table counts past a full row are writers' padding, not samples.
    while (i < inLen && o < outLen) {
        const int n = static_cast<qint8>(in[i++]);
        if (n >= 0) {
            const qint64 run = n + 1;
            if (o + run > outLen || i + run > inLen)
                return false;
            std::memcpy(out + o, in + i, size_t(run));
            i += run;
            o += qint32(run);
        } else if (n != -128) {
            const qint32 run = 1 - n;
            if (o + run > outLen || i >= inLen)
                return false;
            std::memset(out + o, in[i++], size_t(run));
            o += run;
        }
    }
    // A row that stops short has lost samples: zeros in their place would pass for the picture.
    return o == outLen;
}

qint32 PsdRowSource::RowBytes(quint32 width, int depth)
{
    return qint32((quint64(width) * quint64(depth) + 7) / 8);
}

PsdRowSource::PsdRowSource(BaseReadWrite& stream, int compression, int depth, qint32 rowBytes, qint64 rows, bool psb,
                           qint64 end)
    : m_stream(stream), m_compression(compression > 3 || compression < 0 ? 0 : compression), m_depth(depth),
      m_rowBytes(rowBytes), m_end(end)
{
    // The block must hold what its rows need before anything is made for them.
    const qint64 left = m_end - m_stream.GetPos();
    const qint64 need = rows * rowBytes;
    if ((m_compression == 0 && need > left) || (m_compression >= 2 && need > left * MaxDeflateRatio))
        ThrowFileFormatError("Damaged file!");
    if (m_compression == 1) {
        const int size = psb ? 4 : 2;
        if (rows * size > m_end - m_stream.GetPos())
            ThrowFileFormatError("Damaged file!");
        m_counts.resize(size_t(rows));
        qint64 total = 0;
        for (quint32& c : m_counts) {
            c = psb ? m_stream.ReadU32() : m_stream.ReadU16();
            total += c;
        }
        if (total > m_end - m_stream.GetPos())
            ThrowFileFormatError("Damaged file!");
    } else if (m_compression >= 2) {
        if (inflateInit(&m_zip) != Z_OK)
            ThrowFileFormatError("Damaged file!");
        m_zipOpen = true;
    }
}

PsdRowSource::~PsdRowSource()
{
    if (m_zipOpen)
        inflateEnd(&m_zip);
}

void PsdRowSource::ReadRow(quint8* out)
{
    switch (m_compression) {
    case 1:
        readPackBits(out);
        break;
    case 2:
    case 3:
        readZip(out);
        if (m_compression == 3)
            undoPrediction(out);
        break;
    default:
        readRaw(out);
    }
}

// The block holds every row (checked when the source was made); a device that still reads short
// leaves zeros.
void PsdRowSource::readRaw(quint8* out)
{
    const qint64 want = std::max<qint64>(0, std::min<qint64>(m_rowBytes, m_end - m_stream.GetPos()));
    const qint64 got = want > 0 ? std::max<qint64>(m_stream.ReadBytes(out, want), 0) : 0;
    std::memset(out + got, 0, size_t(m_rowBytes - got));
}

void PsdRowSource::readPackBits(quint8* out)
{
    if (m_next >= m_counts.size())
        ThrowFileFormatError("Damaged file!");
    const quint32 count = m_counts[m_next++];
    m_packed.resize(count);
    if (m_stream.ReadBytes(m_packed.data(), count) != qint64(count))
        ThrowFileFormatError("Read error!");
    if (!UnpackBitsRow(m_packed.data(), count, out, m_rowBytes))
        ThrowFileFormatError("Damaged file!");
}

void PsdRowSource::readZip(quint8* out)
{
    m_zip.next_out = out;
    m_zip.avail_out = uInt(m_rowBytes);
    while (m_zip.avail_out > 0) {
        if (m_zip.avail_in == 0) {
            const qint64 left = std::min(ZipChunk, m_end - m_stream.GetPos());
            if (left <= 0)
                ThrowFileFormatError("Damaged file!");
            m_packed.resize(size_t(left));
            const qint64 got = m_stream.ReadBytes(m_packed.data(), left);
            if (got <= 0)
                ThrowFileFormatError("Damaged file!");
            m_zip.next_in = m_packed.data();
            m_zip.avail_in = uInt(got);
        }
        const int rc = inflate(&m_zip, Z_NO_FLUSH);
        if (rc == Z_STREAM_END && m_zip.avail_out > 0)
            ThrowFileFormatError("Damaged file!");
        if (rc != Z_OK && rc != Z_STREAM_END)
            ThrowFileFormatError("Damaged file!");
        if (rc == Z_STREAM_END)
            break;
    }
}

// Prediction runs along each row: bytes at 8 bits, big-endian words at 16, and at 32 bits one
// byte sum over the row's four byte planes, which are then put back together as floats.
void PsdRowSource::undoPrediction(quint8* row) const
{
    if (m_depth == 16) {
        quint16 sum = 0;
        for (qint32 i = 0; i + 1 < m_rowBytes; i += 2) {
            sum = quint16(sum + ((row[i] << 8) | row[i + 1]));
            row[i] = quint8(sum >> 8);
            row[i + 1] = quint8(sum);
        }
        return;
    }
    for (qint32 i = 1; i < m_rowBytes; ++i)
        row[i] = quint8(row[i] + row[i - 1]);
    if (m_depth == 32) {
        const qint32 w = m_rowBytes / 4;
        std::vector<quint8> planes(row, row + m_rowBytes);
        for (qint32 x = 0; x < w; ++x)
            for (int b = 0; b < 4; ++b)
                row[x * 4 + b] = planes[size_t(b) * size_t(w) + size_t(x)];
    }
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
