// The twenty separable blend modes: every mode against a reference composite written here from
// the mode's blend function (double precision, W3C source-over form), for 8-bit, 16-bit, float
// and mixed operand types on random tiles; hand-checked opaque 8-bit values; the transparent
// corners; the complement flag; the tile shortcuts; the factories and checked entries.

#include "blend_mode_references.h"
#include "kernel_test_support.h"

#include "processing/blend/LightDifferenceModes.h"
#include "processing/ProcessingRunner.h"
#include "processing/SeparableModes.h"
#include "simd/SimdLevel.h"
#include "storage/DataChannel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <typeinfo>

using namespace Orvex;
using namespace Orvex::DataStorage;
using namespace KernelTest;

namespace {

using Factory = BaseDataProcessing::ptr_t (*)(int, int, int, int);
using namespace BlendReference;

// One row of the mode table. The factory takes four type codes, in the order destination,
// backdrop, layer colour, layer alpha; the backdrop's colour and alpha share one code. The
// reference is a plain blend function that composite() weighs with the alphas.
struct Mode
{
    const char* name;
    Factory create;
    RefFn ref;
    bool sse2 = false;  // has an SSE2 form
};

// The random-tile, complement, transparent-corner and factory tests loop over this whole table, so
// a mode added here is covered by all of them. The hand-checked values have a table of their own
// and need separate rows.
const Mode modes[] = {
    {"darken", createDarkenProcessing, darkenRef},
    {"lighten", createLightenProcessing, lightenRef},
    {"multiply", createMultiplyProcessing, multiplyRef},
    {"screen", createScreenProcessing, screenRef},
    {"color_burn", createColorBurnProcessing, burnRef},
    {"color_dodge", createColorDodgeProcessing, dodgeRef, true},
    {"linear_burn", createLinearBurnProcessing, linearBurnRef},
    {"plus", createPlusProcessing, plusRef, true},
    {"plus_ab", createPlusAbProcessing, plusAbRef},
    {"overlay", createOverlayProcessing, overlayRef, true},
    {"soft_light", createSoftLightProcessing, softLightRef, true},
    {"hard_light", createHardLightProcessing, hardLightRef, true},
    {"linear_light", createLinearLightProcessing, linearLightRef},
    {"vivid_light", createVividLightProcessing, vividLightRef},
    {"pin_light", createPinLightProcessing, pinLightRef},
    {"hard_mix", createHardMixProcessing, hardMixRef},
    {"difference", createDifferenceProcessing, differenceRef},
    {"exclusion", createExclusionProcessing, exclusionRef},
    {"subtract", createSubtractProcessing, subtractRef},
    {"divide", createDivideProcessing, divideRef},
};

// Maps a sample to the scale the references work in: an integer is divided by its type's full
// value, so 128 in 8 bits becomes 0.50196. A float passes unchanged and is not limited to 0..1.
template <typename T> double unit(T v)
{
    if constexpr (std::is_same_v<T, float>)
        return v;
    else
        return double(v) / double(full<T>());
}

// The wanted value comes in unit scale and unrounded, so an integer may lie one step away: for
// 0.25 in 8 bits, 63.75, both 63 and 64 pass while 62 and 65 fail. The extra 0.0001 absorbs error
// in the comparison itself. A NaN fails the float branch, since every comparison with it is false.
template <typename D> bool near(D got, double want)
{
    if constexpr (std::is_same_v<D, float>)
        return std::fabs(double(got) - want) <= 2e-5;
    else
        return std::fabs(double(got) - want * full<D>()) <= 1.0001;
}

// Accepts a result that matches the reference with the blend function taken at the inputs or at
// inputs moved by a hair: the
// blend functions with steps (hard mix, divide, burn, dodge, the light modes' halves) may fall on
// either side of a step under single-precision rounding.
template <typename D>
bool matches(RefFn f, D got, double cb, double ab, double cs, double as, bool complement)
{
    // The shift is about 0.05 of an 8-bit step but about 13 steps of 16 bits, so it matters most
    // for the finer types. The unshifted pair is tried first, then the other eight combinations of
    // dx and dy.
    const double h = 2e-4;
    for (double dx : {0.0, -h, h})
        for (double dy : {0.0, -h, h}) {
            // An empty reference matches nothing. The caller therefore has to settle elements
            // whose result alpha is 0 before it comes here.
            const auto r = composite(f, cb, ab, cs, as, complement, dx, dy);
            if (r && near(got, *r))
                return true;
        }
    return false;
}

// Runs one mode over one random tile and compares element by element. The template codes must be
// the ones given to the factory, because the kernel gets untyped tiles and the buffers are typed
// from these codes.
template <int D, int X1, int X2, int A2>
void checkRandomTile(const Mode& m, std::mt19937& rng, float opacity, bool complement, int width)
{
    using Dst = S<D>;
    TileBuffer<S<X1>> x1, a1;
    TileBuffer<S<X2>> x2;
    TileBuffer<S<A2>> a2;
    TileBuffer<Dst> dst;
    fillAllRandom(rng, Range::Nominal, x1, a1, x2, a2);
    auto k = m.create(D, X1, X2, A2);
    // A failed ASSERT leaves only this helper, so the caller's loops go on with the next mode or
    // width.
    ASSERT_TRUE(k) << m.name;
    k->setOpacity(opacity);
    k->complement = complement;
    const int height = 64;
    // A width of 4096 means the whole tile as a single row, so its height must be 1. Any other
    // width is a block of 64 rows whose starts lie 64 elements apart.
    const ISize size(width, width == 4096 ? 1 : height);
    k->process(dst.tile, x1.tile, a1.tile, x2.tile, a2.tile, &size, 0);
    // Repeats the kernel's limiting of opacity to 0..1 for the reference. It suits numbers only: a
    // NaN would become 0 here, while the kernel keeps it as NaN.
    const double o = std::min(1.0, std::max(0.0, double(opacity)));
    const int count = width == 4096 ? 4096 : 64 * height;
    for (int i = 0; i < count; ++i) {
        // Columns beyond the block's width are not part of the result and are not compared. At
        // width 37, element 101 is row 1, column 37, and is the first one skipped in that row.
        if (width != 4096 && i % 64 >= width)
            continue;
        // Opacity scales the layer's alpha alone; the backdrop's alpha enters as stored.
        const double as = unit(a2[i]) * o, ab = unit(a1[i]);
        const double cb = unit(x1[i]), cs = unit(x2[i]);
        const Dst got = dst[i];
        bool ok;
        // A float backdrop kept under a transparent result rounds half up on every path (the SSE2
        // forms too: a value must not depend on the block width). With the flag an integer
        // destination gets the backdrop complemented, converted and complemented back; a float one
        // keeps it bit for bit.
        auto kept = [&](Rounding r) {
            // The order matters for halves. A float backdrop of 0.5 is 127.5 in 8 bits and is kept
            // as 128 without the flag; with it, the complement 0.5 rounds to 128 and turns back
            // into 127.
            return complement && !std::is_same_v<Dst, float> ? inv(conv<Dst>(inv(x1[i]), r)) : conv<Dst>(x1[i], r);
        };
        // For alphas in 0..1 this sum is 0 only when both are 0; 0.2 and 0.5 give 0.6. With
        // nothing to divide by, the backdrop itself is the result, so it is compared exactly and
        // not within a tolerance.
        if (as + ab - as * ab == 0.0)
            ok = sameSample(got, kept(Rounding::HalfUp));
        else
            ok = matches(m.ref, got, cb, ab, cs, as, complement);
        if (!ok) {
            // Taken again at the unshifted inputs, just for the message; -1 is printed when there
            // is no reference value.
            const auto r = composite(m.ref, cb, ab, cs, as, complement);
            ADD_FAILURE() << m.name << " <" << D << "," << X1 << "," << X2 << "," << A2 << "> opacity " << opacity
                          << " complement " << complement << " element " << i << ": x1 " << show(x1[i]) << " a1 "
                          << show(a1[i]) << " x2 " << show(x2[i]) << " a2 " << show(a2[i]) << " got " << show(got)
                          << " want " << (r ? *r : -1.0);
            // Stops at the first mismatch, so a broken mode reports one element per tile and not
            // thousands.
            return;
        }
    }
}

// Each type combination gets 160 tiles: 20 modes, 2 opacities, 4 widths. Widths 64 and 4096 are
// multiples of 16, which the SSE2 form takes where the kernel has one; 37 and 1 stay with the
// scalar formula.
template <int D, int X1, int X2, int A2> void checkAllModes(std::mt19937& rng)
{
    for (const Mode& m : modes)
        for (float opacity : {1.0f, 0.6f})
            for (int width : {64, 37, 1, 4096})
                checkRandomTile<D, X1, X2, A2>(m, rng, opacity, false, width);
}

TEST(SeparableModes, EveryModeMatchesReferenceOnRandomTiles)
{
    std::mt19937 rng(4711);
    checkAllModes<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(rng);
    checkAllModes<ChannelU16, ChannelU16, ChannelU16, ChannelU16>(rng);
    checkAllModes<ChannelF32, ChannelF32, ChannelF32, ChannelF32>(rng);
    // From here the operand types differ, so the conversions between sample types are checked
    // along with the formulas.
    checkAllModes<ChannelU8, ChannelU16, ChannelF32, ChannelU8>(rng);
    checkAllModes<ChannelU16, ChannelU8, ChannelF32, ChannelU16>(rng);
    checkAllModes<ChannelF32, ChannelU8, ChannelU16, ChannelF32>(rng);
    checkAllModes<ChannelU8, ChannelF32, ChannelU8, ChannelU16>(rng);
}

TEST(SeparableModes, ComplementReadsAndStoresComplements)
{
    std::mt19937 rng(99);
    for (const Mode& m : modes) {
        // Opacity 0.8 combines the flag with a scaled layer alpha; width 21 in the next call takes
        // the flag through the scalar loop.
        checkRandomTile<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(m, rng, 0.8f, true, 64);
        checkRandomTile<ChannelU16, ChannelU16, ChannelU16, ChannelU8>(m, rng, 1.0f, true, 21);
        checkRandomTile<ChannelF32, ChannelF32, ChannelF32, ChannelF32>(m, rng, 1.0f, true, 64);
    }
}

// Opaque 8-bit operands at opacity 1: the stored value is the blend function itself.
TEST(SeparableModes, HandCheckedOpaqueValues)
{
    struct Case
    {
        Factory create;
        const char* name;
        uint8_t x1, x2, want;
    };
    // Some rows traced in 8-bit steps: linear light 100 + 2·128 − 255 = 101; pin light max(100,
    // 2·200 − 255) = 145 and min(100, 2·20) = 40. Hard mix sits on its threshold: 255 + 0 reaches
    // 255 and gives full, 100 + 100 does not and gives 0. Divide, dodge and burn include their
    // zero divisors.
    const Case cases[] = {
        {createDarkenProcessing, "darken", 100, 50, 50},
        {createLightenProcessing, "lighten", 100, 50, 100},
        {createMultiplyProcessing, "multiply", 128, 128, 64},     // 64.25
        {createMultiplyProcessing, "multiply", 255, 77, 77},
        {createScreenProcessing, "screen", 128, 128, 192},        // 191.75
        {createScreenProcessing, "screen", 0, 77, 77},
        {createDifferenceProcessing, "difference", 200, 50, 150},
        {createDifferenceProcessing, "difference", 50, 200, 150},
        {createSubtractProcessing, "subtract", 200, 50, 150},
        {createSubtractProcessing, "subtract", 50, 200, 0},
        {createPlusProcessing, "plus", 200, 100, 255},
        {createPlusProcessing, "plus", 20, 100, 120},
        {createLinearBurnProcessing, "linear_burn", 200, 100, 45},
        {createLinearBurnProcessing, "linear_burn", 100, 100, 0},
        {createExclusionProcessing, "exclusion", 255, 100, 155},
        {createOverlayProcessing, "overlay", 64, 128, 64},        // 2·64·128/255 = 64.25
        {createOverlayProcessing, "overlay", 255, 0, 255},
        {createHardLightProcessing, "hard_light", 128, 64, 64},
        {createHardLightProcessing, "hard_light", 0, 255, 255},
        {createDivideProcessing, "divide", 100, 200, 128},        // 127.5 rounds up
        {createDivideProcessing, "divide", 200, 100, 255},
        {createDivideProcessing, "divide", 0, 0, 255},
        {createColorDodgeProcessing, "color_dodge", 128, 255, 255},
        {createColorDodgeProcessing, "color_dodge", 0, 200, 0},
        {createColorDodgeProcessing, "color_dodge", 51, 153, 128},  // 0.2 / 0.4
        {createColorBurnProcessing, "color_burn", 255, 0, 255},
        {createColorBurnProcessing, "color_burn", 100, 0, 0},
        {createColorBurnProcessing, "color_burn", 204, 102, 128},   // 1 − 0.2/0.4
        {createLinearLightProcessing, "linear_light", 100, 128, 101},
        {createLinearLightProcessing, "linear_light", 200, 255, 255},
        {createPinLightProcessing, "pin_light", 100, 200, 145},
        {createPinLightProcessing, "pin_light", 100, 20, 40},
        {createHardMixProcessing, "hard_mix", 200, 56, 255},
        {createHardMixProcessing, "hard_mix", 100, 100, 0},
        {createHardMixProcessing, "hard_mix", 255, 0, 255},
        {createVividLightProcessing, "vivid_light", 128, 255, 255},
        {createVividLightProcessing, "vivid_light", 128, 0, 0},
        {createSoftLightProcessing, "soft_light", 128, 0, 64},      // cb² = 64.25
        {createSoftLightProcessing, "soft_light", 77, 255, 140},    // √(77/255)·255 = 140.13
        {createPlusAbProcessing, "plus_ab", 255, 255, 255},
        {createPlusAbProcessing, "plus_ab", 0, 0, 0},
    };
    for (const Case& c : cases) {
        auto k = c.create(ChannelU8, ChannelU8, ChannelU8, ChannelU8);
        uint8_t dst = 0, a = 255;
        const ISize one(1, 1);
        // A block of one element keeps the scalar formula, and the same opaque alpha serves both
        // operands.
        k->process(&dst, &c.x1, &a, &c.x2, &a, &one, 0);
        // The casts make the message print numbers; a uint8_t would be streamed as a character.
        EXPECT_EQ(int(dst), int(c.want)) << c.name << " x1 " << int(c.x1) << " x2 " << int(c.x2);
    }
}

TEST(SeparableModes, FloatResultsAndBounds)
{
    const ISize one(1, 1);
    float dst = 0.0f, one_ = 1.0f;
    float x1 = 0.25f, x2 = 0.75f;
    // The temporary pointer lives until the end of the full statement, so the kernel still exists
    // while process runs. The inputs 0.25 and 0.75 and the result 0.5 are exact in binary, which
    // allows an exact comparison.
    createPlusAbProcessing(ChannelF32, ChannelF32, ChannelF32, ChannelF32)
        ->process(&dst, &x1, &one_, &x2, &one_, &one, 0);
    EXPECT_EQ(dst, 0.5f);
    // The sum 1.5 exceeds the result alpha 1, so the limit decides the value and not the addition.
    x1 = 0.8f, x2 = 0.7f;
    createPlusProcessing(ChannelF32, ChannelF32, ChannelF32, ChannelF32)
        ->process(&dst, &x1, &one_, &x2, &one_, &one, 0);
    EXPECT_EQ(dst, 1.0f);  // n ≥ ar stores exactly 1
    // A transparent result keeps the float backdrop bit for bit, out of range too.
    float zero = 0.0f;
    x1 = -0.5f;
    createMultiplyProcessing(ChannelF32, ChannelF32, ChannelF32, ChannelF32)
        ->process(&dst, &x1, &zero, &x2, &zero, &one, 0);
    // dst held 1 before the call, so this also shows that the backdrop was really written, without
    // being limited to 0..1.
    EXPECT_EQ(dst, -0.5f);
}

// The transparent corners hold exactly for every mode and integer type.
TEST(SeparableModes, TransparentLayerOrBackdrop)
{
    const ISize one(1, 1);
    for (const Mode& m : modes) {
        // With one side transparent, the remaining alpha appears in both numerator and result
        // alpha and cancels. An opacity of 0.01 leaves the smallest values to multiply and divide
        // back, where a rounding slip would show first.
        for (float opacity : {1.0f, 0.5f, 0.01f}) {
            auto k = m.create(ChannelU8, ChannelU8, ChannelU8, ChannelU8);
            k->setOpacity(opacity);
            for (int v1 : {0, 1, 77, 128, 254, 255})
                for (int v2 : {0, 3, 128, 255}) {
                    const uint8_t x1 = uint8_t(v1), x2 = uint8_t(v2), zero = 0, a = 200, fullA = 255;
                    uint8_t d = 0;
                    // Layer alpha 0 leaves the result alpha at 200/255, and the backdrop colour
                    // times that alpha, divided by it, gives the backdrop again whatever x2 is.
                    k->process(&d, &x1, &a, &x2, &zero, &one, 0);
                    EXPECT_EQ(int(d), v1) << m.name << " layer transparent";
                    k->process(&d, &x1, &zero, &x2, &fullA, &one, 0);
                    EXPECT_EQ(int(d), v2) << m.name << " backdrop transparent, opacity " << opacity;
                }
            auto k16 = m.create(ChannelU16, ChannelU16, ChannelU16, ChannelU16);
            k16->setOpacity(opacity);
            const uint16_t x1 = 40000, x2 = 1234, zero = 0, fullA = 65535;
            uint16_t d = 0;
            // The backdrop colour 40000 must leave no trace, and 1234 must survive the scaling by
            // opacity exactly.
            k16->process(&d, &x1, &zero, &x2, &fullA, &one, 0);
            EXPECT_EQ(int(d), 1234) << m.name;
        }
    }
}

TEST(SeparableModes, OpacityAndShortcuts)
{
    // Neighbouring operands have different types where the template allows it, so a mixed-up
    // argument index shows in argumentType. Indexes outside 0..4 answer 0.
    DataProcessing_multiply<ChannelF32, ChannelU8, ChannelU8, ChannelU16, ChannelF32> k;
    EXPECT_EQ(k.opacity, 1.0f);
    EXPECT_EQ(k.clampedOpacity, 1.0f);
    EXPECT_FALSE(k.complement);
    EXPECT_FALSE(k.classifiesEveryTile());
    const int types[] = {ChannelF32, ChannelU8, ChannelU8, ChannelU16, ChannelF32};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(k.argumentType(i), types[i]);
    EXPECT_EQ(k.argumentType(5), 0);
    EXPECT_EQ(k.argumentType(-1), 0);

    const uint8_t u8 = 7;
    const uint16_t u16 = 9;
    const float zero = 0.0f, negZero = -0.0f, half = 0.5f, nan = std::nanf("");
    k.setOpacity(1.5f);
    EXPECT_EQ(k.opacity, 1.5f);
    EXPECT_EQ(k.clampedOpacity, 1.0f);
    // An opacity limited to 0 makes the layer vanish in every tile, so classify answers 1 even
    // when it is given no values at all.
    k.setOpacity(-0.25f);
    EXPECT_EQ(k.clampedOpacity, 0.0f);
    EXPECT_TRUE(k.classifiesEveryTile());
    EXPECT_EQ(k.classify(nullptr, nullptr, nullptr, nullptr), 1);
    k.setOpacity(nan);
    EXPECT_TRUE(std::isnan(k.opacity) && std::isnan(k.clampedOpacity));
    EXPECT_FALSE(k.classifiesEveryTile());
    // The pointers stand for x1, a1, x2 and a2, with null for a value that is not given. The
    // answer is 1 when the layer alpha is zero, -1 when all four values are given, and 0
    // otherwise. A NaN opacity does not count as zero.
    EXPECT_EQ(k.classify(nullptr, nullptr, nullptr, &zero), 1);
    EXPECT_EQ(k.classify(nullptr, nullptr, nullptr, &half), 0);
    k.setOpacity(0.5f);
    // Negative zero compares equal to zero and so counts as a transparent layer; a NaN alpha does
    // not.
    EXPECT_EQ(k.classify(nullptr, nullptr, nullptr, &negZero), 1);
    EXPECT_EQ(k.classify(&u8, &u8, &u16, &nan), -1);
    EXPECT_EQ(k.classify(nullptr, nullptr, nullptr, &nan), 0);
    // The zero test comes before the all-given test: the same four pointers with alpha 0.5 answer
    // -1.
    EXPECT_EQ(k.classify(&u8, &u8, &u16, &zero), 1);
    EXPECT_EQ(k.classify(&u8, &u8, &u16, &half), -1);
    EXPECT_EQ(k.classify(&u8, &u8, &u16, nullptr), 0);
    k.complement = true;
    EXPECT_EQ(k.classify(&u8, nullptr, nullptr, &zero), 1);
}

// Three codes in four positions give 81 combinations; the type of a1 always follows x1.
TEST(SeparableModes, FactoriesMakeEveryInstance)
{
    const int codes[] = {ChannelU8, ChannelU16, ChannelF32};
    for (const Mode& m : modes) {
        std::set<std::string> kinds;
        for (int d : codes)
            for (int x1 : codes)
                for (int x2 : codes)
                    for (int a2 : codes) {
                        auto k = m.create(d, x1, x2, a2);
                        ASSERT_TRUE(k);
                        // The returned pointer is the only owner of the new kernel.
                        EXPECT_EQ(k->refCount(), 1);
                        EXPECT_EQ(k->opacity, 1.0f);
                        EXPECT_FALSE(k->complement);
                        const int want[] = {d, x1, x1, x2, a2};
                        for (int i = 0; i < 5; ++i)
                            EXPECT_EQ(k->argumentType(i), want[i]);
                        // Through a reference to a polymorphic object, typeid yields the dynamic
                        // class. The set reaches 81 names only if no two combinations share one.
                        const auto& kernel = *k;
                        kinds.insert(typeid(kernel).name());
                    }
        EXPECT_EQ(kinds.size(), 81u) << m.name;
    }
    auto k = createColorBurnProcessing(ChannelU16, ChannelU8, ChannelF32, ChannelU16);
    // The extra parentheses keep the preprocessor from splitting the macro argument at the commas
    // of the template list.
    EXPECT_TRUE((dynamic_cast<DataProcessing_color_burn<ChannelU16, ChannelU8, ChannelU8, ChannelF32, ChannelU16>*>(
                     k.get()) != nullptr));
    // An unsupported code in any position yields a null pointer, not an abort. In the checked
    // entry the two zeros agree with each other, so they pass the same-type check and still end in
    // null.
    EXPECT_FALSE(createMultiplyProcessing(ChannelU8, ChannelU8, ChannelU8, ChannelF64));
    EXPECT_FALSE(createMultiplyProcessing(0, ChannelU8, ChannelU16, ChannelF32));
    EXPECT_FALSE(checkedCreateDivideProcessing(ChannelU8, 0, 0, ChannelU8, ChannelU8));
    EXPECT_TRUE(checkedCreateDivideProcessing(ChannelU8, ChannelU16, ChannelU16, ChannelU8, ChannelU8));
}

// EXPECT_DEATH runs its statement in a child process, so the abort does not end the test run, and
// matches the text as a regular expression against the error output. The DeathTest suffix makes
// GoogleTest run this suite first.
TEST(SeparableModesDeathTest, CheckedEntryRefusesDifferentBackdropTypes)
{
    EXPECT_DEATH(checkedCreateColorBurnProcessing(ChannelU8, ChannelU8, ChannelU16, ChannelU8, ChannelU8),
                 "Assert x1 channelType same as a1 channelType");
    EXPECT_DEATH(checkedCreateSoftLightProcessing(ChannelF32, ChannelF32, ChannelU8, ChannelF32, ChannelF32),
                 "Assert x1 channelType same as a1 channelType");
}

TEST(SeparableModesDeathTest, RunnerRefusesMismatchedChannel)
{
    DataChannel::ptr_t d = new DataChannel(ISize(70, 70), ChannelU8);
    DataChannel::ptr_t wrong = new DataChannel(ISize(70, 70), ChannelU16);
    auto k = createScreenProcessing(ChannelU8, ChannelU8, ChannelU8, ChannelU8);
    ProcessingTarget t;
    t.channel = d.get();
    t.area = RectRegion(IRect(0, 0, 70, 70));
    const ProcessingSource s{d.get(), IPoint(0, 0)}, w{wrong.get(), IPoint(0, 0)};
    // Arguments count from the destination as 0, so the third source, x2, is argument3. The
    // parentheses are escaped because the expected text is a regular expression.
    EXPECT_DEATH(runProcessing5(*k, t, s, s, w, s), "Different type of argument3 \\( DataChannel: -2, Function: -1 \\)");
}

// Through the runner: a tile whose layer alpha is uniformly zero keeps the backdrop (also with
// the complement flag), and computed tiles equal the per-element kernel.
TEST(SeparableModes, RunnerUsesShortcuts)
{
    // Two tiles of 64 by 64 side by side: the layer alpha stays 0 throughout the left one and is
    // random in the right one.
    constexpr int W = 128, H = 64;
    std::mt19937 rng(5);
    std::vector<uint8_t> x1(W * H), a1(W * H), x2(W * H), a2(W * H, 0);
    for (int i = 0; i < W * H; ++i) {
        x1[i] = uint8_t(rng());
        a1[i] = uint8_t(rng());
        x2[i] = uint8_t(rng());
        if (i % W >= 64)
            a2[i] = uint8_t(rng());
    }
    auto make = [&](const std::vector<uint8_t>& v) {
        DataChannel::ptr_t c = new DataChannel(ISize(W, H), ChannelU8);
        setData(*c, c->rect(), v.data(), W);
        return c;
    };
    auto cx1 = make(x1), ca1 = make(a1), cx2 = make(x2), ca2 = make(a2);
    DataChannel::ptr_t dst = new DataChannel(ISize(W, H), ChannelU8);
    // A scalar kernel: the per-element calls below always take the scalar form, and the SSE2 form
    // of whole tiles rounds halves the other way.
    SimdCap scalar(0);
    // The cap has to be in force before this line, because a kernel settles on its form when it is
    // made.
    auto k = checkedCreateDifferenceProcessing(ChannelU8, ChannelU8, ChannelU8, ChannelU8, ChannelU8);
    k->setOpacity(0.7f);
    k->complement = true;
    ProcessingTarget t;
    t.channel = dst.get();
    t.area = RectRegion(IRect(0, 0, W, H));
    runProcessing5(*k, t, {cx1.get(), {}}, {ca1.get(), {}}, {cx2.get(), {}}, {ca2.get(), {}});
    std::vector<uint8_t> out(W * H);
    getData(*dst, dst->rect(), out.data(), W);
    const ISize one(1, 1);
    for (int i = 0; i < W * H; ++i) {
        // Starting from the backdrop gives the expected value of the left tile as it stands; in
        // the right tile the same kernel, with the same opacity and flag, overwrites it one
        // element at a time.
        uint8_t want = x1[i];
        if (i % W >= 64)
            k->process(&want, &x1[i], &a1[i], &x2[i], &a2[i], &one, 0);
        ASSERT_EQ(int(out[i]), int(want)) << i;
    }
}

} // namespace
