#include "restore/engines/core/detail/PatchSearch.h"
#include "restore/engines/core/detail/RepeatGuard.h"
#include "test_patch_field.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <utility>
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
    RepeatGuard guard(int tx, int ty, int known = 100, float expected = -1.0f) const
    {
        RepeatGuard g;
        g.gather(sources.data(), content.data(), kW, kH, tx, ty, kReach, kStep, kNear, contrast.data(),
                 GrainTerm::kFloor, known);
        g.expectGrain(expected);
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

struct RefuseCase
{
    const char* what;
    int copies;     // of kCopies, each showing (10, 30)
    float contrast; // about every pixel (levels)
    float expected; // the target's expected contrast (levels)
    int sx, sy;     // the candidate for (120, 30)
    bool refused;
};

void PrintTo(const RefuseCase& c, std::ostream* os) { *os << c.what; }

class RepeatGuardRefusal : public ::testing::TestWithParam<RefuseCase>
{
};

// Told to refuse, the guard puts a repeat of a grain the eye sees, where the target expects one
// short of coarse, behind every valid square (a cost of kRefused more than its own); a fainter repeat keeps its
// plain penalty, and a square that repeats nothing costs nothing more.
TEST_P(RepeatGuardRefusal, PutsASeenRepeatBehindEveryOtherSquare)
{
    const RefuseCase& c = GetParam();
    Shown s;
    std::fill(s.contrast.begin(), s.contrast.end(), std::log(c.contrast + GrainTerm::kFloor));
    for (int i = 0; i < c.copies; ++i)
        s.copy(kCopies[i][0], kCopies[i][1], 10, 30, 3);
    s.hole(124, 30, 3);
    const RepeatGuard plain = s.guard(120, 30, 50, c.expected);
    RepeatGuard refusing = s.guard(120, 30, 50, c.expected);
    refusing.refuseRepeats();
    EXPECT_EQ(refusing.refuses(c.sx, c.sy), c.refused);
    const double expected = c.refused ? RepeatGuard::kRefused : plain.penalty(c.sx, c.sy);
    EXPECT_NEAR(refusing.penalty(c.sx, c.sy), expected, 1e-3 * std::max(1.0, expected));
}

INSTANTIATE_TEST_SUITE_P(
    Candidates, RepeatGuardRefusal,
    ::testing::Values(
        // A row of repeats of a grain of three levels, which the target expects as well.
        RefuseCase{"a seen grain four copies show", 4, 3.0f, 3.0f, 10, 30, true},
        RefuseCase{"one of the copies of a seen grain", 4, 3.0f, 3.0f, 118, 16, true},
        // No row: a single repeat short of kShown shifts, or a square nothing shows.
        RefuseCase{"a seen grain three copies show", 3, 3.0f, 3.0f, 10, 30, false},
        RefuseCase{"a seen grain no copy shows", 4, 3.0f, 3.0f, 10, 50, false},
        // A grain of one level repeats unseen; so does any where the target expects a faint one.
        RefuseCase{"a faint grain four copies show", 4, 1.0f, 3.0f, 10, 30, false},
        RefuseCase{"a seen grain where the target expects a faint one", 4, 3.0f, 1.0f, 10, 30, false},
        // Over coarse grain the plain penalty holds.
        RefuseCase{"a seen grain where the target expects a coarse one", 4, 3.0f, 8.0f, 10, 30, false}),
    [](const ::testing::TestParamInfo<RefuseCase>& i) { return "case" + std::to_string(i.index); });

// Copy centres near (120, 30), five pixels apart off the target's rows: each copy of (10, 30)
// laid about one shows it at a shift of its own.
std::vector<std::pair<int, int>> spreadCopies(int n)
{
    std::vector<std::pair<int, int>> at;
    for (int y : {12, 20, 40, 48})
        for (int x = 100; x < 140 && int(at.size()) < n; x += 5)
            at.emplace_back(x, y);
    return at;
}

struct GrowthCase
{
    const char* what;
    int copies;     // of (10, 30), spread about the target
    float expected; // the target's expected contrast (levels; negative: none)
    bool fromFill;  // the candidate is the first copy, not the photo's own square
};

void PrintTo(const GrowthCase& c, std::ostream* os) { *os << c.what; }

class RepeatGuardGrowth : public ::testing::TestWithParam<GrowthCase>
{
};

// A faint grain's marks cost little each: a copy from the fill that the target's surroundings
// show at many shifts costs once more for every other shift past the row's first kShown, up to
// kMostShown; the photo's own square, or a target expecting other grain, the plain penalty.
TEST_P(RepeatGuardGrowth, PenaltyGrowsWithTheShiftsOfAFaintCopy)
{
    const GrowthCase& c = GetParam();
    const auto at = spreadCopies(c.copies);
    ASSERT_EQ(int(at.size()), c.copies);
    Shown s;
    for (auto [x, y] : at)
        s.copy(x, y, 10, 30, 1);
    s.hole(124, 30, 3);
    const int sx = c.fromFill ? at[0].first : 10, sy = c.fromFill ? at[0].second : 30;
    const bool faint = c.expected >= 1.2f && c.expected < 1.5f;
    const int counted = std::min(c.copies, 16);
    const double times = c.fromFill && faint ? counted - 3 : 1;
    const double plain = c.copies >= 4 ? RepeatGuard::kWeight * 50 * 10.0 * 10.0 : 0.0;
    EXPECT_NEAR(s.guard(120, 30, 50, c.expected).penalty(sx, sy), plain * times, 1e-2) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Shifts, RepeatGuardGrowth,
    ::testing::Values(GrowthCase{"three copies, no row yet", 3, 1.3f, true},
                      GrowthCase{"a row's first four", 4, 1.3f, true},
                      GrowthCase{"nine copies", 9, 1.3f, true},
                      GrowthCase{"sixteen copies", 16, 1.3f, true},
                      GrowthCase{"more than are counted", 24, 1.3f, true},
                      GrowthCase{"nine copies at the faint grain's lowest", 9, 1.2f, true},
                      GrowthCase{"the photo's own square", 9, 1.3f, false},
                      GrowthCase{"a target on smooth ground", 9, 0.8f, true},
                      GrowthCase{"a target expecting coarser grain", 9, 1.5f, true},
                      GrowthCase{"a target expecting no grain", 9, -1.0f, true}),
    [](const ::testing::TestParamInfo<GrowthCase>& i) { return "case" + std::to_string(i.index); });

// Grey ground of a few levels' pattern, where the search looks for (120, 30), the square right
// of it still to fill.
struct MarkScene
{
    retouch_test::FieldBuffers f{kW, kH};
    MarkScene()
    {
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                paint(x, y, 120 + (x * 7 + y * 13) % 5);
    }
    void paint(int x, int y, int v)
    {
        for (int c = 0; c < 3; ++c)
            f.image[(std::size_t(y) * kW + x) * 3 + c] = std::uint8_t(v);
    }
    int at(int x, int y) const { return f.image[(std::size_t(y) * kW + x) * 3]; }
    // The copies s records show what they were copied from; the target's right part is unknown.
    void lay(Shown& s)
    {
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (const std::int32_t o = s.sources[std::size_t(y) * kW + x]; o >= 0)
                    paint(x, y, f.image[std::size_t(o) * 3]);
        for (int y = 27; y <= 33; ++y)
            for (int x = 121; x <= 123; ++x)
                f.known[std::size_t(y) * kW + x] = 0;
        s.content.assign(f.known.begin(), f.known.end());
    }
};

// The random search: the cheapest squares show again a mark that four copies near the target
// show already; squares with marks of the same shape that nothing copied cost a little more (their
// ground's pattern is off by a step). With the guard the search takes one of those: the mark is
// not laid once more beside its copies.
TEST(SearchPatch, TakesAMarkNothingShowsYetOverARowOfRepeatsOfOne)
{
    MarkScene m;
    auto paint = [&](int x, int y, int v) { m.paint(x, y, v); };
    retouch_test::FieldBuffers& f = m.f;
    // The mark left of (10, 30) and four copies of its square; the target (120, 30) holds the
    // mark's left part too. A row of marks at y = 56 lies on ground whose pattern is off.
    paint(9, 30, 40);
    for (int x = 8; x < kW - 8; x += 10)
        paint(x - 1, 56, 40);
    Shown s;
    for (int i = 0; i < 4; ++i)
        s.copy(kCopies[i][0], kCopies[i][1], 10, 30, 4);
    m.lay(s);
    paint(119, 30, 40);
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

// A faint grain whose only source is a strip at the rim: the fill laid one faint mark (a
// level-six dot on ground of a few levels) about twelve places near the target. The copies
// match the target exactly; the ground's own squares miss the mark. The plain penalty of so faint
// a repeat is below that miss, so the search laid one copy more; growing with the shifts, it
// takes a square the fill does not already show.
TEST(SearchPatch, TakesFreshGroundOverAFaintMarkCopiedAtManyShifts)
{
    MarkScene m;
    auto paint = [&](int x, int y, int v) { m.paint(x, y, v); };
    retouch_test::FieldBuffers& f = m.f;
    paint(9, 30, m.at(9, 30) + 6);
    Shown s;
    std::fill(s.contrast.begin(), s.contrast.end(), std::log(1.0f + GrainTerm::kFloor));
    int copies = 0;
    for (int y : {10, 20, 40, 50})
        for (int x = 100; x <= 140 && copies < 12; x += 10, ++copies)
            s.copy(x, y, 10, 30, 4);
    m.lay(s);
    paint(119, 30, m.at(9, 30));
    const RepeatGuard g = s.guard(120, 30, 28, 1.3f);
    PatchField guarded = f.view();
    guarded.repeat = &g;
    auto fromFill = [&](int x, int y) { return s.sources[std::size_t(y) * kW + x] >= 0; };
    int sx = 0, sy = 0;
    float ratio = 1.0f;
    // The photo's mark lies beyond the window, as the rim's strip lies far from a deep target.
    ASSERT_TRUE(searchPatch(40, 20000, 3, 120, 30, f.view(), false, sx, sy, ratio));
    ASSERT_TRUE(fromFill(sx, sy)) << "the plain search takes (" << sx << ", " << sy << ")";
    ASSERT_TRUE(searchPatch(40, 20000, 3, 120, 30, guarded, false, sx, sy, ratio));
    EXPECT_FALSE(fromFill(sx, sy)) << "the guarded search takes (" << sx << ", " << sy << ")";
}

} // namespace
