#pragma once
// The push of squared distances from one edge pixel's sub-pixel contour point (px, py): a straight
// run along a row or column, or a sweep over one quadrant, toward the target (xT, yT), keeping the
// smaller squared distance per pixel. Runs and columns end once the distance passes limit. The
// stroke's variant ends at any pixel whose mask shares a bit with stop (a quadrant ends wholly);
// the emboss variant updates edge pixels (mask 2) and narrows the quadrant at them.
//
// Plain loops over raw row-major buffers of one stride, no bounds checks: targets lie inside.

#include <cstdint>

namespace Orvex::Document {

void propagateSquaredDistance(float* distance, const uint8_t* mask, uint8_t stop, int x0, int y0, float px, float py,
                              int stride, int xT, int yT, float limit);
void propagateSquaredDistanceEdge(float* distance, const uint8_t* mask, int x0, int y0, float px, float py,
                                  int stride, int xT, int yT, float limit);

} // namespace Orvex::Document
