#include "algorithms/blur/BoxPassChain.h"

#include <algorithm>
#include <atomic>

namespace Orvex {
namespace DataStorage {

namespace {

std::atomic<bool> chaining{true};

} // namespace

void setBoxPassChaining(bool on) { chaining.store(on, std::memory_order_relaxed); }

bool boxPassChaining() { return chaining.load(std::memory_order_relaxed); }

int BoxPassChain::ringRows(const BoxParams& p, int rows)
{
    // Pass p + 1 reads back r + 1 rows from where it starts, pass p runs r rows ahead of it,
    // and the first step computes up to (n - 2) r rows more than the others.
    const long long needed = (long long)kStepRows + (long long)p.passes * p.radius + 1;
    long long pow2 = 1;
    while (pow2 < needed)
        pow2 *= 2;
    return pow2 < rows ? int(pow2) : std::max(rows, 1);
}

BoxPassChain::BoxPassChain(const BoxParams& p, int rows, int lanes, float* rings, float* sums, BoxBlurPassFn pass)
    : p_(p), rows_(rows), lanes_(lanes), sums_(sums), pass_(pass), done_(size_t(std::max(p.passes, 1)), 0),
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

void BoxPassChain::advance(const LineRing& in, const LineRing& out, int end)
{
    const int n = p_.passes, r = p_.radius;
    const int last = n - 1;
    for (int e = std::min(done_[size_t(last)] + kStepRows, end);; e = std::min(e + kStepRows, end)) {
        // Pass p up to the rows pass p + 1 reads (row e - 1 + r of its input) for its rows to e.
        std::vector<int>& target = target_;
        target[size_t(last)] = e;
        for (int p = last - 1; p >= 0; --p)
            target[size_t(p)] = int(std::min<long long>((long long)target[size_t(p + 1)] + r, rows_));
        for (int p = 0; p < n; ++p)
            runPass(p, p == 0 ? in : rings_[size_t(p - 1)], p == last ? out : rings_[size_t(p)], target[size_t(p)]);
        if (e >= end)
            return;
    }
}

} // namespace DataStorage
} // namespace Orvex
