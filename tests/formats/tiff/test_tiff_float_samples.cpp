// Float TIFF samples into 0..1: every half code and a sweep of 24-bit codes against the values
// their fields stand for, then files made here (both byte orders, differenced, Deflate or not)
// decoded against libtiff's samples brought into 0..1, or against the differencing formula where
// libtiff does not read the file.
#include "formats/format_test_support.h"
#include "formats/tiff/tiff_oracle.h"

#include "formats/tiff/detail/TiffFileStruct.h"
#include "formats/tiff/detail/TiffFloatSamples.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace Orvex::DataStorage;
using namespace Orvex::Document::FileFormat;

namespace {

// (-1)^s 2^(E - bias) (1 + M / 2^m) for every exponent: no zero, subnormal or infinite codes.
double fieldValue(quint32 code, int exponentBits, int mantissaBits)
{
    const quint32 m = code & ((1u << mantissaBits) - 1);
    const int e = int((code >> mantissaBits) & ((1u << exponentBits) - 1));
    const bool negative = (code >> (mantissaBits + exponentBits)) & 1;
    const int bias = (1 << (exponentBits - 1)) - 1;
    const double v = std::ldexp(1.0 + std::ldexp(double(m), -mantissaBits), e - bias);
    return negative ? -v : v;
}

TEST(TiffFloatSamples, EveryHalfCodeGivesItsValueLessTheZeroCodeInUnitRange)
{
    const double zero = std::ldexp(1.0, -15);
    for (quint32 code = 0; code < 0x10000; ++code) {
        const double v = fieldValue(code, 5, 10);
        const double want = v < 0 ? 0 : v > 1 ? 1 - zero : v - zero;
        ASSERT_EQ(double(HalfToUnitFloat(quint16(code))), want) << std::hex << code;
    }
    const struct
    {
        quint16 code;
        double want;
    } cases[] = {{0x0000, 0.0}, {0x0001, std::ldexp(1.0, -25)}, {0x0400, std::ldexp(1.0, -15)},
                 {0x3555, 0.333221435546875}, {0x3800, 0.499969482421875}, {0x3C00, 0.999969482421875},
                 {0x7C00, 0.999969482421875}, {0x7E00, 0.999969482421875}, {0xBC00, 0.0}, {0xFE00, 0.0}};
    for (const auto& c : cases)
        EXPECT_EQ(double(HalfToUnitFloat(c.code)), c.want) << std::hex << c.code;
}

TEST(TiffFloatSamples, Float24CodesGiveTheirValueInUnitRange)
{
    for (quint32 sign = 0; sign < 2; ++sign)
        for (quint32 e = 0; e < 128; ++e)
            for (quint32 m : {0u, 1u, 0x8000u, 0xFFFEu, 0xFFFFu}) {
                const quint32 code = sign << 23 | e << 16 | m;
                const quint8 bytes[3] = {quint8(code), quint8(code >> 8), quint8(code >> 16)};
                const double v = fieldValue(code, 7, 16);
                // at or above 2^-38 the zero code's 2^-63 is lost in the rounding; below it the
                // difference is exact in a double
                const double want = v < 0 ? 0 : v > 1 ? 1 : v >= std::ldexp(1.0, -38) ? v : float(v - std::ldexp(1.0, -63));
                ASSERT_EQ(double(Float24ToUnitFloat(bytes)), double(float(want))) << std::hex << code;
            }
    const quint8 infinity[3] = {0x00, 0x00, 0x7F}, three[3] = {0x00, 0x80, 0x3E}, tiny[3] = {0x01, 0x00, 0x00};
    EXPECT_EQ(Float24ToUnitFloat(infinity), 1.0f);
    EXPECT_EQ(Float24ToUnitFloat(three), 0.75f);
    EXPECT_EQ(double(Float24ToUnitFloat(tiny)), std::ldexp(1.0, -79));
}

TEST(TiffFloatSamples, ClampKeepsNaNAndGivesPositiveZero)
{
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(ClampUnitFloat(1.5f), 1.0f);
    EXPECT_EQ(ClampUnitFloat(-0.25f), 0.0f);
    EXPECT_EQ(ClampUnitFloat(0.25f), 0.25f);
    EXPECT_EQ(ClampUnitFloat(inf), 1.0f);
    EXPECT_EQ(ClampUnitFloat(-inf), 0.0f);
    EXPECT_TRUE(std::isnan(ClampUnitFloat(std::nanf(""))));
    EXPECT_FALSE(std::signbit(ClampUnitFloat(-0.0f)));
    EXPECT_EQ(ClampUnitDouble(1.0000000000000002), 1.0f);
    EXPECT_EQ(ClampUnitDouble(-1e-300), 0.0f);
    EXPECT_FALSE(std::signbit(ClampUnitDouble(-0.0)));
}

// A one-directory TIFF, one strip of chunky samples (given as codes), made here.
struct FloatFile
{
    bool big = false;
    quint32 width = 5, height = 3;
    int bps = 16, format = 3, predictor = 1, compression = 1;
    quint32 photometric = 1, spp = 1;
    std::vector<quint16> colormap;  // red, then green, then blue values
    std::vector<quint64> codes;  // row-major, as their differences when predicted
};

QByteArray build(const FloatFile& f)
{
    auto putInto = [&](QByteArray& to, quint64 v, int bytes) {
        for (int b = 0; b < bytes; ++b)
            to.append(char(v >> (8 * (f.big ? bytes - 1 - b : b))));
    };
    QByteArray file, data;
    auto put = [&](quint64 v, int bytes) { putInto(file, v, bytes); };
    for (quint64 c : f.codes)
        putInto(data, c, f.bps / 8);
    if (f.compression == 8) {
        uLongf size = compressBound(uLong(data.size()));
        QByteArray packed(int(size), '\0');
        compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(data.constData()),
                 uLong(data.size()));
        data = packed.left(int(size));
    }
    file.append(f.big ? "MM" : "II");
    put(42, 2);
    put(8, 4);
    const quint32 count = f.colormap.empty() ? 11 : 12;
    const quint32 dataAt = 8 + 2 + count * 12 + 4, mapAt = dataAt + quint32(data.size());
    struct Entry
    {
        quint16 tag, type;
        quint32 count, value;
    };
    std::vector<Entry> entries = {
        {256, 4, 1, f.width}, {257, 4, 1, f.height}, {258, 4, 1, quint32(f.bps)}, {259, 4, 1, quint32(f.compression)},
        {262, 4, 1, f.photometric}, {273, 4, 1, dataAt}, {277, 4, 1, f.spp}, {278, 4, 1, f.height},
        {279, 4, 1, quint32(data.size())}, {317, 4, 1, quint32(f.predictor)}, {339, 4, 1, quint32(f.format)}};
    if (!f.colormap.empty())
        entries.insert(entries.end() - 1, Entry{320, 3, quint32(f.colormap.size()), mapAt});
    put(entries.size(), 2);
    for (const Entry& e : entries)
        put(e.tag, 2), put(e.type, 2), put(e.count, 4), put(e.value, 4);
    put(0, 4);
    file.append(data);
    for (quint16 v : f.colormap)
        put(v, 2);
    return file;
}

bool writeFile(const QString& path, const FloatFile& f)
{
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(build(f)) > 0;
}

std::vector<double> decodeAll(const QString& path, int& k)
{
    PixelPlane plane;
    EXPECT_EQ(formattest::errorOf([&] { tifftest::decodeFile(path, plane); }), QStringLiteral("(no error)"));
    return tifftest::planeValues(plane, k);
}

std::vector<float> decode(const QString& path)
{
    PixelPlane plane;
    EXPECT_EQ(formattest::errorOf([&] { tifftest::decodeFile(path, plane); }), QStringLiteral("(no error)"));
    int k = 0;
    const std::vector<double> v = tifftest::planeValues(plane, k);
    std::vector<float> grey;
    for (size_t i = 0; i < v.size(); i += size_t(k))
        grey.push_back(float(v[i]));
    return grey;
}

// Codes that were inf, NaN, negative or beyond 1 as plain IEEE values, and ordinary ones.
std::vector<quint64> hostileCodes(int bps, size_t n)
{
    std::vector<quint64> pool;
    if (bps == 16)
        pool = {0x7C00, 0xBC00, 0x7E00, 0x3C01, 0x3800, 0x0001, 0x0000, 0x8000, 0x3555, 0x3C00};
    else if (bps == 32)
        pool = {0x7F800000, 0xBF800000, 0x7FC00000, 0x3FC00000, 0x3F000000, 0x80000000, 0x3E800000};
    else
        pool = {0x7FF0000000000000, 0xBFF0000000000000, 0x7FF8000000000000, 0x3FF0000000000001,
                0x3FB999999999999A, 0x8000000000000000};
    std::vector<quint64> codes(n);
    for (size_t i = 0; i < n; ++i)
        codes[i] = pool[i % pool.size()];
    return codes;
}

// Differenced as integers of the sample's width, as libtiff writes a predicted float image.
std::vector<quint64> differenced(const std::vector<quint64>& codes, quint32 width, int bps)
{
    const quint64 mask = bps == 64 ? ~quint64(0) : (quint64(1) << bps) - 1;
    std::vector<quint64> out(codes);
    for (size_t i = 0; i < codes.size(); ++i)
        if (i % width)
            out[i] = (codes[i] - codes[i - 1]) & mask;
    return out;
}

// Infinities, NaN and values outside 0..1 reach the plane brought into 0..1, in both byte orders
// and through the horizontal predictor of Deflate files; libtiff decodes each file first.
TEST(TiffFloatSamples, FilesOfHalfFloatAndDoubleSamplesDecodeIntoUnitRangeAsLibtiffReadsThem)
{
    ASSERT_TRUE(formattest::haveTool(QStringLiteral("tiffcp")));
    QTemporaryDir dir;
    int made = 0;
    for (int bps : {16, 32, 64})
        for (bool big : {false, true})
            for (int predictor : {1, 2}) {
                FloatFile f;
                f.bps = bps, f.big = big, f.predictor = predictor, f.compression = predictor == 2 ? 8 : 1;
                const std::vector<quint64> codes = hostileCodes(bps, f.width * f.height);
                f.codes = predictor == 2 ? differenced(codes, f.width, bps) : codes;
                const QString path = dir.filePath(QStringLiteral("f%1.tif").arg(made++));
                ASSERT_TRUE(writeFile(path, f));
                tifftest::Reference ref;
                QString why;
                ASSERT_TRUE(tifftest::runOracle(path, ref, why)) << why.toStdString();
                const std::vector<float> got = decode(path);
                ASSERT_EQ(got.size(), ref.samples.size());
                for (size_t i = 0; i < got.size(); ++i) {
                    const double want = tifftest::unitFloat(bps, ref.samples[i]);
                    if (std::isnan(want))
                        EXPECT_TRUE(std::isnan(got[i])) << bps << " " << big << " " << i;
                    else
                        EXPECT_EQ(double(got[i]), want) << bps << " " << big << " " << predictor << " sample " << i;
                }
            }
}

// libtiff refuses differenced 24-bit samples and ignores a predictor without LZW or Deflate:
// their sums come from the formula here.
TEST(TiffFloatSamples, DifferencedFloat24AndUncompressedPredictedSamplesAreSummed)
{
    QTemporaryDir dir;
    const quint32 codes24[] = {0x7F0000, 0x3F0000, 0x3E8000, 0xBF0000, 0x000001, 0x3EFFFF, 0x000000, 0x800000};
    for (bool big : {false, true})
        for (int compression : {1, 8}) {
            FloatFile f;
            f.bps = 24, f.big = big, f.predictor = 2, f.compression = compression, f.width = 4, f.height = 2;
            std::vector<quint64> codes(codes24, codes24 + 8);
            f.codes = differenced(codes, f.width, 24);
            const QString path = dir.filePath(QStringLiteral("f24-%1-%2.tif").arg(big).arg(compression));
            ASSERT_TRUE(writeFile(path, f));
            const std::vector<float> got = decode(path);
            ASSERT_EQ(got.size(), 8u);
            const float want[] = {1.0f, 1.0f, 0.75f, 0.0f, float(std::ldexp(1.0, -79)), 0.99999237060546875f, 0.0f, 0.0f};
            for (size_t i = 0; i < 8; ++i)
                EXPECT_EQ(got[i], want[i]) << big << " " << compression << " " << i;
        }
    // 8-bit grey, uncompressed, differenced: 10, 5, 251 sum to 10, 15, 10
    FloatFile f;
    f.bps = 8, f.format = 1, f.predictor = 2, f.width = 3, f.height = 1, f.codes = {10, 5, 251};
    const QString path = dir.filePath(QStringLiteral("u8.tif"));
    ASSERT_TRUE(writeFile(path, f));
    const std::vector<float> got = decode(path);
    EXPECT_EQ(got, (std::vector<float>{10, 15, 10}));
}

}  // namespace

namespace {

// Half and 24-bit Lab a and b are signed around 0: half their range is added, then the clamp.
TEST(TiffFloatSamples, HalfAndFloat24LabCentreTheirAAndBOnAHalf)
{
    QTemporaryDir dir;
    for (int bps : {16, 24}) {
        FloatFile f;
        f.bps = bps, f.photometric = 8, f.spp = 3, f.width = 2, f.height = 1;
        // L 0.5, a -0.25, b 0.25; then L 1.0, a -1.0 and b 1.0 beyond the range
        f.codes = bps == 16 ? std::vector<quint64>{0x3800, 0xB400, 0x3400, 0x3C00, 0xBC00, 0x3C00}
                            : std::vector<quint64>{0x3E0000, 0xBD0000, 0x3D0000, 0x3F0000, 0xBF0000, 0x3F0000};
        const QString path = dir.filePath(QStringLiteral("lab%1.tif").arg(bps));
        ASSERT_TRUE(writeFile(path, f));
        int k = 0;
        const std::vector<double> got = decodeAll(path, k);
        ASSERT_EQ(k, 4);
        const double step = bps == 16 ? std::ldexp(1.0, -15) : 0;
        const double want[] = {0.5 - step, 0.25, 0.75, 1, 1 - step, 0, 1, 1};
        for (size_t i = 0; i < 8; ++i)
            EXPECT_EQ(got[i], want[i]) << bps << " " << i;
    }
}

}  // namespace

namespace {

// A half palette index is its value truncated: 2.0 picks entry 2, 1.999 and 1.0 entry 1, 0.9995
// and the zero code entry 0.
TEST(TiffFloatSamples, AHalfPaletteIndexIsItsValueTruncated)
{
    FloatFile f;
    f.photometric = 3, f.width = 5, f.height = 1, f.codes = {0x4000, 0x3FFF, 0x3C00, 0x3BFF, 0x0000};
    const size_t n = 65536;
    f.colormap.assign(3 * n, 0);
    for (size_t i = 0; i < 3; ++i)
        f.colormap[i] = quint16(1000 * (i + 1)), f.colormap[n + i] = 7, f.colormap[2 * n + i] = 65535;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("palette.tif"));
    ASSERT_TRUE(writeFile(path, f));
    int k = 0;
    const std::vector<double> got = decodeAll(path, k);
    ASSERT_EQ(k, 4);
    const size_t entry[] = {2, 1, 1, 0, 0};
    for (size_t x = 0; x < 5; ++x) {
        EXPECT_EQ(got[x * 4], float(1000.0 * double(entry[x] + 1) / 65535)) << x;
        EXPECT_EQ(got[x * 4 + 1], float(7.0 / 65535)) << x;
        EXPECT_EQ(got[x * 4 + 2], 1.0) << x;
    }
}

}  // namespace
