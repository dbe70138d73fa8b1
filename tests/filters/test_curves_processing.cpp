// The curves apply through its counted table set and per-channel kernel: byte for byte what the
// per-sample table path gives, on grey, RGB, CMYK and Lab planes of 8-bit, 16-bit and float
// samples, in place and between planes, over several rectangles (also of many tiles, run on the
// job pool) and uniform tiles; the table set
// against the natural spline and the composite line computed here; the cache kept in the holder;
// and the effect contours' tables, which are the curves' points fill.

#include "engine_test_support.h"
#include "sample_planes.h"
#include "spline_oracle.h"

#include "filters/adjustments/Adjustment_Curves.h"
#include "filters/adjustments/curves/CurvesLUT.h"
#include "filters/adjustments/curves/CurvesPrecalc.h"
#include "filters/adjustments/detail/ComposedTables.h"
#include "filters/effects/EffectContour.h"
#include "storage/ChannelId.h"
#include "storage/ChannelRegions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace Orvex;
using namespace Orvex::Document;
using namespace Orvex::DataStorage;
using namespace EngineTest;

namespace {

constexpr int W = 150, H = 131;

using Curve = Adjustment_Curves::sCurve;
using Points = std::vector<Curve::sPoint>;

Curve points(const Points& p)
{
    Curve c;
    c.points = p;
    return c;
}

Curve values(int n, double power)
{
    Curve c;
    c.splineMode = false;
    for (int i = 0; i < n; ++i)
        c.values.push_back(float(std::pow(i / double(n - 1), power)));
    return c;
}

// The apply before the table set: tables composed per sample type, mapped per sample.
template <typename T>
void tablePathApply(const Adjustment_Curves& a, PixelPlane& destination, const PixelPlane& source,
                    const ChannelRegions& regions)
{
    const auto lookup = [](const std::vector<T>& t, T v) { return Adjustment_Curves::lookup<T>(t, v); };
    const auto tables = detail::composedTables<T>(
        a.channels, source.channelMask(0x1FFEu), [](const Curve& c) { return Adjustment_Curves::table<T>(c); },
        lookup);
    detail::applyTables<T>(destination, source, regions, tables, lookup, nullptr);
}

void tablePathApply(const Adjustment_Curves& a, PixelPlane& destination, const PixelPlane& source,
                    const ChannelRegions& regions)
{
    detail::forSampleType(source.channelType(0), [&](auto sample) {
        tablePathApply<decltype(sample)>(a, destination, source, regions);
    });
}

PixelPlane samplePlane(unsigned mask, int type, unsigned seed)
{
    return randomPlane(mask, type, seed, W, H);
}

} // namespace

TEST(CurvesProcessing, KernelGivesTheBytesOfTheTablePath)
{
    const Points s3 = {{0, 0.1f}, {0.4f, 0.6f}, {1, 0.9f}};
    const Points s5 = {{0.05f, 0.1f}, {0.3f, 0.2f}, {0.5f, 0.6f}, {0.7f, 0.65f}, {0.95f, 0.9f}};
    const Points line = {{0.2f, 0}, {0.8f, 1}};
    std::vector<std::pair<const char*, Adjustment_Curves::ChannelMap>> maps = {
        {"composite line, red spline", {{0, points(line)}, {2, points(s3)}}},
        {"composite spline only", {{0, points(s5)}}},
        {"value curves", {{0, values(256, 0.5)}, {3, values(17, 2.0)}}},
        {"identity composite, identity red, blue spline", {{0, Curve()}, {2, Curve()}, {4, points(s5)}}},
        {"colour channels of every model", {{0, points(s3)}, {1, points(s5)}, {5, values(40, 1.5)}, {9, points(s5)},
                                            {11, points(line)}}},
        {"transparency entry", {{2, points(s3)}, {13, points(s5)}}},
    };
    // Two rectangles across tile borders, and transparency over a third one.
    ChannelRegions regions;
    for (unsigned model : {kGrey, kRgb, kCmyk, kLab}) {
        regions.clear();
        regions.add(model, IRect(3, 5, 140, 70));
        regions.add(model, IRect(60, 90, 150, 131));
        regions.add(kAlpha, IRect(0, 0, 80, 80));
        for (int type : {kU8, kU16, kF32})
            for (const auto& [name, map] : maps)
                for (bool inPlace : {true, false}) {
                    SCOPED_TRACE(testing::Message() << name << ", model " << model << ", type " << type
                                                    << (inPlace ? ", in place" : ", between planes"));
                    Adjustment_Curves curves;
                    curves.channels = map;
                    expectApplyMatches(curves, model | kAlpha, type, inPlace, regions, W, H,
                                       [&](PixelPlane& d, const PixelPlane& s) { tablePathApply(curves, d, s, regions); });
                }
    }
    // Rectangles of many tiles, which the runner hands to the job pool.
    regions.clear();
    regions.add(kRgb, IRect(3, 5, 390, 170));
    regions.add(kRgb, IRect(60, 170, 400, 300));
    Adjustment_Curves curves;
    curves.channels = maps[0].second;
    for (int type : {kU8, kU16, kF32})
        for (bool inPlace : {true, false}) {
            SCOPED_TRACE(testing::Message() << "many tiles, type " << type << (inPlace ? ", in place" : ""));
            expectApplyMatches(curves, kRgb, type, inPlace, regions, 400, 300,
                               [&](PixelPlane& d, const PixelPlane& s) { tablePathApply(curves, d, s, regions); });
        }
}

TEST(CurvesProcessing, TableSetFollowsTheSplineThenTheComposite)
{
    const Points red = {{0, 0.1f}, {0.4f, 0.6f}, {1, 0.9f}};
    Adjustment_Curves::ChannelMap map = {{0, points({{0.2f, 0}, {0.8f, 1}})}, {2, points(red)}, {3, Curve()}};
    CurvesTableSet set;
    CurvesLUT<uint8_t>::build(set, map, 0);
    ASSERT_EQ(set.size(), 3u);
    EXPECT_EQ(set[3].get(), set[0].get()) << "an identity curve shares the composite's table";
    const auto& r = static_cast<const CurvesLUT<uint8_t>&>(*set[2]);
    ASSERT_EQ(r.table.size(), 256u);
    for (int k = 0; k < 256; ++k) {
        // Own curve: the spline, clamped, to an 8-bit entry; then the composite's straight line.
        const double own = std::floor(std::clamp(naturalSplineEntry(red, k, 256), 0.0, 1.0) * 255 + 0.5);
        const double want = std::floor(std::clamp((own / 255 - 0.2) / 0.6, 0.0, 1.0) * 255 + 0.5);
        ASSERT_NEAR(r.table[size_t(k)], want, 1.0) << k;
    }

    // Without a composite the identity curve gets no table; a size the caller picks.
    map.erase(0);
    CurvesTableSet floats;
    CurvesLUT<float>::build(floats, map, 33);
    ASSERT_EQ(floats.size(), 1u);
    const auto& f = static_cast<const CurvesLUT<float>&>(*floats[2]);
    ASSERT_EQ(f.table.size(), 33u);
    for (int k = 0; k < 33; ++k)
        ASSERT_NEAR(f.table[size_t(k)], std::clamp(naturalSplineEntry(red, k, 33), 0.0, 1.0), 2e-6) << k;
    CurvesTableSet wide;
    CurvesLUT<uint16_t>::build(wide, map, 0);
    EXPECT_EQ(static_cast<const CurvesLUT<uint16_t>&>(*wide[2]).table.size(), 4096u);
}

TEST(CurvesProcessing, HolderKeepsTablesUntilCurvesOrSamplesChange)
{
    Adjustment_Curves curves;
    curves.channels = {{0, points({{0, 0.2f}, {1, 1}})}, {3, points({{0, 0}, {0.5f, 0.3f}, {1, 1}})}};
    ChannelRegions regions;
    regions.add(kRgb, IRect(0, 0, W, H));
    PrecalcHolder holder;
    PixelPlane p = samplePlane(kRgb, kU8, 3);
    curves.Apply(p, p, regions, 0, nullptr, holder);
    const auto cache = holder.get<Adjustment_Curves::sPrecalcParams>(QStringLiteral("Curves"), false);
    ASSERT_TRUE(cache);
    // The composite reaches every colour channel of an RGB plane, red and blue through its table.
    ASSERT_EQ(cache->tables.size(), 4u);
    EXPECT_EQ(cache->tables[2].get(), cache->tables[0].get());
    const CurvesLUT_Base* green = cache->tables[3].get();
    curves.Apply(p, p, regions, 0, nullptr, holder);
    EXPECT_EQ(cache->tables[3].get(), green) << "same curves, same tables";
    PixelPlane wide = samplePlane(kRgb, kU16, 3);
    curves.Apply(wide, wide, regions, 0, nullptr, holder);
    EXPECT_EQ(cache->sampleType, kU16);
    EXPECT_EQ(static_cast<const CurvesLUT<uint16_t>&>(*cache->tables[3]).table.size(), 4096u);

    // The check: identity curves with or without a composite match the set built from them.
    const Adjustment_Curves::ChannelMap maps[] = {
        {{0, Curve()}, {2, points({{0, 0}, {0.5f, 0.7f}, {1, 1}})}},
        {{2, Curve()}},
        {{0, points({{0, 0.1f}, {1, 1}})}, {2, Curve()}, {4, values(9, 2.0)}},
    };
    for (const auto& map : maps) {
        const RefPtr<Adjustment_Curves::sPrecalcParams> made(new Adjustment_Curves::sPrecalcParams);
        CurvesLUT<float>::build(made->tables, map, 0);
        EXPECT_FALSE(made->differsFrom(map)) << map.size();
        auto moved = map;
        moved.rbegin()->second = points({{0, 0}, {0.5f, 0.2f}, {1, 1}});
        EXPECT_TRUE(made->differsFrom(moved)) << map.size();
        auto more = map;
        more[7] = points({{0, 0.5f}, {1, 0.5f}});
        EXPECT_TRUE(made->differsFrom(more)) << map.size();
    }
}

TEST(CurvesProcessing, ContourTablesAreThePointsFill)
{
    // The linear contour's points fill to the identity, entry for entry.
    CurvesLUT<float> linear(points({{0, 0}, {1, 1}}));
    linear.fillFromPoints(256);
    ASSERT_EQ(linear.table.size(), 256u);
    EffectContour contour;
    contour.loadPreset(0);
    const std::vector<float> built = buildContourTable(contour, false);
    ASSERT_EQ(built.size(), 256u);
    for (int k = 0; k < 256; ++k) {
        EXPECT_EQ(linear.table[size_t(k)], float(k) / 255.0f) << k;
        EXPECT_EQ(built[size_t(k)], float(k) / 255.0f) << k;
    }
    EXPECT_TRUE(isIdentityCurve(contour));
    // Presets without corners: flat before the first point, the natural spline up to the last.
    for (int i = 1; i < 12; ++i) {
        contour.loadPreset(i);
        if (contour.hasCorners())
            continue;
        SCOPED_TRACE(contour.name.toStdString());
        const std::vector<float> t = buildContourTable(contour, false);
        ASSERT_EQ(t.size(), 256u);
        const auto& p = contour.points;
        const int k0 = int(255 * p.front().x), kl = int(255 * p.back().x);
        for (int k = 0; k < 256; ++k) {
            const double want = k < k0    ? p.front().y
                                : k >= kl ? p.back().y
                                          : std::clamp(naturalSplineEntry(p, k, 256), 0.0, 1.0);
            ASSERT_NEAR(t[size_t(k)], want, 5e-6) << k;
        }
    }
}

TEST(CurvesProcessing, CancelInTheSecondRectangleLeavesTheRest)
{
    Adjustment_Curves curves;
    curves.channels[0] = points({{0, 0.3f}, {1, 0.7f}});
    expectCancelInTheSecondRectangle(curves, W, H);
}

TEST(CurvesProcessing, DamagedPointsGiveTablesInRange)
{
    // Positions far outside 0..1, as a damaged contour or curve may hold: tables of the usual
    // length, every entry within 0..1, and no conversion out of the int range.
    const Points wild = {{-3e7f, 0.2f}, {0.5f, 0.5f}, {2e9f, 0.9f}};
    for (bool corner : {false, true}) {
        EffectContour contour;
        contour.points.clear();
        for (const auto& p : wild)
            contour.points.push_back({p.x, p.y});
        contour.smooth = {1, static_cast<unsigned char>(corner ? 0 : 1), 1};
        const std::vector<float> t = buildContourTable(contour, false);
        ASSERT_EQ(t.size(), 256u);
        for (float v : t)
            ASSERT_TRUE(v >= 0 && v <= 1) << v;
    }
    CurvesLUT<uint16_t> lut(points(wild));
    lut.fillFromPoints(0);
    EXPECT_EQ(lut.table.size(), 4096u);
}

// Curve values outside 0..1, as damaged settings may hold, give the nearest end of the sample
// range in integer tables: the entry of v is clamp(v, 0, 1) x top + 0.5 truncated, never a
// value wrapped round the type.
TEST(CurvesProcessing, ValuesOutsideTheUnitRangeClampInIntegerTables)
{
    Curve freehand;
    freehand.splineMode = false;
    freehand.values = {-0.5f, 0.25f, 1.5f, 2.0f, -3e9f, 3e9f};
    const struct
    {
        const char* name;
        Curve curve;
        std::vector<float> want; // the unit values of the first and last entries, or of each
    } cases[] = {
        {"value mode", freehand, {0, 0.25f, 1, 1, 0, 1}},
        {"line below and above", points({{0, -0.5f}, {1, 1.5f}}), {0, 1}},
        {"spline ends beyond", points({{0.1f, 1.2f}, {0.5f, 0.5f}, {0.9f, -0.4f}}), {1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto check = [&](auto sample, double top) {
            using T = decltype(sample);
            CurvesLUT<T> lut(c.curve);
            lut.fill(0);
            ASSERT_FALSE(lut.table.empty());
            const size_t n = c.want.size();
            for (size_t i = 0; i < n; ++i) {
                const size_t at = n == 2 ? (i == 0 ? 0 : lut.table.size() - 1) : i;
                EXPECT_EQ(double(lut.table[at]), std::floor(c.want[i] * top + 0.5)) << "entry " << at;
            }
        };
        check(uint8_t(), 255);
        check(uint16_t(), 65535);
    }
}
