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

// Four 8-bit entries into 8-bit channels: split in one pass over the pixels, not one per channel.
bool splitsInOnePass(const PixelFormat& f, DataChannel* const* channels)
{
    if (f.count() != 4 || f.pixelSize() != 4)
        return false;
    for (int i = 0; i < 4; ++i)
        if (f.type(i) != ChannelU8 || (channels[i] && channels[i]->type() != ChannelU8))
            return false;
    return true;
}

// The split of one tile block when every channel serves the whole block; false leaves it undone.
bool splitBlock(const TransferJob& job, DataChannel* const* channels, TileReadWrite* cursors, int tx, int ty,
                const IRect& block)
{
    const PixelFormat& f = job.format;
    uint8_t* dst[4] = {};
    for (int i = 0; i < 4; ++i) {
        if (!channels[i])
            continue;
        if (channelBlock(*channels[i], tx, ty, block) != block)
            return false;
    }
    for (int i = 0; i < 4; ++i) {
        if (!channels[i])
            continue;
        cursors[i].switchTo(channels[i]->tileNumber(tx, ty));
        dst[f.offset(i)] = cursors[i].element(block.left, block.top);
    }
    splitPixels8x4(dst, 64, job.at(block.left, block.top), job.stride, block.width(), block.height());
    return true;
}

void writeTileRows(PixelPlane& plane, const TransferJob& job, unsigned row0, unsigned row1, int firstRow)
{
    const PixelFormat& f = job.format;
    DataChannel* channels[PixelFormat::MaxEntries] = {};
    TileReadWrite cursors[PixelFormat::MaxEntries];
    for (int i = 0; i < f.count(); ++i)
        if (firstOfId(f, i) && plane.hasChannel(f.id(i))) {
            channels[i] = plane.channelRW(f.id(i));
            cursors[i] = TileReadWrite(channels[i], -1, 1);
        }
    const bool onePass = splitsInOnePass(f, channels);
    const TileSpan cols(job.clipped.left, job.clipped.right);
    for (int ty = firstRow + int(row0); ty < firstRow + int(row1); ++ty) {
        for (int tx = cols.first; tx < cols.end; ++tx) {
            const IRect block = tileSquare(tx, ty).intersected(job.clipped);
            if (block.isEmpty() || (onePass && splitBlock(job, channels, cursors, tx, ty, block)))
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
