// "Blend If": the weight of each range computed here from the integer and float formulas (floor
// by floor) for grey, Lab, RGB and CMYK in the three sample types, the order of the tests, both
// ranges together, the uniform-tile shortcuts and the refusals.

#include "document/compositing/BlendIf.h"
#include "document/compositing/LayerCombinerFilter.h"
#include "foundation/SettingsGroup.h"
#include "foundation/SettingsMap.h"

#include "blend_if_reference.h"
#include "combine_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace Orvex;
using namespace Orvex::DataStorage;
using Orvex::Document::LayerCombinerFilter;
using Orvex::Document::Detail::ApplyBlendIf;
using Range = LayerCombinerFilter::sRange;

namespace {

using BlendIfReference::testedValue;
using BlendIfReference::weighed;

// Bit n of a plane's mask stands for channel id n: grey is channel 1, RGB 2 to 4, CMYK 5 to 8, Lab
// 9 to 11. The 0x2000 added elsewhere is channel 13, the alpha. A model number other than 1 to 3
// gets the Lab mask.
unsigned colourMaskOf(int model)
{
    return model == 1 ? 0x2u : model == 2 ? 0x1cu : model == 3 ? 0x1e0u : 0xe00u;
}

Range randomRange(std::mt19937& rng)
{
    Range r;
    int v[4];
    for (int& x : v)
        x = int(rng() % 256);
    // Unsorted limits let both fades cover one value, as 60 in {0, 100, 50, 200}, so the order in
    // which the limits are tested shows in the result.
    if (rng() % 4 != 0)
        std::sort(v, v + 4);  // mostly ordered, sometimes not
    r.MinBeg = uint8_t(v[0]), r.MinEnd = uint8_t(v[1]), r.MaxBeg = uint8_t(v[2]), r.MaxEnd = uint8_t(v[3]);
    // Equal limits turn the fade-in into a hard step, which random numbers alone would seldom
    // give. Lowering MinEnd to MinBeg keeps a sorted range sorted.
    if (rng() % 5 == 0)
        r.MinEnd = r.MinBeg;
    return r;
}

// Stored value of a unit value in the channel's type.
double stored(int type, double unit)
{
    // Integer types are compared as whole stored numbers, so the unit value is scaled and rounded
    // back to the sample it came from; float samples are stored as unit values already.
    return type == ChannelU8 ? double(std::lround(unit * 255)) : type == ChannelU16 ? double(std::lround(unit * 65535)) : unit;
}

struct Case
{
    int model;  // 1 grey, 2 RGB, 3 CMYK, 4 Lab
    int type;
};

class BlendIfModels : public ::testing::TestWithParam<Case>
{
};

std::string caseName(const ::testing::TestParamInfo<Case>& i)
{
    static const char* names[] = {"", "Grey", "Rgb", "Cmyk", "Lab"};
    // Test names may hold only letters, digits and underscores, so the type is negated to keep the
    // minus sign of a negative type constant out of the name.
    return std::string(names[i.param.model]) + std::to_string(-i.param.type);
}

} // namespace

TEST_P(BlendIfModels, BothRangesMatchTheFormulas)
{
    const Case c = GetParam();
    // The seed depends only on the case, so a failing element turns up again at the same place on
    // the next run.
    std::mt19937 rng(unsigned(c.model * 10 + c.type + 7));
    const int W = 150, H = 70;  // partial edge tiles
    const unsigned colours = colourMaskOf(c.model);
    for (int round = 0; round < 6; ++round) {
        const PixelPlane::ptr_t layer = DocTest::randomPlane(colours | 0x2000, c.type, W, H, rng);
        const PixelPlane::ptr_t under = DocTest::randomPlane(colours | 0x2000, c.type, W, H, rng);
        LayerCombinerFilter f;
        f.ThisLayer = randomRange(rng);
        // Even rounds leave the underlying range at its default and test the layer's range alone;
        // odd rounds apply both.
        f.UnderlyingLayer = round % 2 ? randomRange(rng) : Range();
        DataChannel alpha(*layer->channel(13));
        // The old alpha has to be read before the call, because ApplyBlendIf writes its result
        // into the same channel.
        const std::vector<double> a0 = DocTest::unitValues(alpha);
        std::vector<std::vector<double>> lc, uc;
        for (ChannelIdIterator it(colours); !it.atEnd(); ++it) {
            lc.push_back(DocTest::unitValues(*layer->channel(*it)));
            uc.push_back(DocTest::unitValues(*under->channel(*it)));
        }
        // Both planes lie at the origin and the region covers everything, so element i is the same
        // pixel in the alpha, the layer and the plane under it.
        ApplyBlendIf(f, alpha, RectRegion(IRect(0, 0, W, H)), *layer, IPoint(0, 0), *under, IPoint(0, 0), nullptr);
        const std::vector<double> got = DocTest::unitValues(alpha);
        const double F = c.type == ChannelU8 ? 255.0 : c.type == ChannelU16 ? 65535.0 : 1.0;
        for (size_t i = 0; i < got.size(); ++i) {
            // Models with fewer than four colours leave the remaining entries at 0.
            double lv[4] = {}, uv[4] = {};
            for (size_t k = 0; k < lc.size(); ++k)
                lv[k] = lc[k][i], uv[k] = uc[k][i];
            double want = stored(c.type, a0[i]);
            if (!f.ThisLayer.IsDefault())
                want = weighed(f.ThisLayer, c.type, testedValue(c.model, c.type, lv), want);
            // The second weight is applied to the first one's result, not to the original alpha,
            // so any rounding in the first step carries over into the second.
            if (!f.UnderlyingLayer.IsDefault())
                want = weighed(f.UnderlyingLayer, c.type, testedValue(c.model, c.type, uv), want);
            const double have = stored(c.type, got[i]);
            // Integer results must agree exactly, since one different floor is what the test looks
            // for; only float gets a tolerance. The first mismatch ends the case.
            if (c.type == ChannelF32)
                ASSERT_NEAR(have, want, 1e-6) << "element " << i;
            else
                ASSERT_EQ(have, want) << "element " << i << " of " << F;
        }
    }
}

// All four models run in all three sample types, 12 cases. A further model would also need its
// mask in colourMaskOf and its name in caseName, which indexes its table without a check.
INSTANTIATE_TEST_SUITE_P(All, BlendIfModels,
                         ::testing::Values(Case{1, ChannelU8}, Case{1, ChannelU16}, Case{1, ChannelF32},
                                           Case{2, ChannelU8}, Case{2, ChannelU16}, Case{2, ChannelF32},
                                           Case{3, ChannelU8}, Case{3, ChannelU16}, Case{3, ChannelF32},
                                           Case{4, ChannelU8}, Case{4, ChannelU16}, Case{4, ChannelF32}),
                         caseName);

namespace {

// One-pixel plane of a model with the given stored 8-bit values and alpha 255.
PixelPlane pixel8(unsigned colours, std::initializer_list<uint8_t> values)
{
    PixelPlane p(colours | 0x2000, ChannelU8, ISize(1, 1));
    // The list must hold one value for each bit set in colours, in the iterator's order; a shorter
    // one would be read past its end.
    auto v = values.begin();
    for (ChannelIdIterator it(colours); !it.atEnd(); ++it, ++v)
        p.channelRW(*it)->fillRect(IRect(0, 0, 1, 1), &*v);
    p.channelRW(13)->fillRectMax(IRect(0, 0, 1, 1));
    return p;
}

// Only the layer's range is set, so the plane can serve as its own backdrop. With a starting alpha
// of 255 the result is the weight itself: (127 * 255 + 127) / 255 is 127 again.
uint8_t alphaAfter(const PixelPlane& p, Range r)
{
    LayerCombinerFilter f;
    f.ThisLayer = r;
    DataChannel a(*p.channel(13));
    ApplyBlendIf(f, a, RectRegion(IRect(0, 0, 1, 1)), p, IPoint(0, 0), p, IPoint(0, 0), nullptr);
    uint8_t out = 0;
    a.isUniformAll(&out);
    return out;
}

} // namespace

TEST(BlendIf, TheDocumentedEdges)
{
    // With MaxBeg equal to MaxEnd the limit itself still passes, so 128 keeps its alpha and 129
    // loses it.
    const Range half{0, 0, 128, 128};
    EXPECT_EQ(alphaAfter(pixel8(0x2, {128}), half), 255);
    EXPECT_EQ(alphaAfter(pixel8(0x2, {129}), half), 0);
    // Halfway up the fade: 50 * 255 / 100 is 127.5, cut to 127.
    EXPECT_EQ(alphaAfter(pixel8(0x2, {50}), Range{0, 100, 255, 255}), 127);
    EXPECT_EQ(alphaAfter(pixel8(0x2, {20}), Range{20, 100, 255, 255}), 0);   // at MinBeg
    EXPECT_EQ(alphaAfter(pixel8(0x2, {100}), Range{20, 100, 255, 255}), 255);  // at MinEnd
    EXPECT_EQ(alphaAfter(pixel8(0x2, {250}), Range{0, 0, 200, 250}), 0);     // at MaxEnd
    // Equal limits include their own value, unlike a real fade, whose MinBeg already has weight 0.
    EXPECT_EQ(alphaAfter(pixel8(0x2, {40}), Range{40, 40, 255, 255}), 255);
    EXPECT_EQ(alphaAfter(pixel8(0x2, {39}), Range{40, 40, 255, 255}), 0);
    // RGB (255, 0, 0) tests as 76; CMYK black as 0 and CMYK white as 255.
    EXPECT_EQ(alphaAfter(pixel8(0x1c, {255, 0, 0}), Range{0, 0, 76, 76}), 255);
    // Passing at 76 and failing at 75 pins the tested value to exactly 76.
    EXPECT_EQ(alphaAfter(pixel8(0x1c, {255, 0, 0}), Range{0, 0, 75, 75}), 0);
    // A range with four equal limits lets a single value through, so these two lines fix both ends
    // of the CMYK scale.
    EXPECT_EQ(alphaAfter(pixel8(0x1e0, {0, 0, 0, 255}), Range{0, 0, 0, 0}), 255);
    EXPECT_EQ(alphaAfter(pixel8(0x1e0, {0, 0, 0, 0}), Range{255, 255, 255, 255}), 255);
    // Lab: only L is tested.
    EXPECT_EQ(alphaAfter(pixel8(0xe00, {10, 255, 255}), Range{0, 0, 10, 10}), 255);
    // The fade-in wins where both fades would apply.
    EXPECT_EQ(alphaAfter(pixel8(0x2, {60}), Range{0, 100, 50, 200}), (60 * 255 / 100 * 255 + 127) / 255);
}

TEST(BlendIf, FloatAboveOneAndNaN)
{
    PixelPlane p(0x2002, ChannelF32, ISize(2, 1));
    // The limits count in 255ths even for float samples, so 1.5 lies beyond MaxEnd, which is 1.0.
    // NaN compares false with every limit.
    const float values[2] = {1.5f, std::nanf("")};
    for (int x = 0; x < 2; ++x)
        p.channelRW(1)->fillRect(IRect(x, 0, x + 1, 1), &values[x]);
    p.channelRW(13)->fillRectMax(p.rect());
    LayerCombinerFilter f;
    f.ThisLayer = Range{0, 10, 200, 255};
    DataChannel a(*p.channel(13));
    ApplyBlendIf(f, a, RectRegion(p.rect()), p, IPoint(0, 0), p, IPoint(0, 0), nullptr);
    float out[2];
    getData(a, a.rect(), out, sizeof out);
    EXPECT_EQ(out[0], 0.0f);
    // NaN must end at full weight and must not spread into the alpha.
    EXPECT_EQ(out[1], 1.0f);
}

TEST(BlendIf, UniformTilesAndDefaults)
{
    // A uniformly transparent alpha tile stays the shared zero tile whatever the colours hold.
    std::mt19937 rng(3);
    const PixelPlane::ptr_t layer = DocTest::randomPlane(0x1c, ChannelU8, 128, 64, rng);
    DataChannel alpha(ISize(128, 64), ChannelU8);
    LayerCombinerFilter f;
    f.ThisLayer = Range{10, 20, 30, 40};
    ApplyBlendIf(f, alpha, RectRegion(alpha.rect()), *layer, IPoint(0, 0), *layer, IPoint(0, 0), nullptr);
    // Starts at 1 so that the check for 0 can pass only if the call writes the value.
    uint8_t zero = 1;
    EXPECT_TRUE(alpha.isTileUniform(0) && alpha.isTileUniform(1));
    EXPECT_TRUE(alpha.isUniformAll(&zero));
    EXPECT_EQ(zero, 0);

    // Default ranges change nothing; two 50 % fades give about 25 %.
    PixelPlane g = pixel8(0x2, {50});
    DataChannel a(*g.channel(13));
    LayerCombinerFilter none;
    ApplyBlendIf(none, a, RectRegion(IRect(0, 0, 1, 1)), g, IPoint(0, 0), g, IPoint(0, 0), nullptr);
    uint8_t v = 0;
    a.isUniformAll(&v);
    EXPECT_EQ(v, 255);
    LayerCombinerFilter both;
    both.ThisLayer = both.UnderlyingLayer = Range{0, 100, 255, 255};
    // The alpha is still 255 here. The grey of 50 gives weight 127 in each range: the first leaves
    // 127, the second 16256 / 255, cut to 63.
    ApplyBlendIf(both, a, RectRegion(IRect(0, 0, 1, 1)), g, IPoint(0, 0), g, IPoint(0, 0), nullptr);
    a.isUniformAll(&v);
    EXPECT_EQ(v, (127 * 127 + 127) / 255);
}

TEST(BlendIf, RefusesMismatchedTypesAndUnknownModels)
{
    PixelPlane p(0x2002, ChannelU8, ISize(4, 4));
    p.channelRW(13)->fillRectMax(p.rect());
    PixelPlane wide(0x2, ChannelU16, ISize(4, 4));
    LayerCombinerFilter f;
    // A colour of 0 lies below MinBeg and would get weight 0, so an alpha that stays 255 shows
    // that the call was refused.
    f.ThisLayer = Range{10, 20, 30, 40};
    DataChannel a(*p.channel(13));
    // The layer plane decides the model (grey); its tested channel is 16-bit against 8-bit alpha.
    ApplyBlendIf(f, a, RectRegion(p.rect()), wide, IPoint(0, 0), p, IPoint(0, 0), nullptr);
    uint8_t v = 0;
    EXPECT_TRUE(a.isUniformAll(&v));
    EXPECT_EQ(v, 255);
    // Two colour models at once: nothing happens.
    PixelPlane mixed(0x2006, ChannelU8, ISize(4, 4));
    // Mask 0x2006 joins the grey channel and one RGB channel to the alpha, so no single model
    // fits.
    ApplyBlendIf(f, a, RectRegion(p.rect()), mixed, IPoint(0, 0), mixed, IPoint(0, 0), nullptr);
    EXPECT_TRUE(a.isUniformAll(&v));
    EXPECT_EQ(v, 255);
}

TEST(BlendIf, SettingsFormAndEquality)
{
    LayerCombinerFilter f;
    EXPECT_TRUE(f.IsDefault());
    // Eight different numbers, so that a limit saved under another's name or in the other range
    // cannot go unnoticed.
    f.ThisLayer = Range{1, 2, 3, 4};
    f.UnderlyingLayer = Range{5, 6, 7, 8};
    LayerCombinerFilter copy(f);
    EXPECT_EQ(copy, f);
    EXPECT_EQ(copy.refCount(), 0);
    EXPECT_EQ(copy.parent(), nullptr);
    // Changes the last limit of the second range, which a comparison that stops early would miss.
    copy.UnderlyingLayer.MaxEnd = 9;
    EXPECT_NE(copy, f);

    SettingsMap store;
    SettingsGroupRW root(&store, QString());
    f.Save(root);
    // Reads the stored names directly: a key renamed in both Save and Load would survive the round
    // trip below but fail here.
    const SettingsGroupRO under(SettingsGroupRO(root, "CombinerFilter"), "UnderlyingLayer");
    EXPECT_EQ(under.value("MinBeg").toInt(), 5);
    EXPECT_EQ(under.value("MaxEnd").toInt(), 8);
    LayerCombinerFilter back;
    // Load gets the same root as Save, since the CombinerFilter group is opened inside both.
    back.Load(root);
    EXPECT_EQ(back, f);
}
