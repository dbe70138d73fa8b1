/*
 * Turns the footprints of a run's regions into a graph of waits and estimates how many calls that
 * graph lets run at once. A coarse grid supplies candidate pairs and the exact rectangle test
 * settles each one. Edges lead from a lower index to a higher one, so the graph has no cycles; the
 * estimate relies on this when it walks the followers in a single pass.
 */
#include "restore/jobs/detail/RegionDependencies.h"

#include <algorithm>
#include <cstdint>

namespace Orvex {
namespace Document {
namespace Filters {

namespace {

constexpr int kCellShift = 8; // 256-pixel cells of the grid that finds neighbours

IRect extent(const RegionFootprint& r)
{
    return r.workRect.united(r.reach);
}

} // namespace

// Two reaches that merely overlap are no conflict, since both calls only read there.
bool regionsConflict(const RegionFootprint& a, const RegionFootprint& b)
{
    return a.workRect.intersects(b.workRect) || a.workRect.intersects(b.reach) || b.workRect.intersects(a.reach);
}

bool buildRegionDependencies(const std::vector<RegionFootprint>& regions, std::size_t maxEdges,
                             RegionDependencies& deps)
{
    const std::size_t n = regions.size();
    deps.waits.assign(n, 0);
    deps.followers.assign(n, {});
    if (n == 0)
        return true;
    // Every conflict lies within both extents: a grid of the extents of earlier regions finds the
    // candidates, the exact test decides.
    IRect all;
    for (const RegionFootprint& r : regions)
        all.unite(extent(r));
    auto cellOf = [&](int v, int origin) { return (v - origin) >> kCellShift; };
    // Right and bottom edges are exclusive, hence the - 1: a union 256 pixels wide gives one
    // column, 257 gives two.
    const int cols = cellOf(all.right - 1, all.left) + 1, rows = cellOf(all.bottom - 1, all.top) + 1;
    std::vector<std::vector<int>> grid(std::size_t(cols) * std::size_t(rows));
    // seen[j] holds the last region tested against j, so a pair that shares several cells is
    // tested once and counts once towards maxEdges.
    std::vector<std::size_t> seen(n, SIZE_MAX);
    std::size_t edges = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const IRect e = extent(regions[i]);
        if (e.isEmpty())
            continue;
        const int c0 = cellOf(e.left, all.left), c1 = cellOf(e.right - 1, all.left);
        const int r0 = cellOf(e.top, all.top), r1 = cellOf(e.bottom - 1, all.top);
        for (int cy = r0; cy <= r1; ++cy)
            for (int cx = c0; cx <= c1; ++cx) {
                std::vector<int>& cell = grid[std::size_t(cy) * cols + cx];
                for (const int j : cell) {
                    if (seen[std::size_t(j)] == i)
                        continue;
                    seen[std::size_t(j)] = i;
                    if (!regionsConflict(regions[std::size_t(j)], regions[i]))
                        continue;
                    if (++edges > maxEdges)
                        return false;
                    ++deps.waits[i];
                    deps.followers[std::size_t(j)].push_back(int(i));
                }
                // Added after the cell was scanned, so a region never meets itself and finds only
                // earlier ones.
                cell.push_back(int(i));
            }
    }
    return true;
}

// Example: costs 2, 3 and 4, the second region waiting for the first. The ends are 2, 5 and 4, so
// the result is 9 / 5 = 1.8.
double regionParallelism(const RegionDependencies& deps, const std::vector<double>& cost)
{
    const std::size_t n = deps.waits.size();
    if (n == 0 || cost.size() != n)
        return 0.0;
    // Regions wait only for earlier ones: one pass in label order gives each its earliest end.
    std::vector<double> start(n, 0.0);
    double total = 0.0, critical = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double end = start[i] + cost[i];
        total += cost[i];
        critical = std::max(critical, end);
        for (const int f : deps.followers[i])
            start[std::size_t(f)] = std::max(start[std::size_t(f)], end);
    }
    return critical > 0.0 ? total / critical : 0.0;
}

} // namespace Filters
} // namespace Document
} // namespace Orvex
