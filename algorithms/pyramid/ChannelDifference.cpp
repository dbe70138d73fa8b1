/*
 * Narrows a rectangle to the samples where two channels really differ: it walks the 64 x 64 tiles
 * the rectangle touches, passes over tiles both channels share and compares the others row by row.
 * Each differing row widens one running box, which becomes the result. Where a comparison is not
 * possible, the whole clipped rectangle is returned, so a change is overstated rather than missed.
 */
#include "algorithms/pyramid/ChannelDifference.h"

#include "storage/TileCursor.h"

#include <cstring>

namespace Orvex::DataStorage {

namespace {

// Widens box by the elements of row part where two tiles differ.
void addRowDifference(const TileReadOnly& a, const TileReadOnly& b, const IRect& part, int y, int size,
                      IRect& box)
{
    const uint8_t* p = a.element(part.left, y);
    const uint8_t* q = b.element(part.left, y);
    const int n = part.width();
    if (std::memcmp(p, q, size_t(n) * size_t(size)) == 0)
        return;
    int first = 0;
    // Needs no bound: the row compare above has already found a difference, so both scans stop
    // inside the row. Differences at elements 3 and 7 add the columns left + 3 up to, not
    // including, left + 8.
    while (std::memcmp(p + size_t(first) * size_t(size), q + size_t(first) * size_t(size), size_t(size)) == 0)
        ++first;
    int last = n - 1;
    while (std::memcmp(p + size_t(last) * size_t(size), q + size_t(last) * size_t(size), size_t(size)) == 0)
        --last;
    box = box.united(IRect(part.left + first, y, part.left + last + 1, y + 1));
}

} // namespace

IRect differenceBounds(const DataChannel& a, const DataChannel& b, const IRect& r)
{
    const IRect R = r.intersected(a.rect());
    if (R.isEmpty())
        return IRect();
    if (a.type() != b.type() || a.size() != b.size())
        return R;
    const int size = a.elementSize();
    IRect box;
    for (int ty = R.top >> 6; ty <= (R.bottom - 1) >> 6; ++ty)
        for (int tx = R.left >> 6; tx <= (R.right - 1) >> 6; ++tx) {
            const int n = a.tileNumber(tx, ty);
            if (a.tileAt(n) == b.tileAt(n))
                continue;
            const TileReadOnly ta(&a, n), tb(&b, n);
            if (!ta.isOnTile() || !tb.isOnTile())
                return R;
            const IRect part = a.tileRect(n).intersected(R);
            for (int y = part.top; y < part.bottom; ++y)
                addRowDifference(ta, tb, part, y, size, box);
        }
    return box;
}

int64_t pixelCount(const RectRegion& g)
{
    int64_t n = 0;
    for (const IRect& r : g)
        n += int64_t(r.width()) * r.height();
    return n;
}

}  // namespace Orvex::DataStorage
