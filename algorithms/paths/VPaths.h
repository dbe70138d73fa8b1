#pragma once
// VPaths: the ordered set of vector paths that make one vector shape (a shapes
// layer's outline, a document path, a vector mask, the paths of a PSD or SVG
// file). Each path combines with the outline of the paths before it by its
// operation (union, subtract, intersect); consecutive paths with the same
// non-zero group form one shape. The set keeps its combined outline and its
// bounds in sCache, valid while every path's own cache carries the stamp
// recorded at building.
//
// Paths are added, removed and replaced through the vector itself; a change of
// a path drops or renews its cache stamp, so the set notices it. A copy shares
// the paths and the set cache; the owner detaches a path (DetachPath) or the
// set before changing it. Reference counts are atomic; nothing is locked, and
// the const queries fill the cache (one thread per set at a time).

#include "algorithms/paths/VPath.h"

#include "foundation/DRect.h"
#include "foundation/RefCounted.h"
#include "foundation/RefPtr.h"
#include "foundation/Tagged.h"

#include <QPainterPath>

#include <cstdint>
#include <vector>

namespace Orvex {
namespace DataStorage {

class VPaths : public RefCounted<MultiThreadedLocks>, public Tagged, public std::vector<VPath::ptr_t>
{
public:
    using ptr_t = RefPtr<VPaths>;

    struct sCache : public RefCounted<MultiThreadedLocks>
    {
        // For each path, the stamp of its cache when this one was built.
        std::vector<int32_t> stamps;
        QPainterPath path;
        DRect bounds;
    };
    using cache_t = RefPtr<sCache>;

    VPaths() = default;
    // New tag; shares the paths and the set cache.
    VPaths(const VPaths& other);
    VPaths& operator=(const VPaths&) = delete;
    ~VPaths() override;

    // The holder's set made private (copied when shared); returns it.
    static VPaths* Detach(ptr_t& holder);
    // Path i made private to this set before it is changed; returns it.
    VPath* DetachPath(size_t i);

    // The combined outline, rebuilt when absent or out of date.
    const sCache& GetCache() const;
    // With simple, the union of the paths' boxes; otherwise the union where no
    // subtraction or intersection can change it, and the exact box of the
    // combined outline where one can.
    DRect GetBounds(bool simple) const;
    // Moves every path; a valid set cache moves with them instead of being
    // rebuilt.
    void Translate(const DPoint& d);

private:
    bool cacheValid() const;

    mutable cache_t cache_;
};

} // namespace DataStorage
} // namespace Orvex
