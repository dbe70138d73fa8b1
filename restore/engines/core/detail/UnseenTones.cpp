/*
 * Measures how far the tones a source square would bring into the unfilled part of the target
 * stray from those of its matched part. One walk over the clipped square gathers the range, a
 * second adds up what lies outside it.
 */
#include "restore/engines/core/detail/UnseenTones.h"

#include "restore/engines/core/detail/PatchSearch.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace Orvex {
namespace DataStorage {

namespace {

struct ToneRange
{
    // The ends start crossed so that the first pixel sets both. Read untouched, they would charge
    // every tone at least 104 squared a channel, hence the check of any before beyond() is used.
    int lo[3] = {255, 255, 255};
    int hi[3] = {0, 0, 0};
    bool any = false;

    void take(const std::uint8_t* p)
    {
        for (int c = 0; c < 3; ++c) {
            lo[c] = std::min(lo[c], int(p[c]));
            hi[c] = std::max(hi[c], int(p[c]));
        }
        any = true;
    }

    long long beyond(const std::uint8_t* p) const
    {
        long long sum = 0;
        for (int c = 0; c < 3; ++c) {
            const int v = p[c];
            // With hi at 100, a value of 124 costs nothing and 130 costs 6 * 6 = 36.
            const int d = std::max({0, v - (hi[c] + kToneSlack), (lo[c] - kToneSlack) - v});
            sum += 1LL * d * d;
        }
        return sum;
    }
};

} // namespace

long long unseenTonePenalty(int P, int tx, int ty, int sx, int sy, const PatchField& f)
{
    const int w = f.width, h = f.height;
    // Clipped by the target's place alone: at tx = 2 and P = 4, k starts at -2 and the source
    // columns at sx - 2.
    const int i0 = std::max(-P, -ty), i1 = std::min(h - ty - 1, P);
    const int k0 = std::max(-P, -tx), k1 = std::min(w - tx - 1, P);
    ToneRange range;
    bool open = false;
    for (int i = i0; i <= i1; ++i)
        for (int k = k0; k <= k1; ++k) {
            const std::size_t t = std::size_t(ty + i) * w + (tx + k);
            if (f.known[t])
                range.take(f.image + (std::size_t(sy + i) * w + (sx + k)) * 3);
            else
                open = true;
        }
    if (!range.any || !open)
        return 0;
    long long sum = 0;
    for (int i = i0; i <= i1; ++i)
        for (int k = k0; k <= k1; ++k)
            if (!f.known[std::size_t(ty + i) * w + (tx + k)])
                sum += range.beyond(f.image + (std::size_t(sy + i) * w + (sx + k)) * 3);
    return sum;
}

} // namespace DataStorage
} // namespace Orvex
