#pragma once
// PathPointSelection: the points of a path set that are selected for editing, as the path
// outline decoration shows them (filled handles) and the path tools change them. A negative path
// index as the first key stands for every path; a negative point index as the first element of a
// point set stands for every point of that path. With anchorsOnly, control points may not be
// selected. A plain value; GUI thread.

#include <map>
#include <set>

namespace Orvex {
namespace DataStorage {

class VPaths;

struct PathPointSelection
{
    std::map<int, std::set<int>> entries;
    bool anchorsOnly = true;

    bool empty() const { return entries.empty(); }
    // Adds the point (replace false) or makes it the only one (replace true, or when every path
    // is selected).
    void Select(int pathIndex, int pointIndex, bool replace);
    // Whether every entry names a path of the set and points (anchors, with anchorsOnly) of it.
    bool IsValidFor(const VPaths& paths) const;
};

} // namespace DataStorage
} // namespace Orvex
