// The sides of a structure line's structure on a reduced fill's cells: which side a cell lies on
// (against the line's equation), where a copied cell's colour came from (following copies of
// copies), which cells took their ground across the structure, and the marks of one side's fill.

#include "restore/engines/core/detail/LineSides.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using Orvex::DataStorage::LineSides;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr std::uint8_t kHole = 4, kForbidden = 2, kBlind = 1;

struct SideCase
{
    const char* name;
    double angleDeg, offset;
    int edgeLo, edgeHi;
};

} // namespace

TEST(LineSides, SideFollowsTheLineEquation)
{
    const int w = 23, h = 17;
    for (const SideCase& c : {SideCase{"vertical", 0, 11, -2, 3}, SideCase{"horizontal", 90, 8, -1, 1},
                              SideCase{"slanted", 40.5, 12, -3, 2}, SideCase{"falling", 130, -4, -2, 4}}) {
        const LineSides sides(c.angleDeg * kPi / 180, c.offset, c.edgeLo, c.edgeHi, w);
        const double cs = std::cos(c.angleDeg * kPi / 180), sn = std::sin(c.angleDeg * kPi / 180);
        int seen[3] = {0, 0, 0};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double d = x * cs + y * sn - c.offset;
                const int want = d < c.edgeLo ? -1 : d > c.edgeHi ? 1 : 0;
                ASSERT_EQ(sides.side(y * w + x), want) << c.name << " at " << x << "," << y;
                ++seen[want + 1];
            }
        EXPECT_GT(seen[0], 0) << c.name;
        EXPECT_GT(seen[1], 0) << c.name;
        EXPECT_GT(seen[2], 0) << c.name;
    }
}

// A row of 10 cells; the structure covers cells 4 and 5 (a vertical line at x = 4.5).
struct OriginCase
{
    const char* name;
    std::vector<int> sources;
    std::vector<std::uint8_t> marks;
    int cell, origin;
    bool crossed;
};

TEST(LineSides, OriginFollowsCopiesOfCopiesToAKnownCell)
{
    const std::vector<std::uint8_t> row = {0, 0, kHole, kHole, 0, 0, kHole, kHole, 0, 0};
    const std::vector<int> none(10, -1);
    const auto with = [&](std::vector<std::pair<int, int>> links) {
        std::vector<int> s = none;
        for (const auto& [t, f] : links)
            s[std::size_t(t)] = f;
        return s;
    };
    const std::vector<OriginCase> cases = {
        {"own side", with({{2, 0}}), row, 2, 0, false},
        {"across", with({{2, 9}}), row, 2, 9, true},
        {"from the structure", with({{2, 4}}), row, 2, 4, true},
        {"copy of a copy across", with({{2, 3}, {3, 8}}), row, 2, 8, true},
        {"copy of a copy at home", with({{7, 6}, {6, 9}}), row, 7, 9, false},
        {"never copied", none, row, 2, -1, false},
        {"chain breaks off", with({{2, 3}}), row, 2, -1, false},
        {"loop", with({{2, 3}, {3, 2}}), row, 2, -1, false},
        {"source out of range", with({{2, 42}}), row, 2, -1, false},
    };
    const LineSides sides(0.0, 4.5, -1, 1, 10);
    for (const OriginCase& c : cases) {
        EXPECT_EQ(LineSides::origin(c.cell, c.sources, c.marks, kHole), c.origin) << c.name;
        EXPECT_EQ(sides.crossed(c.cell, c.sources, c.marks, kHole), c.crossed) << c.name;
    }
}

TEST(LineSides, AStructureCellIsNeverCrossed)
{
    const std::vector<std::uint8_t> marks = {0, 0, 0, 0, kHole, 0, 0, 0, 0, 0};
    std::vector<int> sources(10, -1);
    sources[4] = 9;
    EXPECT_FALSE(LineSides(0.0, 4.5, -1, 1, 10).crossed(4, sources, marks, kHole));
}

// One side's fill on a row: holes on cells 1, 4 (the structure) and 8; plain known cells 0, 3,
// 6, 9; a forbidden cell 2 and a blind cell 7.
TEST(LineSides, OneSideKeepsItsHolesAndForbidsTheFarGround)
{
    const std::vector<std::uint8_t> marks = {0, kHole, kForbidden, 0, kHole, 0, 0, kBlind, kHole, 0};
    const LineSides sides(0.0, 4.5, -1, 1, 10);
    const std::uint8_t H = kHole, F = kForbidden, B = kBlind;
    EXPECT_EQ(sides.oneSide(marks, -1, kHole, kForbidden, kBlind),
              (std::vector<std::uint8_t>{0, H, F, 0, H, 0, F, B, B, F}));
    EXPECT_EQ(sides.oneSide(marks, 1, kHole, kForbidden, kForbidden),
              (std::vector<std::uint8_t>{F, F, F, F, F, 0, 0, B, H, 0}));
    const std::vector<std::uint8_t> leftOnly = {0, kHole, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_TRUE(sides.oneSide(leftOnly, 1, kHole, kForbidden, kForbidden).empty());
    EXPECT_FALSE(sides.oneSide(leftOnly, -1, kHole, kForbidden, kBlind).empty());
}
