// The tone guide's straight runs over a stack of soft bands (a guard rail: a
// bright bar, a dark gap, a grey bar) that a large hole covers in part, its rim
// crossing the bars at a slant. Every rim block of the stack reads the same
// orientation, so runs may join a block of one bar to a block of the next one
// across the hole. The truth is the painted picture's own mean over each hole
// block that lies wholly inside one band; the guide must give that band's tone
// there.

#include "restore/engines/core_v3/detail/ToneGuide.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using namespace Orvex::ns_Pentimore_v3;

namespace {

struct Band
{
    double from, to; // across the stack, px
    double r, g, b;
};

struct StackCase
{
    const char* name;
    bool columns;            // the bands run down the picture (else across it)
    std::vector<Band> bands; // over a dark ground
    double edgeSigma;        // softness of the bands' edges, px
};

void PrintTo(const StackCase& c, std::ostream* os)
{
    *os << c.name;
}

constexpr int kLong = 480, kAcross = 280; // along and across the bands
constexpr double kGround[3] = {40.0, 40.0, 45.0};

double cover(double v, double from, double to, double sigma)
{
    const double s = sigma * std::sqrt(2.0);
    return 0.5 * (std::erf((v - from) / s) - std::erf((v - to) / s));
}

// The painted tone (r, g, b) at a place across the stack.
void painted(const StackCase& c, double across, double (&rgb)[3])
{
    for (int ch = 0; ch < 3; ++ch)
        rgb[ch] = kGround[ch];
    for (const Band& band : c.bands) {
        const double m = cover(across, band.from, band.to, c.edgeSigma);
        const double tone[3] = {band.r, band.g, band.b};
        for (int ch = 0; ch < 3; ++ch)
            rgb[ch] = rgb[ch] * (1.0 - m) + tone[ch] * m;
    }
}

struct Picture
{
    int w, h;
    std::vector<std::uint32_t> pixels;
    std::vector<double> truth[3]; // noise-free
    std::vector<std::uint8_t> mask;
};

Picture paint(const StackCase& c)
{
    Picture p;
    p.w = c.columns ? kAcross : kLong;
    p.h = c.columns ? kLong : kAcross;
    const std::size_t n = std::size_t(p.w) * std::size_t(p.h);
    p.pixels.resize(n);
    p.mask.assign(n, 0);
    for (auto& t : p.truth)
        t.resize(n);
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.0, 3.0);
    // The hole: an ellipse along the bands whose lower rim crosses the stack at a
    // slant.
    const double cl = 240.0, ca = 110.0, al = 150.0, aa = 95.0;
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            const int along = c.columns ? y : x, across = c.columns ? x : y;
            double rgb[3];
            painted(c, across, rgb);
            const std::size_t i = std::size_t(y) * std::size_t(p.w) + std::size_t(x);
            std::uint32_t v = 0xff000000u;
            for (int ch = 0; ch < 3; ++ch) {
                p.truth[ch][i] = rgb[ch];
                const int level = std::clamp(int(std::lround(rgb[ch] + noise(rng))), 0, 255);
                v |= std::uint32_t(level) << (16 - 8 * ch);
            }
            p.pixels[i] = v;
            const double u = (along - cl) / al, t = (across - ca) / aa;
            p.mask[i] = u * u + t * t <= 1.0 ? 255 : 0;
        }
    return p;
}

// Every pixel of the block of side b at (bx, by) lies in the hole.
bool wholeHoleBlock(const Picture& p, int bx, int by, int b)
{
    for (int y = by; y < by + b; ++y)
        for (int x = bx; x < bx + b; ++x)
            if (!p.mask[std::size_t(y) * std::size_t(p.w) + std::size_t(x)])
                return false;
    return true;
}

// The painted picture keeps to one tone over the block (within 4 levels a channel).
bool flatBlock(const Picture& p, int bx, int by, int b)
{
    for (int ch = 0; ch < 3; ++ch) {
        double lo = 255.0, hi = 0.0;
        for (int y = by; y < by + b; ++y)
            for (int x = bx; x < bx + b; ++x) {
                const double v = p.truth[ch][std::size_t(y) * std::size_t(p.w) + std::size_t(x)];
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
        if (hi - lo >= 4.0)
            return false;
    }
    return true;
}

class ToneLinesStack : public ::testing::TestWithParam<StackCase>
{
};

} // namespace

TEST_P(ToneLinesStack, HoleBlocksInsideOneBandTakeThatBandsTone)
{
    const StackCase& c = GetParam();
    const Picture p = paint(c);
    ToneGuide guide;
    guide.build(p.pixels.data(), p.w, p.mask.data(), 0, p.w, p.h);
    constexpr int b = ToneGuide::kBlock;
    // A known block far along the same stretch of the stack paints the same tone;
    // the penalty between the two blocks is the squared RGB gap of the guide at
    // the hole block to it.
    int checked = 0;
    for (int by = 0; by + b <= p.h; by += b)
        for (int bx = 0; bx + b <= p.w; bx += b) {
            const bool hole = wholeHoleBlock(p, bx, by, b), flat = flatBlock(p, bx, by, b);
            // Only the stack itself: the ground beside it is a membrane's to fill.
            const double middle = (c.columns ? bx : by) + 0.5 * b;
            if (!hole || !flat || middle < c.bands.front().from || middle > c.bands.back().to)
                continue;
            const int rx = c.columns ? bx : 0, ry = c.columns ? 0 : by;
            const double gap = guide.penalty(bx, by, rx, ry);
            EXPECT_LT(gap, 3.0 * 12.0 * 12.0) << "hole block at " << bx << "," << by;
            ++checked;
        }
    EXPECT_GT(checked, 12);
}

namespace {

// The gap of each stack is a band of the dark ground's tone between two bright
// bars: painted as a band of its own so that the check covers it.
const StackCase kStacks[] = {
    {"RailAcross",
     false,
     {{150, 166, 200, 205, 215}, {166, 180, 45, 42, 48}, {180, 205, 150, 155, 170}, {215, 300, 55, 70, 50}},
     2.0},
    {"RailDown",
     true,
     {{150, 166, 200, 205, 215}, {166, 180, 45, 42, 48}, {180, 205, 150, 155, 170}, {215, 300, 55, 70, 50}},
     2.0},
    {"WideGapAcross", false,
     {{140, 158, 230, 220, 190}, {158, 178, 50, 45, 40}, {178, 204, 170, 165, 150}, {214, 300, 60, 75, 50}}, 1.5},
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Stacks, ToneLinesStack, ::testing::ValuesIn(kStacks),
                         [](const ::testing::TestParamInfo<StackCase>& i) { return std::string(i.param.name); });
