// The colour balance routine against its equations written here in double precision over 8-bit,
// 16-bit and float RGB, CMYK inks and Lab on planes of several tiles, with and without kept
// luminosity: black and white points, the cosine and quadratic midtone bumps, Lab's weights by
// lightness; the plain channels, the region, two planes against one, the sets left alone, and a
// cancel that leaves processed tiles beside the source's.

#include "engine_test_support.h"
#include "tile_pattern.h"

#include "filters/adjustments/Adjustment_ColorBalance.h"
#include "filters/adjustments/panels/ColorBalanceProcessing.h"
#include "foundation/JobsPool.h"
#include "foundation/ProgressData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

using namespace Orvex;
using namespace Orvex::Document;
using namespace EngineTest;
using namespace TilePattern;
using Orvex::DataStorage::PixelPlane;

namespace {

constexpr int U8 = DataStorage::ChannelU8, U16 = DataStorage::ChannelU16, F32 = DataStorage::ChannelF32;

// A smooth step from 0 to 1 for d in [0, 1], flat at both ends. ramp(d) + ramp(1 - d) is 1, which
// lets neighbouring tonal weights cross over without a gap.
double ramp(double d)
{
    return 3 * d * d - 2 * d * d * d;
}

// The nine percent shifts as fractions, split into shadows, midtones and highlights. The index
// within each array is the axis, so a shift of -40 at position 4 becomes m[1] = -0.4.
struct Offsets
{
    double s[3], m[3], h[3];
};

Offsets offsetsOf(const ColorBalanceParams& p)
{
    Offsets o;
    for (int i = 0; i < 3; ++i) {
        o.s[i] = p.shifts[size_t(i)] / 100.0;
        o.m[i] = p.shifts[size_t(3 + i)] / 100.0;
        o.h[i] = p.shifts[size_t(6 + i)] / 100.0;
    }
    return o;
}

// Passes the parameters on to the helper of the same name, which the qualified call selects. The
// caller must already have divided x by the top value of its type.
double balanced(const ColorBalanceParams& p, int i, double x)
{
    return TilePattern::balanced(p.shifts, p.preserveLuminosity, i, x);
}

// a (k = 1) or b (k = 2) of a Lab pixel, both in [0, 1].
double balancedLab(const ColorBalanceParams& p, int k, double L, double v)
{
    const Offsets o = offsetsOf(p);
    // The three weights add up to 1 at every lightness. At L = 0.325, ws = ramp(0.075 / 0.15) =
    // ramp(0.5) = 0.5 and wm is 0.5 too, while wh is 0. From 0.4 to 0.6 only the midtones count.
    const double ws = L >= 0.4 ? 0 : L > 0.25 ? ramp((0.4 - L) / 0.15) : 1;
    const double wm = L <= 0.25 || L >= 0.75 ? 0
                      : L > 0.6             ? ramp((0.75 - L) / 0.15)
                      : L < 0.4             ? ramp((L - 0.25) / 0.15)
                                            : 1;
    const double wh = L <= 0.6 ? 0 : L < 0.75 ? ramp((L - 0.6) / 0.15) : 1;
    // Each range adds its offset times its bump, a quarter of that, times its weight. The bump
    // depends on the offset as well as on v, so the three offsets cannot be summed first.
    const double d = o.m[k] * quadBump(o.m[k], v) * 0.25 * wm + o.s[k] * quadBump(o.s[k], v) * 0.25 * ws +
                     o.h[k] * quadBump(o.h[k], v) * 0.25 * wh;
    return clamp01(v + d);
}

// Float results stay as they are. Integer ones are rounded half up: 0.5 in 8 bits gives
// floor(127.5 + 0.5) = 128.
double stored(double y, int type)
{
    return type == F32 ? y : std::floor(y * topOf(type) + 0.5);
}

// The expected samples of one pixel of a model (first channel id 2, 5 or 9), in the type's units.
std::vector<double> expected(const ColorBalanceParams& p, int first, const std::vector<double>& in, int type)
{
    const double max = topOf(type);
    // Lab lightness is only clamped and stored back. It steers the weights for a and b, which use
    // axes 1 and 2; axis 0 has no channel here.
    if (first == 9) {
        const double L = in[0] / max;
        return {stored(clamp01(L), type), stored(balancedLab(p, 1, L, in[1] / max), type),
                stored(balancedLab(p, 2, L, in[2] / max), type)};
    }
    std::vector<double> out;
    // Inks are balanced as their complement and turned back afterwards. Rounding comes before the
    // second inversion, and that order shows at halves: a balanced 0.5 is stored as 128 and gives
    // ink 255 - 128 = 127, where rounding last would give 128.
    for (int c = 0; c < 3; ++c)
        out.push_back(first == 5 ? max - stored(balanced(p, c, (max - in[size_t(c)]) / max), type)
                                 : stored(balanced(p, c, in[size_t(c)] / max), type));
    // The fourth ink is not balanced and must come out exactly as it went in.
    if (first == 5)
        out.push_back(in[3]);
    return out;
}

// Integer types get whole numbers, so the value computed here equals the sample held in the plane
// and can serve as the expected input later.
double patternValue(int type, DataStorage::ChannelId id, int x, int y)
{
    const double u = unit(id, x, y);
    return type == F32 ? u : std::round(u * topOf(type));
}

ColorBalanceParams balance(std::array<int, 9> shifts, bool preserve)
{
    ColorBalanceParams p;
    p.shifts = shifts;
    p.preserveLuminosity = preserve;
    return p;
}

// Covers a single shift at the dark or light end, midtones alone, mixtures of all ranges, and all
// zeros, which must act as the identity. The order is fixed: the recorded hashes further down are
// looked up by position in this table.
const std::array<int, 9> kSettings[] = {
    {-100, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 100, 0, 0},    {100, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 60, -40, 20, 0, 0, 0}, {-30, 50, 10, 70, 0, -80, 40, -60, 25}, {0, 0, 0, 0, 0, 0, 0, 0, 0},
    {20, 20, -50, -70, -70, 30, -10, 90, 0}};

// The type is captured by value because the returned function outlives this call. Id 13 gets the
// constant 9 in any type instead of the pattern.
Value pattern(int type)
{
    return [type](DataStorage::ChannelId id, int x, int y) { return id == 13 ? 9.0 : patternValue(type, id, x, y); };
}

// A destination filled with zeros makes samples that the routine did not write stand out from the
// source pattern.
PixelPlane zeros(unsigned mask, int type)
{
    return planeOf(mask, type, kWidth, kHeight, [](DataStorage::ChannelId, int, int) { return 0.0; });
}

} // namespace

// Each model is run with 3 types, 7 settings and both flag values, 42 combinations, reading from
// one plane and writing to another.
TEST(ColorBalanceProcessing, EveryModelAndTypeFollowsTheEquations)
{
    for (const Model& m : kModels)
        for (int type : {U8, U16, F32})
            for (const auto& shifts : kSettings)
                for (bool preserve : {false, true}) {
                    const ColorBalanceParams p = balance(shifts, preserve);
                    SCOPED_TRACE(testing::Message() << "model " << m.first << " type " << type << " preserve "
                                                    << preserve << " shifts " << shifts[0] << "," << shifts[1]
                                                    << "," << shifts[4] << "," << shifts[8]);
                    const Value value = pattern(type);
                    const PixelPlane source = planeOf(m.mask, type, kWidth, kHeight, value);
                    PixelPlane destination = zeros(m.mask, type);
                    ApplyColorBalance(source, destination, p, twoRects(), nullptr);
                    RegionCheck check;
                    // Float samples may differ by 1e-5, integer samples by one step. How often
                    // such a step occurs is bounded separately below.
                    checkRegion(destination, m, value, type == F32 ? 1e-5 : 1.0,
                                [&](const std::vector<double>& in) { return expected(p, m.first, in, type); }, check);
                    if (type == F32)
                        continue;
                    // A step off only where the formula lands next to a half.
                    EXPECT_LE(check.off, check.pixels / 100) << check.off << " of " << check.pixels << " pixels a step off";
                }
}

// The two calls differ only at positions 0, 3 and 6, the cyan-red shift of each range, and in the
// luminosity flag. Lab must give equal samples in its three channels.
TEST(ColorBalanceProcessing, LabIgnoresTheCyanRedAxisAndTheFlag)
{
    const Value value = pattern(U8);
    const PixelPlane source = planeOf(0xE00u, U8, kWidth, kHeight, value);
    PixelPlane plain = zeros(0xE00u, U8), other = zeros(0xE00u, U8);
    ApplyColorBalance(source, plain, balance({0, 30, -40, 0, 60, 20, 0, -70, 50}, false), twoRects(), nullptr);
    ApplyColorBalance(source, other, balance({100, 30, -40, -100, 60, 20, 100, -70, 50}, true), twoRects(), nullptr);
    for (int id : {9, 10, 11})
        EXPECT_EQ(samplesOf(plain, id), samplesOf(other, id)) << id;
}

TEST(ColorBalanceProcessing, OnePlaneEqualsTwoAndOtherSetsAreLeftAlone)
{
    const ColorBalanceParams p = balance({-30, 50, 10, 70, 0, -80, 40, -60, 25}, true);
    // The routine goes in as a callback, so the helper chooses the planes it is run on. The
    // pattern and the last argument must name the same type, here U16.
    expectOnePlaneAsTwo([&](const PixelPlane& source, PixelPlane& destination) {
        ApplyColorBalance(source, destination, p, twoRects(), nullptr);
    }, [](DataStorage::ChannelId id, int x, int y) { return patternValue(U16, id, x, y); }, U16);
}

namespace {

// Cancels itself after a number of steps.
class CancellingProgress : public DataStorage::ProgressData
{
public:
    explicit CancellingProgress(int after) : after_(after) {}
    // Forwards to the counting overload, so both ways of stepping pass through the same lock and
    // limit.
    void step() override { step(1); }
    void step(int n) override
    {
        // Steps may arrive from several worker threads, so the count and the decision to cancel
        // are made under one lock. The tests read steps only after the routine has returned.
        std::lock_guard<std::mutex> lock(mutex_);
        ProgressData::step(n);
        steps += n;
        if (steps >= after_)
            Cancel();
    }
    int steps = 0;

private:
    std::mutex mutex_;
    int after_;
};

} // namespace

TEST(ColorBalanceProcessing, ACancelLeavesProcessedTilesBesideTheSource)
{
    const ColorBalanceParams p = balance({-100, 0, 0, 0, 0, 0, 0, 0, 0}, false);
    const int w = 640, h = 64;
    const Value value = [](DataStorage::ChannelId id, int x, int y) { return patternValue(U8, id, x, y); };
    const PixelPlane source = planeOf(0x1Cu, U8, w, h, value);
    PixelPlane destination = planeOf(0x1Cu, U8, w, h, [](DataStorage::ChannelId, int, int) { return 0.0; });
    // On this thread alone the tiles run in order: the first two are done when the cancel comes.
    const JobsPool::InlineScope oneThread;
    // Two steps cover the first 128 of 640 columns, so a full run would need ten and the cancel
    // falls well before the end.
    CancellingProgress progress(2);
    ApplyColorBalance(source, destination, p, RectRegion(source.rect()), &progress);
    // Exactly two: no tile may be processed or counted after the cancel.
    EXPECT_EQ(progress.steps, 2);
    const auto red = samplesOf(destination, 2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double in = value(2, x, y);
            // Right of column 128 the source's value is expected, not the 0 the destination was
            // filled with. A cancelled run must still leave a complete picture.
            const double want = x < 128 ? stored(balanced(p, 0, in / 255), U8) : in;
            ASSERT_EQ(red[size_t(y * w + x)], want) << x << "," << y;
        }
}

TEST(ColorBalanceProcessing, EightBitBytesAreThoseOfThePreviousRoutine)
{
    // FNV-1a of every colour sample of a 300 x 200 pattern plane after the settings of kSettings
    // (kept luminosity on the odd ones), written by the routine that this one replaced: the
    // tables and the tile walk change no 8-bit sample.
    const uint64_t previous[3][7] = {
        {0x7088f5ef75687d71ull, 0xd63314095d1470f3ull, 0x6d26fca97c55aa46ull, 0x11a8cc1f367694e4ull,
         0xae62dec09babd9d6ull, 0x4d97e662b49d868aull, 0x630bc641104420feull},
        {0x0160e194e2a480ddull, 0xdf80dc9864fcb834ull, 0x8879e674a97ed196ull, 0x619a9c0587524be0ull,
         0xcd35be12881b0987ull, 0x604a3c52b4463d2cull, 0xb958388df5b6d9cfull},
        {0xfabaae3705e0a739ull, 0xfabaae3705e0a739ull, 0xfabaae3705e0a739ull, 0x4f67e62af3c6f935ull,
         0x0f5d63430066642eull, 0xfabaae3705e0a739ull, 0xf3519c536e3ef3aeull}};
    for (size_t m = 0; m < 3; ++m)
        for (size_t setting = 0; setting < 7; ++setting) {
            const Model& model = kModels[m];
            // Goes through the adjustment object and applyOver() instead of calling the routine
            // directly, so the hashes also cover the way from the layer's parameters to the
            // samples.
            Adjustment_ColorBalance a;
            a.params = balance(kSettings[setting], setting % 2 == 1);
            PixelPlane p = planeOf(model.mask, U8, 300, 200, [](DataStorage::ChannelId id, int x, int y) {
                return std::round(unit(id, x, y) * 255);
            });
            applyOver(a, p, model.mask);
            // The hash depends on order: channel by channel, and within a channel in the order
            // samplesOf() returns. Changing either loop, the plane size or the pattern invalidates
            // the recorded values.
            uint64_t h = 0xcbf29ce484222325ull;
            for (int c = 0; c < model.count; ++c)
                for (double v : samplesOf(p, model.first + c)) {
                    // An 8-bit sample fits in one byte, so mixing in the whole value is the same
                    // as FNV-1a over bytes. Wider samples would need splitting.
                    h ^= uint64_t(v);
                    h *= 0x100000001b3ull;
                }
            EXPECT_EQ(h, previous[m][setting]) << "model " << model.first << " setting " << setting;
        }
}

TEST(ColorBalanceProcessing, RectanglesBeyondThePlaneAreCutToIt)
{
    const ColorBalanceParams p = balance({-100, 0, 0, 0, 0, 0, 0, 0, 0}, false);
    const Value value = [](DataStorage::ChannelId id, int x, int y) { return patternValue(U8, id, x, y); };
    PixelPlane plane = planeOf(0x1Cu, U8, kWidth, kHeight, value);
    RectRegion region;
    region.add(IRect(140, 60, 1 << 30, 1 << 30));
    // The four numbers are edges, not a size: this rectangle ends at -10 and misses the plane
    // entirely, while the first starts inside and runs far past it.
    region.add(IRect(-500, -500, -10, -10));
    // The limit is far above any step count reached here, so the object only records progress and
    // never cancels.
    CancellingProgress progress(1 << 30);
    ApplyColorBalance(plane, plane, p, region, &progress);
    // Progress must be closed properly even though most of the region is cut away: no nested level
    // left open, and the value at exactly 1.
    EXPECT_EQ(progress.levelDepth(), 0);
    EXPECT_DOUBLE_EQ(progress.value(), 1.0);
    const auto red = samplesOf(plane, 2);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // The plane is both source and destination, so its original samples are gone by now
            // and the input is computed again from the pattern.
            const double in = value(2, x, y);
            const double want = x >= 140 && y >= 60 ? stored(balanced(p, 0, in / 255), U8) : in;
            ASSERT_EQ(red[size_t(y * kWidth + x)], want) << x << "," << y;
        }
}
