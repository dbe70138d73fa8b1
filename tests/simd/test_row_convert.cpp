// The six row converters: their SSE2 form against the portable twin (bit for bit), both against
// formulas written here, on every 8-bit and 16-bit value and on random and special floats, for
// odd lengths with aligned and unaligned rows.

#include "simd/RowConverters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace Orvex::DataStorage;

namespace {

// Copies the bit pattern, so signalling NaNs and exact constants can be written as hex.
float floatFromBits(uint32_t b)
{
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}

uint32_t bitsOf(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// Nearest floats to 1/255 and 1/65535. The oracles multiply by them, as a division could differ in
// the last bit.
const float kK8 = floatFromBits(0x3B808081u);
const float kK16 = floatFromBits(0x37800080u);

// Nearest integer of a finite double, halves to the even neighbour, without the FPU's mode.
double roundHalfEven(double p)
{
    // floor keeps frac in [0, 1) for negative input too: -2.5 gives f = -3 and frac = 0.5, and as
    // -3 is odd the result is -2.
    const double f = std::floor(p);
    const double frac = p - f;
    // fmod keeps the sign of f, so an odd negative f gives -1; comparing with 0 handles both
    // signs.
    if (frac > 0.5 || (frac == 0.5 && std::fmod(f, 2.0) != 0.0))
        return f + 1.0;
    return f;
}

// The processor's float → int32 conversion: nearest-even, and 0x80000000 for NaN, infinities
// and anything int32 cannot hold.
int64_t cvtToInt32(float product)
{
    // Widening a float to double is exact, so the rounding below sees the very product that was
    // computed.
    const double p = product;
    if (!std::isfinite(p))
        return INT32_MIN;
    const double r = roundHalfEven(p);
    // Tested after rounding, since it is the rounded number that has to fit. Both limits are exact
    // in double.
    if (r < -2147483648.0 || r > 2147483647.0)
        return INT32_MIN;
    return int64_t(r);
}

// Steps up at 257d - 127: 129 gives 256 / 257, which floors to 0, and 130 gives 257 / 257 = 1.
uint8_t oracleU16ToU8(uint16_t s) { return uint8_t(std::floor((double(s) + 127.0) / 257.0)); }
uint16_t oracleU8ToU16(uint8_t s) { return uint16_t((s << 8) | s); }
// volatile keeps the operand a real float at run time, so the product is not folded away or taken
// from a wider value.
float oracleU8ToF32(uint8_t s) { volatile float x = float(s); return x * kK8; }
float oracleU16ToF32(uint16_t s) { volatile float x = float(s); return x * kK16; }
// Saturates to int16 first and then keeps the low byte, so moderate overflow wraps while large
// overflow sticks. 1.5 gives 382.5, rounds to the even 382 and wraps to 126; 128.5 gives 32767.5,
// rounds to 32768, is clamped to 32767 and ends as 255.
uint8_t oracleF32ToU8(float s)
{
    volatile float p = s * 255.0f;
    const int64_t t = std::clamp<int64_t>(cvtToInt32(p), -32768, 32767);
    return uint8_t(uint64_t(t) & 0xFF);
}
// Has no int16 clamp, unlike the 8-bit form: 2.0 gives 131070, whose low 16 bits are 65534. NaN
// and products beyond int32 become INT32_MIN, whose low bits are 0.
uint16_t oracleF32ToU16(float s)
{
    volatile float p = s * 65535.0f;
    return uint16_t(uint64_t(cvtToInt32(p)) & 0xFFFF);
}

std::string describe(uint8_t v) { return std::to_string(v); }
std::string describe(uint16_t v) { return std::to_string(v); }
// Nine significant digits identify any finite float; the hex bits also tell NaNs apart.
std::string describe(float v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.9g (bits %08" PRIX32 ")", double(v), bitsOf(v));
    return buf;
}

// Unlike ==, this separates -0.0 from 0.0 and accepts a NaN that matches bit for bit.
template <typename T> bool sameBits(T a, T b) { return std::memcmp(&a, &b, sizeof(T)) == 0; }

// Storage with a 64-byte aligned base; at(k) is k elements past it.
template <typename T> class Buffer {
public:
    // The 64 extra bytes pay for rounding the base up, which costs at most 63. What remains holds
    // n + 32 elements, and those 32 leave room for offsets and for guard elements behind the data.
    explicit Buffer(std::size_t n) : raw_((n + 32) * sizeof(T) + 64)
    {
        auto p = reinterpret_cast<std::uintptr_t>(raw_.data());
        base_ = reinterpret_cast<T*>((p + 63) & ~std::uintptr_t(63));
    }
    T* at(std::size_t k) { return base_ + k; }
    // Fills n + 32 elements from the aligned base; the 64 bytes taken off are the alignment
    // reserve, so the fill ends inside raw_ wherever the base fell.
    void fillSentinel() { std::memset(base_, 0xA5, raw_.size() - 64); }

private:
    std::vector<unsigned char> raw_;
    T* base_;
};

// The value an element has when fillSentinel was the last to write it, used to prove that a
// converter left it alone.
template <typename T> T sentinel()
{
    T v;
    std::memset(&v, 0xA5, sizeof v);
    return v;
}

// Takes count, destination and source, and returns the number of samples converted.
template <typename D, typename S> using Converter = int (*)(int, D*, const S*);

template <typename D, typename S> struct Pair {
    const char* name;
    Converter<D, S> sse2;
    Converter<D, S> scalar;
    D (*oracle)(S);
};

template <typename D, typename S> Pair<D, S> pair(const char* name, D (*oracle)(S))
{
    // Both names are overloaded; the cast picks the overload whose pointers are D* and const S*.
    return {name, static_cast<Converter<D, S>>(&convertRowSSE2), static_cast<Converter<D, S>>(&convertRowScalar),
            oracle};
}

// Runs `inputs` through both forms for many lengths and pointer offsets.
template <typename D, typename S> void checkPair(const Pair<D, S>& p, const std::vector<S>& inputs)
{
    const int total = int(inputs.size());
    // Lengths sit on and around multiples of the 16-sample group. Those above the input size are
    // cut to it below, as happens to 1783 with the 1035 8-bit inputs.
    const int lengths[] = {0, 1, 15, 16, 17, 31, 32, 33, 63, 64, 65, 255, 1783, total - 5, total};
    Buffer<S> src(inputs.size() + 8);
    Buffer<D> a(inputs.size() + 32), b(inputs.size() + 32);
    // Offset 0 is 64-byte aligned. The other source and destination offsets are no multiple of 16
    // bytes for any of the sample types, so they exercise unaligned access.
    for (int srcOff : {0, 1, 3}) {
        std::copy(inputs.begin(), inputs.end(), src.at(srcOff));
        for (int dstOff : {0, 1, 5}) {
            for (int n : lengths) {
                n = std::min(n, total);
                // Refilled before each run; otherwise results of an earlier, longer run would pass
                // for writes past the end.
                a.fillSentinel();
                b.fillSentinel();
                const int ra = p.sse2(n, a.at(dstOff), src.at(srcOff));
                const int rb = p.scalar(n, b.at(dstOff), src.at(srcOff));
                const std::string where = std::string(p.name) + " n=" + std::to_string(n) +
                                          " srcOff=" + std::to_string(srcOff) + " dstOff=" + std::to_string(dstOff);
                // Converters handle whole groups and leave the rest to the caller: n = 33 returns
                // 32 and leaves one sample.
                ASSERT_EQ(ra, n / 16 * 16) << where;
                ASSERT_EQ(rb, ra) << where;
                // Looks 16 elements past n, so a group written too many is caught as well.
                for (int i = 0; i < n + 16; ++i) {
                    const D x = a.at(dstOff)[i], y = b.at(dstOff)[i];
                    // Past the input the index is held at the last sample; from ra on, s serves
                    // the failure message only.
                    const S s = src.at(srcOff)[std::min(i, total - 1)];
                    if (!sameBits(x, y))
                        FAIL() << where << ": element " << i << " input " << describe(s) << " sse2 " << describe(x)
                               << " scalar " << describe(y);
                    // One buffer is enough here, as the comparison above has already shown that
                    // both hold the same bits.
                    if (i >= ra && !sameBits(x, sentinel<D>()))
                        FAIL() << where << ": element " << i << " past the converted groups was written";
                    if (i < ra && !sameBits(x, p.oracle(s)))
                        FAIL() << where << ": element " << i << " input " << describe(s) << " gives " << describe(x)
                               << ", formula " << describe(p.oracle(s));
                }
            }
        }
    }
}

// 37 is odd, so each run of 256 holds every value once. Adding i / 256 shifts the next run;
// without it a value would return to the same lane, 256 being a multiple of 16. Value 0 sits at
// index 0, lane 0, and again at 339, lane 3. The 11 extra elements leave an incomplete group.
std::vector<uint8_t> every8BitValue()
{
    std::vector<uint8_t> v(256 * 4 + 11);
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = uint8_t(i * 37 + i / 256);  // each value at several lane positions
    return v;
}

std::vector<uint16_t> every16BitValue()
{
    // The first 65536 elements fill 4096 whole groups, so every value is really converted; the 13
    // extra ones form a tail.
    std::vector<uint16_t> v(65536 + 13);
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = uint16_t(i * 40503u);  // odd multiplier: a permutation of all 65536 values
    return v;
}

std::vector<float> testFloats()
{
    // The fixed seed repeats the same inputs from run to run, so a failure can be reproduced.
    std::mt19937 rng(20240611);
    const float specials[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 1.5f, 2.0f, 128.5f, -128.5f, 129.0f,
                              std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                              floatFromBits(0x7F800001u), std::numeric_limits<float>::max(),
                              std::numeric_limits<float>::lowest(), std::numeric_limits<float>::denorm_min(),
                              std::numeric_limits<float>::min(), 2147483520.0f / 255.0f, 2147483648.0f / 255.0f,
                              -2147483648.0f / 255.0f, -2147483904.0f / 65535.0f, 1e30f, -1e30f};
    std::vector<float> v(std::begin(specials), std::end(specials));
    // Runs from below 0 to beyond 255, so the 8-bit results wrap on both sides as well as covering
    // the normal range.
    for (int k = -300; k <= 600; ++k) {
        v.push_back(float(k) / 255.0f);
        v.push_back((float(k) + 0.5f) / 255.0f);  // ties of the 8-bit scale
        v.push_back((float(k) + 0.5f) / 65535.0f);
        v.push_back(float(k) * kK8);
    }
    std::uniform_real_distribution<float> unit(-2.0f, 2.0f);
    std::uniform_real_distribution<float> wide(-1e7f, 1e7f);
    std::uniform_int_distribution<uint32_t> bits;
    for (int i = 0; i < 20000; ++i) {
        v.push_back(unit(rng));
        v.push_back(wide(rng));
        v.push_back(floatFromBits(bits(rng)));  // anything, NaNs and infinities included
    }
    // Shuffling mixes NaNs and huge values with ordinary ones inside a group, where a fault in one
    // lane could spoil its neighbours. The special values keep their places at the front.
    std::shuffle(v.begin() + std::size(specials), v.end(), rng);
    return v;
}

} // namespace

TEST(RowConverters, Sse2EqualsScalarAndFormulaOnEvery8BitValue)
{
    const auto in = every8BitValue();
    checkPair(pair<uint16_t, uint8_t>("u8->u16", &oracleU8ToU16), in);
    checkPair(pair<float, uint8_t>("u8->f32", &oracleU8ToF32), in);
}

TEST(RowConverters, Sse2EqualsScalarAndFormulaOnEvery16BitValue)
{
    const auto in = every16BitValue();
    checkPair(pair<uint8_t, uint16_t>("u16->u8", &oracleU16ToU8), in);
    checkPair(pair<float, uint16_t>("u16->f32", &oracleU16ToF32), in);
}

TEST(RowConverters, Sse2EqualsScalarAndFormulaOnRandomAndSpecialFloats)
{
    const auto in = testFloats();
    // The formulas round halves to even, unlike convertSample, which rounds them up.
    checkPair(pair<uint8_t, float>("f32->u8", &oracleF32ToU8), in);
    checkPair(pair<uint16_t, float>("f32->u16", &oracleF32ToU16), in);
}

// Known values, each broadcast over a whole group, through both forms on both paths.
template <typename D, typename S> void expectValue(const char* name, S in, D want)
{
    Buffer<S> src(40);
    Buffer<D> dst(40);
    for (int off : {0, 1}) {
        // All 16 lanes get the same input, so a result that depends on the lane shows up at once.
        std::fill(src.at(off), src.at(off) + 16, in);
        for (auto conv : {static_cast<Converter<D, S>>(&convertRowSSE2), static_cast<Converter<D, S>>(&convertRowScalar)}) {
            dst.fillSentinel();
            ASSERT_EQ(conv(16, dst.at(off), src.at(off)), 16);
            for (int i = 0; i < 16; ++i)
                ASSERT_TRUE(sameBits(dst.at(off)[i], want))
                    << name << " of " << describe(in) << " gives " << describe(dst.at(off)[i]) << ", want "
                    << describe(want) << " (lane " << i << ", offset " << off << ")";
        }
    }
}

TEST(RowConverters, KnownValues)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Neighbours on either side of a step: 386 + 127 = 513 is just short of 2 * 257, so it gives
    // 1, and 387 gives 2.
    for (auto [s, d] : std::initializer_list<std::pair<uint16_t, uint8_t>>{
             {0, 0}, {128, 0}, {129, 0}, {130, 1}, {386, 1}, {387, 2}, {32768, 127}, {32769, 128},
             {65407, 254}, {65408, 255}, {65535, 255}})
        expectValue<uint8_t, uint16_t>("u16->u8", s, d);
    // Ties go to the even neighbour: 0.5 / 255 gives 0 but 1.5 / 255 gives 2. A small negative
    // wraps, so -1 / 255 gives 255.
    for (auto [s, d] : std::initializer_list<std::pair<float, uint8_t>>{
             {0.5f / 255.0f, 0}, {1.5f / 255.0f, 2}, {1.0f, 255}, {0.5f, 128}, {1.5f, 126}, {2.0f, 254},
             {-1.0f / 255.0f, 255}, {128.5f, 255}, {1e6f, 255}, {-128.5f, 0}, {-1e6f, 0}, {inf, 0}, {-inf, 0},
             {nan, 0}, {1e30f, 0}, {-0.7f / 255.0f, 255}})
        expectValue<uint8_t, float>("f32->u8", s, d);
    for (auto [s, d] : std::initializer_list<std::pair<float, uint16_t>>{
             {1.0f, 65535}, {0.5f / 65535.0f, 0}, {2.0f, 65534}, {-1.0f / 65535.0f, 65535}, {0.5f, 32768},
             {nan, 0}, {inf, 0}, {-inf, 0}, {1e30f, 0}})
        expectValue<uint16_t, float>("f32->u16", s, d);
    expectValue<uint16_t, uint8_t>("u8->u16", 255, 65535);
    expectValue<uint16_t, uint8_t>("u8->u16", 1, 257);
    expectValue<float, uint8_t>("u8->f32", 255, 1.0f);
    expectValue<float, uint8_t>("u8->f32", 1, floatFromBits(0x3B808081u));
    expectValue<float, uint16_t>("u16->f32", 65535, 1.0f);
    expectValue<float, uint16_t>("u16->f32", 0, 0.0f);
}

TEST(RowConverters, CountsBelowOneGroupOrNegativeWriteNothing)
{
    Buffer<uint16_t> src(64);
    Buffer<uint8_t> dst(64);
    std::fill(src.at(0), src.at(0) + 64, uint16_t(40000));
    // Negative counts are also cut toward zero to a multiple of 16, so -17 returns -16, yet
    // nothing may be written for them.
    const std::pair<int, int> cases[] = {{0, 0}, {1, 0}, {15, 0}, {16, 16}, {17, 16}, {47, 32},
                                         {-1, 0}, {-15, 0}, {-16, -16}, {-17, -16}, {-40, -32}};
    for (auto conv : {static_cast<Converter<uint8_t, uint16_t>>(&convertRowSSE2),
                      static_cast<Converter<uint8_t, uint16_t>>(&convertRowScalar)}) {
        for (auto [count, ret] : cases) {
            dst.fillSentinel();
            EXPECT_EQ(conv(count, dst.at(0), src.at(0)), ret) << "count " << count;
            // 40000 converts to floor(40127 / 257) = 156, which differs from the 0xA5 (165) fill,
            // so written and untouched elements cannot be confused.
            for (int i = 0; i < 64; ++i)
                ASSERT_EQ(dst.at(0)[i], i < std::max(ret, 0) ? 156 : 0xA5) << "count " << count << " element " << i;
        }
    }
}

TEST(RowConverters, RoundTripsThroughFloatAreExact)
{
    const auto in8 = every8BitValue();
    std::vector<float> f(in8.size());
    std::vector<uint8_t> back8(in8.size());
    // Rounding down to whole groups gives 1024 of 1035 elements, which still include every 8-bit
    // value.
    const int n8 = int(in8.size()) / 16 * 16;
    convertRowSSE2(n8, f.data(), in8.data());
    convertRowSSE2(n8, back8.data(), f.data());
    for (int i = 0; i < n8; ++i)
        ASSERT_EQ(back8[i], in8[i]) << "8-bit " << int(in8[i]);

    const auto in16 = every16BitValue();
    std::vector<float> g(in16.size());
    std::vector<uint16_t> back16(in16.size());
    const int n16 = int(in16.size()) / 16 * 16;
    convertRowSSE2(n16, g.data(), in16.data());
    convertRowSSE2(n16, back16.data(), g.data());
    for (int i = 0; i < n16; ++i)
        ASSERT_EQ(back16[i], in16[i]) << "16-bit " << in16[i];
}

namespace {

// A run long enough for the non-temporal stores, through both forms.
template <typename D, typename S> void checkStreamingRun(const char* name, const std::vector<S>& pattern)
{
    // Sized by output bytes. The 37 extra samples keep the output above the threshold even after
    // an incomplete group of up to 15 is dropped.
    const std::size_t n = std::size_t(kRowConverterStreamingBytes) / sizeof(D) + 37;
    Buffer<S> src(n);
    // No pattern used here has a length divisible by 16, so each repeat puts the values into other
    // lanes.
    for (std::size_t i = 0; i < n; ++i)
        src.at(0)[i] = pattern[i % pattern.size()];
    Buffer<D> a(n + 16), b(n + 16);
    a.fillSentinel();
    b.fillSentinel();
    // at(0) gives an aligned destination, which non-temporal SSE2 vector stores require.
    const int ra = convertRowSSE2(int(n), a.at(0), src.at(0));
    const int rb = convertRowScalar(int(n), b.at(0), src.at(0));
    ASSERT_EQ(ra, int(n / 16 * 16)) << name;
    ASSERT_EQ(rb, ra) << name;
    // Compares the two forms only; checkPair ties them to the formulas on the same inputs.
    for (std::size_t i = 0; i < n + 16; ++i)
        if (!sameBits(a.at(0)[i], b.at(0)[i]))
            FAIL() << name << ": element " << i << " input " << describe(src.at(0)[std::min(i, n - 1)]) << " sse2 "
                   << describe(a.at(0)[i]) << " scalar " << describe(b.at(0)[i]);
    // ra is at most n and the buffer has 16 spare elements, so this index is valid even without a
    // tail.
    ASSERT_TRUE(sameBits(a.at(0)[ra], sentinel<D>())) << name << ": tail written";
}

} // namespace

TEST(RowConverters, LongAlignedRunsWithNonTemporalStoresMatchScalar)
{
    const auto in8 = every8BitValue();
    const auto in16 = every16BitValue();
    const auto f = testFloats();
    checkStreamingRun<uint8_t, uint16_t>("u16->u8", in16);
    checkStreamingRun<uint8_t, float>("f32->u8", f);
    checkStreamingRun<uint16_t, uint8_t>("u8->u16", in8);
    checkStreamingRun<uint16_t, float>("f32->u16", f);
    checkStreamingRun<float, uint8_t>("u8->f32", in8);
    checkStreamingRun<float, uint16_t>("u16->f32", in16);
}
