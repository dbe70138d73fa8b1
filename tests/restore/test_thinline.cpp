// Thin structures that cross a reduced hole's rim: a painted stalk, straight or bent, bright or
// dark, is found where it meets the rim on both sides (the ends lie on the painted stalk and leave
// along its painted direction), the two ends are paired, and the strip along the path joining them
// carries the stalk's colour along its painted course without repeating a beaded stretch of its
// edge, and where its tone drifts along its length, ramps from one end's tone to the other's;
// grain of many parallel stalks, or noise, gives no pairing, nor does a loose rival elsewhere on
// the rim, while the partner read twice where it crosses, or the other readings of the structure
// beside it (a seed's edges and core), are no rivals.

#include "restore/engines/core/detail/ThinLine.h"

#include "foundation/JobsPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

using namespace Orvex::DataStorage;

namespace {

constexpr std::uint8_t kHole = 4, kBlind = 1, kKnown = 2;
constexpr int kW = 320, kH = 240, kRadius = 70;
constexpr double kCx = kW / 2.0, kCy = kH / 2.0;
constexpr double kPi = 3.14159265358979323846;

// A stalk's centre line y(x) = kCy + slope (x - kCx) + bend (x - kCx)^2 / kRadius, and its
// vertical offset to it.
struct Stalk
{
    double slope, bend, half, step; // step: its tone over the ground (negative: a groove)
    double drift = 0;               // how much the step grows over kRadius cells to the right
    double stepAt(double x) const { return step + drift * (x - kCx) / kRadius; }
    double centre(double x) const { return kCy + slope * (x - kCx) + bend * (x - kCx) * (x - kCx) / kRadius; }
    double tangent(double x) const { return slope + 2 * bend * (x - kCx) / kRadius; }
    double distance(double x, double y) const
    {
        const double t = tangent(x);
        return std::fabs(y - centre(x)) / std::sqrt(1 + t * t);
    }
};

struct Picture
{
    std::vector<std::uint8_t> image = std::vector<std::uint8_t>(std::size_t(kW) * kH * 3);
    std::vector<std::uint8_t> marks = std::vector<std::uint8_t>(std::size_t(kW) * kH, 0);
};

bool inHole(int x, int y) { return std::hypot(x + 0.5 - kCx, y + 0.5 - kCy) <= kRadius; }

// A ground of 110 with a little noise, the stalks (soft sides) over it, a disc hole in the middle.
Picture paint(const std::vector<Stalk>& stalks, double noiseSigma, unsigned seed)
{
    Picture p;
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, noiseSigma);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            double v = 110 + noise(rng);
            for (const Stalk& s : stalks)
                v += s.stepAt(x + 0.5) * std::clamp((s.half + 1 - s.distance(x + 0.5, y + 0.5)) / 2, 0.0, 1.0);
            const double c = std::clamp(v, 0.0, 255.0);
            std::uint8_t* px = &p.image[(std::size_t(y) * kW + x) * 3];
            px[0] = std::uint8_t(c * 0.8);
            px[1] = std::uint8_t(c);
            px[2] = std::uint8_t(c * 0.6);
            if (inHole(x, y))
                p.marks[std::size_t(y) * kW + x] = kHole;
        }
    return p;
}

// The share of the hole's columns clear of the rim where the strip's green at the stalk's painted
// centre stands out of the ground by at least half the painted step.
double keptAlongThePaintedPath(const Picture& p, const Stalk& s)
{
    int columns = 0, kept = 0;
    for (int x = 0; x < kW; ++x) {
        const int y = int(std::floor(s.centre(x + 0.5)));
        if (y < 0 || y >= kH || !inHole(x, y) || std::hypot(x + 0.5 - kCx, y + 0.5 - kCy) > kRadius - 3)
            continue;
        ++columns;
        const double green = p.image[(std::size_t(y) * kW + x) * 3 + 1];
        kept += (green - 110) * (s.step > 0 ? 1 : -1) >= 0.5 * std::fabs(s.step);
    }
    return columns ? double(kept) / columns : 0.0;
}

struct StalkCase
{
    const char* name;
    Stalk stalk;
};

class ThinLineOnAStalk : public ::testing::TestWithParam<StalkCase>
{
};

TEST_P(ThinLineOnAStalk, EndsLieOnTheStalkAndTheStripFollowsIt)
{
    const Stalk s = GetParam().stalk;
    Picture p = paint({s}, 3.0, 7);
    ASSERT_GE(keptAlongThePaintedPath(p, s), 0.95) << "the measure misreads the painted stalk";
    const std::vector<ThinLine> lines =
        pairThinCrossings(findThinCrossings(kW, kH, p.image, p.marks, kHole, kBlind), kW, kH, p.marks, kHole);
    ASSERT_EQ(lines.size(), 1u);
    for (const ThinCrossing& end : lines[0].ends) {
        EXPECT_EQ(end.bright, s.step > 0);
        // On the stalk, at the rim, leaving along the stalk's own direction.
        EXPECT_LT(s.distance(end.x + 0.5, end.y + 0.5), 2.5) << end.x << ", " << end.y;
        EXPECT_NEAR(std::hypot(end.x + 0.5 - kCx, end.y + 0.5 - kCy), kRadius, 3.0);
        const double t = s.tangent(end.x + 0.5), len = std::sqrt(1 + t * t);
        EXPECT_GT(std::fabs(end.ux / len + end.uy * t / len), std::cos(8 * kPi / 180)) << end.ux << ", " << end.uy;
        EXPECT_NEAR(end.half, s.half + 1, 2.0);
    }
    const ThinLineFill fill = fillAlongThinLines(kW, kH, lines, p.image, p.marks, kHole, kBlind, kKnown);
    EXPECT_EQ(fill.lines, 1);
    EXPECT_GE(keptAlongThePaintedPath(p, s), 0.9);
    for (const auto& cp : fill.copies) {
        EXPECT_EQ(p.marks[std::size_t(cp.first)], kKnown);
        EXPECT_FALSE(inHole(cp.second % kW, cp.second / kW));
    }
}

INSTANTIATE_TEST_SUITE_P(Stalks, ThinLineOnAStalk,
                         ::testing::Values(StalkCase{"Straight", {0.35, 0.0, 3.0, 90.0}},
                                           StalkCase{"Bent", {0.1, 0.25, 3.0, 90.0}},
                                           StalkCase{"BentDown", {-0.2, -0.22, 4.0, 80.0}},
                                           StalkCase{"DarkGroove", {0.6, 0.15, 2.5, -70.0}}),
                         [](const ::testing::TestParamInfo<StalkCase>& i) { return std::string(i.param.name); });

// A stalk whose upper edge is beaded (beads of its own tone, one every 8 cells) over a stretch
// just beyond one rim only, plain elsewhere. The strip may bring the beads in once, next to where
// they are, but repeating that stretch would line the stalk with a row of them: no bead may lie
// farther into the hole than the beaded stretch reaches out of it.
struct BeadCase
{
    const char* name;
    int side; // -1: beads beyond the left rim, +1: beyond the right rim
};

class ThinLineBeadedEdge : public ::testing::TestWithParam<BeadCase>
{
};

TEST_P(ThinLineBeadedEdge, BeadsAreNotRepeatedAlongTheStrip)
{
    const Stalk s{0.0, 0.0, 3.0, 90.0};
    const int side = GetParam().side;
    constexpr int kNear = 4, kFar = 44, kBeadHeight = 3;
    const double rim = kCx + side * kRadius;
    // The band above the stalk the beads fill, rows y0..y1.
    const int y1 = int(std::floor(kCy - s.half - 1)) - 1, y0 = y1 - kBeadHeight + 1;
    const auto beaded = [&](int x) {
        const double out = (x + 0.5 - rim) * side;
        return out >= kNear && out < kFar && int(out - kNear) % 8 < 4;
    };
    Picture p = paint({s}, 3.0, 9);
    for (int x = 0; x < kW; ++x)
        if (beaded(x))
            for (int y = y0; y <= y1; ++y)
                for (int ch = 0; ch < 3; ++ch)
                    p.image[(std::size_t(y) * kW + x) * 3 + ch] = p.image[(std::size_t(int(kCy)) * kW + x) * 3 + ch];
    // Cells of the band with the stalk's tone (half its step over the ground, or more): in the
    // hole, farther from the beaded rim than the beaded stretch reaches, only a repeat brings any.
    const auto beadCells = [&](bool inside) {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = 0; x < kW; ++x) {
                if (inHole(x, y) != inside || (inside && (rim - (x + 0.5)) * side <= kFar + 2))
                    continue;
                n += p.image[(std::size_t(y) * kW + x) * 3 + 1] - 110 >= 0.5 * s.step;
            }
        return n;
    };
    const int painted = beadCells(false);
    ASSERT_EQ(painted, (kFar - kNear) / 2 * kBeadHeight) << "the measure misreads the painted beads";
    const std::vector<ThinLine> lines =
        pairThinCrossings(findThinCrossings(kW, kH, p.image, p.marks, kHole, kBlind), kW, kH, p.marks, kHole);
    ASSERT_EQ(lines.size(), 1u);
    const ThinLineFill fill = fillAlongThinLines(kW, kH, lines, p.image, p.marks, kHole, kBlind, kKnown);
    ASSERT_EQ(fill.lines, 1);
    EXPECT_GE(keptAlongThePaintedPath(p, s), 0.9);
    EXPECT_EQ(beadCells(true), 0);
}

INSTANTIATE_TEST_SUITE_P(Sides, ThinLineBeadedEdge,
                         ::testing::Values(BeadCase{"BeyondTheLeftRim", -1}, BeadCase{"BeyondTheRightRim", 1}),
                         [](const ::testing::TestParamInfo<BeadCase>& i) { return std::string(i.param.name); });

// A stalk whose tone drifts along its length: each end's stretch brings its own tone, and
// repeated along the strip it drifts back the other way. Along the path, the strip's tone (its
// green summed across it) must stay between the tones the stalk has at the two rims and change
// smoothly where the two ends' copies meet.
class ThinLineDriftingTone : public ::testing::TestWithParam<StalkCase>
{
};

TEST_P(ThinLineDriftingTone, StaysWithinTheRampWithoutAStep)
{
    const Stalk s = GetParam().stalk;
    Picture p = paint({s}, 3.0, 13);
    const std::vector<ThinLine> lines =
        pairThinCrossings(findThinCrossings(kW, kH, p.image, p.marks, kHole, kBlind), kW, kH, p.marks, kHole);
    ASSERT_EQ(lines.size(), 1u);
    const ThinLineFill fill = fillAlongThinLines(kW, kH, lines, p.image, p.marks, kHole, kBlind, kKnown);
    ASSERT_EQ(fill.lines, 1);
    // Column by column in the hole, the stalk's tone: the green over the ground summed across
    // it, over the painted profile's own sum (a copy laid a row off its course keeps its tone).
    std::vector<double> tone;
    std::vector<int> column;
    const int across = int(std::ceil(s.half)) + 5;
    for (int x = 0; x < kW; ++x) {
        const int yc = int(std::floor(s.centre(x + 0.5)));
        if (yc - across < 0 || yc + across >= kH || std::hypot(x + 0.5 - kCx, yc + 0.5 - kCy) > kRadius - 3)
            continue;
        double g = 0, profile = 0;
        for (int y = yc - across; y <= yc + across; ++y) {
            g += p.image[(std::size_t(y) * kW + x) * 3 + 1] - 110.0;
            profile += std::clamp((s.half + 1 - s.distance(x + 0.5, y + 0.5)) / 2, 0.0, 1.0);
        }
        tone.push_back(g / profile);
        column.push_back(x);
    }
    ASSERT_GT(tone.size(), 100u);
    // The tone over 8 columns (a thin copy's cross-section wobbles from column to column): within
    // the two rims' tones, and against the 8 columns before it changed by no more than the painted
    // ramp does and what the copies' wobble adds (the two ends' copies met in a step of 50-100).
    constexpr std::size_t kSpan = 8;
    const auto mean = [&](std::size_t from) {
        double sum = 0;
        for (std::size_t k = from; k < from + kSpan; ++k)
            sum += tone[k];
        return sum / kSpan;
    };
    const double left = s.stepAt(column.front()), right = s.stepAt(column.back());
    const double lo = std::min(left, right) - 10, hi = std::max(left, right) + 10;
    double steepest = 0;
    for (std::size_t i = 0; i + kSpan <= tone.size(); ++i) {
        EXPECT_GE(mean(i), lo) << "columns from " << column[i];
        EXPECT_LE(mean(i), hi) << "columns from " << column[i];
        if (i >= kSpan)
            steepest = std::max(steepest, std::fabs(mean(i) - mean(i - kSpan)));
    }
    EXPECT_LT(steepest, std::fabs(s.drift) * kSpan / kRadius + 14);
}

INSTANTIATE_TEST_SUITE_P(Drifts, ThinLineDriftingTone,
                         ::testing::Values(StalkCase{"BrighterToTheRight", {0.0, 0.0, 3.0, 90.0, 40.0}},
                                           StalkCase{"DarkerToTheRightAndSloped", {0.3, 0.0, 3.0, 90.0, -40.0}},
                                           StalkCase{"DarkGrooveFading", {-0.2, 0.1, 2.5, -75.0, 30.0}}),
                         [](const ::testing::TestParamInfo<StalkCase>& i) { return std::string(i.param.name); });

// Texture: many alike stalks side by side, each crossing end matching several on the other side,
// or noise alone; no pairing is sure, so none is made.
TEST(ThinLine, TextureGivesNoPairing)
{
    // Grass: one stalk shifted every 16 cells.
    const Stalk blade{0.3, 0.0, 2.0, 60.0};
    Picture grass;
    std::mt19937 rng(3);
    std::normal_distribution<double> noise(0.0, 3.0);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            double v = 110 + noise(rng);
            for (int k = -8; k <= 8; ++k)
                v += blade.step *
                     std::clamp((blade.half + 1 - blade.distance(x + 0.5, y + 0.5 - 16.0 * k)) / 2, 0.0, 1.0);
            for (int ch = 0; ch < 3; ++ch)
                grass.image[(std::size_t(y) * kW + x) * 3 + ch] = std::uint8_t(std::clamp(v, 0.0, 255.0));
            if (inHole(x, y))
                grass.marks[std::size_t(y) * kW + x] = kHole;
        }
    const Picture speckle = paint({}, 20.0, 11);
    for (const Picture* p : {static_cast<const Picture*>(&grass), &speckle})
        EXPECT_TRUE(pairThinCrossings(findThinCrossings(kW, kH, p->image, p->marks, kHole, kBlind), kW, kH, p->marks,
                                      kHole)
                        .empty());
}

// A stem that pales towards a leaf is read twice where it meets the rim, at neighbouring scales:
// the two pieces cross the rim a cell or two apart, one matching the far end, the other (paler)
// only loosely. That second reading is the partner itself, no rival: the stem is paired. The same
// loose match crossing the rim elsewhere is another structure, and no pairing is sure.
TEST(ThinLine, APartnerReadTwiceWhereItCrossesIsNoRival)
{
    struct Case
    {
        const char* name;
        double rivalX, rivalY;
        std::size_t pairs;
    };
    Picture p = paint({}, 0.0, 1);
    const auto crossing = [](double x, double y, double ux, double uy, double half, double r, double g, double b) {
        ThinCrossing c;
        c.x = x;
        c.y = y;
        const double l = std::hypot(ux, uy);
        c.ux = ux / l;
        c.uy = uy / l;
        c.half = half;
        c.contrast = 60;
        c.colour[0] = r;
        c.colour[1] = g;
        c.colour[2] = b;
        return c;
    };
    const ThinCrossing left = crossing(kCx - kRadius + 1, kCy, 1, 0, 4, 157, 199, 80);
    const ThinCrossing right = crossing(kCx + kRadius - 1, kCy, -1, 0, 4, 199, 223, 172);
    for (const Case& c : {Case{"where_the_partner_crosses", kCx + kRadius - 1, kCy + 2, 1u},
                          Case{"elsewhere_on_the_rim", kCx + kRadius - 5, kCy - 24, 0u}}) {
        SCOPED_TRACE(c.name);
        // Paler: within the loose colour limit of the left end only.
        const ThinCrossing paler = crossing(c.rivalX, c.rivalY, -1, -0.1, 3.5, 231, 250, 200);
        const std::vector<ThinLine> lines = pairThinCrossings({left, right, paler}, kW, kH, p.marks, kHole);
        ASSERT_EQ(lines.size(), c.pairs);
        if (c.pairs == 1) {
            EXPECT_EQ(lines[0].ends[0].x, left.x);
            EXPECT_EQ(lines[0].ends[1].x, right.x);
            EXPECT_EQ(lines[0].ends[1].y, right.y);
            EXPECT_FALSE(lines[0].tapered) << "a second reading of the partner is no broader structure";
        }
    }
}

// A filament that runs into a seed: the seed's tip is read at the rim as three parallel pieces
// side by side, its two dark edges and its paler core, each a cell or two apart. The edge that
// matches the filament is its partner; the other two are the same seed, no rivals. Pieces of the
// same kind but apart along the rim, or side by side running another way, are other structures.
TEST(ThinLine, TheReadingsOfOneStructureSideBySideAreNoRivals)
{
    struct Case
    {
        const char* name;
        double gap;       // between neighbouring readings along the rim, cells
        double turn;      // of the two other readings' direction against the partner's, degrees
        std::size_t pairs;
    };
    Picture p = paint({}, 0.0, 1);
    const auto crossing = [](double x, double y, double angle, double half, double grey, bool bright) {
        ThinCrossing c;
        c.x = x;
        c.y = y;
        c.ux = std::cos(angle);
        c.uy = std::sin(angle);
        c.half = half;
        c.contrast = 40;
        std::fill_n(c.colour, 3, grey);
        c.bright = bright;
        return c;
    };
    // The filament enters on the left, the seed on the right, running left into the hole.
    const ThinCrossing filament = crossing(kCx - kRadius + 1, kCy, 0.0, 2.3, 110, false);
    for (const Case& c : {Case{"side_by_side", 8.0, 0.0, 1u}, Case{"apart_along_the_rim", 16.0, 0.0, 0u},
                          Case{"running_another_way", 8.0, 35.0, 0u}}) {
        SCOPED_TRACE(c.name);
        const double x = kCx + kRadius - 1;
        const ThinCrossing edge = crossing(x, kCy, kPi, 3.4, 80, false);
        const ThinCrossing core = crossing(x, kCy - c.gap, kPi + c.turn * kPi / 180, 2.9, 125, true);
        // The far edge: darker, within the loose colour limit of the filament only.
        const ThinCrossing other = crossing(x, kCy - 2 * c.gap, kPi + c.turn * kPi / 180, 3.9, 30, false);
        const std::vector<ThinLine> lines = pairThinCrossings({filament, edge, core, other}, kW, kH, p.marks, kHole);
        ASSERT_EQ(lines.size(), c.pairs);
        if (c.pairs == 1) {
            // The seed's end stands for the whole seed: from the outer side of one edge to that of
            // the other, centred between them, with its core's sign; the strip narrows from it.
            const ThinCrossing& seed = lines[0].ends[1];
            const double outer[2] = {edge.y + edge.half, other.y - other.half};
            EXPECT_TRUE(lines[0].tapered);
            EXPECT_EQ(lines[0].ends[0].x, filament.x);
            EXPECT_NEAR(seed.x, x, 1e-9);
            EXPECT_NEAR(seed.y, 0.5 * (outer[0] + outer[1]), 1e-9);
            EXPECT_NEAR(seed.half, 0.5 * (outer[0] - outer[1]), 1e-9);
            EXPECT_TRUE(seed.bright);
        }
    }
}

// A filament that runs into a seed across the hole: the filament (a groove 4 cells wide) enters
// on the left, the seed (a pale core between a dark edge of the filament's tone and a darker one,
// 11 cells in all) on the right, bending a little where the two meet; the seed narrows to its tip
// over kSeedTip cells. The hole holds the plain ground.
constexpr double kGround = 150, kFilament = 120, kNearEdge = 60, kFarEdge = 0, kCore = 180;
constexpr double kFilamentHalf = 2, kEdge = 4, kCoreHalf = 4, kTipX = kCx + 12, kTipY = kCy, kSeedTip = 20;

Picture paintSeedOnAFilament(double bend)
{
    Picture p;
    std::mt19937 rng(17);
    std::normal_distribution<double> noise(0.0, 2.0);
    const auto cover = [](double distance, double half) { return std::clamp(half + 0.5 - distance, 0.0, 1.0); };
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const double cx = x + 0.5, cy = y + 0.5;
            double v = kGround + noise(rng);
            if (cx < kTipX) {
                v += (kFilament - v) * cover(std::fabs(cy - kTipY), kFilamentHalf);
            } else {
                // Across the seed: + towards the near edge (below), - towards the far one.
                const double d = ((cy - kTipY) - bend * (cx - kTipX)) / std::hypot(1.0, bend);
                const double grown = std::min(1.0, (cx - kTipX) / kSeedTip), half = grown * (kCoreHalf + kEdge);
                const double core = grown * kCoreHalf;
                v += ((d > 0 ? kNearEdge : kFarEdge) - v) * cover(std::fabs(d), half);
                v += (kCore - v) * cover(std::fabs(d), core);
            }
            std::uint8_t* px = &p.image[(std::size_t(y) * kW + x) * 3];
            const double c = std::clamp(v, 0.0, 255.0);
            px[0] = std::uint8_t(c * 0.8);
            px[1] = std::uint8_t(c);
            px[2] = std::uint8_t(c * 0.6);
            if (inHole(x, y))
                p.marks[std::size_t(y) * kW + x] = kHole;
        }
    // All of the structure in the hole must then be the strip's.
    for (std::size_t j = 0; j < p.marks.size(); ++j)
        if (p.marks[j] == kHole)
            for (int ch = 0; ch < 3; ++ch)
                p.image[j * 3 + ch] = std::uint8_t(kGround * (ch == 0 ? 0.8 : ch == 1 ? 1.0 : 0.6));
    return p;
}

// Column x's structure: the span from the first to the last cell whose green stands 15 or more
// off the ground's, near its course, and the span's lowest and highest green.
struct SeedSpan
{
    int width = 0, lo = 255, hi = 0;
};

SeedSpan seedSpan(const Picture& p, int x)
{
    SeedSpan out;
    int first = -1, last = -1;
    for (int y = int(kTipY) - 30; y <= int(kTipY) + 40; ++y) {
        const int g = p.image[(std::size_t(y) * kW + x) * 3 + 1];
        if (std::fabs(g - kGround) < 15)
            continue;
        first = first < 0 ? y : first;
        last = y;
        out.lo = std::min(out.lo, g);
        out.hi = std::max(out.hi, g);
    }
    out.width = first < 0 ? 0 : last - first + 1;
    return out;
}

// The seed's three readings are one structure: the strip must run through from one rim to the
// other with no gap, narrowing from the seed's width to the filament's without a step, its tones
// within the structure's own.
TEST(ThinLine, AFilamentRunsIntoASeedNarrowingWithoutAStep)
{
    const double bend = std::tan(12 * kPi / 180);
    Picture p = paintSeedOnAFilament(bend);
    const std::vector<ThinLine> lines =
        pairThinCrossings(findThinCrossings(kW, kH, p.image, p.marks, kHole, kBlind), kW, kH, p.marks, kHole);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].tapered);
    const ThinLineFill fill = fillAlongThinLines(kW, kH, lines, p.image, p.marks, kHole, kBlind, kKnown);
    ASSERT_EQ(fill.lines, 1);
    // Column by column inside the hole (3 cells clear of the rim).
    const auto span = [&](int x) { return seedSpan(p, x); };
    int previous = -1, columns = 0;
    for (int x = int(kCx - kRadius) + 3; x < int(kCx + kRadius) - 3; ++x) {
        if (std::hypot(x + 0.5 - kCx, kTipY + 20 - kCy) > kRadius - 3)
            continue;
        SCOPED_TRACE(x);
        ++columns;
        const SeedSpan c = span(x);
        EXPECT_GE(c.width, int(2 * kFilamentHalf) - 1) << "the structure breaks off";
        EXPECT_LE(c.width, int(2 * (kCoreHalf + kEdge) / std::cos(std::atan(bend))) + 3) << "wider than the seed";
        if (previous >= 0) {
            EXPECT_LE(std::abs(c.width - previous), 2) << "the width steps";
        }
        previous = c.width;
        EXPECT_GE(c.lo, kFarEdge - 10);
        EXPECT_LE(c.hi, kCore + 10);
    }
    EXPECT_GT(columns, kRadius);
    // Its ends keep their own widths: the filament's by the left rim, the seed's by the right.
    EXPECT_NEAR(span(int(kCx - kRadius) + 8).width, 2 * kFilamentHalf + 1, 1.5);
    EXPECT_NEAR(span(int(kCx + kRadius) - 8).width, 2 * (kCoreHalf + kEdge) / std::cos(std::atan(bend)) + 1, 3);
}

// The seed keeps its width into the hole and narrows at a tip as short as a seed's: from the
// right rim leftwards, the columns from its last of nearly full width to its first of the
// filament's are about as many as its painted tip's (kSeedTip, half as many again at most), not
// half the hole. Found and filled on any number of threads, the strip has the same bytes.
TEST(ThinLine, ASeedNarrowsIntoItsFilamentOverATipsLength)
{
    const double bend = std::tan(8 * kPi / 180);
    Picture p;
    for (const int threads : {1, 2, 7, 15}) {
        // the fill too runs on that many threads, and the limit is put back however the case ends
        struct Threads
        {
            const int saved = Orvex::parallelChunkLimit;
            explicit Threads(int n) { Orvex::parallelChunkLimit = n; }
            ~Threads() { Orvex::parallelChunkLimit = saved; }
        } limit(threads);
        Picture q = paintSeedOnAFilament(bend);
        const std::vector<ThinLine> lines =
            pairThinCrossings(findThinCrossings(kW, kH, q.image, q.marks, kHole, kBlind), kW, kH, q.marks, kHole);
        ASSERT_EQ(lines.size(), 1u);
        ASSERT_TRUE(lines[0].tapered);
        fillAlongThinLines(kW, kH, lines, q.image, q.marks, kHole, kBlind, kKnown);
        if (threads > 1)
            EXPECT_EQ(q.image, p.image) << threads << " threads";
        else
            p = q;
    }
    const int seed = int(2 * (kCoreHalf + kEdge) / std::cos(std::atan(bend))) + 1;
    const int filament = int(2 * kFilamentHalf) + 1;
    int full = -1, thin = -1;
    for (int x = int(kCx + kRadius) - 4; x > int(kCx - kRadius) + 4 && thin < 0; --x) {
        const int width = seedSpan(p, x).width;
        if (full < 0 && width < seed - 2)
            full = x + 1;
        if (full >= 0 && width <= filament + 1)
            thin = x;
    }
    ASSERT_GE(full, 0) << "the seed never narrows";
    ASSERT_GE(thin, 0) << "the seed never reaches the filament's width";
    EXPECT_GT(full, int(kCx)) << "the seed's width is lost by the rim";
    EXPECT_LE(full - thin, int(1.5 * kSeedTip)) << "the tip runs " << full - thin << " columns";
}

// Without a hole, or with a stalk that only touches the rim on one side, nothing is found or filled.
TEST(ThinLine, OneEndAloneIsNoLine)
{
    Stalk s{0.0, 0.0, 3.0, 90.0};
    Picture p = paint({s}, 3.0, 5);
    // The stalk's right half is gone: it ends inside the hole.
    for (int y = 0; y < kH; ++y)
        for (int x = int(kCx); x < kW; ++x)
            if (!inHole(x, y))
                for (int ch = 0; ch < 3; ++ch)
                    p.image[(std::size_t(y) * kW + x) * 3 + ch] = p.image[(std::size_t(10) * kW + x) * 3 + ch];
    const std::vector<ThinLine> lines =
        pairThinCrossings(findThinCrossings(kW, kH, p.image, p.marks, kHole, kBlind), kW, kH, p.marks, kHole);
    EXPECT_TRUE(lines.empty());
    Picture none = paint({s}, 3.0, 5);
    std::fill(none.marks.begin(), none.marks.end(), 0);
    EXPECT_TRUE(findThinCrossings(kW, kH, none.image, none.marks, kHole, kBlind).empty());
}

// The finder smooths and reads its rows on the job pool: two stalks over grain (many ridge cells,
// two crossings a side) give every field of every crossing bit for bit as one thread does, and as
// loops run inline on the calling thread.
TEST(ThinLine, CrossingsAreTheSameOnAnyNumberOfThreads)
{
    const Picture p = paint({{0.2, 0.0, 2.5, 70.0}, {-0.6, 0.3, 4.0, -55.0}}, 6.0, 17);
    // Every field of every crossing, in order.
    const auto fields = [](const std::vector<ThinCrossing>& found) {
        std::vector<double> out;
        for (const ThinCrossing& c : found)
            out.insert(out.end(), {c.x, c.y, c.ux, c.uy, c.half, c.contrast, c.colour[0], c.colour[1], c.colour[2],
                                   c.bright ? 1.0 : 0.0});
        return out;
    };
    std::vector<double> serial;
    std::size_t count = 0;
    {
        Orvex::JobsPool::InlineScope inlineLoops;
        const std::vector<ThinCrossing> found = findThinCrossings(kW, kH, p.image, p.marks, kHole, kBlind);
        serial = fields(found);
        count = found.size();
    }
    ASSERT_GE(count, 2u);
    const int saved = Orvex::parallelChunkLimit;
    for (const int threads : {1, 2, 7, 15}) {
        Orvex::parallelChunkLimit = threads;
        const std::vector<ThinCrossing> found = findThinCrossings(kW, kH, p.image, p.marks, kHole, kBlind);
        Orvex::parallelChunkLimit = saved;
        EXPECT_EQ(found.size(), count) << threads << " threads";
        EXPECT_EQ(fields(found), serial) << threads << " threads";
    }
}

// The coarser scales are smoothed only near the rim, by blocks of columns of the box around the
// hole: a lone hole cell far to the left, moved by 23 columns, moves the box's edge and with it
// where the blocks fall on the stalks, which cross the rim of a disc hole as before: their
// crossings come out bit for bit the same.
TEST(ThinLine, CrossingsDoNotDependOnWhereTheBlocksFall)
{
    constexpr int w = 520, h = 300, r = 40;
    constexpr double cx = 370.5, cy = 150.5;
    const auto crossings = [&](int lone) {
        std::vector<std::uint8_t> image(std::size_t(w) * h * 3), marks(std::size_t(w) * h, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const unsigned u = unsigned(x + 1000) * 2654435761u ^ unsigned(y) * 40503u;
                double v = 110 + double((u >> 11) % 13) - 6;
                // Two stalks, faded out well before the lone cell's surroundings.
                const double d1 = std::fabs((y - cy) - 0.3 * (x - cx)) / std::hypot(1.0, 0.3);
                const double d2 = std::fabs((y - cy) + 2.0 * (x - cx - 12)) / std::hypot(1.0, 2.0);
                const double near = std::clamp((130 - std::fabs(x - cx)) / 10, 0.0, 1.0);
                v += near * (70 * std::clamp((3.0 - d1) / 2, 0.0, 1.0) - 50 * std::clamp((4.0 - d2) / 2, 0.0, 1.0));
                for (int c = 0; c < 3; ++c)
                    image[(std::size_t(y) * w + x) * 3 + c] = std::uint8_t(std::clamp(v * (1.0 - 0.2 * c), 0.0, 255.0));
                if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) <= r)
                    marks[std::size_t(y) * w + x] = kHole;
            }
        marks[std::size_t(150) * w + lone] = kHole;
        return findThinCrossings(w, h, image, marks, kHole, kBlind);
    };
    const std::vector<ThinCrossing> there = crossings(130), moved = crossings(107);
    ASSERT_GE(there.size(), 2u);
    ASSERT_EQ(moved.size(), there.size());
    for (std::size_t i = 0; i < there.size(); ++i) {
        SCOPED_TRACE(i);
        const ThinCrossing &a = there[i], &b = moved[i];
        const double fa[] = {a.x, a.y, a.ux, a.uy, a.half, a.contrast, a.colour[0], a.colour[1], a.colour[2]};
        const double fb[] = {b.x, b.y, b.ux, b.uy, b.half, b.contrast, b.colour[0], b.colour[1], b.colour[2]};
        for (std::size_t k = 0; k < std::size(fa); ++k)
            EXPECT_EQ(fb[k], fa[k]) << k;
        EXPECT_EQ(b.bright, a.bright);
    }
}

} // namespace
