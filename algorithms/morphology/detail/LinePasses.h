#pragma once

#include "algorithms/morphology/detail/MorphologyOps.h"

#include <vector>

namespace Orvex {
namespace DataStorage {

class ProgressData;

// Scratch arrays of one filter object, shared by all its directional passes: each pass resizes
// them at its start (contents kept, never cleared). One filter object runs one pass at a time.
template <typename T>
struct LineScratch
{
    std::vector<T> line;
    std::vector<T> block;
};

// Running maximum (Op = fmax<T>) or minimum (fmin<T>) along straight lines of a single-channel
// buffer (width x height, row stride = width): every sample (x, y) becomes Op over the in-buffer
// samples (x + k*dx, y + k*dy), k = -r ... r, with van Herk/Gil-Werman blocks, so the cost per
// sample does not depend on r. The pass is named after its step (dx, dy), m meaning minus.
//
// Source and destination may be the same buffer. r = 0 leaves the samples as they are. With NaN
// the result depends on where the block pivots fall (see fmax/fmin); without NaN it is the plain
// maximum or minimum of the clipped window.
//
// Progress (may be null): one nested sub-stage per pass with one step per line; the cancel flag is
// read after every line and stops the pass there. A failed scratch resize throws std::bad_alloc
// before anything is written.
#define ORVEX_LINE_PASS(name)                                                                   \
    template <typename T, MorphologyOp<T> Op>                                                   \
    void name(LineScratch<T>& scratch, int width, int height, const T* source, int r, T* destination, \
              ProgressData* progress);
ORVEX_LINE_PASS(linePass_1_0)
ORVEX_LINE_PASS(linePass_0_1)
ORVEX_LINE_PASS(linePass_1_1)
ORVEX_LINE_PASS(linePass_m1_1)
ORVEX_LINE_PASS(linePass_2_1)
ORVEX_LINE_PASS(linePass_1_2)
ORVEX_LINE_PASS(linePass_2_m1)
ORVEX_LINE_PASS(linePass_1_m2)
ORVEX_LINE_PASS(linePass_4_1)
ORVEX_LINE_PASS(linePass_1_4)
ORVEX_LINE_PASS(linePass_4_m1)
ORVEX_LINE_PASS(linePass_1_m4)
#undef ORVEX_LINE_PASS

// Lines (progress steps) of the pass along (dx, dy) over a width x height buffer.
int linePassLineCount(int dx, int dy, int width, int height);

} // namespace DataStorage
} // namespace Orvex
