// A large hole whose edge cuts into a small object on grass-like ground: a dark disc with a bright
// ring. The fill may end the disc at the hole's edge, but laying its dark or bright pieces again
// deeper in the hole makes a second object beside the first. The painting is the oracle: every hole
// pixel farther from the disc than its ring reaches is grass there, so a pixel of the disc's tones
// is a copy of it.

#include "restore/engines/core/PentimoreCore.h"
#include "restore/shared/RetouchValues.h"
#include "restore/shared/WorkBuffers.h"
#include "test_scene_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;
using namespace Orvex::Document::Filters;

namespace {

std::uint8_t byte(double v) { return std::uint8_t(std::clamp(v + 0.5, 0.0, 255.0)); }

// Grass: green blades of noise, smoothed a little along the columns.
constexpr int kGrassGreen = 150;
constexpr int kDiscDark = 25, kRingBright = 245;

struct RimObjectScene : retouch_test::SceneState
{
    int holeX0, holeY0, holeX1, holeY1;
    int discX, discY, discR, ringR;

    RimObjectScene(int width, int height, int discRadius, unsigned seed, unsigned ids = 0x1cu,
                   ChannelType type = ChannelU8)
        : SceneState(width, height, ids, type), holeX0(width / 5), holeY0(height / 5),
          holeX1(width * 3 / 5), holeY1(height * 4 / 5), discR(discRadius), ringR(discRadius + 4)
    {
        // The disc sits on the hole's right edge, a third of it inside.
        discX = holeX1 + discR / 3;
        discY = (holeY0 + holeY1) / 2;
        std::mt19937 rng(seed);
        std::normal_distribution<double> n(0.0, 14.0);
        std::vector<double> g(std::size_t(w()) * h());
        for (double& v : g)
            v = n(rng);
        std::vector<std::uint8_t> rgb(g.size() * 3);
        for (int y = 0; y < h(); ++y)
            for (int x = 0; x < w(); ++x) {
                const double up = y > 0 ? g[index(x, y - 1)] : 0, down = y + 1 < h() ? g[index(x, y + 1)] : 0;
                const double v = 0.5 * g[index(x, y)] + 0.25 * (up + down);
                std::uint8_t* p = &rgb[index(x, y) * 3];
                p[0] = byte(70 + 0.6 * v);
                p[1] = byte(kGrassGreen + v);
                p[2] = byte(50 + 0.4 * v);
                const double d = std::hypot(x - discX, y - discY);
                if (d < discR)
                    p[0] = p[1] = p[2] = kDiscDark;
                else if (d < ringR)
                    p[0] = p[1] = p[2] = kRingBright;
            }
        if (plane.hasChannel(ChannelIds::Gray)) {
            // The grey plane takes the first byte: the grass's green level there.
            for (std::size_t i = 0; i < rgb.size(); i += 3)
                rgb[i] = rgb[i + 2] = rgb[i + 1];
            writeGreyFromRgb8(plane, plane.rect(), rgb.data(), plane.rect());
        } else {
            tSetData(plane, plane.rect(), rgb.data(), 0, rgb8WorkFormat());
        }
        originalPixels = pixels();
        setMarks([this](int x, int y) -> std::uint8_t { return inHole(x, y) ? kStrokeSelection : 0; });
    }
    bool inHole(int x, int y) const { return x >= holeX0 && x < holeX1 && y >= holeY0 && y < holeY1; }
    // Hole pixels the painting shows as grass for sure: beyond the ring and a margin for seams.
    bool farGrass(int x, int y) const { return inHole(x, y) && std::hypot(x - discX, y - discY) > ringR + 12; }
};

// Neither grass nor a blend of it with its neighbours comes near these: grass green stays above 90.
bool discTone(const std::uint8_t* p)
{
    const bool dark = p[1] < 70;
    const bool bright = p[0] > 200 && p[2] > 200;
    return dark || bright;
}

struct RimObjectCase
{
    const char* name;
    int width, height, discRadius;
    unsigned seed;
    unsigned ids = 0x1cu; // RGB; 0x2: grey; with 1 << 13: alpha
    ChannelType type = ChannelU8;
};

class RimObject : public ::testing::TestWithParam<RimObjectCase>
{
};

TEST_P(RimObject, IsNotLaidAgainInTheHole)
{
    const RimObjectCase& c = GetParam();
    RimObjectScene s(c.width, c.height, c.discRadius, c.seed, c.ids, c.type);
    ASSERT_TRUE(PentimoreCore(s.filter, kStrokeSelection, s.plane.rect(), nullptr));
    const std::vector<std::uint8_t> out = s.rgb();
    long long copies = 0, grass = 0;
    for (int y = s.holeY0; y < s.holeY1; ++y)
        for (int x = s.holeX0; x < s.holeX1; ++x)
            if (s.farGrass(x, y)) {
                ++grass;
                copies += discTone(&out[s.index(x, y) * 3]);
            }
    const double disc = M_PI * s.ringR * s.ringR;
    RecordProperty("copied_px", int(copies));
    // A few stray pixels of a seam may pass; a copy of the disc is a tenth of it or more.
    EXPECT_LT(double(copies), 0.02 * disc) << copies << " of " << grass << " grass pixels show the disc";
}

INSTANTIATE_TEST_SUITE_P(Grass, RimObject,
                         ::testing::Values(RimObjectCase{"small_picture", 900, 600, 22, 5u},
                                           RimObjectCase{"reduced_search", 2200, 1100, 40, 11u},
                                           RimObjectCase{"reduced_other_ground", 2200, 1100, 40, 23u},
                                           RimObjectCase{"grey16", 900, 600, 22, 5u, 0x2u, ChannelU16},
                                           RimObjectCase{"rgba16", 900, 600, 22, 5u, 0x1cu | (1u << 13), ChannelU16}),
                         [](const ::testing::TestParamInfo<RimObjectCase>& i) { return std::string(i.param.name); });

struct CrossingCase
{
    const char* name;
    bool deepHole;
    // Of the crossing, the share that keeps the object's tone at least. Beside a deep hole the
    // stroke takes that hole's larger squares, which bring grass from beside the object too.
    double kept;
};

void PrintTo(const CrossingCase& c, std::ostream* os) { *os << c.name; }

class RimObjectCrossed : public ::testing::TestWithParam<CrossingCase>
{
};

TEST_P(RimObjectCrossed, ByAStrokeStaysWhole)
{
    constexpr int kW = 900, kH = 600, kDiscX = 700, kDiscY = 300, kDiscR = 20;
    retouch_test::SceneState s(kW, kH, 0x1cu, ChannelU8);
    std::mt19937 rng(4);
    std::uniform_int_distribution<int> n(-6, 6);
    std::vector<std::uint8_t> rgb(std::size_t(kW) * kH * 3);
    const auto inDisc = [&](int x, int y, int r) { return std::hypot(x - kDiscX, y - kDiscY) < r; };
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            std::uint8_t* p = &rgb[s.index(x, y) * 3];
            p[0] = std::uint8_t(80 + n(rng));
            p[1] = std::uint8_t(150 + n(rng));
            p[2] = std::uint8_t(60 + n(rng));
            if (inDisc(x, y, kDiscR))
                p[0] = 200, p[1] = 30, p[2] = 30;
        }
    tSetData(s.plane, s.plane.rect(), rgb.data(), 0, rgb8WorkFormat());
    const bool deep = GetParam().deepHole;
    const auto inStroke = [&](int x, int y) { return x >= kDiscX - 3 && x < kDiscX + 3 && y >= 200 && y < 400; };
    const auto inHole = [&](int x, int y) {
        return inStroke(x, y) || (deep && x >= 200 && x < 420 && y >= 150 && y < 370);
    };
    s.setMarks([&](int x, int y) -> std::uint8_t { return inHole(x, y) ? kStrokeSelection : 0; });
    ASSERT_TRUE(PentimoreCore(s.filter, kStrokeSelection, s.plane.rect(), nullptr));
    const std::vector<std::uint8_t> out = s.rgb();
    int inside = 0, red = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (inStroke(x, y) && inDisc(x, y, kDiscR - 5)) {
                const std::uint8_t* p = &out[s.index(x, y) * 3];
                ++inside;
                red += p[0] > 150 && p[1] < 80;
            }
    ASSERT_GT(inside, 0);
    EXPECT_GE(red, GetParam().kept * inside) << red << " of " << inside << " crossing pixels keep the object's red";
}

INSTANTIATE_TEST_SUITE_P(Strokes, RimObjectCrossed,
                         ::testing::Values(CrossingCase{"stroke_alone", false, 0.9},
                                           CrossingCase{"stroke_beside_a_deep_hole", true, 0.33}),
                         [](const ::testing::TestParamInfo<CrossingCase>& i) { return std::string(i.param.name); });

} // namespace
