// A groove across a deep hole whose ground below it is plain at one end and striped at the other
// (texture and focus change along a line): General Processing fills the groove's strip along it
// from both ends, which fade into each other where they meet. The ground below the strip must not
// take each end's copy up to where they meet and break there: the stripes' strength, in bands of
// rows below the strip, may not jump from one end's to the other's within a few columns. The truth
// is the painted picture.

#include "foundation/JobsPool.h"
#include "restore/engines/core/PentimoreCore.h"
#include "restore/shared/RestoreContext.h"
#include "restore/shared/WorkBuffers.h"
#include "test_scene_state.h"
#include "thread_counts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;
using Orvex::Document::Filters::PentimoreCore;

namespace {

constexpr double kPi = 3.14159265358979323846;

struct EndsCase
{
    const char* name;
    double angle;   // of the groove, degrees
    bool leftPlain; // the plain end: left, else right
    unsigned seed;
};

std::ostream& operator<<(std::ostream& os, const EndsCase& c) { return os << c.name; }

struct EndsScene : retouch_test::SceneState
{
    static constexpr int kW = 420, kH = 360, kDiameter = 260;
    static constexpr double kWidth = 14, kSoft = 8, kPeriod = 5;
    double cx = kW / 2.0, cy = kH / 2.0 - 40, nx = 0, ny = 0;
    EndsCase c;
    std::vector<std::uint8_t> truth;

    explicit EndsScene(const EndsCase& k) : SceneState(kW, kH, 0x1cu, ChannelU8), c(k)
    {
        const double a = c.angle * kPi / 180.0;
        nx = -std::sin(a);
        ny = std::cos(a);
        std::mt19937 rng(c.seed);
        std::normal_distribution<double> n(0.0, 1.0);
        truth.resize(std::size_t(kW) * kH * 3);
        const std::uint8_t groove[3] = {60, 50, 40};
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const double d = distance(x, y);
                const double cover = std::clamp((kWidth / 2 + kSoft / 2 - std::fabs(d)) / kSoft, 0.0, 1.0);
                for (int ch = 0; ch < 3; ++ch) {
                    const double base = ch == 0 ? 190 : ch == 1 ? 180 : 150;
                    // Above: a plain ground; below: stripes across the groove, their strength
                    // rising from nothing at the plain end to full at the other.
                    double v = base + 3 * n(rng);
                    if (d > 0)
                        v = base + 30 * strength(x) * std::sin(2 * kPi * along(x, y) / kPeriod) + 3 * n(rng);
                    v = v * (1 - cover) + groove[ch] * cover;
                    truth[(std::size_t(y) * kW + x) * 3 + ch] = std::uint8_t(std::clamp(v + 0.5, 0.0, 255.0));
                }
            }
        tSetData(plane, plane.rect(), truth.data(), 0, rgb8WorkFormat());
        originalPixels = pixels();
        setMarks([this](int x, int y) -> std::uint8_t { return inHole(x, y) ? 4 : 0; });
    }

    double strength(int x) const
    {
        const double t = std::clamp((x - cx) / 60.0 + 0.5, 0.0, 1.0);
        return c.leftPlain ? t : 1 - t;
    }
    double distance(int x, int y) const { return (x + 0.5 - cx) * nx + (y + 0.5 - cy) * ny; }
    double along(int x, int y) const { return (x + 0.5 - cx) * ny - (y + 0.5 - cy) * nx; }
    bool inHole(int x, int y) const
    {
        const double dx = x + 0.5 - kW / 2.0, dy = y + 0.5 - kH / 2.0, r = kDiameter / 2.0;
        return dx * dx + dy * dy <= r * r;
    }

    // The stripes' strength in each column of the hole: the mean luminance difference of its
    // two neighbours over the rows d0 to d1 below the groove's centre line; -1 where the hole
    // holds fewer than five of them.
    std::vector<double> stripes(const std::vector<std::uint8_t>& rgb, double d0, double d1) const
    {
        auto lum = [&](int x, int y) {
            const std::uint8_t* p = &rgb[(std::size_t(y) * kW + x) * 3];
            return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
        };
        std::vector<double> out(std::size_t(kW), -1.0);
        for (int x = 1; x + 1 < kW; ++x) {
            double sum = 0;
            int n = 0;
            for (int y = 0; y < kH; ++y) {
                const double d = distance(x, y);
                if (!inHole(x, y) || d < d0 || d >= d1)
                    continue;
                sum += std::fabs(lum(x + 1, y) - lum(x - 1, y));
                ++n;
            }
            if (n >= 5)
                out[std::size_t(x)] = sum / n;
        }
        return out;
    }
};

// The strength averaged over five columns (one stripe period, and a seam's single bright column
// is no step); -1 where any of them is not measured.
std::vector<double> smoothed(const std::vector<double>& s)
{
    std::vector<double> out(s.size(), -1.0);
    for (std::size_t x = 2; x + 2 < s.size(); ++x) {
        double sum = 0;
        bool all = true;
        for (std::size_t i = x - 2; i <= x + 2; ++i) {
            all = all && s[i] >= 0;
            sum += s[i];
        }
        if (all)
            out[x] = sum / 5;
    }
    return out;
}

// The largest change of the smoothed strength over `span` columns, both ends measured.
double steepest(const std::vector<double>& s, int span)
{
    const std::vector<double> m = smoothed(s);
    double worst = 0;
    for (std::size_t x = 0; x + std::size_t(span) < m.size(); ++x)
        if (m[x] >= 0 && m[x + std::size_t(span)] >= 0)
            worst = std::max(worst, std::fabs(m[x + std::size_t(span)] - m[x]));
    return worst;
}

class StripEndsThroughDeepHole : public ::testing::TestWithParam<EndsCase>
{
};

// The strength rises from plain to striped over 60 columns in the picture; the fill may make
// that rise steeper, but not a step of half the full strength within 6 columns, in any band of
// rows below the strip.
TEST_P(StripEndsThroughDeepHole, GroundBelowTheStripHasNoStep)
{
    EndsScene s(GetParam());
    ASSERT_TRUE(PentimoreCore(s.filter, 4, s.plane.rect(), nullptr));
    const std::vector<std::uint8_t> filled = s.rgb();
    constexpr int kSpan = 6;
    for (double d0 : {70.0, 80.0, 90.0}) {
        const std::vector<double> truth = s.stripes(s.truth, d0, d0 + 10);
        const std::vector<double> m = smoothed(truth);
        const double full = *std::max_element(m.begin(), m.end());
        ASSERT_LT(steepest(truth, kSpan), 0.25 * full) << "the measure misreads the painted rise";
        EXPECT_LT(steepest(s.stripes(filled, d0, d0 + 10), kSpan), 0.5 * full)
            << "the ground " << d0 << " to " << d0 + 10 << " px below the groove steps from one end to the other";
    }
}

// Away from where the two ends' grounds meet, the ground keeps its own end's texture: the plain
// end's ground, 50 to 100 px from the hole's centre along the groove, takes no ghost of the other
// end's stripes faded over it. In bands of rows 60 to 90 px below the groove its stripes'
// strength may on the mean exceed the picture's (plain there) by 4.5 % of the full strength; a
// fade over the whole length between the rims lays some 6 to 8 % there.
TEST_P(StripEndsThroughDeepHole, GroundFarFromTheMeetingTakesNoGhostOfTheOtherEnd)
{
    EndsScene s(GetParam());
    ASSERT_TRUE(PentimoreCore(s.filter, 4, s.plane.rect(), nullptr));
    const std::vector<std::uint8_t> filled = s.rgb();
    double excess = 0, full = 0;
    int bands = 0;
    for (double d0 : {60.0, 70.0, 80.0}) {
        const std::vector<double> truth = s.stripes(s.truth, d0, d0 + 10), got = s.stripes(filled, d0, d0 + 10);
        full = std::max(full, *std::max_element(truth.begin(), truth.end()));
        double sum = 0;
        int n = 0;
        for (int x = 0; x < EndsScene::kW; ++x) {
            const double from = (x - s.cx) * (GetParam().leftPlain ? -1 : 1);
            if (from < 50 || from > 100 || got[std::size_t(x)] < 0)
                continue;
            sum += got[std::size_t(x)] - truth[std::size_t(x)];
            ++n;
        }
        ASSERT_GT(n, 20) << "the hole holds the plain end's ground in the band " << d0;
        excess += sum / n;
        ++bands;
    }
    EXPECT_LT(excess / bands, 0.045 * full) << "the plain end's ground holds a ghost of the stripes";
}

// The ground fade's shares and the fill order's start (beside the reduced fill) run on the job
// pool and on a thread of their own: at every thread count the fill holds the bytes of the fill
// on one thread.
TEST_P(StripEndsThroughDeepHole, EveryThreadCountGivesTheBytesOfOneThread)
{
    retouch_test::expectSameBytesAtThreadCounts([&] {
        EndsScene s(GetParam());
        return PentimoreCore(s.filter, 4, s.plane.rect(), nullptr) ? s.rgb() : std::vector<std::uint8_t>();
    });
}

INSTANTIATE_TEST_SUITE_P(Ends, StripEndsThroughDeepHole,
                         ::testing::Values(EndsCase{"plain_left", 6, true, 271},
                                           EndsCase{"plain_right", -8, false, 272},
                                           EndsCase{"plain_left_rising", -4, true, 273},
                                           EndsCase{"plain_right_falling", 10, false, 274}),
                         [](const ::testing::TestParamInfo<EndsCase>& i) { return std::string(i.param.name); });

} // namespace
