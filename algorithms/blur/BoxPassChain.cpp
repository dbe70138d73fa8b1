#include "algorithms/blur/BoxPassChain.h"

#include "foundation/CpuFeatures.h"

#include <xmmintrin.h>

#include <algorithm>
#include <atomic>

namespace Orvex {
namespace DataStorage {

namespace {

std::atomic<bool> chaining{true};

// Lines read in place from a channel's tiles are usually not cached: those a tile row further
// down are fetched while the step runs, so that they are there when it reaches them.
constexpr int kTileAhead = 64;

void prefetchTileRows(const LineRing& in, int first, int rows, int width)
{
    for (int k = 0; k < rows; ++k) {
        const int i = std::min(std::max(first + k, 0), in.validRows - 1);
        // Tiles deep inside a uniform run are not there.
        if (const float* tile = in.tiles[i >> 6]) {
            const char* line = reinterpret_cast<const char*>(tile + size_t(i & 63) * size_t(in.stride));
            for (int b = 0; b < width * int(sizeof(float)); b += 64)
                _mm_prefetch(line + b, _MM_HINT_T0);
        }
    }
}

// Rows first .. first + count - 1 of the lines, as LineRing::row gives them, walked through
// instead of each found on its own where none is clamped.
template <typename T>
void consecutiveRows(const LineRing& lines, int first, int count, T* out)
{
    if (first < 0 || first + count > lines.validRows) {
        for (int k = 0; k < count; ++k)
            out[k] = lines.row(first + k);
        return;
    }
    // Line by line, starting again at a tile's first line or at the ring's start.
    const size_t stride = size_t(lines.stride);
    if (lines.tiles) {
        float* line = const_cast<float*>(lines.tiles[first >> 6]) + size_t(first & 63) * stride;
        for (int k = 0, i = first; k < count; ++k, ++i, line += stride) {
            if (!(i & 63))
                line = const_cast<float*>(lines.tiles[i >> 6]);
            out[k] = line;
        }
        return;
    }
    const int mask = lines.ringRows >= lines.validRows ? -1 : lines.ringRows - 1;
    float* line = lines.base + size_t(first & mask) * stride;
    for (int k = 0, i = first; k < count; ++k, ++i, line += stride) {
        if (!(i & mask))
            line = lines.base;
        out[k] = line;
    }
}

} // namespace

void setBoxPassChaining(bool on) { chaining.store(on, std::memory_order_relaxed); }

bool boxPassChaining() { return chaining.load(std::memory_order_relaxed); }

int BoxPassChain::ringRows(const BoxParams& p, int rows)
{
    // Pass p + 1 reads back r + 1 rows from where it starts, pass p runs r + 1 rows ahead of
    // it, and the first step computes up to (n - 2) (r + 1) rows more than the others.
    const long long needed = (long long)stepRows(p) + (long long)p.passes * (p.radius + 1) + 1;
    long long pow2 = 1;
    while (pow2 < needed)
        pow2 *= 2;
    return pow2 < rows ? int(pow2) : std::max(rows, 1);
}

BoxChainStepFn selectBoxChainStep()
{
    if (!hasSSE())
        return nullptr;
    return cpuHasAVX() ? boxChainStep8 : boxChainStep4;
}

BoxPassChain::BoxPassChain(const BoxParams& p, int rows, int lanes, float* rings, float* sums, BoxBlurPassFn pass,
                           BoxChainStepFn step)
    : p_(p), rows_(rows), lanes_(lanes), sums_(sums), pass_(pass), step_(p.passes == 3 ? step : nullptr),
      done_(size_t(std::max(p.passes, 1)), 0),
      target_(done_.size(), 0)
{
    const int ring = ringRows(p, rows);
    for (int k = 0; k + 1 < p.passes; ++k)
        rings_.push_back(LineRing{rings + size_t(k) * size_t(ring) * 64, rows, ring, 64, 0});
}

void BoxPassChain::runPass(int p, const LineRing& in, const LineRing& out, int end)
{
    int& done = done_[size_t(p)];
    if (done >= end)
        return;
    float* sums = sums_ + 64 * p;
    if (done == 0)
        boxBlurInit(in, sums, p_, 0, (lanes_ + 3) & ~3);
    pass_(in, out, sums, p_, done, end, lanes_, p + 1 == p_.passes);
    done = end;
}

bool BoxPassChain::fusable(int q1) const
{
    const long long lag = p_.radius + 1, q0 = done_[2];
    return step_ && q0 > 0 && done_[1] == q0 + lag && done_[0] == q0 + 2 * lag && q1 + 2 * lag <= rows_;
}

bool BoxPassChain::windowOnly(int steps, int width) const
{
    return step_ == boxChainStep8 && boxChainWindowed(p_, steps) && (width & 7) == 0;
}

void BoxPassChain::fusedStep(const LineRing& in, const LineRing& out, int q0, int q1)
{
    // Pass 1 at row t, pass 2 at m = t - r - 1, pass 3 at q = m - r - 1.
    const int r = p_.radius, steps = q1 - q0, m0 = q0 + r + 1, t0 = m0 + r + 1;
    const LineRing &y1 = rings_[0], &y2 = rings_[1];
    BoxChainRows& p = chainRows_;
    p.c2 = y1.row(m0 + r - 1);
    p.c3 = y2.row(q0 + r - 1);
    consecutiveRows(in, t0 - 1 + r, steps + 1, p.a1);
    consecutiveRows(in, t0 - 1 - r, steps + 1, p.d1);
    const int width = (lanes_ + 3) & ~3;
    if (windowOnly(steps, width)) {
        const int last = std::max(steps - 2 * r - 2, 0);
        consecutiveRows(y1, m0 - 1 - r, 2 * r, p.d2);
        consecutiveRows(y2, q0 - 1 - r, 2 * r, p.d3);
        consecutiveRows(y1, t0 + last, steps - last, p.w1 + last);
        consecutiveRows(y2, m0 + last, steps - last, p.w2 + last);
    } else {
        consecutiveRows(y1, m0 - 1 - r, steps + 1, p.d2);
        consecutiveRows(y2, q0 - 1 - r, steps + 1, p.d3);
        consecutiveRows(y1, t0, steps, p.w1);
        consecutiveRows(y2, m0, steps, p.w2);
    }
    if (in.tiles)
        prefetchTileRows(in, t0 + r + kTileAhead, steps, width);
    step_(p, sums_, stage_, p_, steps, width, out.base + size_t(q0 - out.firstRow), size_t(out.stride));
    done_[0] = q1 + 2 * (r + 1);
    done_[1] = q1 + r + 1;
    done_[2] = q1;
}

void BoxPassChain::advance(const LineRing& in, const LineRing& out, int end)
{
    const int n = p_.passes, r = p_.radius;
    const int last = n - 1;
    const int step = stepRows(p_);
    for (int e = std::min(done_[size_t(last)] + step, end);; e = std::min(e + step, end)) {
        if (fusable(e)) {
            fusedStep(in, out, done_[2], e);
            if (e >= end)
                return;
            continue;
        }
        // Pass p up to the rows pass p + 1 reads (row e - 1 + r of its input) for its rows to e,
        // and one more: the fused step takes each pass's row of the step before.
        std::vector<int>& target = target_;
        target[size_t(last)] = e;
        for (int p = last - 1; p >= 0; --p)
            target[size_t(p)] = int(std::min<long long>((long long)target[size_t(p + 1)] + r + 1, rows_));
        for (int p = 0; p < n; ++p)
            runPass(p, p == 0 ? in : rings_[size_t(p - 1)], p == last ? out : rings_[size_t(p)], target[size_t(p)]);
        if (e >= end)
            return;
    }
}

} // namespace DataStorage
} // namespace Orvex
