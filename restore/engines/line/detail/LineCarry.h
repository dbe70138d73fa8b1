#pragma once

#include <cstdint>

// Structures that cross the rebuilt pixels of a line call (an edge, a strand of fur, a twig)
// carried across them. The copied squares come from beside the defect, shifted across it, and
// keep a strand only where it happens to run along that shift; elsewhere the level under them is
// smooth and the strand stops at the defect's rim. For every rebuilt pixel the known image is
// read along 16 directions, both ways: from the first known pixel on each side (past at most 12
// pixels and a rim of up to 8 still unknown ones right before it; a way past still unknown pixels
// more than twice as long as the shortest runs along the mark, not across it, and is not read) up
// to 3 known pixels further.
// Where a straight line fits those samples closely (a strand runs on unchanged along the
// direction, or a ramp), the line's value at the pixel continues it, its luminance moved to that
// of the nearest known pixels on the two sides, interpolated between them; across a wide gap a
// parabola through samples reaching further takes the line's place where the tone clearly bends
// along the direction (a ground fading away from the defect on both sides). The directions are
// weighed by how well they fit, a longer way across the gap than the shortest one counting against
// a direction, and across a wide gap also
// sides that slope opposite ways across it (it cuts a narrow valley or streak at a slant and
// leaps its floor); the pixel's smooth part (its
// Gaussian mean over the rebuilt pixels) gives way to that estimate, by up to half across a thin
// gap and up to 0.9 across a wide one, as far as the best direction stands out from the median
// one; its finer part, the copy's grain, stays. What the copies around the pixel already hold of
// the structure the estimate brings (an edge copied where it lies) is not laid again: added on
// top, the edge would show twice. A copy trusted by half or more (trust as lineLevelRebuilt takes
// it) stands as it is, and so does a pixel that no direction reaches from both sides.
//
// Buffers: row-major, width x height; image three bytes a pixel (R, G, B); role one byte a pixel:
// 0 known (read), 1 rebuilt (changed), anything else unknown (neither read nor changed); trust
// one float a pixel, read at rebuilt pixels (none: 0 everywhere). Plain values on the calling
// thread; no failure beyond std::bad_alloc.

namespace Orvex {
namespace DataStorage {

void lineCarryStructure(int width, int height, std::uint8_t* image, const std::uint8_t* role,
                        const float* trust = nullptr);

} // namespace DataStorage
} // namespace Orvex
