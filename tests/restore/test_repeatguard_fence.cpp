#include "restore/engines/core/detail/PatchSearch.h"
#include "restore/engines/core/detail/RepeatGuard.h"
#include "restore/engines/core/detail/SearchProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace Orvex::DataStorage;

namespace {

constexpr int kW = 48, kH = 40;
constexpr int kNear = 1;

// The photo's own pixels everywhere, all known, of a contrast that counts.
struct Photo
{
    std::vector<std::int32_t> sources = std::vector<std::int32_t>(kW * kH, -1);
    std::vector<std::uint8_t> content = std::vector<std::uint8_t>(kW * kH, 1);
    std::vector<float> contrast = std::vector<float>(kW * kH, std::log(10.0f + GrainTerm::kFloor));

    int shiftsOf(int tx, int ty, int reach, int step, int sx, int sy) const
    {
        RepeatGuard g;
        g.gather(sources.data(), content.data(), kW, kH, tx, ty, reach, step, kNear, contrast.data(),
                 GrainTerm::kFloor, 10);
        return g.otherShifts(sx, sy);
    }
};

struct Gathered
{
    const char* what;
    int tx, ty, reach, step;
};

const Gathered kGathered[] = {
    {"in the middle", 24, 20, 6, 2},
    {"at the top left corner", 2, 1, 9, 2},
    {"at the bottom right corner", 46, 39, 7, 1},
    {"reaching past every edge", 20, 18, 30, 3},
};

// The candidate whose photo pixel the probes copy; its own pixel lies beyond every reach above
// but the widest, whose count the copies add to.
constexpr int kSx = 47, kSy = 0;

// Whether gather() reads pixel (u, v): a copy of the candidate's photo pixel laid there alone adds
// a shift to the candidate's count exactly when it is read.
bool readAt(const Gathered& g, int u, int v)
{
    Photo p;
    const int before = p.shiftsOf(g.tx, g.ty, g.reach, g.step, kSx, kSy);
    p.sources[std::size_t(v) * kW + u] = kSy * kW + kSx;
    return p.shiftsOf(g.tx, g.ty, g.reach, g.step, kSx, kSy) != before;
}

// The copy's shift must differ from the one the candidate would show at the target.
bool telling(const Gathered& g, int u, int v)
{
    return std::max(std::abs(u - g.tx), std::abs(v - g.ty)) > kNear && !(u == kSx && v == kSy);
}

// A search run beside the fill notes span() before it gathers: every pixel the gather reads lies
// in it, so a paste that writes any of them is fenced off the search.
TEST(RepeatGuard, SpanHoldsEveryPixelTheGatherReads)
{
    for (const Gathered& g : kGathered) {
        const Orvex::IRect span = RepeatGuard::span(kW, kH, g.tx, g.ty, g.reach);
        EXPECT_TRUE(Orvex::IRect(0, 0, kW, kH).contains(span)) << g.what;
        int read = 0;
        for (int v = 0; v < kH; ++v)
            for (int u = 0; u < kW; ++u) {
                if (!telling(g, u, v) || !readAt(g, u, v))
                    continue;
                ++read;
                EXPECT_TRUE(span.contains(u, v)) << g.what << ": (" << u << ", " << v << ")";
            }
        EXPECT_GT(read, 0) << g.what;
    }
}

// A search run ahead whose window is narrower than the guard's reach: a paste writing a pixel the
// gather reads outside the window either stops the search before it gathers (written first) or
// makes its result stale (written after).
TEST(RepeatGuard, APasteOnTheGatheredPixelsBeyondTheWindowFencesASearchRunAhead)
{
    const Gathered g = kGathered[0];
    const Orvex::IRect window(g.tx - 2, g.ty - 2, g.tx + 3, g.ty + 3);
    const Orvex::IRect span = RepeatGuard::span(kW, kH, g.tx, g.ty, g.reach);
    int outside = 0;
    for (int v = 0; v < kH; ++v)
        for (int u = 0; u < kW; ++u) {
            if (window.contains(u, v) || !telling(g, u, v) || !readAt(g, u, v))
                continue;
            ++outside;
            const Orvex::IRect pasted(u, v, u + 1, v + 1);
            AheadSearch before;
            before.fences.push_back(pasted);
            ASSERT_TRUE(before.source.probe.read(window));
            EXPECT_FALSE(before.source.probe.read(span)) << "(" << u << ", " << v << ")";

            AheadSearch after;
            ASSERT_TRUE(after.source.probe.read(window));
            ASSERT_TRUE(after.source.probe.read(span));
            EXPECT_NE(after.fenceOff(pasted), AheadSearch::kClear) << "(" << u << ", " << v << ")";
        }
    EXPECT_GT(outside, 0);
}

} // namespace
