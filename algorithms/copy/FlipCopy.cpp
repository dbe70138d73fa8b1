/*
 * Copies a rectangle between tiled channels, optionally mirrored and converted to another sample
 * type. The channel form clips both rectangles together, picks a copy and a fill function for the
 * pair of types, and makes each destination tile one work item for the pool. An item maps its tile
 * back to a source span and visits the source tiles under it, with shortcuts for uniform ones. The
 * plane form repeats this for each masked channel id. A pair of types without a conversion leaves
 * the destination untouched.
 */
#include "algorithms/copy/FlipCopy.h"

#include "foundation/JobsPool.h"
#include "simd/SampleArithmetic.h"
#include "storage/ChannelId.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"
#include "storage/SampleConversion.h"

#include <algorithm>
#include <cstring>

namespace Orvex {
namespace DataStorage {

namespace {

// One piece that lies within a single source tile and a single destination tile. The source
// rectangle stays in channel coordinates and is masked down to the tile by the copy functions,
// while dx and dy are already relative to the destination tile.
struct Block
{
    uint8_t* dst;        // destination tile block
    int dx, dy;          // position of the block inside the destination tile
    const uint8_t* src;  // source tile block
    IRect part;          // source rectangle (channel coordinates, inside the source tile)
    bool flipH, flipV;
    int size;            // element size in bytes
};

using BlockCopy = void (*)(const Block&);
using ValueFill = void (*)(uint8_t* dst, int dx, int dy, int w, int h, const void* value);

template <typename To, typename From>
void copyBlock(const Block& b)
{
    const int w = b.part.width(), h = b.part.height();
    const From* src = reinterpret_cast<const From*>(b.src);
    To* dst = reinterpret_cast<To*>(b.dst);
    for (int j = 0; j < h; ++j) {
        // Destination rows always go down; a vertical flip takes source rows from the bottom up.
        // For a part with top 10 and bottom 14, j = 0 reads row 13 and j = 3 reads row 10.
        const int sy = b.flipV ? b.part.bottom - 1 - j : b.part.top + j;
        const From* s = src + ((sy & TileMask) << TileShift);
        To* d = dst + ((b.dy + j) << TileShift) + b.dx;
        if (b.flipH) {
            // Masks the last column rather than the past-last one, which would wrap to 0 when the
            // part ends on the tile's right edge.
            const int last = (b.part.right - 1) & TileMask;
            for (int i = 0; i < w; ++i)
                d[i] = convertSample<To, From>(s[last - i]);
        } else {
            const int first = b.part.left & TileMask;
            for (int i = 0; i < w; ++i)
                d[i] = convertSample<To, From>(s[first + i]);
        }
    }
}

// Equal user types: bytes.
void copyBytes(const Block& b)
{
    const size_t Size = size_t(b.size);
    const int w = b.part.width(), h = b.part.height();
    for (int j = 0; j < h; ++j) {
        const int sy = b.flipV ? b.part.bottom - 1 - j : b.part.top + j;
        const uint8_t* s = b.src + size_t((sy & TileMask) << TileShift) * Size;
        uint8_t* d = b.dst + (size_t((b.dy + j) << TileShift) + size_t(b.dx)) * Size;
        if (b.flipH) {
            const int last = (b.part.right - 1) & TileMask;
            // Moved element by element so that the order of samples is reversed but the bytes
            // inside each one are not; without a flip a whole row goes in one call.
            for (int i = 0; i < w; ++i)
                std::memcpy(d + size_t(i) * Size, s + size_t(last - i) * Size, Size);
        } else {
            std::memcpy(d, s + size_t(b.part.left & TileMask) * Size, size_t(w) * Size);
        }
    }
}

template <typename To, typename From>
void fillConverted(uint8_t* dst, int dx, int dy, int w, int h, const void* value)
{
    From v;
    // The value arrives as raw bytes, so it is copied into a typed variable, then converted once
    // for the whole block.
    std::memcpy(&v, value, sizeof(From));
    const To c = convertSample<To, From>(v);
    To* d = reinterpret_cast<To*>(dst);
    for (int j = 0; j < h; ++j)
        std::fill_n(d + ((dy + j) << TileShift) + dx, w, c);
}

template <typename From>
void pickFrom(int dstType, BlockCopy& copy, ValueFill& fill)
{
    switch (dstType) {
    case ChannelU8:  copy = copyBlock<uint8_t, From>;  fill = fillConverted<uint8_t, From>;  break;
    case ChannelU16: copy = copyBlock<uint16_t, From>; fill = fillConverted<uint16_t, From>; break;
    case ChannelF32: copy = copyBlock<float, From>;    fill = fillConverted<float, From>;    break;
    case ChannelF64: copy = copyBlock<double, From>;   fill = fillConverted<double, From>;   break;
    // An unknown destination type leaves both pointers null, which pickCopy reports as failure.
    default: break;
    }
}

// Converting copies between the standard types; byte copies for an equal user type.
bool pickCopy(int dstType, int srcType, int elementSize, BlockCopy& copy, ValueFill& fill)
{
    // Cleared first because null carries meaning: no copy function is an unsupported pair, and a
    // copy function without a fill tells the caller to use fillBytes.
    copy = nullptr;
    fill = nullptr;
    if (dstType == srcType && !isStandardType(srcType)) {
        copy = copyBytes;
        return elementSize > 0;
    }
    // A user type is copied only to the same type; paired with anything else it has no conversion.
    // Equal standard types go through the converting templates too.
    if (!isStandardType(dstType) || !isStandardType(srcType))
        return false;
    switch (srcType) {
    case ChannelU8:  pickFrom<uint8_t>(dstType, copy, fill);  break;
    case ChannelU16: pickFrom<uint16_t>(dstType, copy, fill); break;
    case ChannelF32: pickFrom<float>(dstType, copy, fill);    break;
    case ChannelF64: pickFrom<double>(dstType, copy, fill);   break;
    default: break;
    }
    return copy != nullptr;
}

void fillBytes(uint8_t* dst, int dx, int dy, int w, int h, const void* value, int size)
{
    for (int j = 0; j < h; ++j) {
        uint8_t* d = dst + (size_t((dy + j) << TileShift) + size_t(dx)) * size_t(size);
        for (int i = 0; i < w; ++i)
            std::memcpy(d + size_t(i) * size_t(size), value, size_t(size));
    }
}

IRect tileRectOf(int tx, int ty)
{
    return IRect(tx << TileShift, ty << TileShift, (tx + 1) << TileShift, (ty + 1) << TileShift);
}

} // namespace

void flipCopy(DataChannel& dst, const DataChannel& src, RectT<int> srcRect, PointT<int> dstPoint,
              QFlags<eFlipMode> flags)
{
    // A channel onto itself is left alone: the work items run in parallel, so one could read
    // samples that another had already overwritten.
    if (&dst == &src || srcRect.isEmpty())
        return;
    const bool fh = flags.testFlag(FlipHorizontal), fv = flags.testFlag(FlipVertical);
    IRect s = srcRect;
    IRect d(dstPoint.x, dstPoint.y, dstPoint.x + srcRect.width(), dstPoint.y + srcRect.height());

    // Each cut on one side moves the matching edge on the other, so the correspondence holds.
    auto clipAxis = [](int& sLo, int& sHi, int& dLo, int& dHi, int limit, bool flip) {
        // Take source -3..5 and destination 10..18. Unflipped, the source becomes 0..5 and the
        // destination 13..18. Flipped, the low source end lands at the high destination end, so
        // the destination becomes 10..15.
        if (sLo < 0) {
            const int n = -sLo;
            sLo = 0;
            (flip ? dHi : dLo) += flip ? -n : n;
        }
        if (sHi > limit) {
            const int n = sHi - limit;
            sHi = limit;
            (flip ? dLo : dHi) += flip ? n : -n;
        }
    };
    clipAxis(s.left, s.right, d.left, d.right, src.width(), fh);
    clipAxis(s.top, s.bottom, d.top, d.bottom, src.height(), fv);
    // The roles swap: the destination is cut and the source follows. Source edges only move
    // inwards here, so the limits set by the first two calls still hold.
    clipAxis(d.left, d.right, s.left, s.right, dst.width(), fh);
    clipAxis(d.top, d.bottom, s.top, s.bottom, dst.height(), fv);
    if (s.isEmpty() || d.isEmpty())
        return;

    BlockCopy copy;
    ValueFill fill;
    const int es = src.elementSize();
    if (!pickCopy(dst.type(), src.type(), es, copy, fill))
        return;
    const bool sameType = dst.type() == src.type();

    const int tx0 = d.left >> TileShift, ty0 = d.top >> TileShift;
    // Rounds the past-last edge up to whole tiles and keeps at least one column, which the
    // division by cols in the work item relies on.
    const int cols = std::max((d.right + TileMask) >> TileShift, tx0 + 1) - tx0;
    const int rows = std::max((d.bottom + TileMask) >> TileShift, ty0 + 1) - ty0;
    const int srcAcross = src.sizeInTiles().width;

    auto item = [&](unsigned k) {
        // Items count row by row: with 5 columns, k = 7 is the third tile of the second row. Each
        // item writes only its own destination tile.
        const int tx = tx0 + int(k % unsigned(cols)), ty = ty0 + int(k / unsigned(cols));
        const IRect tp = tileRectOf(tx, ty).intersected(d);
        if (tp.isEmpty())
            return;
        // Under a flip the distance is measured from the opposite end. With source left 20,
        // destination 0..100 and a tile part 0..64, x0 is 20 + (100 - 64) = 56, so the span is
        // 56..120.
        const int x0 = s.left + (fh ? d.right - tp.right : tp.left - d.left);
        const int y0 = s.top + (fv ? d.bottom - tp.bottom : tp.top - d.top);
        const IRect span(x0, y0, x0 + tp.width(), y0 + tp.height());
        const int n = dst.tileNumber(tx, ty);

        // A whole destination tile from inside one uniform source tile: share the uniform tile.
        const IRect valid = dst.validTileRect(n);
        // The part must cover all valid samples of the tile, because fillTile replaces the tile as
        // a whole and would lose samples outside the copied rectangle.
        if (tp == valid && (span.left >> TileShift) == ((span.right - 1) >> TileShift) &&
            (span.top >> TileShift) == ((span.bottom - 1) >> TileShift)) {
            const int m = (span.top >> TileShift) * srcAcross + (span.left >> TileShift);
            if (src.isTileUniform(m)) {
                alignas(8) uint8_t v[256];
                alignas(8) uint8_t c[256];
                src.tileValue(m, v);
                if (sameType)
                    dst.fillTile(n, v);
                else if (convertSamples(c, v, dst.type(), src.type(), 1))
                    dst.fillTile(n, c);
                return;
            }
        }

        DataChannel::TileReadWrite writer(&dst, n, 1);
        // Reused across the source tiles of this item and switched to one only when its samples
        // differ; uniform tiles are handled through their value alone.
        DataChannel::TileReadOnly reader(&src, -1);
        uint8_t* block = writer.data();
        // The span is no larger than a tile but need not be aligned with the source's tiles, so it
        // can touch two in each direction, four in all.
        for (int sy = span.top >> TileShift; sy <= (span.bottom - 1) >> TileShift; ++sy) {
            for (int sx = span.left >> TileShift; sx <= (span.right - 1) >> TileShift; ++sx) {
                const IRect part = tileRectOf(sx, sy).intersected(span);
                // Continuing the flipped span 56..120: its part 56..64 goes to column 120 - 64 =
                // 56 of the destination tile, and its part 64..120 to column 0.
                const int px = (tp.left + (fh ? span.right - part.right : part.left - span.left)) & TileMask;
                const int py = (tp.top + (fv ? span.bottom - part.bottom : part.top - span.top)) & TileMask;
                const int m = sy * srcAcross + sx;
                if (src.isTileUniform(m)) {
                    alignas(8) uint8_t v[256];
                    src.tileValue(m, v);
                    // No fill function means equal user types, so the value's bytes are repeated
                    // unconverted.
                    if (fill)
                        fill(block, px, py, part.width(), part.height(), v);
                    else
                        fillBytes(block, px, py, part.width(), part.height(), v, es);
                    continue;
                }
                reader.switchTo(m);
                copy(Block{block, px, py, reader.data(), part, fh, fv, es});
            }
        }
    };

    JobsPool::parallelFor(0, unsigned(cols * rows), [&](unsigned begin, unsigned end) {
        for (unsigned k = begin; k < end; ++k)
            item(k);
    });
}

void flipCopy(PixelPlane& dst, const PixelPlane& src, unsigned channelMask, RectT<int> srcRect,
              PointT<int> dstPoint, QFlags<eFlipMode> flags)
{
    // This rectangle serves only the early exit and the request for writable tiles.
    IRect d(dstPoint.x, dstPoint.y, dstPoint.x + srcRect.width(), dstPoint.y + srcRect.height());
    if (!d.isEmpty())
        d.intersect(dst.rect());
    if (d.isEmpty() || channelMask == 0)
        return;
    for (ChannelIdIterator it(channelMask); !it.atEnd(); ++it) {
        const ChannelId id = *it;
        if (!src.hasChannel(id) || !dst.hasChannel(id))
            continue;
        const DataChannel* s = src.channel(id);
        DataChannel* t = dst.channelRW(d, id);
        // The unclipped rectangle and point are passed on, since the channel form has to cut both
        // sides together to keep a flipped copy aligned.
        if (s && t && s != t)
            flipCopy(*t, *s, srcRect, dstPoint, flags);
    }
}

} // namespace DataStorage
} // namespace Orvex
