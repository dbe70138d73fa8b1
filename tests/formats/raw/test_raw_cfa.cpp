// The colour-filter pattern lookups and the level estimates taken from per-colour histograms,
// against their formulas on patterns and histograms made here.
#include "formats/raw/detail/CameraSensor.h"
#include "formats/raw/detail/CfaPattern.h"

#include <memory>
#include <gtest/gtest.h>

using namespace Orvex::Document::FileFormat::Raw;

namespace {

std::array<uint8_t, 36> Numbered()
{
    std::array<uint8_t, 36> p{};
    for (size_t i = 0; i < p.size(); ++i)
        p[i] = uint8_t(i);
    return p;
}

TEST(RawCfa, LookupsRepeatTheirCells)
{
    const CfaPattern p(Numbered());
    const struct
    {
        uint32_t column, row;
        int at4x4, at6x6, at8x2;
    } cases[] = {
        {0, 0, 0, 0, 0},
        {5, 9, 1 * 4 + 1, 3 * 6 + 5, 1 * 2 + 1},
        {3, 7, 3 * 4 + 3, 1 * 6 + 3, 7 * 2 + 1},
        {13, 14, 2 * 4 + 1, 2 * 6 + 1, 6 * 2 + 1},
        // one site before the origin: the last cell of the repeat
        {uint32_t(-1), uint32_t(-1), 15, -1, 15},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(p.colorAt4x4(c.column, c.row), c.at4x4) << c.column << "," << c.row;
        if (c.at6x6 >= 0) {
            EXPECT_EQ(p.colorAt6x6(c.column, c.row), c.at6x6) << c.column << "," << c.row;
        }
        EXPECT_EQ(p.colorAt8x2(c.column, c.row), c.at8x2) << c.column << "," << c.row;
    }
}

TEST(RawCfa, PatternKeepsItsOwnBytes)
{
    auto bytes = std::make_unique<std::array<uint8_t, 16>>();
    (*bytes)[3] = 2;
    const CfaPattern p(*bytes);
    CfaPattern copy = p;
    bytes.reset();
    EXPECT_EQ(p.colorAt8x2(5, 9), 2);
    EXPECT_EQ(copy.colorAt8x2(5, 9), 2);
    // A 16-cell pattern asked for a 6 x 6 cell past its bytes: no colour.
    EXPECT_EQ(p.colorAt6x6(5, 5), 255);
}

TEST(RawCfa, ShiftMovesThePatternToTheMargins)
{
    // GMCY numbers: even rows G M, odd rows C Y.
    enum { G, M, C, Y };
    CameraSensor s;
    for (size_t r = 0; r < 8; ++r) {
        s.cfa[r * 2] = r % 2 ? C : G;
        s.cfa[r * 2 + 1] = r % 2 ? Y : M;
    }
    const std::array<uint8_t, 16> original = s.cfa;
    ShiftCfaPattern(s);
    EXPECT_EQ(s.cfa, original);

    const struct
    {
        int top, left;
        uint8_t even0, even1, odd0, odd1;
    } cases[] = {{0, 1, M, G, Y, C}, {1, 0, C, Y, G, M}, {9, 3, Y, C, M, G}};
    for (const auto& c : cases) {
        s.cfa = original;
        s.topMargin = c.top;
        s.leftMargin = c.left;
        ShiftCfaPattern(s);
        for (size_t r = 0; r < 8; r += 2) {
            EXPECT_EQ(s.cfa[r * 2], c.even0) << c.top << "," << c.left;
            EXPECT_EQ(s.cfa[r * 2 + 1], c.even1) << c.top << "," << c.left;
            EXPECT_EQ(s.cfa[r * 2 + 2], c.odd0) << c.top << "," << c.left;
            EXPECT_EQ(s.cfa[r * 2 + 3], c.odd1) << c.top << "," << c.left;
        }
    }
}

TEST(RawCfa, LowQuantileIsTheFirstBinHoldingAFraction)
{
    std::vector<int32_t> allAtZero(4096, 0);
    allAtZero[0] = 5000;
    EXPECT_EQ(HistogramLowQuantile(allAtZero, 5000), 0u);

    std::vector<int32_t> tens(100, 10);
    EXPECT_EQ(HistogramLowQuantile(tens, 1000), 0u);  // 256 * 10 >= 1000

    std::vector<int32_t> ones(1000, 1);
    EXPECT_EQ(HistogramLowQuantile(ones, 1000), 3u);  // 256 * 4 >= 1000
    // A black level at 600 under a spread from there on.
    std::vector<int32_t> dark(4096, 0);
    for (size_t i = 600; i < 4096; ++i)
        dark[i] = 100;
    EXPECT_EQ(HistogramLowQuantile(dark, 100 * 3496), 600u + 13);  // 256 * 1400 >= 349600
    // A total the bins never reach.
    EXPECT_EQ(HistogramLowQuantile(ones, 1000000), 0u);
    EXPECT_EQ(HistogramLowQuantile({}, 10), 0u);
}

// A histogram of mostly dark samples with its upper 1/256 quantile at bin white.
std::vector<int32_t> WithHighlightsAt(int white)
{
    std::vector<int32_t> h(4096, 0);
    h[200] = 1000;
    h[size_t(white)] = 10;  // 2560 >= 1010 + 1
    h[4095] = 1;            // too few alone
    return h;
}

TEST(RawCfa, AutoNeutralIsTheHighlightsRelativeToTheBrightest)
{
    const std::vector<uint16_t> black{100, 150, 50};
    const auto n = AutoNeutralFromHistograms({WithHighlightsAt(3100), WithHighlightsAt(4050), WithHighlightsAt(2650)},
                                             black);
    ASSERT_EQ(n.size(), 3u);
    EXPECT_DOUBLE_EQ(n[0], 3000.0 / 3900);
    EXPECT_DOUBLE_EQ(n[1], 1.0);
    EXPECT_DOUBLE_EQ(n[2], 2600.0 / 3900);

    // Four colours; one whose counts all sit in the top bin.
    std::vector<int32_t> top(4096, 0);
    top[4095] = 7;
    const auto four =
        AutoNeutralFromHistograms({WithHighlightsAt(2047), top, WithHighlightsAt(1023), WithHighlightsAt(4000)}, {});
    ASSERT_EQ(four.size(), 4u);
    EXPECT_DOUBLE_EQ(four[0], 2047.0 / 4095);
    EXPECT_DOUBLE_EQ(four[1], 1.0);
    EXPECT_DOUBLE_EQ(four[2], 1023.0 / 4095);
    EXPECT_DOUBLE_EQ(four[3], 4000.0 / 4095);
}

TEST(RawCfa, AutoNeutralOfEmptyOrDarkHistograms)
{
    // Empty, too short and below-black histograms give no highlights; with none anywhere every
    // colour stays at 1 rather than dividing by zero.
    const auto none = AutoNeutralFromHistograms({{}, {0, 5}, WithHighlightsAt(150)}, {0, 0, 250});
    EXPECT_EQ(none, (std::vector<double>{1, 1, 1}));
    const auto some = AutoNeutralFromHistograms({{}, std::vector<int32_t>(16, 0), WithHighlightsAt(1000)}, {});
    EXPECT_EQ(some, (std::vector<double>{0, 0, 1}));
    // Past four colours nothing more is estimated.
    EXPECT_EQ(AutoNeutralFromHistograms(std::vector<std::vector<int32_t>>(6, WithHighlightsAt(900)), {}).size(), 4u);
}

}  // namespace
