// The post-correction adjustments against formulas written here: brightness/contrast by its gain
// and offset, black and white by a hue computed through QColor, hue/saturation by known colours,
// the vignette's full-strength border.

#include "adjustment_test_support.h"
#include "engine_test_support.h"

#include "filters/adjustments/Adjustment_BlackAndWhite.h"
#include "filters/adjustments/Adjustment_BrightnessContrast.h"
#include "filters/adjustments/Adjustment_HueSaturation.h"
#include "filters/adjustments/Adjustment_Vignette.h"
#include "storage/ChannelRegions.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QMetaClassInfo>

#include <algorithm>
#include <cmath>
#include <random>

using namespace Orvex;
using namespace Orvex::Document;
using namespace AdjustmentTest;
using Orvex::DataStorage::ChannelRegions;
using Orvex::DataStorage::PixelPlane;

// Works from hand-computed cases to a sweep over sample types. With gain f and contrast factor k,
// each sample becomes f * (k * (x - m) + m), clamped to the type's range, where m is half the top
// value.
TEST(Adjustments, BrightnessContrastFollowsGainAndOffset)
{
    // The documented 8-bit cases.
    Adjustment_BrightnessContrast bc;
    // Contrast 200 gives k = 200 / 200 + 1 = 2 around 127.5. So 100 becomes 72.5 and is stored as
    // 72, 200 becomes 272.5 and clamps to 255, and 60 becomes -7.5 and clamps to 0.
    bc.contrast = 200;
    auto out = applied(bc, {{100, 200, 60}}, DataStorage::ChannelU8);
    EXPECT_EQ(out[0].r, 72);
    EXPECT_EQ(out[0].g, 255);
    EXPECT_EQ(out[0].b, 0);
    bc.contrast = 0;
    bc.brightness = -200;
    out = applied(bc, {{100, 200, 255}}, DataStorage::ChannelU8);
    // 8-bit samples cannot be negative, so a zero sum means that all three are zero.
    EXPECT_EQ(out[0].r + out[0].g + out[0].b, 0);
    // Positive brightness counts double: the gain is 2 * 100 / 200 + 1 = 2, and 200 becomes 400,
    // clamped to 255. A negative setting of the same size would only halve the samples.
    bc.brightness = 100;
    EXPECT_EQ(applied(bc, {{200, 0, 0}}, DataStorage::ChannelU8)[0].r, 255);

    // Random samples of every type: y = f (k (x - m) + m); integers within the truncations of
    // the gain and offset scaled by 2000 and of the result.
    std::mt19937 rng(3);
    struct Case
    {
        // Brightness and contrast, including the identity, brightness alone and pairs of equal and
        // opposite sign, so both branches of the gain formula are reached.
        double b, c;
    } cases[] = {{0, 0}, {30, 0}, {-45, 20}, {70, -60}, {-100, 100}, {12, 33}};
    for (int type : {DataStorage::ChannelU8, DataStorage::ChannelU16, DataStorage::ChannelF32}) {
        const double top = type == DataStorage::ChannelU8 ? 255 : type == DataStorage::ChannelU16 ? 65535 : 1;
        const double m = top / 2;
        const auto px = randomPixels(200, top, rng);
        for (const Case& c : cases) {
            Adjustment_BrightnessContrast a;
            a.brightness = c.b;
            a.contrast = c.c;
            // For b = 30 the gain is 60 / 200 + 1 = 1.3, for b = -45 it is -45 / 200 + 1 = 0.775.
            // Contrast has no such split: -60 gives 0.7 and 100 gives 1.5.
            const double f = (c.b > 0 ? 2 * c.b : c.b) / 200 + 1, k = c.c / 200 + 1;
            const auto got = applied(a, px, type);
            for (size_t i = 0; i < px.size(); ++i)
                for (int ch = 0; ch < 3; ++ch) {
                    const double x = ch == 0 ? px[i].r : ch == 1 ? px[i].g : px[i].b;
                    const double y = std::clamp(f * (k * (x - m) + m), 0.0, top);
                    const double g = ch == 0 ? got[i].r : ch == 1 ? got[i].g : got[i].b;
                    // The integer tolerance grows with the range because an error in the scaled
                    // gain is multiplied by the sample: about 1.14 steps for 8 bits and 33.8 for
                    // 16 bits. Float samples are held to 1e-5.
                    ASSERT_NEAR(g, y, type == DataStorage::ChannelF32 ? 1e-5 : 1.01 + top / 2000)
                        << "type " << type << " b " << c.b << " c " << c.c << " x " << x;
                }
        }
    }
}

TEST(Adjustments, BrightnessContrastFarOutsideThePanelRange)
{
    // Values from a settings file far beyond -200..200 saturate instead of overflowing.
    for (int type : {DataStorage::ChannelU8, DataStorage::ChannelU16}) {
        const double top = type == DataStorage::ChannelU8 ? 255 : 65535;
        Adjustment_BrightnessContrast bright;
        // The gain here is 2e12 / 200 + 1, about 1e10, which no 32-bit integer holds. A wrapped
        // product could come out dark or negative instead of at the top.
        bright.brightness = 1e12;
        const auto up = applied(bright, {{top, top / 2, top}}, type);
        EXPECT_EQ(up[0].r, top);
        EXPECT_EQ(up[0].g, top);
        Adjustment_BrightnessContrast dark;
        dark.brightness = -1e12;
        EXPECT_EQ(applied(dark, {{top, top / 2, 1}}, type)[0].r, 0);
        Adjustment_BrightnessContrast steep;
        // k is about 5e6, so the two ends of the range are pushed far apart and must still clamp
        // to their own sides.
        steep.contrast = 1e9;
        const auto s = applied(steep, {{top, 0, top}}, type);
        EXPECT_EQ(s[0].r, top);
        EXPECT_EQ(s[0].g, 0);
    }
}

TEST(Adjustments, ColourModelsAndDisplayNames)
{
    // Each set bit of the mask is a channel id: 0x201C holds channels 2, 3, 4 and 13, and 0x1E0
    // holds 5 to 8. A one-pixel plane is enough, since only the set of channels matters.
    const auto plane = [](unsigned ids) { return PixelPlane(ids, DataStorage::ChannelU8, ISize(1, 1)); };
    EXPECT_EQ(planeColorModel(plane(0x2u)), 1);
    EXPECT_EQ(planeColorModel(plane(0x201Cu)), 2) << "transparency does not count";
    EXPECT_EQ(planeColorModel(plane(0x1E0u)), 3);
    EXPECT_EQ(planeColorModel(plane(0xE00u)), 4);
    EXPECT_EQ(planeColorModel(plane(0x1000u)), 5);
    // A model needs its complete set of channels; with channel 4 absent the answer is 0, which
    // IsValidForColorModel refuses below.
    EXPECT_EQ(planeColorModel(plane(0xCu)), 0) << "red and green only";
    // The base rule: codes 1 to 5 only, grey refused by the kinds that need colour.
    const Adjustment_BrightnessContrast bc;
    const Adjustment_HueSaturation hs;
    for (int model : {0, 6, -1})
        EXPECT_FALSE(bc.IsValidForColorModel(model)) << model;
    EXPECT_TRUE(bc.IsValidForColorModel(1));
    EXPECT_FALSE(hs.IsValidForColorModel(1));
    EXPECT_TRUE(hs.IsValidForColorModel(4));
    // Reads the name from Qt's class info, so no instance is needed. Were the entry absent, the
    // index would be -1 and the result an empty string, failing the comparison.
    const auto name = [](const QMetaObject& mo) {
        return QString::fromUtf8(mo.classInfo(mo.indexOfClassInfo("AdjustmentName")).value());
    };
    EXPECT_EQ(name(Adjustment_BrightnessContrast::staticMetaObject), QStringLiteral("Brightness/Contrast"));
    // The doubled ampersand is part of the stored string; Qt labels and menus show it as a single
    // one.
    EXPECT_EQ(name(Adjustment_BlackAndWhite::staticMetaObject), QStringLiteral("Black && White"));
    EXPECT_EQ(name(Adjustment_HueSaturation::staticMetaObject), QStringLiteral("HueSaturation"));
}

TEST(Adjustments, BlackAndWhiteMixesByHueAndTints)
{
    Adjustment_BlackAndWhite bw;
    // Grey is min + (max - min) * weight, and the defaults act as 0.5 here: red gives 127.5,
    // rounded to 128, and (200, 100, 50) gives 50 + 150 * 0.5 = 125. A neutral 77 has no spread,
    // so no weight can change it.
    auto out = applied(bw, {{255, 0, 0}, {200, 100, 50}, {77, 77, 77}}, DataStorage::ChannelU8);
    EXPECT_EQ(out[0].r, 128);
    EXPECT_EQ(out[0].b, 128);
    EXPECT_EQ(out[1].g, 125);
    EXPECT_EQ(out[2].r, 77);
    for (float& w : bw.params.weights)
        w = 0;
    // Weight 0 belongs to red alone: pure red keeps its full 255, while pure green falls on
    // another weight, now 0.
    bw.params.weights[0] = 1;
    out = applied(bw, {{255, 0, 0}, {0, 255, 0}}, DataStorage::ChannelU8);
    EXPECT_EQ(out[0].r, 255);
    EXPECT_EQ(out[1].r, 0);

    // Random weights against grey = min + d * (weight interpolated at QColor's hue).
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> wd(0, 1);
    Adjustment_BlackAndWhite mix;
    for (float& w : mix.params.weights)
        w = wd(rng);
    const float* w = mix.params.weights;
    // Puts the weights in hue order, 60 degrees apart from red, since their storage order is
    // different. Red is repeated at the end so that interpolation from 300 to 360 degrees has an
    // upper neighbour.
    const double circle[7] = {w[0], w[5], w[1], w[3], w[2], w[4], w[0]};
    const auto px = randomPixels(300, 255, rng);
    const auto got = applied(mix, px, DataStorage::ChannelU8);
    for (size_t i = 0; i < px.size(); ++i) {
        const QColor c(int(px[i].r), int(px[i].g), int(px[i].b));
        const double mx = std::max({px[i].r, px[i].g, px[i].b}), mn = std::min({px[i].r, px[i].g, px[i].b});
        // QColor reports hue -1 for neutral colours; 0 stands in for it, harmlessly, because max -
        // min is 0 and the weight drops out.
        const double h = c.hsvHueF() < 0 ? 0 : c.hsvHueF() * 6;
        // The cap keeps k + 1 within the seven entries even if the hue reaches a full turn. A hue
        // of 30 degrees gives h = 0.5 and k = 0, halfway between the first two entries.
        const int k = std::min(5, int(h));
        const double weight = circle[k] + (circle[k + 1] - circle[k]) * (h - k);
        const double grey = mn + (mx - mn) * weight;
        // Rounding to the nearest integer accounts for 0.5; the small remainder allows for
        // differences in the computed hue.
        ASSERT_NEAR(got[i].r, grey, 0.51 + 1e-3) << i;
        ASSERT_EQ(got[i].r, got[i].g);
        ASSERT_EQ(got[i].g, got[i].b);
    }

    // The tint: L 0.5 at full saturation is the pure hue.
    Adjustment_BlackAndWhite tint;
    tint.params.saturation = 1;
    const auto red = applied(tint, {{0.5, 0.5, 0.5}}, DataStorage::ChannelF32);
    EXPECT_NEAR(red[0].r, 1.0, 1e-6);
    EXPECT_NEAR(red[0].g, 0.0, 1e-6);
    EXPECT_NEAR(red[0].b, 0.0, 1e-6);
    // The tint hue is a fraction of a full turn, so 1/3 is green, unlike the hue/saturation
    // adjustment, which takes radians.
    tint.params.hue = 1.0f / 3;
    const auto green = applied(tint, {{0.5, 0.5, 0.5}}, DataStorage::ChannelF32);
    EXPECT_NEAR(green[0].g, 1.0, 1e-5);
    EXPECT_NEAR(green[0].r, 0.0, 1e-5);
    // The expected 0.5 is the plain mix: 0.25 + 0.5 * 0.5. The green hue is still set, so a tint
    // that was applied would pull red away from it.
    tint.params.saturation = 1e-6f; // counts as off
    EXPECT_NEAR(applied(tint, {{0.25, 0.75, 0.5}}, DataStorage::ChannelF32)[0].r, 0.5, 1e-6);
}

TEST(Adjustments, HueSaturationShiftsKnownColours)
{
    std::mt19937 rng(9);
    const auto px = randomPixels(200, 255, rng);
    Adjustment_HueSaturation hs;
    // Defaults: unchanged up to the rounding of two colour-space round trips.
    auto same = applied(hs, px, DataStorage::ChannelU8);
    for (size_t i = 0; i < px.size(); ++i) {
        ASSERT_NEAR(same[i].r, px[i].r, 2.0) << i;
        ASSERT_NEAR(same[i].g, px[i].g, 2.0) << i;
        ASSERT_NEAR(same[i].b, px[i].b, 2.0) << i;
    }
    // A master hue of 120 degrees turns red into green and green into blue.
    hs.params.ranges[0].hue = float(2 * M_PI / 3);
    auto out = applied(hs, {{255, 0, 0}, {0, 255, 0}}, DataStorage::ChannelU8);
    EXPECT_NEAR(out[0].g, 255, 1);
    EXPECT_NEAR(out[0].r + out[0].b, 0, 1);
    EXPECT_NEAR(out[1].b, 255, 1);
    // Saturation -1 leaves the HSL lightness as grey: (max + min) / 2.
    Adjustment_HueSaturation grey;
    // For (200, 100, 50) this gives (200 + 50) / 2 = 125. The level may be off by rounding, but
    // the three channels must agree exactly.
    grey.params.ranges[0].saturation = -1;
    out = applied(grey, px, DataStorage::ChannelU8);
    for (size_t i = 0; i < px.size(); ++i) {
        const double l = (std::max({px[i].r, px[i].g, px[i].b}) + std::min({px[i].r, px[i].g, px[i].b})) / 2;
        ASSERT_NEAR(out[i].r, l, 1.5) << i;
        ASSERT_EQ(out[i].r, out[i].g);
        ASSERT_EQ(out[i].g, out[i].b);
    }
    // Master lightness 1: white.
    Adjustment_HueSaturation white;
    white.params.ranges[0].lightness = 1;
    out = applied(white, px, DataStorage::ChannelU16);
    // No sample can exceed 65535, so the sum is reached only when all three are at the top. The
    // inputs go up to 255 only, which is nearly black on the 16-bit scale.
    for (const Rgb& p : out)
        ASSERT_EQ(p.r + p.g + p.b, 3 * 65535.0);
    // Equality within 1e-6 of the fields in use.
    Adjustment_HueSaturation::sParams a, b;
    Adjustment_HueSaturation::initParams(a);
    b = a;
    // A difference of 5e-7 is below the tolerance and 0.01 is well above it, so the two checks sit
    // on either side of the limit.
    b.ranges[3].saturation = 5e-7f;
    EXPECT_TRUE(a == b);
    b.ranges[3].saturation = 0.01f;
    EXPECT_FALSE(a == b);
    b = a;
    b.hueColorize = 2;  // ignored while colorize is off
    EXPECT_TRUE(a == b);
    // b still carries the different hueColorize, which starts to count now, and the flag itself
    // differs as well.
    b.colorize = true;
    EXPECT_FALSE(a == b);
}

TEST(Adjustments, VignetteAtFullStrengthPaintsTheBorders)
{
    PixelPlane plane(0x1Cu, DataStorage::ChannelU8, ISize(200, 100));
    // Fills the three colour channels to their maximum, so the plane starts white and any
    // darkening comes from the vignette's black.
    for (int id = 2; id <= 4; ++id)
        plane.channelRW(DataStorage::ChannelId(id))->fillRectMax(plane.rect());
    Adjustment_Vignette v;
    v.params.color = QColor(0, 0, 0);
    v.params.amount = 100;
    ChannelRegions regions;
    regions.add(0x1Cu, plane.rect());
    // One holder serves all the calls below, though amounts and plane sizes change, so nothing
    // kept in it from an earlier call may show in a later result.
    PrecalcHolder context;
    // The plane is both destination and source: the adjustment has to work in place.
    v.Apply(plane, plane, regions, 0, nullptr, context);
    const auto px = pixelsOf(plane, DataStorage::ChannelU8);
    EXPECT_EQ(px[0].r, 0);                   // corner: outside the outer curve
    EXPECT_EQ(px[size_t(50 * 200 + 100)].g, 255); // centre: inside the inner curve
    v.params.amount = 0;
    PixelPlane white(0x1Cu, DataStorage::ChannelU8, ISize(20, 20));
    white.channelRW(2)->fillRectMax(white.rect());
    ChannelRegions r2;
    r2.add(0x1Cu, white.rect());
    v.Apply(white, white, r2, 0, nullptr, context);
    EXPECT_EQ(pixelsOf(white, DataStorage::ChannelU8)[0].r, 255); // amount 0 changes nothing

    // An opaque plane with transparency: the colour at the amount's opacity over the pixels.
    for (bool withAlpha : {false, true}) {
        PixelPlane p(withAlpha ? 0x201Cu : 0x1Cu, DataStorage::ChannelU8, ISize(200, 100));
        // Channel 13 exists only in the plane made with 0x201C, hence the null check before
        // filling.
        for (int id : {2, 3, 4, 13})
            if (p.channel(DataStorage::ChannelId(id)))
                p.channelRW(DataStorage::ChannelId(id))->fillRectMax(p.rect());
        v.params.amount = 60;
        ChannelRegions r3;
        // The region list names the channels the plane really has, so channel 13 is included only
        // in the second round.
        r3.add(p.channelMask(0xFFFFFFFEu), p.rect());
        v.Apply(p, p, r3, 0, nullptr, context);
        // Black at 60 percent over white leaves 0.4 * 255 = 102 in the corner, with or without the
        // transparency channel.
        EXPECT_NEAR(pixelsOf(p, DataStorage::ChannelU8)[0].r, 0.4 * 255, 1.0) << withAlpha;
    }
}

TEST(Adjustments, PrecalcHolderKeepsOneCacheObjectPerKey)
{
    struct Tables : RefCounted<MultiThreadedLocks>
    {
        int filled = 0;
    };
    struct Other : RefCounted<MultiThreadedLocks>
    {
    };
    PrecalcHolder holder;
    // With false, get only looks up: an unknown key yields null and creates nothing. With true,
    // the next call creates the object and stores it under the key.
    EXPECT_FALSE(holder.get<Tables>(QStringLiteral("Levels"), false));
    const RefPtr<Tables> made = holder.get<Tables>(QStringLiteral("Levels"), true);
    ASSERT_TRUE(made);
    made->filled = 3;
    EXPECT_EQ(holder.get<Tables>(QStringLiteral("Levels"), false).get(), made.get());
    // The temporary pointer from the comparison above is already gone, so only two references
    // remain.
    EXPECT_EQ(made->refCount(), 2) << "the holder and this test";
    EXPECT_FALSE(holder.get<Tables>(QStringLiteral("Curves"), false)) << "keys are apart";
    // An object of another class under the key is not handed out as this one.
    EXPECT_FALSE(holder.get<Other>(QStringLiteral("Levels"), false));
}

TEST(Adjustments, BrightnessContrastSharesOrFillsWholeTiles)
{
    // 128 x 128 RGB, 2 x 2 tiles of a pattern, into another plane.
    const auto pattern = [](DataStorage::ChannelId id, int x, int y) { return double((x + 3 * y + int(id)) % 256); };
    // The pattern varies inside every tile and shifts with the channel id, so no source tile is
    // uniform and a uniform result must come from the adjustment.
    const PixelPlane source = EngineTest::planeOf(0x1Cu, DataStorage::ChannelU8, 128, 128, pattern);
    ChannelRegions regions;
    // The region covers the four tiles completely. Handing over a whole tile would otherwise also
    // replace pixels outside the region.
    regions.add(0x1Cu, IRect(0, 0, 128, 128));
    PrecalcHolder holder;

    // The identity: every destination tile is the source's own tile.
    Adjustment_BrightnessContrast identity;
    PixelPlane copy(0x1Cu, DataStorage::ChannelU8, ISize(128, 128));
    identity.Apply(copy, source, regions, 0, nullptr, holder);
    for (int id : {2, 3, 4})
        for (int n = 0; n < 4; ++n)
            EXPECT_EQ(copy.channel(DataStorage::ChannelId(id))->tileAt(n),
                      source.channel(DataStorage::ChannelId(id))->tileAt(n))
                << "channel " << id << " tile " << n;

    // Brightness -200: gain 0, every tile one value (black).
    Adjustment_BrightnessContrast black;
    black.brightness = -200;
    PixelPlane dark(0x1Cu, DataStorage::ChannelU8, ISize(128, 128));
    black.Apply(dark, source, regions, 0, nullptr, holder);
    for (int id : {2, 3, 4}) {
        const DataStorage::DataChannel& c = *dark.channel(DataStorage::ChannelId(id));
        for (int n = 0; n < 4; ++n)
            EXPECT_TRUE(c.isTileUniform(n)) << "channel " << id << " tile " << n;
        // Uniformity says nothing about the value, so the samples are read as well.
        for (double v : EngineTest::samplesOf(dark, DataStorage::ChannelId(id)))
            ASSERT_EQ(v, 0.0);
    }
}
