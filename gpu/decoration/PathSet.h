#pragma once
// IPathSet: what a path decoration needs of a set of vector paths: bounds, flattening into
// polylines (optionally through a transform) and a fill test. The document's vector paths provide
// it; the decoration holds the set by counted reference.
//
// Implementations are immutable while a decoration shows them; GUI thread.

#include "foundation/AffineTransform.h"
#include "foundation/PointT.h"
#include "foundation/RefCounted.h"
#include "foundation/RefPtr.h"
#include "foundation/RectT.h"

#include <vector>

namespace Orvex::GPU {

class IPathSet : public RefCounted<MultiThreadedLocks>
{
public:
    using ptr_t = RefPtr<IPathSet>;
    using Polyline = std::vector<DPoint>;

    // Bounding rectangle of all paths (empty for an empty set); mode 1 is the one decorations use.
    virtual RectT<double> GetBounds(int mode) const = 0;
    // Number of paths in the set.
    virtual int pathCount() const = 0;
    // Clears out and appends one polyline per subpath of path i with at least two points, curves
    // subdivided below the flatness tolerance; pointLimit above 1 stops a polyline at that many
    // points (-1: no limit); with a transform every point is mapped first.
    virtual void flatten(int path, std::vector<Polyline>& out, double tolerance, int pointLimit,
                         const DAffineTransform* transform) const = 0;
    // Whether the fill of path i contains the point (image coordinates); false outside its bounds.
    virtual bool contains(int path, const DPoint& point) const = 0;
};

}  // namespace Orvex::GPU
