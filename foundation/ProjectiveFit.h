#pragma once

#include "foundation/AffineTransform.h"
#include "foundation/DRect.h"

// Planar projective geometry on top of the QR solver.

namespace Orvex {

// The projective transform carrying src[i] onto dst[i] (i = 0..3), in the element layout of
// tAffineTransform. False for a degenerate configuration (repeated points, three points of src
// or of dst on one line, up to a relative tolerance); out is then left untouched.
bool solveProjective(tAffineTransform<double>& out, const DPoint dst[4], const DPoint src[4]);

// True unless some edge has the two other corners strictly on opposite sides; zero cross
// products never fail the test.
bool isConvexQuad(const DPoint& p0, const DPoint& p1, const DPoint& p2, const DPoint& p3);
inline bool isConvexQuad(const DPoint p[4]) { return isConvexQuad(p[0], p[1], p[2], p[3]); }

// Bounds of T(source) clipped to clip, found without mapping points that T sends through
// infinity: clip is carried back by inverse (T's inverse), intersected with source there, and the
// polygon's vertices are mapped by T. Right and bottom are exclusive. On failure out is
// (0, 0, 0, 0) and a critical message is logged ("ProjectedAABB not Convex\n" when the clip's
// preimage is not convex, "ProjectedAABB ABBB isEmpty\n" when nothing overlaps).
void ProjectedAABB(const tAffineTransform<double>& t, const tAffineTransform<double>& inverse, const DRect& source,
                   const DRect& clip, DRect& out);

} // namespace Orvex
