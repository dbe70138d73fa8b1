#include "restore/engines/core/detail/PatchSearch.h"
#include "restore/engines/core/detail/RepeatGuard.h"
#include "test_patch_field.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace Orvex::DataStorage;

namespace {

constexpr int kW = 160, kH = 64;
constexpr int kReach = 24, kStep = 1, kNear = 1;

// Which photo pixel each pixel shows: the photo's own everywhere but where copies were laid.
struct Shown
{
    std::vector<std::int32_t> sources = std::vector<std::int32_t>(kW * kH, -1);
    std::vector<std::uint8_t> content = std::vector<std::uint8_t>(kW * kH, 1);
    std::vector<float> contrast = std::vector<float>(kW * kH, std::log(10.0f + GrainTerm::kFloor));

    // The square of radius r about (tx, ty) shows the one about (ox, oy).
    void copy(int tx, int ty, int ox, int oy, int r)
    {
        for (int v = -r; v <= r; ++v)
            for (int u = -r; u <= r; ++u)
                sources[std::size_t(ty + v) * kW + tx + u] = std::int32_t((oy + v) * kW + ox + u);
    }
    // The square of radius r about (x, y) is still to be filled.
    void hole(int x, int y, int r)
    {
        for (int v = -r; v <= r; ++v)
            for (int u = -r; u <= r; ++u)
                content[std::size_t(y + v) * kW + x + u] = 0;
    }
    RepeatGuard guard(int tx, int ty, int known = 100) const
    {
        RepeatGuard g;
        g.gather(sources.data(), content.data(), kW, kH, tx, ty, kReach, kStep, kNear, contrast.data(),
                 GrainTerm::kFloor, known);
        return g;
    }
};

// Copies of the photo's square about (10, 30) (far beyond the reach of the targets below) laid
// about (112, 30), (118, 16), (118, 44), (132, 16) and (132, 44): each shows it at a shift of its
// own, (102, 0), (108, -14), (108, 14), (122, -14) and (122, 14).
constexpr int kCopies[][2] = {{112, 30}, {118, 16}, {118, 44}, {132, 16}, {132, 44}};

struct RepeatCase
{
    const char* what;
    int copies;      // the first this many of kCopies are laid
    int tx, ty;      // the target, the square right of it still to fill
    int sx, sy;      // the candidate
    bool repeats;
};

class RepeatGuardCases : public ::testing::TestWithParam<RepeatCase>
{
};

TEST_P(RepeatGuardCases, TellsARowOfRepeatsFromAContinuation)
{
    const RepeatCase& c = GetParam();
    Shown s;
    for (int i = 0; i < c.copies; ++i)
        s.copy(kCopies[i][0], kCopies[i][1], 10, 30, 3);
    s.hole(c.tx + 4, c.ty, 3);
    EXPECT_EQ(s.guard(c.tx, c.ty).repeats(c.sx, c.sy), c.repeats) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Candidates, RepeatGuardCases,
    ::testing::Values(
        // Taking (10, 30) for (120, 30) shows it at (110, 0), beside four other shifts.
        RepeatCase{"the photo square four copies show", 4, 120, 30, 10, 30, true},
        RepeatCase{"the photo square three copies show", 3, 120, 30, 10, 30, false},
        // The copy about (118, 16) shows (10, 30) too: taking it is taking (10, 30) once more.
        RepeatCase{"one of four copies", 4, 120, 30, 118, 16, true},
        RepeatCase{"one of three copies", 3, 120, 30, 118, 16, false},
        // (116, 30) goes on from the copy about (112, 30) at its shift (102, 0): the three other
        // copies show (14, 30)'s neighbour (13, 30) as well, at three shifts only.
        RepeatCase{"going on from a copy beside three others", 4, 116, 30, 14, 30, false},
        // (10, 30) at (106, 0) makes the copy beside a fourth shift.
        RepeatCase{"a shift of its own beside the same four copies", 4, 116, 30, 10, 30, true},
        RepeatCase{"a photo square no copy shows", 5, 120, 30, 10, 50, false}),
    [](const ::testing::TestParamInfo<RepeatCase>& i) { return "case" + std::to_string(i.index); });

// What a repeat costs grows with the squared contrast it carries and the target's known pixels;
// a repeat of flat ground costs nothing.
TEST(RepeatGuard, PenaltyIsTheWeightTimesKnownPixelsTimesSquaredContrast)
{
    Shown s;
    for (int i = 0; i < 4; ++i)
        s.copy(kCopies[i][0], kCopies[i][1], 10, 30, 3);
    s.hole(124, 30, 3);
    EXPECT_NEAR(s.guard(120, 30, 50).penalty(10, 30), RepeatGuard::kWeight * 50 * 10.0 * 10.0, 1e-2);
    EXPECT_EQ(s.guard(120, 30, 50).penalty(10, 50), 0.0);
    for (float& v : s.contrast)
        v = std::log(GrainTerm::kFloor);
    EXPECT_EQ(s.guard(120, 30, 50).penalty(10, 30), 0.0);
}

// The random search: the cheapest squares show again a mark that four copies near the target
// show already; squares with marks of the same shape that nothing copied cost a little more (their
// ground's pattern is off by a step). With the guard the search takes one of those: the mark is
// not laid once more beside its copies.
TEST(SearchPatch, TakesAMarkNothingShowsYetOverARowOfRepeatsOfOne)
{
    retouch_test::FieldBuffers f(kW, kH);
    auto paint = [&](int x, int y, int v) {
        for (int c = 0; c < 3; ++c)
            f.image[(std::size_t(y) * kW + x) * 3 + c] = std::uint8_t(v);
    };
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            paint(x, y, 120 + (x * 7 + y * 13) % 5);
    // The mark left of (10, 30) and four copies of its square; the target (120, 30) holds the
    // mark's left part too. A row of marks at y = 56 lies on ground whose pattern is off.
    paint(9, 30, 40);
    for (int x = 8; x < kW - 8; x += 10)
        paint(x - 1, 56, 40);
    Shown s;
    for (int i = 0; i < 4; ++i)
        s.copy(kCopies[i][0], kCopies[i][1], 10, 30, 4);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (const std::int32_t o = s.sources[std::size_t(y) * kW + x]; o >= 0)
                paint(x, y, f.image[std::size_t(o) * 3]);
    paint(119, 30, 40);
    for (int y = 27; y <= 33; ++y)
        for (int x = 121; x <= 123; ++x)
            f.known[std::size_t(y) * kW + x] = 0;
    s.content.assign(f.known.begin(), f.known.end());
    const RepeatGuard g = s.guard(120, 30, 28);
    const PatchField plain = f.view();
    PatchField guarded = plain;
    guarded.repeat = &g;
    int sx = 0, sy = 0;
    float ratio = 1.0f;
    ASSERT_TRUE(searchPatch(kW, 20000, 3, 120, 30, plain, false, sx, sy, ratio));
    ASSERT_TRUE(g.repeats(sx, sy)) << "the plain search takes (" << sx << ", " << sy << ")";
    ASSERT_TRUE(searchPatch(kW, 20000, 3, 120, 30, guarded, false, sx, sy, ratio));
    EXPECT_FALSE(g.repeats(sx, sy)) << "the guarded search takes (" << sx << ", " << sy << ")";
    EXPECT_EQ(sy, 56) << "the guarded search takes (" << sx << ", " << sy << ")";
}

} // namespace
