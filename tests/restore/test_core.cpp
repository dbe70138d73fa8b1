#include "foundation/JobsPool.h"
#include "foundation/ProgressData.h"
#include "foundation/SettingsGroup.h"
#include "foundation/SettingsMap.h"
#include "restore/engines/core/PentimoreCore.h"
#include "restore/engines/core/detail/CoreShare.h"
#include "restore/shared/PooledPathChooser.h"
#include "restore/shared/RestoreContext.h"
#include "restore/shared/RetouchValues.h"
#include "restore/shared/WorkBuffers.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"
#include "storage/PlaneTransfer.h"
#include "test_scene_state.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QString>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;
using Orvex::Document::Filters::kStrokeLocalRun;
using Orvex::Document::Filters::PentimoreCore;
using Orvex::Document::Filters::PentimoreCoreParams;
using Orvex::Document::Filters::RestoreContext;

namespace {

const char* const kBlocked = "Can not find a suitable patch, the boundary is blocked by a forbidden stroke";

using PixelFn = std::function<void(int x, int y, std::uint8_t rgb[3])>;
using retouch_test::MarkFn;

// The starting colour comes from a pixel function through the 8-bit RGB work format.
struct Scene : retouch_test::SceneState
{
    Scene(int w, int h, unsigned ids, ChannelType type, const PixelFn& pixel, const MarkFn& mark)
        : SceneState(w, h, ids, type)
    {
        // Grey planes take R; alpha gets a pattern of its own.
        std::vector<std::uint8_t> rgb(std::size_t(w) * h * 3);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                pixel(x, y, &rgb[(std::size_t(y) * w + x) * 3]);
        if (ids & channelBit(ChannelIds::Gray)) {
            writeGreyFromRgb8(plane, plane.rect(), rgb.data(), plane.rect());
        } else {
            tSetData(plane, plane.rect(), rgb.data(), 0, rgb8WorkFormat());
        }
        if (ids & channelBit(ChannelIds::Alpha)) {
            std::vector<std::uint8_t> alpha(std::size_t(w) * h);
            for (std::size_t i = 0; i < alpha.size(); ++i)
                alpha[i] = std::uint8_t(i * 37);
            tSetData(plane, plane.rect(), alpha.data(), 0, PixelFormat(channelBit(ChannelIds::Alpha), ChannelU8));
        }
        originalPixels = pixels();
        setMarks(mark);
    }

    bool run(ProgressData* progress, std::uint8_t hole = 4)
    {
        return PentimoreCore(filter, hole, IRect(0, 0, w(), h()), progress);
    }
};

constexpr unsigned kRgb = 0x1cu;
constexpr unsigned kRgba = 0x1cu | (1u << 13);
constexpr unsigned kGrey = 0x2u;

// Smooth colour with fine noise: a texture the search can match everywhere.
PixelFn texture(unsigned seed)
{
    return [seed](int x, int y, std::uint8_t p[3]) {
        std::uint32_t n = (std::uint32_t(x) * 73856093u) ^ (std::uint32_t(y) * 19349663u) ^ seed;
        n = n * 2654435761u;
        const int noise = int((n >> 24) % 17) - 8;
        p[0] = std::uint8_t(std::clamp(90 + x / 2 + noise, 0, 255));
        p[1] = std::uint8_t(std::clamp(120 + (y % 30) + noise, 0, 255));
        p[2] = std::uint8_t(std::clamp(60 + (x + y) / 4 - noise, 0, 255));
    };
}

// Hole pixels painted a colour found nowhere else, so a pixel that was not rebuilt shows.
PixelFn withMarkedColour(PixelFn base, MarkFn mark, std::uint8_t hole)
{
    return [=](int x, int y, std::uint8_t p[3]) {
        base(x, y, p);
        if (mark(x, y) == hole) {
            p[0] = 255;
            p[1] = 0;
            p[2] = 255;
        }
    };
}

MarkFn discAndLine(int cx, int cy, int r)
{
    return [=](int x, int y) -> std::uint8_t {
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
            return 4;
        if (y == cy + r + 6 && x > 10 && x < cx + 2 * r)
            return 4;
        if (x < 8 && y < 8)
            return 2; // protected
        if (x > 80 && y < 6)
            return 1; // another selection, not part of this run
        return 0;
    };
}

struct PlaneKind
{
    const char* name;
    unsigned ids;
    ChannelType type;
    friend std::ostream& operator<<(std::ostream& os, const PlaneKind& k) { return os << k.name; }
};

class PentimoreCoreByPlane : public ::testing::TestWithParam<PlaneKind>
{
};

// Whether (x, y) lies within reach (in both directions) of a pixel of stroke value hole.
bool nearHole(const Scene& s, std::uint8_t hole, int x, int y, int reach)
{
    for (int v = std::max(0, y - reach); v <= std::min(s.h() - 1, y + reach); ++v)
        for (int u = std::max(0, x - reach); u <= std::min(s.w() - 1, x + reach); ++u)
            if (s.originalStrokes[std::size_t(v) * s.w() + u] == hole)
                return true;
    return false;
}

// A pixel that is not in the hole may change only where a seam can cross it: unmarked, strictly
// inside a patch square around a hole pixel (reach = patch radius - 1).
bool mayChange(const Scene& s, std::uint8_t hole, int x, int y, int reach)
{
    return s.originalStrokes[std::size_t(y) * s.w() + x] == 0 && nearHole(s, hole, x, y, reach);
}

// Checks the outcome of a successful run: every hole pixel rebuilt and unmarked, everything else
// exactly as before except unmarked pixels a seam crossed next to the hole, the update list
// covering what changed in 64-aligned squares (clipped to the work area, which is the whole plane
// unless the search window is small).
void expectRebuilt(const Scene& s, std::uint8_t hole, bool areaIsPlane = true, int reach = 2)
{
    const std::vector<std::uint8_t> now = s.pixels();
    const std::vector<std::uint8_t> strokes = s.strokeValues();
    const std::vector<std::uint8_t> rgb = s.rgb();
    const bool grey = s.plane.hasChannel(ChannelIds::Gray);
    long long holes = 0;
    for (int y = 0; y < s.h(); ++y)
        for (int x = 0; x < s.w(); ++x) {
            const std::size_t i = std::size_t(y) * s.w() + x;
            if (s.originalStrokes[i] != hole) {
                ASSERT_EQ(strokes[i], s.originalStrokes[i]) << "stroke at " << x << "," << y;
                if (s.pixelUnchanged(now, i))
                    continue;
                ASSERT_TRUE(mayChange(s, hole, x, y, reach)) << "pixel away from the hole changed at " << x << "," << y;
                bool covered = false;
                for (const IRect& r : s.filter.dirtyTiles)
                    covered = covered || r.contains(x, y);
                ASSERT_TRUE(covered) << "changed pixel outside the update list at " << x << "," << y;
                continue;
            }
            ++holes;
            ASSERT_EQ(strokes[i], 0) << "hole mark left at " << x << "," << y;
            const std::uint8_t* p = &rgb[i * 3];
            const bool marker = grey ? p[0] == 255 : (p[0] == 255 && p[1] == 0 && p[2] == 255);
            ASSERT_FALSE(marker) << "hole pixel not rebuilt at " << x << "," << y;
            bool covered = false;
            for (const IRect& r : s.filter.dirtyTiles)
                covered = covered || r.contains(x, y);
            ASSERT_TRUE(covered) << "rebuilt pixel outside the update list at " << x << "," << y;
        }
    EXPECT_GT(holes, 0);
    if (!areaIsPlane)
        return;
    for (const IRect& r : s.filter.dirtyTiles) {
        EXPECT_TRUE(r.left % 64 == 0 || r.left == 0) << r.left;
        EXPECT_TRUE(r.top % 64 == 0 || r.top == 0) << r.top;
        EXPECT_TRUE(r.right % 64 == 0 || r.right == s.w()) << r.right;
        EXPECT_TRUE(r.bottom % 64 == 0 || r.bottom == s.h()) << r.bottom;
    }
}

// A progress record that runs a check (or cancels) at every step.
class WatchingProgress : public ProgressData
{
public:
    std::function<void()> onStep;
    void step() override
    {
        ProgressData::step();
        if (onStep)
            onStep();
    }
    void step(int n) override
    {
        ProgressData::step(n);
        if (onStep)
            onStep();
    }
};

} // namespace

TEST_P(PentimoreCoreByPlane, RebuildsEveryMarkedPixelAndNothingElseDeterministically)
{
    const PlaneKind kind = GetParam();
    const MarkFn mark = discAndLine(52, 40, 9);
    const PixelFn pixel = withMarkedColour(texture(1), mark, 4);
    Scene a(112, 84, kind.ids, kind.type, pixel, mark);
    ProgressData progress;
    ASSERT_TRUE(a.run(&progress)) << a.filter.errorText.toStdString();
    expectRebuilt(a, 4);

    Scene b(112, 84, kind.ids, kind.type, pixel, mark);
    ProgressData again;
    ASSERT_TRUE(b.run(&again));
    EXPECT_EQ(a.pixels(), b.pixels()) << "same input, different result";
    EXPECT_EQ(a.filter.dirtyTiles, b.filter.dirtyTiles);
}

INSTANTIATE_TEST_SUITE_P(Planes, PentimoreCoreByPlane,
                         ::testing::Values(PlaneKind{"rgb8", kRgb, ChannelU8}, PlaneKind{"rgba16", kRgba, ChannelU16},
                                           PlaneKind{"rgbaF", kRgba, ChannelF32}, PlaneKind{"grey8", kGrey, ChannelU8},
                                           PlaneKind{"grey16", kGrey, ChannelU16},
                                           PlaneKind{"greyF", kGrey, ChannelF32}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PentimoreCore, NoHolePixelReturnsTrueAndTouchesNothing)
{
    const MarkFn mark = [](int x, int y) -> std::uint8_t { return (x + y) % 11 == 0 ? 2 : 0; };
    Scene s(70, 50, kRgb, ChannelU8, texture(2), mark);
    s.filter.dirtyTiles.add(IRect(0, 0, 64, 64)); // a stale list from an earlier run is emptied
    EXPECT_TRUE(s.run(nullptr));
    EXPECT_TRUE(s.filter.dirtyTiles.isEmpty());
    EXPECT_TRUE(s.unchanged());
    // A work rectangle away from the marks finds nothing either.
    Scene t(200, 100, kRgb, ChannelU8, texture(2), [](int x, int) -> std::uint8_t { return x > 150 ? 4 : 0; });
    EXPECT_TRUE(PentimoreCore(t.filter, kStrokeLocalRun, IRect(0, 0, 64, 64), nullptr));
    EXPECT_TRUE(t.unchanged());
}

std::vector<std::string> g_stageLines;

void keepStageLines(QtMsgType, const QMessageLogContext& context, const QString& text)
{
    if (context.category && std::string(context.category) == "lib.restore.stages")
        g_stageLines.push_back(text.toStdString());
}

// The stages' wall times go to their own category, at debug level, only when a rule asks for
// them: a run then logs each of its stages once, in order (a shallow hole has no reduced fill).
TEST(PentimoreCore, StageTimesAreLoggedOnlyWhenAsked)
{
    const MarkFn mark = [](int x, int y) -> std::uint8_t { return x >= 60 && x < 92 && y >= 38 && y < 82 ? 4 : 0; };
    const QtMessageHandler before = qInstallMessageHandler(&keepStageLines);
    std::vector<std::string> quiet, asked;
    {
        Scene s(160, 128, kRgb, ChannelU8, texture(5), mark);
        g_stageLines.clear();
        ASSERT_TRUE(s.run(nullptr));
        quiet = g_stageLines;
    }
    QLoggingCategory::setFilterRules(QStringLiteral("lib.restore.stages.debug=true"));
    {
        Scene s(160, 128, kRgb, ChannelU8, texture(5), mark);
        g_stageLines.clear();
        ASSERT_TRUE(s.run(nullptr));
        asked = g_stageLines;
    }
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(before);
    EXPECT_TRUE(quiet.empty());
    const char* const stages[] = {"set-up", "full fill", "fades", "seam blend", "write-back"};
    ASSERT_EQ(asked.size(), std::size(stages));
    for (std::size_t i = 0; i < asked.size(); ++i) {
        const std::string head = std::string("PentimoreCore(): ") + stages[i] + " ";
        EXPECT_EQ(asked[i].compare(0, head.size(), head), 0) << asked[i];
        EXPECT_EQ(asked[i].substr(asked[i].size() - 3), " ms") << asked[i];
    }
}

// Straight structure that crosses the hole must come out of it where it should.
TEST(PentimoreCore, ContinuesADiagonalEdgeThroughTheHole)
{
    auto edgeY = [](double x) { return 0.5 * x + 20.0; };
    const PixelFn pixel = [&](int x, int y, std::uint8_t p[3]) {
        std::uint32_t n = std::uint32_t(x * 2654435761u) ^ std::uint32_t(y * 40503u);
        const int noise = int((n >> 27) % 9) - 4;
        const int v = (y + 0.5 < edgeY(x + 0.5) ? 60 : 190) + noise;
        p[0] = p[1] = p[2] = std::uint8_t(v);
    };
    const MarkFn mark = [](int x, int y) -> std::uint8_t { return x >= 60 && x < 92 && y >= 38 && y < 82 ? 4 : 0; };
    Scene s(160, 128, kRgb, ChannelU8, pixel, mark);
    ASSERT_TRUE(s.run(nullptr));
    const std::vector<std::uint8_t> rgb = s.rgb();
    double worst = 0;
    for (int x = 60; x < 92; ++x) {
        int found = -1;
        for (int y = 38; y < 82; ++y)
            if (rgb[(std::size_t(y) * s.w() + x) * 3] > 125) {
                found = y;
                break;
            }
        ASSERT_GE(found, 0) << "no edge in column " << x;
        worst = std::max(worst, std::fabs(found - edgeY(x + 0.5)));
    }
    EXPECT_LE(worst, 2.0) << "edge moved inside the hole";
}

TEST(PentimoreCore, ContinuesAStripePatternInPhase)
{
    const PixelFn pixel = [](int x, int y, std::uint8_t p[3]) {
        const bool dark = (x / 4) % 2 == 0;
        const int n = int((std::uint32_t(x * 7919 + y * 104729) * 2654435761u) >> 29);
        p[0] = std::uint8_t((dark ? 40 : 210) + n);
        p[1] = std::uint8_t((dark ? 70 : 180) + n);
        p[2] = std::uint8_t((dark ? 20 : 160) + n);
    };
    const MarkFn mark = [](int x, int y) -> std::uint8_t { return x >= 50 && x < 78 && y >= 30 && y < 60 ? 4 : 0; };
    Scene s(128, 96, kRgb, ChannelU8, pixel, mark);
    ASSERT_TRUE(s.run(nullptr));
    const std::vector<std::uint8_t> rgb = s.rgb();
    long long right = 0, total = 0;
    for (int y = 30; y < 60; ++y)
        for (int x = 50; x < 78; ++x) {
            const bool dark = (x / 4) % 2 == 0;
            right += (rgb[(std::size_t(y) * s.w() + x) * 3] < 125) == dark;
            ++total;
        }
    EXPECT_GE(double(right) / total, 0.97) << "stripes lost their phase inside the hole";
}

// A broad stroke over a texture that repeats: far inside it the fronts from both sides meet, and
// the fill there is whole pieces of the texture only when those targets are matched against the
// photo's own squares beyond the hole's edge. Every 7 x 7 window of the hole is checked against
// the texture at each of its phases (an exact copy of the photo occurs at one of them).
TEST(PentimoreCore, BroadStrokeOverARepeatingTextureIsFilledWithWholePieces)
{
    constexpr int kPx = 17, kPy = 13;
    auto tile = [](int x, int y, int c) {
        std::uint32_t n = (std::uint32_t(x % kPx) * 73856093u) ^ (std::uint32_t(y % kPy) * 19349663u) ^
                          std::uint32_t(c * 83492791);
        return std::uint8_t((n * 2654435761u) >> 24);
    };
    const PixelFn pixel = [&](int x, int y, std::uint8_t p[3]) {
        for (int c = 0; c < 3; ++c)
            p[c] = tile(x, y, c);
    };
    const MarkFn mark = [](int x, int y) -> std::uint8_t { return x >= 66 && x < 94 && y >= 12 && y < 108 ? 4 : 0; };
    Scene s(160, 120, kRgb, ChannelU8, pixel, mark);
    ASSERT_TRUE(s.run(nullptr));
    const std::vector<std::uint8_t> rgb = s.rgb();
    auto copiesThePhoto = [&](int cx, int cy) {
        for (int oy = 0; oy < kPy; ++oy)
            for (int ox = 0; ox < kPx; ++ox) {
                bool same = true;
                for (int j = -3; j <= 3 && same; ++j)
                    for (int i = -3; i <= 3 && same; ++i)
                        for (int c = 0; c < 3 && same; ++c)
                            same = rgb[(std::size_t(cy + j) * s.w() + (cx + i)) * 3 + c] ==
                                   tile(ox + kPx * 4 + i, oy + kPy * 4 + j, c);
                if (same)
                    return true;
            }
        return false;
    };
    int whole = 0, windows = 0, deepWhole = 0, deep = 0;
    for (int y = 12; y < 108; ++y)
        for (int x = 66; x < 94; ++x) {
            const bool ok = copiesThePhoto(x, y);
            whole += ok;
            ++windows;
            if (x >= 74 && x < 86) {
                deepWhole += ok;
                ++deep;
            }
        }
    // Matched within a fixed 10 px only, about 37 % of the windows (27 % in the middle) occur in the photo.
    EXPECT_GE(double(whole) / windows, 0.9) << "windows that occur in the photo";
    EXPECT_GE(double(deepWhole) / deep, 0.9) << "windows that occur in the photo, middle of the stroke";
}

TEST(PentimoreCore, ForbiddenPixelsAreNeverCopiedIntoTheHole)
{
    // A red block, protected, right next to the hole: the best match would copy it.
    const MarkFn mark = [](int x, int y) -> std::uint8_t {
        if (x >= 40 && x < 56 && y >= 30 && y < 46)
            return 4;
        if (x >= 56 && x < 70 && y >= 28 && y < 48)
            return 2;
        return 0;
    };
    const PixelFn pixel = [&](int x, int y, std::uint8_t p[3]) {
        texture(3)(x, y, p);
        if (mark(x, y) == 2) {
            p[0] = 250;
            p[1] = 10;
            p[2] = 10;
        }
    };
    Scene s(120, 90, kRgb, ChannelU8, withMarkedColour(pixel, mark, 4), mark);
    ASSERT_TRUE(s.run(nullptr));
    expectRebuilt(s, 4);
    const std::vector<std::uint8_t> rgb = s.rgb();
    for (int y = 30; y < 46; ++y)
        for (int x = 40; x < 56; ++x) {
            const std::uint8_t* p = &rgb[(std::size_t(y) * s.w() + x) * 3];
            ASSERT_FALSE(p[0] > 200 && p[1] < 60) << "protected colour copied to " << x << "," << y;
        }
}

TEST(PentimoreCore, MaskTouchingEveryBorderIsRebuilt)
{
    const MarkFn mark = [](int x, int y) -> std::uint8_t { return (y >= 30 && y < 34) || (x >= 45 && x < 49) ? 4 : 0; };
    Scene s(96, 64, kRgb, ChannelU8, withMarkedColour(texture(4), mark, 4), mark);
    ASSERT_TRUE(s.run(nullptr));
    expectRebuilt(s, 4);
    // A frame along all four borders.
    const MarkFn frame = [](int x, int y) -> std::uint8_t { return x < 3 || y < 3 || x >= 77 || y >= 57 ? 4 : 0; };
    Scene f(80, 60, kRgb, ChannelU8, withMarkedColour(texture(5), frame, 4), frame);
    ASSERT_TRUE(f.run(nullptr));
    expectRebuilt(f, 4);
}

// Seams may cross unmarked pixels around the hole, where the patch joins the picture best, but
// never a protected pixel, nor anything outside the work rectangle the caller gave.
TEST(PentimoreCore, SeamsCrossOnlyUnmarkedPixelsNearTheHoleInsideTheWorkRectangle)
{
    const MarkFn mark = [](int x, int y) -> std::uint8_t {
        const int dx = x - 60, dy = y - 45;
        if (dx * dx + dy * dy <= 144)
            return 4;
        if (x >= 73 && x < 80 && y >= 30 && y < 60)
            return 2; // protection right next to the hole
        return 0;
    };
    const IRect holeBounds(48, 33, 73, 58);
    for (const bool tight : {false, true}) {
        Scene s(130, 100, kRgb, ChannelU8, withMarkedColour(texture(14), mark, 4), mark);
        ProgressData progress;
        ASSERT_TRUE(PentimoreCore(s.filter, 4, tight ? holeBounds : IRect(0, 0, s.w(), s.h()), &progress));
        expectRebuilt(s, 4, false);
        const std::vector<std::uint8_t> now = s.pixels();
        int crossed = 0;
        for (int y = 0; y < s.h(); ++y)
            for (int x = 0; x < s.w(); ++x) {
                const std::size_t i = std::size_t(y) * s.w() + x;
                if (mark(x, y) == 4 || s.pixelUnchanged(now, i))
                    continue;
                ASSERT_EQ(mark(x, y), 0) << "protected pixel changed at " << x << "," << y;
                if (tight) {
                    ASSERT_TRUE(holeBounds.contains(x, y)) << "changed outside the work rectangle at " << x << "," << y;
                }
                ++crossed;
            }
        if (!tight) {
            EXPECT_GT(crossed, 0) << "no seam ran outside the hole";
        }
    }
}

// On planes deeper than the 8-bit work copy, a pixel outside the hole is written back only where
// the fill gave it another colour: one a seam crossed with its own work value keeps its stored
// samples bit for bit instead of being rounded to 8 bits.
TEST(PentimoreCore, DeepPlanesKeepPixelsTheFillLeftAsTheyWere)
{
    const MarkFn mark = [](int x, int y) -> std::uint8_t {
        const int dx = x - 60, dy = y - 45;
        return dx * dx + dy * dy <= 144 ? 4 : 0;
    };
    struct DeepCase
    {
        const char* name;
        unsigned ids;
    };
    for (const DeepCase c : {DeepCase{"rgb16", kRgb}, DeepCase{"rgba16", kRgba}, DeepCase{"grey16", kGrey}}) {
        SCOPED_TRACE(c.name);
        // Broad flat steps, so that seams often lay a work value equal to the one below; the low
        // bits vary from pixel to pixel and never change the 8-bit value.
        const PixelFn steps = [](int x, int y, std::uint8_t p[3]) {
            p[0] = std::uint8_t(80 + (x / 20) * 20);
            p[1] = std::uint8_t(100 + (y / 20) * 15);
            p[2] = std::uint8_t(60);
        };
        Scene s(130, 100, c.ids, ChannelU16, withMarkedColour(steps, mark, 4), mark);
        std::vector<std::uint16_t> deep(s.originalPixels.size() / 2);
        std::memcpy(deep.data(), s.originalPixels.data(), s.originalPixels.size());
        for (std::size_t i = 0; i < deep.size(); ++i)
            deep[i] = std::uint16_t(deep[i] + int((i * 2654435761u) >> 27) - 16);
        tSetData(s.plane, s.plane.rect(), reinterpret_cast<const std::uint8_t*>(deep.data()), 0, s.native);
        s.originalPixels = s.pixels();
        const std::vector<std::uint8_t> before = s.rgb();

        ProgressData progress;
        ASSERT_TRUE(s.run(&progress)) << s.filter.errorText.toStdString();
        expectRebuilt(s, 4);
        const std::vector<std::uint8_t> now = s.pixels();
        const std::vector<std::uint8_t> after = s.rgb();
        int recoloured = 0, rounded = 0;
        for (int y = 0; y < s.h(); ++y)
            for (int x = 0; x < s.w(); ++x) {
                const std::size_t i = s.index(x, y);
                if (mark(x, y) == 4 || s.pixelUnchanged(now, i))
                    continue;
                ++(std::memcmp(&before[i * 3], &after[i * 3], 3) != 0 ? recoloured : rounded);
            }
        EXPECT_EQ(rounded, 0) << "pixels rounded to 8 bits without a new colour";
        EXPECT_GT(recoloured, 0) << "no seam ran outside the hole";
    }
}

struct FailureCase
{
    const char* name;
    int w, h;
    MarkFn mark;
    friend std::ostream& operator<<(std::ostream& os, const FailureCase& c) { return os << c.name; }
};

// Without a free source square the run fails with the filter's message and, in batch mode as in
// a live run without any update, leaves everything as it was.
TEST(PentimoreCore, NoSourceSquareFailsWithTheMessageAndChangesNothing)
{
    const FailureCase cases[] = {
        {"whole image", 50, 40, [](int, int) -> std::uint8_t { return 4; }},
        {"too little source", 40, 40, [](int x, int y) -> std::uint8_t { return x < 5 && y < 5 ? 0 : 4; }},
        {"one pixel", 1, 1, [](int, int) -> std::uint8_t { return 4; }},
        {"walled by protection", 60, 50,
         [](int x, int y) -> std::uint8_t { return x >= 20 && x < 30 && y >= 20 && y < 30 ? 4 : 2; }},
    };
    for (const FailureCase& c : cases)
        for (bool live : {false, true}) {
            Scene s(c.w, c.h, kRgb, ChannelU8, texture(6), c.mark);
            ProgressData batch;
            EXPECT_FALSE(s.run(live ? nullptr : &batch)) << c;
            EXPECT_EQ(s.filter.errorText.toStdString(), kBlocked) << c;
            EXPECT_TRUE(s.unchanged()) << c;
        }
    Scene clean(1, 1, kRgb, ChannelU8, texture(6), [](int, int) -> std::uint8_t { return 0; });
    EXPECT_TRUE(clean.run(nullptr));
    EXPECT_TRUE(clean.filter.errorText.isEmpty());
}

TEST(PentimoreCore, UnsupportedColourModelFailsWithoutWriting)
{
    Scene s(40, 40, 0x1e0u, ChannelU8, texture(7), [](int x, int y) -> std::uint8_t { return x > 10 && x < 20 && y > 10 && y < 20 ? 4 : 0; });
    EXPECT_FALSE(s.run(nullptr));
    EXPECT_FALSE(s.filter.errorText.isEmpty());
    EXPECT_TRUE(s.unchanged());
}

TEST(PentimoreCore, CancelInBatchModeLeavesThePlaneAsItWas)
{
    const MarkFn mark = discAndLine(50, 40, 12);
    for (int cancelAt : {0, 1, 5}) {
        Scene s(112, 84, kRgb, ChannelU8, texture(8), mark);
        WatchingProgress progress;
        int steps = 0;
        progress.onStep = [&] {
            if (++steps >= cancelAt)
                progress.Cancel();
        };
        if (cancelAt == 0)
            progress.Cancel(); // already cancelled before the run
        EXPECT_FALSE(s.run(&progress)) << "cancel at " << cancelAt;
        EXPECT_TRUE(s.unchanged()) << "cancel at " << cancelAt;
    }
}

TEST(PentimoreCore, BatchModeWritesOnlyAtTheEnd)
{
    const MarkFn mark = discAndLine(50, 40, 12);
    Scene s(112, 84, kRgb, ChannelU8, withMarkedColour(texture(9), mark, 4), mark);
    int signalCount = 0;
    s.filter.signalToGUI = [&](int, void*) { ++signalCount; };
    WatchingProgress progress;
    int checks = 0;
    bool untouched = true;
    progress.onStep = [&] {
        ++checks;
        untouched = untouched && s.unchanged();
    };
    ASSERT_TRUE(s.run(&progress));
    EXPECT_GT(checks, 3);
    EXPECT_TRUE(untouched) << "the plane changed before the end of a batch run";
    EXPECT_EQ(signalCount, 0);
    expectRebuilt(s, 4);
}

namespace {

// A scene big enough to keep the engine busy for several live-update periods.
Scene& busyScene(std::unique_ptr<Scene>& holder)
{
    const MarkFn mark = [](int x, int y) -> std::uint8_t {
        return x >= 80 && x < 330 && y >= 70 && y < 290 ? 4 : 0;
    };
    holder = std::make_unique<Scene>(410, 360, kRgb, ChannelU8, withMarkedColour(texture(10), mark, 4), mark);
    holder->filter.params.numPoints = 50;
    return *holder;
}

// The busy scene's hole and the job-pool ellipse are some 110 pixels deep: squares of half side
// 4 fill them, so a seam may cross unmarked pixels up to 3 away.
constexpr int kDeepHoleReach = 3;
// Strokes are searched at full resolution with squares of the setting's half side.
const int kStrokeReach = PentimoreCoreParams().sanitized().patchSize;

} // namespace

TEST(PentimoreCore, LiveUpdatesComeAtMostEvery200msWithAConsistentPlane)
{
    std::unique_ptr<Scene> holder;
    Scene& s = busyScene(holder);
    using Clock = std::chrono::steady_clock;
    std::vector<Clock::time_point> times;
    bool consistent = true;
    long long lastRebuilt = 0;
    bool growing = true;
    s.filter.signalToGUI = [&](int code, void*) {
        EXPECT_EQ(code, Orvex::Document::Filters::kReportPartial);
        times.push_back(Clock::now());
        // What the GUI would show: every hole pixel is either rebuilt (mark cleared) or untouched.
        const std::vector<std::uint8_t> now = s.pixels();
        const std::vector<std::uint8_t> strokes = s.strokeValues();
        long long rebuilt = 0;
        for (std::size_t i = 0; i < strokes.size(); ++i) {
            if (s.originalStrokes[i] != 4)
                consistent = consistent && (s.pixelUnchanged(now, i) ||
                                            mayChange(s, 4, int(i % std::size_t(s.w())), int(i / std::size_t(s.w())),
                                                      kDeepHoleReach));
            else if (strokes[i] == 4)
                consistent = consistent && s.pixelUnchanged(now, i);
            else
                rebuilt += strokes[i] == 0;
        }
        growing = growing && rebuilt > lastRebuilt;
        lastRebuilt = rebuilt;
    };
    const Clock::time_point start = Clock::now();
    ASSERT_TRUE(s.run(nullptr));
    ASSERT_GE(times.size(), 2u) << "the run was too short to show live updates";
    EXPECT_GE(times.front() - start, std::chrono::milliseconds(199));
    for (std::size_t i = 1; i < times.size(); ++i)
        EXPECT_GE(times[i] - times[i - 1], std::chrono::milliseconds(199)) << "update " << i;
    EXPECT_TRUE(consistent);
    EXPECT_TRUE(growing);
    expectRebuilt(s, 4, true, kDeepHoleReach);
}

// The editor copies the dirty tiles to the screen at each live update and then empties them. The
// seam blend at the end changes pixels of tiles shown long before: the end must write them all,
// or those tiles keep the unblended steps. The live run must leave what a run without live
// updates leaves.
TEST(PentimoreCore, LiveUpdatesThatEmptyTheDirtyTilesLeaveTheWholeBlendedFill)
{
    std::unique_ptr<Scene> quiet;
    Scene& batch = busyScene(quiet);
    ProgressData progress;
    ASSERT_TRUE(batch.run(&progress));
    std::unique_ptr<Scene> holder;
    Scene& s = busyScene(holder);
    int updates = 0;
    s.filter.signalToGUI = [&](int, void*) {
        ++updates;
        s.filter.dirtyTiles.clear();
    };
    ASSERT_TRUE(s.run(nullptr));
    ASSERT_GE(updates, 1) << "the run was too short to show live updates";
    EXPECT_TRUE(s.pixels() == batch.pixels()) << "tiles shown before the end kept the unblended fill";
    EXPECT_TRUE(s.strokeValues() == batch.strokeValues());
}

TEST(PentimoreCore, CancelAfterALiveUpdateKeepsWhatWasCommitted)
{
    std::unique_ptr<Scene> holder;
    Scene& s = busyScene(holder);
    s.filter.signalToGUI = [&](int, void*) { s.filter.progress().Cancel(); };
    EXPECT_FALSE(s.run(nullptr));
    const std::vector<std::uint8_t> now = s.pixels();
    const std::vector<std::uint8_t> strokes = s.strokeValues();
    long long rebuilt = 0, left = 0;
    for (std::size_t i = 0; i < strokes.size(); ++i) {
        if (s.originalStrokes[i] != 4) {
            ASSERT_TRUE(s.pixelUnchanged(now, i) ||
                        mayChange(s, 4, int(i % std::size_t(s.w())), int(i / std::size_t(s.w())),
                                                      kDeepHoleReach));
            continue;
        }
        if (strokes[i] == 4) {
            ASSERT_TRUE(s.pixelUnchanged(now, i)) << "uncommitted pixel changed";
            ++left;
        } else {
            ASSERT_EQ(strokes[i], 0);
            ++rebuilt;
        }
    }
    EXPECT_GT(rebuilt, 0);
    EXPECT_GT(left, 0);
}

TEST(PentimoreCore, LargePlanesSearchCoarseToFine)
{
    // 2000 pixels wide: the search runs on buffers reduced by 2 and is refined at full size (the
    // square makes the hole deep enough for that).
    const MarkFn mark = [](int x, int y) -> std::uint8_t {
        return (x >= 1000 && x < 1040 && y >= 60 && y < 84) || (x >= 1500 && x < 1503 && y > 10 && y < 150) ||
                       (x >= 200 && x < 270 && y >= 45 && y < 115)
                   ? 4
                   : 0;
    };
    for (bool coarsening : {true, false}) {
        Scene s(2000, 160, kRgb, ChannelU8, withMarkedColour(texture(11), mark, 4), mark);
        s.filter.coarsening = coarsening;
        ProgressData progress;
        ASSERT_TRUE(s.run(&progress)) << s.filter.errorText.toStdString();
        expectRebuilt(s, 4, true, coarsening ? 5 : 2);
    }
}

// A scratch across fine diagonal stripes in a plane large enough for the reduced search: a hole
// this thin is searched and pasted at full resolution, so the result is the one without
// coarsening, and the stripes run on through it as the picture had them.
TEST(PentimoreCore, ThinHolesInALargePlaneAreSearchedAtFullResolution)
{
    const PixelFn stripes = [](int x, int y, std::uint8_t p[3]) {
        const std::uint32_t n = (std::uint32_t(x) * 73856093u) ^ (std::uint32_t(y) * 19349663u);
        const int noise = int(((n * 2654435761u) >> 24) % 7) - 3;
        // Stripes whose period grows along the plane, bent by a wave: a square matches
        // only squares close to its own place and size.
        const double t = (x + 2.0 * y + 20.0 * std::sin(x / 19.0)) / (5.0 + x / 250.0);
        const int v = int(128.0 + 70.0 * std::sin(6.2831853 * t));
        p[0] = std::uint8_t(v + noise);
        p[1] = std::uint8_t(255 - v + noise);
        p[2] = std::uint8_t(100 + noise);
    };
    const MarkFn mark = [](int x, int y) -> std::uint8_t {
        return x >= 100 && x < 1900 && y >= 78 + (x / 300) % 2 && y < 82 + (x / 300) % 2 ? 4 : 0;
    };
    std::vector<std::vector<std::uint8_t>> results;
    for (bool coarsening : {true, false}) {
        Scene s(2000, 160, kRgb, ChannelU8, withMarkedColour(stripes, mark, 4), mark);
        s.filter.coarsening = coarsening;
        ProgressData progress;
        ASSERT_TRUE(s.run(&progress)) << s.filter.errorText.toStdString();
        expectRebuilt(s, 4, true, 2);
        results.push_back(s.rgb());
        double error = 0.0;
        long long n = 0;
        for (int y = 0; y < s.h(); ++y)
            for (int x = 0; x < s.w(); ++x)
                if (mark(x, y) == 4) {
                    std::uint8_t want[3];
                    stripes(x, y, want);
                    for (int c = 0; c < 3; ++c) {
                        const double d = double(results.back()[(std::size_t(y) * s.w() + x) * 3 + c]) - want[c];
                        error += d * d;
                        ++n;
                    }
                }
        // The noise alone, copied from elsewhere, comes to about 8 (two draws of variance 4); the
        // reduced search's matches came to 65 here. Full-resolution copies came to 28; the seam
        // blend, bounded by the rim's noisy pixels 4 px apart, carries their noise into the
        // scratch and comes to 40.
        EXPECT_LT(error / double(n), 45.0) << (coarsening ? "with" : "without") << " coarsening";
    }
    EXPECT_EQ(results[0], results[1]);
}

// Small holes in a plane much larger than their search reach, one of them at the plane's edge:
// only the surroundings a search reaches are worked on, and the result still covers every hole
// pixel, leaves everything else alone and does not depend on live updates.
TEST(PentimoreCore, SmallHolesInALargePlane)
{
    const MarkFn mark = [](int x, int y) -> std::uint8_t {
        const int dx = x - 300, dy = y - 260;
        if (dx * dx + dy * dy <= 49 || (x >= 320 && x < 326 && y >= 250 && y < 262) || (x < 5 && y >= 40 && y < 52))
            return 4;
        if ((x >= 290 && x < 296 && y >= 275 && y < 281) || (x >= 450 && y < 30))
            return 1; // other selections, never a source
        return 0;
    };
    const PixelFn pixel = withMarkedColour(texture(21), mark, 4);
    Scene batch(600, 520, kRgb, ChannelU8, pixel, mark);
    ProgressData progress;
    ASSERT_TRUE(batch.run(&progress)) << batch.filter.errorText.toStdString();
    expectRebuilt(batch, 4, false);

    Scene live(600, 520, kRgb, ChannelU8, pixel, mark);
    ASSERT_TRUE(live.run(nullptr));
    EXPECT_EQ(batch.pixels(), live.pixels());
    EXPECT_EQ(batch.filter.dirtyTiles, live.filter.dirtyTiles);
}

// Every square near the hole is protected, so the search has to grow its window far out to find
// a source: the hole is rebuilt from the far texture all the same.
TEST(PentimoreCore, SourcesBeyondTheFirstWindowAreFound)
{
    const int cx = 330, cy = 300;
    auto d2 = [=](int x, int y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy); };
    const MarkFn mark = [=](int x, int y) -> std::uint8_t {
        const int d = d2(x, y);
        if (d <= 64)
            return 4;
        if (d <= 150 * 150)
            return 2;
        return 0;
    };
    const PixelFn pixel = [=](int x, int y, std::uint8_t p[3]) {
        texture(22)(x, y, p);
        const int d = d2(x, y);
        if (d > 150 * 150) {
            p[1] = std::uint8_t(200 + p[1] % 20); // the far texture: green
        } else {
            p[1] = std::uint8_t(p[1] % 60);
            if (d > 64)
                p[0] = 250;
        }
    };
    for (const bool live : {false, true}) {
        Scene s(660, 600, kRgb, ChannelU8, withMarkedColour(pixel, mark, 4), mark);
        ProgressData progress;
        ASSERT_TRUE(s.run(live ? nullptr : &progress)) << s.filter.errorText.toStdString();
        expectRebuilt(s, 4, false);
        const std::vector<std::uint8_t> rgb = s.rgb();
        for (int y = 0; y < s.h(); ++y)
            for (int x = 0; x < s.w(); ++x)
                if (d2(x, y) <= 64) {
                    // The far texture's green is 200-219, the near one's below 60; blending the seams
                    // of the copies moves a pixel by a level or two.
                    ASSERT_GE(rgb[(std::size_t(y) * s.w() + x) * 3 + 1], 190) << "not from the far texture at " << x << "," << y;
                }
    }
}

// In real use the hole holds the defect, whose colours mean nothing, and so does an area marked
// for a later run. Only the seams see the defect (they keep away from it), so two runs whose
// marked pixels hold different colours may differ where seams ran, but neither may show the
// defect, both must rebuild the hole about as well against the true picture, and the other
// selection keeps what it held: in batch and live mode, at full resolution and coarse to fine,
// with and without brightness levelling.
struct PaintCase
{
    const char* name;
    int w, h;
    bool live, levelling;
    unsigned ids = kRgb;
    ChannelType type = ChannelU8;
    friend std::ostream& operator<<(std::ostream& os, const PaintCase& k) { return os << k.name; }
};

class HoleContent : public ::testing::TestWithParam<PaintCase>
{
};

TEST_P(HoleContent, NeverShowsInTheResult)
{
    const PaintCase k = GetParam();
    const bool wide = k.w >= 1950;
    // An object, a stroke and a spot; in the wide plane also a hole that reaches the plane's edge.
    // Just above the object lies another selection, which this run leaves for later.
    const MarkFn mark = [=](int x, int y) -> std::uint8_t {
        const int cx = wide ? 1000 : k.w / 2, cy = k.h / 2;
        const int dx = x - cx, dy = y - cy;
        if (dx * dx + dy * dy <= 100 || (y >= cy + 14 && y < cy + 18 && x > cx - 40 && x < cx + 20))
            return 4;
        if (x >= cx + 25 && x < cx + 29 && y >= cy - 20 && y < cy - 16)
            return 4;
        if (wide && x < 6 && y >= 30 && y < 60)
            return 4;
        if (x < 6 && y < 6)
            return 2;
        if (x >= cx - 6 && x < cx + 6 && y >= cy - 16 && y < cy - 11)
            return 1;
        return 0;
    };
    // Stripes with an edge, so that the fill order and the seams have structure to follow.
    const PixelFn base = [](int x, int y, std::uint8_t p[3]) {
        texture(31)(x, y, p);
        if ((x + 2 * y) % 23 < 5)
            p[0] = std::uint8_t(p[0] / 3);
        if (y > 40)
            p[2] = std::uint8_t(255 - p[2]);
    };
    const bool grey = (k.ids & 0x2u) != 0;
    double psnr[2] = {0, 0};
    for (int paint = 0; paint < 2; ++paint) {
        const PixelFn pixel = [&](int x, int y, std::uint8_t p[3]) {
            base(x, y, p);
            if (mark(x, y) != 4 && mark(x, y) != 1)
                return;
            if (paint == 0) {
                p[0] = 255;
                p[1] = 0;
                p[2] = 255;
                return;
            }
            std::uint32_t n = (std::uint32_t(x) * 2246822519u) ^ (std::uint32_t(y) * 3266489917u);
            n = (n ^ (n >> 15)) * 2654435761u;
            p[0] = std::uint8_t(n >> 24);
            p[1] = std::uint8_t(n >> 16);
            p[2] = std::uint8_t(n >> 8);
        };
        Scene s(k.w, k.h, k.ids, k.type, pixel, mark);
        s.filter.params.levinten = k.levelling;
        ProgressData progress;
        ASSERT_TRUE(s.run(k.live ? nullptr : &progress)) << s.filter.errorText.toStdString();
        const std::vector<std::uint8_t> strokes = s.strokeValues();
        for (std::size_t i = 0; i < strokes.size(); ++i)
            ASSERT_NE(strokes[i], 4) << "hole mark left at " << i;
        const std::vector<std::uint8_t> rgb = s.rgb(), now = s.pixels();
        double sum = 0;
        long long n = 0;
        for (int y = 0; y < k.h; ++y)
            for (int x = 0; x < k.w; ++x) {
                const std::size_t i = std::size_t(y) * k.w + x;
                if (mark(x, y) == 1) {
                    // The other selection keeps what it held.
                    ASSERT_TRUE(s.pixelUnchanged(now, i)) << "other selection changed at " << x << "," << y;
                    continue;
                }
                if (mark(x, y) != 4)
                    continue;
                std::uint8_t painted[3], truth[3];
                pixel(x, y, painted);
                base(x, y, truth);
                const std::uint8_t* got = &rgb[i * 3];
                const int channels = grey ? 1 : 3;
                // One grey byte of noise may match by chance; the magenta one never does.
                if (channels == 3 || paint == 0) {
                    ASSERT_FALSE(std::equal(got, got + channels, painted)) << "the defect shows at " << x << "," << y;
                }
                for (int c = 0; c < channels; ++c) {
                    const double d = double(got[c]) - truth[c];
                    sum += d * d;
                    ++n;
                }
            }
        ASSERT_GT(n, 0);
        psnr[paint] = 10.0 * std::log10(255.0 * 255.0 / std::max(1e-9, sum / double(n)));
    }
    // Both fills come from the same surroundings: what the hole held must not make one of them
    // much worse.
    EXPECT_NEAR(psnr[0], psnr[1], 1.5) << "PSNR with a magenta hole " << psnr[0] << ", with noise " << psnr[1];
}

INSTANTIATE_TEST_SUITE_P(Runs, HoleContent,
                         ::testing::Values(PaintCase{"batch", 140, 100, false, false},
                                           PaintCase{"live", 140, 100, true, false},
                                           PaintCase{"levelling", 140, 100, false, true},
                                           PaintCase{"levellingLive", 140, 100, true, true},
                                           PaintCase{"coarse", 2000, 140, false, false},
                                           PaintCase{"coarseLive", 2000, 140, true, false},
                                           PaintCase{"coarseLevelling", 2000, 140, false, true},
                                           PaintCase{"grey16", 140, 100, false, false, kGrey, ChannelU16},
                                           PaintCase{"rgbaFloatLive", 140, 100, true, false, kRgba, ChannelF32}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PentimoreCore, BrightnessLevellingRebuildsTheHole)
{
    const MarkFn mark = discAndLine(56, 44, 10);
    const PixelFn pixel = [](int x, int y, std::uint8_t p[3]) {
        texture(12)(x, y, p);
        const double gain = 0.5 + x / 224.0; // brightness ramp across the image
        for (int c = 0; c < 3; ++c)
            p[c] = std::uint8_t(std::min(254.0, p[c] * gain));
    };
    Scene a(112, 90, kRgb, ChannelU8, withMarkedColour(pixel, mark, 4), mark);
    a.filter.params.levinten = true;
    ASSERT_TRUE(a.run(nullptr));
    expectRebuilt(a, 4);
    Scene b(112, 90, kRgb, ChannelU8, withMarkedColour(pixel, mark, 4), mark);
    b.filter.params.levinten = true;
    ASSERT_TRUE(b.run(nullptr));
    EXPECT_EQ(a.pixels(), b.pixels());
}

TEST(PentimoreCore, OddSettingsStillRun)
{
    const MarkFn mark = discAndLine(50, 40, 6);
    for (PentimoreCoreParams p : {PentimoreCoreParams{-4, 0, -10, false}, PentimoreCoreParams{100, 1000, 100000, true}}) {
        Scene s(100, 80, kRgb, ChannelU8, withMarkedColour(texture(13), mark, 4), mark);
        s.filter.params = p;
        ASSERT_TRUE(s.run(nullptr)) << s.filter.errorText.toStdString();
        expectRebuilt(s, 4, false, p.sanitized().patchSize - 1);
    }
}

TEST(EngineSettings, ReadFromTheFilterGroupWithDefaults)
{
    SettingsMap store;
    RestoreContext ctx;
    ctx.loadSettings(&store);
    EXPECT_TRUE(ctx.coarsening);
    EXPECT_EQ(ctx.params.patchSize, 3);
    EXPECT_EQ(ctx.params.numPoints, 5);
    EXPECT_EQ(ctx.params.sRegion, 100);
    EXPECT_FALSE(ctx.params.levinten);

    store.setValue("Filter/Coarsening", false);
    store.setValue("Filter/PatchSize", 5);
    store.setValue("Filter/NumPoints", 7);
    store.setValue("Filter/SRegion", 60);
    store.setValue("Filter/levinten", true);
    store.setValue("Other/PatchSize", 9);
    ctx.loadSettings(&store);
    EXPECT_FALSE(ctx.coarsening);
    EXPECT_EQ(ctx.params.patchSize, 5);
    EXPECT_EQ(ctx.params.numPoints, 7);
    EXPECT_EQ(ctx.params.sRegion, 60);
    EXPECT_TRUE(ctx.params.levinten);

    const PentimoreCoreParams bad = PentimoreCoreParams{0, -1, 0, false}.sanitized();
    EXPECT_EQ(bad.patchSize, 1);
    EXPECT_EQ(bad.numPoints, 1);
    EXPECT_EQ(bad.sRegion, 1);
}

namespace {

// The fill of a deep hole (marked 4) with each count of job pool parts in turn.
std::vector<std::vector<std::uint8_t>> fillWithParts(int w, int h, const PixelFn& pixel, const MarkFn& mark,
                                                     std::initializer_list<int> counts, int reach = kDeepHoleReach)
{
    const int saved = Orvex::parallelChunkLimit;
    std::vector<std::vector<std::uint8_t>> results;
    for (const int parts : counts) {
        Orvex::parallelChunkLimit = parts;
        Scene s(w, h, kRgb, ChannelU8, pixel, mark);
        ProgressData progress;
        const bool ok = s.run(&progress);
        Orvex::parallelChunkLimit = saved;
        EXPECT_TRUE(ok) << parts << " parts";
        expectRebuilt(s, 4, true, reach);
        results.push_back(s.pixels());
    }
    return results;
}

} // namespace

// Parts of the set-up of a large hole run on the job pool: the result must not depend on how many
// parts there are. One part (the loop runs on the calling thread) and many must agree bit for bit.
TEST(PentimoreCore, JobPoolPartsDoNotChangeTheResult)
{
    const MarkFn mark = [](int x, int y) -> std::uint8_t {
        const double dx = (x - 200) / 130.0, dy = (y - 150) / 110.0;
        return dx * dx + dy * dy <= 1.0 ? 4 : 0;
    };
    const auto results = fillWithParts(400, 300, withMarkedColour(texture(5), mark, 4), mark, {1, 3, 8});
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0], results[2]);
}

// A large deep hole on many threads: searches run ahead and their pastes' cuts are planned beside
// the fill, each kept only while no paste writes what it read. Every thread count gives the
// bytes the fill in turn gives.
TEST(PentimoreCore, CutsPlannedAheadKeepTheBytesAtEveryThreadCount)
{
    const MarkFn mark = [](int x, int y) -> std::uint8_t {
        const double dx = (x - 260) / 170.0, dy = (y - 190) / 120.0;
        return dx * dx + dy * dy <= 1.0 || (std::abs(x - 420) < 14 && y > 60 && y < 330) ? 4 : 0;
    };
    const auto results = fillWithParts(520, 390, withMarkedColour(texture(9), mark, 4), mark, {1, 2, 7, 15});
    for (std::size_t i = 1; i < results.size(); ++i)
        EXPECT_EQ(results[0], results[i]) << "run " << i;
}

// On a machine whose cores are busy with other work the full-resolution fill keeps only the next
// few searches ahead. With few or with all of them, every thread count gives the bytes of the fill
// on one thread.
TEST(PentimoreCore, FewSearchesAheadKeepTheBytesAtEveryThreadCount)
{
    const MarkFn mark = [](int x, int y) -> std::uint8_t {
        const double dx = (x - 260) / 170.0, dy = (y - 190) / 120.0;
        return dx * dx + dy * dy <= 1.0 || (std::abs(x - 420) < 14 && y > 60 && y < 330) ? 4 : 0;
    };
    struct Assumed
    {
        ~Assumed() { Orvex::DataStorage::CoreShare::assume(-1.0); }
    } measureAgain;
    for (const double share : {0.5, 1.0}) {
        Orvex::DataStorage::CoreShare::assume(share);
        const auto results =
            fillWithParts(520, 390, withMarkedColour(texture(9), mark, 4), mark, {1, 2, 4, 7, 15});
        for (std::size_t i = 1; i < results.size(); ++i)
            EXPECT_EQ(results[0], results[i]) << "share " << share << ", run " << i;
    }
}

// Where the active area does not depend on the hole's depth (holes wider and taller than the
// search window, or levelling, which works on the whole work area), the area is read on the
// calling thread while the depth is found on another; the depth then sizes the patch and the ring
// of kept seams. Deep and thin hole boxes large enough for that, and a small hole whose area waits
// for the depth: every thread count gives the pixels and strokes of the run on one thread, which
// reads in turn.
TEST(PentimoreCore, AreaReadBesideTheDepthKeepsTheBytesAtEveryThreadCount)
{
    struct Case
    {
        const char* name;
        int w, h;
        MarkFn mark;
        bool levelling;
    };
    const Case cases[] = {
        {"deep ellipse", 440, 330,
         [](int x, int y) -> std::uint8_t {
             const double dx = (x - 220) / 150.0, dy = (y - 165) / 120.0;
             return dx * dx + dy * dy <= 1.0 ? 4 : (x < 10 && y < 10 ? 2 : 0);
         },
         false},
        // Thin but long both ways: full resolution, a ring of kept seams sized by the depth.
        {"thin cross", 360, 300,
         [](int x, int y) -> std::uint8_t {
             return (std::abs(y - 150) < 8 && x > 20 && x < 340) || (std::abs(x - 180) < 8 && y > 20 && y < 280) ? 4
                                                                                                                : 0;
         },
         false},
        {"levelled frame", 380, 300,
         [](int x, int y) -> std::uint8_t {
             const bool inside = x > 40 && x < 340 && y > 30 && y < 270;
             const bool core = x > 52 && x < 328 && y > 42 && y < 258;
             return inside && !core ? 4 : 0;
         },
         true},
        {"small disc", 200, 160, discAndLine(100, 80, 14), false},
    };
    const int saved = Orvex::parallelChunkLimit;
    for (const Case& c : cases) {
        std::vector<std::uint8_t> pixels, strokes;
        for (const int parts : {1, 2, 7, 15}) {
            Orvex::parallelChunkLimit = parts;
            Scene s(c.w, c.h, kRgb, ChannelU8, withMarkedColour(texture(21), c.mark, 4), c.mark);
            s.filter.params.levinten = c.levelling;
            ProgressData progress;
            const bool ok = s.run(&progress);
            Orvex::parallelChunkLimit = saved;
            ASSERT_TRUE(ok) << c.name << ", " << parts << " parts";
            if (parts == 1) {
                expectRebuilt(s, 4, true, kDeepHoleReach);
                pixels = s.pixels();
                strokes = s.strokeValues();
                continue;
            }
            EXPECT_EQ(s.pixels(), pixels) << c.name << ", " << parts << " parts";
            EXPECT_EQ(s.strokeValues(), strokes) << c.name << ", " << parts << " parts";
        }
    }
}

// On many threads the search for a target no search ahead found hands the guided square and the
// continued sources to the loops ahead, the continuation rated without the source's bound, and
// takes them as the fill in turn does. Pictures that repeat exactly, or hold two tones only, give
// many squares of equal cost, where the first found must win as it does in turn; in a texture
// whose squares all differ the continued and guided squares win often.
TEST(PentimoreCore, PartsOfTheSearchInTurnKeepTheBytesAtEveryThreadCount)
{
    struct Case
    {
        const char* name;
        PixelFn pixel;
    };
    const Case cases[] = {
        {"tile repeated exactly",
         [](int x, int y, std::uint8_t p[3]) {
             const int u = x % 11, v = y % 7;
             p[0] = std::uint8_t(40 + u * 17);
             p[1] = std::uint8_t(60 + v * 23);
             p[2] = std::uint8_t(((u + v) % 3) * 90);
         }},
        {"two tones", [](int x, int y, std::uint8_t p[3]) {
             const bool dark = (x / 23 + y / 17) % 2 == 0;
             p[0] = p[1] = p[2] = dark ? 50 : 200;
         }},
        {"texture", texture(9)},
    };
    const MarkFn mark = [](int x, int y) -> std::uint8_t {
        const double dx = (x - 200) / 125.0, dy = (y - 150) / 95.0;
        return dx * dx + dy * dy <= 1.0 ? 4 : 0;
    };
    for (const Case& c : cases) {
        const auto results = fillWithParts(400, 300, withMarkedColour(c.pixel, mark, 4), mark, {1, 2, 7, 15});
        for (std::size_t i = 1; i < results.size(); ++i)
            EXPECT_EQ(results[0], results[i]) << c.name << ", run " << i;
    }
}

// On many threads the random ratings of the search in turn run in parts on the loops ahead,
// in the reduced fill of a deep hole and in its full fill alike. Forced onto that path at every
// thread count, a picture that repeats exactly (squares of equal cost everywhere) keeps the
// bytes of the fill in turn.
TEST(PentimoreCore, RatingsOfTheSearchInTurnOnTheLoopsKeepTheBytesAtEveryThreadCount)
{
    using Orvex::Document::Filters::PooledPathChooser;
    using Orvex::Document::Filters::setPooledSearchMode;
    const PixelFn tile = [](int x, int y, std::uint8_t p[3]) {
        const int u = x % 11, v = y % 7;
        p[0] = std::uint8_t(40 + u * 17);
        p[1] = std::uint8_t(60 + v * 23);
        p[2] = std::uint8_t(((u + v) % 3) * 90);
    };
    const MarkFn mark = [](int x, int y) -> std::uint8_t {
        const double dx = (x - 200) / 125.0, dy = (y - 150) / 95.0;
        return dx * dx + dy * dy <= 1.0 ? 4 : 0;
    };
    setPooledSearchMode(PooledPathChooser::Mode::Never);
    const auto inTurn = fillWithParts(400, 300, withMarkedColour(tile, mark, 4), mark, {1});
    setPooledSearchMode(PooledPathChooser::Mode::Always);
    const auto inParts = fillWithParts(400, 300, withMarkedColour(tile, mark, 4), mark, {2, 7, 15});
    setPooledSearchMode(PooledPathChooser::Mode::Auto);
    for (std::size_t i = 0; i < inParts.size(); ++i)
        EXPECT_EQ(inTurn[0], inParts[i]) << "run " << i;
}

// A deep hole crossed by a wide band and by a thin dark line: the thin lines are found on a
// thread of their own while the band's strip is laid. Every thread count gives the bytes of one.
TEST(PentimoreCore, ThinLinesFoundBesideTheBandKeepTheBytesAtEveryThreadCount)
{
    // A plain ground with a little noise; the lines' sides soft over a pixel.
    const PixelFn pixel = [](int x, int y, std::uint8_t p[3]) {
        std::uint32_t n = (std::uint32_t(x) * 73856093u) ^ (std::uint32_t(y) * 19349663u);
        n = n * 2654435761u;
        double v = 110 + int((n >> 24) % 7) - 3;
        if (std::abs(y - (x * 3 / 10 + 100)) < 16)
            v += 90;
        v -= 90 * std::clamp((6.0 - std::abs(y - (330 - 0.4 * x))) / 2, 0.0, 1.0);
        const double c = std::clamp(v, 0.0, 255.0);
        p[0] = std::uint8_t(c * 0.8);
        p[1] = std::uint8_t(c);
        p[2] = std::uint8_t(c * 0.6);
    };
    const MarkFn mark = [](int x, int y) -> std::uint8_t {
        const double dx = (x - 260) / 150.0, dy = (y - 190) / 110.0;
        return dx * dx + dy * dy <= 1.0 ? 4 : 0;
    };
    const auto results = fillWithParts(520, 390, withMarkedColour(pixel, mark, 4), mark, {1, 2, 7, 15});
    for (std::size_t i = 1; i < results.size(); ++i)
        EXPECT_EQ(results[0], results[i]) << "run " << i;
}

// Strokes searched at full resolution, whose cuts may take back a ring of earlier pieces: a
// planned cut reads the ring's labels and the sources beside it as well.
TEST(PentimoreCore, CutsPlannedAheadKeepTheBytesOfStrokesAtEveryThreadCount)
{
    const MarkFn mark = [](int x, int y) -> std::uint8_t {
        return std::abs(y - (x / 2 + 40)) < 8 || std::abs(y - (330 - x * 3 / 5)) < 7 || std::abs(x - 110) < 6 ? 4 : 0;
    };
    const auto results =
        fillWithParts(520, 390, withMarkedColour(texture(3), mark, 4), mark, {1, 2, 7, 15}, kStrokeReach);
    for (std::size_t i = 1; i < results.size(); ++i)
        EXPECT_EQ(results[0], results[i]) << "run " << i;
}

// A deep hole in a plane large enough for the reduced search, ringed by a band where every
// fourth column is protected: reduced cells there still count as known, but no full-resolution
// square is, so refining the reduced result widens its window until it reaches past the band,
// over windows of thousands of centres that the search in turn rates in parts on the loops ahead.
// Every thread count gives the bytes of the fill in turn.
TEST(PentimoreCore, WideRefinementsOfTheSearchInTurnKeepTheBytesAtEveryThreadCount)
{
    const MarkFn mark = [](int x, int y) -> std::uint8_t {
        const int dx = std::max({0, 900 - x, x - 979}), dy = std::max({0, 40 - y, y - 119});
        if (dx == 0 && dy == 0)
            return 4;
        return std::max(dx, dy) > 3 && std::max(dx, dy) <= 40 && x % 4 == 0 ? 2 : 0;
    };
    // Texture with noise, and a tile repeated exactly, whose squares tie across the parts.
    const PixelFn tile = [](int x, int y, std::uint8_t p[3]) {
        const int u = x % 11, v = y % 7;
        p[0] = std::uint8_t(40 + u * 17);
        p[1] = std::uint8_t(60 + v * 23);
        p[2] = std::uint8_t(((u + v) % 3) * 90);
    };
    for (const PixelFn& pixel : {texture(12), tile}) {
        const auto results = fillWithParts(2000, 160, withMarkedColour(pixel, mark, 4), mark, {1, 2, 7, 15});
        for (std::size_t i = 1; i < results.size(); ++i)
            EXPECT_EQ(results[0], results[i]) << "run " << i;
    }
}
