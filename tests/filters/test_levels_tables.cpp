// The levels tables: each entry against the levels formula written here, inverted for inks, the
// composite merged into the channels with its 16-bit and float interpolation, identity channels
// sharing the composite's table, and the comparison of two parameter sets.

#include "levels_params.h"

#include "filters/adjustments/levels/LevelsLUT.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

using namespace Orvex::DataStorage;

namespace {

const auto levels = EngineTest::levelsParams;

double formula(const LevelsChannelParams& p, double x)
{
    if (x <= p.SrcDark)
        return p.DstDark;
    if (x >= p.SrcLight)
        return p.DstLight;
    const double t = std::pow((x - p.SrcDark) / (p.SrcLight - p.SrcDark), 1.0 / p.Gamma);
    return std::clamp(p.DstDark + (p.DstLight - p.DstDark) * t, 0.0, 1.0);
}

} // namespace

TEST(LevelsTables, EntriesFollowTheFormula)
{
    for (const LevelsChannelParams& p : {levels(0.1f, 0.9f, 1.0f, 0.0f, 1.0f), levels(0.2f, 0.8f, 2.2f, 0.1f, 0.9f),
                                         levels(0.0f, 1.0f, 0.5f, 1.0f, 0.0f)}) {
        const LevelsLUT<uint8_t> a(p, false);
        const LevelsLUT<uint16_t> b(p, false);
        const LevelsLUT<float> c(p, false), ink(p, true);
        ASSERT_EQ(a.table.size(), 256u);
        ASSERT_EQ(b.table.size(), 2048u);
        for (int i = 0; i < 256; ++i)
            EXPECT_NEAR(a.table[size_t(i)], formula(p, i / 255.0) * 255, 0.51) << i;
        for (int i = 0; i < 2048; i += 7) {
            EXPECT_NEAR(b.table[size_t(i)], formula(p, i / 2047.0) * 65535, 2.0) << i;
            EXPECT_NEAR(c.table[size_t(i)], formula(p, i / 2047.0), 1e-5) << i;
            EXPECT_NEAR(ink.table[size_t(i)], 1 - formula(p, 1 - i / 2047.0), 1e-5) << i;
        }
    }
}

TEST(LevelsTables, CompositeMergesAndIdentityShares)
{
    LevelsTableSet set;
    LevelsParams params;
    params[0] = LevelsChannelParams();
    params[2] = LevelsChannelParams();
    LevelsLUT<uint8_t>::build(set, params, false);
    EXPECT_TRUE(set.empty());

    params[2] = levels(0.2f, 1, 1, 0, 1);
    LevelsLUT<uint8_t>::build(set, params, false);
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set.count(2), 1u);

    const LevelsChannelParams comp = levels(0, 0.5f, 1, 0, 1), green = levels(0.5f, 1, 1, 0, 1);
    params[0] = comp;
    params[2] = LevelsChannelParams();
    params[3] = green;
    LevelsLUT<uint8_t>::build(set, params, false);
    ASSERT_EQ(set.size(), 3u);
    EXPECT_EQ(set[2].get(), set[0].get());
    const auto& g = static_cast<const LevelsLUT<uint8_t>&>(*set[3]);
    const LevelsLUT<uint8_t> own(green, false), composite(comp, false);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(g.table[size_t(i)], composite.table[own.table[size_t(i)]]) << i;

    // 16-bit: 65535 reads the last entry; 32768 the mean of entries 1023 and 1024, rounded down.
    const LevelsLUT<uint16_t> c16(levels(0, 1, 2.0f, 0, 1), false);
    EXPECT_EQ(c16.lookup(65535), c16.table[2047]);
    EXPECT_EQ(c16.lookup(32768), uint16_t((c16.table[1023] + c16.table[1024]) / 2));
    // Float: 1.0 reads the last entry, 0.5 the mean of entries 1023 and 1024.
    const LevelsLUT<float> cf(levels(0, 1, 2.0f, 0, 1), false);
    EXPECT_FLOAT_EQ(cf.lookup(1.0f), cf.table[2047]);
    EXPECT_NEAR(cf.lookup(0.5f), (cf.table[1023] + cf.table[1024]) / 2, 1e-6f);
    // A damaged gamma or a NaN keeps every entry within 0..1.
    const LevelsLUT<float> bad(levels(0, 1, -3.0f, std::nanf(""), 1), false);
    for (float v : bad.table)
        EXPECT_TRUE(v >= 0.0f && v <= 1.0f);
}

TEST(LevelsTables, ParameterSetsCompareByIdAndValue)
{
    LevelsParams a, b;
    a[0] = levels(0.1f, 1, 1, 0, 1);
    b[0] = levels(0.1f + 5e-7f, 1, 1, 0, 1);
    EXPECT_TRUE(levelsParamsEqual(a, b));
    b[4] = LevelsChannelParams();
    EXPECT_FALSE(levelsParamsEqual(a, b));
    a[3] = LevelsChannelParams();
    EXPECT_FALSE(levelsParamsEqual(a, b));
}
