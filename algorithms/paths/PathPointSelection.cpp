/*
 * Edits and checks a selection of path points held as an ordered map from path index to an ordered
 * set of point indices. Because both containers sort ascending, a negative "everything" marker is
 * found by looking at the first element alone. Select keeps such a marker from being mixed with
 * plain indices, and IsValidFor relies on that position when it tests a selection against a path
 * set.
 */
#include "algorithms/paths/PathPointSelection.h"

#include "algorithms/paths/VPaths.h"

namespace Orvex {
namespace DataStorage {

void PathPointSelection::Select(int pathIndex, int pointIndex, bool replace)
{
    if (!replace && (entries.empty() || entries.begin()->first >= 0)) {
        std::set<int>& points = entries[pathIndex];
        if (points.empty() || *points.begin() >= 0)
            points.insert(pointIndex);
        // Where the set already starts with a negative index, the whole path is selected and the
        // point adds nothing.
        return;
    }
    entries.clear();
    entries[pathIndex] = {pointIndex};
}

bool PathPointSelection::IsValidFor(const VPaths& paths) const
{
    if (entries.empty())
        return true;
    const auto& first = *entries.begin();
    if (first.first < 0)
        return first.second.empty() || *first.second.begin() < 0;
    if (entries.size() > paths.size())
        return false;
    for (const auto& [pathIndex, points] : entries) {
        if (pathIndex < 0 || size_t(pathIndex) >= paths.size())
            return false;
        const VPath* path = paths[size_t(pathIndex)].get();
        // A null path counts as having no points, so only the whole-path marker or an empty set is
        // valid for it.
        const size_t count = path ? path->points.size() : 0;
        for (int k : points) {
            if (k < 0)
                continue;
            if (size_t(k) >= count)
                return false;
            if (anchorsOnly) {
                const int32_t kind = path->points[size_t(k)].kind;
                const bool control =
                    kind == VPathPoint::CurveTo ||
                    (kind == VPathPoint::CurveData && k > 0 && path->points[size_t(k) - 1].kind == VPathPoint::CurveTo);
                if (control)
                    return false;
            }
        }
    }
    return true;
}

} // namespace DataStorage
} // namespace Orvex
