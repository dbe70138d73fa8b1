/*
 * Joins loose boundary segments end to end into polylines, moves them onto the inside pixels, and
 * can thin the result. Chaining finds the next segment in a sorted table of end points and uses
 * the Visited flag in the caller's segments to take each one once. Simplifying walks a finished
 * list from header to header. Both write a header first and fill in its end index once the points
 * are out.
 */
#include "algorithms/outline/OutlinePolylines.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Orvex {
namespace DataStorage {

namespace {

// One end of a segment, sorted by y, then x, then segment index, so that all ends at one grid
// point lie side by side in the table.
struct EndPoint
{
    int32_t y, x;
    int32_t index;
    bool operator<(const EndPoint& o) const
    {
        if (y != o.y)
            return y < o.y;
        if (x != o.x)
            return x < o.x;
        return index < o.index;
    }
};

// The shift that moves a segment onto the inside pixels: one step to lower coordinates when the
// inside lies on that side.
inline void segmentShift(int32_t flags, int32_t& dx, int32_t& dy)
{
    dx = dy = 0;
    if (flags & OutlineSegment::InsideLower) {
        if (flags & OutlineSegment::Horizontal)
            dy = -1;
        else
            dx = -1;
    }
}

// Each segment moves both its ends, so a corner collects the shift of the segment arriving and of
// the one leaving. The outline of the single pixel (3, 5) runs (3, 5), (4, 5), (4, 6), (3, 6), (3,
// 5), and all five points land on (3, 5).
void shiftPolyline(std::vector<OutlinePoint>& list, size_t first, size_t last)
{
    // Tested before the loop, since the shifts can pull the two equal ends apart.
    const bool closed = list[first].x == list[last].x && list[first].y == list[last].y;
    for (size_t k = first; k < last; ++k) {
        int32_t dx, dy;
        segmentShift(list[k].flags, dx, dy);
        list[k].x += dx;
        list[k].y += dy;
        list[k + 1].x += dx;
        list[k + 1].y += dy;
    }
    if (closed && last > first) {
        int32_t dx, dy;
        segmentShift(list[last - 1].flags, dx, dy);
        list[first].x += dx;
        list[first].y += dy;
        segmentShift(list[first].flags, dx, dy);
        list[last].x += dx;
        list[last].y += dy;
    }
}

struct Simplifier
{
    const std::vector<OutlinePoint>& in;
    std::vector<OutlinePoint>& out;

    bool fits(size_t i, size_t j) const
    {
        const OutlinePoint& a = in[i];
        const OutlinePoint& b = in[j];
        // A chord between equal points has no direction and every cross product would be 0, so the
        // points are held to a distance of 1 from that point instead.
        if (a.x == b.x && a.y == b.y) {
            for (size_t k = i + 1; k < j; ++k) {
                const long long ex = in[k].x - a.x, ey = in[k].y - a.y;
                if (ex * ex + ey * ey > 1)
                    return false;
            }
            return true;
        }
        const long long dx = b.x - a.x, dy = b.y - a.y;
        // The cross product is the distance from the chord times its length, so comparing it with
        // the length allows about one pixel without a division. Rounding matters on short chords:
        // (1, 1) has length 1.41, taken as 1.
        const long long len = (long long)std::floor(std::sqrt(double(dx * dx + dy * dy)) + 0.5);
        for (size_t k = i + 1; k < j; ++k) {
            const long long cross = dx * (a.y - in[k].y) - dy * (a.x - in[k].x);
            if (std::llabs(cross) > len)
                return false;
        }
        return true;
    }

    // Writes the start point but not the end, which the next range or the caller adds, so a split
    // at m puts that point out once.
    void range(size_t i, size_t j)
    {
        if (j - i < 2 || fits(i, j)) {
            out.push_back(in[i]);
            return;
        }
        const size_t m = (i + j) / 2;
        range(i, m);
        range(m, j);
    }
};

} // namespace

int chainOutlineSegments(std::vector<OutlineSegment>& segments, std::vector<OutlinePoint>& polylines)
{
    polylines.clear();
    if (segments.empty())
        return 0;
    for (OutlineSegment& s : segments)
        s.flags &= ~OutlineSegment::Visited;
    std::vector<EndPoint> table;
    table.reserve(segments.size() * 2);
    for (size_t i = 0; i < segments.size(); ++i) {
        table.push_back(EndPoint{segments[i].y0, segments[i].x0, int32_t(i)});
        table.push_back(EndPoint{segments[i].y1, segments[i].x1, int32_t(i)});
    }
    std::sort(table.begin(), table.end());
    polylines.reserve(std::max<size_t>(3, segments.size() / 2));

    int count = 0;
    for (size_t j = 0; j < segments.size(); ++j) {
        OutlineSegment& start = segments[j];
        if (start.flags & OutlineSegment::Visited)
            continue;
        start.flags |= OutlineSegment::Visited;
        const size_t header = polylines.size();
        polylines.push_back(OutlinePoint{OutlinePoint::HeaderMark, 0, OutlinePoint::HeaderFlags});
        const int32_t startFlags = start.flags & ~OutlineSegment::Visited;
        polylines.push_back(OutlinePoint{start.x0, start.y0, startFlags});
        int32_t cx = start.x1, cy = start.y1, lastFlags = startFlags;
        for (;;) {
            // Index -1 sorts before every real entry at this point, so the search lands on the
            // first of them.
            auto it = std::lower_bound(table.begin(), table.end(), EndPoint{cy, cx, -1});
            OutlineSegment* next = nullptr;
            for (; it != table.end() && it->y == cy && it->x == cx; ++it) {
                OutlineSegment& s = segments[size_t(it->index)];
                if (!(s.flags & OutlineSegment::Visited)) {
                    next = &s;
                    break;
                }
            }
            // A closed outline ends here as well, once it is back at a point where every segment
            // is visited.
            if (!next) {
                polylines.push_back(OutlinePoint{cx, cy, lastFlags});
                break;
            }
            next->flags |= OutlineSegment::Visited;
            lastFlags = next->flags & ~OutlineSegment::Visited;
            polylines.push_back(OutlinePoint{cx, cy, lastFlags});
            // Segments run from lower to higher coordinates, but a chain may enter one at either
            // end and leaves by the other.
            if (next->x0 == cx && next->y0 == cy) {
                cx = next->x1;
                cy = next->y1;
            } else {
                cx = next->x0;
                cy = next->y0;
            }
        }
        shiftPolyline(polylines, header + 1, polylines.size() - 1);
        polylines[header].y = int32_t(polylines.size());
        ++count;
    }
    return count;
}

int simplifyOutline(std::vector<OutlinePoint>& output, const std::vector<OutlinePoint>& input, int count)
{
    output.clear();
    if (count <= 0) {
        count = 0;
        for (size_t h = 0; h < input.size() && input[h].x == OutlinePoint::HeaderMark;) {
            ++count;
            const size_t e = size_t(input[h].y);
            if (e <= h)
                break;
            h = e;
        }
    }
    output.reserve(input.size() * 2 / 3);
    Simplifier s{input, output};
    size_t h = 0;
    int done = 0;
    for (; done < count && h < input.size(); ++done) {
        // A header that points backwards or past the end ends the walk instead of looping.
        const size_t e = std::min(size_t(std::max(input[h].y, 0)), input.size());
        if (input[h].x != OutlinePoint::HeaderMark || e <= h + 1)
            break;
        const size_t header = output.size();
        output.push_back(input[h]);
        s.range(h + 1, e - 1);
        output.push_back(input[e - 1]);
        output[header].y = int32_t(output.size());
        h = e;
    }
    return done;
}

} // namespace DataStorage
} // namespace Orvex
