// Selective colour and vibrance/saturation against their formulas written here: the range
// weights and the relative and absolute shifts on 8-bit RGB cases, CMYK inks, 16-bit and float
// within one 8-bit step of 8-bit; vibrance and saturation in double precision over random float
// pixels and at the curves' known points.

#include "adjustment_test_support.h"

#include "filters/adjustments/Adjustment_SelectiveColor.h"
#include "filters/adjustments/Adjustment_VibranceSaturation.h"
#include "storage/ChannelRegions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

using namespace Orvex;
using namespace Orvex::Document;
using namespace AdjustmentTest;
using Orvex::DataStorage::ChannelRegions;
using Orvex::DataStorage::PixelPlane;
using SC = Adjustment_SelectiveColor;

namespace {

// Gives an adjustment with one non-zero amount, so a test sees one range and one ink at a time.
// The shift is a fraction, not a percentage: 1 is the full shift, and the panel's 37 would be
// 0.37. Range and ink index the amounts without a check here, so they must stay within 0 to 8 and
// 0 to 3.
SC selective(int range, int ink, float shift, bool relative)
{
    SC a;
    a.params.relative = relative;
    a.params.range(range)[ink] = shift;
    return a;
}

// Runs the adjustment on a single CMYK pixel and returns its four inks. The vector must hold at
// least four bytes, because the loop reads indices 0 to 3 unchecked.
std::vector<uint8_t> cmykApplied(const SC& a, const std::vector<uint8_t>& inks)
{
    // Mask 0x1E0 sets bits 5 to 8, which is why ink c is written to and read from channel 5 + c.
    PixelPlane p(0x1E0u, DataStorage::ChannelU8, ISize(1, 1));
    for (int c = 0; c < 4; ++c)
        p.channelRW(DataStorage::ChannelId(5 + c))->fillRect(p.rect(), &inks[size_t(c)]);
    ChannelRegions regions;
    regions.add(0x1E0u, p.rect());
    PrecalcHolder context;
    // Source and destination are the same plane, so this also covers working in place: results
    // must not depend on inks already overwritten.
    a.Apply(p, p, regions, 0, nullptr, context);
    std::vector<uint8_t> out(4);
    for (int c = 0; c < 4; ++c)
        DataStorage::getData(*p.channel(DataStorage::ChannelId(5 + c)), p.rect(), &out[size_t(c)], 1);
    return out;
}

} // namespace

TEST(SelectiveColor, RangeCasesOn8BitRgb)
{
    // The rows for {200, 40, 40} fit a strength of (200 - 40) / 255 = 0.627. Absolute cyan +1
    // takes that share of 200, about 125.5, and leaves 74. Relative takes it of the room above,
    // 255 - 200 = 55, so 34 after truncation: 166 for +1 and 234 for -1. Pure red has no room
    // left, hence relative cyan leaves 255. Black moves all three components: 40 loses 25.1 and
    // ends at 14.
    const struct
    {
        Rgb in;
        int range, ink;
        float shift;
        bool relative;
        Rgb want;
    } cases[] = {
        {{255, 0, 0}, SC::Reds, SC::Cyan, 1, false, {0, 0, 0}},
        {{255, 0, 0}, SC::Reds, SC::Cyan, 1, true, {255, 0, 0}},
        {{200, 40, 40}, SC::Reds, SC::Cyan, 1, false, {74, 40, 40}},
        {{200, 40, 40}, SC::Reds, SC::Cyan, 1, true, {166, 40, 40}},
        {{200, 40, 40}, SC::Reds, SC::Cyan, -1, true, {234, 40, 40}},
        {{200, 40, 40}, SC::Reds, SC::Black, 1, false, {74, 14, 14}},
        {{255, 255, 255}, SC::Neutrals, SC::Black, 1, false, {0, 0, 0}},
        {{128, 128, 128}, SC::Neutrals, SC::Black, 1, false, {128, 128, 128}},
        // A blue pixel is outside the reds: weight 1 leaves it.
        {{0, 0, 255}, SC::Reds, SC::Cyan, 1, false, {0, 0, 255}},
        // Blues, less yellow in absolute mode: blue rises as far as hi, 230.
        {{30, 60, 200}, SC::Blues, SC::Yellow, -1, false, {30, 60, 230}},
    };
    for (const auto& c : cases) {
        const auto out = applied(selective(c.range, c.ink, c.shift, c.relative), {c.in}, DataStorage::ChannelU8);
        EXPECT_EQ(out[0].r, c.want.r) << c.in.r << "," << c.in.g << "," << c.in.b << " range " << c.range;
        EXPECT_EQ(out[0].g, c.want.g) << c.in.r << "," << c.in.g << "," << c.in.b << " range " << c.range;
        EXPECT_EQ(out[0].b, c.want.b) << c.in.r << "," << c.in.g << "," << c.in.b << " range " << c.range;
    }
}

TEST(SelectiveColor, ZeroShiftsLeaveEveryPixel)
{
    // The fixed seed repeats the same pixels on every run, so a failure can be reproduced.
    std::mt19937 rng(3);
    const auto px = randomPixels(300, 256, rng);
    SC a;
    // Absolute mode is set by hand because relative is the default. The comparison is exact: with
    // all amounts zero, not even a rounding step is allowed.
    a.params.relative = false;
    const auto out = applied(a, px, DataStorage::ChannelU8);
    for (size_t i = 0; i < px.size(); ++i) {
        EXPECT_EQ(out[i].r, px[i].r);
        EXPECT_EQ(out[i].g, px[i].g);
        EXPECT_EQ(out[i].b, px[i].b);
    }
}

// One range at a time: a deep type stays within one and a half 8-bit steps of 8-bit, whose delta
// is truncated twice in a chain (the room t, then the shifted value a; each below one step, the
// first scaled by the shift). Several ranges at once add up their truncations.
TEST(SelectiveColor, DeepTypesFollowEightBit)
{
    std::mt19937 rng(11);
    const auto px8 = randomPixels(300, 256, rng);
    // Largest deviation seen over all combinations, in 8-bit steps.
    double worst = 0;
    for (int range = 0; range < 9; ++range)
        for (int ink = 0; ink < 4; ++ink)
            for (float shift : {-0.6f, 0.45f})
                for (bool relative : {true, false}) {
                    const SC a = selective(range, ink, shift, relative);
                    const auto out8 = applied(a, px8, DataStorage::ChannelU8);
                    for (int type : {DataStorage::ChannelU16, DataStorage::ChannelF32}) {
                        // Full scale of the deep type. The 8-bit value 200 becomes 200 / 255 *
                        // 65535 = 51400 in 16 bits and about 0.784 in float.
                        const double top = type == DataStorage::ChannelU16 ? 65535 : 1;
                        std::vector<Rgb> deep;
                        for (const Rgb& p : px8)
                            deep.push_back({p.r / 255 * top, p.g / 255 * top, p.b / 255 * top});
                        const auto out = applied(a, deep, type);
                        for (size_t i = 0; i < px8.size(); ++i) {
                            SCOPED_TRACE(testing::Message() << "type " << type << " range " << range << " ink " << ink
                                                            << " shift " << shift << " relative " << relative
                                                            << " pixel " << px8[i].r << "," << px8[i].g << ","
                                                            << px8[i].b);
                            // Deep results are scaled back to 8-bit units but not rounded, so the
                            // fractions that 8-bit arithmetic dropped stay visible in the
                            // difference. One step here equals 257 units of 16 bits.
                            const double d[3] = {out[i].r / top * 255 - out8[i].r, out[i].g / top * 255 - out8[i].g,
                                                 out[i].b / top * 255 - out8[i].b};
                            for (double x : d) {
                                worst = std::max(worst, std::fabs(x));
                                // ASSERT rather than EXPECT: the first pixel out of bounds ends
                                // the test, which avoids a flood of messages from the nested
                                // loops. The property below is then not recorded.
                                ASSERT_LE(std::fabs(x), 1.5);
                            }
                        }
                    }
                }
    RecordProperty("worst", std::to_string(worst));
    // Some deviation has to appear, since 8-bit truncates. Exactly zero would mean that the deep
    // types only repeated the 8-bit results, or that nothing was compared.
    EXPECT_GT(worst, 0.0);
}

TEST(SelectiveColor, CmykInks)
{
    // Whole ink vectors are compared, so inks that should stay put are checked too. The row for
    // whites shows that a black shift moves all four inks, not the black one alone.
    const struct
    {
        std::vector<uint8_t> in;
        int range, ink;
        float shift;
        bool relative;
        std::vector<uint8_t> want;
    } cases[] = {
        // Red ink (no cyan): more cyan in the reds, absolute, fills the cyan.
        {{0, 255, 255, 0}, SC::Reds, SC::Cyan, 1, false, {255, 255, 255, 0}},
        {{0, 255, 255, 0}, SC::Reds, SC::Cyan, 1, true, {0, 255, 255, 0}},
        // Paper white: no neutral black added (weight 1 for the blacks), whites: black ink +1.
        {{0, 0, 0, 0}, SC::Blacks, SC::Black, 1, false, {0, 0, 0, 0}},
        {{0, 0, 0, 0}, SC::Whites, SC::Black, 1, false, {255, 255, 255, 255}},
        {{10, 20, 30, 40}, SC::Greens, SC::Magenta, 0, false, {10, 20, 30, 40}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cmykApplied(selective(c.range, c.ink, c.shift, c.relative), c.in), c.want) << "range " << c.range;
}

TEST(SelectiveColor, WorkingFormatAndEquality)
{
    SC a;
    // Bits 9 to 11 (Lab) are exchanged for bits 2 to 4 (RGB), while RGB and CMYK pass unchanged.
    // Bit 13 is carried along in either case: 0x2E00 becomes 0x201C.
    const struct
    {
        uint32_t in, out;
    } formats[] = {{0x1Cu, 0x1Cu}, {0x201Cu, 0x201Cu}, {0xE00u, 0x1Cu}, {0x2E00u, 0x201Cu}, {0x1E0u, 0x1E0u}};
    for (const auto& f : formats) {
        // RequestFormat changes its arguments in place, so each row starts from fresh variables.
        uint32_t ch = f.in;
        int type = DataStorage::ChannelU8;
        DataStorage::ProfilePtr profile;
        a.RequestFormat(ch, type, profile);
        EXPECT_EQ(ch, f.out);
    }
    SC b;
    EXPECT_TRUE(a.IsEqual(b));
    b.params.range(SC::Blacks)[SC::Black] = 0.01f;
    EXPECT_FALSE(a.IsEqual(b));
    // Clears the 0.01 again, so that the relative flag alone makes the next comparison differ.
    b.ResetParams();
    b.params.relative = false;
    EXPECT_FALSE(a.IsEqual(b));
    b.params.relative = true;
    b.params.range(0)[0] = std::nanf("");
    // The copy holds the same NaN as its source, yet must compare unequal. Equality therefore has
    // to compare floats by value; a bytewise comparison would call the two equal.
    SC c(b);
    EXPECT_FALSE(c.IsEqual(b)) << "a NaN equals nothing";
    EXPECT_FALSE(a.IsValidForColorModel(1));
}

namespace {

// The two stages in double precision.
double weightF(double a, double b, double c)
{
    if (a >= 0 && a < 0.165) {
        const double u = a / 0.165;
        return (1 - u * u) * b;
    }
    if (a < 0.3 && a >= 0.165)
        return (a - 0.165) / 0.135 * c;
    if (a >= 0.3 && a < 0.5)
        return c;
    if (a >= 0.5 && a < 0.67) {
        const double u = (a - 0.5) / 0.17;
        return (1 - u) * c + u;
    }
    if (a >= 0.67 && a < 0.85) {
        const double u = (a - 0.67) / 0.18, e = u * u * (3 - 2 * u);
        return e * b + 1 - e;
    }
    return b;
}

Rgb vibranceFormula(Rgb p, double vibrance, double saturation)
{
    // Both settings run from -100 to 100; beyond that the square roots below get negative
    // arguments. Vibrance turns the HSV saturation s0 into s1 first, then saturation turns s1 into
    // S.
    const double v = vibrance / 100, s = saturation / 100;
    const double mx = std::max({p.r, p.g, p.b}), mn = std::min({p.r, p.g, p.b}), d = mx - mn;
    // Hue in sixths of the circle. Adding 6 before fmod keeps reds that lean to magenta positive:
    // (1, 0, 0.5) gives -0.5 + 6 = 5.5. Grey keeps 0, which avoids dividing by zero.
    double h = 0;
    if (d != 0)
        h = mx == p.r ? std::fmod((p.g - p.b) / d + 6, 6) : mx == p.g ? (p.b - p.r) / d + 2 : (p.r - p.g) / d + 4;
    const double s0 = mx == 0 ? 0 : (mx - mn) / mx;
    double s1;
    if (v >= 0) {
        // x is the distance from yellow (h = 1) around the circle: 0 at yellow, 1 at blue (h = 4).
        // The term with 7 handles the wrap, so h = 5.5 is 1.5 sixths away, not 4.5. Blue gets the
        // stronger curve: at full vibrance 0.2 becomes 0.428 there, but 0.284 at yellow. With v =
        // 0, k is 0 and s1 equals s0.
        const double k = 1 - std::sqrt(1 - v), x = std::min(std::fabs(h - 1), std::fabs(h - 7)) / 3;
        s1 = k * ((1 - std::pow(1 - s0, 1.5)) * (1 - x) + (1 - std::pow(1 - s0, 2.5)) * x) + (1 - k) * s0;
    } else {
        const double m = std::sqrt(-v), r = std::sqrt(s0) * (1 - s0);
        s1 = 0.5 * m * ((r * s0 + s0) * (1 - m) + s0 * s0 * (3 - 2 * s0) * m) + s0 * (1 - m);
    }
    const auto clamp = [](double x) { return std::min(1.0, std::max(0.0, x)); };
    double S;
    const double cub1 = s1 * (1 - s1) * (1 - s1);
    if (s >= 0) {
        const double w = weightF(h / 6, 0.4 - 0.09 * s * s, 0.12 - 0.04 * s * s);
        const double lin = clamp(s1 + 2.5 * s * s1 * s1);
        S = clamp((1 - w) * lin + w * ((std::pow(cub1, 1.2) + s1) * s + (1 - s) * s1));
    } else {
        // The cap at 0.995 keeps cub above zero for saturated colours. At s = -1 both terms of S
        // vanish, c by the explicit zero and g through 1 - sqrt(1), so the result is grey.
        const double t = std::min(0.995, std::max(0.0, s1)), cub = t * (1 - t) * (1 - t);
        const double c = std::fabs(s + 1) <= 1e-6 ? 0 : t - t * std::pow(cub, 1 + s);
        const double wp = std::pow(weightF(h / 6, 0.4 * (1 - s * s), 0.1 * (1 - s * s)), 0.99 * t + 0.01);
        const double g = t + t * std::pow(cub, 1 + 0.9 * s);
        S = clamp(g * (1 - std::sqrt(-s)) * (1 - wp) + wp * c);
    }
    // HSV back: the largest component stays, the smallest is V (1 - S), the middle one keeps
    // its place between them.
    const double V = mx, lo = V * (1 - S);
    // Grey has no span to divide by and returns V. Otherwise (0.8, 0.4, 0.2) with S = 0.5 gets lo
    // = 0.4, and the middle component lands at 0.4 + 0.2 / 0.6 * 0.4 = 0.533, which keeps the hue.
    const auto place = [&](double x) { return d == 0 ? V : lo + (x - mn) / d * (V - lo); };
    return {place(p.r), place(p.g), place(p.b)};
}

} // namespace

TEST(VibranceSaturation, MatchesTheFormulaOverRandomPixels)
{
    std::mt19937 rng(5);
    const auto px = randomPixels(400, 1.0, rng);
    // Pairs of vibrance and saturation: neither, each alone at its extremes and in between, then
    // both with opposite signs, where the result depends on the order of the two stages.
    const double values[][2] = {{0, 0}, {100, 0}, {-100, 0}, {35, 0}, {-60, 0}, {0, 100},
                                {0, -100}, {0, 45}, {0, -30}, {70, -50}, {-20, 80}};
    for (const auto& v : values) {
        Adjustment_VibranceSaturation a;
        a.vibrance = v[0];
        a.saturation = v[1];
        const auto out = applied(a, px, DataStorage::ChannelF32);
        for (size_t i = 0; i < px.size(); ++i) {
            const Rgb want = vibranceFormula(px[i], v[0], v[1]);
            SCOPED_TRACE(testing::Message() << v[0] << "/" << v[1] << " pixel " << px[i].r << "," << px[i].g << ","
                                            << px[i].b);
            EXPECT_NEAR(out[i].r, want.r, 2e-4);
            EXPECT_NEAR(out[i].g, want.g, 2e-4);
            EXPECT_NEAR(out[i].b, want.b, 2e-4);
        }
    }
}

TEST(VibranceSaturation, KnownPoints)
{
    // HSV saturation of a pixel; black counts as 0 instead of dividing by zero.
    const auto saturationOf = [](const Rgb& p) {
        const double mx = std::max({p.r, p.g, p.b});
        return mx == 0 ? 0 : 1 - std::min({p.r, p.g, p.b}) / mx;
    };
    const struct
    {
        double vibrance, saturation;
        Rgb in;
        double wantSaturation;
    } cases[] = {
        {0, -100, {0.8, 0.4, 0.2}, 0},                      // grey with the largest component
        {100, 0, {1.0, 1.0, 0.8}, 1 - std::pow(0.8, 1.5)},  // yellow of saturation 0.2
        {100, 0, {0.8, 0.8, 1.0}, 1 - std::pow(0.8, 2.5)},  // blue of saturation 0.2
        {-100, 0, {1.0, 0.0, 0.0}, 0.5},                    // full red halves
        {55, 70, {0.3, 0.3, 0.3}, 0},                       // grey stays grey
    };
    for (const auto& c : cases) {
        Adjustment_VibranceSaturation a;
        a.vibrance = c.vibrance;
        a.saturation = c.saturation;
        const Rgb out = applied(a, {c.in}, DataStorage::ChannelF32)[0];
        EXPECT_NEAR(saturationOf(out), c.wantSaturation, 1e-4) << c.vibrance << "/" << c.saturation;
        // Only saturation may change: the largest component has to survive every setting.
        EXPECT_NEAR(std::max({out.r, out.g, out.b}), std::max({c.in.r, c.in.g, c.in.b}), 1e-6);
    }
    // Black stays black; 8-bit planes are left alone (they come converted to float).
    Adjustment_VibranceSaturation a;
    a.vibrance = 80;
    const Rgb black = applied(a, {{0, 0, 0}}, DataStorage::ChannelF32)[0];
    // A NaN from dividing by the zero maximum would fail here too, as it equals nothing.
    EXPECT_EQ(black.r + black.g + black.b, 0);
    const Rgb u8 = applied(a, {{200, 100, 50}}, DataStorage::ChannelU8)[0];
    EXPECT_EQ(u8.g, 100);
    // Starts from 8-bit Lab, so both the channels and the type have to be changed for the checks
    // to pass.
    uint32_t ch = 0xE00u;
    int type = DataStorage::ChannelU8;
    DataStorage::ProfilePtr profile;
    a.RequestFormat(ch, type, profile);
    EXPECT_EQ(ch, 0x1Cu);
    EXPECT_EQ(type, DataStorage::ChannelF32);
}
