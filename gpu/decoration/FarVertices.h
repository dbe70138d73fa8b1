#pragma once
// View vertices of decoration shapes whose mapped points may lie far outside the view. Points
// are rounded half away from zero in doubles. While every rounded coordinate is within kNear of
// the origin a float holds it exactly and the vertices are the points themselves. Beyond that an
// int cast wraps (a point past the int range turned a line around) and a float moves it by
// hundreds of pixels, so segments are clipped in doubles to the view grown by kGuard and only
// the pieces are kept; a strip breaks into runs where it leaves that box. Pure functions.

#include "gpu/base/ViewGeometry.h"

#include <vector>

namespace Orvex::GPU::FarVertices {

constexpr double kNear = 16777216.0;  // 2^24: whole floats are exact up to here
constexpr double kGuard = 4096.0;

DPoint rounded(const DPoint& p);
// True when every coordinate is finite and within kNear.
bool allNear(const DPoint* points, size_t count);
// The box segments are clipped to: the view grown by kGuard.
DRectT guardBox(const IRect& viewRect);
// Liang-Barsky: a and b become the part of the segment inside box; false when none is (or an
// end is not finite). A zero-length segment inside the box stays as it is.
bool clipSegment(DPoint& a, DPoint& b, const DRectT& box);
// The clipped pieces of the segments of points (strip: 0-1, 1-2, ...; else 0-1, 2-3, ...)
// appended to xy as float pairs. For a strip, the vertex index of each run's start goes to
// runStarts; a piece continuing the previous one extends its run.
void clipped(const DPoint* points, size_t count, bool strip, const DRectT& box, std::vector<float>& xy,
             std::vector<int>& runStarts);
// The clipped pieces of the strip through points as independent segments (a line list).
void clippedSegments(const DPoint* points, size_t count, const DRectT& box, std::vector<float>& xy);

}  // namespace Orvex::GPU::FarVertices
