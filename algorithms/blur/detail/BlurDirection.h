#pragma once

#include "algorithms/blur/BoxBlurParams.h"
#include "foundation/PointT.h"
#include "foundation/RectT.h"

// One direction of the separable Gaussian blur: every column of the work rectangle is filtered
// by the box passes, one tile column (64 lanes) at a time, and written transposed, so that two
// directions blur both axes and bring the result back in the source orientation.
//
// Runs of uniform input tiles deeper than the passes reach are neither loaded nor computed and
// are written as uniform tiles. Calling thread only (getData and setData may use the job pool);
// the channels must not be resized meanwhile. A cancel seen through the progress record after a
// tile row of a pass ends the direction (false); the output then holds the columns written so far.

namespace Orvex {
namespace DataStorage {

class DataChannel;
class GaussianBlurWorkspace;
class ProgressData;

struct BlurDirectionArgs
{
    const DataChannel* input = nullptr;        // 8-bit for blurPass8to32f, float for the others
    const DataChannel* weight = nullptr;       // 8-bit, input coordinates: samples times weight / 255
    DataChannel* output = nullptr;             // float / 8-bit
    const DataChannel* normalising = nullptr;  // float, output coordinates: results divided by it
    BoxParams params;
    GaussianBlurWorkspace* workspace = nullptr;
    IRect work;          // input coordinates; columns are filtered over all its rows
    IPoint outOffset;    // input (x, y) lands at output (y - work.top + outOffset.x, x - work.left + outOffset.y)
    IRect outClip;       // output coordinates: only this part is written
    ProgressData* progress = nullptr;
    bool clamp = false;  // 8-bit results to 0..255, float results to 0..1
};

// 8-bit input into a float output (values on the 0..255 scale).
bool blurPass8to32f(const BlurDirectionArgs& args);
// Float input (0..255 scale) into an 8-bit output, rounded half away from zero.
bool blurPass32fTo8(const BlurDirectionArgs& args);
// Float input into a float output (any scale; clamp limits to 0..1); no weight.
bool blurPass32fTo32f(const BlurDirectionArgs& args);

} // namespace DataStorage
} // namespace Orvex
