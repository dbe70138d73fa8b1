#pragma once

#include "algorithms/blur/BoxBlurParams.h"

#include <cstddef>

// One step of three box passes in step (BoxPassChain) with the running sums and the carried
// lines of all three in registers: for k < steps, pass 1 row t + k, pass 2 row t + k - r - 1 and
// pass 3 row t + k - 2r - 2, each computed as the pass functions compute it (sum + (J (a - b) +
// G (c - d)), no fused multiply-add). Each pass's a is the running sum of the pass before as the
// step before left it. Pass 1's and pass 2's rows go to their rings, pass 3's to a staging block
// of steps lines of 64 floats, then transposed into the output.

namespace Orvex {
namespace DataStorage {

// Most rows per step: what a step costs besides its rows (sums, windows, calls) spread over twice
// as many rows as 16 where the rings are not walked row by row (BoxPassChain::stepRows).
constexpr int kChainStepRows = 32;

// The lines of one step. Pass p reads rows j + r (a) and j - r (d) going down, and rows
// j + r - 1 (c) and j - r - 1 (b), which are the a and d of the row before: entry 0 of a1 and
// of each d is the row before the step's first, entry k + 1 step k's. Pass 2's a is pass 1's
// row of the step before, pass 3's pass 2's; c2 and c3 are those of the first step.
struct BoxChainRows
{
    const float* c2;
    const float* c3;
    const float* a1[kChainStepRows + 1];
    const float* d1[kChainStepRows + 1];
    const float* d2[kChainStepRows + 1];
    const float* d3[kChainStepRows + 1];
    float* w1[kChainStepRows];  // pass 1's rows
    float* w2[kChainStepRows];  // pass 2's rows
};

// Whether boxChainStep8 keeps passes 1 and 2 in registers down a step of this many rows (radius 1
// and 2; the windows start from rows of the d arrays): over whole groups of eight lanes it then
// reads only entries [0, 2r) of d2 and d3 and writes only the last 2r + 2 entries of w1 and w2,
// which are all that need to be filled.
inline bool boxChainWindowed(const BoxParams& p, int steps)
{
    return p.radius <= 2 && steps >= 2 * p.radius - 1;
}

// sums: three groups of 64 (one per pass); stage: steps lines of 64; lanes up to width (a
// multiple of 4, at most 64) are computed, and pass 3's rows stored into out as
// storeStageTransposed does. The four-lane form needs 16-byte aligned lines.
void boxChainStep4(const BoxChainRows& rows, float* sums, float* stage, const BoxParams& p, int steps, int width,
                   float* out, size_t stride);
void boxChainStep8(const BoxChainRows& rows, float* sums, float* stage, const BoxParams& p, int steps, int width,
                   float* out, size_t stride);

// Lanes [lane, width) of boxChainStep4 (lane a multiple of 4): the tail of the wider form.
void boxChainLanes4(const BoxChainRows& rows, float* sums, float* stage, const BoxParams& p, int steps, int lane,
                    int width);

using BoxChainStepFn = void (*)(const BoxChainRows&, float*, float*, const BoxParams&, int, int, float*, size_t);

// Lanes [0, width) of steps staged lines into columns: line k's lane l to out[l * stride + k].
void storeStageTransposed(const float* stage, int steps, int width, float* out, size_t stride);

// boxChainStep8 with AVX, boxChainStep4 with SSE2 only, none (the passes one by one) without.
BoxChainStepFn selectBoxChainStep();

} // namespace DataStorage
} // namespace Orvex
