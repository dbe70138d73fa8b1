// Transfers between a rectangle of a channel and a plain buffer, tile by tile on the job pool.

#include "storage/DataChannel.h"

#include "foundation/JobsPool.h"
#include "storage/StorageLog.h"

#include <cstring>

namespace Orvex {
namespace DataStorage {

namespace {

struct TileSpan
{
    int x0, y0, nx, count;
};

// The tiles of r, numbered row by row; false (and a message) for a rectangle that does not lie
// inside the channel, which would make the copies run outside tiles or buffer.
bool planTransfer(const DataChannel& c, const IRect& r, const char* who, TileSpan& span)
{
    if (r.isEmpty())
        return false;
    if (!c.rect().contains(r)) {
        qCCritical(lcStorage, "%s -- rectangle (%d, %d, %d, %d) outside the channel (%d x %d)\n", who, r.left, r.top,
                   r.right, r.bottom, c.width(), c.height());
        return false;
    }
    span.x0 = r.left >> 6;
    span.y0 = r.top >> 6;
    span.nx = ((r.right + 63) >> 6) - span.x0;
    const int ny = ((r.bottom + 63) >> 6) - span.y0;
    span.count = span.nx * ny;
    return true;
}

// At most three chunks: more would only contend for the same tile rows.
constexpr unsigned kMaxChunks = 3;

// Moves the rows of r between the channel's tiles and the buffer, tile by tile on the job pool:
// each chunk opens its own cursor with makeCursor() and calls copyRow(tileRow, bufferRow, bytes)
// for every row piece; copyRow decides the direction.
template <class MakeCursor, class Byte, class CopyRow>
void transferTiles(const DataChannel& c, const IRect& r, const TileSpan& span, Byte* buffer, unsigned stride,
                   MakeCursor makeCursor, CopyRow copyRow)
{
    const size_t es = size_t(c.elementSize());
    JobsPool::parallelFor(0, unsigned(span.count), [&c, &r, &makeCursor, &copyRow, span, es, buffer,
                                                    stride](unsigned k0, unsigned k1) {
        auto cursor = makeCursor();
        for (unsigned k = k0; k < k1; ++k) {
            const int tx = span.x0 + int(k % unsigned(span.nx));
            const int ty = span.y0 + int(k / unsigned(span.nx));
            const int n = c.tileNumber(tx, ty);
            const IRect p = c.tileRect(n).intersected(r);
            if (p.isEmpty())
                continue;
            cursor.switchTo(n);
            const size_t bytes = size_t(p.width()) * es;
            for (int y = p.top; y < p.bottom; ++y)
                copyRow(cursor.data() + es * size_t((y & 63) * 64 + (p.left & 63)),
                        buffer + size_t(y - r.top) * stride + size_t(p.left - r.left) * es, bytes);
        }
    }, 1, kMaxChunks);
}

} // namespace

void getData(const DataChannel& c, const RectT<int>& r, void* buffer, unsigned stride)
{
    TileSpan span;
    if (!planTransfer(c, r, "getData()", span))
        return;
    transferTiles(
        c, r, span, static_cast<uint8_t*>(buffer), stride, [&c] { return DataChannel::TileReadOnly(&c, -1); },
        [](const uint8_t* tile, uint8_t* out, size_t bytes) { std::memcpy(out, tile, bytes); });
}

void setData(DataChannel& c, const RectT<int>& r, const void* buffer, unsigned stride)
{
    TileSpan span;
    if (!planTransfer(c, r, "setData()", span))
        return;
    // Full scan on commit: a tile the transfer makes uniform is shared at once.
    transferTiles(
        c, r, span, static_cast<const uint8_t*>(buffer), stride, [&c] { return DataChannel::TileReadWrite(&c, -1, 1); },
        [](uint8_t* tile, const uint8_t* in, size_t bytes) { std::memcpy(tile, in, bytes); });
}

} // namespace DataStorage
} // namespace Orvex
