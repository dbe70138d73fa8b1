// The levels apply through its counted table set and per-channel kernel: byte for byte what the
// composed per-sample table path gives, on grey, RGB, CMYK and Lab planes of 8-bit, 16-bit and
// float samples, in place and between planes, over rectangles of many tiles (run on the job pool)
// and uniform tiles; the cache kept in the holder; a cancel between rectangles.

#include "engine_test_support.h"
#include "levels_params.h"
#include "sample_planes.h"

#include "filters/adjustments/Adjustment_Levels.h"
#include "filters/adjustments/detail/ComposedTables.h"
#include "filters/adjustments/levels/LevelsLUT.h"
#include "filters/adjustments/levels/LevelsPrecalc.h"
#include "storage/ChannelId.h"
#include "storage/ChannelRegions.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Orvex;
using namespace Orvex::Document;
using namespace Orvex::DataStorage;
using namespace EngineTest;

namespace {

constexpr int W = 400, H = 300;  // 7 x 5 tiles

using Params = Adjustment_Levels::sChannelParams;

const auto levels = levelsParams;

// The apply of composed tables mapped sample by sample, inverted for inks.
template <typename T>
void tablePathApply(const Adjustment_Levels& a, PixelPlane& destination, const PixelPlane& source,
                    const ChannelRegions& regions)
{
    const unsigned colours = source.channelMask(0x1FFEu);
    const bool inks = FormatColorModel(colours) == 3;
    const auto lookup = [](const std::vector<T>& t, T v) { return Adjustment_Levels::lookup<T>(t, v); };
    const auto tables = detail::composedTables<T>(
        a.channels, colours, [inks](const Params& p) { return Adjustment_Levels::table<T>(p, inks); }, lookup);
    detail::applyTables<T>(destination, source, regions, tables, lookup, nullptr);
}

PixelPlane samplePlane(unsigned mask, int type, unsigned seed)
{
    return randomPlane(mask, type, seed, W, H);
}

} // namespace

TEST(LevelsProcessing, KernelGivesTheBytesOfTheTablePath)
{
    const Params gamma = levels(0.1f, 0.9f, 1.4f, 0.05f, 0.95f), red = levels(0.2f, 1, 1, 0, 1);
    std::vector<std::pair<const char*, Adjustment_Levels::ChannelMap>> maps = {
        {"composite only", {{0, gamma}}},
        {"red own, then the composite", {{0, gamma}, {2, red}}},
        {"identity composite, identity red, blue", {{0, Params()}, {2, Params()}, {4, levels(0, 0.7f, 0.6f, 0, 1)}}},
        {"colour channels of every model",
         {{0, gamma}, {1, levels(0.3f, 0.6f, 2.2f, 0.1f, 0.8f)}, {5, red}, {9, levels(0, 1, 1, 1, 0)},
          {11, levels(0.4f, 0.4f, 1, 0.25f, 0.75f)}}},
        {"reversed input and output", {{3, levels(0.7f, 0.2f, 1, 0.9f, 0.1f)}, {10, levels(0, 1, 0.3f, 1, 0)}}},
        {"transparency entry", {{2, red}, {13, gamma}}},
    };
    // Rectangles across many tile borders, and transparency over a third one.
    ChannelRegions regions;
    for (unsigned model : {kGrey, kRgb, kCmyk, kLab}) {
        regions.clear();
        regions.add(model, IRect(3, 5, 390, 170));
        regions.add(model, IRect(60, 170, 400, 300));
        regions.add(kAlpha, IRect(0, 0, 250, 250));
        for (int type : {kU8, kU16, kF32})
            for (const auto& [name, map] : maps)
                for (bool inPlace : {true, false}) {
                    SCOPED_TRACE(testing::Message() << name << ", model " << model << ", type " << type
                                                    << (inPlace ? ", in place" : ", between planes"));
                    Adjustment_Levels adjustment;
                    adjustment.channels = map;
                    expectApplyMatches(adjustment, model | kAlpha, type, inPlace, regions, W, H,
                                       [&](PixelPlane& d, const PixelPlane& s) {
                                           detail::forSampleType(type, [&](auto sample) {
                                               tablePathApply<decltype(sample)>(adjustment, d, s, regions);
                                           });
                                       });
                }
    }
}

TEST(LevelsProcessing, HolderKeepsOneTableSetForTheParametersAndThePlane)
{
    Adjustment_Levels a;
    a.channels[0] = levels(0.1f, 0.9f, 1.4f, 0, 1);
    a.channels[3] = levels(0.2f, 1, 1, 0, 1);
    ChannelRegions regions;
    regions.add(kRgb, IRect(0, 0, 100, 100));
    PrecalcHolder holder;
    PixelPlane p = samplePlane(kRgb, kU8, 3);
    a.Apply(p, p, regions, 0, nullptr, holder);
    const auto cache = holder.get<Adjustment_Levels::sPrecalcParams>(QStringLiteral("Levels"), false);
    ASSERT_TRUE(cache);
    // Red and blue have no entry: the composite reaches them through its own table.
    ASSERT_EQ(cache->tables.size(), 4u);
    EXPECT_EQ(cache->tables.at(2).get(), cache->tables.at(0).get());
    EXPECT_EQ(cache->tables.at(4).get(), cache->tables.at(0).get());
    EXPECT_NE(cache->tables.at(3).get(), cache->tables.at(0).get());
    const LevelsLUT_Base* kept = cache->tables.at(3).get();
    a.Apply(p, p, regions, 0, nullptr, holder);
    EXPECT_EQ(cache->tables.at(3).get(), kept) << "unchanged parameters keep their tables";
    // Another sample type or an ink plane makes them anew, inverted for inks.
    PixelPlane inks = samplePlane(kCmyk, kU8, 3);
    regions.clear();
    regions.add(kCmyk, IRect(0, 0, 100, 100));
    a.channels.erase(3);
    a.Apply(inks, inks, regions, 0, nullptr, holder);
    ASSERT_EQ(cache->tables.size(), 5u);
    EXPECT_TRUE(static_cast<const LevelsLUT<uint8_t>&>(*cache->tables.at(0)).inverted);
    EXPECT_FALSE(cache->differsFrom<uint8_t>(a.channels, kCmyk));
    EXPECT_TRUE(cache->differsFrom<uint16_t>(a.channels, kCmyk));
    EXPECT_TRUE(cache->differsFrom<uint8_t>(a.channels, kRgb));
}

TEST(LevelsProcessing, CancelInTheSecondRectangleLeavesTheRest)
{
    Adjustment_Levels a;
    a.channels[0] = levels(0.3f, 0.8f, 1.7f, 0, 1);
    expectCancelInTheSecondRectangle(a, W, H);
}
