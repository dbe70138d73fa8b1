#include "restore/engines/core/detail/ChainLimit.h"
#include "restore/engines/core/detail/SearchProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

using namespace Orvex::DataStorage;

namespace {

constexpr int kW = 16, kH = 8;
constexpr int kShown = 3;

// A field of photo pixels (depth 0) with one stack of copies in columns 2-4 (depth 2, all
// showing photo pixel `origin`), and one shallow copy in columns 10-12 (depth 1).
struct StackedField
{
    static constexpr std::int32_t origin = 7 * kW + 15;
    std::vector<std::uint8_t> depths = std::vector<std::uint8_t>(kW * kH, 0);
    std::vector<std::int32_t> sources = std::vector<std::int32_t>(kW * kH, -1);
    std::unique_ptr<std::atomic<std::uint16_t>[]> counts{new std::atomic<std::uint16_t>[kW * kH]()};

    StackedField()
    {
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const int p = y * kW + x;
                if (x >= 2 && x <= 4) {
                    depths[p] = 2;
                    sources[p] = origin;
                } else if (x >= 10 && x <= 12) {
                    depths[p] = 1;
                    sources[p] = 6 * kW + 15;
                }
            }
    }
    void setShown(int n) { counts[origin].store(std::uint16_t(n)); }
    ChainLimit limit(ChainLimit::Seen* seen = nullptr) const
    {
        ChainLimit c{depths.data(), sources.data(), counts.get(), kW, kH, 1, 1, kShown, 1};
        c.seen = seen;
        return c;
    }
};

// The pick of a search over two candidates: the one at (3, 4) in the stack matches better than
// the one at (11, 4), so it wins unless the rule rates it behind.
struct Pick
{
    int x = -1;
};
Pick pick(const ChainLimit& chain)
{
    const int cost[2] = {10, 20}, xs[2] = {3, 11};
    long long best = -1;
    Pick p;
    for (int i = 0; i < 2; ++i) {
        const long long c = cost[i] + (chain.deep(xs[i], 4) ? ChainLimit::kDeepCost : 0);
        if (best < 0 || c < best) {
            best = c;
            p.x = xs[i];
        }
    }
    return p;
}

// A search run ahead judged the stack's photo pixel; the fill's pastes elsewhere then changed how
// often that pixel is shown. Its pick may be kept only when the same search in turn judges alike.
TEST(ChainLimit, ASearchRunAheadHoldsOnlyWhileItsJudgedCountsStand)
{
    struct Case
    {
        int ahead, inTurn;
    } const cases[] = {{2, 2}, {2, 3}, {3, 2}, {3, 9}, {0, 1}, {9, 0}};
    for (const Case& c : cases) {
        StackedField f;
        f.setShown(c.ahead);
        ChainLimit::Seen seen;
        const Pick early = pick(f.limit(&seen));
        ASSERT_FALSE(seen.empty()) << c.ahead;
        f.setShown(c.inTurn);
        const Pick late = pick(f.limit());
        const bool holds = f.limit().holds(seen);
        EXPECT_EQ(holds, (c.ahead >= kShown) == (c.inTurn >= kShown)) << c.ahead << " -> " << c.inTurn;
        // A pick kept is the one the search in turn makes.
        if (holds)
            EXPECT_EQ(early.x, late.x) << c.ahead << " -> " << c.inTurn;
        EXPECT_EQ(early.x, c.ahead >= kShown ? 11 : 3);
        EXPECT_EQ(late.x, c.inTurn >= kShown ? 11 : 3);
    }
}

// Only counts behind a deep copy are judged: shallow copies and the photo's own pixels need no
// note, and a count noted twice in a row is noted once.
TEST(ChainLimit, NotesOnlyTheCountsItJudges)
{
    StackedField f;
    f.setShown(5);
    ChainLimit::Seen seen;
    const ChainLimit chain = f.limit(&seen);
    EXPECT_FALSE(chain.deep(11, 4));
    EXPECT_FALSE(chain.deep(7, 4));
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(chain.deep(3, 4));
    EXPECT_TRUE(chain.deep(3, 5));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, StackedField::origin);
    EXPECT_TRUE(seen[0].second);
    EXPECT_TRUE(f.limit().holds({}));
}

// A probe used again starts with no judged counts.
TEST(ChainLimit, AProbeResetForgetsTheCountsItJudged)
{
    SearchProbe probe;
    probe.counted.emplace_back(4, true);
    probe.reset(IRect());
    EXPECT_TRUE(probe.counted.empty());
}

} // namespace
