// The whole-colour compositing kernel: hand-checked values for 8-bit, 16-bit and float
// destinations, a double-precision reference of the source-over weighting of backdrop, layer and
// blended colour on random tiles for all destination types, the four HSL blend colours (hue,
// saturation, color, luminosity, computed here by the W3C non-separable formulas) fed through it,
// the tile shortcuts and the factory's refusals.

#include "kernel_test_support.h"

#include "processing/HslBlend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

using namespace Orvex;
using namespace Orvex::DataStorage;
using namespace KernelTest;

namespace {

// Runs a single pixel through a fresh kernel. The backdrop's alpha shares the type of its colour,
// and the blended colour x3 is a float whatever the other types are. The kernel pointer is used
// unchecked, so only combinations the factory accepts may be passed.
template <int D, int X1, int X2, int A2>
S<D> runOne(float opacity, S<X1> x1, S<X1> a1, S<X2> x2, S<A2> a2, float x3)
{
    auto k = createHSLProcessing(D, X1, X2, A2);
    k->setOpacity(opacity);
    S<D> d{};
    const ISize one(1, 1);
    k->process(&d, &x1, &a1, &x2, &a2, &x3, &one, 0);
    return d;
}

TEST(HslBlend, HandCheckedEightBit)
{
    // With an opaque backdrop the result is x1·(1 - as) + x3·as. Here as = 128/255 = 0.502, so
    // 0.502·0.498 + 0.25·0.502 = 0.3755, which is 95.7 of 255 and rounds to 96.
    EXPECT_EQ((runOne<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(1.0f, 128, 255, 64, 128, 0.25f)), 96);
    EXPECT_EQ((runOne<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(0.5f, 10, 255, 200, 255, 0.75f)), 101);
    // Both alphas are partial, so all three colours contribute and the division by the united
    // alpha counts: 0.3949 / 0.7520 = 0.5251, or 133.9 of 255.
    EXPECT_EQ((runOne<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(1.0f, 10, 128, 200, 128, 0.75f)), 134);
    EXPECT_EQ((runOne<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(1.0f, 0, 255, 0, 255, 0.75f)), 191);
    EXPECT_EQ((runOne<ChannelU8, ChannelU8, ChannelU8, ChannelU8>(1.0f, 0, 255, 0, 255, 1.0f)), 255);
    // From here both alphas are 0 and the backdrop is only converted to the destination type:
    // 32896 / 257 = 128, and below it 0.25·255 = 63.75 gives 64.
    EXPECT_EQ((runOne<ChannelU8, ChannelU16, ChannelU8, ChannelU8>(0.3f, 32896, 0, 7, 0, 0.5f)), 128);
    EXPECT_EQ((runOne<ChannelU8, ChannelF32, ChannelU8, ChannelU8>(1.0f, 0.25f, 0.0f, 7, 0, 0.5f)), 64);
}

TEST(HslBlend, HandCheckedSixteenBitAndFloat)
{
    EXPECT_EQ((runOne<ChannelU16, ChannelU8, ChannelU8, ChannelU8>(1.0f, 128, 0, 9, 0, 0.5f)), 32896);
    EXPECT_EQ((runOne<ChannelU16, ChannelF32, ChannelU8, ChannelU8>(1.0f, 0.75f, 0.0f, 9, 0, 0.5f)), 49151);
    EXPECT_EQ((runOne<ChannelU16, ChannelU8, ChannelU8, ChannelU8>(1.0f, 0, 255, 0, 255, 0.25f)), 16384);
    EXPECT_EQ((runOne<ChannelU16, ChannelU8, ChannelU8, ChannelU8>(1.0f, 0, 255, 0, 255, 1.0f)), 65535);
    // Over an empty backdrop the layer's alpha cancels out of the quotient, so the layer colour
    // must come back exactly at each opacity, without an error of one step from the multiplication
    // and division.
    for (float o : {1.0f, 0.1f, 0.5f, 0.9f}) {
        EXPECT_EQ((runOne<ChannelU16, ChannelU16, ChannelU16, ChannelU8>(o, 999, 0, 1234, 200, 0.3f)), 1234);
        EXPECT_EQ((runOne<ChannelU16, ChannelU8, ChannelU8, ChannelU8>(o, 9, 0, 77, 200, 0.3f)), 77 * 257);
    }
    EXPECT_FLOAT_EQ((runOne<ChannelF32, ChannelU8, ChannelU8, ChannelU8>(1.0f, 128, 255, 64, 128, 0.25f)),
                    0.375486404f);
    EXPECT_FLOAT_EQ((runOne<ChannelF32, ChannelU8, ChannelU8, ChannelU8>(0.5f, 10, 255, 200, 255, 0.75f)),
                    0.394607842f);
    // A float result is capped at 1 but has no lower bound: -0.25 passes through, 1.7 becomes 1.
    EXPECT_EQ((runOne<ChannelF32, ChannelU8, ChannelU8, ChannelU8>(1.0f, 0, 255, 0, 255, -0.25f)), -0.25f);
    EXPECT_EQ((runOne<ChannelF32, ChannelU8, ChannelU8, ChannelU8>(1.0f, 0, 255, 0, 255, 1.7f)), 1.0f);
    EXPECT_EQ((runOne<ChannelF32, ChannelU8, ChannelU8, ChannelU8>(1.0f, 1, 0, 0, 0, 0.5f)), kInv255f);
    EXPECT_EQ((runOne<ChannelF32, ChannelF32, ChannelU8, ChannelU8>(1.0f, -0.5f, 0.0f, 0, 0, 0.5f)), -0.5f);
    // A NaN is not swallowed by the cap or the empty-alpha test, whether it comes from the kept
    // backdrop colour or, in the next check, from the backdrop's alpha.
    EXPECT_TRUE(
        std::isnan(runOne<ChannelF32, ChannelF32, ChannelU8, ChannelU8>(1.0f, std::nanf(""), 0.0f, 0, 0, 0.5f)));
    EXPECT_TRUE(std::isnan(
        runOne<ChannelF32, ChannelF32, ChannelF32, ChannelF32>(1.0f, 0.5f, std::nanf(""), 0.2f, 0.5f, 0.5f)));
}

// Puts a sample on the 0 to 1 scale of the reference; floats are taken as they are, including
// values outside that range.
template <typename T> double unit(T v)
{
    if constexpr (std::is_same_v<T, float>)
        return v;
    else
        return double(v) / double(full<T>());
}

// f(destination, x1, x2, a2) for type combinations covering every type in every place.
template <class F> void forEachCombination(F&& f)
{
    using U8 = std::integral_constant<int, ChannelU8>;
    using U16 = std::integral_constant<int, ChannelU16>;
    using F32 = std::integral_constant<int, ChannelF32>;
    // The codes travel as types, not as int values, because the callbacks need them as template
    // arguments and read them back with decltype.
    f(U8{}, U8{}, U8{}, U8{});
    f(U8{}, U16{}, F32{}, U8{});
    f(U16{}, U16{}, U16{}, U16{});
    f(U16{}, F32{}, U8{}, U16{});
    f(F32{}, F32{}, F32{}, F32{});
    f(F32{}, U8{}, U16{}, F32{});
}

// Random source tiles of one type combination, run through a kernel made for them.
template <int X1, int X2, int A2> struct HslSources
{
    // The generator is taken by reference and moves on, so each combination and opacity gets
    // different data while the fixed seed keeps a failure repeatable.
    HslSources(std::mt19937& rng, Range range) { fillAllRandom(rng, range, x1, a1, x2, a2, x3); }
    template <typename Dst> void run(int d, TileBuffer<Dst>& dst, float opacity, const ISize& size)
    {
        // d is a run-time code and Dst a compile-time type. The caller must make them agree, since
        // process receives a bare pointer.
        auto k = checkedCreateHSLProcessing(d, X1, X1, X2, A2, ChannelF32);
        ASSERT_TRUE(k);
        k->setOpacity(opacity);
        k->process(dst.tile, x1.tile, a1.tile, x2.tile, a2.tile, x3.tile, &size, 0);
    }
    // The tests unpack this struct with structured bindings, which go by position. Changing the
    // order of these members, or adding one, means changing those bindings too.
    TileBuffer<S<X1>> x1, a1;
    TileBuffer<S<X2>> x2;
    TileBuffer<S<A2>> a2;
    TileBuffer<float> x3;
};

template <int D, int X1, int X2, int A2> void checkRandom(std::mt19937& rng, float opacity)
{
    using Dst = S<D>;
    HslSources<X1, X2, A2> src(rng, Range::Nominal);
    auto& [x1, a1, x2, a2, x3] = src;
    TileBuffer<Dst> dst;
    // Marks the whole tile, so that a write outside the requested area shows up.
    for (int i = 0; i < 4096; ++i)
        dst[i] = sentinel<Dst>();
    // The area is smaller than the 64 by 64 tile in both directions, and 45 is not a multiple of
    // four. Element i lies in column i % 64 and row i / 64, so 45 is the first element that must
    // stay untouched and all of row 63, from 4032 on, must too.
    src.run(D, dst, opacity, ISize(45, 63));
    for (int i = 0; i < 4096; ++i) {
        if (i % 64 >= 45 || i / 64 >= 63) {
            ASSERT_TRUE(sameSample(dst[i], sentinel<Dst>())) << "written outside at " << i;
            continue;
        }
        // Opacity scales the layer's alpha only.
        const double as = unit(a2[i]) * opacity, ab = unit(a1[i]);
        const double ar = as + ab - as * ab;
        if (ar == 0.0) {
            ASSERT_TRUE(sameSample(dst[i], conv<Dst>(x1[i], Rounding::HalfUp))) << i;
            continue;
        }
        // The weights are layer alone, backdrop alone and both overlapping. They add up to ar, so
        // dividing by it gives a true weighted mean of the three colours.
        const double co = unit(x2[i]) * as * (1 - ab) + unit(x1[i]) * ab * (1 - as) + double(x3[i]) * ab * as;
        const double want = std::min(1.0, co / ar);
        // The reference is not rounded to the destination's steps, so integer types are allowed
        // one step and a hair more.
        const double tol = std::is_same_v<Dst, float> ? 2e-5 : 1.0001 / double(full<Dst>());
        ASSERT_NEAR(unit(dst[i]), want, tol) << "<" << D << "," << X1 << "," << X2 << "," << A2 << "> element " << i
                                             << " x1 " << show(x1[i]) << " a1 " << show(a1[i]) << " x2 "
                                             << show(x2[i]) << " a2 " << show(a2[i]) << " x3 " << x3[i];
    }
}

TEST(HslBlend, MatchesReferenceOnRandomTiles)
{
    std::mt19937 rng(31337);
    for (float o : {1.0f, 0.35f})
        forEachCombination([&](auto d, auto x1, auto x2, auto a2) {
            checkRandom<decltype(d)::value, decltype(x1)::value, decltype(x2)::value, decltype(a2)::value>(rng, o);
        });
}

// A kernel made with SSE2 runs whole-width blocks four lanes at a time: every element, on wide
// and odd inputs (NaN, infinities, negative and above-one values, empty alphas) and on both sides
// of the opacity shortcut, is the scalar kernel's bit for bit.
template <int D, int X1, int X2, int A2> void checkSse2AgainstScalar(std::mt19937& rng, float opacity)
{
    using Dst = S<D>;
    HslSources<X1, X2, A2> src(rng, Range::Wide);
    // A stride of 7 puts the empty element in a different lane each time: elements 0, 7, 14 and 21
    // fall in lanes 0, 3, 2 and 1 of their groups of four.
    for (int i = 0; i < 4096; i += 7)
        src.a1[i] = S<X1>(0), src.a2[i] = S<A2>(0);  // ar 0: the backdrop stays
    auto& [x1, a1, x2, a2, x3] = src;
    TileBuffer<Dst> scalar, sse2;
    for (bool simd : {false, true}) {
        // The cap has to be alive when run creates its kernel, because the form is settled at
        // creation. 0 leaves the scalar form and -1 sets no limit. Both passes read the same
        // sources.
        SimdCap cap(simd ? -1 : 0);
        src.run(D, simd ? sse2 : scalar, opacity, ISize(64, 64));
    }
    for (int i = 0; i < 4096; ++i)
        ASSERT_TRUE(sameSample(sse2[i], scalar[i]))
            << "<" << D << "," << X1 << "," << X2 << "," << A2 << "> element " << i << " sse2 " << show(sse2[i])
            << " scalar " << show(scalar[i]) << " x1 " << show(x1[i]) << " a1 " << show(a1[i]) << " x2 "
            << show(x2[i]) << " a2 " << show(a2[i]) << " x3 " << x3[i];
}

TEST(HslBlend, SseFormGivesTheScalarValues)
{
    std::mt19937 rng(4242);
    for (float o : {1.0f, 0.35f})
        forEachCombination([&](auto d, auto x1, auto x2, auto a2) {
            checkSse2AgainstScalar<decltype(d)::value, decltype(x1)::value, decltype(x2)::value,
                                   decltype(a2)::value>(rng, o);
        });
}

// The W3C non-separable blend colours, written here in double precision.
using Rgb = std::array<double, 3>;
// The weights add up to 1, so adding d to all three channels raises the luminosity by exactly d,
// which setLum relies on.
double lum(const Rgb& c) { return 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2]; }
// Pulls an out-of-range colour towards its own grey until it fits, which keeps its luminosity. For
// example (1.2, 0.6, 0.6) has l = 0.78 and becomes (1, 0.686, 0.686), again 0.78. l, n and x are
// taken before the loop because it overwrites the channels. A luminosity between 0 and 1 keeps
// both divisors above zero.
Rgb clipColor(Rgb c)
{
    const double l = lum(c);
    const double n = std::min({c[0], c[1], c[2]}), x = std::max({c[0], c[1], c[2]});
    for (double& v : c) {
        if (n < 0)
            v = l + (v - l) * l / (l - n);
        if (x > 1)
            v = l + (v - l) * (1 - l) / (x - l);
    }
    return c;
}
Rgb setLum(Rgb c, double l)
{
    const double d = l - lum(c);
    for (double& v : c)
        v += d;
    return clipColor(c);
}
double sat(const Rgb& c) { return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]}); }
// Stretches the channels so the smallest is 0 and the largest is s, with the middle one in
// proportion: (0.2, 0.8, 0.5) with s = 0.3 gives (0, 0.3, 0.15).
Rgb setSat(Rgb c, double s)
{
    int mx = 0, mn = 0;
    for (int i = 1; i < 3; ++i) {
        if (c[i] > c[mx]) mx = i;
        if (c[i] < c[mn]) mn = i;
    }
    // The strict comparisons leave both indices at 0 only if all channels are equal. Such a grey
    // has no hue to stretch and would divide by zero.
    if (mx == mn)
        return {0, 0, 0};
    // The three indices add up to 3, so this is the one left over. Its channel must be computed
    // before the other two are overwritten.
    const int md = 3 - mx - mn;
    c[md] = (c[md] - c[mn]) * s / (c[mx] - c[mn]);
    c[mx] = s;
    c[mn] = 0;
    return c;
}

// Each HSL mode's blend colour, composited per channel by the kernel, equals the reference
// composite of that colour.
TEST(HslBlend, FourHslModesThroughTheKernel)
{
    using ModeFn = Rgb (*)(const Rgb& cb, const Rgb& cs);
    // b is the backdrop and s the layer. setLum comes last in each mode, since setSat changes the
    // luminosity as well.
    const std::pair<const char*, ModeFn> hslModes[] = {
        {"hue", [](const Rgb& b, const Rgb& s) { return setLum(setSat(s, sat(b)), lum(b)); }},
        {"saturation", [](const Rgb& b, const Rgb& s) { return setLum(setSat(b, sat(s)), lum(b)); }},
        {"color", [](const Rgb& b, const Rgb& s) { return setLum(s, lum(b)); }},
        {"luminosity", [](const Rgb& b, const Rgb& s) { return setLum(b, lum(s)); }},
    };
    std::mt19937 rng(8);
    for (const auto& [name, fn] : hslModes) {
        for (int dstType : {ChannelU8, ChannelU16, ChannelF32}) {
            auto k = checkedCreateHSLProcessing(dstType, ChannelU8, ChannelU8, ChannelU8, ChannelU8, ChannelF32);
            k->setOpacity(0.8f);
            for (int n = 0; n < 500; ++n) {
                uint8_t b[3], s[3];
                for (int c = 0; c < 3; ++c)
                    b[c] = uint8_t(rng()), s[c] = uint8_t(rng());
                const uint8_t ab = uint8_t(rng()), as = uint8_t(rng());
                const Rgb cb{b[0] / 255.0, b[1] / 255.0, b[2] / 255.0}, cs{s[0] / 255.0, s[1] / 255.0, s[2] / 255.0};
                const Rgb mix = fn(cb, cs);
                for (int c = 0; c < 3; ++c) {
                    // The mode needs all three channels at once, but the kernel sees one channel
                    // per call, so the mixed colour is computed beforehand and handed over as x3.
                    const float x3 = float(mix[c]);
                    const ISize one(1, 1);
                    // double(0.8f) and not 0.8: the reference must use the very value the kernel
                    // was given.
                    const double a2 = as / 255.0 * double(0.8f), a1 = ab / 255.0;
                    const double ar = a2 + a1 - a2 * a1;
                    const double want = ar == 0 ? cb[c]
                                                : std::min(1.0, (cs[c] * a2 * (1 - a1) + cb[c] * a1 * (1 - a2) +
                                                                 mix[c] * a1 * a2) /
                                                                    ar);
                    double got;
                    // process writes through an untyped pointer, so the variable's type has to
                    // match the kernel's destination type.
                    if (dstType == ChannelU8) {
                        uint8_t d;
                        k->process(&d, &b[c], &ab, &s[c], &as, &x3, &one, 0);
                        got = d / 255.0;
                    } else if (dstType == ChannelU16) {
                        uint16_t d;
                        k->process(&d, &b[c], &ab, &s[c], &as, &x3, &one, 0);
                        got = d / 65535.0;
                    } else {
                        float d;
                        k->process(&d, &b[c], &ab, &s[c], &as, &x3, &one, 0);
                        got = d;
                    }
                    const double tol =
                        dstType == ChannelU8 ? 1.0001 / 255 : (dstType == ChannelU16 ? 1.0001 / 65535 : 2e-5);
                    ASSERT_NEAR(got, want, tol) << name << " dst " << dstType << " channel " << c;
                }
            }
        }
    }
}

TEST(HslBlend, ShortcutsAndSize)
{
    DataProcessingHSL<ChannelU8, ChannelU8, ChannelU8, ChannelU8, ChannelF32, ChannelF32> k;
    EXPECT_EQ(k.argumentType(5), ChannelF32);
    EXPECT_EQ(k.argumentType(6), 0);
    const uint8_t zero8 = 0, v8 = 9;
    // Negative zero compares equal to zero and must count as an empty alpha; a comparison of bit
    // patterns would miss it.
    const float zeroF = -0.0f, x3 = 0.5f;
    EXPECT_EQ(k.classify(nullptr, &zero8, nullptr, &zeroF, nullptr), -1);
    // One empty alpha is not enough: with a2 unknown the layer may still cover something.
    EXPECT_EQ(k.classify(nullptr, &zero8, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(k.classify(&v8, &v8, &v8, &x3, &x3), -1);
    // Without a known x3 the block has no single result, even though the other four values are
    // known.
    EXPECT_EQ(k.classify(&v8, &v8, &v8, &x3, nullptr), 0);
    k.setOpacity(0.0f);
    EXPECT_TRUE(k.classifiesEveryTile());
    // At opacity 0 the layer cannot contribute, so the backdrop, argument 1, is the answer with
    // nothing known about the operands.
    EXPECT_EQ(k.classify(nullptr, nullptr, nullptr, nullptr, nullptr), 1);

    // A width or height of 0 writes nothing.
    uint8_t d = 77;
    const uint8_t a = 255;
    k.setOpacity(1.0f);
    for (ISize s : {ISize(0, 5), ISize(5, 0)}) {
        // The operands are single variables, so any element processed beyond the first would also
        // read outside them.
        k.process(&d, &a, &a, &a, &x3, &x3, &s, 0);
        EXPECT_EQ(d, 77);
    }
}

TEST(HslBlend, FactoryRefusals)
{
    EXPECT_FALSE(createHSLProcessing(ChannelU8, ChannelU8, ChannelU8, 5));
    EXPECT_FALSE(createHSLProcessing(4, ChannelU8, ChannelU8, ChannelU8));
    auto k = createHSLProcessing(ChannelU16, ChannelU8, ChannelF32, ChannelU16);
    ASSERT_TRUE(k);
    EXPECT_EQ(k->refCount(), 1);
    // The four codes become six template arguments: the second serves x1 and a1, and ChannelF32 is
    // added for x3. The cast succeeds only for that exact instance, and the extra parentheses keep
    // its commas from splitting the macro's arguments.
    EXPECT_TRUE((dynamic_cast<DataProcessingHSL<ChannelU16, ChannelU8, ChannelU8, ChannelF32, ChannelU16, ChannelF32>*>(
                     k.get()) != nullptr));
}

TEST(HslBlendDeathTest, CheckedEntry)
{
    EXPECT_DEATH(checkedCreateHSLProcessing(ChannelU8, ChannelU8, ChannelU16, ChannelU8, ChannelU8, ChannelU8),
                 "Assert a1 channelType same as x1 channelType");
    // All types agree here, and the call is still refused: x3 has to be ChannelF32, as the calls
    // above pass it for each type of x1.
    EXPECT_DEATH(checkedCreateHSLProcessing(ChannelU8, ChannelU8, ChannelU8, ChannelU8, ChannelU8, ChannelU8),
                 "Assert x3 channelType same as x1 channelType");
}

} // namespace
