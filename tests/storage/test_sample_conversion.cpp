// Runs and blocks of samples converted between channel types, against formulas written here:
// the scalar path everywhere, the SSE2 part on whole groups of 16, strided layouts, copies of
// equal types and the refusal of unsupported pairs.

#include "simd/SimdLevel.h"
#include "storage/SampleConversion.h"

#include <QLoggingCategory>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace Orvex::DataStorage;

namespace {

// Recomputes sample conversions with a second implementation and compares the results with
// convertSamples, convertSamplesStrided and convertSampleRun. inputsOf supplies the samples,
// formula models the scalar path, and converterFormula models the float samples that the SSE2 part
// takes in groups of 16. checkRunAgainstFormula tests single runs and checkStrided whole blocks;
// both fill the destination with 0xA5 first, so that a write outside the elements shows. SimdCap
// changes a global setting, so it has to be alive while the conversion under test runs. The
// refusal test likewise swaps Qt's global message handler and logging rules around its calls.
float floatFromBits(uint32_t b)
{
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}

// --- formulas of the scalar path -------------------------------------------------------------

uint32_t truncWrapped(double sum, uint32_t mask)
{
    // NaN fails both comparisons, so it needs its own test. The bounds lie one outside int32 on
    // the low side and at 2^31 on the high side because truncation comes later: -2147483648.7
    // still truncates to INT32_MIN and stays valid.
    if (std::isnan(sum) || sum <= -2147483649.0 || sum >= 2147483648.0)
        return 0;  // int32's indefinite value, low bits zero
    // Going through a signed type and then to unsigned keeps the two's complement low bits, so
    // results wrap instead of saturating: 258 becomes 2 under mask 0xFF, and -25 becomes 231.
    return uint32_t(int64_t(std::trunc(sum))) & mask;
}

// Picks one rule per type pair at compile time. Equal types are tested first so that they are
// returned unchanged and never reach the scaling branches.
template <typename To, typename From> To formula(From s)
{
    constexpr bool fromInt = std::is_integral_v<From>, toInt = std::is_integral_v<To>;
    if constexpr (std::is_same_v<To, From>) {
        return s;
    } else if constexpr (fromInt && toInt) {
        // Widening multiplies by 257, which is 65535 / 255, so 255 maps exactly to 65535.
        // Narrowing adds 127 before dividing by 257: 129 gives 256 / 257 and so 0, while 130 gives
        // 257 / 257 and so 1.
        if constexpr (sizeof(From) == 1)
            return To(s * 257);
        else
            return To(std::floor((double(s) + 127.0) / 257.0));
    } else if constexpr (fromInt) {
        // The reciprocal is rounded to the target type first and then multiplied. Dividing by full
        // instead could differ in the last bit, and the results are compared bit by bit.
        const double full = sizeof(From) == 1 ? 255.0 : 65535.0;
        if constexpr (std::is_same_v<To, float>)
            return float(s) * float(1.0 / full);
        else
            return double(s) * (1.0 / full);
    } else if constexpr (toInt) {
        // The mask serves twice, as the scale factor for a sample of 1.0 and as the low bits kept
        // afterwards.
        const uint32_t mask = sizeof(To) == 1 ? 0xFF : 0xFFFF;
        if constexpr (std::is_same_v<From, float>) {
            // volatile makes the product and the sum round to float one after the other. With
            // extra precision or a fused multiply-add, a value next to a whole number could
            // truncate differently.
            volatile float p = s * float(mask);
            volatile float sum = p + 0.5f;
            return To(truncWrapped(sum, mask));
        } else {
            return To(truncWrapped(s * double(mask) + 0.5, mask));
        }
    } else {
        // Only float to double and double to float get here; they change precision without any
        // scaling.
        return To(s);
    }
}

// --- the converters' rounding (nearest, halves to even) ---------------------------------------

template <typename To> To converterFormula(float s)
{
    volatile float p = s * (sizeof(To) == 1 ? 255.0f : 65535.0f);
    // INT32_MIN stands for NaN, infinities and products outside int32. Its low 16 bits are zero,
    // and so is the low byte of -32768 after the 8-bit clamp, so both targets end up as 0.
    int64_t t = INT32_MIN;
    if (std::isfinite(p)) {
        const double f = std::floor(p), frac = p - f;
        // For 127.5 the floor 127 is odd, so the result is 128; for 126.5 the floor 126 is even
        // and stays. Testing fmod against 0 rather than 1 matters for negative floors, where the
        // remainder of an odd number is -1.
        const double r = (frac > 0.5 || (frac == 0.5 && std::fmod(f, 2.0) != 0.0)) ? f + 1.0 : f;
        if (r >= -2147483648.0 && r <= 2147483647.0)
            t = int64_t(r);
    }
    // The 8-bit case saturates to signed 16 bits before the low byte is taken. 40000 becomes 32767
    // and gives 255, whereas its own low byte would be 64. The 16-bit case keeps the low bits
    // without a clamp.
    if (sizeof(To) == 1)
        t = t < -32768 ? -32768 : (t > 32767 ? 32767 : t);
    return To(uint64_t(t));
}

// Types other than the first three fall through to ChannelF64, so instantiate this only with the
// four sample types.
template <typename T> constexpr int typeCode()
{
    if constexpr (std::is_same_v<T, uint8_t>)
        return ChannelU8;
    else if constexpr (std::is_same_v<T, uint16_t>)
        return ChannelU16;
    else if constexpr (std::is_same_v<T, float>)
        return ChannelF32;
    else
        return ChannelF64;
}

// Stricter than ==: it tells -0.0 from 0.0, and it accepts two NaNs that have the same bits.
template <typename T> bool sameBits(T a, T b) { return std::memcmp(&a, &b, sizeof(T)) == 0; }

template <typename T> std::string show(T v)
{
    // 17 significant digits identify a double exactly, so a failing input can be reproduced from
    // the message. std::to_string promotes uint8_t to int and prints a number, not a character.
    if constexpr (std::is_floating_point_v<T>) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "%.17g", double(v));
        return buf;
    } else {
        return std::to_string(v);
    }
}

// Integer sources get each possible value. Floating sources get hand-picked edge cases, random
// values and values close to rounding boundaries.
template <typename From> std::vector<From> inputsOf()
{
    std::vector<From> v;
    if constexpr (std::is_integral_v<From>) {
        // The counter is wider than From on purpose: a uint16_t counter would wrap from 65535 to 0
        // and the loop would not end.
        for (uint32_t i = 0; i <= std::numeric_limits<From>::max(); ++i)
            v.push_back(From(i));
        v.push_back(From(7));  // odd length
    } else {
        const From inf = std::numeric_limits<From>::infinity();
        // Besides zeros, infinities and NaN, the last two entries land close to the ends of int32
        // once scaled by 255, where the out-of-range rule starts to apply.
        v = {0, -0.0, 0.5, 1, 1.5, 1.01, -0.001, -0.1, -0.25, -0.5, -0.7 / 255, inf, -inf,
             std::numeric_limits<From>::quiet_NaN(), std::numeric_limits<From>::max(),
             std::numeric_limits<From>::lowest(), 1e12, -1e12, From(2147483647.0 / 255), From(-2147483649.0 / 255)};
        // The fixed seed gives the same inputs on each run, so a reported element index can be
        // found again.
        std::mt19937 rng(9);
        std::uniform_real_distribution<double> unit(-2.0, 2.0);
        std::uniform_int_distribution<uint32_t> bits;
        // Random bit patterns bring in NaNs, denormals and huge magnitudes that the range -2 to 2
        // misses. For double, the extra factor moves most values off the float grid, so that
        // narrowing to float has to round.
        for (int i = 0; i < 30000; ++i) {
            v.push_back(From(unit(rng)));
            if constexpr (std::is_same_v<From, float>)
                v.push_back(floatFromBits(bits(rng)));
            else
                v.push_back(From(floatFromBits(bits(rng))) * 1.0000001);
        }
        // (k + 0.5) / 255 scales back to about k + 0.5, where truncation and rounding to even are
        // most likely to part. From k = 300 on, the divisor is the 16-bit scale instead.
        for (int k = -600; k < 66000; k += 3)
            v.push_back((From(k) + From(0.5)) / From(k < 300 ? 255 : 65535));
    }
    return v;
}

// RAII: the SSE2 part on or off for one test.
struct SimdCap {
    explicit SimdCap(int level) { setSimdLevelOverride(level); }
    // Goes back to -1, not to the level in force before, so an inner SimdCap would also end the
    // effect of an outer one.
    ~SimdCap() { setSimdLevelOverride(-1); }
};

// The offset shifts both buffers by the same number of bytes; the 8 spare bytes in each bound how
// large it may be.
template <typename To, typename From> void checkRunAgainstFormula(int offset)
{
    const std::vector<From> in = inputsOf<From>();
    // The destination has room for four more samples than are converted. They keep 0xA5 and act as
    // a guard zone behind the run.
    std::vector<unsigned char> srcBytes(in.size() * sizeof(From) + 8), dstBytes((in.size() + 4) * sizeof(To) + 8, 0xA5);
    std::memcpy(srcBytes.data() + offset, in.data(), in.size() * sizeof(From));
    unsigned char* dst = dstBytes.data() + offset;
    ASSERT_TRUE(convertSamples(dst, srcBytes.data() + offset, typeCode<To>(), typeCode<From>(),
                               std::ptrdiff_t(in.size())));
    for (std::size_t i = 0; i < in.size(); ++i) {
        To got;
        // Copied out with memcpy because dst + i * sizeof(To) may not be aligned for To.
        std::memcpy(&got, dst + i * sizeof(To), sizeof(To));
        const To want = formula<To>(in[i]);
        // Where both sides are NaN their bits may differ, since the payload of a converted NaN is
        // not part of the check.
        ASSERT_TRUE(sameBits(got, want) || (std::is_floating_point_v<To> && got != got && want != want))
            << typeCode<From>() << " -> " << typeCode<To>() << " element " << i << " input " << show(in[i])
            << " gives " << show(got) << ", want " << show(want);
    }
    for (std::size_t b = in.size() * sizeof(To); b < (in.size() + 4) * sizeof(To); ++b)
        ASSERT_EQ(dst[b], 0xA5) << "written past the run";
}

template <typename To> void checkAllSources(int offset)
{
    checkRunAgainstFormula<To, uint8_t>(offset);
    checkRunAgainstFormula<To, uint16_t>(offset);
    checkRunAgainstFormula<To, float>(offset);
    checkRunAgainstFormula<To, double>(offset);
}

} // namespace

TEST(SampleConversion, ScalarPathFollowsTheFormulasForAllSixteenPairs)
{
    // Level 0 is needed here: with SSE2 active, whole groups of float samples round halves to even
    // and would not match formula.
    SimdCap scalarOnly(0);
    for (int offset : {0, 1}) {  // offset 1: no sample is aligned
        checkAllSources<uint8_t>(offset);
        checkAllSources<uint16_t>(offset);
        checkAllSources<float>(offset);
        checkAllSources<double>(offset);
    }
}

TEST(SampleConversion, SimdPathGivesTheFormulasWhereTheyAgree)
{
    // Integer sources and double pairs have one answer on either path.
    for (int offset : {0, 1}) {
        // Float to integer is left out because its two paths differ; the next test covers it.
        checkRunAgainstFormula<uint8_t, uint16_t>(offset);
        checkRunAgainstFormula<uint16_t, uint8_t>(offset);
        checkRunAgainstFormula<float, uint8_t>(offset);
        checkRunAgainstFormula<float, uint16_t>(offset);
        checkRunAgainstFormula<uint8_t, double>(offset);
        checkRunAgainstFormula<double, float>(offset);
    }
}

TEST(SampleConversion, WholeGroupsGoThroughTheConvertersAndTheTailThroughTheFormula)
{
    if (simdLevel() < 1)
        GTEST_SKIP() << "no SSE2";
    const std::vector<float> in = inputsOf<float>();
    // 20 samples make one group and a tail of 4, 33 make two groups and a tail of 1, and the full
    // list exercises many groups.
    for (std::size_t n : {std::size_t(20), std::size_t(33), in.size()}) {
        std::vector<uint8_t> d8(n);
        std::vector<uint16_t> d16(n);
        ASSERT_TRUE(convertSamples(d8.data(), in.data(), ChannelU8, ChannelF32, std::ptrdiff_t(n)));
        ASSERT_TRUE(convertSamples(d16.data(), in.data(), ChannelU16, ChannelF32, std::ptrdiff_t(n)));
        // Integer division drops the tail: 33 / 16 * 16 is 32, so only element 32 follows the
        // scalar formula.
        const std::size_t groups = n / 16 * 16;
        for (std::size_t i = 0; i < n; ++i) {
            ASSERT_EQ(d8[i], i < groups ? converterFormula<uint8_t>(in[i]) : formula<uint8_t>(in[i]))
                << "n " << n << " element " << i << " input " << show(in[i]);
            ASSERT_EQ(d16[i], i < groups ? converterFormula<uint16_t>(in[i]) : formula<uint16_t>(in[i]))
                << "n " << n << " element " << i << " input " << show(in[i]);
        }
    }
    // -0.5 shows the split: the converters round -127.5 to -128, the formula truncates -127.
    std::vector<float> half(20, -0.5f);
    std::vector<uint8_t> out(20);
    ASSERT_TRUE(convertSamples(out.data(), half.data(), ChannelU8, ChannelF32, 20));
    // As bytes, -128 is 128 and -127 is 129, so the switch at index 16 marks where the group ends
    // and the tail begins.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(out[i], i < 16 ? 128 : 129) << i;
    // Constructed only now, so that the calls above ran with SSE2; from here the whole run gives
    // the scalar answer.
    SimdCap scalarOnly(0);
    ASSERT_TRUE(convertSamples(out.data(), half.data(), ChannelU8, ChannelF32, 20));
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(out[i], 129) << i;
}

TEST(SampleConversion, KnownValues)
{
    SimdCap scalarOnly(0);
    // out is passed by value and supplies both the destination type and its starting content. A
    // start such as 9 proves that an expected 0 was really written.
    auto one = [](int dstType, int srcType, auto in, auto out) {
        EXPECT_TRUE(convertSamples(&out, &in, dstType, srcType, 1));
        return out;
    };
    EXPECT_EQ(one(-2, -1, uint8_t(255), uint16_t(0)), 65535);
    EXPECT_EQ(one(-1, -2, uint16_t(65535), uint8_t(0)), 255);
    // The pairs sit on both sides of a step: 32768 + 127 is just below 128 * 257 = 32896 and gives
    // 127, while 32769 reaches it and gives 128.
    for (auto [s, d] : {std::pair{129, 0}, std::pair{130, 1}, std::pair{32768, 127}, std::pair{32769, 128},
                        std::pair{65408, 255}})
        EXPECT_EQ(one(-1, -2, uint16_t(s), uint8_t(0)), d) << s;
    EXPECT_EQ(one(-3, -1, uint8_t(128), 0.0f), 128 * 0.003921568859368563f);
    EXPECT_FLOAT_EQ(one(-3, -1, uint8_t(128), 0.0f), 0.5019608f);
    EXPECT_EQ(one(-1, -3, 0.5f, uint8_t(0)), 128);
    EXPECT_EQ(one(-1, -3, 1.0f, uint8_t(0)), 255);
    // 1.01 * 255 + 0.5 is about 258.05, truncated to 258, whose low byte is 2. Values above 1
    // wrap; they do not stop at 255.
    EXPECT_EQ(one(-1, -3, 1.01f, uint8_t(0)), 2);
    EXPECT_EQ(one(-1, -3, -0.001f, uint8_t(0)), 0);
    EXPECT_EQ(one(-1, -3, -0.1f, uint8_t(0)), 231);
    // The sum is about -0.2 and truncates toward zero. Rounding down would give -1, which is 255
    // as a byte.
    EXPECT_EQ(one(-1, -3, -0.7f / 255.0f, uint8_t(1)), 0);
    EXPECT_EQ(one(-2, -4, 1.0, uint16_t(0)), 65535);
    EXPECT_EQ(one(-2, -4, 0.5, uint16_t(0)), 32768);
    EXPECT_EQ(one(-1, -3, std::numeric_limits<float>::quiet_NaN(), uint8_t(9)), 0);
    EXPECT_EQ(one(-2, -4, -std::numeric_limits<double>::infinity(), uint16_t(9)), 0);
    EXPECT_EQ(one(-2, -3, 1e30f, uint16_t(9)), 0);
}

namespace {

struct CapturedMessage {
    QtMsgType type;
    std::string category;
    std::string text;
};
// Global because a Qt message handler is a plain function pointer and cannot carry a reference to
// the test's own state.
std::vector<CapturedMessage> gMessages;

void captureMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // The category is a raw pointer, and std::string must not be built from null, so null is
    // stored as an empty string.
    gMessages.push_back({type, context.category ? context.category : "", text.toStdString()});
}

} // namespace

TEST(SampleConversion, UnsupportedPairsAreRefusedWithTheMessage)
{
    gMessages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(&captureMessage);
    const struct {
        // Equal codes are not enough: 0 and -5 name no usable type. Equal sizes are not enough
        // either: 4-byte float against user type 4 and 16-bit against user type 2 are refused too.
        int dst, src;
    } pairs[] = {{-1, 3}, {3, 4}, {-3, 4}, {0, 0}, {-5, -5}, {-1, 0}, {-5, -1}, {2, -2}};
    unsigned char src[64] = {1, 2, 3, 4, 5, 6, 7, 8}, dst[64];
    for (const auto& p : pairs) {
        std::memset(dst, 0xA5, sizeof dst);
        EXPECT_FALSE(convertSamples(dst, src, p.dst, p.src, 4));
        EXPECT_FALSE(convertSamplesStrided(dst, src, p.dst, p.src, 2, 2, 4, 4, 16, 16));
        for (unsigned char b : dst)
            ASSERT_EQ(b, 0xA5) << "destination touched for " << p.src << " -> " << p.dst;
    }
    qInstallMessageHandler(previous);
    // Each pair is refused by two calls and logs twice, so index 0 belongs to the first pair and
    // index 2 to the second.
    ASSERT_EQ(gMessages.size(), 2 * std::size(pairs));
    EXPECT_EQ(gMessages[0].type, QtCriticalMsg);
    EXPECT_EQ(gMessages[0].category, "lib.ds");
    EXPECT_EQ(gMessages[0].text, "can't convert memory for src type: 3, dst type: -1\n");
    EXPECT_EQ(gMessages[2].text, "can't convert memory for src type: 4, dst type: 3\n");

    // With critical messages of the category off, the refusal stays silent.
    gMessages.clear();
    QLoggingCategory::setFilterRules("lib.ds.critical=false");
    qInstallMessageHandler(&captureMessage);
    EXPECT_FALSE(convertSamples(dst, src, ChannelU8, 3, 4));
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    EXPECT_TRUE(gMessages.empty());
}

TEST(SampleConversion, EqualTypesCopyBytesAndEmptyRunsDoNothing)
{
    std::vector<unsigned char> src(3 * 50), dst(3 * 50 + 8, 0xA5);
    // Since 13 is odd, the 150 bytes are all different, and a shifted or repeated copy cannot
    // pass.
    for (std::size_t i = 0; i < src.size(); ++i)
        src[i] = uint8_t(i * 13 + 1);
    ASSERT_TRUE(convertSamples(dst.data(), src.data(), 3, 3, 50));  // a 3-byte user type
    EXPECT_TRUE(std::equal(src.begin(), src.end(), dst.begin()));
    EXPECT_EQ(dst[150], 0xA5);

    std::vector<float> f = {0.25f, std::numeric_limits<float>::quiet_NaN(), -7.0f}, g(3);
    ASSERT_TRUE(convertSamples(g.data(), f.data(), ChannelF32, ChannelF32, 3));
    // Compared as bytes because the NaN in the middle would not equal itself.
    EXPECT_EQ(std::memcmp(f.data(), g.data(), 12), 0);

    std::fill(dst.begin(), dst.end(), 0xA5);
    // Zero and negative counts are valid requests: the calls return true and leave the destination
    // alone, even though the types differ.
    EXPECT_TRUE(convertSamples(dst.data(), src.data(), ChannelU16, ChannelU8, 0));
    EXPECT_TRUE(convertSamples(dst.data(), src.data(), ChannelU16, ChannelU8, -5));
    EXPECT_TRUE(convertSamplesStrided(dst.data(), src.data(), ChannelU16, ChannelU8, 0, 4, 2, 1, 8, 4));
    EXPECT_TRUE(convertSamplesStrided(dst.data(), src.data(), ChannelU16, ChannelU8, 4, 0, 2, 1, 8, 4));
    EXPECT_TRUE(convertSamplesStrided(dst.data(), src.data(), ChannelU16, ChannelU8, -3, -3, 2, 1, 8, 4));
    for (unsigned char b : dst)
        ASSERT_EQ(b, 0xA5);
}

namespace {

// Element (x, y) of a strided layout.
template <typename T> T at(const std::vector<unsigned char>& buf, std::ptrdiff_t base, int x, int y,
                           std::ptrdiff_t step, std::ptrdiff_t stride)
{
    // memcpy allows any byte address; some layouts place elements at odd offsets.
    T v;
    std::memcpy(&v, buf.data() + base + y * stride + x * step, sizeof(T));
    return v;
}

template <typename T> void put(std::vector<unsigned char>& buf, std::ptrdiff_t base, int x, int y, std::ptrdiff_t step,
                               std::ptrdiff_t stride, T v)
{
    std::memcpy(buf.data() + base + y * stride + x * step, &v, sizeof(T));
}

// Bases, steps and strides are in bytes. A base is the position of element (0, 0), which lies in
// the last row in memory when the stride is negative.
struct Layout {
    int width, rows;
    std::ptrdiff_t srcBase, srcStep, srcStride, dstBase, dstStep, dstStride;
};

std::size_t bytesFor(int width, int rows, std::ptrdiff_t base, std::ptrdiff_t step, std::ptrdiff_t stride)
{
    // With a negative stride the first row lies highest, so the larger of the two row starts
    // decides. Base 90, stride -30 and 4 rows give a last row at 0, and the size is counted from
    // 90.
    const std::ptrdiff_t lastRow = base + (rows - 1) * stride;
    return std::size_t(std::max(base, lastRow) + width * step + 64);
}

template <typename To, typename From> void checkStrided(const Layout& l, bool simd)
{
    SimdCap cap(simd ? -1 : 0);
    // Seeding from the shape gives a layout the same data with and without SSE2.
    std::mt19937 rng(uint32_t(l.width * 131 + l.rows));
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<unsigned char> src(bytesFor(l.width, l.rows, l.srcBase, l.srcStep, l.srcStride));
    // The gaps get random bytes as well, so reading from a wrong step or stride is likely to show
    // up as wrong samples.
    for (auto& b : src)
        b = uint8_t(byte(rng));
    if constexpr (std::is_floating_point_v<From>)  // floats near 0…1, exact halves included
        for (int y = 0; y < l.rows; ++y)
            for (int x = 0; x < l.width; ++x)
                put<From>(src, l.srcBase, x, y, l.srcStep, l.srcStride,
                          (x + y) % 3 == 0 ? From(-0.5) : From(byte(rng) / 200.0 - 0.1));
    std::vector<unsigned char> dst(bytesFor(l.width, l.rows, l.dstBase, l.dstStep, l.dstStride), 0xA5);
    // Starts as a copy of the 0xA5 fill; bytes that no element covers are thereby expected to stay
    // as they are.
    std::vector<unsigned char> expect = dst;
    // Where the converters run: over the whole block when both sides are gapless, per row when
    // only the elements are contiguous, nowhere for interleaved elements.
    const bool contiguous = l.srcStep == std::ptrdiff_t(sizeof(From)) && l.dstStep == std::ptrdiff_t(sizeof(To));
    const bool gapless = contiguous && l.srcStride == l.width * l.srcStep && l.dstStride == l.width * l.dstStep;
    for (int y = 0; y < l.rows; ++y)
        for (int x = 0; x < l.width; ++x) {
            const From s = at<From>(src, l.srcBase, x, y, l.srcStep, l.srcStride);
            To want;
            if constexpr (std::is_same_v<To, From>) {
                want = s;
            } else if constexpr (std::is_same_v<From, float> && !std::is_floating_point_v<To>) {
                // A gapless block counts as one long run, so groups of 16 cross row ends. 13x7 has
                // 91 samples, and the first 80 go through the converters although no row holds 16.
                const long index = gapless ? long(y) * l.width + x : x;
                const long run = gapless ? long(l.rows) * l.width : l.width;
                const bool byConverter = simd && contiguous && index < run / 16 * 16;
                want = byConverter ? converterFormula<To>(s) : formula<To>(s);
            } else {
                want = formula<To>(s);
            }
            put<To>(expect, l.dstBase, x, y, l.dstStep, l.dstStride, want);
        }
    ASSERT_TRUE(convertSamplesStrided(dst.data() + l.dstBase, src.data() + l.srcBase, typeCode<To>(),
                                      typeCode<From>(), l.width, l.rows, l.dstStep, l.srcStep, l.dstStride,
                                      l.srcStride));
    // Covers the whole buffer, so gaps between elements, row padding and the spare end are checked
    // along with the samples.
    for (std::size_t i = 0; i < dst.size(); ++i)
        ASSERT_EQ(dst[i], expect[i]) << typeCode<From>() << " -> " << typeCode<To>() << " byte " << i
                                     << " of a " << l.width << "x" << l.rows << " block";
}

} // namespace

TEST(SampleConversion, StridedBlocks)
{
    for (bool simd : {false, true}) {
        // one 8-bit channel of an RGBA buffer into contiguous 16-bit rows
        checkStrided<uint16_t, uint8_t>({37, 5, 2, 4, 37 * 4 + 12, 0, 2, 37 * 2}, simd);
        // padded rows on both sides: one run per row
        checkStrided<float, uint16_t>({45, 6, 0, 2, 45 * 2 + 6, 4, 4, 45 * 4 + 20}, simd);
        checkStrided<uint8_t, uint16_t>({64, 4, 2, 2, 128 + 2, 1, 1, 64 + 3}, simd);
        // rows that follow each other without gaps: one run over the whole block
        checkStrided<uint16_t, uint8_t>({13, 7, 0, 1, 13, 0, 2, 26}, simd);
        checkStrided<uint8_t, float>({13, 7, 0, 4, 52, 0, 1, 13}, simd);
        // The 28-byte stride leaves 2 bytes after each 26-byte row, so runs are 13 long and the
        // scalar formula applies throughout, even with SSE2 on.
        checkStrided<uint16_t, float>({13, 7, 0, 4, 52, 0, 2, 28}, simd);  // dst padded: per row
        checkStrided<uint8_t, float>({35, 3, 0, 4, 140, 0, 1, 35}, simd);
        // interleaved on both sides, element by element
        checkStrided<double, float>({9, 3, 4, 12, 9 * 12, 8, 24, 9 * 24 + 8}, simd);
        // Base 1 and step 6 put the 16-bit results at odd addresses.
        checkStrided<uint16_t, double>({9, 3, 0, 8, 80, 1, 6, 60}, simd);
        checkStrided<uint8_t, float>({9, 3, 0, 16, 160, 0, 3, 30}, simd);
        // rows bottom-up (negative stride)
        checkStrided<float, uint8_t>({20, 4, 3 * 30, 1, -30, 3 * 100, 4, -100}, simd);
        // equal types: one copy, per-row copies, element copies of standard and user sizes
        checkStrided<uint16_t, uint16_t>({10, 4, 0, 2, 20, 0, 2, 20}, simd);
        checkStrided<uint16_t, uint16_t>({10, 4, 0, 2, 24, 0, 2, 22}, simd);
        checkStrided<uint8_t, uint8_t>({10, 4, 1, 3, 30, 0, 1, 10}, simd);
        checkStrided<float, float>({10, 4, 0, 8, 80, 4, 4, 44}, simd);
        checkStrided<double, double>({5, 2, 0, 16, 80, 0, 8, 40}, simd);
    }
    // a user element of 5 bytes, gathered from 7-byte steps
    std::vector<unsigned char> src(7 * 12 * 2), dst(5 * 12 * 2 + 4, 0xA5);
    for (std::size_t i = 0; i < src.size(); ++i)
        src[i] = uint8_t(i);
    // The destination step and stride come before the source ones: 5 and 7, then 60 = 12 * 5 and
    // 84 = 12 * 7.
    ASSERT_TRUE(convertSamplesStrided(dst.data(), src.data(), 5, 5, 12, 2, 5, 7, 60, 84));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 12; ++x)
            for (int k = 0; k < 5; ++k)
                ASSERT_EQ(dst[y * 60 + x * 5 + k], src[y * 84 + x * 7 + k]);
    EXPECT_EQ(dst[120], 0xA5);
}

TEST(SampleConversion, TypedRunsMatchTheUntypedEntry)
{
    const std::vector<float> in = inputsOf<float>();
    // 1001 is 62 groups of 16 and a tail of 9, so both parts of a run are compared.
    const std::size_t n = 1001;
    std::vector<uint16_t> a(n + 1), b(n + 1);
    convertSampleRun(a.data() + 1, in.data() + 3, std::ptrdiff_t(n));  // neither run aligned
    ASSERT_TRUE(convertSamples(b.data() + 1, in.data() + 3, ChannelU16, ChannelF32, std::ptrdiff_t(n)));
    // Element 0 was not written in either vector, so the comparison also catches a write in front
    // of the run.
    EXPECT_EQ(a, b);
    std::vector<double> c(n), d(n);
    convertSampleRun(c.data(), a.data(), std::ptrdiff_t(n));
    ASSERT_TRUE(convertSamples(d.data(), a.data(), ChannelF64, ChannelU16, std::ptrdiff_t(n)));
    EXPECT_EQ(c, d);
}
