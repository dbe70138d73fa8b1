#pragma once
// VPathsSet: the path set that a path decoration draws (IPathSet) over the document's vector
// paths (VPaths). It holds the set by counted reference and reads it only; the owner replaces
// the VPathsSet when the paths change (Decoration::UpdatePath). GUI thread.

#include "algorithms/paths/VPaths.h"
#include "gpu/decoration/PathSet.h"

namespace Orvex::GPU {

class VPathsSet : public IPathSet
{
public:
    explicit VPathsSet(DataStorage::VPaths::ptr_t paths) : paths_(std::move(paths)) {}

    const DataStorage::VPaths::ptr_t& paths() const { return paths_; }

    // Mode 1: the union of the paths' own boxes (what their outlines cover); else the bounds of
    // the combined outline where subtractions or intersections change them.
    RectT<double> GetBounds(int mode) const override;
    int pathCount() const override;
    void flatten(int path, std::vector<Polyline>& out, double tolerance, int pointLimit,
                 const DAffineTransform* transform) const override;
    bool contains(int path, const DPoint& point) const override;

private:
    DataStorage::VPaths::ptr_t paths_;
};

} // namespace Orvex::GPU
