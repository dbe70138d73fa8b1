// A wide hole, on a picture large enough for the reduced search (longer side 2000 px) or searched
// at full resolution: thin bright strands on smooth or finely grained ground about it. Deep in the
// hole every candidate is a copy the fill made, and copying the last copy again laid the strands
// in stacks, each a copy of the one before. The stacks are read from the fill-order log alone:
// replaying the pasted squares in order, a hole pixel is a copy of what its source pixel shows,
// one copy deeper than it.

#include "restore/engines/core/PentimoreCore.h"
#include "restore/shared/RetouchValues.h"
#include "restore/shared/WorkBuffers.h"
#include "test_scene_state.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QString>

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

struct StrandScene : retouch_test::SceneState
{
    int cx, cy, radius;

    // grain: the deviation (levels) of a fine noise over the ground.
    StrandScene(int width, int height, int holeRadius, unsigned seed, double grain = 0.0)
        : SceneState(width, height, 0x1cu, ChannelU8), cx(width / 2), cy(height / 2), radius(holeRadius)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        std::normal_distribution<double> noise(0.0, 1.0);
        std::vector<double> v(std::size_t(w()) * h());
        for (int y = 0; y < h(); ++y)
            for (int x = 0; x < w(); ++x)
                v[index(x, y)] =
                    120 + 30 * std::sin(x / 170.0) * std::cos(y / 130.0) + (grain > 0 ? grain * noise(rng) : 0.0);
        // Strands of 60-160 px, two pixels wide, all leaning about the same way.
        for (int k = 0; k < 900; ++k) {
            const double x0 = u(rng) * w(), y0 = u(rng) * h(), len = 60 + 100 * u(rng);
            const double a = -0.35 + 0.2 * u(rng);
            for (double t = 0; t < len; t += 0.5) {
                const int x = int(x0 + t * std::cos(a)), y = int(y0 + t * std::sin(a));
                for (int d = 0; d < 2; ++d)
                    if (x >= 0 && x < w() && y + d >= 0 && y + d < h())
                        v[index(x, y + d)] = 235;
            }
        }
        std::vector<std::uint8_t> rgb(v.size() * 3);
        for (std::size_t i = 0; i < v.size(); ++i) {
            rgb[i * 3] = byte(v[i] + 40);
            rgb[i * 3 + 1] = byte(v[i]);
            rgb[i * 3 + 2] = byte(v[i] - 60);
        }
        tSetData(plane, plane.rect(), rgb.data(), 0, rgb8WorkFormat());
        originalPixels = pixels();
        setMarks([this](int x, int y) -> std::uint8_t { return inHole(x, y) ? kStrokeSelection : 0; });
    }
    bool inHole(int x, int y) const
    {
        const double dx = x - cx, dy = y - cy;
        return dx * dx + dy * dy < double(radius) * radius;
    }
};

// The fill-order log's pasted squares, in order: target, source, radius.
struct Paste
{
    int tx, ty, sx, sy, r;
};
std::vector<Paste>* g_pastes = nullptr;
QString g_target;

void collect(QtMsgType, const QMessageLogContext&, const QString& m)
{
    static const QRegularExpression target(R"(target \((-?\d+), (-?\d+)\))"),
        source(R"(source \((-?\d+), (-?\d+)\) radius (\d+))");
    if (!g_pastes)
        return;
    if (m.contains("target (")) {
        g_target = m;
        return;
    }
    const auto a = target.match(g_target), b = source.match(m);
    if (a.hasMatch() && b.hasMatch())
        g_pastes->push_back({a.captured(1).toInt(), a.captured(2).toInt(), b.captured(1).toInt(),
                             b.captured(2).toInt(), b.captured(3).toInt()});
}

std::vector<Paste> fillLogged(StrandScene& s)
{
    std::vector<Paste> pastes;
    g_pastes = &pastes;
    QLoggingCategory::setFilterRules("lib.restore.order.debug=true");
    const QtMessageHandler before = qInstallMessageHandler(collect);
    const bool ok = PentimoreCore(s.filter, kStrokeSelection, s.plane.rect(), nullptr);
    qInstallMessageHandler(before);
    QLoggingCategory::setFilterRules("lib.restore.order.debug=false");
    g_pastes = nullptr;
    EXPECT_TRUE(ok);
    return pastes;
}

// Over the hole pixels, each taken by the first square laid over it: the longest chain of copies
// and the share of pixels five copies deep or more.
struct Chains
{
    int deepest = 0;
    double fiveDeep = 0;
    long long filled = 0;
};

Chains chains(const StrandScene& s, const std::vector<Paste>& pastes)
{
    const int w = s.w(), h = s.h();
    std::vector<int> depth(std::size_t(w) * h, -1);
    for (const Paste& p : pastes)
        for (int j = -p.r; j <= p.r; ++j)
            for (int i = -p.r; i <= p.r; ++i) {
                const int x = p.tx + i, y = p.ty + j, u = p.sx + i, v = p.sy + j;
                if (x < 0 || y < 0 || x >= w || y >= h || u < 0 || v < 0 || u >= w || v >= h || !s.inHole(x, y))
                    continue;
                int& d = depth[s.index(x, y)];
                if (d < 0)
                    d = std::max(0, depth[s.index(u, v)]) + 1;
            }
    Chains c;
    long long deep = 0;
    for (int d : depth)
        if (d > 0) {
            c.deepest = std::max(c.deepest, d);
            ++c.filled;
            deep += d >= 5;
        }
    c.fiveDeep = double(deep) / double(std::max(1LL, c.filled));
    return c;
}

struct ChainCase
{
    const char* name;
    int width, height, radius;
    unsigned seed;
    double grain;
    // The longest chain allowed, and the share of the hole allowed five copies deep or more.
    int deepest;
    double fiveDeep;
};

class CopyChains : public ::testing::TestWithParam<ChainCase>
{
};

// The reduced search took the copy it had just made again and again: chains of 10-15 copies, a
// fifth of the hole five or more deep. Over a fine grain the full-resolution search did the same,
// each copy a step on from the last: chains of 7-9 copies, 0.3-0.4 % of the hole five or more
// deep; copies three deep are left to it, so its chains stay a little longer.
TEST_P(CopyChains, SearchKeepsChainsShort)
{
    const ChainCase& c = GetParam();
    StrandScene s(c.width, c.height, c.radius, c.seed, c.grain);
    const std::vector<Paste> pastes = fillLogged(s);
    ASSERT_FALSE(pastes.empty());
    const Chains ch = chains(s, pastes);
    RecordProperty("deepest", ch.deepest);
    RecordProperty("five_deep", std::to_string(ch.fiveDeep));
    std::printf("deepest %d five %.4f filled %lld\n", ch.deepest, ch.fiveDeep, ch.filled);
    EXPECT_LE(ch.deepest, c.deepest);
    EXPECT_LT(ch.fiveDeep, c.fiveDeep);
}

const auto chainCaseName = [](const ::testing::TestParamInfo<ChainCase>& i) { return std::string(i.param.name); };

INSTANTIATE_TEST_SUITE_P(LargePictures, CopyChains,
                         ::testing::Values(ChainCase{"disc", 2000, 900, 300, 7u, 0.0, 6, 0.01},
                                           ChainCase{"tall_disc", 1000, 2000, 340, 3u, 0.0, 6, 0.01}),
                         chainCaseName);

INSTANTIATE_TEST_SUITE_P(FullResolution, CopyChains,
                         ::testing::Values(ChainCase{"grain_2", 1400, 900, 250, 7u, 2.0, 8, 0.002},
                                           ChainCase{"grain_3", 1400, 900, 250, 7u, 3.0, 8, 0.002}),
                         chainCaseName);

} // namespace
