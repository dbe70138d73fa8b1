// A fine grain shown only in a band some 12 to 24 px wide around a large object hole, on a
// picture whose ground beyond the band is smooth (a petal's grain about a painted-over insect, the
// sky behind).
// The hole's truth is the band's grain throughout: the fill must not lay the smooth ground's flat
// squares over it. The grain is measured on the picture itself: the deviation of the luminance
// less its 5 x 5 mean, over the band's pixels and over 16 px cells wholly inside the hole.

#include "restore/engines/core/PentimoreCore.h"
#include "restore/shared/RestoreContext.h"
#include "restore/shared/RetouchValues.h"
#include "restore/shared/WorkBuffers.h"
#include "test_scene_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;
using namespace Orvex::Document::Filters;

namespace {

constexpr int kW = 800, kH = 600, kRadius = 200, kCell = 16;

struct GrainRingCase
{
    const char* name;
    double grain;       // the noise's deviation before its 1 2 1 blur, in levels of green
    int band;           // the grained band's width about the hole (px)
    double leastMedian; // the hole cells' median grain, at least, as a share of the band's
    double mostUnder;   // the share of hole cells under half the band's grain, at most
};

struct GrainRingScene : retouch_test::SceneState
{
    std::vector<double> lumBefore;

    explicit GrainRingScene(const GrainRingCase& c) : SceneState(kW, kH, 0x1cu, ChannelU8)
    {
        std::mt19937 rng(3);
        std::normal_distribution<double> n(0.0, c.grain);
        std::vector<double> noise(std::size_t(kW) * kH), g(noise.size(), 0.0);
        for (double& v : noise)
            v = n(rng);
        const auto at = [&](int x, int y) {
            return noise[std::size_t(std::clamp(y, 0, kH - 1)) * kW + std::size_t(std::clamp(x, 0, kW - 1))];
        };
        std::vector<std::uint8_t> rgb(std::size_t(kW) * kH * 3);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                double v = 0;
                for (int j = -1; j <= 1; ++j)
                    for (int i = -1; i <= 1; ++i)
                        v += (2 - std::abs(i)) * (2 - std::abs(j)) * at(x + i, y + j) / 16.0;
                if (distance(x, y) > kRadius + c.band)
                    v = 0;
                std::uint8_t* p = &rgb[(std::size_t(y) * kW + x) * 3];
                p[0] = byte(240 + 0.6 * v);
                p[1] = byte(140 + v);
                p[2] = byte(20 + 0.3 * v);
            }
        tSetData(plane, plane.rect(), rgb.data(), 0, rgb8WorkFormat());
        originalPixels = pixels();
        lumBefore = luminance(rgb);
        setMarks([](int x, int y) -> std::uint8_t { return inHole(x, y) ? kStrokeSelection : 0; });
    }
    static std::uint8_t byte(double v) { return std::uint8_t(std::clamp(std::lround(v), 0L, 255L)); }
    static double distance(int x, int y) { return std::hypot(x + 0.5 - kW / 2.0, y + 0.5 - kH / 2.0); }
    static bool inHole(int x, int y) { return distance(x, y) <= kRadius; }

    static std::vector<double> luminance(const std::vector<std::uint8_t>& rgb)
    {
        std::vector<double> l(std::size_t(kW) * kH);
        for (std::size_t i = 0; i < l.size(); ++i)
            l[i] = 0.299 * rgb[i * 3] + 0.587 * rgb[i * 3 + 1] + 0.114 * rgb[i * 3 + 2];
        return l;
    }
    // The luminance less its 5 x 5 mean (pixels two or more from the picture's edge).
    static double highPass(const std::vector<double>& l, int x, int y)
    {
        double sum = 0;
        for (int j = -2; j <= 2; ++j)
            for (int i = -2; i <= 2; ++i)
                sum += l[std::size_t(y + j) * kW + std::size_t(x + i)];
        return l[std::size_t(y) * kW + x] - sum / 25;
    }
    static double deviation(const std::vector<double>& v)
    {
        double s = 0, s2 = 0;
        for (double x : v) {
            s += x;
            s2 += x * x;
        }
        const double mean = s / double(v.size());
        return std::sqrt(std::max(0.0, s2 / double(v.size()) - mean * mean));
    }
    // The band's grain in the picture, away from its two borders.
    double bandGrain(int band) const
    {
        std::vector<double> v;
        for (int y = 2; y < kH - 2; ++y)
            for (int x = 2; x < kW - 2; ++x)
                if (distance(x, y) > kRadius + 3 && distance(x, y) < kRadius + band - 3)
                    v.push_back(highPass(lumBefore, x, y));
        return deviation(v);
    }
    // The grain of each 16 px cell that lies inside the hole, three pixels off its rim.
    std::vector<double> holeCellGrains(const std::vector<double>& l) const
    {
        std::vector<double> out;
        for (int y0 = 0; y0 + kCell <= kH; y0 += kCell)
            for (int x0 = 0; x0 + kCell <= kW; x0 += kCell) {
                std::vector<double> v;
                for (int y = y0; y < y0 + kCell; ++y)
                    for (int x = x0; x < x0 + kCell; ++x)
                        if (distance(x, y) < kRadius - 3)
                            v.push_back(highPass(l, x, y));
                if (v.size() == std::size_t(kCell * kCell))
                    out.push_back(deviation(v));
            }
        return out;
    }
};

class GrainRingAroundAHole : public ::testing::TestWithParam<GrainRingCase>
{
};

// A deep target also rates the square the reduced fill's source points to, and took it while it
// cost less than 1.6 times the search's best. The reduced fill rates no grain: it laid the smooth
// ground beyond the band over the hole, and the slack let those flat squares through although the
// grain term rated them well above the band's own. The hole box's corners hold the smooth
// ground, which made the band's grain an outlier: the hole expected half the band's contrast and
// a fifth of its cells stayed under half the band's grain (nearly all of them with a thinner or a
// fainter band). Against so faint or thin a grain the rating weighed a flat square by less than
// twice its squared differences, half those of grain that does not line up: the rim's own search
// took the ground's flat squares, and the continued sources spread them (a quarter and a half of
// the cells under half the band's grain).
TEST_P(GrainRingAroundAHole, TheHoleKeepsTheBandsGrain)
{
    const GrainRingCase& c = GetParam();
    GrainRingScene s(c);
    ASSERT_TRUE(PentimoreCore(s.filter, kStrokeSelection, s.plane.rect(), nullptr));
    const double band = s.bandGrain(c.band);
    std::vector<double> cells = s.holeCellGrains(GrainRingScene::luminance(s.rgb()));
    ASSERT_GT(cells.size(), 300u);
    std::nth_element(cells.begin(), cells.begin() + std::ptrdiff_t(cells.size() / 2), cells.end());
    const double median = cells[cells.size() / 2];
    const double underHalf =
        double(std::count_if(cells.begin(), cells.end(), [&](double v) { return v < 0.5 * band; })) /
        double(cells.size());
    EXPECT_GE(median, c.leastMedian * band) << "band " << band << ", cells under half its grain " << underHalf;
    EXPECT_LE(underHalf, c.mostUnder) << "band " << band << ", median cell " << median;
}

const auto caseName = [](const ::testing::TestParamInfo<GrainRingCase>& i) { return std::string(i.param.name); };

INSTANTIATE_TEST_SUITE_P(SmoothBeyond, GrainRingAroundAHole,
                         ::testing::Values(GrainRingCase{"clear", 6.0, 24, 0.85, 0.05},
                                           GrainRingCase{"strong", 9.0, 24, 0.85, 0.05},
                                           GrainRingCase{"thin", 6.0, 12, 0.8, 0.05},
                                           GrainRingCase{"faint", 3.0, 24, 0.85, 0.05}),
                         caseName);

} // namespace
