// Tensors: shapes, ownership and views, and the element conversions between DataTypes, the
// binary16 ones against numpy's.

#include "NnFixture.h"

#include "nn/Tensor.h"
#include "nn/TensorConvert.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>

using namespace Orvex::NN;

using NnTest::caught;

namespace {

// Pins the limits, ownership rules and numeric results of tensors and their conversions by exact
// values. Most number checks push one element through converted(), which calls convert_n with a
// count of 1; nothing ties D and S to the two DataType tags, so a caller has to keep them matched.
// Whole arrays go straight to convert_n, and the half-float sweep is held against a file written
// by a script. Refusals are compared as message text through caught().
template <typename D, typename S>
D converted(S s, DataType from, DataType to)
{
    D d{};
    convert_n(&d, to, &s, from, 1);
    return d;
}

// Comparing bit patterns tells -0.0 from 0.0, which == treats as equal; memcpy reads the bits
// without breaking the aliasing rules.
std::uint32_t bitsOf(float x)
{
    std::uint32_t b = 0;
    std::memcpy(&b, &x, 4);
    return b;
}

float floatOf(std::uint32_t b)
{
    float x = 0;
    std::memcpy(&x, &b, 4);
    return x;
}

} // namespace

TEST(Tensor, ShapesAndNameListsKeepTheirLimits)
{
    const DataShape image{1, 512, 512, 3};
    EXPECT_EQ(image.count(), 4);
    EXPECT_EQ(image.element_count(), 786432);
    EXPECT_EQ(image.to_string(), "[1, 512, 512, 3]");
    // A shape without dimensions holds one element, the empty product, so it stands for a scalar
    // and not for an empty tensor.
    EXPECT_EQ(DataShape().element_count(), 1);
    EXPECT_EQ(DataShape().to_string(), "[]");
    EXPECT_EQ((DataShape{4, 0, 2}).element_count(), 0);
    // A negative dimension counts as empty: the plain product 4 * -1 * 2 would be -8, yet the
    // count stays at 0.
    EXPECT_EQ((DataShape{4, -1, 2}).element_count(), 0);
    EXPECT_EQ((DataShape{1, 2, 3, 4, 5}).count(), 5);
    EXPECT_EQ(caught([] { DataShape{1, 2, 3, 4, 5, 6}; }), "DataShape: too many dimensions");
    // 2^40 * 2^40 is 2^80, far beyond 64 bits. The count saturates at the maximum, so allocating
    // such a tensor fails with bad_alloc; a wrapped product would be 0 and pass as a tiny tensor.
    const std::int64_t big = std::int64_t(1) << 40;
    EXPECT_EQ((DataShape{big, big}).element_count(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(caught([&] { Tensor(TensorInfo{DataType::Float32, DataShape{big, big}}); }), "std::bad_alloc");

    const NamesList four{"a", "b", "c", "d"};
    EXPECT_EQ(four.count(), 4);
    EXPECT_STREQ(four[3], "d");
    EXPECT_EQ(caught([] { NamesList{"a", "b", "c", "d", "e"}; }), "NamesList: too many elements");

    EXPECT_EQ(data_type_name(DataType::BFloat16), "BFloat16");
    EXPECT_EQ(data_type_name(DataType(13)), "");
    EXPECT_EQ(data_type_size(DataType::Float16), 2u);
    EXPECT_EQ(data_type_size(DataType::Error), 0u);
}

TEST(Tensor, InterleavedImageShapesAreHeightWidthChannelsBehindOnes)
{
    struct Shape
    {
        DataShape shape;
        bool image; // as 2 x 3 pixels of 3 channels
    };
    // The last three dimensions must be exactly 2, 3, 3 and whatever stands before them must be 1.
    // Matching the total is not enough: {18} and {6, 3} also hold 18 elements and are refused.
    const Shape cases[] = {
        {DataShape{1, 2, 3, 3}, true},   {DataShape{2, 3, 3}, true},      {DataShape{1, 1, 2, 3, 3}, true},
        {DataShape{1, 3, 2, 3}, false},  {DataShape{1, 3, 3, 2}, false},  {DataShape{2, 1, 3, 3}, false},
        {DataShape{2, 1, 2, 3, 3}, false}, {DataShape{18}, false},        {DataShape{6, 3}, false},
        {DataShape{1, 2, 3, 4}, false},  {DataShape{1, -1, 3, 3}, false}, {DataShape(), false},
    };
    for (const Shape& c : cases) {
        SCOPED_TRACE(c.shape.to_string());
        EXPECT_EQ(c.shape.is_interleaved_image(2, 3, 3), c.image);
    }
}

TEST(Tensor, OwnedTensorsViewsAndMoves)
{
    Tensor owned(TensorInfo{DataType::Float32, DataShape{1, 512, 512, 3}});
    EXPECT_EQ(owned.to_string(), "Float32 [1, 512, 512, 3]");
    EXPECT_EQ(owned.byte_size(), 786432u * 4);
    EXPECT_FALSE(owned.read_only());
    EXPECT_EQ(owned.data_rw(), owned.data());

    std::uint8_t pixels[4] = {0, 51, 255, 128};
    // The view borrows pixels without copying, so the array has to outlive it, and it is read-only
    // although the array itself is not const.
    Tensor view(TensorInfo{DataType::UInt8, DataShape{2, 2}}, pixels);
    EXPECT_EQ(caught([&] { view.data_rw(); }), "data_rw() called for read-only Tensor");
    // Asking for the type it already has yields another read-only view of the same memory; a
    // different type yields a tensor with writable storage of its own.
    Tensor same = view.as_type(DataType::UInt8);
    EXPECT_TRUE(same.read_only());
    EXPECT_EQ(same.data(), pixels);
    Tensor floats = view.as_type(DataType::Float32);
    EXPECT_FALSE(floats.read_only());
    EXPECT_NE(floats.data(), static_cast<const void*>(pixels));
    // Taken before the move so that the next check can show the buffer changes owner without being
    // copied.
    const float* f = static_cast<const float*>(floats.data_rw());
    EXPECT_EQ(f[0], 0.0f);
    EXPECT_EQ(f[1], 0.2f);
    EXPECT_EQ(f[2], 1.0f);

    Tensor moved(std::move(floats));
    EXPECT_EQ(moved.data(), f);
    // A moved-from tensor falls back to the empty state: type Error, no dimensions and a null
    // pointer.
    EXPECT_EQ(floats.type(), DataType::Error);
    EXPECT_EQ(floats.shape().count(), 0);
    EXPECT_EQ(floats.data(), nullptr);
    EXPECT_FALSE(floats.read_only());

    std::uint16_t wide[4] = {};
    // The target shape {4} differs from {2, 2} but holds as many elements, which is enough for
    // saving; {3} is refused below.
    moved.save_as(wide, TensorInfo{DataType::UInt16, DataShape{4}});
    EXPECT_EQ(wide[2], 65535);
    EXPECT_EQ(wide[3], 32896) << "128 / 255 of 65535";
    EXPECT_EQ(caught([&] { view.save_as(wide, TensorInfo{DataType::UInt16, DataShape{3}}); }),
              "Tensor UInt8 [2, 2], attempt to save as UInt16 [3]");
}

TEST(Tensor, IntegerAndFloatConversionsRescale)
{
    EXPECT_EQ(converted<float>(std::uint8_t(255), DataType::UInt8, DataType::Float32), 1.0f);
    EXPECT_EQ(converted<std::uint8_t>(1.0f, DataType::Float32, DataType::UInt8), 255);
    EXPECT_EQ(converted<std::int8_t>(1.0f, DataType::Float32, DataType::Int8), 127);
    // Scaling truncates and does not round: 0.5 * 255 = 127.5 gives 127, and 0.999 * 255 = 254.745
    // gives 254.
    EXPECT_EQ(converted<std::uint8_t>(0.5f, DataType::Float32, DataType::UInt8), 127);
    EXPECT_EQ(converted<std::uint8_t>(0.999f, DataType::Float32, DataType::UInt8), 254);
    // Signed types scale by their maximum, so -1.0 gives -127. The extra value -128 is reached
    // only by clamping, as with -2.0, which scales to -254.
    EXPECT_EQ(converted<std::int8_t>(-1.0f, DataType::Float32, DataType::Int8), -127);
    EXPECT_EQ(converted<std::int8_t>(-2.0f, DataType::Float32, DataType::Int8), -128);
    EXPECT_EQ(converted<std::uint8_t>(-0.5f, DataType::Float32, DataType::UInt8), 0);
    EXPECT_EQ(converted<std::int16_t>(2.0f, DataType::Float32, DataType::Int16), 32767);
    EXPECT_EQ(converted<std::uint8_t>(std::nanf(""), DataType::Float32, DataType::UInt8), 0);
    EXPECT_EQ(converted<std::uint8_t>(std::int8_t(-1), DataType::Int8, DataType::UInt8), 0);
    EXPECT_EQ(converted<std::uint8_t>(std::uint16_t(65535), DataType::UInt16, DataType::UInt8), 255);
    // Going wider multiplies by the ratio of the maxima: 65535 / 255 = 257, and 4294967295 / 255 =
    // 16843009 for the next line.
    EXPECT_EQ(converted<std::uint16_t>(std::uint8_t(1), DataType::UInt8, DataType::UInt16), 257);
    EXPECT_EQ(converted<std::uint32_t>(std::uint8_t(1), DataType::UInt8, DataType::UInt32), 16843009u);
    EXPECT_EQ(converted<std::uint32_t>(std::uint16_t(1), DataType::UInt16, DataType::UInt32), 65537u);
    EXPECT_EQ(converted<std::int8_t>(std::int16_t(-32767), DataType::Int16, DataType::Int8), -127);
    EXPECT_EQ(converted<std::int16_t>(std::int8_t(-128), DataType::Int8, DataType::Int16), -32768)
        << "below -1.0 saturates";
    EXPECT_EQ(converted<std::int32_t>(std::uint32_t(4294967295u), DataType::UInt32, DataType::Int32), 2147483647);
    // Floating-point targets are not clamped, so the lowest Int8 value comes out slightly below
    // -1.0.
    EXPECT_EQ(converted<float>(std::int8_t(-128), DataType::Int8, DataType::Float32), float(-128.0 / 127.0));
    // The Int64 maximum has no exact float and rounds up to 2^63, which no longer fits the type,
    // so full scale has to saturate.
    EXPECT_EQ(converted<std::int64_t>(1.0f, DataType::Float32, DataType::Int64), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(converted<std::uint64_t>(1.0f, DataType::Float32, DataType::UInt64),
              std::numeric_limits<std::uint64_t>::max());
    // Unlike the narrower signed types, Int64 takes -1.0 to its minimum, not to the negated
    // maximum.
    EXPECT_EQ(converted<std::int64_t>(-1.0f, DataType::Float32, DataType::Int64), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(converted<std::int64_t>(std::uint8_t(255), DataType::UInt8, DataType::Int64),
              std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(converted<std::uint64_t>(std::int16_t(-5), DataType::Int16, DataType::UInt64), 0u);
    // 2^63 is half of the UInt64 range, so this is the 0.5 case again: 127.5 truncated to 127.
    EXPECT_EQ(converted<std::uint8_t>(std::uint64_t(1) << 63, DataType::UInt64, DataType::UInt8), 127);
    EXPECT_EQ(converted<std::int16_t>(std::numeric_limits<std::int64_t>::min(), DataType::Int64, DataType::Int16), -32767);
    EXPECT_EQ(converted<double>(std::int64_t(1) << 62, DataType::Int64, DataType::Float64), 0.5);
    EXPECT_EQ(converted<double>(0.1f, DataType::Float32, DataType::Float64), double(0.1f));
    EXPECT_EQ(converted<float>(0.1, DataType::Float64, DataType::Float32), 0.1f);
}

TEST(Tensor, SixteenBitFloatsMatchNumpy)
{
    // the edge cases, then a sweep over every binade with ties, subnormals and NaNs
    std::vector<float> values = {65504.0f, 65519.0f, 65520.0f, 1.0f,    0.1f,  1e-8f,     5.96e-8f,
                                 -2.0f,    0.0f,     -0.0f,    1e9f,    -1e9f, INFINITY, -INFINITY,
                                 std::nanf(""), -std::nanf(""), 0x1p-14f, 0x1.ffcp-15f, 0x1p-25f, 0x1.8p-24f, 0x1.4p-24f};
    // A fixed seed makes the sweep the same on each run, so a reported index can be traced back to
    // its value.
    std::mt19937 gen(7);
    for (int e = -26; e <= 16; ++e)
        for (int i = 0; i < 64; ++i) {
            // Halves step by 1/1024 within a binade. An odd multiple of 1/2048 therefore lies
            // exactly between two normal halves, and for even i the added 1/4096 moves the value
            // just off that tie.
            const float m = 1.0f + float(gen() % 2048) / 2048.0f + (i % 2 ? 0.0f : 1.0f / 4096.0f);
            values.push_back((i % 3 ? 1.0f : -1.0f) * std::ldexp(m, e));
        }
    QTemporaryDir dir;
    const QString in = dir.filePath("in"), out = dir.filePath("out");
    QFile f(in);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(values.data()), qint64(values.size() * 4));
    f.close();
    ASSERT_TRUE(NnTest::runModelsScript({"half", in, out})) << "nn_models.py half failed (python3-numpy)";
    QFile o(out);
    ASSERT_TRUE(o.open(QIODevice::ReadOnly));
    const QByteArray bytes = o.readAll();
    // The script writes one half per input value, then the float for each of the 65536 half
    // patterns. With 21 listed values and 43 * 64 swept ones that is 2773 * 2 + 262144 = 267690
    // bytes.
    ASSERT_EQ(std::size_t(bytes.size()), values.size() * 2 + 65536 * 4);
    // numpy's bytes, copied out: the floats follow an odd count of halves, off a 4-byte boundary
    std::vector<std::uint16_t> halves(values.size());
    std::memcpy(halves.data(), bytes.constData(), halves.size() * 2);
    std::vector<float> every(65536);
    std::memcpy(every.data(), bytes.constData() + values.size() * 2, every.size() * 4);

    std::vector<std::uint16_t> ours(values.size());
    convert_n(ours.data(), DataType::Float16, values.data(), DataType::Float32, values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        // NaNs are held to fixed patterns instead of numpy's bytes: the result is one quiet NaN
        // that keeps only the sign.
        if (std::isnan(values[i])) {
            EXPECT_EQ(ours[i], std::signbit(values[i]) ? 0xfe00 : 0x7e00) << i;
        } else {
            EXPECT_EQ(ours[i], halves[i]) << "value " << values[i];
        }
    }
    // 65504 is the largest finite half. 65519 still rounds down to it, while 65520 is halfway to
    // 65536 and the tie goes to the even pattern, infinity.
    EXPECT_EQ(ours[0], 0x7bff);
    EXPECT_EQ(ours[1], 0x7bff);
    EXPECT_EQ(ours[2], 0x7c00);
    EXPECT_EQ(ours[4], 0x2e66);
    // 5.96e-8 lies just under 2^-24 and rounds to the smallest subnormal.
    EXPECT_EQ(ours[6], 0x0001);

    for (std::uint32_t h = 0; h < 65536; ++h) {
        const float x = half_to_float(std::uint16_t(h));
        if (std::isnan(x)) {
            EXPECT_TRUE(std::isnan(every[h]));
        } else {
            EXPECT_EQ(bitsOf(x), bitsOf(every[h])) << "half " << h;
        }
    }
    const std::uint16_t one = 0x0001;
    EXPECT_EQ(convert_element_n_to_float(&one, DataType::Float16, 0), 0x1p-24f);
}

TEST(Tensor, BFloat16RoundsToEvenAndQuietsNaNs)
{
    // BFloat16 steps by 1/128 above 1.0. 1 + 1/256 is a tie between 0x3f80 and 0x3f81 and goes
    // down to the even one; 1 + 3/256 ties between 0x3f81 and 0x3f82 and goes up.
    EXPECT_EQ(float_to_bfloat16(1.00390625f), 0x3f80);
    EXPECT_EQ(float_to_bfloat16(1.01171875f), 0x3f82);
    EXPECT_EQ(float_to_bfloat16(std::nanf("")), 0x7fc1);
    EXPECT_EQ(float_to_bfloat16(-INFINITY), 0xff80);
    // The sign of a NaN is dropped on the way to float: 0xffc0 comes back as the positive quiet
    // NaN.
    EXPECT_EQ(bitsOf(bfloat16_to_float(0xffc0)), 0x7fc00000u);
    EXPECT_EQ(bfloat16_to_float(0xbf80), -1.0f);
    // every pattern that is not a NaN comes back unchanged
    for (std::uint32_t h = 0; h < 65536; ++h) {
        // With the sign masked off, 0x7f80 is infinity and anything above it is a NaN, so both
        // infinities and both zeros take part in the round trip.
        if ((h & 0x7fff) <= 0x7f80) {
            EXPECT_EQ(float_to_bfloat16(bfloat16_to_float(std::uint16_t(h))), h);
        }
    }
    const std::uint16_t half = 0x3c00;
    std::uint16_t b = 0;
    convert_n(&b, DataType::BFloat16, &half, DataType::Float16, 1);
    EXPECT_EQ(b, 0x3f80);
    std::uint8_t byte = 0;
    convert_n(&byte, DataType::UInt8, &b, DataType::BFloat16, 1);
    EXPECT_EQ(byte, 255);
    EXPECT_EQ(floatOf(0x3f800000u), 1.0f);
}

TEST(Tensor, ConversionsRefuseUnknownTypesBeforeWriting)
{
    float x = 1.0f;
    // A recognisable pattern in the destination; the last check finds it intact only if all four
    // refused calls threw before storing anything.
    std::uint32_t d = 0xdeadbeef;
    EXPECT_EQ(caught([&] { convert_n(&d, DataType::Error, &x, DataType::Float32, 1); }),
              "convert_n() Float32 [9] => Error [0]");
    // 13 names no type, so its name is empty and the message keeps two spaces before the bracket.
    EXPECT_EQ(caught([&] { convert_n_to(reinterpret_cast<float*>(&d), &x, DataType(13), 1); }),
              "convert_n_to(), source DataType  [13]");
    // The function named in the message shows the route: a Float32 target is handled by
    // convert_n_to, while the Float16 target below reads its source through
    // convert_element_n_to_float.
    EXPECT_EQ(caught([&] { convert_n(&d, DataType::Float32, &x, DataType::Error, 1); }),
              "convert_n_to(), source DataType Error [0]");
    EXPECT_EQ(caught([&] { convert_n(&d, DataType::Float16, &x, DataType(13), 1); }),
              "convert_element_n_to_float(), DataType  [13]");
    EXPECT_EQ(d, 0xdeadbeefu);
}
