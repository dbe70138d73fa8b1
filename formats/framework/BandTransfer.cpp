/*
 * Moves interleaved pixel rows into a plane's tiles and back, by direct row kernels when the
 * layout passes one test at construction and by the general plane transfer otherwise. WriteRow
 * opens the tile row its row falls in, marks the row in a bit mask, and either splits it into the
 * open tiles or gathers it in a band buffer. Flush finishes that tile row and closes it; a change
 * of tile row, a rectangle write and the destructor trigger it too. Reading keeps nothing open
 * between calls.
 */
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
    // One bit per channel already met: a format that names the same channel twice would fill one
    // tile from two sources, so it is refused.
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
    // Returning here leaves the kernel pointers null, the mark by which open, Flush and the write
    // methods choose the general path.
    if (!direct8(plane, format))
        return;
    for (int i = 0; i < m_k; ++i)
        m_channels[i] = plane.channelRW(format.id(i));
    m_split = Detail::splitRow8(m_k, simdLevel() >= 1);
    m_splitWhole = m_split;
    // A plane many times the cache: the new tiles are not read back soon, so they are written
    // past the cache rather than fetched into it first.
    constexpr uint64_t kStreamBytes = uint64_t(64) << 20;
    // The product is formed in 64 bits because it can pass the 32-bit range. A 5000 x 4500 plane
    // of three channels gives 67,500,000 bytes, above the limit of 67,108,864, so its whole tile
    // rows are streamed.
    if (simdLevel() >= 1 && uint64_t(plane.width()) * uint64_t(plane.height()) * uint64_t(m_k) >= kStreamBytes)
        m_splitWhole = m_k == 3 ? &Detail::splitRow8x3SSE2Stream
                     : m_k == 4 ? &Detail::splitRow8x4SSE2Stream
                                : m_split;
}

PlaneBandWriter::~PlaneBandWriter()
{
    Flush();
}

void PlaneBandWriter::open(int tileRow)
{
    // The previous tile row must be finished first, since its cursors, fill values and row mask
    // are about to be replaced.
    Flush();
    m_openRow = tileRow;
    if (!m_split) {
        m_band.resize(size_t(m_plane.width()) * size_t(m_format.pixelSize()) * TileSide);
        m_bandRows = 0;
        return;
    }
    m_bandRows = 0;
    const int across = m_plane.sizeInTiles().width;
    m_cursors.resize(size_t(across) * size_t(m_k));
    m_fill.assign(m_cursors.size(), -1);
    for (int c = 0; c < m_k; ++c)
        for (int tx = 0; tx < across; ++tx) {
            // A uniform tile (every tile of a new plane) is not copied just to be overwritten:
            // what the rows leave unwritten gets its value at Flush.
            DataChannel* ch = m_channels[c];
            const int n = ch->tileNumber(tx, tileRow);
            const size_t i = size_t(c) * across + tx;
            uint8_t value = 0;
            const bool uniform = ch->isTileUniform(n);
            if (uniform) {
                ch->tileValue(n, &value);
                m_fill[i] = value;
            }
            m_cursors[i] = TileReadWrite(ch, n, 0, uniform);
        }
}

void PlaneBandWriter::fillUnwritten()
{
    const int across = m_plane.sizeInTiles().width;
    const int width = m_plane.width();
    const bool allRows = m_bandRows == ~uint64_t(0);
    for (size_t i = 0; i < m_cursors.size(); ++i) {
        // A fill of -1 marks a tile opened with its old contents, which are still right where no
        // row was written.
        if (m_fill[i] < 0 || !m_cursors[i].isOnTile())
            continue;
        const int x0 = int(i % size_t(across)) * TileSide;
        // Columns of the tile that lie inside the plane. With tiles 64 wide and a plane 150 wide,
        // the third tile starts at 128 and has 22 valid columns, so each written row is filled
        // from column 22 on and each unwritten row from column 0.
        const int valid = std::min(TileSide, width - x0);
        if (allRows && valid == TileSide)
            continue;
        uint8_t* data = m_cursors[i].data();
        for (int r = 0; r < TileSide; ++r) {
            uint8_t* row = data + r * TileSide;
            if (m_bandRows >> r & 1)
                std::memset(row + valid, m_fill[i], size_t(TileSide - valid));
            else
                std::memset(row, m_fill[i], TileSide);
        }
    }
}

void PlaneBandWriter::Flush()
{
    if (m_openRow < 0)
        return;
    if (m_split) {
        // Streaming stores are weakly ordered, so the fence comes before the tiles are committed
        // and others may read them.
        if (m_splitWhole != m_split)
            Detail::streamFence();
        fillUnwritten();
        for (TileReadWrite& t : m_cursors)
            t.commit();
        m_bandRows = 0;
    } else {
        // each run of written rows at once
        const int top = m_openRow * TileSide;
        const int rowBytes = m_plane.width() * m_format.pixelSize();
        // Adjacent written rows go out in one call: rows 0 to 2 and 5 make two calls, and the rows
        // between keep what the plane holds. WriteRow accepts only rows of the plane, so no run
        // reaches below its bottom.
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
    // With no tile row open, a second Flush does nothing and the next WriteRow opens its tiles
    // afresh, even in the same tile row.
    m_openRow = -1;
}

void PlaneBandWriter::WriteRow(int y, const void* row)
{
    // Rows outside the plane are dropped without an error.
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
    m_bandRows |= uint64_t(1) << (y & TileMask);
    const int across = m_plane.sizeInTiles().width;
    uint8_t* rows[4];
    for (int tx = 0; tx < across; ++tx) {
        const int x0 = tx * TileSide;
        for (int c = 0; c < m_k; ++c)
            rows[c] = m_cursors[size_t(c) * across + tx].data() + (y & TileMask) * TileSide;
        const int count = std::min(TileSide, width - x0);
        (count == TileSide ? m_splitWhole : m_split)(src + std::ptrdiff_t(x0) * m_k, rows, count);
    }
}

void PlaneBandWriter::Write(const IRect& rect, const void* buffer, int stride)
{
    // Pending rows go in before the rectangle, so where the two overlap the later call wins. This
    // happens for an empty rectangle too.
    Flush();
    if (rect.isEmpty())
        return;
    if (!m_split) {
        tSetData(m_plane, rect, buffer, stride, m_format);
        return;
    }
    const int k = m_k;
    const auto* base = static_cast<const uint8_t*>(buffer);
    // The right and bottom edges are exclusive, hence the minus one: a rectangle ending exactly on
    // a tile border does not touch the next tile.
    for (int ty = rect.top >> TileShift; ty <= (rect.bottom - 1) >> TileShift; ++ty) {
        const int y0 = std::max(rect.top, ty * TileSide), y1 = std::min(rect.bottom, (ty + 1) * TileSide);
        for (int tx = rect.left >> TileShift; tx <= (rect.right - 1) >> TileShift; ++tx) {
            const int x0 = std::max(rect.left, tx * TileSide), x1 = std::min(rect.right, (tx + 1) * TileSide);
            // a tile the rect covers whole is not copied just to be overwritten
            const bool whole = x1 - x0 == TileSide && y1 - y0 == TileSide;
            TileReadWrite cursors[4];
            uint8_t* rows[4];
            for (int c = 0; c < k; ++c)
                cursors[c] = TileReadWrite(m_channels[c], m_channels[c]->tileNumber(tx, ty), 0, whole);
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
            // The buffer address counts from the rectangle's corner, the tile address from the
            // tile's: the masks reduce x0 and y to positions inside the tile.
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
