#pragma once

#include "foundation/RectT.h"

#include <cstddef>
#include <vector>

// The update area passed between copies, fills, tile comparisons, kernel runs and pyramids: a
// list of disjoint, non-empty rectangles kept in the order they were appended, plus a cached
// bounding rectangle that is recomputed lazily.
//
// Only rectangles with identical span that touch are merged, so the list is not canonical: its
// content depends on the order of additions. (The one-member case of inflate() is the only way
// to leave an empty member.)
//
// Plain value type: copying copies list, bounds and stale flag. No internal locking; a region
// shared between threads needs its owner's lock. boundingRect() on a non-const region updates
// the cache, so even reads must be serialised by the owner.

namespace Orvex {

class RectRegion
{
public:
    using container_type = std::vector<IRect>;
    using const_iterator = container_type::const_iterator;

    // Empty: no rectangles, bounds (0, 0, 0, 0), not stale.
    RectRegion() = default;
    // One rectangle (none when it is empty); bounds are the rectangle itself, not stale.
    RectRegion(const IRect& rect);

    // Adds the parts of rect that no member covers; members that rect covers are removed and
    // members of identical span that touch it are merged. Marks the bounds stale (unless rect
    // is empty or the region was empty). True when rect or a piece of it was appended.
    bool add(const IRect& rect);
    // Adds every member of source to target (a copy when target is empty). False when source
    // is empty or is target itself.
    static bool addRegion(RectRegion& target, const RectRegion& source);
    // Same as addRegion(*this, other).
    bool unite(const RectRegion& other) { return addRegion(*this, other); }

    // The bounding rectangle of the members; (0, 0, 0, 0) for an empty region. The non-const
    // form recomputes and caches it when stale; the const form computes without caching.
    const IRect& boundingRect();
    IRect boundingRect() const;

    // Clips every member to clip.
    void intersect(const IRect& clip);
    // Removes rect from every member, splitting members into up to four pieces (the first
    // piece replaces the member, the others are appended). True when any member met rect.
    bool subtract(const IRect& rect);
    bool subtractRect(const IRect& rect) { return subtract(rect); }
    // Removes every member of other. True when anything changed.
    bool subtract(const RectRegion& other);

    // Adds the deltas to the edges (negative dl/dt and positive dr/db grow). A region of
    // several members is shrunk only by clipping it to its shrunk bounding rectangle.
    RectRegion& inflate(int dl, int dt, int dr, int db);
    // Widens every member outwards to multiples of step (any positive step; powers of two take a
    // mask, others a floor division), optionally clipping each widened member to the region's
    // bounds, and re-adds it.
    void alignToGrid(int step, bool clipToBounds);
    // Replaces the region by its intersection with other (an empty other empties it). The one-
    // rectangle cases clip instead of rebuilding.
    void intersectRegion(const RectRegion& other);
    // Whether any member meets rect.
    bool intersects(const IRect& rect) const;

    // Drops all members; bounds (0, 0, 0, 0), not stale. Keeps the list's storage.
    void clear();
    // Makes the region exactly rect (empty when rect is empty).
    void setRect(const IRect& rect) { *this = RectRegion(rect); }

    bool isEmpty() const { return m_rects.empty(); }
    std::size_t size() const { return m_rects.size(); }
    int count() const { return static_cast<int>(m_rects.size()); }
    const IRect& operator[](std::size_t i) const { return m_rects[i]; }
    const container_type& rects() const { return m_rects; }
    const_iterator begin() const { return m_rects.begin(); }
    const_iterator end() const { return m_rects.end(); }
    bool isBoundsStale() const { return m_stale; }

    // Same members in the same order (bounds are derived and not compared).
    bool operator==(const RectRegion& o) const;
    bool operator!=(const RectRegion& o) const { return !(*this == o); }

private:
    container_type m_rects;
    IRect m_bounds;
    bool m_stale = false;
};

namespace DataStorage {
using ::Orvex::RectRegion;
} // namespace DataStorage

} // namespace Orvex
