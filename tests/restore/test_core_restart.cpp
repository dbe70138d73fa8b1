#include "foundation/JobsPool.h"
#include "foundation/ProgressData.h"
#include "restore/engines/core/PentimoreCore.h"
#include "restore/shared/RetouchValues.h"
#include "restore/shared/WorkBuffers.h"
#include "storage/PlaneTransfer.h"
#include "test_scene_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;
using Orvex::Document::Filters::kStrokeExclusion;
using Orvex::Document::Filters::kStrokeLocalRun;
using Orvex::Document::Filters::PentimoreCore;

// A deep hole whose first fill, on the part of the work area around it, has to start over on the
// whole work area: its search window finds too few sources and must grow. What the first attempt
// found (the reduced fill's thin strip among it) must not reach the second.

namespace {

using PixelFn = std::function<void(int x, int y, std::uint8_t rgb[3])>;
using retouch_test::MarkFn;

struct Scene : retouch_test::SceneState
{
    Scene(int w, int h, const PixelFn& pixel, const MarkFn& mark) : SceneState(w, h, 0x1cu, ChannelU8)
    {
        std::vector<std::uint8_t> rgb(std::size_t(w) * h * 3);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                pixel(x, y, &rgb[(std::size_t(y) * w + x) * 3]);
        tSetData(plane, plane.rect(), rgb.data(), 0, rgb8WorkFormat());
        originalPixels = pixels();
        setMarks(mark);
    }
};

// The fill of the scene with each count of job pool parts, every count `repeats` times.
std::vector<std::vector<std::uint8_t>> fills(int w, int h, const PixelFn& pixel, const MarkFn& mark,
                                             const std::vector<int>& counts, int repeats)
{
    const int saved = Orvex::parallelChunkLimit;
    std::vector<std::vector<std::uint8_t>> results;
    for (const int parts : counts)
        for (int r = 0; r < repeats; ++r) {
            Orvex::parallelChunkLimit = parts;
            Scene s(w, h, pixel, mark);
            ProgressData progress;
            const bool ok = PentimoreCore(s.filter, kStrokeLocalRun, IRect(0, 0, w, h), &progress);
            Orvex::parallelChunkLimit = saved;
            EXPECT_TRUE(ok) << parts << " parts: " << s.filter.errorText.toStdString();
            results.push_back(s.pixels());
        }
    return results;
}

} // namespace

// A dark line crosses the hole along the corridor. Two pixels wide, it lies in one row of the
// whole work area's reduced cells and across two rows of the first attempt's (whose active area
// starts on an odd row): the first attempt's reduced fill lays a strip along it, the second's
// finds none. A soft wide line gets a strip on both attempts.
TEST(PentimoreCoreRestart, FillThatStartsOverGivesTheOneThreadBytesEveryTime)
{
    struct Case
    {
        const char* name;
        double slope;
        std::function<double(double across)> darkening; // across: signed distance from the line
    };
    const Case cases[] = {
        {"two-pixel line found on the first attempt only", 0.0,
         [](double across) { return across >= 0 && across < 2 ? 60.0 : 0.0; }},
        {"soft line found on both attempts", 0.3,
         [](double across) { return 90 * std::clamp((3.0 - std::abs(across)) / 2, 0.0, 1.0); }},
    };
    const int cx = 330, cy = 300;
    for (const Case& c : cases) {
        // A plain noisy ground and the line through the hole's centre.
        const PixelFn pixel = [=](int x, int y, std::uint8_t p[3]) {
            std::uint32_t n = (std::uint32_t(x) * 73856093u) ^ (std::uint32_t(y) * 19349663u);
            n = n * 2654435761u;
            const double v = 110 + int((n >> 24) % 7) - 3 - c.darkening(y - cy - c.slope * (x - cx));
            const double g = std::clamp(v, 0.0, 255.0);
            p[0] = std::uint8_t(g * 0.8);
            p[1] = std::uint8_t(g);
            p[2] = std::uint8_t(g * 0.6);
        };
        // The hole, and around it a ring no source may come from but for a corridor along the line:
        // the first window around the hole holds too few sources.
        const MarkFn mark = [=](int x, int y) -> std::uint8_t {
            const double d = std::hypot(x - cx, y - cy);
            if (d <= 42)
                return kStrokeLocalRun;
            if (d <= 150 && std::abs(y - cy - c.slope * (x - cx)) > 12)
                return kStrokeExclusion;
            return 0;
        };
        const auto results = fills(660, 600, pixel, mark, {1, 2, 7, 15}, 3);
        for (std::size_t i = 1; i < results.size(); ++i)
            EXPECT_EQ(results[0], results[i]) << c.name << ", run " << i;
    }
}
