#pragma once

#include "algorithms/blur/BoxBlurPass.h"
#include "algorithms/blur/detail/BoxChainStep.h"

#include <vector>

// The n box passes of one column of lines run in step: pass p follows pass p - 1 at r + 1 rows,
// through rings only as deep as the rows still to be read, so that each line a pass reads was
// written a few rows before and is still in the L1 cache. Every pass computes the same rows with
// the same pass function from the same lines as when the passes run one after the other over
// the whole column (rows clamped, sums started at row 0): the values are those, bit for bit; only
// the order in which rows are computed differs.
//
// One column at a time; the caller owns the rings and the sums.

namespace Orvex {
namespace DataStorage {

class BoxPassChain
{
public:
    // Most last-pass rows computed per step of the chain.
    static constexpr int kStepRows = kChainStepRows;
    // Rows per step: all of them where the step keeps passes 1 and 2 in registers (radius 1 and
    // 2), half where it goes through the rings, which longer steps would make too deep for the
    // L1 cache.
    static int stepRows(const BoxParams& p) { return p.radius <= 2 ? kStepRows : kStepRows / 2; }

    // Lines each of the n - 1 rings between the passes needs for a column of `rows` lines.
    static int ringRows(const BoxParams& p, int rows);

    // rings: (p.passes - 1) * ringRows(p, rows) lines of 64 floats, 16-byte aligned; sums:
    // p.passes * 64 floats, 16-byte aligned. lanes: the column's width (at most 64). step: the
    // three passes of a step at once (a form of selectBoxChainStep()), or null: pass after pass.
    BoxPassChain(const BoxParams& p, int rows, int lanes, float* rings, float* sums, BoxBlurPassFn pass,
                 BoxChainStepFn step);

    // The last pass's rows from where the previous call ended (row 0 at first) to end, into out
    // (transposed as the pass functions store it); the earlier passes as far as those rows read.
    // in: the first pass's lines, rows up to end + n (r + 1) present.
    void advance(const LineRing& in, const LineRing& out, int end);

private:
    void runPass(int p, const LineRing& in, const LineRing& out, int end);
    // Three passes in registers for last-pass rows [q0, q1): every pass started and r + 1 rows
    // behind the one before, pass 1 clear of the column's end.
    bool fusable(int q1) const;
    void fusedStep(const LineRing& in, const LineRing& out, int q0, int q1);
    // Whether the step of this many rows and lanes keeps passes 1 and 2 in registers all along
    // (the AVX step at radius 1 and 2 over whole groups of eight lanes): then only the rings' rows
    // at the step's two ends are looked up.
    bool windowOnly(int steps, int width) const;

    BoxParams p_;
    int rows_ = 0;
    int lanes_ = 0;
    float* sums_ = nullptr;
    BoxBlurPassFn pass_ = nullptr;
    BoxChainStepFn step_ = nullptr;
    BoxChainRows chainRows_;
    alignas(64) float stage_[kStepRows * 64];
    std::vector<LineRing> rings_;  // pass p's output, p = 0 .. n - 2
    std::vector<int> done_;        // rows computed per pass
    std::vector<int> target_;      // rows each pass computes in the current step
};

// Test and benchmark seam: off, the blur runs each pass over a tile row before the next, as for
// boxes too wide to chain (the same values). For blurs that start after the call.
void setBoxPassChaining(bool on);
bool boxPassChaining();

} // namespace DataStorage
} // namespace Orvex
