/*
 * Finds the bounds by closing in from outside. contentBounds clips the rectangle and picks the
 * sample type, search reads the background, and BoundsSearch runs up to four passes over the
 * tiles. The top pass fixes top, the bottom pass fixes bottom, and both widen left and right with
 * what they meet; the left and right passes then look only at columns still outside. The passes
 * share the four edges and rely on those set before them, so their order matters.
 */
#include "algorithms/region/ContentBounds.h"

#include "storage/DataChannel.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace Orvex {
namespace DataStorage {

namespace {

// For float types -0.0 equals 0.0, so it counts as background when the background is 0.
template <typename T>
inline bool differs(T e, T bg)
{
    return !(e == bg);
}

template <typename T>
class BoundsSearch
{
public:
    // Starts inverted so that min and max take the first hit as it is: a search in (10, 20, 50,
    // 60) begins with left 50, top 60, right 10 and bottom 20. Without any hit this is also the
    // result.
    BoundsSearch(const DataChannel& c, const IRect& r, T bg) : c_(c), R_(r), bg_(bg), cursor_(&c, -1)
    {
        left = r.right;
        top = r.bottom;
        right = r.left;
        bottom = r.top;
    }

    IRect run()
    {
        if (!topPass())
            return IRect(left, top, right, bottom);
        bottomPass();
        if (top < bottom) {
            leftPass();
            rightPass();
        }
        return IRect(left, top, right, bottom);
    }

private:
    int tilesAcross() const { return c_.sizeInTiles().width; }
    IRect tileRect(int tx, int ty) const
    {
        return IRect(tx << TileShift, ty << TileShift, (tx + 1) << TileShift, (ty + 1) << TileShift);
    }
    // Whether the tile is uniform; its value goes to v. Otherwise the cursor is moved onto it.
    bool uniform(int tx, int ty, T& v)
    {
        // row() may be used for this tile only after a false return, in which case v is left
        // unset.
        const int n = ty * tilesAcross() + tx;
        if (c_.isTileUniform(n)) {
            c_.tileValue(n, &v);
            return true;
        }
        cursor_.switchTo(n);
        return false;
    }
    const T* row(int y) const
    {
        return reinterpret_cast<const T*>(cursor_.data()) + ((y & TileMask) << TileShift);
    }
    // With both sides at the limit, more rows can only move top or bottom; the callers test that
    // edge themselves before they stop.
    bool maximal(bool found) const { return found && left <= R_.left && right >= R_.right; }
    // First and last differing x of row y over [x0, x1); false when none.
    bool scanRow(int y, int x0, int x1, int& first, int& last) const
    {
        // The index wraps at the tile width, so [x0, x1) must stay inside one tile.
        const T* p = row(y);
        int a = x0;
        while (a < x1 && !differs(p[a & TileMask], bg_))
            ++a;
        if (a == x1)
            return false;
        // Needs no lower limit, because the element at a differs and stops it.
        int b = x1 - 1;
        while (!differs(p[b & TileMask], bg_))
            --b;
        first = a;
        last = b;
        return true;
    }

    bool topPass()
    {
        // The end is rounded up: right = 130 gives (130 + 63) >> 6 = 3, so tiles up to number 2
        // are visited.
        const int tx0 = R_.left >> TileShift, tx1 = (R_.right + TileMask) >> TileShift;
        const int ty0 = R_.top >> TileShift, ty1 = (R_.bottom + TileMask) >> TileShift;
        for (int ty = ty0; ty < ty1; ++ty) {
            bool found = false;
            for (int tx = tx0; tx < tx1; ++tx) {
                const IRect b = tileRect(tx, ty).intersected(R_);
                T v;
                if (uniform(tx, ty, v)) {
                    if (differs(v, bg_)) {
                        found = true;
                        left = std::min(left, b.left);
                        top = std::min(top, b.top);
                        right = std::max(right, b.right);
                    }
                    continue;
                }
                for (int y = b.top; y < b.bottom; ++y) {
                    if (maximal(found) && top == R_.top)
                        break;
                    int f, l;
                    if (scanRow(y, b.left, b.right, f, l)) {
                        found = true;
                        left = std::min(left, f);
                        right = std::max(right, l + 1);
                        top = std::min(top, y);
                    }
                }
            }
            // Judged only after the whole row of tiles, since a later tile may start higher:
            // content from y = 40 in one tile and from y = 5 in the next gives top 5.
            if (found)
                return true;
        }
        return false;
    }

    void bottomPass()
    {
        const int tx0 = R_.left >> TileShift, tx1 = (R_.right + TileMask) >> TileShift;
        const int tyTop = top >> TileShift;
        for (int ty = (R_.bottom - 1) >> TileShift; ty >= tyTop; --ty) {
            bool found = false;
            for (int tx = tx0; tx < tx1; ++tx) {
                IRect b = tileRect(tx, ty).intersected(R_);
                // The top pass found no content above top, so those rows are not read again.
                b.top = std::max(b.top, top);
                if (b.isEmpty())
                    continue;
                T v;
                if (uniform(tx, ty, v)) {
                    if (differs(v, bg_)) {
                        found = true;
                        left = std::min(left, b.left);
                        right = std::max(right, b.right);
                        bottom = std::max(bottom, b.bottom);
                    }
                    continue;
                }
                for (int y = b.bottom - 1; y >= b.top; --y) {
                    if (maximal(found) && bottom == R_.bottom)
                        break;
                    int f, l;
                    if (scanRow(y, b.left, b.right, f, l)) {
                        found = true;
                        left = std::min(left, f);
                        right = std::max(right, l + 1);
                        bottom = std::max(bottom, y + 1);
                    }
                }
            }
            // The content in row top guarantees a hit by tyTop at the latest, which leaves bottom
            // at least top + 1.
            if (found)
                return;
        }
    }

    void leftPass()
    {
        const int tx0 = R_.left >> TileShift;
        for (int ty = top >> TileShift; ty <= (bottom - 1) >> TileShift && left > R_.left; ++ty) {
            const int bound = left;
            // Column bound is already covered, so bound - 1 is the last one to test: bound = 130
            // gives 129 >> 6 = 2, and tile 2 is read for x = 128 and 129 only.
            const int tx1 = (bound - 1) >> TileShift;
            for (int tx = tx0; tx <= tx1; ++tx) {
                const IRect t = tileRect(tx, ty);
                const IRect b(std::max(t.left, R_.left), std::max(t.top, top), std::min(t.right, bound),
                              std::min(t.bottom, bottom));
                if (b.isEmpty())
                    continue;
                const int before = left;
                T v;
                if (uniform(tx, ty, v)) {
                    if (differs(v, bg_))
                        left = std::min(left, b.left);
                } else {
                    for (int y = b.top; y < b.bottom; ++y) {
                        const T* p = row(y);
                        // The limit shrinks with left, so a hit in a later row always lies further
                        // out than the one before.
                        for (int x = b.left; x < std::min(b.right, left); ++x)
                            if (differs(p[x & TileMask], bg_)) {
                                left = x;
                                break;
                            }
                    }
                }
                // Tiles run from the outside in, so the ones after the first hit cannot hold a
                // smaller x in this tile row.
                if (left < before)
                    break;
            }
        }
    }

    void rightPass()
    {
        const int tx1 = (R_.right - 1) >> TileShift;
        for (int ty = top >> TileShift; ty <= (bottom - 1) >> TileShift && right < R_.right; ++ty) {
            const int bound = right;
            // right is exclusive, so column bound is the first one not yet covered: bound = 128
            // makes tile 2 the innermost to read.
            const int tx0 = bound >> TileShift;
            for (int tx = tx1; tx >= tx0; --tx) {
                const IRect t = tileRect(tx, ty);
                const IRect b(std::max(t.left, bound), std::max(t.top, top), std::min(t.right, R_.right),
                              std::min(t.bottom, bottom));
                if (b.isEmpty())
                    continue;
                const int before = right;
                T v;
                if (uniform(tx, ty, v)) {
                    if (differs(v, bg_))
                        right = std::max(right, b.right);
                } else {
                    for (int y = b.top; y < b.bottom; ++y) {
                        const T* p = row(y);
                        for (int x = b.right - 1; x >= std::max(b.left, right); --x)
                            if (differs(p[x & TileMask], bg_)) {
                                right = x + 1;
                                break;
                            }
                    }
                }
                if (right > before)
                    break;
            }
        }
    }

    const DataChannel& c_;
    IRect R_;
    T bg_;
    DataChannel::TileReadOnly cursor_;
    int left, top, right, bottom;
};

template <typename T>
IRect search(const DataChannel& c, const IRect& r, const void* background)
{
    // Copied bytewise, so the caller's background needs no alignment for T.
    T bg = T();
    if (background)
        std::memcpy(&bg, background, sizeof(T));
    return BoundsSearch<T>(c, r, bg).run();
}

} // namespace

IRect contentBounds(const DataChannel& channel, const IRect& rect) { return contentBounds(channel, rect, nullptr); }

IRect contentBounds(const DataChannel& channel, const IRect& rect, const void* background)
{
    IRect r = rect;
    if (!r.isEmpty()) {
        r.left = std::max(r.left, 0);
        r.top = std::max(r.top, 0);
        r.right = std::min(r.right, channel.width());
        r.bottom = std::min(r.bottom, channel.height());
    }
    // From here on r is non-empty and inside the channel. The passes need this, as they shift
    // coordinates to tile numbers without a check.
    if (r.isEmpty())
        return IRect();
    switch (channel.type()) {
    case ChannelU8:
        return search<uint8_t>(channel, r, background);
    case ChannelU16:
        return search<uint16_t>(channel, r, background);
    case ChannelF32:
        return search<float>(channel, r, background);
    case ChannelF64:
        return search<double>(channel, r, background);
    default:
        return IRect();
    }
}

} // namespace DataStorage
} // namespace Orvex
