// Colour-converted transfers: plane to plane (and level to plane) through a processing object, and
// plane to and from a buffer through one. All run on the calling thread with its scratch buffers.

#include "storage/PixelPlane.h"

#include "storage/ElementFill.h"
#include "storage/InterleaveRow.h"
#include "storage/TileWalk.h"
#include "storage/ScratchBuffer.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace Orvex {
namespace DataStorage {

namespace {

using Detail::forTileParts;
using Detail::tileIndex;

// Size of the fixed cursor arrays below; fitsCursorLimit has to pass for both formats before a
// cursor object is built over them.
constexpr int MaxEntries = PixelFormat::MaxEntries;

// A caller's interleaved buffer of pixels of pixelSize bytes whose first pixel is rect's
// top-left; stride 0 means packed rows.
template <typename Byte>
struct RectBuffer
{
    Byte* base;
    IRect rect;
    int pixelSize;
    std::ptrdiff_t rowStride;

    template <typename Void>
    RectBuffer(Void* buffer, const IRect& r, int pixel, int stride)
        : base(static_cast<Byte*>(buffer)), rect(r), pixelSize(pixel),
          rowStride(stride ? stride : std::ptrdiff_t(pixel) * r.width())
    {
    }
    Byte* at(int x, int y) const
    {
        // Differences are widened to ptrdiff_t before they are multiplied, so a large buffer does
        // not overflow int on a 64-bit platform. With rect at (10, 20), 4-byte pixels and a stride
        // of 400, pixel (12, 21) lies at 400 + 8 = byte 408.
        return base + std::ptrdiff_t(y - rect.top) * rowStride + std::ptrdiff_t(x - rect.left) * pixelSize;
    }
};

// Reads every entry of a format with a non-zero id from the tiles of a source; an absent channel
// leaves its cursor empty, which interleaveRow skips (its bytes stay as the zeroed scratch left them).
template <typename SourceChannel>
struct SourceCursors
{
    // Held by reference: the format must outlive the cursors, so callers keep it in a local
    // declared before them.
    const PixelFormat& format;
    SourceChannel sourceChannel;  // (id, block) -> const DataChannel*
    TileReadOnly cursors[MaxEntries];
    int used = 0;

    SourceCursors(const PixelFormat& f, SourceChannel sc) : format(f), sourceChannel(sc)
    {
        for (int i = 0; i < f.count(); ++i)
            if (f.id(i) != 0)
                ++used;
    }

    // Points the cursors at tile (tx, ty); true when every source tile is uniform.
    bool moveTo(int tx, int ty, const IRect& block)
    {
        bool uniform = true;
        int c = 0;
        // c counts only the entries with a non-zero id, so the cursors are packed: for ids 5, 0, 7
        // they are cursors 0 and 1.
        for (int i = 0; i < format.count(); ++i) {
            if (format.id(i) == 0)
                continue;
            // The lookup is repeated for each tile because a level is asked by block and can
            // answer with another channel object; the comparison below then rebuilds the cursor
            // instead of moving it.
            const DataChannel* ch = sourceChannel(format.id(i), block);
            TileReadOnly& cur = cursors[c++];
            // A missing channel, or a tile outside the channel's grid, empties the cursor but does
            // not clear uniform: it adds no difference between the pixels of the tile.
            if (!ch || tx >= ch->sizeInTiles().width || ty >= ch->sizeInTiles().height) {
                cur = TileReadOnly();
                continue;
            }
            const int n = ch->tileNumber(tx, ty);
            if (cur.channel() != ch)
                cur = TileReadOnly(ch, n);
            else
                cur.switchTo(n);
            // One non-uniform tile settles the result, but the loop runs on because the remaining
            // cursors still have to be moved.
            if (uniform && !ch->isTileUniform(n))
                uniform = false;
        }
        return uniform;
    }
};

// The write side: one cursor per entry with a non-zero id, packed in the same way as the source
// cursors. Channels are fetched once, in the constructor, and stay null where the plane lacks the
// id.
struct TargetCursors
{
    const PixelFormat& format;
    DataChannel* channels[MaxEntries] = {};
    TileReadWrite cursors[MaxEntries];

    TargetCursors(const PixelFormat& f, PixelPlane& plane, int scanOnCommit) : format(f)
    {
        int c = 0;
        for (int i = 0; i < f.count(); ++i) {
            if (f.id(i) == 0)
                continue;
            channels[c] = plane.hasChannel(f.id(i)) ? plane.channelRW(f.id(i)) : nullptr;
            // Tile -1 stands for no tile; moveTo selects the first real one.
            cursors[c] = TileReadWrite(channels[c], -1, scanOnCommit);
            ++c;
        }
    }
    void moveTo(int tx, int ty)
    {
        int c = 0;
        for (int i = 0; i < format.count(); ++i) {
            if (format.id(i) == 0)
                continue;
            DataChannel* ch = channels[c];
            // A tile outside the channel's grid sends the cursor to -1. Left where it was, it
            // would still point at the previous tile and take this tile's pixels.
            if (ch && tx < ch->sizeInTiles().width && ty < ch->sizeInTiles().height)
                cursors[c].switchTo(ch->tileNumber(tx, ty));
            else
                cursors[c].switchTo(-1);
            ++c;
        }
    }
    // Takes the cursors off their tiles, so none is still open on a tile while fillRect writes to
    // the same channels directly.
    void leave()
    {
        for (TileReadWrite& c : cursors)
            c.switchTo(-1);
    }
};

// Each count must lie between 1 and MaxEntries. Callers return without writing anything when this
// is false.
bool fitsCursorLimit(const PixelFormat& a, const PixelFormat& b)
{
    return a.count() > 0 && b.count() > 0 && a.count() <= MaxEntries && b.count() <= MaxEntries;
}

// Walks the source tiles and, inside each, the destination tiles that the shifted block touches,
// so every innermost part lies in a single tile on both sides. With a shift of 10, source columns
// 0 to 63 land on 10 to 73 and are cut into 10 to 63 and 64 to 73.
template <typename SourceChannel>
void convertedCopy(PixelPlane& dst, const IRect& sourceBounds, SourceChannel sourceChannel, const ColorProcessing& t,
                   const IRect& rect, const IPoint& point)
{
    if (rect.isEmpty())
        return;
    // The shift comes from the unclipped rectangle, so clipping on either side drops pixels
    // without moving the others.
    const int dx = point.x - rect.left, dy = point.y - rect.top;
    const IRect srcClip = rect.intersected(sourceBounds);
    if (srcClip.isEmpty())
        return;
    // Clipped in destination coordinates, then shifted back into S so that both describe the same
    // pixels. For columns 0 to 100 (end exclusive), a source 80 wide, a shift of 10 and a
    // destination 60 wide, D is 10 to 60 and S is 0 to 50.
    const IRect D = srcClip.translated(dx, dy).intersected(dst.rect());
    if (D.isEmpty())
        return;
    const IRect S = D.translated(-dx, -dy);

    const PixelFormat inFormat = t.inputFormat();
    const PixelFormat outFormat = t.outputFormat();
    if (!fitsCursorLimit(inFormat, outFormat))
        return;
    // Room for 64 * 64 pixels, the most one process call receives below. The input must start
    // zeroed because interleaveRow does not write the bytes of an entry whose cursor is empty.
    uint8_t* in = threadScratchBuffer(size_t(inFormat.pixelSize()) * 4096, true);
    uint8_t* out = threadScratchBuffer2(size_t(outFormat.pixelSize()) * 4096);

    SourceCursors<SourceChannel> src(inFormat, sourceChannel);
    // Uniform source parts are written by fillRect, so no scan is asked for at commit;
    // setDataRect, which knows nothing about its buffer's contents, passes 1.
    TargetCursors tgt(outFormat, dst, 0);
    forTileParts(S, [&](int stx, int sty, const IRect& sblock) {
        const bool uniform = src.moveTo(stx, sty, sblock);
        forTileParts(sblock.translated(dx, dy), [&](int dtx, int dty, const IRect& dblock) {
            const IRect sb = dblock.translated(-dx, -dy);
            // One converted pixel stands for the whole part. Element 0 can be read wherever the
            // part starts, since all elements of a uniform tile are equal.
            if (uniform) {
                interleaveRow(in, src.cursors, inFormat, 0, 1);
                t.process(in, out, 1);
                tgt.leave();
                int c = 0;
                for (int i = 0; i < outFormat.count(); ++i) {
                    if (outFormat.id(i) == 0)
                        continue;
                    // The value is found through the id's slot, so an id listed twice is filled
                    // from its first entry both times, while c keeps step with the packed
                    // channels.
                    if (DataChannel* ch = tgt.channels[c])
                        ch->fillRect(dblock, out + outFormat.offset(outFormat.slot(outFormat.id(i))));
                    ++c;
                }
                return;
            }
            tgt.moveTo(dtx, dty);
            const int sIndex = tileIndex(sb.left, sb.top), dIndex = tileIndex(dblock.left, dblock.top);
            // A part as wide as the tile has its rows end to end on both sides, so one call
            // handles up to 4096 pixels. A narrower part goes row by row, because its next row
            // starts TileSide elements further on.
            if (sb.width() == TileSide && dblock.width() == TileSide) {
                const int n = TileSide * dblock.height();
                interleaveRow(in, src.cursors, inFormat, sIndex, n);
                t.process(in, out, n);
                deinterleaveRow(tgt.cursors, out, outFormat, dIndex, n);
            } else {
                const int w = dblock.width();
                for (int r = 0; r < dblock.height(); ++r) {
                    interleaveRow(in, src.cursors, inFormat, sIndex + r * TileSide, w);
                    t.process(in, out, w);
                    deinterleaveRow(tgt.cursors, out, outFormat, dIndex + r * TileSide, w);
                }
            }
        });
    });
}

}  // namespace

void PixelPlane::copyConvertedRect(const PixelPlane& source, const ColorProcessing& t, const IRect& rect,
                                   const IPoint& point)
{
    convertedCopy(*this, source.rect(), [&source](ChannelId id, const IRect&) { return source.channel(id); }, t, rect,
                  point);
}

void PixelPlane::copyConvertedFromLevel(const PlaneLevelSource& level, const ColorProcessing& t, const IRect& rect,
                                        const IPoint& point)
{
    const ISize s = level.size();
    convertedCopy(*this, IRect(0, 0, s.width, s.height),
                  [&level](ChannelId id, const IRect& block) { return level.channel(block, id); }, t, rect, point);
}

// The output is anchored at the unclipped rect while only R is walked, so pixels keep their place
// and those outside the plane are not written. A uniform tile is converted once and filled; other
// tiles are gathered row by row and converted straight into the caller's buffer.
void PixelPlane::getDataRect(const IRect& rect, void* buffer, int stride, const ColorProcessing& t) const
{
    const IRect R = rect.intersected(this->rect());
    if (rect.isEmpty() || R.isEmpty() || !buffer)
        return;
    const PixelFormat inFormat = t.inputFormat();
    const PixelFormat outFormat = t.outputFormat();
    if (!fitsCursorLimit(inFormat, outFormat))
        return;
    const int outSize = outFormat.pixelSize();
    const RectBuffer<uint8_t> out(buffer, rect, outSize, stride);
    // One tile row is enough, as no part is wider than a tile. It starts zeroed so that the bytes
    // of an id this plane lacks reach the processing object as zero.
    std::vector<uint8_t> row(size_t(inFormat.pixelSize()) * TileSide, 0);
    std::vector<uint8_t> pixel(size_t(outSize), 0);
    SourceCursors src(inFormat, [this](ChannelId id, const IRect&) -> const DataChannel* { return channel(id); });
    forTileParts(R, [&](int tx, int ty, const IRect& b) {
        if (src.moveTo(tx, ty, b)) {
            interleaveRow(row.data(), src.cursors, inFormat, 0, 1);
            t.process(row.data(), pixel.data(), 1);
            fillElements(out.at(b.left, b.top), pixel.data(), outSize, b.width(), b.height(), out.rowStride);
            return;
        }
        for (int y = b.top; y < b.bottom; ++y) {
            interleaveRow(row.data(), src.cursors, inFormat, tileIndex(b.left, y), b.width());
            t.process(row.data(), out.at(b.left, y), b.width());
        }
    });
}

// Each buffer row is converted into a scratch row and then spread over the channels' tiles. The
// cursors are moved once per tile, before its rows, and ids the plane lacks are not created.
void PixelPlane::setDataRect(const IRect& rect, const void* buffer, int stride, const ColorProcessing& t)
{
    const IRect R = rect.intersected(this->rect());
    if (rect.isEmpty() || R.isEmpty() || !buffer)
        return;
    const PixelFormat inFormat = t.inputFormat();
    const PixelFormat outFormat = t.outputFormat();
    if (!fitsCursorLimit(inFormat, outFormat))
        return;
    const RectBuffer<const uint8_t> in(buffer, rect, inFormat.pixelSize(), stride);
    std::vector<uint8_t> row(size_t(outFormat.pixelSize()) * TileSide, 0);
    TargetCursors tgt(outFormat, *this, 1);
    forTileParts(R, [&](int tx, int ty, const IRect& b) {
        tgt.moveTo(tx, ty);
        for (int y = b.top; y < b.bottom; ++y) {
            t.process(in.at(b.left, y), row.data(), b.width());
            deinterleaveRow(tgt.cursors, row.data(), outFormat, tileIndex(b.left, y), b.width());
        }
    });
}

}  // namespace DataStorage
}  // namespace Orvex
