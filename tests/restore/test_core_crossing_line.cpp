#include "restore/engines/core/PentimoreCore.h"
#include "restore/shared/RestoreContext.h"
#include "storage/PixelPlane.h"
#include "storage/PlaneTransfer.h"
#include "test_scene_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;
using Orvex::Document::Filters::PentimoreCore;

namespace {

constexpr int kSide = 240;
constexpr unsigned kRgb = 0x1cu, kRgba = 0x1cu | (1u << 13);
constexpr double kPi = 3.14159265358979323846;
constexpr double kGround = 150.0, kLineDepth = 90.0, kHalfWidth = 2.5;

struct Crossing
{
    double angle; // of the line to the stroke, degrees
    int stroke;   // the stroke's width
};

// Soft grain: noise from a fixed generator, softened by a 3 x 3 box.
std::vector<double> grain(unsigned seed)
{
    std::vector<double> v(std::size_t(kSide) * kSide), out(v.size(), 0.0);
    for (double& x : v) {
        seed = seed * 1103515245u + 12345u;
        x = (double((seed >> 16) & 0x7fff) / 32767.0 - 0.5) * 14.0;
    }
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            double sum = 0;
            int n = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (x + dx >= 0 && y + dy >= 0 && x + dx < kSide && y + dy < kSide) {
                        sum += v[std::size_t(y + dy) * kSide + x + dx];
                        ++n;
                    }
            out[std::size_t(y) * kSide + x] = sum / n;
        }
    return out;
}

// Signed distance from the drawn line through the centre at `angle`.
double fromLine(double angle, double x, double y)
{
    const double t = angle * kPi / 180.0, c = kSide / 2.0;
    return (x - c) * std::sin(t) - (y - c) * std::cos(t);
}

// Where the drawn line crosses row y.
double lineAt(double angle, double y)
{
    const double c = kSide / 2.0;
    return c + (y - c) / std::tan(angle * kPi / 180.0);
}

bool inStroke(const Crossing& k, int y) { return y >= kSide / 2 - k.stroke / 2 && y < kSide / 2 + k.stroke / 2; }

std::vector<std::uint8_t> drawnLine(double angle)
{
    const std::vector<double> g = grain(7);
    std::vector<std::uint8_t> rgb(g.size() * 3);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const std::size_t i = std::size_t(y) * kSide + x;
            const double cover = std::clamp(kHalfWidth - std::abs(fromLine(angle, x, y)), 0.0, 1.0);
            const double v = kGround + g[i] - kLineDepth * cover;
            for (int c = 0; c < 3; ++c)
                rgb[i * 3 + c] = std::uint8_t(std::lround(std::clamp(v * (1.0 - 0.1 * c) + 10.0 * c, 0.0, 255.0)));
        }
    return rgb;
}

// The centre of the dark line on row y of the red channel within 12 px of where it is drawn.
double darkCentre(const std::vector<std::uint8_t>& rgb, double angle, int y)
{
    const double x0 = lineAt(angle, y);
    double sum = 0, weight = 0;
    for (int x = int(x0) - 12; x <= int(x0) + 12; ++x) {
        const double wgt = std::max(0.0, kGround - 20.0 - rgb[(std::size_t(y) * kSide + x) * 3]);
        sum += wgt * x;
        weight += wgt;
    }
    return weight > 0 ? sum / weight : -1.0;
}

// Fills the stroke of `k` on a plane of `type` holding the drawn line: the line goes on where it is
// drawn, and nowhere else in the stroke is as dark.
::testing::AssertionResult crossesOnce(const Crossing& k, ChannelType type, unsigned ids = kRgb)
{
    const std::vector<std::uint8_t> drawn = drawnLine(k.angle);
    retouch_test::SceneState s(kSide, kSide, ids, type);
    tSetData(s.plane, s.plane.rect(), drawn.data(), 0, rgb8WorkFormat());
    s.setMarks([&](int, int y) -> std::uint8_t { return inStroke(k, y) ? 4 : 0; });
    if (!PentimoreCore(s.filter, 4, s.plane.rect(), nullptr))
        return ::testing::AssertionFailure() << "the fill failed";
    const std::vector<std::uint8_t> out = s.rgb();
    int stray = 0;
    double worst = 0;
    for (int y = 0; y < kSide; ++y) {
        if (!inStroke(k, y))
            continue;
        for (int x = 0; x < kSide; ++x)
            if (std::abs(fromLine(k.angle, x, y)) > 5.0 && out[(std::size_t(y) * kSide + x) * 3] < 115)
                ++stray;
        const double c = darkCentre(out, k.angle, y);
        worst = std::max(worst, c < 0 ? 99.0 : std::abs(c - lineAt(k.angle, y)));
    }
    if (stray > 4 || worst > 1.5)
        return ::testing::AssertionFailure() << stray << " pixels of the line's tone laid off the line (at most 4), "
                                             << "the line " << worst << " px off where it is drawn (at most 1.5)";
    return ::testing::AssertionSuccess();
}

} // namespace

// A thin dark line crosses a straight stroke at a slant. The fill's known pixels about a deep
// target are plain ground beside the line, so squares that held the line in their unfilled part
// cost nothing more, and the line's tone was copied again along the stroke, 5 px and more off it
// (hundreds of pixels at 30 and 45 degrees). The line goes on where it is drawn, and nowhere else
// in the stroke is as dark.
TEST(PentimoreCoreCrossingLine, LineCrossesTheStrokeOnceWhereItIsDrawn)
{
    const Crossing cases[] = {{30, 20}, {30, 30}, {30, 40}, {45, 20}, {45, 30}, {60, 40}};
    for (const Crossing& k : cases) {
        SCOPED_TRACE(::testing::Message() << "angle " << k.angle << ", stroke " << k.stroke);
        EXPECT_TRUE(crossesOnce(k, ChannelU8));
    }
}

// The fill works on 8-bit copies of deeper planes: the line's tone is held to the same range on
// 16-bit and float planes, with alpha or without.
TEST(PentimoreCoreCrossingLine, DeeperPlanesCrossOnceToo)
{
    const struct
    {
        const char* name;
        ChannelType type;
        unsigned ids;
    } planes[] = {{"16-bit", ChannelU16, kRgb}, {"float", ChannelF32, kRgb}, {"16-bit with alpha", ChannelU16, kRgba}};
    for (const auto& p : planes) {
        SCOPED_TRACE(p.name);
        EXPECT_TRUE(crossesOnce({30, 30}, p.type, p.ids));
        EXPECT_TRUE(crossesOnce({45, 30}, p.type, p.ids));
    }
}

