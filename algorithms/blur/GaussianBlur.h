#pragma once

#include "algorithms/blur/BoxBlurParams.h"
#include "algorithms/blur/GaussianBlurWorkspace.h"
#include "foundation/RectT.h"

// Gaussian blur of an 8-bit, 16-bit or float channel inside a rectangle, with separate horizontal and vertical
// sigmas: three passes of an extended box filter per axis (exact variance), run with running
// sums over 64 x 64 tiles. Runs of uniform tiles deeper than the filter reaches are written back
// as uniform tiles without being computed, so large flat masks stay cheap in time and memory.
//
// Samples outside the bounds rectangle are never read; beyond the work area the end samples
// repeat. 8-bit and 16-bit results are rounded half away from zero and, with clamp, limited to
// 0..255 or 0..65535 (else reduced to their low 8 or 16 bits); float results are limited to 0..1
// with clamp. Calling thread only (getData / setData may use the job pool).
// Source and destination may be the same channel. A cancel through the progress record ends the
// blur early (false); the destination then holds the tile columns already written.

namespace Orvex {
namespace DataStorage {

class DataChannel;
class ProgressData;

// destination = source blurred, inside output (clipped to bounds and to both channels). Both
// sigmas <= 0: the output rectangle is copied unless the channels are the same. Channels of
// different types or of other types do nothing (false); so does an empty clip (true).
bool gaussianBlur(const DataChannel& source, DataChannel& destination, float sigmaX, float sigmaY,
                  const IRect& output, const IRect& bounds, ProgressData* progress, bool clamp);

// The tiles (first and past-last column and row) that three box passes reach around output
// within bounds, at least one per axis; and the work rectangle they cover within bounds.
IRect blurWorkTiles(const IRect& output, const IRect& bounds, const BoxParams& x, const BoxParams& y);
IRect blurWorkRect(const IRect& tiles, const IRect& bounds);

// The two directions (8-bit, 16-bit or float source and destination) through a caller-made
// intermediate float channel (the work rectangle transposed; the work rectangle is the
// workspace's tile range clipped to the bounds; scratch: what it holds afterwards is not the
// first direction's result). weight (the source's type and size) multiplies
// each sample by weight / 255, weight / 65535 or the float weight; normalising (float, the
// destination's size) divides each result where its magnitude exceeds 1e-6: together an
// alpha-normalised blur. False when cancelled or when the channels do not fit.
bool blurChannelTwoPass(const DataChannel& source, DataChannel& destination, const DataChannel* weight,
                        const DataChannel* normalising, DataChannel& intermediate, const BoxParams& x,
                        const BoxParams& y, GaussianBlurWorkspace& workspace, const IRect& output,
                        const IRect& bounds, ProgressData* progress, bool clamp);

} // namespace DataStorage
} // namespace Orvex
