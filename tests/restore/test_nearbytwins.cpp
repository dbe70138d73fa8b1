// The repeat passes' count of near twins: hand-made cases of a source near the candidate, at
// its edge, beyond it and continuing the judged copy; then random neighbourhoods of every size
// against a count over the targets themselves, in the scalar and the SSE2 form.

#include "restore/engines/core_v3/detail/NearbyTwins.h"
#include "simd/SimdLevel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

using namespace Orvex::ns_Pentimore_v3;

namespace {

struct Target
{
    int dx, dy; // from the judged target
    int sx, sy; // the pixel it copies
};

// The twins of c among the targets, straight from what a twin is.
int twinsOf(const std::vector<Target>& targets, int cx, int cy)
{
    int n = 0;
    for (const Target& o : targets) {
        const bool near = std::max(std::abs(o.sx - cx), std::abs(o.sy - cy)) <= 1;
        const bool continues = o.sx - cx == o.dx && o.sy - cy == o.dy;
        n += near && !continues;
    }
    return n;
}

std::vector<NearbyTwinsFunction> forms()
{
    std::vector<NearbyTwinsFunction> f{&nearbyTwinsScalar};
    if (Orvex::DataStorage::simdLevel() >= 1)
        f.push_back(&nearbyTwinsSSE2);
    return f;
}

NearbyTwins gathered(const std::vector<Target>& targets, NearbyTwinsFunction form)
{
    NearbyTwins twins(form);
    for (const Target& o : targets)
        twins.add(o.sx, o.sy, o.dx, o.dy);
    return twins;
}

TEST(NearbyTwins, HandMadeCases)
{
    struct Case
    {
        Target target;
        int cx, cy, want;
    } const cases[] = {
        {{1, 0, 100, 50}, 100, 50, 1},  // the same source, not continued
        {{1, 0, 101, 50}, 100, 50, 0},  // continues the judged copy of c
        {{-1, -1, 99, 49}, 100, 50, 0}, // continues along the diagonal
        {{2, 3, 101, 51}, 100, 50, 1},  // a corner of the 3 x 3 box
        {{2, 3, 102, 50}, 100, 50, 0},  // just beyond it across
        {{2, 3, 100, 48}, 100, 50, 0},  // just beyond it down
        {{0, 1, 99, 51}, 100, 50, 1},   // beside, offset elsewhere
        {{4, 4, 104, 54}, 100, 50, 0},  // continues from four pixels on
    };
    // Each case five times over, so that the four lanes and the tail both judge it.
    constexpr int kRepeats = 5;
    for (NearbyTwinsFunction form : forms())
        for (const Case& c : cases) {
            const NearbyTwins twins = gathered(std::vector<Target>(kRepeats, c.target), form);
            EXPECT_EQ(twins.count(c.cx, c.cy), kRepeats * c.want)
                << c.target.sx << "," << c.target.sy << " d " << c.target.dx << "," << c.target.dy;
        }
}

TEST(NearbyTwins, NoTargetsNoTwins)
{
    for (NearbyTwinsFunction form : forms()) {
        NearbyTwins twins(form);
        EXPECT_EQ(twins.count(0, 0), 0);
        twins.add(5, 5, 1, 0);
        twins.clear();
        EXPECT_EQ(twins.size(), 0);
        EXPECT_EQ(twins.count(5, 5), 0); // the cleared source counts no more
    }
}

TEST(NearbyTwins, RandomNeighbourhoodsMatchTheTargets)
{
    std::mt19937 rng(17);
    for (NearbyTwinsFunction form : forms())
        for (int size = 0; size <= 80; ++size) {
            // Sources clustered in a small area, as the fronts lay them, so that many candidates
            // find twins and some continue them.
            std::vector<Target> targets;
            const int baseX = 200 + int(rng() % 50), baseY = 300 + int(rng() % 50);
            for (int i = 0; i < size; ++i)
                targets.push_back({int(rng() % 9) - 4, int(rng() % 9) - 4, baseX + int(rng() % 7),
                                   baseY + int(rng() % 7)});
            const NearbyTwins twins = gathered(targets, form);
            for (int cy = baseY - 3; cy <= baseY + 9; ++cy)
                for (int cx = baseX - 3; cx <= baseX + 9; ++cx)
                    ASSERT_EQ(twins.count(cx, cy), twinsOf(targets, cx, cy)) << size << " at " << cx << "," << cy;
        }
}

TEST(NearbyTwins, FormsAgreeOnEveryLength)
{
    if (Orvex::DataStorage::simdLevel() < 1)
        GTEST_SKIP() << "no SSE2";
    std::mt19937 rng(5);
    for (int n = 0; n <= 23; ++n) {
        std::vector<std::int32_t> sx(std::size_t(n) + 1), sy(sx.size()), px(sx.size()), py(sx.size());
        for (std::size_t i = 0; i < sx.size(); ++i) {
            sx[i] = int(rng() % 5);
            sy[i] = int(rng() % 5);
            px[i] = int(rng() % 5);
            py[i] = int(rng() % 5);
        }
        // Unaligned rows.
        for (int cy = -1; cy <= 5; ++cy)
            for (int cx = -1; cx <= 5; ++cx)
                ASSERT_EQ(nearbyTwinsSSE2(sx.data() + 1, sy.data() + 1, px.data() + 1, py.data() + 1, n, cx, cy),
                          nearbyTwinsScalar(sx.data() + 1, sy.data() + 1, px.data() + 1, py.data() + 1, n, cx, cy))
                    << n << " at " << cx << "," << cy;
    }
}

} // namespace
