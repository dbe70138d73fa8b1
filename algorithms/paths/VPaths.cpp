/*
 * Combines the paths of a set, in order, into one painter path and works out the bounds of the
 * result. The combined path is cached together with the stamp of each member, and the cache holds
 * only as long as those stamps still match, so a path may change without telling the set.
 * GetBounds tries to answer from the members' boxes and builds the combination only when an
 * operation could alter the box. Translate moves members and cache together to spare a rebuild.
 * Sets share their paths, so a member is detached before it is changed.
 */
#include "algorithms/paths/VPaths.h"

#include <algorithm>
#include <cmath>

namespace Orvex {
namespace DataStorage {

namespace {

bool isEmptyBox(const DRect& r)
{
    // Written as negations so that a box with a NaN side counts as empty.
    return !(r.left < r.right) || !(r.top < r.bottom);
}

DRect unite(const DRect& a, const DRect& b)
{
    return DRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                 std::max(a.bottom, b.bottom));
}

// b lies inside g; a comparison with NaN fails.
bool inside(const DRect& b, const DRect& g)
{
    return b.left >= g.left && b.top >= g.top && b.right <= g.right && b.bottom <= g.bottom;
}

int32_t stampOf(const VPath* p)
{
    // 0 stands for a null path or one without a cache; real stamps start at 1.
    return p && p->cache ? p->cache->stamp : 0;
}

// A running union of boxes: the empty ones are left out.
struct BoxUnion
{
    bool any = false;
    DRect box;
    void add(const DRect& r)
    {
        if (isEmptyBox(r))
            return;
        box = any ? unite(box, r) : r;
        any = true;
    }
};

} // namespace

VPaths::VPaths(const VPaths& other)
    : RefCounted<MultiThreadedLocks>(other), Tagged(other), std::vector<VPath::ptr_t>(other), cache_(other.cache_)
{
}

VPaths::~VPaths()
{
    cache_ = cache_t();
    clear();
}

VPaths* VPaths::Detach(ptr_t& holder)
{
    VPaths* s = holder.get();
    if (!s || s->refCount() < 2)
        return s;
    // The new set still points to the same path objects; only DetachPath makes a member private.
    holder = ptr_t(new VPaths(*s));
    return holder.get();
}

VPath* VPaths::DetachPath(size_t i)
{
    // This may replace the pointer in the set's own slot, so a shared set has to be detached first
    // or its other holders would see the new path.
    return VPath::Detach((*this)[i]);
}

bool VPaths::cacheValid() const
{
    if (!cache_ || cache_->stamps.size() != size())
        return false;
    for (size_t i = 0; i < size(); ++i)
        if (stampOf((*this)[i].get()) != cache_->stamps[i])
            return false;
    return true;
}

const VPaths::sCache& VPaths::GetCache() const
{
    if (cacheValid())
        return *cache_;
    cache_t c(new sCache);
    c->stamps.assign(size(), 0);
    QPainterPath C;
    for (size_t i = 0; i < size(); ++i) {
        const VPath* path = (*this)[i].get();
        if (!path)
            continue;
        // Fills the member's own cache if needed, so the stamp recorded here is never 0 for a
        // non-null path.
        const VPath::sCache& pc = path->GetCache();
        c->stamps[i] = pc.stamp;
        const QPainterPath& P = pc.path;
        if (P.isEmpty())
            continue;
        // The first non-empty path becomes the starting outline whatever its operation, and brings
        // its fill rule with it.
        if (C.isEmpty()) {
            C.setFillRule(P.fillRule());
            C.addPath(P);
            continue;
        }
        // Adding a path instead of the boolean operation is only sound where the two do not
        // overlap: under the winding rule overlapping subpaths of opposite direction cancel out,
        // and a contained path drawn the same way round cuts no hole.
        const bool apart = !C.controlPointRect().intersects(P.controlPointRect()) || !C.intersects(P);
        // An added path is filled by the outline's rule: one with another rule would lose its
        // holes (a ring under the winding rule) or gain some (overlapping figures under even-odd).
        const bool addable = apart && C.fillRule() == P.fillRule();
        switch (path->operation) {
        case VPath::OpSubtract:
            // Subtracting a figure that does not touch the outline changes nothing, so the costly
            // boolean operation is skipped.
            if (!apart)
                C = C.subtracted(P);
            break;
        case VPath::OpIntersect:
            C = C.intersected(P);
            break;
        default:
            if (addable)
                C.addPath(P);
            else
                C = C.united(P);
            break;
        }
    }
    const QRectF r = C.boundingRect();
    c->bounds = DRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
    c->path = C;
    cache_ = c;
    return *cache_;
}

DRect VPaths::GetBounds(bool simple) const
{
    if (empty())
        return DRect(0, 0, 0, 0);
    auto boxOf = [this](size_t i) { return (*this)[i] ? (*this)[i]->GetBounds() : DRect(0, 0, 0, 0); };
    if (size() == 1)
        return boxOf(0);
    // The simple form ignores the operations and joins all non-empty boxes, so a subtracted path
    // enlarges the result as well.
    if (simple) {
        DRect b = boxOf(0);
        for (size_t i = 1; i < size(); ++i) {
            const DRect p = boxOf(i);
            if (isEmptyBox(b))
                b = p;
            else if (!isEmptyBox(p))
                b = unite(b, p);
        }
        return b;
    }
    auto op = [this](size_t i) { return (*this)[i] ? (*this)[i]->operation : 0; };
    auto groupOf = [this](size_t i) { return (*this)[i] ? (*this)[i]->group : 0; };
    BoxUnion U;
    // Remembers the box to return if every box turns out empty, so that the result still has a
    // position.
    DRect lastLooked(0, 0, 0, 0);
    bool exact = false;
    size_t i = 0;
    while (i < size() && !exact) {
        const int g = groupOf(i);
        // A group led by a union path is measured as one figure. With G from (0, 0) to (10, 10), a
        // member subtracting (2, 2) to (5, 5) lies inside and is taken to leave the box alone,
        // while one subtracting (8, 8) to (12, 12) sticks out and forces the exact combination, as
        // does any intersection.
        if (g != 0 && op(i) == VPath::OpUnion) {
            const DRect G = boxOf(i);
            if (!U.any)
                lastLooked = G;
            BoxUnion member;
            member.add(G);
            size_t j = i + 1;
            for (; j < size() && groupOf(j) == g; ++j) {
                const DRect b = boxOf(j);
                if (op(j) == VPath::OpUnion)
                    member.add(b);
                else if (op(j) == VPath::OpIntersect || !inside(b, G)) {
                    exact = true;
                    break;
                }
            }
            if (exact)
                break;
            if (member.any)
                U.add(member.box);
            // j stands on the first path after the group and is at least i + 1, so the loop
            // advances.
            i = j;
            continue;
        }
        // Outside such a group, a subtraction or intersection acts on everything before it, which
        // boxes alone cannot settle.
        if (op(i) == VPath::OpSubtract || op(i) == VPath::OpIntersect) {
            exact = true;
            break;
        }
        const DRect b = boxOf(i);
        if (!U.any)
            lastLooked = b;
        U.add(b);
        ++i;
    }
    if (exact)
        return GetCache().bounds;
    return U.any ? U.box : lastLooked;
}

void VPaths::Translate(const DPoint& d)
{
    if (std::fabs(d.x) <= VPath::kTolerance && std::fabs(d.y) <= VPath::kTolerance)
        return;
    bool valid = cache_ && cache_->stamps.size() == size();
    for (size_t i = 0; i < size(); ++i) {
        // Each stamp must be compared before its path moves, because Translate renews it. A path
        // held in two slots is cloned for the first one, so each slot moves exactly once.
        if (valid && stampOf((*this)[i].get()) != cache_->stamps[i])
            valid = false;
        if (VPath* p = DetachPath(i))
            p->Translate(d);
    }
    if (!valid) {
        cache_ = cache_t();
        return;
    }
    // Copies of the set may share this cache, and they have not moved.
    if (cache_->refCount() > 1) {
        cache_t c(new sCache);
        c->stamps = cache_->stamps;
        c->path = cache_->path;
        c->bounds = cache_->bounds;
        cache_ = c;
    }
    // Recording the renewed stamps is what keeps the shifted cache valid; with the old ones the
    // next GetCache would combine everything again.
    for (size_t i = 0; i < size(); ++i)
        cache_->stamps[i] = stampOf((*this)[i].get());
    cache_->bounds = DRect(cache_->bounds.left + d.x, cache_->bounds.top + d.y, cache_->bounds.right + d.x,
                           cache_->bounds.bottom + d.y);
    cache_->path.translate(d.x, d.y);
}

} // namespace DataStorage
} // namespace Orvex
