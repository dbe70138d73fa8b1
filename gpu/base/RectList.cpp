/*
 * Collects dirty rectangles and keeps their bounding rectangle lazily: later adds and clips mark
 * it stale, and the non-const boundingRect recomputes and stores it. The const overload computes
 * without storing, so repeated meets calls on a stale list walk the rectangles again.
 */
#include "gpu/base/RectList.h"

namespace Orvex::GPU {

void RectList::add(const IRect& rect)
{
    if (rect.isEmpty())
        return;
    if (rects_.empty()) {
        bounds_ = rect;
        stale_ = false;
    } else {
        stale_ = true;
    }
    rects_.push_back(rect);
}

IRect RectList::boundingRect() const
{
    if (rects_.empty())
        return IRect();
    if (!stale_)
        return bounds_;
    IRect b = rects_.front();
    for (std::size_t i = 1; i < rects_.size(); ++i)
        b.unite(rects_[i]);
    return b;
}

const IRect& RectList::boundingRect()
{
    if (rects_.empty()) {
        bounds_ = IRect();
        stale_ = false;
    } else if (stale_) {
        // The cast picks the const overload; without it this method would call itself.
        bounds_ = static_cast<const RectList*>(this)->boundingRect();
        stale_ = false;
    }
    return bounds_;
}

void RectList::intersect(const IRect& rect)
{
    if (rect.isEmpty()) {
        clear();
        return;
    }
    std::vector<IRect> kept;
    kept.reserve(rects_.size());
    for (IRect r : rects_) {
        r.intersect(rect);
        if (!r.isEmpty())
            kept.push_back(r);
    }
    rects_.swap(kept);
    if (rects_.empty()) {
        bounds_ = IRect();
        stale_ = false;
    } else {
        bounds_.intersect(rect);
        // Clipped bounds can be too wide: x ranges 0..10 and 90..100 clipped to 5..50 give bounds
        // 5..50, but only 5..10 is left.
        stale_ = true;
    }
}

bool RectList::meets(const IRect& rect) const { return firstMeeting(rect) != nullptr; }

const IRect* RectList::firstMeeting(const IRect& rect) const
{
    if (rects_.empty() || !rectsMeet(boundingRect(), rect))
        return nullptr;
    for (const IRect& r : rects_)
        if (rectsMeet(r, rect))
            return &r;
    return nullptr;
}

void RectList::clear()
{
    rects_.clear();
    bounds_ = IRect();
    stale_ = false;
}

}  // namespace Orvex::GPU
