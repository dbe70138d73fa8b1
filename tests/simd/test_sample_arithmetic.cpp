// Per-sample conversions and products against formulas written here, over every 8-bit and
// 16-bit value and over floats that wrap, overflow or are not numbers.

#include "simd/SampleArithmetic.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using namespace Orvex::DataStorage;

namespace {

// Lets float results be compared bit for bit, where == would accept -0.0 for 0.0 and reject equal
// NaNs.
uint32_t bitsOf(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

float floatFromBits(uint32_t b)
{
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}

// Truncation toward zero kept modulo 2^bits; NaN and sums outside int32 stand for INT32_MIN,
// whose low bits are all zero.
uint32_t truncWrapped(double sum, uint32_t mask)
{
    // The lower limit is one further out because truncation goes toward zero: -2147483648.5 still
    // becomes -2147483648 and fits. NaN needs its own test, as it fails both comparisons and must
    // not reach the integer cast.
    if (std::isnan(sum) || sum <= -2147483649.0 || sum >= 2147483648.0)
        return 0;
    // Going through int64_t and then unsigned gives two's complement wrapping: -63.25 truncates to
    // -63, and its low byte is 193.
    return uint32_t(int64_t(std::trunc(sum))) & mask;
}

uint32_t floatFormula(float v, float scale, uint32_t mask)
{
    // volatile forces each step into a float, which matters near the int32 limit: 8421505 * 255 =
    // 2147483775 rounds to 2147483648, which is out of range and gives 0, while 8421504 * 255 =
    // 2147483520 is exact and fits.
    volatile float product = v * scale;  // both steps rounded to float
    volatile float sum = product + 0.5f;
    return truncWrapped(sum, mask);
}

// The same rule carried out in double; the constant 0.5 is added after scaling here too.
uint32_t doubleFormula(double v, double scale, uint32_t mask)
{
    return truncWrapped(v * scale + 0.5, mask);
}

// Collects inputs where conversions tend to go wrong: signed zeros, NaNs, infinities, products on
// both sides of the int32 limits, random bit patterns and exact-looking halves.
std::vector<float> awkwardFloats()
{
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> v = {0.0f, -0.0f, 0.5f, 1.0f, 1.5f, 1.01f, -0.001f, -0.1f, -0.25f, -0.7f / 255.0f,
                            inf, -inf, std::numeric_limits<float>::quiet_NaN(), floatFromBits(0xFFC00001u),
                            std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest(),
                            std::numeric_limits<float>::denorm_min(), 1e9f, -1e9f, 8421504.0f, 8421505.0f,
                            2147483520.0f / 255.0f, 2147483904.0f / 255.0f, -2147483648.0f / 255.0f,
                            -2147483904.0f / 255.0f, 32768.5f, -32768.5f};
    // A fixed seed, so a failing value turns up again in the next run.
    std::mt19937 rng(77);
    std::uniform_int_distribution<uint32_t> bits;
    std::uniform_real_distribution<float> unit(-3.0f, 3.0f);
    for (int i = 0; i < 200000; ++i) {
        v.push_back(floatFromBits(bits(rng)));
        v.push_back(unit(rng));
    }
    // Halves between neighbouring output codes. For 16 bits the range covers the whole scale and a
    // stretch beyond both ends; for 8 bits it wraps many times.
    for (int k = -1000; k < 70000; ++k) {
        v.push_back((float(k) + 0.5f) / 255.0f);
        v.push_back((float(k) + 0.5f) / 65535.0f);
    }
    return v;
}

std::string describe(float v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.9g (bits %08" PRIX32 ")", double(v), bitsOf(v));
    return buf;
}

} // namespace

TEST(SampleArithmetic, EveryIntegerSampleConvertsByTheFormulas)
{
    // Given as bits because the results are compared bit for bit; a neighbouring float would fail.
    const float k8 = floatFromBits(0x3B808081u), k16 = floatFromBits(0x37800080u);
    for (int s = 0; s < 256; ++s) {
        const auto u = uint8_t(s);
        ASSERT_EQ(convertSample<uint16_t>(u), s * 257) << s;
        ASSERT_EQ(bitsOf(convertSample<float>(u)), bitsOf(float(s) * k8)) << s;
        // Multiplies by the reciprocal on purpose: dividing by 255.0 may round differently in the
        // last bit.
        ASSERT_EQ(convertSample<double>(u), double(s) * (1.0 / 255.0)) << s;
        ASSERT_EQ(convertSample<uint8_t>(u), u);
        // there and back
        ASSERT_EQ(convertSample<uint8_t>(convertSample<uint16_t>(u)), u) << s;
        // Going through float must bring back the same sample, so the rounding error of the
        // reciprocal has to stay below half a step.
        ASSERT_EQ(convertSample<uint8_t>(convertSample<float>(u)), u) << s;
        ASSERT_EQ(convertSample<uint8_t>(convertSample<double>(u)), u) << s;
    }
    for (int s = 0; s < 65536; ++s) {
        const auto u = uint16_t(s);
        // d is the 8-bit value whose band [257d - 127, 257d + 130) holds s
        const int d = convertSample<uint8_t>(u);
        // The bands meet without overlap, since 257(d + 1) - 127 = 257d + 130, so exactly one d
        // passes for each s.
        ASSERT_TRUE(257 * d - 127 <= s && s < 257 * d + 130) << s << " -> " << d;
        ASSERT_EQ(bitsOf(convertSample<float>(u)), bitsOf(float(s) * k16)) << s;
        ASSERT_EQ(convertSample<double>(u), double(s) * (1.0 / 65535.0)) << s;
        ASSERT_EQ(convertSample<uint16_t>(convertSample<float>(u)), u) << s;
        ASSERT_EQ(convertSample<uint16_t>(convertSample<double>(u)), u) << s;
    }
    // Full scale must give exactly 1.0, although the factors are rounded reciprocals.
    EXPECT_EQ(convertSample<float>(uint8_t(255)), 1.0f);
    EXPECT_EQ(convertSample<float>(uint16_t(65535)), 1.0f);
    EXPECT_EQ(convertSample<double>(uint8_t(255)), 1.0);
    EXPECT_EQ(convertSample<double>(uint16_t(65535)), 1.0);
    EXPECT_EQ(convertSample<uint8_t>(uint16_t(128)), 0);
    EXPECT_EQ(convertSample<uint8_t>(uint16_t(129)), 0);
    EXPECT_EQ(convertSample<uint8_t>(uint16_t(130)), 1);
    EXPECT_EQ(convertSample<uint8_t>(uint16_t(65408)), 255);
}

TEST(SampleArithmetic, FloatsBecomeIntegersByHalfUpTruncationAndWrap)
{
    for (float v : awkwardFloats()) {
        ASSERT_EQ(convertSample<uint8_t>(v), floatFormula(v, 255.0f, 0xFF)) << describe(v);
        ASSERT_EQ(convertSample<uint16_t>(v), floatFormula(v, 65535.0f, 0xFFFF)) << describe(v);
        // The small factor yields doubles that mostly have no exact float, so the double overloads
        // are tested on values of their own.
        const double d = double(v) * 1.0000001;
        ASSERT_EQ(convertSample<uint8_t>(d), doubleFormula(d, 255.0, 0xFF)) << d;
        ASSERT_EQ(convertSample<uint16_t>(d), doubleFormula(d, 65535.0, 0xFFFF)) << d;
        const double widened = convertSample<double>(v), direct = double(v);
        // For NaN it is enough that the result is NaN; every other value must widen exactly,
        // including the sign of zero.
        ASSERT_TRUE(std::isnan(v) ? std::isnan(widened) : std::memcmp(&widened, &direct, 8) == 0) << describe(v);
        ASSERT_EQ(bitsOf(convertSample<float>(d)), bitsOf(float(d))) << d;
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Worked values of the wrap: 1.5 gives 382.5 + 0.5 = 383, less 256 is 127, where the
    // round-to-even form gives 126. For 16 bits, -0.25 gives -16383.75 + 0.5 = -16383.25, which
    // truncates to -16383 and wraps to 49153.
    const struct {
        float v;
        int to8, to16;
    } known[] = {{0.5f, 128, 32768}, {1.0f, 255, 65535}, {1.0f / 255.0f, 1, 257},  {1.5f, 127, 32767},
                 {-0.25f, 193, 49153}, {nan, 0, 0},     {1.01f, 2, 654},          {-0.001f, 0, 65471},
                 {-0.1f, 231, 58983}, {std::numeric_limits<float>::infinity(), 0, 0}, {1e30f, 0, 0}};
    for (const auto& k : known) {
        EXPECT_EQ(convertSample<uint8_t>(k.v), k.to8) << k.v;
        EXPECT_EQ(convertSample<uint16_t>(k.v), k.to16) << k.v;
    }
    EXPECT_EQ(convertSample<uint16_t>(1.0), 65535);
    EXPECT_EQ(convertSample<uint16_t>(0.5), 32768);
    EXPECT_EQ(convertSample<uint8_t>(double(nan)), 0);
}

TEST(SampleArithmetic, RoundEvenConversionMatchesTheConverters)
{
    // nearest, halves to even, 8 bits saturated to int16 first
    auto nearestEven = [](double p) {
        const double f = std::floor(p), frac = p - f;
        return (frac > 0.5 || (frac == 0.5 && std::fmod(f, 2.0) != 0.0)) ? f + 1.0 : f;
    };
    for (float v : awkwardFloats()) {
        for (const auto& [scale, mask] : {std::pair{255.0f, 0xFFu}, std::pair{65535.0f, 0xFFFFu}}) {
            volatile float p = v * scale;
            // Stays INT32_MIN when the product is not finite or its rounded value does not fit
            // int32, so both masks then give 0.
            int64_t t = INT32_MIN;
            if (std::isfinite(p)) {
                const double r = nearestEven(p);
                if (r >= -2147483648.0 && r <= 2147483647.0)
                    t = int64_t(r);
            }
            if (mask == 0xFFu) {
                // The clamp changes results: 128.5 scales to 32767.5 and rounds to 32768, whose
                // low byte is 0, but clamped to 32767 it gives 255. The 16-bit branch wraps
                // without it.
                t = t < -32768 ? -32768 : (t > 32767 ? 32767 : t);
                ASSERT_EQ(convertSampleRoundEven<uint8_t>(v), uint32_t(t) & mask) << describe(v);
            } else {
                ASSERT_EQ(convertSampleRoundEven<uint16_t>(v), uint32_t(t) & mask) << describe(v);
            }
        }
    }
}

// Products are scaled back by the full value, 255 or 65535. Both are odd, so an exact quotient
// never lies on a half and the nearest result is unambiguous.
TEST(SampleArithmetic, ProductsRoundToNearest)
{
    for (uint32_t a = 0; a < 256; ++a)
        for (uint32_t b = 0; b < 256; ++b)
            ASSERT_EQ(mulSamples(uint8_t(a), uint8_t(b)), uint8_t(std::floor((a * b + 127.0) / 255.0))) << a << "x" << b;
    std::mt19937 rng(5);
    std::uniform_int_distribution<uint32_t> u16(0, 65535);
    auto check16 = [](uint32_t a, uint32_t b) {
        return mulSamples(uint16_t(a), uint16_t(b)) == uint16_t((uint64_t(a) * b + 32767) / 65535);
    };
    // All 2^32 pairs would take too long, so each a meets full scale, itself, its complement and
    // one random partner. Full scale must return a unchanged.
    for (uint32_t a = 0; a < 65536; ++a) {
        ASSERT_TRUE(check16(a, 65535) && check16(a, a) && check16(a, 65535 - a) && check16(a, u16(rng))) << a;
    }
    EXPECT_EQ(mulSamples(uint8_t(255), uint8_t(255)), 255);
    // 16384 / 255 is about 64.25, so the nearest result is 64.
    EXPECT_EQ(mulSamples(uint8_t(128), uint8_t(128)), 64);
    EXPECT_EQ(mulSamples(uint8_t(1), uint8_t(1)), 0);
    EXPECT_EQ(mulSamples(uint16_t(65535), uint16_t(65535)), 65535);
    EXPECT_EQ(mulSamples(uint16_t(32768), uint16_t(32768)), 16384);
    EXPECT_EQ(mulSamples(0.5f, 0.25f), 0.125f);

    EXPECT_EQ(invertSample(uint8_t(0)), 255);
    EXPECT_EQ(invertSample(uint8_t(200)), 55);
    EXPECT_EQ(invertSample(uint16_t(1)), 65534);
    EXPECT_EQ(invertSample(0.25f), 0.75f);
    // Negative zero counts as zero, while NaN does not.
    EXPECT_TRUE(isZeroSample(-0.0f));
    EXPECT_FALSE(isZeroSample(std::numeric_limits<float>::quiet_NaN()));
}

TEST(SampleTypes, FixedCodesAndSizes)
{
    // The codes themselves are fixed: callers and stored layouts rely on them.
    static_assert(ChannelU8 == -1 && ChannelU16 == -2 && ChannelF32 == -3 && ChannelF64 == -4);
    static_assert(elementSizeOf(ChannelU8) == 1 && elementSizeOf(ChannelF64) == 8);
    // A positive code is its own element size in bytes, so 7 gives 7. Zero and negative codes
    // outside the four standard ones have size 0.
    static_assert(elementSizeOf(7) == 7 && elementSizeOf(0) == 0 && elementSizeOf(-5) == 0);
    static_assert(isStandardType(ChannelU8) && isStandardType(ChannelF64));
    static_assert(!isStandardType(0) && !isStandardType(-5) && !isStandardType(3));
}

TEST(SampleArithmetic, WorkingTypeRule)
{
    // An integer type wins over float wherever it stands in the list, and of two integer types the
    // wider wins. Float remains when all the types are float.
    static_assert(std::is_same_v<WorkingSampleT<uint8_t, float>, uint8_t>);
    static_assert(std::is_same_v<WorkingSampleT<uint16_t, float>, uint16_t>);
    static_assert(std::is_same_v<WorkingSampleT<uint8_t, uint16_t>, uint16_t>);
    static_assert(std::is_same_v<WorkingSampleT<float, float>, float>);
    static_assert(std::is_same_v<WorkingSampleT<float, uint8_t, float>, uint8_t>);
    // The same rule on run-time type codes, checked at compile time so that it cannot drift from
    // the template form.
    static_assert(workingSampleType({ChannelU8, ChannelF32}) == ChannelU8);
    static_assert(workingSampleType({ChannelU16, ChannelF32}) == ChannelU16);
    static_assert(workingSampleType({ChannelU8, ChannelU16}) == ChannelU16);
    static_assert(workingSampleType({ChannelF32, ChannelF32}) == ChannelF32);
    static_assert(std::is_same_v<SampleOfTypeT<ChannelU16>, uint16_t> && sampleTypeCode<float> == ChannelF32);
    static_assert(fullSample<uint16_t>() == 65535 && fullSample<float>() == 1.0f);
}
