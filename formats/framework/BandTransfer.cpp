#include "formats/framework/BandTransfer.h"

#include "simd/SimdLevel.h"
#include "storage/PlaneTransfer.h"

#include <algorithm>
#include <cstring>

namespace Orvex {
namespace Document {
namespace FileFormat {

using namespace DataStorage;

namespace {

// Whether the fast path serves the layout: one to four distinct 8-bit ids held at 8 bits.
bool direct8(const PixelPlane& plane, const PixelFormat& format)
{
    const int k = format.count();
    if (k < 1 || k > 4 || format.commonType() != ChannelU8 || format.pixelSize() != k)
        return false;
    unsigned seen = 0;
    for (int i = 0; i < k; ++i) {
        const ChannelId id = format.id(i);
        if (id <= 0 || (seen & channelBit(id)) || plane.channelType(id) != ChannelU8)
            return false;
        seen |= channelBit(id);
    }
    return true;
}

}  // namespace

PlaneBandWriter::PlaneBandWriter(PixelPlane& plane, const PixelFormat& format)
    : m_plane(plane), m_format(format), m_k(format.count())
{
    if (!direct8(plane, format))
        return;
    for (int i = 0; i < m_k; ++i)
        m_channels[i] = plane.channelRW(format.id(i));
    m_split = Detail::splitRow8(m_k, simdLevel() >= 1);
}

PlaneBandWriter::~PlaneBandWriter()
{
    Flush();
}

void PlaneBandWriter::open(int tileRow)
{
    Flush();
    m_openRow = tileRow;
    if (!m_split) {
        m_band.resize(size_t(m_plane.width()) * size_t(m_format.pixelSize()) * TileSide);
        m_bandRows = 0;
        return;
    }
    const int across = m_plane.sizeInTiles().width;
    m_cursors.resize(size_t(across) * size_t(m_k));
    for (int c = 0; c < m_k; ++c)
        for (int tx = 0; tx < across; ++tx)
            m_cursors[size_t(c) * across + tx] = TileReadWrite(m_channels[c], m_channels[c]->tileNumber(tx, tileRow), 0);
}

void PlaneBandWriter::Flush()
{
    if (m_openRow < 0)
        return;
    if (m_split) {
        for (TileReadWrite& t : m_cursors)
            t.commit();
    } else {
        // each run of written rows at once
        const int top = m_openRow * TileSide;
        const int rowBytes = m_plane.width() * m_format.pixelSize();
        for (int r = 0; r < TileSide;) {
            if (!(m_bandRows >> r & 1)) {
                ++r;
                continue;
            }
            int end = r;
            while (end < TileSide && (m_bandRows >> end & 1))
                ++end;
            tSetData(m_plane, IRect(0, top + r, m_plane.width(), top + end), m_band.data() + size_t(r) * rowBytes, rowBytes,
                     m_format);
            r = end;
        }
        m_bandRows = 0;
    }
    m_openRow = -1;
}

void PlaneBandWriter::WriteRow(int y, const void* row)
{
    if (y < 0 || y >= m_plane.height())
        return;
    if ((y >> TileShift) != m_openRow)
        open(y >> TileShift);
    const int width = m_plane.width();
    const auto* src = static_cast<const uint8_t*>(row);
    if (!m_split) {
        const size_t rowBytes = size_t(width) * size_t(m_format.pixelSize());
        std::memcpy(m_band.data() + size_t(y & TileMask) * rowBytes, src, rowBytes);
        m_bandRows |= uint64_t(1) << (y & TileMask);
        return;
    }
    const int across = m_plane.sizeInTiles().width;
    uint8_t* rows[4];
    for (int tx = 0; tx < across; ++tx) {
        const int x0 = tx * TileSide;
        for (int c = 0; c < m_k; ++c)
            rows[c] = m_cursors[size_t(c) * across + tx].data() + (y & TileMask) * TileSide;
        m_split(src + std::ptrdiff_t(x0) * m_k, rows, std::min(TileSide, width - x0));
    }
}

void PlaneBandWriter::Write(const IRect& rect, const void* buffer, int stride)
{
    Flush();
    if (rect.isEmpty())
        return;
    if (!m_split) {
        tSetData(m_plane, rect, buffer, stride, m_format);
        return;
    }
    const int k = m_k;
    const auto* base = static_cast<const uint8_t*>(buffer);
    for (int ty = rect.top >> TileShift; ty <= (rect.bottom - 1) >> TileShift; ++ty) {
        const int y0 = std::max(rect.top, ty * TileSide), y1 = std::min(rect.bottom, (ty + 1) * TileSide);
        for (int tx = rect.left >> TileShift; tx <= (rect.right - 1) >> TileShift; ++tx) {
            const int x0 = std::max(rect.left, tx * TileSide), x1 = std::min(rect.right, (tx + 1) * TileSide);
            TileReadWrite cursors[4];
            uint8_t* rows[4];
            for (int c = 0; c < k; ++c)
                cursors[c] = TileReadWrite(m_channels[c], m_channels[c]->tileNumber(tx, ty), 0);
            for (int y = y0; y < y1; ++y) {
                for (int c = 0; c < k; ++c)
                    rows[c] = cursors[c].data() + (y & TileMask) * TileSide + (x0 & TileMask);
                m_split(base + std::ptrdiff_t(y - rect.top) * stride + std::ptrdiff_t(x0 - rect.left) * k, rows,
                        x1 - x0);
            }
        }
    }
}

PlaneBandReader::PlaneBandReader(const PixelPlane& plane, const PixelFormat& format) : m_plane(plane), m_format(format)
{
    if (!direct8(plane, format))
        return;
    for (int i = 0; i < format.count(); ++i)
        m_channels[i] = plane.channel(format.id(i));
    m_join = Detail::joinRow8(format.count(), simdLevel() >= 1);
}

void PlaneBandReader::Read(const IRect& rect, void* buffer, int stride) const
{
    if (rect.isEmpty())
        return;
    if (!m_join) {
        tGetData(m_plane, rect, buffer, stride, m_format);
        return;
    }
    const int k = m_format.count();
    auto* base = static_cast<uint8_t*>(buffer);
    for (int ty = rect.top >> TileShift; ty <= (rect.bottom - 1) >> TileShift; ++ty) {
        const int y0 = std::max(rect.top, ty * TileSide), y1 = std::min(rect.bottom, (ty + 1) * TileSide);
        for (int tx = rect.left >> TileShift; tx <= (rect.right - 1) >> TileShift; ++tx) {
            const int x0 = std::max(rect.left, tx * TileSide), x1 = std::min(rect.right, (tx + 1) * TileSide);
            TileReadOnly cursors[4];
            const uint8_t* rows[4];
            for (int c = 0; c < k; ++c)
                cursors[c] = TileReadOnly(m_channels[c], m_channels[c]->tileNumber(tx, ty));
            for (int y = y0; y < y1; ++y) {
                for (int c = 0; c < k; ++c)
                    rows[c] = cursors[c].data() + (y & TileMask) * TileSide + (x0 & TileMask);
                m_join(base + std::ptrdiff_t(y - rect.top) * stride + std::ptrdiff_t(x0 - rect.left) * k, rows,
                       x1 - x0);
            }
        }
    }
}

}  // namespace FileFormat
}  // namespace Document
}  // namespace Orvex
