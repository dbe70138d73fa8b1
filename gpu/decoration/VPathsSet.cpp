/*
 * Answers a decoration's queries by forwarding them to the vector paths, treating a null set, an
 * index out of range or a null entry as having nothing to draw or hit.
 */
#include "gpu/decoration/VPathsSet.h"

namespace Orvex::GPU {

RectT<double> VPathsSet::GetBounds(int mode) const
{
    if (!paths_ || paths_->empty())
        return RectT<double>();
    const DRect b = paths_->GetBounds(mode == 1);
    return RectT<double>(b.left, b.top, b.right, b.bottom);
}

int VPathsSet::pathCount() const
{
    return paths_ ? int(paths_->size()) : 0;
}

void VPathsSet::flatten(int path, std::vector<Polyline>& out, double tolerance, int pointLimit,
                        const DAffineTransform* transform) const
{
    // Cleared before the checks, so a bad index does not leave the previous call's polylines.
    out.clear();
    if (path < 0 || path >= pathCount() || !(*paths_)[size_t(path)])
        return;
    const DataStorage::VPath& p = *(*paths_)[size_t(path)];
    // An identity transform takes the overload without mapping.
    if (transform && !transform->isIdentity())
        p.Flatten(out, *transform, pointLimit, tolerance);
    else
        p.Flatten(out, pointLimit, tolerance);
}

bool VPathsSet::contains(int path, const DPoint& point) const
{
    if (path < 0 || path >= pathCount() || !(*paths_)[size_t(path)])
        return false;
    return (*paths_)[size_t(path)]->Contains(point);
}

} // namespace Orvex::GPU
