// The bulk operations of DataChannel: fills, tile sharing, copies between channels, tile
// comparison, uniformity queries and resizing. They work tile by tile under the row locks.

#include "storage/DataChannel.h"

#include "storage/ElementFill.h"
#include "storage/SampleConversion.h"
#include "storage/StorageLog.h"
#include "storage/UniformTileCache.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace Orvex {
namespace DataStorage {

namespace {

// Tile range [first, last) of the span [lo, hi) (hi > lo).
inline int firstTile(int lo) { return lo >> 6; }
inline int endTile(int hi) { return int((static_cast<long long>(hi) + 63) >> 6); }

bool tileNumberValid(const DataChannel& c, int n, const char* who)
{
    if (unsigned(n) < unsigned(c.tileCount()))
        return true;
    qCCritical(lcStorage, "%s -- invalid tile number %d, size = %d\n", who, n, c.tileCount());
    return false;
}

// Every element of the rows of p (inside one block, rows 64 elements apart) equals ref.
bool partEquals(const uint8_t* first, int es, int w, int h, const uint8_t* ref)
{
    const size_t rowBytes = size_t(es) * size_t(w);
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = first + size_t(es) * 64 * size_t(y);
        if (std::memcmp(row, ref, size_t(es)) != 0)
            return false;
        if (w > 1 && std::memcmp(row, row + es, rowBytes - size_t(es)) != 0)
            return false;
    }
    return true;
}

// Adds the tiles of row `row` from column c0 on where the column subtrees a and b (top digit at
// shift s) refer to different tiles.
void addDifferentTiles(const TileNode* a, const TileNode* b, int s, int c0, int row, int tw, RectRegion& g)
{
    if (a == b)
        return;
    for (int i = 0; i < kNodeFanout; ++i) {
        const int c = c0 + (i << s);
        if (c >= tw)
            break;
        if (s > 0)
            addDifferentTiles(a->children()[i].get(), b->children()[i].get(), s - kNodeBits, c, row, tw, g);
        else if (a->entries()[i].get() != b->entries()[i].get())
            g.add(IRect(64 * c, 64 * row, 64 * c + 64, 64 * row + 64));
    }
}

} // namespace

void DataChannel::fillRect(const IRect& r, const void* value)
{
    if (r.isEmpty())
        return;
    const IRect c = r.intersected(rect());
    if (c.isEmpty())
        return;
    const int tw = sizeInTiles_.width;
    const int th = sizeInTiles_.height;
    const int x0 = firstTile(c.left), x1 = endTile(c.right);
    const int y0 = firstTile(c.top), y1 = endTile(c.bottom);
    const size_t es = size_t(elemSize_);

    TileRef u;
    UniformTileCache::instance().uniformTile(u, elemSize_, value);

    for (int y = y0; y < y1; ++y) {
        if (y < 0 || y >= th) {
            qCCritical(lcStorage) << "DataChannel::fillRect(), tileY=" << y << " sizeInTiles_.h=" << th;
            continue;
        }
        std::unique_lock<RowLock> exclusive = lockForWrite(y);
        for (int x = x0; x < x1; ++x) {
            const int n = y * tw + x;
            const IRect extent = validTileRect(n);
            TileRef& entry = entryForWrite(n);
            if (c.contains(extent)) {
                entry = u;
                continue;
            }
            const IRect p = extent.intersected(c);
            // Private, or being written in place by a cursor: fill in place (as a write cursor
            // would); otherwise copy first.
            if (!entry->writableInPlace()) {
                TileRef copy = Tile::create(elemSize_);
                Tile* old = entry.get();
                old->lock(Tile::ReadPin);
                std::memcpy(copy->data(), old->data(), copy->byteSize());
                old->unlock(Tile::ReadPin);
                entry.swap(copy);
            }
            Tile* t = entry.get();
            t->lock(Tile::WritePin);
            t->setState(Tile::NotUniform);
            fillElements(t->data() + es * size_t((p.top & 63) * 64 + (p.left & 63)), value, elemSize_, p.width(),
                         p.height(), std::ptrdiff_t(64 * es));
            t->unlock(Tile::WritePin);
        }
    }
}

void DataChannel::fillRectMax(const IRect& r)
{
    switch (type_) {
    case ChannelU8: {
        const uint8_t v = 255;
        fillRect(r, &v);
        break;
    }
    case ChannelU16: {
        const uint16_t v = 65535;
        fillRect(r, &v);
        break;
    }
    case ChannelF32: {
        const float v = 1.0f;
        fillRect(r, &v);
        break;
    }
    case ChannelF64: {
        const double v = 1.0;
        fillRect(r, &v);
        break;
    }
    default:
        throw std::logic_error("fillRectMax() for user channel type called");
    }
}

void DataChannel::fillTile(int n, const void* value)
{
    if (!tileNumberValid(*this, n, "DataChannel::fillTile()"))
        return;
    TileRef u;
    UniformTileCache::instance().uniformTile(u, elemSize_, value);
    exchangeEntry(n, u);
}

void DataChannel::shareTile(int n, const DataChannel& source, int m)
{
    if (!tileNumberValid(*this, n, "DataChannel::shareTile()") ||
        !tileNumberValid(source, m, "DataChannel::shareTile()"))
        return;
    // The source entry is read under its own lock and released before this row is locked, so
    // no thread ever holds two row locks here (two opposite shares cannot deadlock).
    TileRef t;
    {
        std::shared_lock<RowLock> shared(source.rowLock(m / source.sizeInTiles_.width));
        t = source.tileEntry(m);
    }
    exchangeEntry(n, t);
}

void DataChannel::copyRect(const DataChannel& source, const IRect& r, const IPoint& p)
{
    if (r.isEmpty() || shareWhole(source, r, p))
        return;
    const IRect rc = r.intersected(source.rect());
    if (rc.isEmpty())
        return;
    // The offset may not fit an int; the rectangles it produces always do once clipped.
    const long long dx = static_cast<long long>(p.x) - r.left;
    const long long dy = static_cast<long long>(p.y) - r.top;
    const long long dl = std::max<long long>(rc.left + dx, 0);
    const long long dt = std::max<long long>(rc.top + dy, 0);
    const long long dr = std::min<long long>(rc.right + dx, size_.width);
    const long long db = std::min<long long>(rc.bottom + dy, size_.height);
    if (dr <= dl || db <= dt)
        return;
    const IRect q(int(dl - dx), int(dt - dy), int(dr - dx), int(db - dy));

    for (int sy = firstTile(q.top); sy < endTile(q.bottom); ++sy) {
        for (int sx = firstTile(q.left); sx < endTile(q.right); ++sx) {
            const IRect qt = q.intersected(IRect(sx * 64, sy * 64, sx * 64 + 64, sy * 64 + 64));
            const IRect dtr(int(qt.left + dx), int(qt.top + dy), int(qt.right + dx), int(qt.bottom + dy));
            for (int ty = firstTile(dtr.top); ty < endTile(dtr.bottom); ++ty) {
                for (int tx = firstTile(dtr.left); tx < endTile(dtr.right); ++tx) {
                    const IRect dtt = dtr.intersected(IRect(tx * 64, ty * 64, tx * 64 + 64, ty * 64 + 64));
                    const IRect qtt(int(dtt.left - dx), int(dtt.top - dy), int(dtt.right - dx), int(dtt.bottom - dy));
                    copyTilePart(source, dtt, qtt);
                }
            }
        }
    }
}

void DataChannel::copyRects(const DataChannel& source, const RectRegion& g, const IPoint& o)
{
    for (const IRect& r : g)
        copyRect(source, r, IPoint(r.left + o.x, r.top + o.y));
}

void DataChannel::copyTilePart(const DataChannel& source, const IRect& d, const IRect& q)
{
    if (q.isEmpty() || d.isEmpty())
        return;
    const int a = sizeInTiles_.width * (d.top >> 6) + (d.left >> 6);
    const int b = source.sizeInTiles_.width * (q.top >> 6) + (q.left >> 6);
    if (!tileNumberValid(*this, a, "DataChannel::copyTilePart()") ||
        !tileNumberValid(source, b, "DataChannel::copyTilePart()"))
        return;
    if (d.width() == 64 && d.height() == 64 && elemSize_ == source.elemSize_) {
        shareTile(a, source, b);
        return;
    }

    const int es = elemSize_;
    const int ses = source.elemSize_;
    const int w = d.width();
    const int h = d.height();
    if (source.isTileUniform(b)) {
        uint8_t value[256];
        uint8_t converted[256];
        {
            std::shared_lock<RowLock> shared(source.rowLock(b / source.sizeInTiles_.width));
            source.canonicalTile(b)->value(value);
        }
        const uint8_t* v = value;
        if (type_ != source.type_) {
            // A pair that cannot be converted has logged; the piece keeps its content.
            if (!convertSamples(converted, value, type_, source.type_, 1))
                return;
            v = converted;
        }
        // The piece covers the whole valid part of its tile: the tile becomes the shared tile
        // of the value, as the commit of the filled tile would decide anyway.
        if (d == validTileRect(a)) {
            fillTile(a, v);
            return;
        }
        TileReadWrite cursor(this, a, 0);
        fillElements(cursor.element(d.left, d.top), v, es, w, h, std::ptrdiff_t(64 * es));
        return;  // the cursor commits (probe only)
    }

    // A whole converted tile replaces every element: a shared one is not copied first.
    TileReadWrite cursor(this, a, 0, w == 64 && h == 64);
    uint8_t* dst = cursor.element(d.left, d.top);
    TileReadOnly reader(&source, b);
    const uint8_t* src = reader.element(q.left, q.top);
    if (reader.tile() == cursor.tile()) {
        // A copy inside one tile: take the source piece out first, the rows may overlap.
        std::vector<uint8_t> piece(size_t(ses) * size_t(w) * size_t(h));
        for (int y = 0; y < h; ++y)
            std::memcpy(piece.data() + size_t(y) * size_t(w) * size_t(ses), src + size_t(y) * 64 * size_t(ses),
                        size_t(w) * size_t(ses));
        convertSamplesStrided(dst, piece.data(), type_, source.type_, w, h, es, ses, 64 * es,
                              std::ptrdiff_t(w) * ses);
    } else {
        convertSamplesStrided(dst, src, type_, source.type_, w, h, es, ses, 64 * es, 64 * ses);
    }
    reader.switchTo(-1);
    cursor.commit();
}

void DataChannel::diffTiles(const DataChannel& other, RectRegion& g) const
{
    if (&other == this)
        return;
    if (other.size_ != size_) {
        g.add(rect());
        return;
    }
    if (g.count() == 1 && g.boundingRect() == rect())
        return;
    const int tw = sizeInTiles_.width;
    const int th = sizeInTiles_.height;
    if (tw == 0)
        return;
    // Band by band under the band's locks: subtrees both tables share are skipped whole, so
    // versions of one channel compare in time of what they changed.
    for (int b = 0; b < bandCount(); ++b) {
        const int first = b * kBandRows, end = std::min(th, first + kBandRows);
        std::shared_lock<RowLock> mine(rowLock(first));
        std::shared_lock<RowLock> theirs(other.rowLock(first));
        const TileNode* x = bandNode(b);
        const TileNode* z = other.bandNode(b);
        if (x == z)
            continue;
        for (int i = first; i < end; ++i)
            addDifferentTiles(x->children()[i - first].get(), z->children()[i - first].get(), columnShift_, 0, i, tw,
                              g);
    }
    g.intersect(rect());
}

bool DataChannel::isUniform(const IRect& r, void* out) const
{
    const IRect c = r.isEmpty() ? r : r.intersected(rect());
    if (c.isEmpty())
        return true;
    const int tw = sizeInTiles_.width;
    const int es = elemSize_;
    uint8_t reference[256];
    bool haveReference = false;
    uint8_t value[256];

    for (int y = firstTile(c.top); y < endTile(c.bottom); ++y) {
        std::shared_lock<RowLock> shared(rowLock(y));
        for (int x = firstTile(c.left); x < endTile(c.right); ++x) {
            const int n = y * tw + x;
            const TileRef& entry = canonicalTile(n);
            Tile* t = entry.get();
            if (t->checkUniform() != Tile::NotUniform) {
                t->value(value);
                if (!haveReference) {
                    std::memcpy(reference, value, size_t(es));
                    haveReference = true;
                } else if (std::memcmp(reference, value, size_t(es)) != 0) {
                    return false;
                }
                continue;
            }
            const IRect v = validTileRect(n);
            // A whole tile that is not uniform decides without a scan.
            if (c.contains(v))
                return false;
            const IRect p = v.intersected(c);
            t->lock(Tile::ReadPin);
            const uint8_t* first = t->data() + size_t(es) * size_t((p.top & 63) * 64 + (p.left & 63));
            if (!haveReference) {
                std::memcpy(reference, first, size_t(es));
                haveReference = true;
            }
            const bool equal = partEquals(first, es, p.width(), p.height(), reference);
            t->unlock(Tile::ReadPin);
            if (!equal)
                return false;
        }
    }
    if (out && haveReference)
        std::memcpy(out, reference, size_t(es));
    return true;
}

bool DataChannel::isTileUniform(int n) const
{
    if (!tileNumberValid(*this, n, "DataChannel::isTileUniform()"))
        return false;
    std::shared_lock<RowLock> shared(rowLock(n / sizeInTiles_.width));
    return canonicalTile(n)->checkUniform() != Tile::NotUniform;
}

void DataChannel::tileValue(int n, void* out) const
{
    if (!tileNumberValid(*this, n, "DataChannel::tileValue()"))
        return;
    std::shared_lock<RowLock> shared(rowLock(n / sizeInTiles_.width));
    canonicalTile(n)->value(out);
}

void DataChannel::resize(const ISize& size, bool keep)
{
    DataChannel fresh(size, type_);
    if (keep) {
        const int rows = std::min(fresh.sizeInTiles_.height, sizeInTiles_.height);
        const int cols = std::min(fresh.sizeInTiles_.width, sizeInTiles_.width);
        for (int i = 0; i < rows; ++i) {
            std::shared_lock<RowLock> shared(rowLock(i));
            for (int j = 0; j < cols; ++j)
                fresh.entryForWrite(i * fresh.sizeInTiles_.width + j) = tileEntry(i * sizeInTiles_.width + j);
        }
    }
    swap(fresh);
}

} // namespace DataStorage
} // namespace Orvex
