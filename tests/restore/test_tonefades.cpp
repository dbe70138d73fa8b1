// The tone guide's fades: block tones of a soft edge around a round hole of blocks, the hole first
// solved as a membrane, then continued along the edge's level lines. The truth is the edge's own
// formula at each block's centre; the membrane alone lies far from it, so the cases tell.

#include "restore/engines/core_v3/detail/ToneFades.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using namespace Orvex;
using namespace Orvex::ns_Pentimore_v3;

namespace {

constexpr int kBlock = 8, kAcross = 60, kDown = 50, kCx = 30, kCy = 25;

struct FadeCase
{
    const char* name;
    double degrees; // of the way across the edge, from the x axis
    double sigma;   // blocks
    int radius;     // blocks
};

void PrintTo(const FadeCase& c, std::ostream* os) { *os << c.name; }

bool inHole(const FadeCase& c, int bx, int by)
{
    const int dx = bx - kCx, dy = by - kCy;
    return dx * dx + dy * dy <= c.radius * c.radius;
}

// Grey level of the soft edge at block (bx, by): 60 on one side, 200 on the other.
double edgeAt(const FadeCase& c, int bx, int by)
{
    const double a = c.degrees * M_PI / 180.0;
    const double across = (bx - kCx) * std::cos(a) + (by - kCy) * std::sin(a);
    return 60.0 + 70.0 * (1.0 + std::erf(across / (c.sigma * std::sqrt(2.0))));
}

struct Blocks
{
    std::vector<std::uint32_t> counts;
    DataStorage::MembraneValues tone[3];
    std::vector<std::uint8_t> onLine;

    // value(bx, by) at every known block (channel k offset by 5 k), the hole a membrane.
    template <typename Value, typename Hole>
    Blocks(const Value& value, const Hole& hole)
        : counts(std::size_t(kAcross) * kDown), onLine(counts.size(), 0)
    {
        DataStorage::MembraneMask unknown(kAcross, kDown);
        for (int k = 0; k < 3; ++k)
            tone[k].resize(kAcross, kDown);
        for (int by = 0; by < kDown; ++by)
            for (int bx = 0; bx < kAcross; ++bx) {
                const std::size_t i = std::size_t(by) * kAcross + bx;
                const bool h = hole(bx, by);
                counts[i] = h ? 0 : kBlock * kBlock;
                unknown.data()[i] = h ? 1 : 0;
                for (int k = 0; k < 3; ++k)
                    tone[k].data()[i] = h ? 0.0f : float(value(bx, by) + 5.0 * k);
            }
        for (int k = 0; k < 3; ++k)
            DataStorage::membraneFill(tone[k], unknown);
    }

    float at(int k, int bx, int by) const { return tone[k].data()[std::size_t(by) * kAcross + bx]; }
};

// The largest error of the hole's blocks against the edge's formula, over the three channels.
double worstError(const Blocks& b, const FadeCase& c)
{
    double worst = 0.0;
    for (int by = 0; by < kDown; ++by)
        for (int bx = 0; bx < kAcross; ++bx)
            if (inHole(c, bx, by))
                for (int k = 0; k < 3; ++k)
                    worst = std::max(worst, std::abs(b.at(k, bx, by) - (edgeAt(c, bx, by) + 5.0 * k)));
    return worst;
}

class ToneFadesAcrossAHole : public ::testing::TestWithParam<FadeCase>
{
};

TEST_P(ToneFadesAcrossAHole, HoleBlocksFollowTheLevelLines)
{
    const FadeCase& c = GetParam();
    Blocks b([&c](int x, int y) { return edgeAt(c, x, y); }, [&c](int x, int y) { return inHole(c, x, y); });
    ASSERT_GT(worstError(b, c), 15.0) << "the membrane alone already keeps this fade";
    std::vector<float> sure;
    continueToneFades(b.counts, kBlock, kAcross, kDown, b.onLine, b.tone, sure);
    // The rays' ends lie on the level line (at a slant read between block centres, which a
    // curved profile misses by a little); beside the rim, where the hole reaches far along the
    // level line and little across it, some of the membrane stays.
    EXPECT_LT(worstError(b, c), 4.0);
    ASSERT_EQ(sure.size(), b.counts.size());
    EXPECT_GT(sure[std::size_t(kCy) * kAcross + kCx], 0.9f);
    for (std::size_t i = 0; i < sure.size(); ++i) {
        if (b.counts[i] != 0) {
            EXPECT_EQ(sure[i], 0.0f) << "known block " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Edges, ToneFadesAcrossAHole,
                         ::testing::Values(FadeCase{"Level", 90.0, 5.0, 20}, FadeCase{"Upright", 0.0, 4.0, 18},
                                           FadeCase{"Slant", 30.0, 5.0, 20}, FadeCase{"Steep", 65.0, 3.0, 16}),
                         [](const ::testing::TestParamInfo<FadeCase>& i) { return std::string(i.param.name); });

// Grain that steps every way around the hole, and a hole on a run of ToneLines: the membrane's
// tones stay as they were, bit for bit.
TEST(ToneFades, IncoherentRimsAndRunsKeepTheMembrane)
{
    const FadeCase c{"Grain", 90.0, 5.0, 20};
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> grain(60.0, 200.0);
    std::vector<double> noise(std::size_t(kAcross) * kDown);
    for (double& v : noise)
        v = grain(rng);
    Blocks b([&](int x, int y) { return noise[std::size_t(y) * kAcross + x]; },
             [&c](int x, int y) { return inHole(c, x, y); });
    const Blocks before = b;
    std::vector<float> sure;
    continueToneFades(b.counts, kBlock, kAcross, kDown, b.onLine, b.tone, sure);
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(std::equal(b.tone[k].data(), b.tone[k].data() + b.counts.size(), before.tone[k].data()));
    EXPECT_TRUE(std::all_of(sure.begin(), sure.end(), [](float v) { return v == 0.0f; }));

    // A fade, but every hole block on a run: the runs' tones stand.
    Blocks runs([&c](int x, int y) { return edgeAt(c, x, y); }, [&c](int x, int y) { return inHole(c, x, y); });
    for (std::size_t i = 0; i < runs.counts.size(); ++i)
        runs.onLine[i] = runs.counts[i] == 0;
    const Blocks kept = runs;
    continueToneFades(runs.counts, kBlock, kAcross, kDown, runs.onLine, runs.tone, sure);
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(std::equal(runs.tone[k].data(), runs.tone[k].data() + runs.counts.size(), kept.tone[k].data()));
}

// Ends that disagree are no level line: a hole whose rim is dark on the left and light on the
// right but fades top to bottom between them (two grounds meeting in the hole) gets little of
// the rays' tone where their ends differ.
TEST(ToneFades, EndsThatDisagreeLeaveTheMembrane)
{
    const FadeCase c{"Level", 90.0, 5.0, 20};
    const auto value = [&c](int x, int y) { return edgeAt(c, x, y) + (x < kCx ? -40.0 : 40.0); };
    Blocks b(value, [&c](int x, int y) { return inHole(c, x, y); });
    const Blocks before = b;
    std::vector<float> sure;
    continueToneFades(b.counts, kBlock, kAcross, kDown, b.onLine, b.tone, sure);
    // Along a row the two ends lie 80 levels apart; the membrane and the line agree in the
    // middle row, so there nothing moves; above and below, the weight stays small.
    for (int by = kCy - 15; by <= kCy + 15; by += 5) {
        const std::size_t i = std::size_t(by) * kAcross + kCx;
        EXPECT_LT(sure[i], 0.5f) << "row " << by;
        EXPECT_LT(std::abs(b.tone[0].data()[i] - before.tone[0].data()[i]), 10.0f) << "row " << by;
    }
}

} // namespace
