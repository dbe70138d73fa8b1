#include "restore/engines/core/PentimoreCore.h"
#include "restore/shared/RestoreContext.h"
#include "storage/PixelPlane.h"
#include "storage/PlaneTransfer.h"
#include "test_gradient_energy.h"
#include "test_scene_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;
using Orvex::Document::Filters::PentimoreCore;
using retouch_test::meanSobel;

namespace {

// Fine grain with no square repeated: noise from a fixed generator, softened twice by 3 x 3 boxes.
std::vector<double> grain(int w, int h, unsigned seed, double amplitude)
{
    std::vector<double> v(std::size_t(w) * h);
    for (double& x : v) {
        seed = seed * 1103515245u + 12345u;
        x = double((seed >> 16) & 0x7fff) / 32767.0 - 0.5;
    }
    for (int pass = 0; pass < 2; ++pass) {
        std::vector<double> out(v.size(), 0.0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double sum = 0;
                int n = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int u = x + dx, t = y + dy;
                        if (u >= 0 && t >= 0 && u < w && t < h) {
                            sum += v[std::size_t(t) * w + u];
                            ++n;
                        }
                    }
                out[std::size_t(y) * w + x] = sum / n;
            }
        v.swap(out);
    }
    for (double& x : v)
        x *= amplitude;
    return v;
}

} // namespace

// Blurred noise has no structure to carry in, only grain: a deep fill of many small pieces
// whose seams are blended keeps about 0.78 of the photo's gradient; one that continues its
// pieces' sources keeps about 0.85.
TEST(PentimoreCoreContinuation, DeepFillKeepsTheGrainsStrength)
{
    const int w = 300, h = 260, cx = 150, cy = 130, r = 72;
    const auto hole = [&](int x, int y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
    const auto ring = [&](int x, int y) {
        const int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        return d2 > (r + 4) * (r + 4) && d2 <= (r + 40) * (r + 40);
    };
    // Deeper than the rim's squares, which copy the photo beside them.
    const auto deep = [&](int x, int y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= (r - 20) * (r - 20); };
    double sum = 0;
    const unsigned seeds[] = {1, 2, 3, 4};
    for (unsigned seed : seeds) {
        const std::vector<double> g = grain(w, h, seed, 160.0);
        std::vector<std::uint8_t> rgb(std::size_t(w) * h * 3);
        const double base[3] = {150, 128, 96};
        for (std::size_t i = 0; i < g.size(); ++i)
            for (int c = 0; c < 3; ++c)
                rgb[i * 3 + c] = std::uint8_t(std::lround(std::clamp(base[c] + g[i], 0.0, 255.0)));
        retouch_test::SceneState s(w, h, 0x1cu, ChannelU8);
        tSetData(s.plane, s.plane.rect(), rgb.data(), 0, rgb8WorkFormat());
        s.setMarks([&](int x, int y) -> std::uint8_t { return hole(x, y) ? 4 : 0; });
        ASSERT_TRUE(PentimoreCore(s.filter, 4, s.plane.rect(), nullptr)) << "seed " << seed;
        sum += meanSobel(s.rgb(), w, h, deep) / meanSobel(rgb, w, h, ring);
    }
    EXPECT_GE(sum / std::size(seeds), 0.82) << "the fill flattened the grain";
}
