#pragma once
// RectList: the update region of a viewport frame: rectangles appended in order (no merging, no
// splitting), with a cached bounding rectangle that a later rectangle marks stale. Decorations and
// draw items add their dirty areas; shapes and items test whether they meet it. A plain value
// type; copies copy the rectangles, the bounds and the stale flag. One thread at a time.

#include "foundation/RectT.h"

#include <cstddef>
#include <vector>

namespace Orvex::GPU {

class RectList
{
public:
    RectList() = default;

    // An empty rectangle is ignored; the first one becomes the bounds, later ones mark them stale.
    void add(const IRect& rect);
    // The bounding rectangle, recomputed when stale; (0, 0, 0, 0) for an empty list.
    const IRect& boundingRect();
    IRect boundingRect() const;
    // Clips every rectangle and the bounds, dropping those that become empty; an empty rectangle
    // empties the list.
    void intersect(const IRect& rect);
    // Whether a rectangle of the list meets rect (the bounds are tested first).
    bool meets(const IRect& rect) const;
    // The first rectangle that meets rect, or null.
    const IRect* firstMeeting(const IRect& rect) const;
    void clear();

    bool isEmpty() const { return rects_.empty(); }
    int count() const { return int(rects_.size()); }
    const std::vector<IRect>& rects() const { return rects_; }
    const IRect& operator[](int i) const { return rects_[std::size_t(i)]; }
    bool isStale() const { return stale_; }

private:
    std::vector<IRect> rects_;
    IRect bounds_;
    bool stale_ = false;
};

// Meeting of two rectangles by their edges (right and bottom exclusive); empty ones meet nothing.
inline bool rectsMeet(const IRect& a, const IRect& b)
{
    return !a.isEmpty() && !b.isEmpty() && a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace Orvex::GPU
