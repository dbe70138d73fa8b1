#pragma once

#include "foundation/PointT.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The pieces of the line restorer (PentimoreLine.h) that work on its buffers: the rasterised
// stroke, the source search along that path, the refinement of a coarse match, the pasting of one
// square and the box reduction that keeps the coarse level in step.
//
// Buffers are plain row-major byte arrays: masks one byte a pixel (0 unknown, non-zero known),
// images three bytes a pixel (R, G, B), rows back to back. Squares are of half-size R (side
// 2R + 1); a square's pixels outside the buffer are read and marked at the nearest buffer pixel.
// Sums of squared RGB differences are 32-bit and stop early: before each column of the square a
// candidate whose partial sum already reaches the best is dropped. On equal sums the first
// candidate in search order wins, so results are deterministic.
//
// The functions keep nothing and touch only the buffers they are given; any thread, one set of
// buffers per thread. No failure beyond std::bad_alloc.

namespace Orvex {
namespace DataStorage {

class GridGraphCut;

// Stroke vertices into a path of 8-connected points: each segment from the last point so far to
// the next vertex, stepping along the longer axis and rounding the other (vertices equal to the
// last point add nothing). False, with path emptied, when the path would hold more than maxPoints.
bool rasterizeLineStroke(const std::vector<IPoint>& stroke, std::vector<IPoint>& path, std::size_t maxPoints);

// Sides of a buffer that lie on the image's edge.
constexpr unsigned kLineEdgeTop = 1, kLineEdgeBottom = 2, kLineEdgeLeft = 4, kLineEdgeRight = 8;
constexpr unsigned kAllLineEdges = 15;

// The best source centre for target t (buffer coordinates): candidates within c of every known
// path point (path in image coordinates, origin the buffer's corner), each square fully inside
// the buffer and fully known, rated on the target's known pixels. When there is none and some
// sides of the buffer lie on the image's edge (imageEdges), the search is repeated with squares
// allowed to cross those sides (pixels beyond read at the edge). (-1, -1) when none.
IPoint lineSearchAlongPath(const IPoint& t, int c, int Rs, const std::uint8_t* mask, const std::uint8_t* image,
                           const std::vector<IPoint>& path, const IPoint& origin, int width, int height,
                           unsigned imageEdges = 0);

// The mean squared difference (per channel sample) between the square of half-size Rs around q
// and the target's square over the target's known pixels, both clamped into the buffer, with
// planeOut less the plane (level and slope, each channel) that fits that difference best, as
// lineMatchPatchToKnown takes it out; -1 when the target's square holds no known pixel.
double lineSourceError(const IPoint& t, const IPoint& q, int Rs, const std::uint8_t* mask, const std::uint8_t* image,
                       int width, int height, bool planeOut = false);

// The best full-resolution centre within r0 of (s * coarse.x, s * coarse.y), squares of half-size
// R clamped at the buffer edges and fully known. (-1, -1) when none.
IPoint lineRefineMatch(int r0, int s, const IPoint& coarse, int R, const IPoint& t, const std::uint8_t* mask,
                       const std::uint8_t* image, int width, int height);

// Whether the square of half-size R around t holds a known (non-zero) pixel of the buffer.
bool lineSquareHoldsKnown(int width, int height, const IPoint& t, int R, const std::uint8_t* known);

// Fits the patch, laid on the square of half-size R around t, to the known pixels it covers
// (known: non-zero mask bytes, image size width x height): each known pixel's patch value becomes
// the image's, and the unknown pixels get the membrane of those differences (harmonic inside the
// buffer's part of the square, free at its sides), so the patch brings its texture and the
// surrounding image its level. The unknown pixels keep the patch's detail as far as it follows
// the image's where both are known, and its grain (the detail less half its local mean) up to that
// of the known pixels around them (1.5 times its root mean square) in any case, unless the
// patch's detail plainly runs against the image's or the image's is a faint noise of single
// pixels (which no source foretells). Nothing changes when the square holds no known pixel.
// Returns how far the copy may stand as it is: 1 when the patch differs from the known pixels by
// no more than a plane (level and slope), down to 0 as the rest reaches 6 levels (root mean
// square); 0 when the square holds no known pixel.
float lineMatchPatchToKnown(int width, int height, const IPoint& t, int R, std::uint8_t* patch,
                            const std::uint8_t* image, const std::uint8_t* known);

// Copies the square around source q into patch ((2R + 1)^2 pixels), marks the target square known
// in mask, fits the patch to the pixels the cut holds known (lineMatchPatchToKnown), and lets cut
// (whose image is image and whose patch is patch) join it at t. Pixels the cut still holds unknown
// get the patch's colour first, so the seam never depends on what they held (the defect); those
// pixels get the fit's trust in trust (width x height, when given). ground, when given, is the
// known set the patch is fitted to and trusted against in place of the cut's (which counts the
// squares pasted before as known), when the square holds any pixel of it; a square that holds
// none is fitted to the cut's and trusted only as far as its mean keeps to the ground met above
// and below it. Either way a copy stands no better than the least trusted pasted pixel of the
// source square it was copied from.
void placeLinePatch(int width, int height, const IPoint& t, int R, std::uint8_t* patch, std::uint8_t* image,
                    std::uint8_t* mask, const IPoint& q, GridGraphCut& cut, float* trust = nullptr,
                    const std::uint8_t* ground = nullptr);

// Recomputes the coarse pixels whose boxes meet the fine rectangle (left, top, right, bottom, all
// inclusive): each coarse sample the rounded mean of the known pixels of its box of side about s
// (of the whole box when none is known: unknown pixels hold the defect, not texture), the coarse
// mask 1 where at least half the box is known.
void lineBoxDownsample(int s, int left, int top, int right, int bottom, std::uint8_t* coarseImage,
                       std::uint8_t* coarseMask, int coarseWidth, int coarseHeight, const std::uint8_t* image,
                       const std::uint8_t* mask, int width, int height);

} // namespace DataStorage
} // namespace Orvex
