// Which pixels around a hole count as an object on its rim. The painting is the oracle: each case
// paints a disc of a tone the ground does not hold and knows which pixels are the disc's.

#include "restore/engines/core/detail/RimObjects.h"
#include "foundation/JobsPool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

using Orvex::DataStorage::RimObjects;

namespace {

constexpr int kW = 800, kH = 600;

struct Painting
{
    std::vector<std::uint8_t> image, usable, hole, disc;
    RimObjects::Field field;

    // Noisy green ground; a hole box [hx0, hx1] x [hy0, hy1]; a dark disc of radius r at (cx, cy)
    // (r = 0: none); `dots` single pixels of the disc's tone spread over the ground. A spotted disc
    // is a ladybird: red and dark red quarters, black and grey ones, a white spot on each.
    Painting(int hx0, int hx1, int hy0, int hy1, int cx, int cy, int r, int dots, bool spotted = false)
        : image(std::size_t(kW) * kH * 3), usable(std::size_t(kW) * kH, 1), hole(std::size_t(kW) * kH, 0),
          disc(std::size_t(kW) * kH, 0)
    {
        std::mt19937 rng(17);
        std::uniform_int_distribution<int> n(-6, 6), px(0, kW * kH - 1);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const std::size_t i = std::size_t(y) * kW + x;
                std::uint8_t* p = &image[i * 3];
                p[0] = std::uint8_t(80 + n(rng));
                p[1] = std::uint8_t(150 + n(rng));
                p[2] = std::uint8_t(60 + n(rng));
                if (std::hypot(x - cx, y - cy) < r) {
                    p[0] = 200, p[1] = 30, p[2] = 30;
                    if (spotted && y >= cy)
                        p[0] = 120, p[1] = p[2] = 20;
                    if (spotted && x >= cx)
                        p[0] = p[1] = p[2] = std::uint8_t(y < cy ? 20 : 70);
                    if (spotted && std::hypot(std::abs(x - cx) - r / 2, std::abs(y - cy) - r / 2) < 8)
                        p[0] = p[1] = p[2] = 245;
                    disc[i] = 1;
                }
                hole[i] = x >= hx0 && x <= hx1 && y >= hy0 && y <= hy1;
            }
        for (int k = 0; k < dots; ++k) {
            std::uint8_t* p = &image[std::size_t(px(rng)) * 3];
            p[0] = 200, p[1] = 30, p[2] = 30;
        }
        field.width = kW;
        field.height = kH;
        field.image = image.data();
        field.usable = usable.data();
        field.hole = hole.data();
        field.x0 = hx0, field.x1 = hx1, field.y0 = hy0, field.y1 = hy1;
    }
};

struct ObjectCase
{
    const char* name;
    int hx0, hx1, hy0, hy1, cx, cy, r, dots;
    bool object; // the disc's known pixels are marked, and little ground about them
    bool spotted = false;
};

class RimObjectMarks : public ::testing::TestWithParam<ObjectCase>
{
};

TEST_P(RimObjectMarks, MarkTheDiscOnTheRimOnly)
{
    const ObjectCase& c = GetParam();
    Painting p(c.hx0, c.hx1, c.hy0, c.hy1, c.cx, c.cy, c.r, c.dots, c.spotted);
    const RimObjects objects(p.field);
    const std::vector<std::uint8_t>& marks = objects.marks();
    long long discKnown = 0, discMarked = 0, groundMarked = 0, holeMarked = 0;
    for (std::size_t i = 0; i < p.disc.size(); ++i) {
        const bool marked = !marks.empty() && marks[i];
        holeMarked += marked && p.hole[i];
        if (p.hole[i])
            continue;
        discKnown += p.disc[i];
        discMarked += marked && p.disc[i];
        groundMarked += marked && !p.disc[i];
    }
    EXPECT_EQ(holeMarked, 0);
    if (c.object) {
        EXPECT_EQ(discMarked, discKnown);
        // Its margin only: a ring a few pixels wide.
        EXPECT_LT(groundMarked, (2 * M_PI * c.r) * (RimObjects::kMargin + 1));
    } else {
        EXPECT_EQ(discMarked + groundMarked, 0);
    }
    EXPECT_EQ(std::size_t(discMarked + groundMarked), objects.marked());
}

// The ground is tallied in bands of rows on the job pool: its marks are those of one thread.
TEST_P(RimObjectMarks, SameMarksAtEveryThreadCount)
{
    const ObjectCase& c = GetParam();
    Painting p(c.hx0, c.hx1, c.hy0, c.hy1, c.cx, c.cy, c.r, c.dots, c.spotted);
    const int saved = Orvex::parallelChunkLimit;
    Orvex::parallelChunkLimit = 1;
    const RimObjects alone(p.field);
    for (const int threads : {2, 5, 15}) {
        Orvex::parallelChunkLimit = threads;
        const RimObjects objects(p.field);
        EXPECT_EQ(objects.marks(), alone.marks()) << threads << " threads";
        EXPECT_EQ(objects.marked(), alone.marked()) << threads << " threads";
    }
    Orvex::parallelChunkLimit = saved;
}

INSTANTIATE_TEST_SUITE_P(
    Discs, RimObjectMarks,
    ::testing::Values(ObjectCase{"cut_by_the_hole", 300, 500, 200, 380, 505, 290, 16, 0, true},
                      ObjectCase{"touching_the_rim", 300, 500, 200, 380, 516, 290, 16, 0, true},
                      ObjectCase{"away_from_the_rim", 300, 500, 200, 380, 650, 290, 16, 0, false},
                      // A ladybird: only its white spots are rare enough to start from, its
                      // quarters spread from them.
                      ObjectCase{"spotted_object_on_the_rim", 300, 500, 200, 380, 530, 290, 40, 0, true, true},
                      // The same tones over a fifth of the ground are ground.
                      ObjectCase{"object_over_much_of_the_ground", 300, 500, 200, 380, 600, 290, 150, 0, false,
                                 true},
                      ObjectCase{"speck_on_the_rim", 300, 500, 200, 380, 503, 290, 3, 0, false},
                      ObjectCase{"tone_all_over_the_ground", 300, 500, 200, 380, 505, 290, 16, 6000, false},
                      ObjectCase{"no_disc", 300, 500, 200, 380, 0, 0, 0, 0, false},
                      ObjectCase{"no_hole", 1, 0, 1, 0, 505, 290, 16, 0, false}),
    [](const ::testing::TestParamInfo<ObjectCase>& i) { return std::string(i.param.name); });

} // namespace
