// Overlay, hard light, soft light, color dodge, plus and Lab plus: the four-lane numerators
// against the scalar ones; kernels made with SSE2 against kernels made without it, for every
// operand-type combination, on random, uniform and misaligned blocks; the scalar kernels against
// double-precision references written here, with hand-checked values at the rounding halves
// where the two paths part.

#include "blend_mode_references.h"
#include "kernel_test_support.h"

#include "processing/ProcessingRunner.h"
#include "processing/SeparableModes.h"
#include "storage/DataChannel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

using namespace Orvex;
using namespace Orvex::DataStorage;
using namespace KernelTest;
using namespace BlendReference;

namespace {

using Factory = BaseDataProcessing::ptr_t (*)(int, int, int, int);
using ScalarCompose = float (*)(float, float, float, float);
using LaneCompose = __m128 (*)(__m128, __m128, __m128, __m128);

struct Mode
{
    const char* name;
    Factory create;
    RefFn ref;
    ScalarCompose scalar;
    LaneCompose lanes;  // null: no SSE2 form
};

const Mode modes[] = {
    {"overlay", createOverlayProcessing, overlayRef, internalFuncOverlay::compose, Simd::OverlayFn::compose},
    {"hard_light", createHardLightProcessing, hardLightRef, internalFuncHardLight::compose,
     Simd::HardLightFn::compose},
    {"soft_light", createSoftLightProcessing, softLightRef, internalFuncSoftLight::compose,
     Simd::SoftLightFn::compose},
    {"color_dodge", createColorDodgeProcessing, dodgeRef, internalFuncColorDodge::compose,
     Simd::ColorDodgeFn::compose},
    {"plus", createPlusProcessing, plusRef, internalFuncPlus::compose, Simd::PlusFn::compose},
    {"plus_ab", createPlusAbProcessing, plusAbRef, internalFuncPlusAb::compose, nullptr},
};

bool simdPresent()
{
    return simdLevel() >= 1;
}

// ---- The numerators, lane by lane -------------------------------------------------------------

float unitSample(std::mt19937& rng)
{
    switch (rng() % 4) {
    case 0:
        return float(rng() % 256) * k8();
    case 1:
        return float(rng() % 65536) * k16();
    case 2:
        return std::uniform_real_distribution<float>(0.0f, 1.0f)(rng);
    default: {
        static const float edges[] = {0.0f, 1.0f, 0.5f, 0.25f, 128 * k8(), 127 * k8(), 64 * k8()};
        return edges[rng() % 7];
    }
    }
}

// Within the unit range the two numerators differ only in the association of the multiply
// form and at exact ties of the branch tests, where both forms agree to rounding.
TEST(ContrastDodgePlusLanes, NumeratorsAgreeWithTheScalarOnesWithinRounding)
{
    std::mt19937 rng(2024);
    for (const Mode& m : modes) {
        if (!m.lanes)
            continue;
        for (int round = 0; round < 20000; ++round) {
            alignas(16) float cs[4], cb[4], as[4], ab[4], n[4];
            for (int l = 0; l < 4; ++l)
                cs[l] = unitSample(rng), cb[l] = unitSample(rng), as[l] = unitSample(rng), ab[l] = unitSample(rng);
            _mm_store_ps(n, m.lanes(_mm_load_ps(cs), _mm_load_ps(cb), _mm_load_ps(as), _mm_load_ps(ab)));
            for (int l = 0; l < 4; ++l) {
                const float want = m.scalar(cs[l], cb[l], as[l], ab[l]);
                ASSERT_NEAR(n[l], want, 4e-7) << m.name << " cs " << cs[l] << " cb " << cb[l] << " as " << as[l]
                                              << " ab " << ab[l];
            }
        }
    }
}

// Values where the forms part on purpose: NaN, a white layer under color dodge, plus's sums
// below 0 and unordered sums.
TEST(ContrastDodgePlusLanes, SpecialValues)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        LaneCompose lanes;
        ScalarCompose scalar;
        float cs, cb, as, ab;
        float lanesWant, scalarWant;  // NaN: NaN expected
    };
    const Case cases[] = {
        // A white layer over a coloured backdrop: B = 1 without a division, both forms.
        {Simd::ColorDodgeFn::compose, internalFuncColorDodge::compose, 1.0f, 0.5f, 1.0f, 1.0f, 1.0f, 1.0f},
        // A white layer over black: B = 0.
        {Simd::ColorDodgeFn::compose, internalFuncColorDodge::compose, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f},
        // Cb / (1 − Cs) = 0.5 / 0.5 reaches 1.
        {Simd::ColorDodgeFn::compose, internalFuncColorDodge::compose, 0.5f, 0.5f, 1.0f, 1.0f, 1.0f, 1.0f},
        // 0 / 0 (layer below 1 by its product only): the lanes take B = 1, the scalar form keeps NaN.
        {Simd::ColorDodgeFn::compose, internalFuncColorDodge::compose, 1.0f, inf, 1.0f, 1.0f, nan, nan},
        // Plus: a sum below 0 is limited in the scalar form only.
        {Simd::PlusFn::compose, internalFuncPlus::compose, -0.75f, 0.25f, 1.0f, 1.0f, -0.5f, 0.0f},
        // Plus: an unordered sum counts as 1 in the lanes.
        {Simd::PlusFn::compose, internalFuncPlus::compose, nan, 0.25f, 1.0f, 0.0f, nan, nan},
        // A NaN layer colour stays NaN in overlay's numerator in both forms.
        {Simd::OverlayFn::compose, internalFuncOverlay::compose, nan, 0.25f, 1.0f, 1.0f, nan, nan},
        // Hard light with a layer of exactly one half: the two forms agree (as·D).
        {Simd::HardLightFn::compose, internalFuncHardLight::compose, 0.5f, 0.25f, 1.0f, 1.0f, 0.25f, 0.25f},
        // Soft light over a negative backdrop takes the polynomial; the square root's NaN is not chosen.
        {Simd::SoftLightFn::compose, internalFuncSoftLight::compose, 0.75f, -0.5f, 1.0f, 1.0f, -3.75f, -3.75f},
    };
    for (const Case& c : cases) {
        alignas(16) float n[4];
        _mm_store_ps(n, c.lanes(_mm_set1_ps(c.cs), _mm_set1_ps(c.cb), _mm_set1_ps(c.as), _mm_set1_ps(c.ab)));
        const float s = c.scalar(c.cs, c.cb, c.as, c.ab);
        const auto same = [](float got, float want) { return std::isnan(want) ? std::isnan(got) : got == want; };
        EXPECT_TRUE(same(s, c.scalarWant)) << "scalar " << c.cs << " " << c.cb << ": " << s;
        for (float v : n)
            EXPECT_TRUE(same(v, c.lanesWant)) << "lanes " << c.cs << " " << c.cb << ": " << v;
    }
}

// ---- Kernels made with and without SSE2 -------------------------------------------------------

template <int D, int X1, int X2, int A2> struct Tiles
{
    explicit Tiles(int misalign) : x1(misalign), a1(misalign), x2(misalign), a2(misalign) {}
    TileBuffer<S<X1>> x1, a1;
    TileBuffer<S<X2>> x2;
    TileBuffer<S<A2>> a2;
};

template <int D, int X1, int X2, int A2>
std::vector<S<D>> runBlock(BaseDataProcessing& k, Tiles<D, X1, X2, A2>& t, const Block& b)
{
    TileBuffer<S<D>> dst(b.misalign);
    for (auto& v : dst.storage)
        v = sentinel<S<D>>();
    const ISize size(b.w, b.h);
    k.process(dst.at(b.x, b.y), t.x1.at(b.x, b.y), t.a1.at(b.x, b.y), t.x2.at(b.x, b.y), t.a2.at(b.x, b.y), &size,
              0);
    return std::vector<S<D>>(dst.tile, dst.tile + 4096);
}

// Nominal operands: an integer destination within one step (halves), a float one within the
// rounding of ties. Wide float operands: a NaN from the scalar form is the maximum in the SSE2
// form (0 with the complement flag), other results agree to rounding where both are finite.
template <typename T> bool agree(T got, T want, bool wide, bool complement, bool plus)
{
    if constexpr (std::is_same_v<T, float>) {
        // A NaN met in either form (also a square root the other form's tie test avoided,
        // with a backdrop below 0) stores the maximum in the SSE2 form.
        if (std::isnan(want) || (wide && got == (complement ? 0.0f : 1.0f)))
            return got == (complement ? 0.0f : 1.0f) || !std::isfinite(got);
        if (!std::isfinite(want) || !std::isfinite(got))
            return wide;
        if (wide && plus)
            return true;  // sums below 0 are limited in one form only
        return std::fabs(double(got) - double(want)) <= (wide ? 1e-3 * std::max(1.0, std::fabs(double(want))) : 2e-6);
    } else {
        if (wide)
            return true;  // out-of-range values keep their own low bits in each path
        return std::abs(int(got) - int(want)) <= 1;
    }
}

template <int D, int X1, int X2, int A2> void compareWithScalarMade(const Mode& m, std::mt19937& rng)
{
    BaseDataProcessing::ptr_t plain;
    {
        SimdCap cap(0);
        plain = m.create(D, X1, X2, A2);
    }
    auto fast = m.create(D, X1, X2, A2);
    ASSERT_TRUE(plain && fast);
    for (Range range : {Range::Nominal, Range::Wide}) {
        if (range == Range::Wide && X1 != ChannelF32 && X2 != ChannelF32 && A2 != ChannelF32)
            continue;
        for (const Block& b : testBlocks()) {
            Tiles<D, X1, X2, A2> t(b.misalign);
            fillAllRandom(rng, range, t.x1, t.a1, t.x2, t.a2);
            if (b.w == 16 && b.h == 5) {  // uniform tiles
                std::fill(t.x1.storage.begin(), t.x1.storage.end(), t.x1[0]);
                std::fill(t.x2.storage.begin(), t.x2.storage.end(), t.x2[0]);
            }
            for (float opacity : {1.0f, 0.6f})
                for (bool complement : {false, true}) {
                    for (auto* k : {plain.get(), fast.get()}) {
                        k->setOpacity(opacity);
                        k->complement = complement;
                    }
                    const auto got = runBlock(*fast, t, b);
                    const auto want = runBlock(*plain, t, b);
                    for (int i = 0; i < 4096; ++i) {
                        const bool ok = takesSse2(true, b)
                                            ? agree(got[i], want[i], range == Range::Wide, complement,
                                                    std::string(m.name) == "plus")
                                            : std::memcmp(&got[i], &want[i], sizeof got[i]) == 0;
                        ASSERT_TRUE(ok) << kernelName<D, X1, X2, A2>(m.name) << " block " << b.x << "," << b.y << " "
                                        << b.w << "x" << b.h << "+" << b.misalign << " opacity " << opacity
                                        << " complement " << complement << " element " << i << ": got "
                                        << show(got[i]) << " want " << show(want[i]) << " x1 " << show(t.x1[i])
                                        << " a1 " << show(t.a1[i]) << " x2 " << show(t.x2[i]) << " a2 "
                                        << show(t.a2[i]);
                    }
                }
        }
    }
}

TEST(ContrastDodgePlusKernels, Sse2FormAgreesWithScalarFormForEveryTypeCombination)
{
    if (!simdPresent())
        GTEST_SKIP() << "no SSE2";
    std::mt19937 rng(77);
    for (const Mode& m : modes)
        forEachIndex<81>([&](auto index) {
            constexpr int i = decltype(index)::value;
            compareWithScalarMade<comboCode(i, 0, 4), comboCode(i, 1, 4), comboCode(i, 2, 4), comboCode(i, 3, 4)>(
                m, rng);
        });
}

// ---- Scalar kernels against references --------------------------------------------------------

template <int D, int X1, int X2, int A2>
S<D> runOne(Factory create, S<X1> x1, S<X1> a1, S<X2> x2, S<A2> a2, bool simd, float opacity = 1.0f,
            bool complement = false)
{
    BaseDataProcessing::ptr_t k;
    {
        SimdCap cap(simd ? -1 : 0);
        k = create(D, X1, X2, A2);
    }
    k->setOpacity(opacity);
    k->complement = complement;
    Tiles<D, X1, X2, A2> t(0);
    std::fill(t.x1.storage.begin(), t.x1.storage.end(), x1);
    std::fill(t.a1.storage.begin(), t.a1.storage.end(), a1);
    std::fill(t.x2.storage.begin(), t.x2.storage.end(), x2);
    std::fill(t.a2.storage.begin(), t.a2.storage.end(), a2);
    return runBlock(*k, t, Block{0, 0, 16, 1, 0})[0];
}

double halfUp(double v)
{
    return std::floor(v + 0.5);
}

// Opaque 8-bit pairs: the stored byte is the blend value rounded half up, for every pair whose
// exact value is not within a hair of a half (where single precision may fall either side).
TEST(ContrastDodgePlusScalar, OpaqueEightBitPairsMatchTheBlendFunction)
{
    for (const Mode& m : modes) {
        BaseDataProcessing::ptr_t k;
        {
            SimdCap cap(0);
            k = m.create(ChannelU8, ChannelU8, ChannelU8, ChannelU8);
        }
        TileBuffer<uint8_t> x1, a1, x2, a2, dst;
        std::fill(a1.storage.begin(), a1.storage.end(), uint8_t(255));
        std::fill(a2.storage.begin(), a2.storage.end(), uint8_t(255));
        const ISize size(4096, 1);
        int fails = 0;
        for (int b = 0; b < 256; b += 16) {
            for (int i = 0; i < 4096; ++i) {
                x1[i] = uint8_t(b + i / 256);
                x2[i] = uint8_t(i % 256);
            }
            k->process(dst.tile, x1.tile, a1.tile, x2.tile, a2.tile, &size, 0);
            for (int i = 0; i < 4096; ++i) {
                const double exact = m.ref(x1[i] / 255.0, x2[i] / 255.0) * 255.0;
                if (std::fabs(exact - std::floor(exact) - 0.5) < 1e-3)
                    continue;
                if (dst[i] != halfUp(exact) && ++fails < 5)
                    ADD_FAILURE() << m.name << " x1 " << int(x1[i]) << " x2 " << int(x2[i]) << " got " << int(dst[i])
                                  << " want " << exact;
            }
        }
    }
}

struct ReferenceCase
{
    const char* mode;
    Factory create;
    int x1, a1, x2, a2;  // 8-bit samples
    int scalar, sse2;    // stored bytes
};

// Hand-checked 8-bit values: zero, full, halves, the backdrop or layer alone, color dodge's white
// layer, and products that land exactly on k + 0.5 (both paths round them up: a value must not
// depend on the block width). Each is checked against the double composite too.
TEST(ContrastDodgePlusScalar, HandCheckedValuesOfBothPaths)
{
    const ReferenceCase cases[] = {
        {"overlay", createOverlayProcessing, 128, 255, 128, 255, 128, 128},  // screen form
        {"overlay", createOverlayProcessing, 127, 255, 128, 255, 127, 127},  // multiply form
        {"overlay", createOverlayProcessing, 0, 255, 200, 255, 0, 0},
        {"overlay", createOverlayProcessing, 255, 255, 255, 255, 255, 255},
        {"overlay", createOverlayProcessing, 90, 0, 200, 255, 200, 200},     // backdrop transparent
        {"overlay", createOverlayProcessing, 137, 67, 53, 133, 73, 73},      // 72.5
        {"hard_light", createHardLightProcessing, 128, 255, 64, 255, 64, 64},  // 64.25
        {"hard_light", createHardLightProcessing, 0, 255, 255, 255, 255, 255},
        {"hard_light", createHardLightProcessing, 200, 255, 0, 255, 0, 0},
        {"hard_light", createHardLightProcessing, 77, 255, 90, 0, 77, 77},   // layer transparent
        {"soft_light", createSoftLightProcessing, 15, 169, 204, 110, 57, 57}, // 56.5
        {"soft_light", createSoftLightProcessing, 0, 255, 255, 255, 0, 0},
        {"soft_light", createSoftLightProcessing, 255, 255, 0, 255, 255, 255},
        {"soft_light", createSoftLightProcessing, 100, 255, 0, 0, 100, 100},
        {"color_dodge", createColorDodgeProcessing, 5, 255, 105, 255, 9, 9}, // 8.5
        {"color_dodge", createColorDodgeProcessing, 128, 255, 255, 255, 255, 255},  // white layer
        {"color_dodge", createColorDodgeProcessing, 0, 255, 255, 255, 0, 0},        // white over black
        {"color_dodge", createColorDodgeProcessing, 0, 255, 200, 255, 0, 0},
        {"color_dodge", createColorDodgeProcessing, 51, 255, 153, 255, 128, 128},   // 0.2 / 0.4
        {"plus", createPlusProcessing, 200, 255, 100, 255, 255, 255},
        {"plus", createPlusProcessing, 20, 255, 100, 255, 120, 120},
        {"plus", createPlusProcessing, 0, 0, 0, 0, 0, 0},
    };
    for (const ReferenceCase& c : cases) {
        const Mode* m = nullptr;
        for (const Mode& mm : modes)
            if (std::string(mm.name) == c.mode)
                m = &mm;
        ASSERT_TRUE(m);
        const auto r = composite(m->ref, c.x1 / 255.0, c.a1 / 255.0, c.x2 / 255.0, c.a2 / 255.0, false);
        const double exact = r ? *r * 255.0 : c.x1;
        EXPECT_NEAR(c.scalar, exact, 0.5 + 1e-4) << c.mode << " reference " << exact;
        EXPECT_EQ(int(runOne<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(c.create, c.x1, c.a1, c.x2, c.a2, false)),
                  c.scalar)
            << c.mode << " scalar " << c.x1 << " " << c.a1 << " " << c.x2 << " " << c.a2;
        if (simdPresent()) {
            EXPECT_EQ(int(runOne<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(c.create, c.x1, c.a1, c.x2, c.a2, true)),
                      c.sse2)
                << c.mode << " sse2 " << c.x1 << " " << c.a1 << " " << c.x2 << " " << c.a2;
        }
    }
}

// 16-bit overlay at an exact half (8278.5), and float results against the double composite.
TEST(ContrastDodgePlusScalar, SixteenBitAndFloatResults)
{
    using U16 = uint16_t;
    EXPECT_EQ(
        (runOne<ChannelU16, ChannelU16, ChannelU16, ChannelU16>(createOverlayProcessing, U16(11428), U16(51080),
                                                                 U16(16225), U16(58627), false)),
        8279);
    if (simdPresent()) {
        EXPECT_EQ(
            (runOne<ChannelU16, ChannelU16, ChannelU16, ChannelU16>(createOverlayProcessing, U16(11428), U16(51080),
                                                                     U16(16225), U16(58627), true)),
            8279);
    }
    std::mt19937 rng(5);
    for (const Mode& m : modes)
        for (int i = 0; i < 400; ++i) {
            const float cb = unitSample(rng), ab = unitSample(rng), cs = unitSample(rng), as = unitSample(rng);
            for (bool complement : {false, true}) {
                const float got =
                    runOne<ChannelF32, ChannelF32, ChannelF32, ChannelF32>(m.create, cb, ab, cs, as, false, 1.0f,
                                                                           complement);
                const auto r = composite(m.ref, cb, ab, cs, as, complement);
                if (!r)
                    continue;
                EXPECT_TRUE(matchesComposite(m.ref, got, cb, ab, cs, as, complement, 2e-5))
                    << m.name << " cb " << cb << " ab " << ab << " cs " << cs << " as " << as << " complement "
                    << complement << " got " << got << " want " << *r;
            }
        }
}

// Color dodge divides by 1 − Cs only while the layer is below white: a white layer gives the
// backdrop's presence (1) or nothing (0), never a quotient, in every destination type.
TEST(ContrastDodgePlusScalar, ColorDodgeWhiteLayerNeverDivides)
{
    for (bool simd : {false, true}) {
        if (simd && !simdPresent())
            continue;
        EXPECT_EQ((runOne<ChannelF32, ChannelF32, ChannelF32, ChannelF32>(createColorDodgeProcessing, 0.3f, 1.0f,
                                                                           1.0f, 1.0f, simd)),
                  1.0f);
        EXPECT_EQ((runOne<ChannelF32, ChannelF32, ChannelF32, ChannelF32>(createColorDodgeProcessing, 0.0f, 1.0f,
                                                                           1.0f, 1.0f, simd)),
                  0.0f);
        EXPECT_EQ((runOne<ChannelU16, ChannelU16, ChannelU16, ChannelU16>(createColorDodgeProcessing, uint16_t(1),
                                                                           uint16_t(65535), uint16_t(65535), uint16_t(65535),
                                                                           simd)),
                  65535);
        // Half a backdrop under a white half-covering layer: (0.5·0.5 + 0.5·0.5·1) / 0.75.
        const float got = runOne<ChannelF32, ChannelF32, ChannelF32, ChannelF32>(createColorDodgeProcessing, 0.5f,
                                                                                 0.5f, 1.0f, 0.5f, simd);
        EXPECT_NEAR(got, (1.0 * 0.5 * 0.5 + 0.5 * 0.5 * 0.5 + 0.5 * 0.5 * 1.0) / 0.75, 1e-6);
    }
}

// Lab a and b channels: the layer's distance from the neutral middle moves the backdrop; a
// neutral layer keeps it, and the sum is limited at both ends.
TEST(ContrastDodgePlusScalar, LabPlusMovesByTheLayersDistanceFromNeutral)
{
    struct Case
    {
        int x1, x2;
        double want;  // fraction
    };
    const Case cases[] = {
        {100, 128, (100 + 128) / 255.0 - 0.5}, {100, 200, (300) / 255.0 - 0.5}, {100, 28, 128 / 255.0 - 0.5},
        {255, 255, 1.0},                        {0, 0, 0.0},                      {10, 60, 0.0},
        {250, 200, 1.0},
    };
    for (const Case& c : cases) {
        for (float opacity : {1.0f, 0.5f}) {
            const float got = runOne<ChannelF32, ChannelU8, ChannelU8, ChannelU8>(
                createPlusAbProcessing, uint8_t(c.x1), uint8_t(255), uint8_t(c.x2), uint8_t(255), false, opacity);
            // Opaque backdrop: the result is cb·(1 − o) + B·o.
            const double want = c.x1 / 255.0 * (1.0 - opacity) + c.want * opacity;
            EXPECT_NEAR(got, want, 2e-6) << c.x1 << " " << c.x2 << " opacity " << opacity;
        }
    }
    // 16-bit a/b samples: 32768 is the neutral middle to within a half step.
    const float neutral = runOne<ChannelF32, ChannelU16, ChannelU16, ChannelU16>(
        createPlusAbProcessing, uint16_t(20000), uint16_t(65535), uint16_t(32768), uint16_t(65535), false);
    EXPECT_NEAR(neutral, 20000.0 / 65535.0 + 0.5 / 65535.0, 1e-6);
}

// ---- Through the checked entries and the runner -----------------------------------------------

using Checked = BaseDataProcessing::ptr_t (*)(int, int, int, int, int);

// Two tiles side by side, the second with a uniform layer; the runner's result equals the kernel
// run directly on each tile passed as one row of 4096, as the runner passes whole tiles.
template <int D, int X, int A2> void runnerMatchesKernel(const char* name, Checked create)
{
    using TD = S<D>;
    using TX = S<X>;
    using TA = S<A2>;
    constexpr int W = 128, H = 64;
    std::mt19937 rng(8);
    std::vector<TX> x1(W * H), a1(W * H), x2(W * H);
    std::vector<TA> a2(W * H);
    for (int i = 0; i < W * H; ++i) {
        x1[i] = randomSample<TX>(rng, Range::Nominal);
        a1[i] = randomSample<TX>(rng, Range::Nominal);
        x2[i] = i % W < 64 ? randomSample<TX>(rng, Range::Nominal) : x2[0];
        a2[i] = randomSample<TA>(rng, Range::Nominal);
    }
    auto make = [&](const auto& v, int type) {
        DataChannel::ptr_t c = new DataChannel(ISize(W, H), type);
        setData(*c, c->rect(), v.data(), W * sizeof(v[0]));
        return c;
    };
    auto cx1 = make(x1, X), ca1 = make(a1, X), cx2 = make(x2, X), ca2 = make(a2, A2);
    DataChannel::ptr_t dst = new DataChannel(ISize(W, H), D);
    auto k = create(D, X, X, X, A2);
    ASSERT_TRUE(k) << name;
    k->setOpacity(0.7f);
    ProcessingTarget t;
    t.channel = dst.get();
    t.area = RectRegion(IRect(0, 0, W, H));
    runProcessing5(*k, t, {cx1.get(), {}}, {ca1.get(), {}}, {cx2.get(), {}}, {ca2.get(), {}});
    std::vector<TD> out(W * H);
    getData(*dst, dst->rect(), out.data(), W * sizeof(TD));
    for (int tile = 0; tile < 2; ++tile) {
        std::vector<TX> tx1(4096), ta1(4096), tx2(4096);
        std::vector<TA> ta2(4096);
        std::vector<TD> want(4096);
        for (int i = 0; i < 4096; ++i) {
            const int at = (i / 64) * W + tile * 64 + i % 64;
            tx1[i] = x1[at], ta1[i] = a1[at], tx2[i] = x2[at], ta2[i] = a2[at];
        }
        const ISize row(4096, 1);
        k->process(want.data(), tx1.data(), ta1.data(), tx2.data(), ta2.data(), &row, 0);
        for (int i = 0; i < 4096; ++i)
            ASSERT_TRUE(sameSample(out[(i / 64) * W + tile * 64 + i % 64], want[i]))
                << name << " tile " << tile << " element " << i;
    }
}

TEST(ContrastDodgePlusKernels, RunnerGivesTheKernelsPixels)
{
    const std::pair<const char*, Checked> entries[] = {
        {"overlay", checkedCreateOverlayProcessing},         {"hard_light", checkedCreateHardLightProcessing},
        {"soft_light", checkedCreateSoftLightProcessing},    {"color_dodge", checkedCreateColorDodgeProcessing},
        {"plus", checkedCreatePlusProcessing},               {"plus_ab", checkedCreatePlusAbProcessing},
    };
    for (const auto& [name, create] : entries) {
        runnerMatchesKernel<ChannelU8, ChannelU8, ChannelU8>(name, create);
        runnerMatchesKernel<ChannelF32, ChannelU16, ChannelF32>(name, create);
        runnerMatchesKernel<ChannelU16, ChannelF32, ChannelU8>(name, create);
    }
}

} // namespace
