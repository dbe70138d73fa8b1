// A straight edge between a light leaf and a dark ground with light stems runs along a deep
// hole's rim; along the edge beyond one end the ground turns lighter, so the edge is copied into
// the hole from a stretch that leaves its grounds. The leaf around the hole is protected (no
// source), which leaves the dark ground beyond the edge the nearest ground a fill can copy. The
// reduced fill made as if there were no edge used to lay that ground on the leaf side (up to 14 %
// of the hole's leaf came out dark). The painted edge tells which side a pixel lies on: every hole
// pixel well inside the leaf must come out leaf.

#include "restore/engines/core/PentimoreCore.h"
#include "restore/shared/RetouchValues.h"
#include "test_scene_state.h"
#include "thread_counts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using Orvex::Document::Filters::PentimoreCore;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kLeafGreen = 170, kGroundGreen = 45;

struct Case
{
    const char* name;
    double normal;  // of the edge, degrees; the leaf lies where the offset is negative
    double centre;  // the hole centre's offset from the edge (leaf side: negative)
    double radius;  // of the disc hole
    double guard;   // the protected leaf reaches this far beyond the hole's rim
    double far;     // along the edge beyond this (sign: which end), the ground is lighter; 0: nowhere
    unsigned seed;
};

std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.name; }

// Bilinear smooth noise on a grid of `cell` pixels.
class SmoothNoise
{
public:
    SmoothNoise(int w, int h, int cell, std::mt19937& rng) : m_cell(cell), m_gw(w / cell + 2)
    {
        std::normal_distribution<double> n(0.0, 1.0);
        m_grid.resize(std::size_t(m_gw) * (h / cell + 2));
        for (double& v : m_grid)
            v = n(rng);
    }
    double at(int x, int y) const
    {
        const double gx = double(x) / m_cell, gy = double(y) / m_cell;
        const int ix = int(gx), iy = int(gy);
        const double fx = gx - ix, fy = gy - iy;
        const auto g = [&](int u, int v) { return m_grid[std::size_t(v) * m_gw + u]; };
        return (g(ix, iy) * (1 - fx) + g(ix + 1, iy) * fx) * (1 - fy) +
               (g(ix, iy + 1) * (1 - fx) + g(ix + 1, iy + 1) * fx) * fy;
    }

private:
    int m_cell, m_gw;
    std::vector<double> m_grid;
};

struct LeafEdgeScene : retouch_test::SceneState
{
    static constexpr int kW = 1280, kH = 800;
    Case c;
    double nx, ny;

    explicit LeafEdgeScene(const Case& k)
        : SceneState(kW, kH, 0x1cu, Orvex::DataStorage::ChannelU8), c(k), nx(std::cos(k.normal * kPi / 180)),
          ny(std::sin(k.normal * kPi / 180))
    {
        std::mt19937 rng(c.seed);
        const SmoothNoise leafTone(kW, kH, 32, rng), groundTone(kW, kH, 16, rng);
        const std::vector<double> stems = paintStems(rng);
        std::normal_distribution<double> grain(0.0, 2.0);
        std::vector<std::uint8_t> rgb(std::size_t(kW) * kH * 3);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const double leaf = std::clamp(0.5 - offset(x, y) / 2, 0.0, 1.0);
                const double s = stems[std::size_t(y) * kW + x], g = grain(rng);
                const double l = 2 * leafTone.at(x, y), d = 4 * groundTone.at(x, y) + farGround(x, y);
                const double leafRgb[3] = {110 + l, kLeafGreen + l, 70 + l};
                const double groundRgb[3] = {(12 + d) * (1 - s) + 60 * s, (kGroundGreen + d) * (1 - s) + 115 * s,
                                             (14 + d) * (1 - s) + 40 * s};
                for (int k = 0; k < 3; ++k)
                    rgb[(std::size_t(y) * kW + x) * 3 + k] = std::uint8_t(
                        std::clamp(leaf * leafRgb[k] + (1 - leaf) * groundRgb[k] + g + 0.5, 0.0, 255.0));
            }
        setRgb(rgb);
        originalPixels = pixels();
        setMarks([this](int x, int y) -> std::uint8_t {
            if (inHole(x, y))
                return Orvex::Document::Filters::kStrokeLocalRun;
            return protectedLeaf(x, y) ? Orvex::Document::Filters::kStrokeExclusion : 0;
        });
    }

    // Light stems across the ground: coverage 0..1 of each pixel.
    std::vector<double> paintStems(std::mt19937& rng) const
    {
        std::vector<double> cover(std::size_t(kW) * kH, 0.0);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        for (int k = 0; k < 300; ++k) {
            const double x0 = u(rng) * kW, y0 = u(rng) * kH, a = u(rng) * kPi, len = 60 + 140 * u(rng);
            const double half = 1 + u(rng);
            const double dx = std::cos(a), dy = std::sin(a);
            for (int y = std::max(0, int(std::min(y0, y0 + len * dy)) - 3);
                 y <= std::min(kH - 1, int(std::max(y0, y0 + len * dy)) + 3); ++y)
                for (int x = std::max(0, int(std::min(x0, x0 + len * dx)) - 3);
                     x <= std::min(kW - 1, int(std::max(x0, x0 + len * dx)) + 3); ++x) {
                    const double px = x + 0.5 - x0, py = y + 0.5 - y0, t = px * dx + py * dy;
                    if (t < 0 || t > len)
                        continue;
                    const double off = std::fabs(px * dy - py * dx);
                    double& v = cover[std::size_t(y) * kW + x];
                    v = std::max(v, std::clamp(half + 0.5 - off, 0.0, 1.0));
                }
        }
        return cover;
    }

    // Beyond far along the edge the ground turns lighter: there the edge's two grounds end.
    double farGround(int x, int y) const
    {
        const double t = -(x + 0.5 - kW / 2.0) * ny + (y + 0.5 - kH / 2.0) * nx;
        return c.far != 0 && (c.far > 0 ? t > c.far : t < c.far) ? 55 : 0;
    }
    double offset(int x, int y) const { return (x + 0.5 - kW / 2.0) * nx + (y + 0.5 - kH / 2.0) * ny + c.centre; }
    double rim(int x, int y) const { return std::hypot(x + 0.5 - kW / 2.0, y + 0.5 - kH / 2.0) - c.radius; }
    bool inHole(int x, int y) const { return rim(x, y) <= 0; }
    bool protectedLeaf(int x, int y) const { return rim(x, y) <= c.guard && offset(x, y) < -4; }
};

std::string caseName(const ::testing::TestParamInfo<Case>& i) { return i.param.name; }

class LeafEdgeAlongRim : public ::testing::TestWithParam<Case>
{
};

} // namespace

TEST_P(LeafEdgeAlongRim, LeafSideComesOutLeaf)
{
    LeafEdgeScene s(GetParam());
    ASSERT_TRUE(PentimoreCore(s.filter, Orvex::Document::Filters::kStrokeLocalRun, s.plane.rect(), nullptr));
    const std::vector<std::uint8_t> rgb = s.rgb();
    // Leaf and ground part at the middle of their greens; the edge's own blur and the seams
    // beside it stay out of the count.
    const double middle = (kLeafGreen + kGroundGreen) / 2;
    long long inside = 0, dark = 0;
    for (int y = 0; y < LeafEdgeScene::kH; ++y)
        for (int x = 0; x < LeafEdgeScene::kW; ++x) {
            if (!s.inHole(x, y) || s.offset(x, y) > -40)
                continue;
            ++inside;
            dark += rgb[(std::size_t(y) * LeafEdgeScene::kW + x) * 3 + 1] < middle;
        }
    ASSERT_GT(inside, 10000) << "the hole reaches far into the leaf";
    EXPECT_LT(double(dark) / double(inside), 0.01) << dark << " of " << inside << " leaf pixels came out dark ground";
}

INSTANTIATE_TEST_SUITE_P(LeafEdges, LeafEdgeAlongRim,
                         ::testing::Values(Case{"falling", 130, -120, 190, 120, 280, 7},
                                           Case{"falling_other_stems", 130, -120, 190, 120, 280, 8},
                                           Case{"slanted", 40, -120, 190, 120, 280, 8}),
                         caseName);

// The two sides are filled one after the other, each on the job pool: every thread count gives
// the bytes of the run on one thread.
TEST(LeafEdgeAlongRimThreads, SameBytesAtEveryThreadCount)
{
    retouch_test::expectSameBytesAtThreadCounts(
        [] {
            LeafEdgeScene s(Case{"falling", 130, -120, 190, 120, 280, 7});
            if (!PentimoreCore(s.filter, Orvex::Document::Filters::kStrokeLocalRun, s.plane.rect(), nullptr))
                return std::vector<std::uint8_t>();
            return s.rgb();
        },
        {1, 15});
}
