#include "restore/engines/core/PentimoreCore.h"
#include "restore/shared/RestoreContext.h"
#include "storage/PixelPlane.h"
#include "storage/PlaneTransfer.h"
#include "test_scene_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;
using Orvex::Document::Filters::PentimoreCore;

namespace {

using Colour = std::array<int, 3>;

// A building front: a wall (plaster, or brick with mortar joints), rows of dark windows with
// white frames, a mullion and a transom, sills below them and a band with a shadow line across.
// Every pixel is one of the front's colours plus a little noise.
struct Front
{
    bool brick;
    Colour wall() const { return brick ? Colour{160, 82, 60} : Colour{196, 178, 150}; }
    static constexpr Colour kMortar{200, 190, 175}, kFrame{240, 236, 228}, kGlass{40, 48, 60};
    static constexpr Colour kSill{150, 140, 125}, kBand{225, 215, 195}, kShadow{120, 110, 95};
    static constexpr int kRows[2] = {60, 380};
    static constexpr int kBandTop = 260, kBandLine = 290, kBandBottom = 296;

    std::vector<Colour> palette() const { return {wall(), kMortar, kFrame, kGlass, kSill, kBand, kShadow}; }

    Colour at(int x, int y) const
    {
        if (y >= kBandTop && y < kBandLine)
            return kBand;
        if (y >= kBandLine && y < kBandBottom)
            return kShadow;
        for (int top : kRows) {
            const int u = (x - 60) % 160, v = y - top;
            if (x < 60 || u >= 100)
                continue;
            if (v >= 158 && v < 170 && u < 98)
                return kSill;
            if (v < -8 || v >= 158 || u < 6 || u >= 92)
                continue;
            const int gx = u - 14, gy = v;
            const bool glass = gx >= 0 && gx < 70 && gy >= 0 && gy < 150 && !(gy >= 70 && gy < 76) &&
                               !(gx >= 32 && gx < 38);
            return glass ? kGlass : kFrame;
        }
        if (brick && (y % 22 < 3 || (x + ((y / 22) % 2 ? 24 : 0)) % 48 < 3))
            return kMortar;
        return wall();
    }
};

// Noise of about +-4 levels from a fixed generator.
int grain(std::uint32_t& s)
{
    s = s * 1664525u + 1013904223u;
    return int((s >> 24) % 9) - 4;
}

// The share of the hole's pixels whose colour lies farther than 30 levels from every colour the
// front is drawn in: pieces of the front washed into one another.
double washedShare(const std::vector<std::uint8_t>& rgb, const std::vector<std::uint8_t>& hole,
                   const std::vector<Colour>& palette)
{
    long long washed = 0, n = 0;
    for (std::size_t i = 0; i < hole.size(); ++i) {
        if (!hole[i])
            continue;
        ++n;
        double nearest = 1e9;
        for (const Colour& c : palette) {
            double d = 0;
            for (int k = 0; k < 3; ++k)
                d += std::pow(double(rgb[i * 3 + k]) - c[std::size_t(k)], 2.0);
            nearest = std::min(nearest, std::sqrt(d));
        }
        washed += nearest > 30.0 ? 1 : 0;
    }
    return n ? double(washed) / double(n) : 0.0;
}

struct FrontCase
{
    const char* name;
    bool brick;
    int cx, cy, rx, ry; // the hole: an ellipse
    double most;        // the share of washed pixels allowed (blending every seam's line away
                        // left 1.2-1.5 times as many)
};

void PrintTo(const FrontCase& c, std::ostream* os) { *os << c.name; }

class PentimoreCoreOnAFront : public ::testing::TestWithParam<FrontCase>
{
};

// Where the fill lays pieces of windows against the wall, the pieces keep their colours: the
// seams between them are not blended into smears of glass over plaster.
TEST_P(PentimoreCoreOnAFront, WindowsAreNotWashedIntoTheWall)
{
    const FrontCase& c = GetParam();
    const Front front{c.brick};
    const int w = 900, h = 640;
    retouch_test::SceneState s(w, h, 0x1cu, ChannelU8);
    std::vector<std::uint8_t> rgb(std::size_t(w) * h * 3), hole(std::size_t(w) * h, 0);
    std::uint32_t seed = 7;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Colour col = front.at(x, y);
            for (int k = 0; k < 3; ++k)
                rgb[(std::size_t(y) * w + x) * 3 + k] = std::uint8_t(std::clamp(col[std::size_t(k)] + grain(seed), 0, 255));
            const double u = double(x - c.cx) / c.rx, v = double(y - c.cy) / c.ry;
            hole[std::size_t(y) * w + x] = u * u + v * v <= 1.0 ? 1 : 0;
        }
    tSetData(s.plane, s.plane.rect(), rgb.data(), 0, rgb8WorkFormat());
    s.setMarks([&](int x, int y) -> std::uint8_t { return hole[std::size_t(y) * w + x] ? 4 : 0; });
    ASSERT_TRUE(PentimoreCore(s.filter, 4, s.plane.rect(), nullptr));
    const double washed = washedShare(s.rgb(), hole, front.palette());
    // The front itself, noise and all, has none.
    EXPECT_EQ(washedShare(rgb, hole, front.palette()), 0.0);
    EXPECT_LT(washed, c.most) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Fronts, PentimoreCoreOnAFront,
    ::testing::Values(FrontCase{"plaster_windows", false, 420, 140, 150, 110, 0.11},
                      FrontCase{"plaster_band", false, 500, 300, 130, 140, 0.065},
                      FrontCase{"brick_windows", true, 420, 140, 150, 110, 0.27},
                      FrontCase{"brick_band", true, 500, 300, 130, 140, 0.24}),
    [](const ::testing::TestParamInfo<FrontCase>& i) { return std::string(i.param.name); });

} // namespace
