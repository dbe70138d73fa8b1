/*
 * Keeps an area as a list of disjoint rectangles. Most operations that could make members overlap
 * or line up rebuild the list through add(), which cuts, absorbs or merges until the newcomer
 * fits. Subtraction edits the list directly, as cutting a member cannot create an overlap. The
 * cached bounds are valid only while m_stale is false, so each change to the list must either set
 * the flag or store matching bounds.
 */
#include "foundation/RectRegion.h"

#include <algorithm>
#include <utility>

namespace Orvex {

namespace {

IRect computeBounds(const RectRegion::container_type& rects)
{
    if (rects.empty())
        return IRect(0, 0, 0, 0);
    IRect b = rects.front();
    for (std::size_t i = 1; i < rects.size(); ++i)
        b.unite(rects[i]);
    return b;
}

} // namespace

RectRegion::RectRegion(const IRect& rect)
    : m_bounds(rect)
{
    if (!rect.isEmpty())
        m_rects.push_back(rect);
}

bool RectRegion::add(const IRect& rect)
{
    if (rect.isEmpty())
        return false;

    // The cut pieces are added depth first in top, left, right, bottom order, exactly as nested
    // calls would, but with an explicit stack so that long lists cannot exhaust the call stack.
    // Nothing is allocated for the common case of an add that cuts nothing.
    std::vector<IRect> pending;
    IRect w = rect;
    bool appended = false;

    // w is the rectangle being placed and pending holds the cut pieces still to come. The loop
    // header pops the next piece, so every path that reaches it must first have checked that
    // pending is not empty.
    for (;; w = pending.back(), pending.pop_back()) {
        if (m_rects.empty()) {
            m_bounds = w;
            m_stale = false;
            m_rects.push_back(w);
            appended = true;
            if (pending.empty())
                break;
            continue;
        }
        m_stale = true;

        bool covered = false;
        bool split = false;
        std::size_t i = 0;
        while (i < m_rects.size()) {
            // A copy, because the erases below shift the list while m is still in use.
            const IRect m = m_rects[i];
            if (!w.intersected(m).isEmpty()) {
                if (m.united(w) == m) {
                    covered = true;
                    break;
                }
                // The index stays put after the erase, since the next member has moved into slot
                // i. Earlier members need no second look because w has not changed.
                if (w.united(m) == w) {
                    m_rects.erase(m_rects.begin() + static_cast<std::ptrdiff_t>(i));
                    continue;
                }
                IRect pieces[4];
                const int n = w.subtract(m, pieces);
                // Pushed in reverse so that pieces[0] is popped first. The member m stays whole,
                // and the area of members already merged into w lives on in the pieces.
                for (int k = n - 1; k >= 0; --k)
                    pending.push_back(pieces[k]);
                split = true;
                break;
            }
            if (m.top == w.top && m.bottom == w.bottom && (m.right == w.left || w.right == m.left)) {
                w.left = std::min(w.left, m.left);
                w.right = std::max(w.right, m.right);
                m_rects.erase(m_rects.begin() + static_cast<std::ptrdiff_t>(i));
                // The grown w may now line up with members already passed, so the scan restarts.
                // With members (0,10,20,20) and (0,0,10,10), adding (10,0,20,10) first merges with
                // the second into (0,0,20,10), and only then matches the first, giving
                // (0,0,20,20).
                i = 0;
                continue;
            }
            if (m.left == w.left && m.right == w.right && (m.bottom == w.top || w.bottom == m.top)) {
                w.unite(m);
                m_rects.erase(m_rects.begin() + static_cast<std::ptrdiff_t>(i));
                i = 0;
                continue;
            }
            ++i;
        }
        if (!covered && !split) {
            m_rects.push_back(w);
            appended = true;
        }
        if (pending.empty())
            break;
    }
    return appended;
}

bool RectRegion::addRegion(RectRegion& target, const RectRegion& source)
{
    // Adding a region to itself would change the list while the loop below walks it.
    if (source.isEmpty() || &source == &target)
        return false;
    if (target.isEmpty()) {
        target = source;
        return true;
    }
    bool any = false;
    for (const IRect& r : source.m_rects)
        any |= target.add(r);
    return any;
}

const IRect& RectRegion::boundingRect()
{
    if (m_stale) {
        m_stale = false;
        m_bounds = computeBounds(m_rects);
    }
    return m_bounds;
}

IRect RectRegion::boundingRect() const
{
    return m_stale ? computeBounds(m_rects) : m_bounds;
}

void RectRegion::intersect(const IRect& clip)
{
    if (m_rects.empty())
        return;
    if (clip.isEmpty()) {
        clear();
        return;
    }
    // Clipped members go through add() because they may now share a span: (0,0,10,10) and
    // (10,0,20,20) clipped to (0,0,20,10) become one rectangle.
    RectRegion clipped;
    clipped.m_rects.reserve(m_rects.size());
    for (IRect r : m_rects) {
        // A one-member inflate() can leave an empty member, which is dropped here.
        if (r.isEmpty())
            continue;
        r.intersect(clip);
        if (!r.isEmpty())
            clipped.add(r);
    }
    *this = std::move(clipped);
}

bool RectRegion::subtract(const IRect& rect)
{
    if (m_rects.empty() || rect.isEmpty())
        return false;
    bool touched = false;
    // Walking backwards keeps the indices valid: an erase shifts only members already visited, and
    // pieces appended at the end lie outside rect and need no visit.
    for (std::size_t i = m_rects.size(); i-- > 0;) {
        const IRect m = m_rects[i];
        const IRect x = rect.intersected(m);
        if (x.isEmpty())
            continue;
        touched = true;
        if (x == m) {
            m_rects.erase(m_rects.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        IRect pieces[4];
        const int n = m.subtract(x, pieces);
        // n >= 1 here: x lies inside m and differs from it.
        m_rects[i] = pieces[0];
        m_rects.insert(m_rects.end(), pieces + 1, pieces + n);
    }
    if (touched)
        m_stale = true;
    return touched;
}

bool RectRegion::subtract(const RectRegion& other)
{
    if (m_rects.empty() || other.m_rects.empty())
        return false;
    // Handled apart because the loop below would otherwise edit the list it is reading.
    if (&other == this) {
        clear();
        return true;
    }
    bool changed = false;
    for (const IRect& r : other.m_rects)
        changed |= subtract(r);
    return changed;
}

RectRegion& RectRegion::inflate(int dl, int dt, int dr, int db)
{
    if (m_rects.empty())
        return *this;
    if (m_rects.size() == 1) {
        IRect& m = m_rects.front();
        m.left += dl;
        m.top += dt;
        m.right += dr;
        m.bottom += db;
        m_bounds = m;
        m_stale = false;
        return *this;
    }
    // Shrinking comes first and moves only the outer border, so edges between members stay where
    // they are. The shrinking deltas are then set to 0, leaving just the growth for the second
    // step.
    if (dl > 0 || dt > 0 || dr < 0 || db < 0) {
        IRect b = boundingRect();
        b.left += dl;
        b.top += dt;
        b.right += dr;
        b.bottom += db;
        intersect(b);
        dl = std::min(dl, 0);
        dt = std::min(dt, 0);
        dr = std::max(dr, 0);
        db = std::max(db, 0);
    }
    if (dl < 0 || dt < 0 || dr > 0 || db > 0) {
        // Grown members can overlap or touch, so they are added afresh. With dl = -5 and dr = 5,
        // (0,0,10,10) and (20,0,30,10) meet at 15 and merge into (-5,0,35,10).
        RectRegion grown;
        grown.m_rects.reserve(m_rects.size());
        for (const IRect& m : m_rects) {
            const IRect moved(m.left + dl, m.top + dt, m.right + dr, m.bottom + db);
            if (!moved.isEmpty())
                grown.add(moved);
        }
        m_rects = std::move(grown.m_rects);
        m_bounds = grown.m_bounds;
        m_stale = true;
    }
    return *this;
}

void RectRegion::alignToGrid(int step, bool clipToBounds)
{
    if (m_rects.empty() || step <= 0)
        return;
    // Taken before the list is emptied, since the clip needs the bounds of the unaligned members.
    const IRect b = boundingRect();
    container_type old;
    old.swap(m_rects);
    m_bounds = IRect(0, 0, 0, 0);
    m_stale = false;
    const bool pow2 = (step & (step - 1)) == 0;
    const int mask = ~(step - 1);
    // Floor and ceiling to the grid for any step, negative coordinates included.
    auto down = [&](int v) {
        if (pow2)
            return v & mask;
        // Division truncates toward zero, so a negative remainder needs one step less: for step
        // 10, -3 gives quotient 0 and remainder -3, hence -10.
        const int q = v / step;
        return (v % step < 0 ? q - 1 : q) * step;
    };
    // Rounding up mirrors rounding down: 3 with step 10 becomes -down(-3) = 10.
    auto up = [&](int v) { return pow2 ? (v + step - 1) & mask : -down(-v); };
    for (const IRect& m : old) {
        IRect a(down(m.left), down(m.top), up(m.right), up(m.bottom));
        if (clipToBounds && !a.isEmpty())
            a.intersect(b);
        if (!a.isEmpty())
            add(a);
    }
}

void RectRegion::intersectRegion(const RectRegion& other)
{
    if (m_rects.empty())
        return;
    if (other.m_rects.empty()) {
        clear();
        return;
    }
    if (other.m_rects.size() == 1) {
        intersect(other.m_rects.front());
        return;
    }
    // Intersection is symmetric, so a copy of other is clipped to the single member.
    if (m_rects.size() == 1) {
        const IRect r = m_rects.front();
        RectRegion copy = other;
        copy.intersect(r);
        *this = std::move(copy);
        return;
    }
    RectRegion result;
    for (const IRect& r : other.m_rects) {
        // intersect() overwrites its region, so each member of other clips a fresh copy. The
        // region itself stays unchanged until the final move.
        RectRegion part = *this;
        part.intersect(r);
        for (const IRect& p : part.m_rects)
            if (!p.isEmpty())
                result.add(p);
    }
    *this = std::move(result);
}

bool RectRegion::intersects(const IRect& rect) const
{
    for (const IRect& m : m_rects)
        if (m.intersects(rect))
            return true;
    return false;
}

void RectRegion::clear()
{
    m_rects.clear();
    m_bounds = IRect(0, 0, 0, 0);
    m_stale = false;
}

bool RectRegion::operator==(const RectRegion& o) const
{
    // Order matters: two regions covering the same area compare unequal when their lists are cut
    // or ordered differently.
    return m_rects == o.m_rects;
}

} // namespace Orvex
