// Odd planes and holes handed to the region engines and the retouching tools: each call ends in a
// sound result or in its own error text, never touching what lies outside its reach, and never
// leaving a NaN or an infinity in a rebuilt pixel.

#include "foundation/JobsPool.h"
#include "foundation/ProgressData.h"
#include "restore/engines/core/PentimoreCore.h"
#include "restore/engines/core_ai/PentimoreCore_ai.h"
#include "restore/engines/core_v3/PentimoreCore_v3.h"
#include "restore/engines/line/PentimoreLine.h"
#include "restore/engines/patch/PentimorePatch.h"
#include "restore/engines/spot/PentimoreSpot.h"
#include "restore/shared/RetouchToolOptions.h"
#include "restore/shared/RetouchValues.h"
#include "test_line_scene.h"
#include "test_odd_samples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace retouch_test;
using Orvex::Document::Filters::kStrokeLocalRun;
using Orvex::Document::Filters::kStrokeSelection;
using Orvex::Document::Filters::PentimoreCore;
using Orvex::Document::Filters::PentimoreCore_ai;
using Orvex::Document::Filters::PentimoreCore_v3;
using Orvex::Document::Filters::PentimoreCoreAiParams;
using Orvex::Document::Filters::InpaintingService;
using Orvex::Document::Filters::PentimoreCoreSeamReach;
using Orvex::Document::Filters::PentimoreLine;
using Orvex::Document::Filters::PentimorePatch;
using Orvex::Document::Filters::PentimoreSpot;
using Orvex::Document::Filters::RetouchToolOptions;

namespace {

constexpr unsigned kCmyk = 0x1e0u;
constexpr unsigned kCmyka = 0x1e0u | (1u << 13);

struct Plane
{
    const char* name;
    unsigned ids;
    ChannelType type;
    bool odd; // NaN, infinities and negative samples scattered over the known area
};

const Plane kPlanes[] = {
    {"grey8", kGrey, ChannelU8, false},     {"greyalpha16", kGreyAlpha, ChannelU16, false},
    {"rgb8", kRgb, ChannelU8, false},       {"rgba16", kRgba, ChannelU16, false},
    {"rgbfloat", kRgb, ChannelF32, true},   {"greyfloat", kGrey, ChannelF32, true},
    {"rgbafloat", kRgba, ChannelF32, true}, {"cmyk8", kCmyk, ChannelU8, false},
    {"cmyka8", kCmyka, ChannelU8, false},
};

struct Hole
{
    const char* name;
    std::function<bool(int x, int y, int w, int h)> marked;
};

const Hole kHoles[] = {
    {"whole", [](int, int, int, int) { return true; }},
    {"allButOne", [](int x, int y, int w, int h) { return x != w / 2 || y != h / 2; }},
    {"topRow", [](int, int y, int, int) { return y == 0; }},
    {"leftEdge",
     [](int x, int y, int w, int h) { return x < std::max(1, w / 6) && std::abs(y - h / 2) <= h / 6; }},
    {"rightEdge",
     [](int x, int y, int w, int h) { return x >= w - std::max(1, w / 6) && std::abs(y - h / 2) <= h / 6; }},
    {"bottomEdge", [](int x, int y, int w, int h) { return y >= h - std::max(1, h / 6) && std::abs(x - w / 2) <= w / 6; }},
    {"corners",
     [](int x, int y, int w, int h) {
         return std::min(x, w - 1 - x) < std::max(1, w / 8) && std::min(y, h - 1 - y) < std::max(1, h / 8);
     }},
    {"everyOther", [](int x, int y, int, int) { return (x + y) % 2 == 0; }},
    {"centre", [](int x, int y, int w, int h) { return std::abs(x - w / 2) <= w / 8 && std::abs(y - h / 2) <= h / 8; }},
};

struct Size
{
    int w, h;
};

const Size kSizes[] = {{1, 1}, {1, 40}, {40, 1}, {2, 2}, {40, 30}};

// Odd samples only where nothing is marked: a hole's own content is the defect.
ValueFn oddValues(bool odd, const std::function<bool(int, int)>& marked)
{
    const ValueFn base = noisyTexture(5);
    if (!odd)
        return base;
    return [base, marked](int x, int y, int k) {
        return marked(x, y) ? base(x, y, k) : oddSampleOr(x, y, k, base(x, y, k));
    };
}

// Whether any colour sample of a pixel marked at the start is NaN or infinite now.
bool nonFiniteInHole(const Scene& s, const std::vector<std::uint8_t>& now)
{
    if (s.native.type(0) != ChannelF32)
        return false;
    const int ps = s.native.pixelSize();
    for (std::size_t i = 0; i < std::size_t(s.w()) * s.h(); ++i) {
        if (s.originalStrokes[i] == 0)
            continue;
        for (int e = 0; e < s.native.count(); ++e) {
            if (s.native.id(e) == ChannelIds::Alpha)
                continue;
            float v;
            std::memcpy(&v, &now[i * ps + s.native.offset(e)], 4);
            if (!std::isfinite(v))
                return true;
        }
    }
    return false;
}

// Whether a colour sample that was finite at the start is NaN or infinite now.
bool turnedNonFinite(const Scene& s, const std::vector<std::uint8_t>& now)
{
    if (s.native.type(0) != ChannelF32)
        return false;
    const int ps = s.native.pixelSize();
    for (std::size_t i = 0; i < std::size_t(s.w()) * s.h(); ++i)
        for (int e = 0; e < s.native.count(); ++e) {
            float before, after;
            std::memcpy(&before, &s.originalPixels[i * ps + s.native.offset(e)], 4);
            std::memcpy(&after, &now[i * ps + s.native.offset(e)], 4);
            if (std::isfinite(before) && !std::isfinite(after))
                return true;
        }
    return false;
}

// Pixels farther than reach (in both directions) from every pixel marked at the start that
// changed in any sample.
int changedBeyond(const Scene& s, const std::vector<std::uint8_t>& now, int reach)
{
    int changed = 0;
    for (int y = 0; y < s.h(); ++y)
        for (int x = 0; x < s.w(); ++x) {
            if (s.pixelUnchanged(now, s.index(x, y)))
                continue;
            bool near = false;
            for (int v = std::max(0, y - reach); v <= std::min(s.h() - 1, y + reach) && !near; ++v)
                for (int u = std::max(0, x - reach); u <= std::min(s.w() - 1, x + reach) && !near; ++u)
                    near = s.originalStrokes[s.index(u, v)] != 0;
            changed += !near;
        }
    return changed;
}

using Engine = std::function<bool(RestoreContext&, std::uint8_t, const IRect&, ProgressData*)>;

struct EngineCase
{
    const char* name;
    Engine run;
};

// A stand-in for the inpainting service: mid grey wherever the mask is set; like the service, it
// refuses a mask of another size than the plane.
bool greyInpainting(PixelPlane& plane, const DataChannel& mask, int, int, QString& error, ProgressData*)
{
    if (!(mask.size() == plane.size())) {
        error = QStringLiteral("mask and plane differ in size");
        return false;
    }
    std::vector<std::uint8_t> m(std::size_t(mask.width()) * mask.height());
    getData(mask, mask.rect(), m.data(), unsigned(mask.width()));
    const PixelFormat f(plane.channelMask(ChannelMasks::Color), ChannelF32);
    std::vector<float> px(m.size() * f.count());
    tGetData(plane, plane.rect(), px.data(), 0, f);
    for (std::size_t i = 0; i < m.size(); ++i)
        if (m[i])
            std::fill_n(&px[i * f.count()], f.count(), 0.5f);
    tSetData(plane, plane.rect(), px.data(), 0, f);
    return true;
}

bool PentimoreCoreAiGrey(RestoreContext& filter, std::uint8_t holeValue, const IRect& workRect, ProgressData* progress)
{
    return PentimoreCore_ai(filter, holeValue, workRect, progress, PentimoreCoreAiParams(), greyInpainting);
}

const EngineCase kEngines[] = {
    {"core", PentimoreCore}, {"core_v3", PentimoreCore_v3}, {"core_ai", PentimoreCoreAiGrey}};

class ChunkLimit
{
public:
    explicit ChunkLimit(int n) : m_old(Orvex::parallelChunkLimit) { Orvex::parallelChunkLimit = n; }
    ~ChunkLimit() { Orvex::parallelChunkLimit = m_old; }

private:
    int m_old;
};

// One engine call over the whole plane: a success leaves no mark, no NaN in the hole and nothing
// changed beyond the seams' reach; a refusal says why and leaves plane and stroke map as they were.
void checkEngineCall(const EngineCase& engine, Scene& s, int reach)
{
    ProgressData progress;
    const bool ok = engine.run(s.filter, kStrokeLocalRun, s.plane.rect(), &progress);
    const std::vector<std::uint8_t> now = s.pixels();
    if (!ok) {
        EXPECT_FALSE(s.filter.errorText.isEmpty());
        EXPECT_TRUE(now == s.originalPixels);
        EXPECT_TRUE(s.strokeValues() == s.originalStrokes);
        return;
    }
    const std::vector<std::uint8_t> marks = s.strokeValues();
    EXPECT_EQ(std::count(marks.begin(), marks.end(), kStrokeLocalRun), 0);
    EXPECT_FALSE(nonFiniteInHole(s, now));
    EXPECT_EQ(changedBeyond(s, now, reach), 0);
    EXPECT_TRUE(s.alphaUnchanged(now));
}

struct Table
{
    std::vector<Plane> planes;
    std::vector<Size> sizes;
    std::vector<Hole> holes;
    std::vector<int> threads;
};

const Table kFullTable{{std::begin(kPlanes), std::end(kPlanes)},
                       {std::begin(kSizes), std::end(kSizes)},
                       {std::begin(kHoles), std::end(kHoles)},
                       {1, 2, 15}};

// Hands check a fresh scene for every case of the table, its hole pixels marked with markValue.
void forEachScene(const Table& table, std::uint8_t markValue, const char* caller,
                  const std::function<void(Scene&)>& check)
{
    for (const int threads : table.threads) {
        const ChunkLimit limit(threads);
        for (const Plane& p : table.planes)
            for (const Size& z : table.sizes)
                for (const Hole& hole : table.holes) {
                    SCOPED_TRACE(::testing::Message() << caller << " " << p.name << " " << z.w << "x" << z.h << " "
                                                      << hole.name << " threads " << threads);
                    const int w = z.w, h = z.h;
                    const auto marked = [&](int x, int y) { return hole.marked(x, y, w, h); };
                    Scene s(w, h, p.ids, p.type, oddValues(p.odd, marked),
                            [&](int x, int y) -> std::uint8_t { return marked(x, y) ? markValue : 0; });
                    check(s);
                }
    }
}

} // namespace

TEST(HostileInputs, RegionEnginesEndInAResultOrTheirErrorOnEveryOddPlaneAndHole)
{
    for (const EngineCase& engine : kEngines)
        forEachScene(kFullTable, kStrokeLocalRun, engine.name,
                     [&](Scene& s) { checkEngineCall(engine, s, PentimoreCoreSeamReach(s.filter)); });
}

namespace {

struct ToolCase
{
    const char* name;
    std::function<bool(RestoreContext&, int w, int h)> run;
};

const ToolCase kTools[] = {
    {"line",
     [](RestoreContext& f, int w, int h) {
         RetouchToolOptions o;
         return PentimoreLine(f, {IPoint(0, h / 2), IPoint(w - 1, h / 2)}, o);
     }},
    {"spot",
     [](RestoreContext& f, int w, int h) {
         RetouchToolOptions o;
         o.spotSize = 9;
         return PentimoreSpot(f, IPoint(w / 2, h / 2), o);
     }},
    {"patch", [](RestoreContext& f, int w, int h) {
         RetouchToolOptions o;
         return PentimorePatch(f, IPoint(w / 5, h / 5), IPoint(w / 2, h / 2), o);
     }}};

} // namespace

TEST(HostileInputs, RetouchToolsEndInAResultOrWriteNothingOnEveryOddPlaneAndHole)
{
    for (const ToolCase& tool : kTools)
        forEachScene(kFullTable, kStrokeSelection, tool.name, [&](Scene& s) {
            const bool ok = tool.run(s.filter, s.w(), s.h());
            const std::vector<std::uint8_t> now = s.pixels();
            if (!ok) {
                EXPECT_TRUE(now == s.originalPixels);
                EXPECT_TRUE(s.strokeValues() == s.originalStrokes);
                return;
            }
            EXPECT_FALSE(turnedNonFinite(s, now));
            EXPECT_TRUE(s.alphaUnchanged(now));
        });
}

TEST(HostileInputs, RegionEnginesEndInAResultOrTheirErrorOnLongThinPlanes)
{
    const Table thin{{kPlanes[2], kPlanes[4], kPlanes[1]},
                     {{3, 50000}, {20000, 2}},
                     {kHoles[0], kHoles[2], kHoles[7], kHoles[8]},
                     {1, 15}};
    for (const EngineCase& engine : kEngines)
        forEachScene(thin, kStrokeLocalRun, engine.name,
                     [&](Scene& s) { checkEngineCall(engine, s, PentimoreCoreSeamReach(s.filter)); });
}

// The engines are handed the filter's stroke map as it is; one of another size than the plane is
// never read or written past its own end.
TEST(HostileInputs, AStrokeMapOfAnotherSizeIsNeverReadPastItsEnd)
{
    for (const ISize mapSize : {ISize(20, 15), ISize(80, 60), ISize(40, 1), ISize(1, 30)}) {
        for (const EngineCase& engine : kEngines) {
            SCOPED_TRACE(::testing::Message() << engine.name << " map " << mapSize.width << "x" << mapSize.height);
            Scene s(40, 30, kRgb, ChannelU8, noisyTexture(3), [](int, int) -> std::uint8_t { return 0; });
            DataChannel other(mapSize, ChannelU8);
            const std::uint8_t hole = kStrokeLocalRun;
            const IRect marked(mapSize.width / 4, mapSize.height / 4, mapSize.width / 2 + 1, mapSize.height / 2 + 1);
            other.fillRect(marked, &hole);
            s.filter.strokeMap = &other;
            ProgressData progress;
            const bool ok = engine.run(s.filter, kStrokeLocalRun, s.plane.rect(), &progress);
            // A stroke map of another size cannot say what to rebuild: every engine refuses it
            // (the neural path hands it to the service, which refuses it).
            EXPECT_FALSE(ok);
            EXPECT_TRUE(s.pixels() == s.originalPixels);
        }
        for (const ToolCase& tool : kTools) {
            SCOPED_TRACE(::testing::Message() << tool.name << " map " << mapSize.width << "x" << mapSize.height);
            Scene s(40, 30, kRgb, ChannelU8, noisyTexture(3), [](int, int) -> std::uint8_t { return 0; });
            DataChannel other(mapSize, ChannelU8);
            const std::uint8_t one = kStrokeSelection;
            other.fillRect(IRect(0, 0, mapSize.width, mapSize.height), &one);
            s.filter.strokeMap = &other;
            if (!tool.run(s.filter, 40, 30)) {
                EXPECT_TRUE(s.pixels() == s.originalPixels);
            }
        }
    }
}

// A spot clicked where every sample is NaN or infinite: the part it heals holds numbers afterwards
// (the healing's own, even where they happen to equal what stood in for the odd samples), and the
// rest of the square it writes keeps its samples' bits.
TEST(HostileInputs, ASpotHealedAmongOnlyOddSamplesLeavesNumbersWhereItHealed)
{
    for (const double odd : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        for (const bool disc : {true, false}) {
            SCOPED_TRACE(::testing::Message() << odd << (disc ? " disc" : " square"));
            Scene s(40, 30, kRgb, ChannelF32, [odd](int, int, int) { return odd; },
                    [](int, int) -> std::uint8_t { return 0; });
            RetouchToolOptions o;
            o.spotSize = 9;
            o.spotEllipse = disc;
            const IPoint c(20, 15);
            if (!PentimoreSpot(s.filter, c, o)) {
                EXPECT_TRUE(s.unchanged());
                continue;
            }
            const std::vector<std::uint8_t> now = s.pixels();
            int oddInPart = 0, changedElsewhere = 0;
            for (int y = 0; y < s.h(); ++y)
                for (int x = 0; x < s.w(); ++x) {
                    const int dx = x - c.x, dy = y - c.y;
                    const bool part = std::abs(dx) <= 4 && std::abs(dy) <= 4 && (!disc || dx * dx + dy * dy <= 16);
                    const std::size_t i = s.index(x, y);
                    if (!part) {
                        changedElsewhere += !s.pixelUnchanged(now, i);
                        continue;
                    }
                    for (int k = 0; k < 3; ++k) {
                        float v;
                        std::memcpy(&v, &now[i * 12 + 4 * k], 4);
                        oddInPart += !std::isfinite(v);
                    }
                }
            EXPECT_EQ(oddInPart, 0);
            EXPECT_EQ(changedElsewhere, 0);
        }
}
