// The per-channel adjustment engines against independent oracles: invert, threshold and levels
// against ImageMagick's -negate, -threshold and -level on raw samples where the formulas agree,
// posterize and the rest against their formulas written here; 16-bit and float against the 8-bit
// path; grey, RGB, CMYK and Lab planes; uniform tiles; which channels each engine touches.

#include "engine_test_support.h"
#include "levels_params.h"
#include "spline_oracle.h"

#include "filters/adjustments/Adjustment_BrightnessContrast.h"
#include "filters/adjustments/Adjustment_Curves.h"
#include "filters/adjustments/Adjustment_Exposure.h"
#include "filters/adjustments/Adjustment_Invert.h"
#include "filters/adjustments/Adjustment_Levels.h"
#include "filters/adjustments/levels/LevelsPrecalc.h"
#include "filters/adjustments/Adjustment_Posterize.h"
#include "filters/adjustments/Adjustment_Threshold.h"
#include "storage/ChannelId.h"
#include "storage/ChannelRegions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace Orvex;
using namespace Orvex::Document;
using namespace Orvex::DataStorage;
using namespace EngineTest;

namespace {

// Bit 16 is the channel addressed below as ChannelId(16), so an update can name the mask with or
// without colour and transparency.
constexpr unsigned kMask = 1u << 16;
// Wider and taller than one 64 x 64 tile, so rows cross tile borders.
constexpr int W = 70, H = 67;

// Random samples of a type, fixed per channel and position.
Value randomValue(int type, unsigned seed)
{
    // Equal seeds give equal samples, so the tests build an untouched twin of a plane by calling
    // this again instead of copying the plane. Seed, channel and position enter the hash in
    // separate ranges of bits, which makes the channels of one plane differ.
    return [type, seed](ChannelId id, int x, int y) {
        // splitmix64 of the position: cheap and the same on every run.
        uint64_t z = (uint64_t(seed) << 40) + (uint64_t(id) << 32) + uint64_t(y * W + x) + 0x9E3779B97F4A7C15ull;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        // Keeping the top 53 bits gives a double in [0, 1) without rounding. The largest, 1 -
        // 2^-53, times 256 stays below 256, so 8-bit samples end at 255. Float samples end at 4095
        // / 4096 and never reach 1.
        const double u = double(z >> 11) / double(1ull << 53);
        // Floats on a grid of 1/4096, clear of the engines' band and tie margins.
        return type == kF32 ? std::floor(u * 4096) / 4096 : std::floor(u * (topOf(type) + 1) - 1e-9);
    };
}

// Interleaved raw samples of channels (8-bit, or 16-bit little-endian) for ImageMagick.
QByteArray rawOf(const PixelPlane& plane, const std::vector<ChannelId>& ids)
{
    std::vector<std::vector<double>> s;
    for (ChannelId id : ids)
        s.push_back(samplesOf(plane, id));
    const bool wide = plane.channelType(0) == kU16;
    QByteArray out;
    // Pixels run outside and channels inside, so three channels give r g b r g b, the layout of
    // rgb: data. The first channel sets the count, so the others must be as long.
    for (size_t i = 0; i < s[0].size(); ++i)
        for (const auto& c : s) {
            // Low byte first, as -endian LSB in magick() announces: 0x1234 goes out as 34 12. The
            // planes sent through here hold integers, so the conversion drops no fraction.
            const auto v = unsigned(c[i]);
            out.append(char(v & 0xFF));
            if (wide)
                out.append(char(v >> 8));
        }
    return out;
}

// Reverses rawOf: one number per byte, or per pair of bytes with the low one first. The samples
// stay interleaved.
std::vector<double> rawSamples(const QByteArray& raw, bool wide)
{
    std::vector<double> v;
    const auto* p = reinterpret_cast<const unsigned char*>(raw.constData());
    // For wide samples i + 1 must lie inside too, so a stray last byte is dropped rather than read
    // as half a sample: five bytes give two samples.
    for (int i = 0; i + (wide ? 1 : 0) < raw.size(); i += wide ? 2 : 1)
        v.push_back(wide ? p[i] | (p[i + 1] << 8) : p[i]);
    return v;
}

// ImageMagick's result for the operator arguments on an RGB or grey plane of 8 or 16 bits.
std::vector<double> magick(const PixelPlane& plane, const std::vector<ChannelId>& ids, const QStringList& op)
{
    const bool wide = plane.channelType(0) == kU16;
    // Raw data has no header, so ImageMagick has to learn size, depth and byte order from the
    // options before the input name. The dash means standard input there and standard output at
    // the end, and using the same name twice brings the result back in the input's layout. Three
    // channels are sent as RGB, any other number as grey.
    const QString kind = ids.size() == 3 ? QStringLiteral("rgb:-") : QStringLiteral("gray:-");
    QStringList args = {QStringLiteral("-size"), QStringLiteral("%1x%2").arg(plane.width()).arg(plane.height()),
                        QStringLiteral("-depth"), wide ? QStringLiteral("16") : QStringLiteral("8"),
                        QStringLiteral("-endian"), QStringLiteral("LSB"), kind};
    args << op << kind;
    return rawSamples(imageMagick(args, rawOf(plane, ids)), wide);
}

// The engine's samples interleaved like ImageMagick's raw output.
std::vector<double> interleaved(const PixelPlane& plane, const std::vector<ChannelId>& ids)
{
    // Going through bytes and back gives the engine's samples the same order and width as those of
    // magick(), so the two vectors can be compared index by index.
    return rawSamples(rawOf(plane, ids), plane.channelType(0) == kU16);
}

// The order of this list sets the byte order sent to ImageMagick, and its entries [0] and [1] pick
// the reference channel in the comparisons with the 8-bit path.
std::vector<ChannelId> idsOf(unsigned mask)
{
    std::vector<ChannelId> ids;
    for (ChannelIdIterator it(mask); !it.atEnd(); ++it)
        ids.push_back(*it);
    return ids;
}

// Index and values of the first difference beyond the tolerance, or "".
std::string firstDifference(const std::vector<double>& got, const std::vector<double>& want, double tolerance)
{
    // Lengths come first, since the loop indexes both vectors by the length of the first.
    if (got.size() != want.size())
        return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size());
    // The test is written as not (difference <= tolerance) so that a NaN on either side is
    // reported; difference > tolerance would let it pass. Tolerance 0 asks for equal values.
    for (size_t i = 0; i < got.size(); ++i)
        if (!(std::fabs(got[i] - want[i]) <= tolerance))
            return "at " + std::to_string(i) + ": " + std::to_string(got[i]) + " for " + std::to_string(want[i]);
    return {};
}

} // namespace

// ---- Invert

TEST(AdjustmentEngines, InvertEqualsImageMagickNegate)
{
    if (!haveImageMagick())
        GTEST_SKIP() << "ImageMagick's convert is not installed (scripts/install-deps)";
    for (int type : {kU8, kU16}) {
        SCOPED_TRACE(type);
        PixelPlane plane = planeOf(kRgb, type, W, H, randomValue(type, 1));
        // The expected samples have to be taken before the engine runs, since applyOver changes
        // this plane in place.
        const auto want = magick(plane, idsOf(kRgb), {QStringLiteral("-negate")});
        // Three samples per pixel, 70 * 67 * 3 = 14070. A short or empty answer ends the test here
        // instead of being compared.
        ASSERT_EQ(want.size(), size_t(W * H * 3));
        applyOver(Adjustment_Invert(), plane, kRgb | kAlpha);
        EXPECT_EQ(firstDifference(interleaved(plane, idsOf(kRgb)), want, 0), "");
    }
}

// Every colour channel of every model is inverted (floats as 1 - v, unclamped); transparency
// stays; an update naming one channel alone inverts that channel; twice restores integers.
TEST(AdjustmentEngines, InvertChoosesItsChannels)
{
    // The columns are the channels present, the channels named by the update and the channels that
    // must change. Transparency is inverted when the update names it alone and kept when colour
    // comes with it; transparency and mask together, without colour, change nothing.
    const struct
    {
        unsigned planeMask, update, inverted;
    } cases[] = {
        {kRgb | kAlpha, kRgb | kAlpha, kRgb},   {kGrey | kAlpha, kGrey | kAlpha, kGrey},
        {kCmyk | kAlpha, kCmyk | kAlpha, kCmyk}, {kLab, kLab, kLab},
        {kRgb | kAlpha | kMask, kMask, kMask},   {kRgb | kAlpha, kAlpha, kAlpha},
        {kRgb | kAlpha | kMask, kAlpha | kMask, 0},
    };
    for (int type : {kU8, kU16, kF32})
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "type " << type << " update " << c.update);
            // Floats beyond 0..1 too: they are not clamped.
            const Value v = type == kF32 ? Value([](ChannelId id, int x, int y) { return (x + 3 * y + id) % 7 * 0.25 - 0.25; })
                                         : randomValue(type, 2);
            // Both planes come from the same Value, so this one keeps the samples from before the
            // call. The floats are seven steps of 0.25 from -0.25 to 1.25, and -0.25 must become
            // 1.25 rather than be cut to 1.
            const PixelPlane before = planeOf(c.planeMask, type, W, H, v);
            PixelPlane plane = planeOf(c.planeMask, type, W, H, v);
            applyOver(Adjustment_Invert(), plane, c.update);
            // This walks the channels present, not just the inverted ones, so a channel that must
            // stay is compared as well.
            for (ChannelId id : idsOf(c.planeMask)) {
                auto want = samplesOf(before, id);
                if (c.inverted & channelBit(id))
                    for (double& s : want)
                        s = topOf(type) - s;
                EXPECT_EQ(firstDifference(samplesOf(plane, id), want, type == kF32 ? 1e-7 : 0), "") << "channel " << id;
            }
            if (type != kF32) {
                // In integers top - (top - s) = s has no rounding, so the second pass must give
                // back the exact samples.
                applyOver(Adjustment_Invert(), plane, c.update);
                for (ChannelId id : idsOf(c.planeMask))
                    EXPECT_EQ(samplesOf(plane, id), samplesOf(before, id));
            }
        }
    EXPECT_TRUE(Adjustment_Invert().IsEqual(*Adjustment::ptr_t(Adjustment_Invert().Clone())));
}

// ---- Threshold

// 8-bit only: for 16 bits ImageMagick rounds the level where the engine truncates it (the
// formula test below covers 16-bit and float).
TEST(AdjustmentEngines, ThresholdOfGreyEqualsImageMagick)
{
    if (!haveImageMagick())
        GTEST_SKIP() << "ImageMagick's convert is not installed (scripts/install-deps)";
    for (int type : {kU8})
        for (int percent : {0, 1, 25, 50, 73, 99, 100}) {
            SCOPED_TRACE(testing::Message() << "type " << type << " level " << percent);
            PixelPlane plane = planeOf(kGrey, type, W, H, randomValue(type, 3));
            // The samples next to the level are the ones a wrong comparison gets wrong.
            const double level = std::trunc(percent * topOf(type) / 100);
            // Columns 0 to 2 of the first row get level - 1, level and level + 1. At 73 percent
            // the level is trunc(186.15) = 186, so 185 and 186 must turn black and 187 white. At 0
            // and 100 percent the clamp repeats the end value instead of leaving the range.
            DataChannel& grey = *plane.channelRW(ChannelId(1));
            for (int k = -1; k <= 1; ++k) {
                const double s = std::min(topOf(type), std::max(0.0, level + k));
                // fillRect reads one sample of the channel's own type through a pointer, so the
                // value is kept in both widths and the matching one is passed.
                const uint16_t wide = uint16_t(s);
                const uint8_t narrow = uint8_t(s);
                grey.fillRect(IRect(k + 1, 0, k + 2, 1), type == kU8 ? static_cast<const void*>(&narrow) : &wide);
            }
            // ImageMagick gets the plane with the three samples already set, and before applyOver
            // overwrites it.
            const auto want = magick(plane, {ChannelId(1)}, {QStringLiteral("-threshold"), QStringLiteral("%1%").arg(percent)});
            ASSERT_EQ(want.size(), size_t(W * H));
            Adjustment_Threshold t;
            t.threshold = percent;
            applyOver(t, plane, kGrey | kAlpha);
            EXPECT_EQ(firstDifference(samplesOf(plane, ChannelId(1)), want, 0), "");
        }
}

// RGB by the integer luminance (float luminance for floats), set alike in all three; Lab by L
// with a and b neutral; a lone mask channel by its samples.
TEST(AdjustmentEngines, ThresholdJudgesByTheModel)
{
    // The documented 8-bit pixels at level 50.
    const struct
    {
        // The level is trunc(127.5) = 127, and a pixel above it turns white. Green gives 587 * 255
        // / 1000 = 149, white; red gives 76, black. The pixel 128, 127, 128 gives 127413 / 1000 =
        // 127 and stays black, while three times 128 gives 128 and turns white.
        double r, g, b, out;
    } pixels[] = {{255, 0, 0, 0}, {0, 255, 0, 255}, {0, 0, 255, 0}, {128, 127, 128, 0}, {128, 128, 128, 255}};
    for (const auto& p : pixels) {
        PixelPlane plane = planeOf(kRgb, kU8, 1, 1, [&](ChannelId id, int, int) { return id == 2 ? p.r : id == 3 ? p.g : p.b; });
        applyOver(Adjustment_Threshold(), plane, kRgb);
        for (ChannelId id : idsOf(kRgb))
            EXPECT_EQ(samplesOf(plane, id)[0], p.out) << p.r << " " << p.g << " " << p.b;
    }
    for (int type : {kU8, kU16, kF32})
        for (int percent : {0, 37, 50, 100}) {
            SCOPED_TRACE(testing::Message() << "type " << type << " level " << percent);
            const double top = topOf(type);
            // Integer levels are truncated: 37 percent of 255 is 94.35, so 94. Floats keep the
            // fraction. At 100 percent the level equals the top, so no sample lies above it and
            // the result is black.
            const double level = type == kF32 ? percent / 100.0 : std::trunc(percent * top / 100);
            Adjustment_Threshold t;
            t.threshold = percent;
            const PixelPlane before = planeOf(kRgb | kAlpha, type, W, H, randomValue(type, 4));
            PixelPlane rgb = planeOf(kRgb | kAlpha, type, W, H, randomValue(type, 4));
            applyOver(t, rgb, kRgb | kAlpha);
            const auto r = samplesOf(before, ChannelId(2)), g = samplesOf(before, ChannelId(3)),
                       b = samplesOf(before, ChannelId(4));
            std::vector<double> want(r.size());
            for (size_t i = 0; i < r.size(); ++i) {
                double y = 299 * r[i] + 587 * g[i] + 114 * b[i];
                // Integers drop the remainder before the comparison. With the exact quotient, a
                // luminance of 127.4 would turn white at level 127.
                y = type == kF32 ? y / 1000 : std::floor(y / 1000);
                want[i] = y > level ? top : 0;
            }
            // One expected vector serves the three channels, because the decision is made once per
            // pixel and written to each of them.
            for (ChannelId id : idsOf(kRgb))
                EXPECT_EQ(firstDifference(samplesOf(rgb, id), want, 0), "") << "channel " << id;
            EXPECT_EQ(samplesOf(rgb, ChannelId(13)), samplesOf(before, ChannelId(13)));

            PixelPlane lab = planeOf(kLab, type, W, H, randomValue(type, 5));
            // L is read before the apply replaces it. The vector want is then refilled for this
            // plane, which has the same number of pixels.
            const auto l = samplesOf(lab, ChannelId(9));
            applyOver(t, lab, kLab);
            for (size_t i = 0; i < l.size(); ++i)
                want[i] = l[i] > level ? top : 0;
            EXPECT_EQ(firstDifference(samplesOf(lab, ChannelId(9)), want, 0), "");
            // The middle of the range, rounded down for integers: 127 for 8 bits, 32767 for 16
            // bits, and 0.5 for floats.
            const double neutral = type == kF32 ? 0.5 : std::floor(top / 2);
            for (ChannelId id : {ChannelId(10), ChannelId(11)})
                EXPECT_EQ(firstDifference(samplesOf(lab, id), std::vector<double>(l.size(), neutral), 0), "");

            PixelPlane mask = planeOf(kMask, type, W, H, randomValue(type, 6));
            const auto m = samplesOf(mask, ChannelId(16));
            applyOver(t, mask, kMask);
            for (size_t i = 0; i < m.size(); ++i)
                want[i] = m[i] > level ? top : 0;
            EXPECT_EQ(firstDifference(samplesOf(mask, ChannelId(16)), want, 0), "");
        }
    // A float NaN is not at or below the level.
    PixelPlane nan = planeOf(kGrey, kF32, 1, 1, [](ChannelId, int, int) { return std::nan(""); });
    // Comparisons with NaN are false, so an engine that blackens samples by v <= level leaves this
    // one white. Asking v > level for white would give 0 instead.
    applyOver(Adjustment_Threshold(), nan, kGrey);
    EXPECT_EQ(samplesOf(nan, ChannelId(1))[0], 1.0);
}

TEST(AdjustmentEngines, ThresholdWorksOnCmykAsRgb)
{
    // Channel masks before and after the request. CMYK becomes RGB, with transparency carried over
    // if it was there. A lone channel 5 is not a whole CMYK image and stays as it is.
    const struct
    {
        uint32_t in, out;
    } cases[] = {{kCmyk | kAlpha, kRgb | kAlpha}, {kCmyk, kRgb}, {kRgb | kAlpha, kRgb | kAlpha},
                 {kLab, kLab}, {kGrey, kGrey}, {channelBit(ChannelId(5)), channelBit(ChannelId(5))}};
    for (const auto& c : cases) {
        // RequestFormat changes its arguments in place, so each case starts from fresh copies.
        uint32_t channels = c.in;
        int type = kU16;
        ProfilePtr profile;
        Adjustment_Threshold().RequestFormat(channels, type, profile);
        EXPECT_EQ(channels, c.out) << c.in;
        EXPECT_EQ(type, kU16);
    }
}

// ---- Posterize

namespace {

// The band of x in 0..1 for n levels (a boundary stays in the lower band), as a fraction.
double posterizedFormula(double x, int n)
{
    // Subtracting 0.001 keeps a boundary in the lower band: with n = 4, x = 0.25 gives 0.999 and
    // band 0, while 64 / 255 gives 1.0029 and band 1. It also turns x = 1 into 3.999, so the top
    // falls into band 3 and not into a fifth band.
    const double k = std::floor(std::max(0.0, std::min(x, 1.0) * n - 0.001));
    // The bands are spread over the whole range: band 1 of 4 gives 1 / 3, or 85 in 8 bits. The
    // caller must pass at least 2 levels, since 1 makes the divisor zero.
    return std::min(1.0, k / (n - 1));
}

} // namespace

TEST(AdjustmentEngines, PosterizeFollowsItsBands)
{
    // The documented 8-bit bands.
    const struct
    {
        // Most entries are pairs on either side of a boundary. With 5 levels, 51 / 255 * 5 is 1.0
        // and, less 0.001, lands in band 0; 52 gives 1.0196, band 1, and 1 / 4 * 255 = 63.75
        // rounds to 64. With 256 levels, 77 keeps a band of its own and comes back as 77.
        int levels, in, out;
    } known[] = {{2, 127, 0}, {2, 128, 255}, {4, 63, 0},    {4, 64, 85},    {4, 191, 170}, {4, 192, 255},
                 {5, 51, 0},  {5, 52, 64},   {5, 102, 64},  {5, 103, 128},  {5, 153, 128}, {5, 154, 191},
                 {5, 204, 191}, {5, 205, 255}, {255, 1, 0}, {255, 2, 1},    {255, 255, 255}, {256, 77, 77}};
    for (const auto& k : known) {
        Adjustment_Posterize p;
        p.levels = k.levels;
        PixelPlane plane = planeOf(kGrey, kU8, 1, 1, [&](ChannelId, int, int) { return k.in; });
        applyOver(p, plane, kGrey);
        EXPECT_EQ(samplesOf(plane, ChannelId(1))[0], k.out) << k.levels << " levels, input " << k.in;
    }
    // Every model's colour channels (a and b of Lab too), every type; transparency untouched.
    for (unsigned model : {kGrey, kRgb, kCmyk, kLab})
        for (int type : {kU8, kU16, kF32})
            for (int n : {2, 3, 4, 7, 16, 100}) {
                SCOPED_TRACE(testing::Message() << "model " << model << " type " << type << " levels " << n);
                Adjustment_Posterize p;
                p.levels = n;
                const PixelPlane before = planeOf(model | kAlpha, type, W, H, randomValue(type, 7));
                PixelPlane plane = planeOf(model | kAlpha, type, W, H, randomValue(type, 7));
                applyOver(p, plane, model | kAlpha);
                const double top = topOf(type);
                for (ChannelId id : idsOf(model)) {
                    auto want = samplesOf(before, id);
                    // The formula works on 0..1, so integer samples are scaled down, mapped,
                    // scaled back and rounded to the nearest unit, while floats go in directly.
                    for (double& s : want)
                        s = type == kF32 ? posterizedFormula(s, n) : std::floor(posterizedFormula(s / top, n) * top + 0.5);
                    EXPECT_EQ(firstDifference(samplesOf(plane, id), want, type == kF32 ? 1e-6 : 0), "") << id;
                }
                EXPECT_EQ(samplesOf(plane, ChannelId(13)), samplesOf(before, ChannelId(13)));
            }
    // Floats beyond the range, and level counts that form no bands.
    PixelPlane out = planeOf(kGrey, kF32, 2, 1, [](ChannelId, int x, int) { return x ? 1.5 : -0.5; });
    // Samples beyond the range belong to the end bands whatever the number of levels: 1.5 counts
    // as 1, and -0.5 times n lies below 0 and is raised to band 0.
    applyOver(Adjustment_Posterize(), out, kGrey);
    EXPECT_EQ(samplesOf(out, ChannelId(1)), (std::vector<double>{0, 1}));
    // With 1 level the divisor n - 1 is zero, and with fewer it is negative. The engine must then
    // leave the samples as they are, so the values read beforehand serve as the expectation.
    for (int n : {1, 0, -5}) {
        Adjustment_Posterize p;
        p.levels = n;
        PixelPlane plane = planeOf(kRgb, kU8, W, H, randomValue(kU8, 8));
        const auto red = samplesOf(plane, ChannelId(2));
        applyOver(p, plane, kRgb);
        EXPECT_EQ(samplesOf(plane, ChannelId(2)), red) << n;
    }
}

// ---- Levels

namespace {

// The arguments are source dark, source light, gamma, output dark and output light, with the four
// points as fractions of the range.
const auto params = levelsParams;

// The mapping in double precision.
double levelsFormula(const Adjustment_Levels::sChannelParams& p, double v)
{
    // The dark point is tested first, and this order decides what happens when dark is not below
    // light. With dark 0.3 and light 0.2, the input 0.25 gives the dark output and 0.31 the light
    // one. Such a mapping never reaches the division below, whose divisor would be zero or
    // negative.
    if (p.SrcDark >= v)
        return p.DstDark;
    if (v >= p.SrcLight)
        return p.DstLight;
    double f = (v - p.SrcDark) / (p.SrcLight - p.SrcDark);
    // A gamma above 1 brightens: at 2, 0.25 becomes 0.25^(1/2) = 0.5. Close to 1 the power is
    // skipped and the mapping stays a plain line.
    if (std::fabs(p.Gamma - 1.0) > 1e-6)
        f = std::pow(f, 1.0 / p.Gamma);
    // The dark output may lie above the light one, which inverts the channel. The difference is
    // then negative and needs no case of its own.
    return std::min(1.0, std::max(0.0, p.DstDark + (p.DstLight - p.DstDark) * f));
}

} // namespace

// ImageMagick's -level black,white,gamma maps (v - black) / (white - black) to the power 1/gamma,
// clamped: our levels with output 0..1.
TEST(AdjustmentEngines, LevelsEqualImageMagickLevel)
{
    if (!haveImageMagick())
        GTEST_SKIP() << "ImageMagick's convert is not installed (scripts/install-deps)";
    const struct
    {
        // Black and white are percentages for ImageMagick and, divided by 100, fractions for the
        // engine. Gamma is passed unchanged, since both sides raise to 1 / gamma.
        double black, white, gamma;
    } cases[] = {{0, 100, 1}, {20, 80, 1}, {10, 90, 2}, {5, 60, 0.5}, {0, 50, 1.7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.black << "," << c.white << "," << c.gamma);
        Adjustment_Levels levels;
        // Key 0 is the composite mapping, which reaches red, green and blue alike, as -level does
        // on an RGB image.
        levels.channels[0] = params(float(c.black / 100), float(c.white / 100), float(c.gamma), 0, 1);
        PixelPlane plane = planeOf(kRgb, kU8, W, H, randomValue(kU8, 9));
        const auto want = magick(plane, idsOf(kRgb),
                                 {QStringLiteral("-level"), QStringLiteral("%1%,%2%,%3").arg(c.black).arg(c.white).arg(c.gamma)});
        ASSERT_EQ(want.size(), size_t(W * H * 3));
        applyOver(levels, plane, kRgb);
        EXPECT_EQ(firstDifference(interleaved(plane, idsOf(kRgb)), want, 0), "");
    }
}

TEST(AdjustmentEngines, LevelsTablesAndLookups)
{
    using L = Adjustment_Levels;
    // The documented 8-bit entries.
    EXPECT_EQ(L::table<uint8_t>(params(0, 1, 1, 0, 0.5f), false)[255], 128);
    EXPECT_EQ(L::table<uint8_t>(params(0, 1, 1, 0, 0.5f), false)[0], 0);
    // The output runs from 1 down to 0: 51 / 255 = 0.2 becomes 0.8, and 0.8 * 255 = 204.
    EXPECT_EQ(L::table<uint8_t>(params(0, 1, 1, 1, 0), false)[51], 204);
    // Dark and light point coincide, so the mapping is a step and light - dark is zero. Up to 0.4
    // the dark output holds, 0.25 * 255 = 63.75 stored as 64; above it the light one, 191.25
    // stored as 191.
    const auto step = L::table<uint8_t>(params(0.4f, 0.4f, 1, 0.25f, 0.75f), false);
    EXPECT_EQ(step[102], 64); // 102 / 255 = 0.4: at the dark point
    EXPECT_EQ(step[103], 191);
    // Every table entry against the formula: 8-bit rounded, 16-bit rounded, floats; CMYK inverted.
    const L::sChannelParams cases[] = {params(0.1f, 0.9f, 1, 0, 1), params(0.2f, 0.7f, 2.2f, 0.1f, 0.95f),
                                       params(0, 1, 0.45f, 1, 0), params(0.3f, 0.2f, 1, 0.2f, 0.6f)};
    for (const auto& p : cases)
        for (bool inverted : {false, true}) {
            const auto t8 = L::table<uint8_t>(p, inverted);
            const auto t16 = L::table<uint16_t>(p, inverted);
            const auto tf = L::table<float>(p, inverted);
            ASSERT_EQ(t8.size(), 256u);
            ASSERT_EQ(t16.size(), 2048u);
            for (size_t j = 0; j < 2048; ++j) {
                // An inverted table is indexed by the amount of ink: entry j stands for the
                // lightness 1 - j / 2047, is mapped as lightness and is turned back into ink.
                // Entry 0 therefore holds 1 minus the mapping of 1.
                const double v = inverted ? 1 - j / 2047.0 : j / 2047.0;
                const double c = inverted ? 1 - levelsFormula(p, v) : levelsFormula(p, v);
                // Half a unit is the rounding to an integer; the rest, 2e-6 of the range, allows
                // for arithmetic error and matches the tolerance of the float table.
                EXPECT_NEAR(t16[j], c * 65535, 0.5 + 65535 * 2e-6) << j;
                EXPECT_NEAR(tf[j], c, 2e-6) << j;
                // The 8-bit table has 256 entries spaced 1 / 255 apart, so it needs positions of
                // its own and is checked during the first 256 turns.
                if (j < 256) {
                    const double v8 = inverted ? 1 - j / 255.0 : j / 255.0;
                    const double c8 = inverted ? 1 - levelsFormula(p, v8) : levelsFormula(p, v8);
                    EXPECT_NEAR(t8[j], c8 * 255, 0.5 + 255 * 2e-6) << j;
                }
            }
        }
    // 16-bit: 0..65535 onto 0..2047 in 32 steps per entry, integer interpolation.
    std::vector<uint16_t> t16(2048);
    // Multiples of 7919 wrapped at 65536 put neighbouring entries far apart, so a wrong index or
    // weight shows in the result. A smooth table could hide it.
    for (size_t j = 0; j < t16.size(); ++j)
        t16[j] = uint16_t((j * 7919) % 65536);
    for (uint32_t x : {0u, 1u, 31u, 32u, 33u, 1000u, 32767u, 65503u, 65534u, 65535u}) {
        // The scale is 2047 * 32 = 65504. For x = 32, p = floor(31.98) = 31, which means entry 0
        // with 31 of 32 parts of entry 1: 31 * 7919 / 32 = 7671. For x = 65535, p = 65504, which
        // is entry 2047 with no remainder.
        const uint32_t p = uint32_t(std::floor(x * 65504.0 / 65535.0)), i = p / 32, f = p % 32;
        // Without a remainder entry i is taken alone; otherwise the largest input would read entry
        // 2048, one past the end.
        const uint32_t want = f ? ((32 - f) * t16[i] + f * t16[i + 1]) / 32 : t16[i];
        EXPECT_EQ(L::lookup<uint16_t>(t16, uint16_t(x)), want) << x;
    }
    std::vector<float> tf(2048);
    for (size_t j = 0; j < tf.size(); ++j)
        tf[j] = float(j % 5) * 0.25f;
    // 0.5 * 2047 = 1023.5 lies halfway between two entries. The inputs after it lie at or beyond
    // the ends: from 1 upwards the last entry answers, below 0 the first, and NaN takes the first
    // too, so none of them may become an index outside the table.
    EXPECT_FLOAT_EQ(L::lookup<float>(tf, 0.5f), (tf[1023] + tf[1024]) / 2);
    EXPECT_EQ(L::lookup<float>(tf, 1.0f), tf[2047]);
    EXPECT_EQ(L::lookup<float>(tf, 7.0f), tf[2047]);
    EXPECT_EQ(L::lookup<float>(tf, -3.0f), tf[0]);
    EXPECT_EQ(L::lookup<float>(tf, std::nanf("")), tf[0]);
}

// A channel's own mapping, then the composite's; the composite reaches the colour channels of
// RGB and CMYK planes; channels without a mapping are copied between planes; 16-bit and float
// agree with 8-bit within one 8-bit step.
TEST(AdjustmentEngines, LevelsChannelsAndComposite)
{
    // The order of the two mappings matters: an input of 0.2 gives 0.05 with red first and the
    // composite second, but about 0.25 the other way round, far beyond the tolerance below.
    const auto red = params(0.2f, 1, 1, 0, 1), composite = params(0, 0.8f, 1.4f, 0.05f, 1);
    const struct
    {
        unsigned model;
        bool withComposite, withRed;
    } cases[] = {{kRgb, true, true}, {kRgb, false, true}, {kRgb, true, false}, {kCmyk, true, false},
                 {kGrey, false, false}};
    for (const auto& c : cases) {
        Adjustment_Levels levels;
        if (c.withComposite)
            levels.channels[0] = composite;
        if (c.withRed)
            levels.channels[2] = red;
        if (c.model == kGrey)
            levels.channels[1] = params(0.1f, 0.6f, 0.8f, 0.2f, 0.9f);
        // Ink runs against light, so CMYK samples are turned into 1 - v before the mappings and
        // back after them.
        const bool ink = c.model == kCmyk;
        // Filled during the 8-bit turn and read during the 16-bit and float turns, so kU8 has to
        // come first in the list of types.
        std::vector<double> eight;
        for (int type : {kU8, kU16, kF32}) {
            SCOPED_TRACE(testing::Message() << "model " << c.model << " type " << type << " composite "
                                            << c.withComposite << " red " << c.withRed);
            const double top = topOf(type);
            // The samples are n / 255 of the range with n from 0 to 255; in 16 bits that is 257 *
            // n. Rounding to six decimals removes the residue of the division before a sample is
            // stored.
            const PixelPlane source = planeOf(c.model | kAlpha, type, W, H, [&](ChannelId, int x, int y) {
                return std::round((x * 97 + y * 31) % 256 / 255.0 * top * 1e6) / 1e6; // the same fractions in every type
            });
            // The destination starts at zero, so a channel that the engine skipped without copying
            // would show.
            PixelPlane destination = planeOf(c.model | kAlpha, type, W, H, [](ChannelId, int, int) { return 0; });
            ChannelRegions regions;
            regions.add(c.model | kAlpha, source.rect());
            PrecalcHolder context;
            levels.Apply(destination, source, regions, 0, nullptr, context);
            EXPECT_EQ(samplesOf(destination, ChannelId(13)), samplesOf(source, ChannelId(13)));
            for (ChannelId id : idsOf(c.model)) {
                const auto in = samplesOf(source, id);
                const auto got = samplesOf(destination, id);
                // Steps of 13 keep the check short, and as 13 and the width 70 share no factor,
                // the samples visited still spread over the columns.
                for (size_t i = 0; i < in.size(); i += 13) {
                    double v = in[i] / top;
                    if (ink)
                        v = 1 - v;
                    // The lookup uses find because operator[] would add an entry to the engine's
                    // own channels. The channel's mapping comes first, and the composite then
                    // works on its result.
                    const auto own = levels.channels.find(int(id));
                    if (own != levels.channels.end())
                        v = levelsFormula(own->second, v);
                    if (c.withComposite)
                        v = levelsFormula(composite, v);
                    if (ink)
                        v = 1 - v;
                    // Tables of 2048 entries read with interpolation and rounded twice.
                    ASSERT_NEAR(got[i] / top, v, 2.5 / 255) << "channel " << id << " at " << i;
                    // One mapping: within one 8-bit step of the 8-bit path. Two: the 8-bit path
                    // rounds between them, so only the formula above holds.
                    const bool once = !(c.withComposite && own != levels.channels.end() && !own->second.isIdentity());
                    if (type == kU8 && id == ChannelId(idsOf(c.model)[0]))
                        eight.push_back(got[i]);
                    else if (id == ChannelId(idsOf(c.model)[0]) && once) {
                        // The 8-bit turn stored one number per visited sample, so sample i is
                        // found at i / 13.
                        ASSERT_NEAR(got[i] / top * 255, eight[i / 13], 1.0) << "against 8-bit at " << i;
                    }
                }
            }
        }
    }
}

TEST(AdjustmentEngines, LevelsColourModelsAndEquality)
{
    Adjustment_Levels both;
    both.channels[0] = params(0.1f, 1, 1, 0, 1);
    both.channels[2] = params(0, 0.9f, 1, 0, 1);
    Adjustment_Levels lOnly;
    lOnly.channels[9] = params(0, 0.9f, 1, 0, 1);
    const struct
    {
        // The keys an adjustment holds decide which models accept it: with key 2 (red) it fits
        // model 2 and is refused by the others, and with key 9 (L) it fits model 4.
        const Adjustment_Levels* levels;
        int model;
        bool accepted;
    } cases[] = {{&both, 2, true}, {&both, 3, false}, {&both, 4, false}, {&both, 1, false}, {&lOnly, 4, true},
                 {&lOnly, 2, false}, {&lOnly, 1, false}};
    for (const auto& c : cases)
        EXPECT_EQ(c.levels->IsValidForColorModel(c.model), c.accepted) << c.model;
    // Without mappings there is no channel that could be foreign to the model.
    EXPECT_TRUE(Adjustment_Levels().IsValidForColorModel(1));
    Adjustment_Levels near = both;
    // The first change lies within the tolerance of the comparison. The second adds to it, 5.5e-6
    // in total, and lies beyond.
    near.channels[2].SrcLight += 5e-7f;
    EXPECT_TRUE(near.IsEqual(both));
    near.channels[2].SrcLight += 5e-6f;
    EXPECT_FALSE(near.IsEqual(both));
    Adjustment_Levels more = both;
    // This mapping changes no sample, yet the extra entry makes the two unequal: the comparison
    // goes by the entries held, not by their effect.
    more.channels[3] = params(0, 1, 1, 0, 1);
    EXPECT_FALSE(more.IsEqual(both));
    EXPECT_TRUE(Adjustment::ptr_t(both.Clone())->IsEqual(both));
}

// ---- Curves

namespace {

using Points = std::vector<Adjustment_Curves::sCurve::sPoint>;

// Leaves splineMode at its default, which the tables read as a curve through the points; a curve
// given by values has to switch it off.
Adjustment_Curves::sCurve pointCurve(const Points& p)
{
    Adjustment_Curves::sCurve c;
    c.points = p;
    return c;
}

} // namespace

TEST(AdjustmentEngines, CurvesTablesFollowLinesAndSplines)
{
    using C = Adjustment_Curves;
    // Two points: flat ends, a straight line between.
    const auto line = C::table<uint8_t>(pointCurve({{0.25f, 0.25f}, {0.75f, 0.75f}}));
    ASSERT_EQ(line.size(), 256u);
    for (int k = 0; k < 256; ++k) {
        // 0.25 * 255 = 63.75 and 0.75 * 255 = 191.25 are truncated to entries 63 and 191, so the
        // line has 128 steps of 0.5 / 128. Entry 127 is 0.25 + 64 * 0.5 / 128 = 0.5, stored as
        // 128.
        const double v = k < 63 ? 0.25 : (k >= 191 ? 0.75 : 0.25 + (k - 63) * 0.5 / 128);
        ASSERT_EQ(line[size_t(k)], int(v * 255 + 0.5)) << k;
    }
    // The documented natural spline, and a five-point one against the double-precision spline.
    const auto three = C::table<float>(pointCurve({{0, 0}, {0.5f, 0.75f}, {1, 1}}), 5);
    // Five entries lie 0.25 apart, so entry 1 is the spline at 0.25. The second derivative at the
    // middle point is -3: the chord gives 0.375 and the curvature adds 0.375 * 3 * 0.25 / 6 =
    // 0.046875. Entry 3 adds the same amount to 0.875.
    EXPECT_FLOAT_EQ(three[1], 0.421875f);
    EXPECT_FLOAT_EQ(three[3], 0.921875f);
    const Points five = {{0.05f, 0.1f}, {0.3f, 0.2f}, {0.5f, 0.6f}, {0.7f, 0.65f}, {0.95f, 0.9f}};
    const auto sampled = C::table<float>(pointCurve(five));
    ASSERT_EQ(sampled.size(), 4096u);
    for (int k = 0; k < 4096; ++k) {
        const double u = k / 4095.0;
        // Entries below the first point's entry take its value; from there on the spline.
        const double want = k < int(4095 * 0.05f) ? 0.1 : (k >= int(4095 * 0.95f) ? 0.9 : std::min(1.0, std::max(0.0, naturalSpline(five, u))));
        ASSERT_NEAR(sampled[size_t(k)], want, 2e-5) << k;
    }
    // Overshoot is clamped; sizes.
    for (float v : C::table<float>(pointCurve({{0, 0}, {0.1f, 0.95f}, {0.2f, 0.05f}, {1, 1}})))
        ASSERT_TRUE(v >= 0 && v <= 1);
    EXPECT_EQ(C::table<uint16_t>(pointCurve(five)).size(), 4096u);
    // A requested size beyond the type's limit is cut: 300 to 256 entries for 8 bits, and 20000 to
    // 4096 for floats.
    EXPECT_EQ(C::table<uint8_t>(pointCurve(five), 300).size(), 256u);
    EXPECT_EQ(C::table<float>(pointCurve(five), 20000).size(), 4096u);
    // With a single entry the value of the last point is the one kept.
    EXPECT_EQ(C::table<float>(pointCurve(five), 1), std::vector<float>{0.9f});
    // The identity line and a single point both give an empty table, so code using a table must
    // allow for having no entries.
    EXPECT_TRUE(C::table<uint8_t>(pointCurve({{0, 0}, {1, 1}})).empty());
    EXPECT_TRUE(C::table<uint8_t>(pointCurve({{0.3f, 0.7f}})).empty());
    // Value curves: their own length, read with the 8- and 16-bit interpolations.
    Adjustment_Curves::sCurve values;
    values.splineMode = false;
    for (int i = 0; i < 256; ++i)
        values.values.push_back(float(std::sqrt(i / 255.0)));
    const auto v8 = C::table<uint8_t>(values);
    ASSERT_EQ(v8.size(), 256u);
    EXPECT_EQ(C::lookup<uint8_t>(v8, 100), v8[100]);
    const auto v16 = C::table<uint16_t>(values);
    for (uint32_t x : {0u, 1u, 255u, 256u, 300u, 40000u, 65535u}) {
        // There are 255 intervals of 256 steps. For x = 300, p = 298, which is entry 1 with 42 of
        // 256 parts of entry 2. The largest product, 255 * 65535 * 256 = 4278124800, still fits in
        // 32 unsigned bits.
        const uint32_t p = 255 * x * 256 / 65535, i = p / 256, r = p % 256;
        const uint32_t want = r ? ((256 - r) * v16[i] + r * v16[i + 1]) / 256 : v16[i];
        EXPECT_EQ(C::lookup<uint16_t>(v16, uint16_t(x)), want) << x;
    }
    // Cutting the curve to its first 17 values makes 8-bit samples fall between entries too: x =
    // 128 gives p = 2056, entry 8 with 8 of 256 parts of entry 9.
    values.values.resize(17);
    const auto short8 = C::table<uint8_t>(values);
    for (uint32_t x : {0u, 7u, 128u, 255u}) {
        const uint32_t p = 16 * x * 256 / 255, i = p / 256, f = p % 256;
        EXPECT_EQ(C::lookup<uint8_t>(short8, uint8_t(x)), f ? ((256 - f) * short8[i] + f * short8[i + 1]) / 256 : short8[i]);
    }
}

TEST(AdjustmentEngines, CurvesApplyChannelsAndComposite)
{
    const Points red = {{0, 0.1f}, {0.4f, 0.6f}, {1, 0.9f}};
    // Ends on 8-bit entries: the 8-bit table puts a line's ends on whole entries.
    const Points composite = {{0.2f, 0}, {0.8f, 1}};
    Adjustment_Curves curves;
    curves.channels[0] = pointCurve(composite);
    curves.channels[2] = pointCurve(red);
    for (unsigned model : {kRgb, kCmyk}) {
        std::vector<double> eight;
        for (int type : {kU8, kU16, kF32}) {
            SCOPED_TRACE(testing::Message() << "model " << model << " type " << type);
            const double top = topOf(type);
            const PixelPlane before = planeOf(model | kAlpha, type, W, H, [&](ChannelId, int x, int y) {
                return std::round((x * 97 + y * 31) % 256 / 255.0 * top * 1e6) / 1e6;
            });
            PixelPlane plane = planeOf(model | kAlpha, type, W, H, [&](ChannelId, int x, int y) {
                return std::round((x * 97 + y * 31) % 256 / 255.0 * top * 1e6) / 1e6;
            });
            applyOver(curves, plane, model | kAlpha);
            EXPECT_EQ(samplesOf(plane, ChannelId(13)), samplesOf(before, ChannelId(13)));
            for (ChannelId id : idsOf(model)) {
                const auto in = samplesOf(before, id), got = samplesOf(plane, id);
                for (size_t i = 0; i < in.size(); i += 11) {
                    double v = in[i] / top; // never inverted, CMYK too
                    // Channel 2 exists on the RGB plane; on CMYK this branch is not taken and the
                    // composite curve alone applies.
                    if (id == 2)
                        v = std::min(1.0, std::max(0.0, naturalSpline(red, v)));
                    // The composite's two points written as a line: 0.5 stays 0.5, and the clamp
                    // gives 0 below 0.2 and 1 above 0.8. It works on the result of the channel's
                    // own curve, so these two steps must not be swapped.
                    v = std::min(1.0, std::max(0.0, (v - 0.2) / 0.6));
                    ASSERT_NEAR(got[i] / top, v, 2.5 / 255) << "channel " << id << " at " << i;
                    // The first RGB channel is red, which passes two curves, so the second channel
                    // serves as the reference. The 8-bit turn has to come first here as well, to
                    // fill the vector.
                    if (id == idsOf(model)[1]) { // one curve only: within an 8-bit step of the 8-bit path
                        if (type == kU8)
                            eight.push_back(got[i]);
                        else
                            ASSERT_NEAR(got[i] / top * 255, eight[i / 11], 1.0) << i;
                    }
                }
            }
        }
    }
    Adjustment_Curves lOnly;
    lOnly.channels[9] = pointCurve(red);
    EXPECT_TRUE(lOnly.IsValidForColorModel(4));
    EXPECT_FALSE(lOnly.IsValidForColorModel(2));
    EXPECT_FALSE(curves.IsValidForColorModel(3)) << "red is no CMYK channel";
    EXPECT_TRUE(Adjustment::ptr_t(curves.Clone())->IsEqual(curves));
    Adjustment_Curves moved = curves;
    // A shift of two millionths in one coordinate already counts as a change.
    moved.channels[2].points[1].y += 2e-6f;
    EXPECT_FALSE(moved.IsEqual(curves));
}

// ---- Exposure

namespace {

// The exposure curve in double precision: the gain, the shadow offset curve, then the gamma.
double exposureFormula(double e, double o, double gamma, double v)
{
    // An exposure of 1.5 multiplies by exp(0.465) = 1.59. With offset 0 the values d, L, m and c
    // are 0, and the branches below end in y = 0 or y = x without dividing by c.
    const double x = v * std::exp(0.31 * e), d = std::fabs(o);
    const double L = ((1 - 2 * d) * 1.16 + 2 * d * 1.033) * std::sqrt(d), m = 0.568 * d;
    const double c = (1 - m) * std::cbrt(2 * d) * 1.2;
    double y;
    if (o > 0) {
        // A parabola rises from L at x = 0 and joins the line x + m at x = c. B makes the two
        // values meet there and A makes the slope 1, so the curve has no kink. Changing one
        // constant without the other breaks the join.
        const double B = (c + m - L) * 2 / c - 1, A = (1 - B) / (2 * c);
        y = x < c ? A * x * x + B * x + L : x + m;
    } else if (x <= L) {
        y = 0;
    } else if (x < m + c) {
        // A negative offset uses the same parabola turned round: x is given, and y is solved from
        // A * y * y + B * y + L = x. At x = m + c this gives y = c, from where the line x - m goes
        // on. Without a real root the result is 0.
        const double B = (c + m - L) * 2 / c - 1, A = (1 - B) / (2 * c);
        const double disc = B * B - 4 * A * (L - x);
        y = disc < 0 ? 0 : (std::sqrt(disc) - B) / (2 * A);
    } else {
        y = x - m;
    }
    // The clamp has to come before the power, since a negative base with a fractional exponent
    // gives NaN.
    y = std::min(1.0, std::max(0.0, y));
    return std::min(1.0, std::max(0.0, std::pow(y, 1 / gamma)));
}

} // namespace

// Brightness and contrast far past the panel's range, as a presets file may hold them: every
// sample takes the side of the range that the formula, computed exactly (long double), puts it
// on. In float the pair overflowed to infinities whose difference made every sample NaN; in the
// integers the gain and offset were clamped to 32 bits apart, sending dark samples to white.
TEST(AdjustmentEngines, BrightnessContrastPastTheirRangeClampAsTheFormula)
{
    const struct
    {
        double brightness, contrast;
    } cases[] = {{1e39, 0}, {-1e39, 0}, {0, 1e39}, {0, -1e39}, {1e39, 1e39}, {-1e39, 1e39}, {0, 1e9},
                 {1e300, -1e300}, {-1e300, 1e300}, {4e6, 4e6}};
    for (const auto& c : cases)
        for (int type : {kU8, kU16, kF32}) {
            SCOPED_TRACE(testing::Message() << "brightness " << c.brightness << " contrast " << c.contrast << " type "
                                            << type);
            const double top = topOf(type);
            // Samples n / 255 of the range: none lies on the middle, where a huge contrast steps.
            const auto level = [top](ChannelId, int x, int y) { return double((x + y * W) % 256) * top / 255; };
            PixelPlane plane = planeOf(kRgb, type, W, H, level);
            Adjustment_BrightnessContrast bc;
            bc.brightness = c.brightness;
            bc.contrast = c.contrast;
            applyOver(bc, plane, kRgb);
            // Positive brightness counts double: 100 makes the factor f 2, while -100 makes it
            // 0.5.
            const long double b = c.brightness > 0 ? 2.0L * c.brightness : c.brightness;
            const long double f = b / 200 + 1, g = f * ((long double)c.contrast / 200 + 1);
            // Contrast turns about the middle m: a sample at m gives g * m + f * m - g * m = f *
            // m, whatever the contrast.
            const long double m = type == kF32 ? 0.5L : top / 2, o = f * m - g * m;
            for (ChannelId id : idsOf(kRgb)) {
                const std::vector<double> got = samplesOf(plane, id);
                for (size_t i = 0; i < got.size(); ++i) {
                    // Samples run row by row, so index i has column i % W and row i / W. With
                    // contrast 1e9 alone, g is 5000001 and m is 127.5 in 8 bits: 128 lands near
                    // 2.5 million and becomes 255, and 127 lands as far below zero and becomes 0.
                    const long double y = g * (long double)level(id, int(i % W), int(i / W)) + o;
                    const double want = y >= top ? top : (y <= 0 ? 0 : double(y));
                    // Guards the expectation itself: each case must drive the samples to an end of
                    // the range, where an exact comparison is fair for the three sample types. A
                    // new case with a moderate gain would stop here.
                    ASSERT_TRUE(want == 0 || want == top) << "sample " << i << " is no clear case";
                    ASSERT_EQ(got[i], want) << "channel " << int(id) << " sample " << i;
                }
            }
        }
}

TEST(AdjustmentEngines, ExposureFollowsItsCurve)
{
    const struct
    {
        float exposition, offset, gamma;
    } cases[] = {{0, 0, 1}, {1.5f, 0, 1}, {-2, 0, 1}, {0, 0.1f, 1}, {0, -0.15f, 1}, {0.7f, 0.05f, 2.2f},
                 {-0.5f, -0.3f, 0.6f}, {3, 0.4f, 1.3f}};
    for (unsigned model : {kGrey, kRgb})
        for (int type : {kU8, kU16, kF32})
            for (const auto& c : cases) {
                SCOPED_TRACE(testing::Message() << "model " << model << " type " << type << " exposure "
                                                << c.exposition << " offset " << c.offset << " gamma " << c.gamma);
                Adjustment_Exposure e;
                e.exposition = c.exposition;
                e.offset = c.offset;
                e.gamma = c.gamma;
                const double top = topOf(type);
                const PixelPlane before = planeOf(model | kAlpha, type, W, H, randomValue(type, 11));
                PixelPlane plane = planeOf(model | kAlpha, type, W, H, randomValue(type, 11));
                applyOver(e, plane, model | kAlpha);
                // Neutral parameters must leave the samples exactly as they are. The formula, with
                // its division, power and truncation, could end one unit lower, so it is bypassed
                // and the tolerance is 0.
                const bool identity = c.exposition == 0 && c.offset == 0 && c.gamma == 1;
                for (ChannelId id : idsOf(model)) {
                    auto want = samplesOf(before, id);
                    // Integers are truncated, not rounded: a result of 0.5 gives 127 in 8 bits,
                    // not 128.
                    for (double& s : want)
                        s = identity ? s : (type == kF32 ? exposureFormula(c.exposition, c.offset, c.gamma, s)
                                                         : std::floor(top * exposureFormula(c.exposition, c.offset,
                                                                                            c.gamma, s / top)));
                    // Truncated integers may fall one unit either side of the double formula.
                    EXPECT_EQ(firstDifference(samplesOf(plane, id), want, identity ? 0 : (type == kF32 ? 2e-5 : 1)), "")
                        << id;
                }
                EXPECT_EQ(samplesOf(plane, ChannelId(13)), samplesOf(before, ChannelId(13)));
            }
    // Other models are asked for as RGB and left alone if they arrive.
    uint32_t channels = kCmyk | kAlpha;
    int type = kU8;
    ProfilePtr profile;
    // Transparency survives the change to RGB. Grey, requested next, is a model the engine works
    // on and is not widened.
    Adjustment_Exposure().RequestFormat(channels, type, profile);
    EXPECT_EQ(channels, kRgb | kAlpha);
    channels = kGrey;
    Adjustment_Exposure().RequestFormat(channels, type, profile);
    EXPECT_EQ(channels, kGrey);
    Adjustment_Exposure bright;
    bright.exposition = 2;
    // This plane goes in without a format request. An exposure of 2 multiplies by about 1.86, so
    // cyan would change if the engine worked on it.
    PixelPlane cmyk = planeOf(kCmyk, kU8, W, H, randomValue(kU8, 12));
    const auto cyan = samplesOf(cmyk, ChannelId(5));
    applyOver(bright, cmyk, kCmyk);
    EXPECT_EQ(samplesOf(cmyk, ChannelId(5)), cyan);
    // The reference colours count in the comparison; a reset restores them.
    Adjustment_Exposure tinted;
    tinted.grey = QColor(120, 128, 128);
    EXPECT_FALSE(tinted.IsEqual(Adjustment_Exposure()));
    tinted.ResetParams();
    EXPECT_TRUE(tinted.IsEqual(Adjustment_Exposure()));
}

// ---- Every engine on uniform tiles gives what it gives on the same samples stored one by one.

TEST(AdjustmentEngines, UniformTilesGiveThePerPixelResult)
{
    Adjustment_Levels levels;
    levels.channels[0] = params(0.1f, 0.85f, 1.3f, 0, 1);
    Adjustment_Posterize posterize;
    posterize.levels = 5;
    Adjustment_Threshold threshold;
    threshold.threshold = 40;
    Adjustment_Exposure exposure;
    exposure.exposition = 1.2f;
    exposure.offset = -0.1f;
    const Adjustment::ptr_t invert(new Adjustment_Invert());
    Adjustment_Curves curves;
    curves.channels[0].points = {{0, 0.1f}, {0.5f, 0.4f}, {1, 1}};
    // The array holds plain pointers; the adjustments belong to the locals above, which outlive
    // the loop.
    const Adjustment* engines[] = {&levels, &posterize, &threshold, invert.get(), &exposure, &curves};
    for (const Adjustment* a : engines)
        for (int type : {kU8, kU16, kF32}) {
            SCOPED_TRACE(testing::Message() << "type " << a->GetAdjustmentType() << " samples " << type);
            // Two uniform tiles per channel and a cut edge, against the same samples written one by one.
            PixelPlane uniform(kRgb | kAlpha, type, ISize(150, 70));
            const Value value = [&](ChannelId id, int x, int) {
                // The value depends on the channel and on the 64-pixel strip: red (2) gets 0.5,
                // 0.75 and 0.5. It ignores y, so one call per strip below stands for the whole
                // strip.
                const double u = x < 64 ? std::fmod(0.3 + 0.1 * id, 0.95) : (x < 128 ? 0.85 - 0.05 * id : 0.5);
                return type == kF32 ? u : std::floor(u * topOf(type));
            };
            for (ChannelId id : idsOf(kRgb | kAlpha))
                for (int x0 : {0, 64, 128}) {
                    const double s = value(id, x0, 0);
                    // The pointer passed to fillRect must lead to a sample of the plane's own
                    // type, so the value is prepared in three forms and the matching one chosen.
                    const uint8_t b = type == kU8 ? uint8_t(s) : 0;
                    const uint16_t w = type == kU16 ? uint16_t(s) : 0;
                    const float f = float(s);
                    const void* p = type == kU8 ? static_cast<const void*>(&b) : type == kU16 ? static_cast<const void*>(&w) : &f;
                    // At a height of 70 a strip covers one tile of 64 lines and six lines of the
                    // next; the last strip stops at column 150, 22 columns into its tile.
                    uniform.channelRW(id)->fillRect(IRect(x0, 0, std::min(150, x0 + 64), 70), p);
                }
            PixelPlane plain = planeOf(kRgb | kAlpha, type, 150, 70, value);
            applyOver(*a, uniform, kRgb | kAlpha);
            applyOver(*a, plain, kRgb | kAlpha);
            // Equality is exact for floats too, so a shortcut for uniform tiles has to use the
            // same arithmetic as the loop over samples.
            for (ChannelId id : idsOf(kRgb | kAlpha))
                EXPECT_EQ(samplesOf(uniform, id), samplesOf(plain, id)) << id;
        }
}

TEST(AdjustmentEngines, LevelsAndCurvesKeepTheirTablesInTheHolder)
{
    // One holder through changed parameters, sample types and colour models gives what a fresh
    // holder gives every time; unchanged parameters keep the tables made before.
    Adjustment_Levels brighter, darker;
    brighter.channels[0].Gamma = 1.6f;
    darker.channels[0].Gamma = 0.6f;
    // Key 3 is green on RGB planes and absent from CMYK ones, so the tables needed differ between
    // the models.
    darker.channels[3].DstLight = 0.7f;
    Adjustment_Curves lift, lower;
    lift.channels[0] = pointCurve({{0, 0.2f}, {1, 1}});
    lower.channels[0] = pointCurve({{0, 0}, {1, 0.5f}});
    const struct
    {
        const char* name;
        const Adjustment* first;
        const Adjustment* second;
        const char* key;
    } cases[] = {{"levels", &brighter, &darker, "Levels"}, {"curves", &lift, &lower, "Curves"}};
    for (const auto& c : cases) {
        PrecalcHolder kept;
        // The first adjustment returns after the second, so tables left by the second must not be
        // taken for it. Model and sample type change between the calls for the same reason.
        for (const Adjustment* a : {c.first, c.second, c.first})
            for (unsigned model : {kRgb, kCmyk})
                for (int type : {kU8, kU16, kF32}) {
                    SCOPED_TRACE(testing::Message() << c.name << " model " << model << " type " << type);
                    const Value v = randomValue(type, 5);
                    // Two equal planes: one goes through a new holder, the other through the
                    // holder kept over the turns.
                    PixelPlane once = planeOf(model, type, W, H, v), again = planeOf(model, type, W, H, v);
                    ChannelRegions regions;
                    regions.add(model, IRect(0, 0, W, H));
                    PrecalcHolder fresh;
                    a->Apply(once, once, regions, 0, nullptr, fresh);
                    a->Apply(again, again, regions, 0, nullptr, kept);
                    for (ChannelId id : idsOf(model))
                        ASSERT_EQ(samplesOf(again, id), samplesOf(once, id)) << "channel " << id;
                }
        // Without this check an engine that stored nothing in the holder would pass the comparison
        // above too.
        EXPECT_FALSE(kept.isEmpty()) << c.key;
    }
    const Value v = randomValue(kU8, 5);
    PixelPlane p = planeOf(kRgb, kU8, W, H, v);
    ChannelRegions regions;
    regions.add(kRgb, IRect(0, 0, W, H));
    PrecalcHolder holder;
    darker.Apply(p, p, regions, 0, nullptr, holder);
    const auto cache = holder.get<Adjustment_Levels::sPrecalcParams>(QStringLiteral("Levels"), false);
    ASSERT_TRUE(cache);
    // The tables were made for the darker parameters, 8 bits and RGB. Asked for the same again
    // they may stay; changing the parameters, the sample type or the channel mask, one at a time,
    // must call for new ones.
    EXPECT_FALSE(cache->differsFrom<uint8_t>(darker.channels, kRgb));
    EXPECT_TRUE(cache->differsFrom<uint8_t>(brighter.channels, kRgb));
    EXPECT_TRUE(cache->differsFrom<uint16_t>(darker.channels, kRgb));
    EXPECT_TRUE(cache->differsFrom<uint8_t>(darker.channels, kCmyk));
}
