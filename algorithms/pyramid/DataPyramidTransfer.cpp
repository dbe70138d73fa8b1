// Pixels into and out of a pyramid: copies from channels, planes and pyramids, fills, interleaved
// buffers (plain or through a colour conversion) and palette colours of indexed levels.

#include "algorithms/pyramid/DataPyramid.h"

#include "algorithms/pyramid/ChannelDifference.h"
#include "algorithms/pyramid/detail/DataPyramidSupport.h"

#include "storage/ElementFill.h"
#include "storage/InterleaveRow.h"
#include "storage/PlaneTransfer.h"
#include "storage/SampleConversion.h"
#include "storage/ScratchBuffer.h"
#include "storage/StorageLog.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Orvex {
namespace DataStorage {

using PyramidDetail::LevelIds;

namespace {

// Rect of a source placed with its top-left at point, cut to bounds: dst where it lands, src the
// part of rect that lands there. False when nothing of it lands.
bool placeRect(const IRect& rect, const IPoint& point, const IRect& bounds, IRect& dst, IRect& src)
{
    if (rect.isEmpty())
        return false;
    // The cut is made in destination coordinates. A rect (10,10)-(30,30) placed at (-5,0) would
    // cover (-5,0)-(15,20); on a 100 x 100 level, dst becomes (0,0)-(15,20).
    dst = IRect(point.x, point.y, point.x + rect.width(), point.y + rect.height()).intersected(bounds);
    if (dst.isEmpty())
        return false;
    // Undoes the placement shift, so src has the size of dst. In the example above the shift is
    // (15,10) and src is (15,10)-(30,30). Only the bounds have been applied: src is not checked
    // against the extent of the source.
    src = dst.translated(rect.left - point.x, rect.top - point.y);
    return true;
}

bool isOrigin(const IPoint& p)
{
    return p.x == 0 && p.y == 0;
}

IRect tileSquare(int tx, int ty)
{
    // The full square, which may reach past the right and bottom edges of the level;
    // forEachTilePart cuts it to the area asked for.
    return IRect(tx * 64, ty * 64, tx * 64 + 64, ty * 64 + 64);
}

int tileIndex(int x, int y)
{
    // Row-major element number inside a 64 x 64 tile, not a byte offset. Pixel (70,130) has local
    // position (6,2) and gives 2 * 64 + 6 = 134. Callers scale it by the element size when they
    // address bytes.
    return ((y & 63) << 6) | (x & 63);
}

// Calls fn(tx, ty, part) for every tile part of r (already clipped to the level), row by row.
template <typename Fn>
void forEachTilePart(const IRect& r, Fn fn)
{
    // The start rounds down and the end rounds up, so partly covered tiles are included. Columns
    // 60 to 130 visit tiles 0, 1 and 2 with part widths 4, 64 and 2. Clipping beforehand keeps the
    // tile numbers from going negative.
    for (int ty = r.top >> 6; ty < (r.bottom + 63) >> 6; ++ty)
        for (int tx = r.left >> 6; tx < (r.right + 63) >> 6; ++tx)
            fn(tx, ty, tileSquare(tx, ty).intersected(r));
}

// Address of pixel (x, y) of a buffer whose first pixel is origin.
template <typename B>
B* pixelAt(B* buffer, const IPoint& origin, std::ptrdiff_t stride, int pixelSize, int x, int y)
{
    // Stride and pixel size count bytes, so B has to be a byte type. The origin is the corner of
    // the caller's unclipped rect: with origin (-10,0) and 4-byte pixels, level pixel (0,0) lies
    // 40 bytes in. Widening to ptrdiff_t before multiplying keeps large buffers from overflowing
    // int.
    return buffer + std::ptrdiff_t(y - origin.y) * stride + std::ptrdiff_t(x - origin.x) * pixelSize;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Copies

DataPyramid::Level* DataPyramid::channelCopyTarget(const DataChannel& channel, ChannelId id, const RectRegion& region,
                                                   bool samePlace)
{
    // A null result tells the caller to stop, either because the request cannot be served or
    // because replaceChannel below has already done the whole job. Id 0 is refused here since it
    // names no single slot.
    if (levels_.empty() || id < 1 || id >= SlotCount)
        return nullptr;
    const ChannelType type = level0Type();
    Level& L = current();
    // The same place of a same-size channel: adopt it whole instead of copying pixels.
    if (samePlace && channel.size() == L.size() && type != 0 && channel.type() == type && levels_[0].hasChannel(id) &&
        replaceChannel(id, channel, region))
        return nullptr;
    // Also reached when replaceChannel declines, in which case the caller copies pixels as usual.
    return levels_[0].hasChannel(id) ? &L : nullptr;
}

void DataPyramid::copyFromChannel(const DataChannel& channel, ChannelId id, const IRect& rect, const IPoint& point)
{
    // The placement counts as the same place when the rect's corner does not move, wherever that
    // corner lies; the origin is not required.
    Level* L = channelCopyTarget(channel, id, RectRegion(rect), point.x == rect.left && point.y == rect.top);
    IRect dst, src;
    if (!L || !placeRect(rect, point, L->rect(), dst, src))
        return;
    // The clipped dst is passed on, so only the area really written is validated and marked
    // changed on the other levels.
    if (DataChannel* d = L->channelRW(dst, id))
        d->copyRect(channel, src, dst.topLeft());
}

void DataPyramid::copyFromChannel(const DataChannel& channel, ChannelId id, const RectRegion& region,
                                  const IPoint& offset)
{
    Level* L = channelCopyTarget(channel, id, region, isOrigin(offset));
    if (!L)
        return;
    for (const IRect& r : region) {
        // The region is in channel coordinates here and the offset leads to the level. Clipping
        // happens after the move, and the source area is then found by moving the clipped result
        // back.
        const IRect dst = r.translated(offset.x, offset.y).intersected(L->rect());
        if (dst.isEmpty())
            continue;
        if (DataChannel* d = L->channelRW(dst, id))
            d->copyRect(channel, dst.translated(-offset.x, -offset.y), dst.topLeft());
    }
}

void DataPyramid::copyChannelAt(const RectRegion& region, const DataChannel& channel, ChannelId id,
                                const IPoint& position)
{
    Level* L = channelCopyTarget(channel, id, region, isOrigin(position));
    if (!L)
        return;
    for (const IRect& r : region) {
        // Unlike the region overload of copyFromChannel, the region is in level coordinates and
        // position is where the channel's top-left lies. With position (100,0), r (90,0)-(120,10)
        // and a 64 x 64 channel, src is first (-10,0)-(20,10), then (0,0)-(20,10), and dst is
        // (100,0)-(120,10).
        const IRect src = r.translated(-position.x, -position.y).intersected(channel.rect());
        if (src.isEmpty())
            continue;
        const IRect dst = src.translated(position.x, position.y).intersected(L->rect());
        if (dst.isEmpty())
            continue;
        if (DataChannel* d = L->channelRW(dst, id))
            d->copyRect(channel, dst.translated(-position.x, -position.y), dst.topLeft());
    }
}

void DataPyramid::copyFromPyramid(const DataPyramid& source, unsigned mask, const IRect& rect, const IPoint& point)
{
    if (levels_.empty() || source.levels_.empty())
        return;
    Level& L = current();
    const Level& S = source.current();
    const ChannelType type = level0Type();
    // The whole-pyramid update is taken only if both sides agree on size, type, channel set,
    // profile object and presence of a palette. The source may have another level current, so its
    // level at this pyramid's current index must also exist and have the same size. A single
    // mismatch leads to the per-channel copy below.
    if (rect == S.rect() && rect == L.rect() && isOrigin(point) && type != 0 && type == source.level0Type() &&
        profile_.get() == source.profile_.get() && bool(palette_) == bool(source.palette_) &&
        mask == level0Mask() && mask == source.level0Mask() && currentLevel_ < source.levelCount() &&
        source.levels_[size_t(currentLevel_)].size() == L.size()) {
        updateFromPyramid(source, RectRegion(rect));
        return;
    }
    IRect dst, src;
    if (!placeRect(rect, point, L.rect(), dst, src))
        return;
    // src can extend past the source level, so validation is asked only for the part that exists
    // there. The copy itself still receives the full src.
    const IRect readArea = src.intersected(S.rect());
    // Only channels present on both sides are copied; the others in the mask are passed over
    // without an error.
    for (ChannelIdIterator it(mask & level0Mask() & source.level0Mask()); !it.atEnd(); ++it) {
        const DataChannel* s = S.channel(readArea, *it);
        if (!s || readArea.isEmpty())
            continue;
        // Keep the source alive even when it is this pyramid's own channel and channelRW swaps it.
        const DataChannel::ptr_t keep(const_cast<DataChannel*>(s));
        if (DataChannel* d = L.channelRW(dst, *it))
            d->copyRect(*s, src, dst.topLeft());
    }
}

void DataPyramid::copyFromPlane(const PixelPlane& plane, unsigned mask, const IRect& rect, const IPoint& point)
{
    if (levels_.empty())
        return;
    Level& L = current();
    const ChannelType type = level0Type();
    // Same idea as in copyFromPyramid. The mask must equal the full channel set of both plane and
    // pyramid, so one extra channel on either side is enough to choose the per-channel copy.
    if (rect == plane.rect() && rect == L.rect() && isOrigin(point) && type != 0 && plane.commonType() == type &&
        profile_.get() == plane.profile().get() && bool(palette_) == bool(plane.palette()) &&
        mask == plane.channelMask(ChannelMasks::AllIds) && mask == level0Mask()) {
        updateFromPlane(plane, RectRegion(rect));
        return;
    }
    IRect dst, src;
    if (!placeRect(rect, point, L.rect(), dst, src))
        return;
    for (ChannelIdIterator it(mask & level0Mask() & plane.channelMask(LevelIds)); !it.atEnd(); ++it) {
        // The smart pointer holds a reference to the plane's channel for the whole iteration,
        // including the channelRW call.
        const DataChannel::ptr_t s(plane.channel(*it));
        if (!s)
            continue;
        if (DataChannel* d = L.channelRW(dst, *it))
            d->copyRect(*s, src, dst.topLeft());
    }
}

// Copies like copyFromPlane but adds to changedRegion_ only the bounds of what differs. It
// measures the differences first, saves changedRegion_, copies, then restores the saved region and
// adds the measured bounds. Away from level 0, or when the rect covers the whole plane or level,
// it is a plain copyFromPlane.
void DataPyramid::copyChangesFromPlane(const PixelPlane& plane, unsigned mask, const IRect& rect)
{
    // The whole-plane path publishes at once, before changedRegion_ could be narrowed.
    if (levels_.empty() || currentLevel_ != 0 || rect.contains(plane.rect()) || rect.contains(levels_[0].rect())) {
        copyFromPlane(plane, mask, rect, rect.topLeft());
        return;
    }
    const Level& L = levels_[0];
    // Comparison is limited to pixels that exist in the rect, the level and the plane alike.
    const IRect R = rect.intersected(L.rect()).intersected(plane.rect());
    IRect changed;
    // This has to run before the copy, because afterwards both sides hold the same pixels and no
    // difference could be found.
    for (ChannelIdIterator it(mask & level0Mask() & plane.channelMask(LevelIds)); !it.atEnd(); ++it) {
        const DataChannel::ptr_t s(plane.channel(*it));
        const DataChannel* d = L.channel(R, *it);
        // One rectangle gathers all channels, so changes in two opposite corners are reported as
        // everything between them.
        if (s && d)
            changed = changed.united(differenceBounds(*d, *s, R));
    }
    RectRegion kept = changedRegion_;
    copyFromPlane(plane, mask, rect, rect.topLeft());
    // Discards whatever the copy did to changedRegion_. If no pixel differed, the region ends
    // exactly as it was before the call, even though the pixels were written again.
    changedRegion_ = std::move(kept);
    if (!changed.isEmpty())
        changedRegion_.add(changed);
}

void DataPyramidLevel::copyFromPlane(const PixelPlane& plane, unsigned mask, const RectRegion& region,
                                       const IPoint& offset)
{
    for (ChannelIdIterator it(mask & channelMask(LevelIds) & plane.channelMask(LevelIds)); !it.atEnd(); ++it) {
        const DataChannel::ptr_t s(plane.channel(*it));
        if (!s)
            continue;
        for (const IRect& r : region) {
            // Here r is taken in plane coordinates and the offset leads to this level: r
            // (0,0)-(10,10) with offset (5,5) is written to (5,5)-(15,15). Translating the clipped
            // dst back gives the plane area to read.
            const IRect dst = r.translated(offset.x, offset.y).intersected(rect());
            if (dst.isEmpty())
                continue;
            // Write access is taken per rectangle, which keeps the invalidation of other levels to
            // the rectangles rather than their common bounds.
            if (DataChannel* d = channelRW(dst, *it))
                d->copyRect(*s, dst.translated(-offset.x, -offset.y), dst.topLeft());
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Fills

void DataPyramid::fillRect(const IRect& rect, const void* pixel, const PixelFormat& format)
{
    fillRegion(RectRegion(rect), pixel, format);
}

void DataPyramid::fillRegion(const RectRegion& region, const void* pixel, const PixelFormat& format)
{
    if (levels_.empty() || region.isEmpty())
        return;
    Level& L = current();
    for (int i = 0; i < format.count(); ++i) {
        const ChannelId id = format.id(i);
        if (id == 0 || !levels_[0].hasChannel(id))
            continue;
        // The slot's own type decides how the sample is stored. The conversion is done once per
        // channel, before the rectangles are walked.
        const ChannelType type = L.channelType(id);
        // Eight aligned bytes hold one element of the slot's type, whatever alignment the caller's
        // pixel has.
        alignas(8) uint8_t sample[8] = {};
        const void* value = nullptr;
        if (pixel) {
            const uint8_t* given = static_cast<const uint8_t*>(pixel) + format.offset(i);
            if (format.type(i) == type)
                std::copy(given, given + elementSizeOf(type), sample);
            else if (!convertSamples(sample, given, type, format.type(i), 1))
                continue;
            // Set only when a pixel was given; with a null pixel, value stays null and is handed
            // to DataChannel::fillRect that way. A sample that cannot be converted skips its
            // channel and leaves it unchanged.
            value = sample;
        }
        for (const IRect& r : region) {
            const IRect c = r.intersected(L.rect());
            if (c.isEmpty())
                continue;
            if (DataChannel* d = L.channelRW(c, id))
                d->fillRect(c, value);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Interleaved buffers

void DataPyramid::setData(const IRect& rect, const void* buffer, int stride, const PixelFormat& format)
{
    if (levels_.empty() || !buffer)
        return;
    Level& L = current();
    const IRect C = rect.intersected(L.rect());
    if (C.isEmpty())
        return;
    const int ps = format.pixelSize();
    // A stride of 0 means tightly packed rows of the full rect, not of the clipped area. For a
    // rect 100 pixels wide with 4-byte pixels the step is 400 bytes, even if only 60 columns land
    // on the level.
    const std::ptrdiff_t step = stride ? stride : std::ptrdiff_t(ps) * rect.width();
    const uint8_t* base = static_cast<const uint8_t*>(buffer);
    for (int i = 0; i < format.count(); ++i) {
        const ChannelId id = format.id(i);
        if (id == 0 || !levels_[0].hasChannel(id))
            continue;
        // One write access per channel over the whole area marks the same tiles as one per tile.
        DataChannel* d = L.channelRW(C, id);
        if (!d)
            continue;
        const ChannelType type = d->type();
        const int es = d->elementSize();
        DataChannel::TileReadWrite cursor(d, -1, 0);
        forEachTilePart(C, [&](int tx, int ty, const IRect& t) {
            // The cursor starts without a tile and is moved once per tile part. A tile without
            // data is skipped and the walk goes on with the next.
            cursor.switchTo(d->tileNumber(tx, ty));
            uint8_t* tile = cursor.data();
            if (!tile)
                return;
            // Destination samples are packed, es bytes apart with 64 * es per row, while source
            // samples are ps bytes apart with step per row. For a 2-byte channel a tile row is
            // therefore 128 bytes.
            convertSamplesStrided(tile + std::ptrdiff_t(tileIndex(t.left, t.top)) * es,
                                  pixelAt(base, rect.topLeft(), step, ps, t.left, t.top) + format.offset(i), type,
                                  format.type(i), t.width(), t.height(), es, ps, std::ptrdiff_t(64) * es, step);
        });
    }
}

bool DataPyramid::setData(const IRect& rect, const void* buffer, int stride, const ColorProcessing& processing)
{
    if (levels_.empty() || !buffer)
        return false;
    Level& L = current();
    const PixelFormat out = processing.outputFormat();
    const ChannelType outType = out.commonType();
    // The row split moves bytes unchanged, so every named channel must exist with the layout's type.
    bool usable = out.count() > 0 && out.count() <= PixelFormat::MaxEntries &&
                  (outType == ChannelU8 || outType == ChannelU16 || outType == ChannelF32);
    // An absent channel reports type 0, so this one comparison catches both a missing channel and
    // one of another type. Entries with id 0 are exempt since they are not stored.
    for (int i = 0; usable && i < out.count(); ++i)
        if (out.id(i) != 0 && L.channelType(out.id(i)) != outType)
            usable = false;
    if (!usable) {
        qCWarning(lcStorage, "DataPyramid::setData: the conversion's output layout does not match the pyramid");
        return false;
    }
    const IRect C = rect.intersected(L.rect());
    // Nothing to write still counts as success; false is kept for an empty pyramid, a null buffer
    // or an unusable layout.
    if (C.isEmpty())
        return true;
    // The caller's buffer is in the conversion's input format, so its pixel size sets the
    // addressing. The output format only shapes the scratch row.
    const int inSize = processing.inputFormat().pixelSize();
    const std::ptrdiff_t step = stride ? stride : std::ptrdiff_t(inSize) * rect.width();
    const uint8_t* base = static_cast<const uint8_t*>(buffer);

    std::vector<DataChannel*> channels;
    // The list follows the order of the output layout without its id 0 entries, and cursors below
    // matches it index for index. It can therefore be shorter than out.count().
    for (int i = 0; i < out.count(); ++i)
        if (out.id(i) != 0)
            channels.push_back(L.channelRW(C, out.id(i)));
    std::vector<DataChannel::TileReadWrite> cursors(channels.size());
    for (size_t k = 0; k < channels.size(); ++k)
        cursors[k] = DataChannel::TileReadWrite(channels[k], -1, 0);
    // Room for 64 output pixels is enough, because each row handled below lies within one tile.
    uint8_t* row = threadScratchBuffer(size_t(64) * size_t(out.pixelSize()));
    forEachTilePart(C, [&](int tx, int ty, const IRect& t) {
        for (size_t k = 0; k < channels.size(); ++k)
            cursors[k].switchTo(channels[k]->tileNumber(tx, ty));
        for (int y = t.top; y < t.bottom; ++y) {
            // Each row of a tile part is converted into the scratch row and then split over the
            // channels' tiles at once, so the next row can reuse the same scratch memory.
            processing.process(pixelAt(base, rect.topLeft(), step, inSize, t.left, y), row, t.width());
            deinterleaveRow(cursors.data(), row, out, tileIndex(t.left, y), t.width());
        }
    });
    return true;
}

void DataPyramidLevel::getData(const IRect& rect, void* buffer, int stride, const PixelFormat& format) const
{
    const IRect C = rect.intersected(this->rect());
    if (C.isEmpty() || !buffer)
        return;
    // A large read: every channel brought up to date first, then read as a plane sharing the
    // level's tiles, a tile row per chunk on the job pool, all channels of a tile together while it
    // is in cache. The plane copies each channel's tile table, a cost of the whole level that
    // only a read of a good part of it repays (a view's texture node reads a few tiles).
    const long long readTiles = (static_cast<long long>(C.width()) + 63) / 64 * ((C.height() + 63) / 64);
    // The plane path needs at least one tile in 64 of the level. A level of 80 x 80 tiles has
    // 6400, so a read must span 100 tiles, for example 640 x 640 pixels. Multiplying by 64 instead
    // of dividing avoids rounding on small levels.
    const long long levelTiles = static_cast<long long>(tileCount_.width) * tileCount_.height;
    PixelPlane shown;
    for (int i = 0; readTiles * 64 >= levelTiles && i < format.count(); ++i) {
        const ChannelId id = format.id(i);
        // An id listed twice in the format is put into the plane once, and absent ids are left out
        // of it.
        if (id == 0 || shown.hasChannel(id) || !hasChannel(id))
            continue;
        if (const DataChannel* c = channel(C, id))
            shown.setChannel(id, *c);
    }
    // The plane is also empty when a large read finds none of the requested channels. The code
    // below then runs, which still fills a requested Alpha as opaque.
    if (shown.channelCount() > 0) {
        tGetData(shown, rect, buffer, stride, format);
        return;
    }
    const int ps = format.pixelSize();
    const std::ptrdiff_t step = stride ? stride : std::ptrdiff_t(ps) * rect.width();
    uint8_t* base = static_cast<uint8_t*>(buffer);
    for (int i = 0; i < format.count(); ++i) {
        const ChannelId id = format.id(i);
        if (id == 0)
            continue;
        const ChannelType want = format.type(i);
        const int wantSize = elementSizeOf(want);
        // A missing channel is settled before any validation is asked for.
        const DataChannel* c = hasChannel(id) ? channel(C, id) : nullptr;
        if (!c) {
            if (id != ChannelIds::Alpha)
                continue;
            // No alpha means opaque, in whatever type the caller asked for.
            const uint8_t full = 255;
            alignas(8) uint8_t value[8] = {};
            if (!convertSamples(value, &full, want, ChannelU8, 1))
                continue;
            // Covers only the clipped area, so buffer pixels outside the level keep their content,
            // as they do for stored channels in this loop.
            fillElementsStrided(pixelAt(base, rect.topLeft(), step, ps, C.left, C.top) + format.offset(i), value,
                                wantSize, C.width(), C.height(), ps, step);
            continue;
        }
        const ChannelType have = c->type();
        DataChannel::TileReadOnly cursor(c, -1);
        forEachTilePart(C, [&](int tx, int ty, const IRect& t) {
            uint8_t* dst = pixelAt(base, rect.topLeft(), step, ps, t.left, t.top) + format.offset(i);
            const int n = c->tileNumber(tx, ty);
            // A uniform tile is served from its single value: one conversion, then a fill, with no
            // need to open its pixels. The returns in this lambda end only the current tile.
            if (c->isTileUniform(n)) {
                alignas(8) uint8_t raw[8] = {}, value[8] = {};
                c->tileValue(n, raw);
                if (have == want)
                    std::copy(raw, raw + wantSize, value);
                else if (!convertSamples(value, raw, want, have, 1))
                    return;
                fillElementsStrided(dst, value, wantSize, t.width(), t.height(), ps, step);
                return;
            }
            cursor.switchTo(n);
            if (!cursor.data())
                return;
            // The strides are the mirror image of setData: the buffer side steps by ps and step,
            // the tile side by the element size and 64 elements per row.
            convertSamplesStrided(dst, cursor.data() + std::ptrdiff_t(tileIndex(t.left, t.top)) * c->elementSize(),
                                  want, have, t.width(), t.height(), ps, c->elementSize(), step,
                                  std::ptrdiff_t(64) * c->elementSize());
        });
    }
}

void DataPyramidLevel::getIndexedColors(const IRect& rect, uint32_t* buffer, int stride,
                                          const DataPalette* palette) const
{
    // A palette passed by the caller takes precedence over the pyramid's own.
    const DataPalette* p = palette ? palette : owner_->palette_.get();
    const IRect C = rect.intersected(this->rect());
    if (C.isEmpty() || !buffer || !p || !hasChannel(ChannelIds::Indexed))
        return;
    const DataChannel* c = channel(C, ChannelIds::Indexed);
    // The lookups below rely on one-byte indices: a value from 0 to 255 cannot leave the 256-entry
    // table, so no bounds check is made per pixel.
    if (!c || c->type() != ChannelU8)
        return;
    const uint32_t* colours = p->colors();  // all 256 entries exist
    const std::ptrdiff_t step = stride ? stride : std::ptrdiff_t(4) * rect.width();
    // The stride counts bytes, so addressing goes through a byte pointer rather than uint32_t
    // steps.
    uint8_t* base = reinterpret_cast<uint8_t*>(buffer);
    DataChannel::TileReadOnly cursor(c, -1);
    forEachTilePart(C, [&](int tx, int ty, const IRect& t) {
        const int n = c->tileNumber(tx, ty);
        if (c->isTileUniform(n)) {
            uint8_t index = 0;
            c->tileValue(n, &index);
            // One lookup serves the whole uniform tile part, which is then filled with that
            // colour.
            const uint32_t colour = colours[index];
            fillElements(pixelAt(base, rect.topLeft(), step, 4, t.left, t.top), &colour, 4, t.width(), t.height(),
                         step);
            return;
        }
        cursor.switchTo(n);
        const uint8_t* s = cursor.data();
        if (!s)
            return;
        for (int y = t.top; y < t.bottom; ++y) {
            uint32_t* o = reinterpret_cast<uint32_t*>(pixelAt(base, rect.topLeft(), step, 4, t.left, y));
            // With one-byte elements the element number from tileIndex is also the byte offset, so
            // it needs no scaling.
            const uint8_t* in = s + tileIndex(t.left, y);
            for (int x = 0; x < t.width(); ++x)
                o[x] = colours[in[x]];
        }
    });
}

}  // namespace DataStorage
}  // namespace Orvex
