#pragma once

#include "algorithms/outline/OutlineTrace.h"

#include <cstdint>
#include <vector>

// Drawable polylines from the segments of traceOutline: chained end to end and moved onto the
// inside pixels, plus a simplified copy for small view scales.
//
// A polyline list is a sequence of OutlinePoint records. Each polyline starts with a header
// (x = HeaderMark, y = index one past its last point, flags = HeaderFlags) followed by its
// points; a closed polyline ends with a copy of its first point. A point carries the flags of the
// segment leaving it (the last point repeats the last segment's). Lists belong to the caller.

namespace Orvex {
namespace DataStorage {

struct OutlinePoint
{
    static constexpr int32_t HeaderMark = -777;
    static constexpr int32_t HeaderFlags = int32_t(0x80000000u);

    int32_t x, y;
    int32_t flags;
};

// Empties polylines, fills it and returns the number of polylines. Marks every segment visited
// (OutlineSegment::Visited); the marks are cleared at the start of the next call.
int chainOutlineSegments(std::vector<OutlineSegment>& segments, std::vector<OutlinePoint>& polylines);

// Empties output and fills it with a copy of each polyline of input that keeps only points
// needed to stay within about one pixel of the original; returns the number of polylines.
// count <= 0 counts the polylines of input by their headers.
int simplifyOutline(std::vector<OutlinePoint>& output, const std::vector<OutlinePoint>& input, int count);

} // namespace DataStorage
} // namespace Orvex
