#include "storage/PlaneTransfer.h"

#include "foundation/JobsPool.h"
#include "storage/ElementFill.h"
#include "storage/PixelSplit.h"
#include "storage/TileWalk.h"
#include "storage/SampleConversion.h"

#include <cstdint>
#include <cstring>

namespace Orvex {
namespace DataStorage {

namespace {

using Detail::TileSpan;
using Detail::tileSquare;

// Everything one chunk needs, copied per chunk.
struct TransferJob
{
    IRect clipped;
    IRect unclipped;
    uint8_t* buffer;
    std::ptrdiff_t stride;
    int pixelSize;
    PixelFormat format;

    uint8_t* at(int x, int y) const
    {
        return buffer + std::ptrdiff_t(y - unclipped.top) * stride + std::ptrdiff_t(x - unclipped.left) * pixelSize;
    }
};

// The first entry of every id: duplicates would only repeat the same move.
bool firstOfId(const PixelFormat& f, int i)
{
    return f.id(i) != 0 && f.slot(f.id(i)) == i;
}

// The full value of a type (the 8-bit 255 converted), into out; false for user types.
bool fullValue(ChannelType type, uint8_t* out)
{
    const uint8_t full8 = 255;
    return convertSamples(out, &full8, type, ChannelU8, 1);
}

// The part of tile (tx, ty) that a channel can serve: inside its grid and its size.
IRect channelBlock(const DataChannel& c, int tx, int ty, const IRect& block)
{
    if (tx >= c.sizeInTiles().width || ty >= c.sizeInTiles().height)
        return IRect();
    return block.intersected(c.rect());
}

void readTileRows(const PixelPlane& plane, const TransferJob& job, unsigned row0, unsigned row1, int firstRow)
{
    const PixelFormat& f = job.format;
    const DataChannel* channels[PixelFormat::MaxEntries] = {};
    TileReadOnly cursors[PixelFormat::MaxEntries];
    for (int i = 0; i < f.count(); ++i)
        if (firstOfId(f, i)) {
            channels[i] = plane.channel(f.id(i));
            cursors[i] = TileReadOnly(channels[i], -1);
        }
    const TileSpan cols(job.clipped.left, job.clipped.right);
    uint8_t value[256];
    uint8_t converted[256];
    for (int ty = firstRow + int(row0); ty < firstRow + int(row1); ++ty) {
        for (int tx = cols.first; tx < cols.end; ++tx) {
            const IRect block = tileSquare(tx, ty).intersected(job.clipped);
            if (block.isEmpty())
                continue;
            for (int i = 0; i < f.count(); ++i) {
                if (!firstOfId(f, i))
                    continue;
                const ChannelType et = f.type(i);
                uint8_t* dst = job.at(block.left, block.top) + f.offset(i);
                const DataChannel* c = channels[i];
                if (!c) {
                    if (f.id(i) == ChannelIds::Alpha && fullValue(et, converted))
                        fillElementsStrided(dst, converted, elementSizeOf(et), block.width(), block.height(),
                                            job.pixelSize, job.stride);
                    continue;
                }
                const IRect b = channelBlock(*c, tx, ty, block);
                if (b.isEmpty())
                    continue;
                dst = job.at(b.left, b.top) + f.offset(i);
                const int n = c->tileNumber(tx, ty);
                if (c->isTileUniform(n)) {
                    c->tileValue(n, value);
                    const uint8_t* v = value;
                    if (et != c->type()) {
                        if (!convertSamples(converted, value, et, c->type(), 1))
                            continue;
                        v = converted;
                    }
                    fillElementsStrided(dst, v, elementSizeOf(et), b.width(), b.height(), job.pixelSize, job.stride);
                } else {
                    cursors[i].switchTo(n);
                    const int ce = c->elementSize();
                    convertSamplesStrided(dst, cursors[i].element(b.left, b.top), et, c->type(), b.width(), b.height(),
                                          job.pixelSize, ce, job.stride, std::ptrdiff_t(64) * ce);
                }
            }
        }
    }
}

// Four 8-bit entries into channels of one type, 8 or 16-bit: split in one pass over the pixels,
// not one per channel. The channel type, or 0 when the format does not split so.
ChannelType onePassType(const PixelFormat& f, DataChannel* const* channels)
{
    if (f.count() != 4 || f.pixelSize() != 4)
        return 0;
    ChannelType type = 0;
    for (int i = 0; i < 4; ++i) {
        if (f.type(i) != ChannelU8)
            return 0;
        if (!channels[i])
            continue;
        if ((type && channels[i]->type() != type) || (channels[i]->type() != ChannelU8 && channels[i]->type() != ChannelU16))
            return 0;
        type = channels[i]->type();
    }
    return type;
}

// The write cursors of each entry: on tiles partly written (their other elements kept), and on
// whole tiles, where nothing of the old block is read and a shared tile need not be copied first.
struct SplitCursors
{
    TileReadWrite* partial;
    TileReadWrite* whole;
};

// Tile n made the shared tile of the 8-bit value converted to type, unless it is uniform of that
// value already (an unchanged area costs no table change).
void fillUniformTile(DataChannel& c, int n, ChannelType type, uint8_t value8)
{
    uint8_t value[2], old[2];
    convertSamples(value, &value8, type, ChannelU8, 1);
    const std::size_t size = std::size_t(elementSizeOf(type));
    if (c.isTileUniform(n)) {
        c.tileValue(n, old);
        if (std::memcmp(old, value, size) == 0)
            return;
    }
    c.fillTile(n, value);
}

// The split of one tile block when every channel serves the whole block; false leaves it undone.
// A byte the same in every pixel of a tile's whole valid part makes that channel's tile the shared
// tile of its value at once, as the commit's scan would have found it.
bool splitBlock(const TransferJob& job, DataChannel* const* channels, const SplitCursors& cursors, ChannelType type,
                int tx, int ty, const IRect& block)
{
    const PixelFormat& f = job.format;
    bool wholeValid = true;
    for (int i = 0; i < 4; ++i) {
        if (!channels[i])
            continue;
        if (channelBlock(*channels[i], tx, ty, block) != block)
            return false;
        wholeValid = wholeValid && block == channels[i]->validTileRect(channels[i]->tileNumber(tx, ty));
    }
    const uint8_t* src = job.at(block.left, block.top);
    const unsigned same = wholeValid ? uniformBytes8x4(src, job.stride, block.width(), block.height()) : 0u;
    const bool wholeTile = block.width() == 64 && block.height() == 64;
    uint8_t* dst[4] = {};
    for (int i = 0; i < 4; ++i) {
        DataChannel* c = channels[i];
        if (!c)
            continue;
        const int k = f.offset(i), n = c->tileNumber(tx, ty);
        if (same & (1u << k)) {
            fillUniformTile(*c, n, type, src[k]);
            continue;
        }
        TileReadWrite& cursor = wholeTile ? cursors.whole[i] : cursors.partial[i];
        cursor.switchTo(n);
        dst[k] = cursor.element(block.left, block.top);
    }
    if (!dst[0] && !dst[1] && !dst[2] && !dst[3])
        return true;
    if (type == ChannelU16)
        splitPixels8x4To16(dst, 128, src, job.stride, block.width(), block.height());
    else
        splitPixels8x4(dst, 64, src, job.stride, block.width(), block.height());
    return true;
}

void writeTileRows(PixelPlane& plane, const TransferJob& job, unsigned row0, unsigned row1, int firstRow)
{
    const PixelFormat& f = job.format;
    DataChannel* channels[PixelFormat::MaxEntries] = {};
    TileReadWrite cursors[PixelFormat::MaxEntries];
    TileReadWrite wholeCursors[4];
    for (int i = 0; i < f.count(); ++i)
        if (firstOfId(f, i) && plane.hasChannel(f.id(i))) {
            channels[i] = plane.channelRW(f.id(i));
            cursors[i] = TileReadWrite(channels[i], -1, 1);
            if (i < 4)
                wholeCursors[i] = TileReadWrite(channels[i], -1, 1, true);
        }
    const ChannelType onePass = onePassType(f, channels);
    const SplitCursors split{cursors, wholeCursors};
    const TileSpan cols(job.clipped.left, job.clipped.right);
    for (int ty = firstRow + int(row0); ty < firstRow + int(row1); ++ty) {
        for (int tx = cols.first; tx < cols.end; ++tx) {
            const IRect block = tileSquare(tx, ty).intersected(job.clipped);
            if (block.isEmpty() || (onePass && splitBlock(job, channels, split, onePass, tx, ty, block)))
                continue;
            for (int i = 0; i < f.count(); ++i) {
                DataChannel* c = channels[i];
                if (!c)
                    continue;
                const IRect b = channelBlock(*c, tx, ty, block);
                if (b.isEmpty())
                    continue;
                cursors[i].switchTo(c->tileNumber(tx, ty));
                const int ce = c->elementSize();
                convertSamplesStrided(cursors[i].element(b.left, b.top), job.at(b.left, b.top) + f.offset(i), c->type(),
                                      f.type(i), b.width(), b.height(), ce, job.pixelSize, std::ptrdiff_t(64) * ce,
                                      job.stride);
            }
        }
    }
}

template <typename Buffer, typename Run>
void runTransfer(const PixelPlane& plane, const IRect& rect, Buffer* buffer, int stride, const PixelFormat& format,
                 unsigned maxChunks, Run run)
{
    const IRect r = rect.intersected(plane.rect());
    if (rect.isEmpty() || r.isEmpty() || !buffer)
        return;
    TransferJob job{r, rect, const_cast<uint8_t*>(static_cast<const uint8_t*>(buffer)),
                    stride ? std::ptrdiff_t(stride) : std::ptrdiff_t(format.pixelSize()) * rect.width(),
                    format.pixelSize(), format};
    const TileSpan rows(r.top, r.bottom);
    JobsPool::parallelFor(0, unsigned(rows.count()),
                          [job, run, first = rows.first](unsigned a, unsigned b) { run(job, a, b, first); }, 1,
                          maxChunks);
}

}  // namespace

namespace Detail {

void tGetDataChunked(const PixelPlane& plane, const IRect& rect, void* buffer, int stride, const PixelFormat& format,
                     unsigned maxChunks)
{
    runTransfer(plane, rect, buffer, stride, format, maxChunks,
                [&plane](const TransferJob& job, unsigned a, unsigned b, int first) {
                    readTileRows(plane, job, a, b, first);
                });
}

void tSetDataChunked(PixelPlane& plane, const IRect& rect, const void* buffer, int stride, const PixelFormat& format,
                     unsigned maxChunks)
{
    runTransfer(plane, rect, buffer, stride, format, maxChunks,
                [&plane](const TransferJob& job, unsigned a, unsigned b, int first) {
                    writeTileRows(plane, job, a, b, first);
                });
}

}  // namespace Detail

void tGetData(const PixelPlane& plane, const IRect& rect, void* buffer, int stride, const PixelFormat& format)
{
    Detail::tGetDataChunked(plane, rect, buffer, stride, format, 0);
}

void tSetData(PixelPlane& plane, const IRect& rect, const void* buffer, int stride, const PixelFormat& format)
{
    Detail::tSetDataChunked(plane, rect, buffer, stride, format, 0);
}

}  // namespace DataStorage
}  // namespace Orvex
