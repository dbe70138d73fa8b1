// The five-operand interpolation: hand-worked values over the type combinations, every instance
// against the fixed-point formula (written here from the arithmetic tables, not from the
// library) on random blocks with odd widths, and the runner over uniform and varying tiles
// against a model of the uniform-tile answers.

#include "processing/DataProcessing_ipol5.h"
#include "processing/ProcessingRunner.h"
#include "storage/DataChannel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>
#include <vector>

using namespace Orvex;
using namespace Orvex::DataStorage;

namespace {

// The primary template is declared but not defined, so a channel code without a specialisation
// below stops the build instead of picking a wrong sample type.
template <int C> struct Samp;
template <> struct Samp<ChannelU8>
{
    using type = uint8_t;
};
template <> struct Samp<ChannelU16>
{
    using type = uint16_t;
};
template <> struct Samp<ChannelF32>
{
    using type = float;
};
template <int C> using S = typename Samp<C>::type;

// Results are compared bit for bit, so the model has to multiply by these rounded floats; dividing
// by 255 or 65535 can differ in the last bit.
constexpr float kF255 = float(1.0 / 255.0);
constexpr float kF65535 = float(1.0 / 65535.0);

// The step through int32_t gives inputs of -1 and below a defined result: -1.5 truncates to -1 and
// becomes 4294967295. Callers add 0.5 first, so halves round up.
uint32_t truncF(float v) { return uint32_t(int32_t(v)); }

// ---- the formula, step by step from the tables ----

template <typename T> uint64_t fx16(T v)
{
    if constexpr (std::is_same_v<T, uint8_t>) return uint64_t(v) * 257;
    else if constexpr (std::is_same_v<T, uint16_t>) return v;
    else return truncF(v * 65535.0f + 0.5f);
}

template <typename To, typename From> To cvt(From v)
{
    if constexpr (std::is_same_v<To, From>) return v;
    else if constexpr (std::is_same_v<To, uint8_t>) {
        // The quotient steps up only from a remainder of 130: 129 gives 0 and 130 gives 1. 32768
        // gives 32895 / 257 = 127, so a float 0.5 ends as 128 when converted directly but as 127
        // by way of 16 bits.
        if constexpr (std::is_same_v<From, uint16_t>) return uint8_t((uint32_t(v) + 127) / 257);
        else return uint8_t(truncF(v * 255.0f + 0.5f));
    } else if constexpr (std::is_same_v<To, uint16_t>) {
        if constexpr (std::is_same_v<From, uint8_t>) return uint16_t(v * 257u);
        else return uint16_t(truncF(v * 65535.0f + 0.5f));
    } else {
        if constexpr (std::is_same_v<From, uint8_t>) return float(v) * kF255;
        else return float(v) * kF65535;
    }
}

// An 8-bit pair is rounded in 8 bits before it is widened: 200 with alpha 100 gives 20127 / 255 =
// 78, then 78 · 257 = 20046. The cast to uint64_t comes before the multiplication because 65535 ·
// 65535 does not fit the int that two uint16_t operands promote to.
template <typename T> uint64_t pre16(T x, T a)
{
    if constexpr (std::is_same_v<T, uint8_t>) return ((uint64_t(x) * a + 127) / 255) * 257;
    else if constexpr (std::is_same_v<T, uint16_t>) return (uint64_t(x) * a + 32767) / 65535;
    else return truncF(x * a * 65535.0f + 0.5f);
}

// The two alpha types choose the precision: two floats mix as floats, a 16-bit alpha on either
// side gives 16-bit mixing, and the remaining pairs, an 8-bit alpha beside a float included, mix
// in 8 bits. All three branches return the 16-bit scale.
template <typename A1, typename A2> uint64_t alphaA(A1 a1, A2 a2, uint64_t w)
{
    constexpr bool bothF = std::is_same_v<A1, float> && std::is_same_v<A2, float>;
    constexpr bool any16 = std::is_same_v<A1, uint16_t> || std::is_same_v<A2, uint16_t>;
    if constexpr (bothF) {
        const float h = float(w) * kF65535;
        return truncF((((1.0f - h) * a1) + (a2 * h)) * 65535.0f + 0.5f);
    } else if constexpr (any16) {
        const uint64_t b1 = cvt<uint16_t>(a1), b2 = cvt<uint16_t>(a2);
        return (b1 * (65535 - w) + b2 * w + 32767) / 65535;
    } else {
        const uint64_t b1 = cvt<uint8_t>(a1), b2 = cvt<uint8_t>(a2);
        // The weight is narrowed too. Alphas 100 and 255 at w = 32896 give h = 128, then (127 ·
        // 100 + 128 · 255 + 127) / 255 = 178, returned as 178 · 257 = 45746.
        const uint64_t h = (w + 127) / 257;
        return (((255 - h) * b1 + h * b2 + 127) / 255) * 257;
    }
}

template <typename D, typename T1, typename T2, typename TM>
D formula(float opacity, T1 x1, T1 a1, T2 x2, T2 a2, TM m)
{
    // Only an exact zero stops here. A float mask of 1e-6 also rounds to weight 0 but goes on
    // through the tests below.
    if (m == TM(0)) return cvt<D>(x1);
    const uint64_t o = truncF(opacity * 65535.0f + 0.5f);
    const uint64_t w = (fx16(m) * o + 32767) / 65535;
    // Full weight is tested before the alphas, so x2 comes back even where its own alpha is zero.
    if (w == 65535) return cvt<D>(x2);
    // The order of these two tests decides the case of two zero alphas: x1 wins.
    if (a2 == T2(0)) return cvt<D>(x1);
    // This applies at weight 0 as well, where x2 is returned although it has no share in the mix.
    if (a1 == T1(0)) return cvt<D>(x2);
    // The first worked row, traced: premultiplied colours 20046 and 12850 at w = 32896 mix to p =
    // 16434, the alpha is 45746, and 16434 · 65535 / 45746 = 23543 narrows to 92.
    const uint64_t p = (pre16(x1, a1) * (65535 - w) + pre16(x2, a2) * w + 32767) / 65535;
    const uint64_t a = alphaA(a1, a2, w);
    if (a == 0) return cvt<D>(x1); // the kernel's answer where nothing is left to divide by
    // p and a are rounded separately, at times in different precisions, so p can exceed a. Without
    // the limit the quotient would pass 65535 and wrap in the cast.
    const uint16_t r = uint16_t(std::min<uint64_t>(p * 65535 / a, 65535));
    if constexpr (std::is_same_v<D, uint8_t>) return uint8_t((r + 127u) / 257u);
    else if constexpr (std::is_same_v<D, uint16_t>) return r;
    else return float(r) * kF65535;
}

// Comparing bytes tells +0 from -0 and accepts identical NaNs, unlike ==.
template <typename T> bool sameBits(T a, T b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

template <typename T> std::string str(T v)
{
    std::ostringstream s;
    s.precision(9);
    // The unary plus promotes uint8_t to int; without it the stream would print a character.
    s << +v;
    return s.str();
}

template <typename T> T fromUnit(double u)
{
    if constexpr (std::is_same_v<T, float>) return float(u);
    else return T(u * (std::is_same_v<T, uint8_t> ? 255.0 : 65535.0) + 0.5);
}

// Values that hit the shortcuts and the rounding corners, then random ones.
template <typename T> T pick(std::mt19937& rng)
{
    static const double special[] = {0.0, 1.0, 0.5, 1.0 / 255, 254.0 / 255, 1.0 / 65535, 0.25};
    const unsigned r = rng() % 10;
    // About four picks in ten come from the list, because random 16-bit and float samples would
    // hardly ever be exactly zero or full, which the shortcuts need.
    if (r < 4) return fromUnit<T>(special[rng() % 7]);
    if constexpr (std::is_same_v<T, float>) return std::uniform_real_distribution<float>(0.0f, 1.0f)(rng);
    else return T(rng() % (std::is_same_v<T, uint8_t> ? 256u : 65536u));
}

// ---- hand-worked values ----

struct Worked
{
    // c1 is the type of both x1 and a1, c2 of both x2 and a2; a colour and its alpha always share
    // a type.
    int d, c1, c2, m;
    float opacity;
    // Each number is in the scale of its own channel type. The casts in runWorked truncate, so
    // entries for integer channels have to be whole numbers.
    double x1, a1, x2, a2, mask;
    double expected; // in D's own scale
};

// A float result is a whole 16-bit step times kF65535. Mixing 0.8 and 0.2 by half lands on step
// 32767 because the weight, 32768, lies just past the middle and leans towards 0.2.
constexpr float kRes32049 = 32049.0f * kF65535;
constexpr float kRes32767 = 32767.0f * kF65535;

// The row with opacity 0 expects 199 rather than 200 because of the round trip: 200 with alpha 100
// premultiplies to 20046, 20046 · 65535 / 25700 = 51117, and that narrows to 199.
const Worked kWorked[] = {
    {ChannelU8, ChannelU8, ChannelU8, ChannelU8, 1.0f, 200, 100, 50, 255, 128, 92},
    {ChannelU8, ChannelU8, ChannelU8, ChannelU8, 1.0f, 200, 255, 50, 255, 128, 125},
    {ChannelU8, ChannelU8, ChannelU8, ChannelU8, 0.5f, 200, 255, 50, 255, 255, 125},
    {ChannelU8, ChannelU8, ChannelU8, ChannelU8, 0.0f, 200, 100, 50, 255, 255,
     199},  // weight 0, still premultiplied and divided
    {ChannelU8, ChannelU8, ChannelU8, ChannelU8, 0.999f, 200, 100, 50, 255, 255, 50},  // weight 65469
    {ChannelU16, ChannelU16, ChannelU16, ChannelU16, 1.0f, 40000, 65535, 1000, 32768, 32768, 27000},
    {ChannelF32, ChannelF32, ChannelF32, ChannelF32, 1.0f, 0.8, 1.0, 0.2, 1.0, 0.5, kRes32767},
    {ChannelU8, ChannelU8, ChannelU8, ChannelU8, 1.0f, 200, 0, 50, 255, 0, 200},    // zero mask beats zero alpha 1
    {ChannelU8, ChannelU8, ChannelU8, ChannelU8, 0.0f, 200, 0, 50, 255, 255, 50},   // zero alpha 1 beats zero weight
    {ChannelU8, ChannelU8, ChannelU8, ChannelU8, 1.0f, 200, 100, 50, 0, 128, 200},  // zero alpha 2
    // mixed types: the shortcuts convert by the sample tables
    {ChannelU16, ChannelU8, ChannelU8, ChannelU8, 1.0f, 200, 100, 50, 255, 0, 51400},
    {ChannelU8, ChannelU16, ChannelU8, ChannelU8, 1.0f, 40000, 100, 50, 255, 0, 156},
    {ChannelU8, ChannelF32, ChannelU8, ChannelU8, 1.0f, 0.5, 0.5, 50, 255, 0, 128},
    {ChannelF32, ChannelU8, ChannelU8, ChannelU8, 1.0f, 200, 100, 50, 255, 255, double(50.0f * kF255)},
    {ChannelU16, ChannelU8, ChannelF32, ChannelU8, 1.0f, 200, 100, 0.25, 1.0, 255, 16384},
    {ChannelU16, ChannelU8, ChannelU8, ChannelF32, 1.0f, 200, 100, 50, 255, 1.0, 12850},
    // mixed types through the general steps
    {ChannelU8, ChannelU8, ChannelU16, ChannelU8, 1.0f, 200, 255, 12850, 65535, 128, 125},
    {ChannelU16, ChannelU8, ChannelU16, ChannelU8, 1.0f, 200, 255, 12850, 65535, 128, 32049},
    {ChannelF32, ChannelU8, ChannelU16, ChannelU8, 1.0f, 200, 255, 12850, 65535, 128, double(kRes32049)},
    {ChannelU8, ChannelU8, ChannelF32, ChannelU8, 1.0f, 200, 100, 0.2, 1.0, 128,
     92},  // 8-bit alpha work type beside a float
    {ChannelU8, ChannelU8, ChannelF32, ChannelU16, 1.0f, 200, 100, 0.2, 1.0, 32896, 92},
    {ChannelU8, ChannelF32, ChannelU8, ChannelU8, 1.0f, 200.0 / 255, 100.0 / 255, 50, 255, 128, 92},
};

// The row holds its types as run-time numbers while the kernel call needs them at compile time, so
// this is tried for every combination and returns false for all but the matching one.
template <int D, int C1, int C2, int M> bool runWorked(const Worked& c, S<D>& out)
{
    if (c.d != D || c.c1 != C1 || c.c2 != C2 || c.m != M)
        return false;
    auto k = createIpol5Processing(D, C1, C2, M);
    EXPECT_TRUE(k);
    k->setOpacity(c.opacity);
    const S<C1> x1 = S<C1>(c.x1), a1 = S<C1>(c.a1);
    const S<C2> x2 = S<C2>(c.x2), a2 = S<C2>(c.a2);
    const S<M> m = S<M>(c.mask);
    const ISize one(1, 1);
    k->process(&out, &x1, &a1, &x2, &a2, &m, &one, 0);
    // The same row also checks the model, which ties the formula used on the random blocks to
    // numbers worked by hand.
    EXPECT_TRUE(sameBits(out, formula<S<D>>(c.opacity, x1, a1, x2, a2, m))) << "test formula disagrees";
    return true;
}

template <int... Codes> struct CodeList {};
using Codes = CodeList<ChannelU8, ChannelU16, ChannelF32>;

// Calls f.template operator()<D, C1, C2, M>() for all 81 combinations.
template <class F> void forAllCombinations(F&& f)
{
    // Each code travels as an integral_constant, so the generic lambdas can read it back from the
    // argument's type as a constant. D changes slowest and M fastest; BlockChecker's seeds follow
    // this order.
    auto l1 = [&](auto d) {
        auto l2 = [&](auto c1) {
            auto l3 = [&](auto c2) {
                auto l4 = [&](auto m) { f.template operator()<decltype(d)::value, decltype(c1)::value, decltype(c2)::value, decltype(m)::value>(); };
                l4(std::integral_constant<int, ChannelU8>{}), l4(std::integral_constant<int, ChannelU16>{}),
                    l4(std::integral_constant<int, ChannelF32>{});
            };
            l3(std::integral_constant<int, ChannelU8>{}), l3(std::integral_constant<int, ChannelU16>{}),
                l3(std::integral_constant<int, ChannelF32>{});
        };
        l2(std::integral_constant<int, ChannelU8>{}), l2(std::integral_constant<int, ChannelU16>{}),
            l2(std::integral_constant<int, ChannelF32>{});
    };
    l1(std::integral_constant<int, ChannelU8>{}), l1(std::integral_constant<int, ChannelU16>{}),
        l1(std::integral_constant<int, ChannelF32>{});
}

struct WorkedRunner
{
    const Worked& c;
    // Stays false when a row names types that no combination covers; without it such a row would
    // pass unchecked.
    bool found = false;
    template <int D, int C1, int C2, int M> void operator()()
    {
        S<D> out{};
        if (!runWorked<D, C1, C2, M>(c, out))
            return;
        found = true;
        EXPECT_TRUE(sameBits(out, S<D>(c.expected)))
            << "types " << D << C1 << C2 << M << " opacity " << c.opacity << ": got " << str(out) << ", expected "
            << str(S<D>(c.expected));
    }
};

TEST(Ipol5, HandWorkedValues)
{
    for (const Worked& c : kWorked) {
        WorkedRunner r{c};
        forAllCombinations(r);
        EXPECT_TRUE(r.found);
    }
}

// ---- every instance on random blocks ----

struct BlockChecker
{
    unsigned seed = 1;
    template <int D, int C1, int C2, int M> void operator()()
    {
        // Each combination gets its own seed, 1 to 81 in visiting order, so adding or reordering
        // combinations changes the data of those after it.
        std::mt19937 rng(seed++);
        auto k = createIpol5Processing(D, C1, C2, M);
        ASSERT_TRUE(k);
        EXPECT_EQ(k->argumentType(0), D);
        EXPECT_EQ(k->argumentType(1), C1);
        EXPECT_EQ(k->argumentType(2), C1);
        EXPECT_EQ(k->argumentType(3), C2);
        EXPECT_EQ(k->argumentType(4), C2);
        EXPECT_EQ(k->argumentType(5), M);
        EXPECT_EQ(k->argumentType(6), 0);
        EXPECT_EQ(k->argumentType(99), 0);
        EXPECT_EQ(k->opacity, 1.0f);
        // 4096 elements are one block of 64 rows by 64, the row stride that the index arithmetic
        // below relies on.
        std::vector<S<C1>> x1(4096), a1(4096);
        std::vector<S<C2>> x2(4096), a2(4096);
        std::vector<S<M>> m(4096);
        for (int i = 0; i < 4096; ++i)
            x1[i] = pick<S<C1>>(rng), a1[i] = pick<S<C1>>(rng), x2[i] = pick<S<C2>>(rng), a2[i] = pick<S<C2>>(rng),
            m[i] = pick<S<M>>(rng);
        const S<D> sentinel = S<D>(7);
        for (float op : {1.0f, 0.5f, 0.0f, 0.999f, 0.3f}) {
            k->setOpacity(op);
            for (ISize size : {ISize(64, 64), ISize(37, 5), ISize(1, 3), ISize(63, 2)}) {
                // A fresh destination for each size keeps results of a larger block from hiding
                // elements that a smaller one fails to write.
                std::vector<S<D>> dst(4096, sentinel);
                k->process(dst.data(), x1.data(), a1.data(), x2.data(), a2.data(), m.data(), &size, 0);
                for (int i = 0; i < 4096; ++i) {
                    // Elements to the right of and below the block must keep the sentinel, so a
                    // kernel that writes whole vectors past an odd width is caught.
                    const bool inside = (i % 64) < size.width && i / 64 < size.height;
                    const S<D> want = inside ? formula<S<D>>(op, x1[i], a1[i], x2[i], a2[i], m[i]) : sentinel;
                    if (!sameBits(dst[i], want)) {
                        ADD_FAILURE() << "ipol5<" << D << C1 << C2 << M << "> opacity " << op << " block "
                                      << size.width << "x" << size.height << " element " << i << ": x1 "
                                      << str(x1[i]) << " a1 " << str(a1[i]) << " x2 " << str(x2[i]) << " a2 "
                                      << str(a2[i]) << " m " << str(m[i]) << " got " << str(dst[i]) << " want "
                                      << str(want);
                        // Leaves this combination after its first mismatch; the other combinations
                        // still run.
                        return;
                    }
                }
            }
        }
    }
};

TEST(Ipol5, EveryInstanceMatchesTheFormulaOnRandomBlocks)
{
    BlockChecker c;
    forAllCombinations(c);
}

TEST(Ipol5, FactoryRefusesOtherTypeCodes)
{
    for (int bad : {0, ChannelF64, 1, 4, -5})
        for (int slot = 0; slot < 4; ++slot) {
            int t[4] = {ChannelU8, ChannelU16, ChannelF32, ChannelU8};
            // One slot at a time is spoiled while the others stay valid, so a refusal can only
            // come from that slot.
            t[slot] = bad;
            EXPECT_FALSE(createIpol5Processing(t[0], t[1], t[2], t[3])) << bad << " at " << slot;
        }
}

// Alphas too small for the fixed point leave A = 0: no fault, colour 1 comes back.
TEST(Ipol5, VanishingInterpolatedAlphaDoesNotDivideByZero)
{
    auto k = createIpol5Processing(ChannelF32, ChannelF32, ChannelF32, ChannelF32);
    // The alphas are not zero, so no shortcut applies, yet 1e-6 · 65535 + 0.5 truncates to 0 on
    // the 16-bit scale.
    const float x1 = 0.6f, a1 = 1e-6f, x2 = 0.3f, a2 = 1e-6f, m = 0.5f;
    float out = -1.0f;
    const ISize one(1, 1);
    k->process(&out, &x1, &a1, &x2, &a2, &m, &one, 0);
    EXPECT_EQ(out, x1);
}

// ---- classify, and the runner over uniform tiles ----

// classify from the rules, for the all-8-bit member.
int classifyModel(float opacity, const int* u /* x1 a1 x2 a2 m, -1 = not uniform */)
{
    // A result of 1 or 3 names the source to copy, counted from 1; 0 means compute each element,
    // and -1 means all sources are uniform. The tests come in the same order as in formula.
    if (u[4] == 0) return 1;
    if (u[4] == 255 && opacity == 1.0f) return 3;
    if (u[3] == 0) return 1;
    if (u[1] == 0) return 3;
    // With x1 varying, neither the comparison of colours nor a single result for the block is
    // possible.
    if (u[0] < 0) return 0;
    if (u[2] >= 0 && u[2] == u[0]) return 1;
    // x1 is known to be uniform by now, so the other four decide.
    if (u[1] >= 0 && u[2] >= 0 && u[3] >= 0 && u[4] >= 0) return -1;
    return 0;
}

TEST(Ipol5, ClassifyFollowsTheUniformTileRules)
{
    auto k = createIpol5Processing(ChannelU8, ChannelU8, ChannelU8, ChannelU8);
    std::mt19937 rng(5);
    const int choices[] = {-1, 0, 255, 7, 128};
    for (int n = 0; n < 4000; ++n) {
        const float op = (n & 1) ? 1.0f : 0.999f;
        k->setOpacity(op);
        int u[5];
        uint8_t v[5];
        const void* p[5];
        for (int i = 0; i < 5; ++i) {
            u[i] = choices[rng() % 5];
            v[i] = uint8_t(u[i]);
            // A null pointer stands for a varying source; the 255 that the cast makes of -1 is
            // never passed on.
            p[i] = u[i] < 0 ? nullptr : &v[i];
        }
        ASSERT_EQ(k->classify(p[0], p[1], p[2], p[3], p[4]), classifyModel(op, u))
            << "x1 " << u[0] << " a1 " << u[1] << " x2 " << u[2] << " a2 " << u[3] << " m " << u[4] << " op " << op;
    }
    // Equal colours after conversion to the destination settle the block without the alphas.
    auto kf = createIpol5Processing(ChannelU8, ChannelF32, ChannelU16, ChannelU8);
    const float fx = 0.5f;        // 128 in 8 bits
    const uint16_t hx = 128 * 257; // 128 in 8 bits
    EXPECT_EQ(kf->classify(&fx, nullptr, &hx, nullptr, nullptr), 1);
    const float nan = std::nanf("");
    auto kff = createIpol5Processing(ChannelF32, ChannelF32, ChannelF32, ChannelF32);
    // NaN differs from itself, so the rule of equal colours must not apply, even with the same NaN
    // on both sides.
    EXPECT_EQ(kff->classify(&nan, nullptr, &nan, nullptr, nullptr), 0);
}

// The runner over 3 x 2 tiles, some uniform, with an odd area: every element follows the
// formula, or the shortcut classify chose for its uniform tile, and nothing outside the area moves.
TEST(Ipol5, RunnerOverUniformAndVaryingTiles)
{
    // With 64-element tiles this gives columns of 64, 64 and 22 and rows of 64 and 36, so the
    // right and bottom tiles are partly filled.
    const ISize size(150, 100);
    std::mt19937 rng(11);
    DataChannel dst(size, ChannelU8), x1(size, ChannelU8), a1(size, ChannelU8), x2(size, ChannelU8),
        a2(size, ChannelU8), m(size, ChannelU8);
    DataChannel* src[5] = {&x1, &a1, &x2, &a2, &m};
    std::vector<std::vector<uint8_t>> v(5, std::vector<uint8_t>(size_t(size.width) * size.height));
    // tile patterns: which sources are uniform in which tile, with which value
    const int uniformValue[6][5] = {{-1, -1, -1, -1, 0},   {-1, -1, -1, -1, 255}, {90, 40, 90, -1, -1},
                                    {90, 40, 60, 200, 77}, {-1, 0, -1, -1, -1},   {-1, -1, -1, -1, -1}};
    for (int s = 0; s < 5; ++s) {
        for (auto& e : v[s])
            e = uint8_t(rng() % 7 == 0 ? (rng() % 2) * 255 : rng() % 256);
        // The random data goes in before fillTile, because writing it afterwards would overwrite
        // the uniform tiles.
        setData(*src[s], src[s]->rect(), v[s].data(), unsigned(size.width));
        for (int t = 0; t < 6; ++t)
            if (uniformValue[t][s] >= 0) {
                const uint8_t u = uint8_t(uniformValue[t][s]);
                src[s]->fillTile(t, &u);
                // The valid part of the tile is clipped to the channel, which keeps the writes to
                // the plain copy inside its 150 x 100 elements.
                const IRect tr = src[s]->validTileRect(t);
                for (int y = tr.top; y < tr.bottom; ++y)
                    for (int x = tr.left; x < tr.right; ++x)
                        v[s][size_t(y) * size.width + x] = u;
            }
    }
    std::vector<uint8_t> before(size_t(size.width) * size.height, 33);
    setData(dst, dst.rect(), before.data(), unsigned(size.width));

    auto k = createIpol5Processing(ChannelU8, ChannelU8, ChannelU8, ChannelU8);
    const IRect area(3, 5, 141, 97);
    for (float op : {1.0f, 0.6f}) {
        k->setOpacity(op);
        ProcessingTarget target;
        target.channel = &dst;
        target.area = RectRegion(area);
        runProcessing6(*k, target, {&x1, {}}, {&a1, {}}, {&x2, {}}, {&a2, {}}, {&m, {}});
        std::vector<uint8_t> out(before.size());
        getData(dst, dst.rect(), out.data(), unsigned(size.width));
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x) {
                const size_t i = size_t(y) * size.width + x;
                uint8_t want = before[i];
                if (area.contains(x, y)) {
                    const int t = (y / 64) * 3 + x / 64;
                    const int c = classifyModel(op, uniformValue[t]);
                    // A block shortcut can differ from the formula: in the tile with a1 = 0 an
                    // element with a2 = 0 would give x1 by the formula, but the block is settled
                    // as x2. That is why the model of classify is asked first.
                    want = c >= 1 ? v[c - 1][i] : formula<uint8_t>(op, v[0][i], v[1][i], v[2][i], v[3][i], v[4][i]);
                }
                ASSERT_EQ(out[i], want) << "(" << x << ", " << y << ") op " << op << " x1 " << +v[0][i] << " a1 "
                                        << +v[1][i] << " x2 " << +v[2][i] << " a2 " << +v[3][i] << " m "
                                        << +v[4][i];
            }
        // Restores the background, so that elements the second opacity fails to write cannot pass
        // with results of the first.
        setData(dst, dst.rect(), before.data(), unsigned(size.width));
    }
}

} // namespace
