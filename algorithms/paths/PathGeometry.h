#pragma once
// Helpers of the path geometry that work on painter paths and segments: mapping
// a QPainterPath through a 3 x 3 transform (text on a path maps glyph outlines
// with it) and the crossing counters of the inside test of VPath::Contains.
// Pure functions, any thread.

#include "foundation/AffineTransform.h"
#include "foundation/PointT.h"

#include <QPainterPath>

namespace Orvex {
namespace DataStorage {

// target = source mapped through m. The identity copies and a pure translation
// translates the source (fill rule included); any other transform appends the
// mapped elements to target, which keeps its own fill rule (the caller prepares
// it).
void mapPainterPath(QPainterPath& target, const QPainterPath& source, const tAffineTransform<double>& m);

// Signed crossing of edge a -> b with the ray from q towards negative x: +1 for
// an edge running towards larger y, -1 towards smaller y, 0 when it misses
// (half-open in y, horizontal edges 0).
int countEdgeCrossing(const DPoint& a, const DPoint& b, const DPoint& q);
// The same for a cubic, by subdivision down to pieces under 0.001 or 32 levels.
int countCubicCrossings(const DPoint& p0, const DPoint& p1, const DPoint& p2, const DPoint& p3, const DPoint& q,
                        int depth = 0);

} // namespace DataStorage
} // namespace Orvex
