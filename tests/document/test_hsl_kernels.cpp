// The first pass of the whole-colour modes: the hand-computed colours of the YCbCr, Lab and
// pick-a-side members, exact unit values of 8-bit and 16-bit full samples, and the tile walk:
// any rectangle gives the pixels of the whole-tile run and writes nothing outside it.

#include "combine_test_support.h"
#include "document_test_support.h"

#include "document/compositing/HslModeKernel.h"
#include "storage/ChannelId.h"

#include <gtest/gtest.h>

#include <array>

using namespace DocTest;
using namespace Orvex::DataStorage;

namespace {

using Px = std::array<double, 4>;

// Runs one member on one pixel given as unit values and returns the scratch pixel.
Px one(HslMode mode, HslModel model, int type, Px backdrop, Px layer)
{
    // Each bit stands for one channel id: 0x1C is ids 2 to 4, 0x1E0 ids 5 to 8 and 0xE00 ids 9 to
    // 11. CMYK therefore fills all four places of a Px, while the other models leave the last one
    // at 0 in the result.
    const unsigned mask = model == HslModel::Rgb ? 0x1C : model == HslModel::Cmyk ? 0x1E0 : 0xE00;
    // Only the two inputs take the sample type under test. The scratch plane holds 32-bit floats
    // in every case.
    PixelPlane b(mask, type, ISize(1, 1)), l(mask, type, ISize(1, 1)), s(mask, ChannelF32, ISize(1, 1));
    int k = 0;
    for (ChannelIdIterator it(mask); !it.atEnd(); ++it, ++k) {
        for (auto [plane, value] : {std::pair{&b, backdrop[size_t(k)]}, std::pair{&l, layer[size_t(k)]}}) {
            DataChannel& c = *plane->channelRW(*it);
            if (type == ChannelU8) {
                // fillRect reads one sample through the pointer, so the variable must have the
                // channel's own type. Rounding to nearest turns 0.5 into 128, and 1 into the full
                // 255.
                const uint8_t v = uint8_t(std::lround(value * 255));
                c.fillRect(c.rect(), &v);
            } else if (type == ChannelU16) {
                const uint16_t v = uint16_t(std::lround(value * 65535));
                c.fillRect(c.rect(), &v);
            } else {
                const float v = float(value);
                c.fillRect(c.rect(), &v);
            }
        }
    }
    HslModeKernel kernel(mode, model, type);
    // Bind has to succeed before Run, as it ties the kernel to the three planes.
    EXPECT_TRUE(kernel.Bind(b, l, s));
    kernel.Run(IRect(0, 0, 1, 1));
    kernel = HslModeKernel(mode, model, type);  // commits the scratch tiles
    Px out{};
    k = 0;
    for (ChannelIdIterator it(mask); !it.atEnd(); ++it, ++k)
        out[size_t(k)] = unitValues(*s.channel(*it))[0];
    return out;
}

void expectNear(const Px& got, const Px& want, int n, const char* what)
{
    // The expected colours are written to four decimals, hence the tolerance. For three-channel
    // models n is 3, which leaves the unused fourth place out.
    for (int k = 0; k < n; ++k)
        EXPECT_NEAR(got[size_t(k)], want[size_t(k)], 1e-4) << what << " component " << k;
}

TEST(HslKernels, HandComputedColours)
{
    using M = HslMode;
    // The luma weights are 0.299, 0.587 and 0.114. Red moved from its luma 0.299 to the backdrop's
    // 0.5 is (1.201, 0.201, 0.201). To bring the top back to 1, the distances from 0.5 are scaled
    // by 0.5 / 0.701, which puts the other two at 0.2867.
    expectNear(one(M::Color, HslModel::Rgb, ChannelF32, {0.5, 0.5, 0.5}, {1, 0, 0}), {1, 0.2867, 0.2867}, 3,
               "Color clips the red");
    // At luma 1 or 0 there is no room for chroma, so the result is plain white or black whatever
    // the backdrop's colour.
    expectNear(one(M::Luminosity, HslModel::Rgb, ChannelF32, {0.3, 0.6, 0.1}, {1, 1, 1}), {1, 1, 1}, 3, "white");
    expectNear(one(M::Luminosity, HslModel::Rgb, ChannelF32, {0.3, 0.6, 0.1}, {0, 0, 0}), {0, 0, 0}, 3, "black");
    // A grey layer has no hue to give, so what remains is the red backdrop's luma, 0.299, as grey.
    expectNear(one(M::Hue, HslModel::Rgb, ChannelF32, {1, 0, 0}, {0.5, 0.5, 0.5}), {0.299, 0.299, 0.299}, 3,
               "grey hue");
    // The result keeps the luma 0.299 of the red backdrop. Green's chroma is scaled down until red
    // and blue reach 0, which leaves 0.299 / 0.587 = 0.5094 in green.
    expectNear(one(M::Hue, HslModel::Rgb, ChannelF32, {1, 0, 0}, {0, 1, 0}), {0, 0.5094, 0}, 3, "green hue");
    expectNear(one(M::Saturation, HslModel::Rgb, ChannelF32, {0.5, 0.5, 0.5}, {0.1, 0.9, 0.3}), {0.5, 0.5, 0.5}, 3,
               "grey backdrop");
    // The saturation of grey is zero, so the blue backdrop falls to its luma, 0.114.
    expectNear(one(M::Saturation, HslModel::Rgb, ChannelF32, {0, 0, 1}, {0.5, 0.5, 0.5}), {0.114, 0.114, 0.114}, 3,
               "grey saturation");
    // The chosen side is taken whole, all four components together, and never mixed component by
    // component.
    expectNear(one(M::DarkerColor, HslModel::Cmyk, ChannelF32, {0, 0, 0, 0.5}, {0.3, 0.3, 0.3, 0}), {0, 0, 0, 0.5}, 4,
               "darker CMYK");
    expectNear(one(M::LighterColor, HslModel::Cmyk, ChannelF32, {0, 0, 0, 0.5}, {0.3, 0.3, 0.3, 0}),
               {0.3, 0.3, 0.3, 0}, 4, "lighter CMYK");
    expectNear(one(M::DarkerColor, HslModel::Rgb, ChannelF32, {0.2, 0.4, 0.6}, {0.2, 0.4, 0.6}), {0.2, 0.4, 0.6}, 3,
               "equal lumas");
    // The layer wins with 1.5 but the output is limited to 1. The next case checks the limit at 0
    // in the same way.
    expectNear(one(M::LighterColor, HslModel::Rgb, ChannelF32, {0.2, 0.2, 0.2}, {1.5, 1.5, 1.5}), {1, 1, 1}, 3,
               "float above 1");
    expectNear(one(M::DarkerColor, HslModel::Rgb, ChannelF32, {0.2, 0.2, 0.2}, {-0.2, -0.2, -0.2}), {0, 0, 0}, 3,
               "float below 0");
    // In Lab only the first component decides. On a tie the layer wins, although its other two
    // components differ from the backdrop's.
    expectNear(one(M::DarkerColor, HslModel::Lab, ChannelF32, {0.5, 0.2, 0.8}, {0.5, 0.7, 0.1}), {0.5, 0.7, 0.1}, 3,
               "equal L takes the layer");
}

TEST(HslKernels, LabThresholdsIncludeTheirValue)
{
    // A layer whose (a*, b*) length is exactly 0.9: the hue of the layer at the backdrop's length.
    const double a09 = (0.9f + 120.0) / 240.0;
    // Unit values map to a* and b* as value * 240 - 120, so the backdrop's 0.75 is 60 and 0.5 is
    // 0. The layer's length of 0.9 is just enough to use its angle, so the result is 60 at angle
    // 0. Had the layer been taken as it is, a* would be 0.9, or 0.50375 as a unit value.
    const Px hue = one(HslMode::Hue, HslModel::Lab, ChannelF32, {0.4, 0.75, 0.5}, {0.9, a09, 0.5});
    EXPECT_NEAR(hue[0], 0.4, 1e-6);
    EXPECT_NEAR(hue[1], 0.75, 1e-4);  // angle 0, backdrop length 60
    EXPECT_NEAR(hue[2], 0.5, 1e-4);
    const double a05 = (0.5 + 120.0) / 240.0;
    const Px weak = one(HslMode::Hue, HslModel::Lab, ChannelF32, {0.4, 0.75, 0.5}, {0.9, a05, 0.5});
    EXPECT_NEAR(weak[1], a05, 1e-6) << "a short layer chroma is taken as it is";
    const double b08 = (0.8f + 120.0) / 240.0;
    // Here the backdrop's length decides, with 0.8 just enough. Its angle points along b*, so the
    // layer's length of 60 lands in the third component as 180 / 240 = 0.75. The shorter 0.5 in
    // the next case leaves the backdrop's chroma as it was.
    const Px sat = one(HslMode::Saturation, HslModel::Lab, ChannelF32, {0.4, 0.5, b08}, {0.9, 0.75, 0.5});
    EXPECT_NEAR(sat[2], 0.75, 1e-4) << "the layer's length 60 at the backdrop's angle";
    const Px keep = one(HslMode::Saturation, HslModel::Lab, ChannelF32, {0.4, 0.5, a05}, {0.9, 0.75, 0.5});
    EXPECT_NEAR(keep[2], a05, 1e-6);
}

TEST(HslKernels, FullIntegerSamplesAreExactlyOne)
{
    for (int type : {ChannelU8, ChannelU16}) {
        // The comparison below is exact, so a conversion of 255 or 65535 that ends one rounding
        // step below 1 fails.
        const Px got = one(HslMode::LighterColor, HslModel::Rgb, type, {0, 0, 0}, {1, 1, 1});
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(got[size_t(k)], 1.0);
    }
}

TEST(HslKernels, AnyRectangleWritesThePixelsOfTheWholeRun)
{
    // The fixed seed gives the same planes on each run, so a failing pixel can be found again.
    std::mt19937 rng(12);
    const PixelPlane::ptr_t b = randomPlane(0x1C, ChannelU8, 200, 150, rng), l = randomPlane(0x1C, ChannelU8, 200, 150, rng);
    PixelPlane whole(0x1C, ChannelF32, ISize(200, 150)), parts(0x1C, ChannelF32, ISize(200, 150));
    {
        // The inner block ends the kernel's life, and with it commits the scratch tiles, before
        // the plane is read below.
        HslModeKernel k(HslMode::Hue, HslModel::Rgb, ChannelU8);
        ASSERT_TRUE(k.Bind(*b, *l, whole));
        k.Run(IRect(0, 0, 200, 150));
    }
    // Colours from this kernel lie between 0 and 1, so -7 cannot be mistaken for a written pixel.
    const float marker = -7.0f;
    for (int id : {2, 3, 4})
        parts.channelRW(id)->fillRect(parts.rect(), &marker);
    // Right and bottom edges are exclusive. The first two pieces meet at x = 67 without sharing a
    // column, and the third stops one pixel short of the plane's right and bottom edges, so a run
    // that spills over is noticed there too.
    const IRect pieces[] = {IRect(3, 5, 67, 70), IRect(67, 5, 131, 69), IRect(150, 100, 199, 149)};
    {
        // One Bind serves all three runs.
        HslModeKernel k(HslMode::Hue, HslModel::Rgb, ChannelU8);
        ASSERT_TRUE(k.Bind(*b, *l, parts));
        for (const IRect& r : pieces)
            k.Run(r);
    }
    for (int id : {2, 3, 4}) {
        const std::vector<double> w = unitValues(*whole.channel(id)), p = unitValues(*parts.channel(id));
        for (int y = 0; y < 150; ++y)
            for (int x = 0; x < 200; ++x) {
                bool in = false;
                for (const IRect& r : pieces)
                    in = in || (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
                const size_t i = size_t(y) * 200 + size_t(x);
                // Equality is exact, as the way the area is cut up must not change even the last
                // bit of a pixel.
                if (in) {
                    ASSERT_EQ(p[i], w[i]) << x << "," << y;
                } else {
                    ASSERT_EQ(p[i], marker) << "written outside at " << x << "," << y;
                }
            }
    }
}

TEST(HslKernels, MembersThatDoNotExistRefuseToBind)
{
    PixelPlane lab(0xE00, ChannelF32, ISize(4, 4));
    // Color has no Lab member, so Bind refuses although the planes themselves fit the model.
    HslModeKernel color(HslMode::Color, HslModel::Lab, ChannelF32);
    EXPECT_FALSE(color.Bind(lab, lab, lab));
    // Mask 0x2 holds channel id 1 alone, so none of the ids 2 to 4 that the RGB model needs are
    // there.
    PixelPlane rgb(0x1C, ChannelF32, ISize(4, 4)), grey(0x2, ChannelF32, ISize(4, 4));
    HslModeKernel hue(HslMode::Hue, HslModel::Rgb, ChannelF32);
    EXPECT_FALSE(hue.Bind(rgb, grey, rgb)) << "a layer without the colour channels";
    HslModeKernel odd(HslMode::Hue, HslModel::Rgb, 2);
    EXPECT_FALSE(odd.Bind(rgb, rgb, rgb)) << "a user sample type";
}

} // namespace
