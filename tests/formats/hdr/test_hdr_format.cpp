// The HDR format: raw samples of the suite against the reference TIFFs (read by libtiff's tiffcp
// and tifffile), the storage orders and codecs of the made files against one picture, damaged
// files, the header's metadata and primaries, the tone step, and saves read back.
#include "formats/format_env.h"
#include "formats/format_test_support.h"
#include "hdr_test_support.h"

#include "cmm/engine/Profile.h"
#include "formats/framework/FileSaveOptionsBase.h"
#include "formats/hdr/FileFormatHDR.h"
#include "formats/hdr/detail/HdrCorrection.h"
#include "formats/hdr/detail/HdrFileStruct.h"
#include "formats/hdr/detail/HdrRleCodec.h"
#include "storage/ChannelId.h"
#include "storage/PlaneTransfer.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <random>
#include <gtest/gtest.h>

using namespace Orvex::DataStorage;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;

namespace {

// The initialiser runs during static initialisation, so the environment is installed before a test
// body starts.
formattest::Environment* const g_env = formattest::Environment::Install();

QString suite(const QString& name)
{
    return formattest::testdata(QStringLiteral("hdr/") + name);
}

// Reads the whole plane as interleaved floats, row by row: channel c of pixel (x, y) sits at (y *
// width + x) * 3 + c, or * 4 with alpha. The tests below index the result by this rule.
std::vector<float> rgbFloats(const PixelPlane& plane, bool alpha = false)
{
    // The format gets a bare pointer with no length, so -1 has to end each channel list.
    static const ChannelId rgb[] = {ChannelIds::Red, ChannelIds::Green, ChannelIds::Blue, -1};
    static const ChannelId rgba[] = {ChannelIds::Red, ChannelIds::Green, ChannelIds::Blue, ChannelIds::Alpha, -1};
    const PixelFormat format(alpha ? rgba : rgb, ChannelF32);
    std::vector<float> out(size_t(plane.width()) * size_t(plane.height()) * (alpha ? 4 : 3));
    tGetData(plane, plane.rect(), out.data(), 0, format);
    return out;
}

using hdrtest::decodeRaw;
using hdrtest::Raw;

// The using declaration above makes the byte array version an overload of this one, so the call
// inside reaches it with the file's contents instead of calling itself.
Raw decodeRaw(const QString& path)
{
    return decodeRaw(formattest::readFile(path));
}

// The reference TIFF as float samples: tiffcp undoes the floating-point predictor, tifffile reads.
std::vector<float> referenceTiff(const QString& path, int& width, int& height)
{
    // A failing tool or output without a size line gives an empty vector and leaves width and
    // height untouched, so callers must test for empty before they use the sizes.
    QTemporaryDir dir;
    const QString plain = dir.filePath("plain.tif");
    if (formattest::runTool("tiffcp", {"-c", "none", path, plain}).exitCode != 0)
        return {};
    // Prints "width height" as a text line, then the samples as raw little-endian floats. The
    // flush is needed because the text goes through its own buffer: without it the size line could
    // come out after the samples.
    static const char* script =
        "import sys, tifffile, numpy\na = tifffile.imread(sys.argv[1]).astype('<f4')\n"
        "sys.stdout.write('%d %d\\n' % (a.shape[1], a.shape[0]))\nsys.stdout.flush()\n"
        "sys.stdout.buffer.write(a.tobytes())\n";
    const formattest::ToolRun r = formattest::runTool("/usr/bin/python3", {"-c", script, plain});
    // Sample bytes may hold the value of a line feed too; the first one in the output is the end
    // of the size line.
    const int nl = r.out.indexOf('\n');
    if (r.exitCode != 0 || nl < 0)
        return {};
    const QList<QByteArray> dims = r.out.left(nl).split(' ');
    width = dims[0].toInt();
    height = dims[1].toInt();
    // What follows the size line is four bytes per sample. They are copied straight into floats,
    // which relies on a little-endian host.
    std::vector<float> v((r.out.size() - nl - 1) / 4);
    std::memcpy(v.data(), r.out.constData() + nl + 1, v.size() * 4);
    return v;
}

TEST(HdrFormat, RawSamplesEqualTheReferenceTiffs)
{
    for (const char* name : {"image1", "old-rle", "rgbr4x4", "scale"}) {
        SCOPED_TRACE(name);
        int w = 0, h = 0;
        const std::vector<float> ref =
            referenceTiff(suite(QStringLiteral("image-rs/reference/%1.hdr.tiff").arg(name)), w, h);
        ASSERT_FALSE(ref.empty());
        const Raw raw = decodeRaw(suite(QStringLiteral("image-rs/%1.hdr").arg(name)));
        ASSERT_TRUE(raw.ok) << raw.error.toStdString();
        ASSERT_EQ(raw.plane.width(), w);
        ASSERT_EQ(raw.plane.height(), h);
        const std::vector<float> ours = rgbFloats(raw.plane);
        ASSERT_EQ(ours.size(), ref.size());
        // The references hold mantissa × F; we read the middle of the mantissa's step, (mantissa +
        // 0.5) × F: half a step more, one power of two F / 2 shared by the pixel's three samples.
        int bad = 0;
        for (size_t p = 0; p < ours.size() / 3 && bad < 5; ++p) {
            // The red difference stands for the pixel's half step. For mantissa 128 and exponent
            // 129 the reference is 1.0 and ours 1.00390625, so d is 2^-8. frexp returns exactly
            // 0.5 just for positive powers of two, so a negative d fails as well.
            const double d = double(ours[p * 3]) - double(ref[p * 3]);
            int exponent = 0;
            const bool power = d == 0 || std::frexp(d, &exponent) == 0.5;
            bool same = power;
            for (size_t c = 0; c < 3 && same; ++c) {
                // Dividing by the whole step 2d gives the mantissa back, 1.0 / 2^-7 = 128 in the
                // example, and it must be a whole number of at most 255. With d = 0 the quotient
                // is meaningless and not looked at: both samples must then be 0.
                const double m = double(ref[p * 3 + c]) / (2 * d);
                same = d == 0 ? ours[p * 3 + c] == 0 && ref[p * 3 + c] == 0
                              : double(ours[p * 3 + c]) - double(ref[p * 3 + c]) == d && m == std::floor(m) && m <= 255;
            }
            // The fifth mismatch also ends the loop, so a wholly wrong decode reports five pixels
            // and not the whole picture.
            if (!same && ++bad <= 5)
                ADD_FAILURE() << "pixel " << p << ": " << ours[p * 3] << " against " << ref[p * 3];
        }
    }
}

// The picture's sides differ, 49 by 33, so a transposed file whose axes were not swapped back
// fails on its size before the samples are compared.
TEST(HdrFormat, EveryStorageOrderAndCodecGivesTheSamePicture)
{
    const Raw standard = decodeRaw(suite("made/rle-standard.hdr"));
    ASSERT_TRUE(standard.ok);
    ASSERT_EQ(standard.plane.width(), 49);
    ASSERT_EQ(standard.plane.height(), 33);
    const std::vector<float> expected = rgbFloats(standard.plane);
    for (const char* name : {"flat-standard", "rle-flipped-plusY", "rle-mirrored-minusX",
                             "rle-transposed-plusX", "xyze-format", "rle-exposure-2"}) {
        SCOPED_TRACE(name);
        const Raw r = decodeRaw(suite(QStringLiteral("made/%1.hdr").arg(name)));
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(r.plane.width(), 49);
        EXPECT_EQ(r.plane.height(), 33);
        // The comparison is exact. It covers the files named for an exposure and for XYZE data
        // too, so the raw decode must neither scale by the header's exposure nor convert colours.
        EXPECT_TRUE(rgbFloats(r.plane) == expected);
    }
}

TEST(HdrFormat, DamagedFilesAreRefusedWithTheMessage)
{
    const struct
    {
        const char* name;
        const char* error;
    } cases[] = {{"made/bad-truncated.hdr", "Read error!"},
                 {"made/bad-scanline-width.hdr", "Read error!"},
                 {"made/bad-no-resolution-line.hdr", "Damaged file!"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FileFormatHDR format;
        // The file is handed over unopened, as in the loads below that succeed: opening the device
        // is the format's own work.
        QFile file(suite(c.name));
        PixelPlane plane;
        ProfilePtr profile;
        MetaData::ptr_t metadata(new MetaData());
        EXPECT_FALSE(format.LoadPlane(&file, plane, profile, metadata, nullptr, nullptr));
        EXPECT_EQ(format.GetLastError(), QString::fromLatin1(c.error));
    }
}

// Joins the parts of a Radiance file. The header must end with its own line feed, since the one
// added after it makes the empty line that closes the header. A caller's header replaces the
// default whole, FORMAT line included.
QByteArray picture(const QByteArray& resolution, const QByteArray& pixels, const QByteArray& header = "FORMAT=32-bit_rle_rgbe\n")
{
    return "#?RADIANCE\n" + header + "\n" + resolution + "\n" + pixels;
}

TEST(HdrFormat, HandMadeDamageIsRefusedBeforeAnythingLarge)
{
    // One planar scanline: the marker 02 02 with the width 0x000a = 10, then one run per channel.
    // 0x8a is 128 + 10, ten times the byte that follows; the last run holds the exponent 0x81. The
    // marker takes 4 bytes and each run 2, so mid(4) keeps four channels and mid(6) the last
    // three.
    const QByteArray run = QByteArray::fromHex("0202000a") + QByteArray::fromHex("8a05") + QByteArray::fromHex("8a05") +
                           QByteArray::fromHex("8a05") + QByteArray::fromHex("8a81");
    // The damage sits one step past the limit. 0x8b is a run of 11 and 0x0b a literal of 11, where
    // the scanline has 10 pixels. In the old coding a pixel 01 01 01 n repeats the one before it n
    // times: one pixel and 2 repeats fill a width of 3, while 0xff repeats overrun it.
    const struct
    {
        const char* what;
        QByteArray file;
        bool ok;
    } cases[] = {
        {"one good run-length scanline", picture("-Y 1 +X 10", run), true},
        {"a run past the scanline", picture("-Y 1 +X 10", QByteArray::fromHex("0202000a") + QByteArray::fromHex("8b05") + run.mid(6)), false},
        {"a literal past the scanline", picture("-Y 1 +X 10", QByteArray::fromHex("0202000a0b") + QByteArray(11, 'a') + run.mid(6)), false},
        {"a zero count", picture("-Y 1 +X 10", QByteArray::fromHex("0202000a00") + run.mid(4)), false},
        {"a huge picture on a tiny file", picture("-Y 30000 +X 30000", run), false},
        {"beyond the largest document", picture("-Y 300001 +X 8", run), false},
        {"sides of 2^31 - 1", picture("-Y 2147483647 +X 2147483647", run), false},
        {"an old run past the scanline", picture("-Y 1 +X 3", QByteArray::fromHex("10101081010101ff")), false},
        {"an old run that fits", picture("-Y 1 +X 3", QByteArray::fromHex("1010108101010102")), true},
        {"header without its empty line", QByteArray("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n"), false},
        {"lower-case axis", picture("-y 1 +x 10", run), false},
        {"zero count", picture("-Y 0 +X 10", run), false},
        {"a line feed before the fourth token", picture("-Y 1 +X\n10", run), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Raw r = decodeRaw(c.file);
        // Just acceptance is compared; the error text is printed on a mismatch but not checked, so
        // a case may be refused by whichever step meets the damage first.
        EXPECT_EQ(r.ok, c.ok) << r.error.toStdString();
    }
}

TEST(HdrFormat, OrientationsTurnTheRasterIntoThePicture)
{
    // Two scanlines of three pixels, the samples 1..6 in storage order (mantissa 128 at e = 129 + k,
    // read as 128.5 × 2^(k − 7)).
    QByteArray px;
    // The exponent grows by one per pixel, so each sample is twice the one before and no two
    // pixels can be swapped unnoticed.
    for (int k = 0; k < 6; ++k)
        px += QByteArray::fromHex("808080") + char(129 + k);
    auto value = [](int k) { return float(std::ldexp(128.5, k - 7)); };
    // The first axis of a resolution line counts scanlines, the second the pixels within one; -Y
    // runs down the picture and +X to the right. For "+X 2 -Y 3" each scanline is a column read
    // downwards: samples 0 1 2 fill the left column and 3 4 5 the right, which makes the rows 0 3,
    // 1 4, 2 5.
    const struct
    {
        const char* res;
        int w, h;
        int order[6];  // the storage index at each picture position, row by row
    } cases[] = {{"-Y 2 +X 3", 3, 2, {0, 1, 2, 3, 4, 5}}, {"-Y 2 -X 3", 3, 2, {2, 1, 0, 5, 4, 3}},
                 {"+Y 2 -X 3", 3, 2, {5, 4, 3, 2, 1, 0}}, {"+Y 2 +X 3", 3, 2, {3, 4, 5, 0, 1, 2}},
                 {"+X 2 -Y 3", 2, 3, {0, 3, 1, 4, 2, 5}}, {"-X 2 -Y 3", 2, 3, {3, 0, 4, 1, 5, 2}},
                 {"+X 2 +Y 3", 2, 3, {2, 5, 1, 4, 0, 3}}, {"-X 2 +Y 3", 2, 3, {5, 2, 4, 1, 3, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.res);
        const Raw r = decodeRaw(picture(c.res, px));
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        ASSERT_EQ(r.plane.width(), c.w);
        ASSERT_EQ(r.plane.height(), c.h);
        const std::vector<float> v = rgbFloats(r.plane);
        // Red alone is enough, as the three mantissas of each made pixel are equal.
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(v[size_t(i) * 3], value(c.order[i])) << i;
    }
}

TEST(HdrFormat, RgbeConversionsFollowTheExponent)
{
    float rgb[3];
    const quint8 zero[4] = {0, 0, 0, 0};
    RgbeToFloat(zero, rgb);
    EXPECT_EQ(rgb[0], 0.0f);
    // A sample is (mantissa + 0.5) × 2^(e − 136). With e = 129 that is 128.5 / 128, 64.5 / 128 and
    // 0.5 / 128, so a mantissa of 0 reads as a small positive value; black needs the exponent 0.
    const quint8 p[4] = {128, 64, 0, 129};
    RgbeToFloat(p, rgb);
    EXPECT_EQ(rgb[0], 1.00390625f);
    EXPECT_EQ(rgb[1], 0.50390625f);
    EXPECT_EQ(rgb[2], 0.00390625f);
    // Every mantissa and exponent comes back as it was written.
    for (int e = 30; e < 256; e += 7)  // below 2^-106 a pixel is black
        for (int m = 128; m < 256; m += 3) {
            // The largest mantissa must be at least 128 for the bytes to come back. 128.5 / 256 is
            // just over one half and keeps its exponent; 127.5 / 256 falls below it, and the pixel
            // would be written with an exponent one lower and other mantissas.
            const quint8 in[4] = {quint8(m), quint8(m / 2), quint8(m / 3), quint8(e)};
            quint8 out[4];
            RgbeToFloat(in, rgb);
            FloatToRgbe(rgb, out);
            ASSERT_EQ(std::memcmp(in, out, 4), 0) << m << " " << e;
        }
    // 1e-33 lies below 2^-106, about 1.2e-32. A pixel whose largest sample is that small, or
    // negative, must be written with exponent 0, which marks it black.
    const float tiny[3] = {1e-33f, 0, 0}, negative[3] = {-1, -2, -3};
    quint8 out[4];
    // 1.0 = 0.5 × 2^1: 0.5 × 255.9999 truncates to 127, as Radiance writes it
    const float one[3] = {1.0f, 0.5f, 0.25f};
    // The same factor, 127.99995 per unit, turns 0.5 into 63 and 0.25 into 31 after truncation,
    // hence 3f and 1f. The exponent byte is 128 + 1 = 0x81.
    FloatToRgbe(one, out);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(out), 4), QByteArray::fromHex("7f3f1f81"));
    FloatToRgbe(tiny, out);
    EXPECT_EQ(out[3], 0);
    FloatToRgbe(negative, out);
    EXPECT_EQ(out[3], 0);
}

// A count above 128 is a run of count − 128 equal values, a smaller one a literal with that many
// bytes after it. Three fives give 131, 5 and the lone 7 gives 1, 7. A run holds at most 127
// values, so 300 equal ones split into 127 + 127 + 46, with the counts 255, 255 and 174.
TEST(HdrCodec, SpansAreCodedAsRadianceReadsThem)
{
    const struct
    {
        std::vector<quint8> values;
        std::vector<quint8> spans;
    } cases[] = {{{5, 5, 5, 7}, {131, 5, 1, 7}},
                 {{1, 2, 3, 3}, {2, 1, 2, 130, 3}},
                 {{9}, {1, 9}},
                 {{1, 2}, {2, 1, 2}},
                 {std::vector<quint8>(300, 4), {255, 4, 255, 4, 174, 4}}};
    for (const auto& c : cases) {
        std::vector<quint8> out;
        Codecs::NewRleCodec::EncodePlane(c.values.data(), int(c.values.size()), 1, out);
        EXPECT_EQ(out, c.spans);
    }
    // Long literals are cut at 127 values.
    std::vector<quint8> ramp(300);
    // Steps of 7 modulo 256 make neighbours differ, so no run can form. The literals hold 127, 127
    // and 46 values; each has one count byte before it, which puts the counts at 0, 128 and 256
    // and makes 303 bytes in all.
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = quint8(i * 7);
    std::vector<quint8> out;
    Codecs::NewRleCodec::EncodePlane(ramp.data(), 300, 1, out);
    EXPECT_EQ(out[0], 127);
    EXPECT_EQ(out[128], 127);
    EXPECT_EQ(out[256], 46);
    EXPECT_EQ(out.size(), 303u);
}

// The count 128 is the border between the two kinds of span: it is still a literal, and runs start
// at 129. The encoder stops at 127, as the test above shows, but the reader has to accept 128.
TEST(HdrCodec, ALiteralOf128FillsItsPlane)
{
    QByteArray scan = QByteArray::fromHex("02020080");
    for (int p = 0; p < 4; ++p) {
        scan += char(128);
        // The first three planes hold the pixel's index as mantissa, the fourth the exponent 130.
        // Taking the count for a run would therefore spoil the last pixel, which is the one
        // checked.
        for (int i = 0; i < 128; ++i)
            scan += char(p == 3 ? 130 : i);
    }
    const Raw r = decodeRaw(picture("-Y 1 +X 128", scan));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const std::vector<float> v = rgbFloats(r.plane);
    EXPECT_EQ(v[127 * 3], 127.5f * 2 * 2 / 256);  // (127 + 0.5) × 2^(130 − 136)
}

// Planar data can add up to exactly width × height × 4 bytes; only the parse tells it from flat.
TEST(HdrCodec, PlanarScanlinesOfTheFlatSizeAreReadAsPlanar)
{
    // 4 + (9 + 9 + 5 + 5) = 32 bytes, the size of one flat scanline of 8 pixels.
    const QByteArray planar = QByteArray::fromHex("02020008") + QByteArray::fromHex("08" "0102030405060708") +
                              QByteArray::fromHex("08" "1112131415161718") + QByteArray::fromHex("02" "2122" "8623") +
                              QByteArray::fromHex("02" "8081" "8682");
    const Raw r = decodeRaw(picture("-Y 1 +X 8", planar));
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const std::vector<float> v = rgbFloats(r.plane);
    // The first pixel's red is the first byte of the first plane, 0x01. Read as flat pixels, the
    // same bytes would start with the marker as a pixel and give another value here.
    EXPECT_EQ(v[0], 1.5f * std::ldexp(1.0f, 0x80 - 136));
    // The last pixel takes blue and exponent out of runs: after a literal of two, 0x86 repeats its
    // byte six times and fills pixels 2 to 7, with 0x23 in the blue plane and 0x82 in the exponent
    // plane.
    EXPECT_EQ(v[7 * 3 + 2], (0x23 + 0.5f) * std::ldexp(1.0f, 0x82 - 136));

    // Flat pixels whose first one reads as a scanline header stay flat.
    QByteArray flat = QByteArray::fromHex("02020008");
    // These bytes stop the planar reading at once: after the supposed marker, 0x40 would be a
    // literal of 64 values in a scanline of 8 pixels. The data must then be read again from its
    // start as 8 flat pixels.
    for (int i = 1; i < 8; ++i)
        flat += QByteArray::fromHex("40404088");
    const Raw f = decodeRaw(picture("-Y 1 +X 8", flat));
    ASSERT_TRUE(f.ok) << f.error.toStdString();
    const std::vector<float> w = rgbFloats(f.plane);
    // Index 3 is the red of the second pixel, the first one after the bytes that look like a
    // marker: 64.5 × 2^0.
    EXPECT_EQ(w[3], (0x40 + 0.5f) * std::ldexp(1.0f, 0x88 - 136));
}

// A later comment line replaces the earlier one, the text after "=" keeps its leading space, and
// of nine numbers after PRIMARIES eight are taken.
TEST(HdrFormat, HeaderLinesBecomeMetadataAndPrimariesAProfile)
{
    const QByteArray px = QByteArray::fromHex("80808081") + QByteArray::fromHex("40404081");
    const QByteArray header = "# first\nFORMAT=32-bit_rle_xyze\nEXPOSURE=2.5\nVIEW= -vtv\n# second\n"
                              "PRIMARIES=0.70 0.33 0.29 0.60 0.15 0.06 0.333 0.333 9\n";
    QByteArray bytes = picture("-Y 1 +X 2", px, header);
    QBuffer dev(&bytes);
    FileFormatHDR format;
    MetaData::ptr_t metadata(new MetaData());
    ASSERT_TRUE(format.LoadMetaInfo(&dev, metadata));
    const MetaDataSection::ptr_t& ifd0 = metadata->GetSection("/IFD0");
    ASSERT_TRUE(ifd0);
    EXPECT_EQ(ifd0->GetValue("Comment").toString(), "# second");
    EXPECT_EQ(ifd0->GetValue("FORMAT").toString(), "32-bit_rle_xyze");
    EXPECT_EQ(ifd0->GetValue("Exposure").toDouble(), 2.5);
    EXPECT_EQ(ifd0->GetValue("VIEW").toString(), " -vtv");
    EXPECT_EQ(ifd0->GetValue("Primaries").toList().size(), 8);
    EXPECT_EQ(metadata->GetSection("/STD")->GetValue("Width").toInt(), 2);
    EXPECT_EQ(metadata->GetSection("/TMP/FileHints")->GetValue("FileFormat").toString(), "HDR");

    // A red x of 0.6419 is so near Radiance's standard 0.64 that no profile of its own is made,
    // while 0.70 gets one. Seven numbers, or a word among them, do not count as primaries.
    const struct
    {
        const char* primaries;
        bool own;
    } cases[] = {{"0.6419 0.33 0.29 0.60 0.15 0.06 0.333 0.333", false},
                 {"0.70 0.33 0.29 0.60 0.15 0.06 0.333 0.333", true},
                 {"0.70 0.33 0.29 0.60 0.15 0.06 0.333", false},
                 {"0.70 0.33 0.29 x 0.15 0.06 0.333 0.333", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.primaries);
        QByteArray file = picture("-Y 1 +X 2", px, QByteArray("PRIMARIES=") + c.primaries + "\n");
        QBuffer d(&file);
        d.open(QIODevice::ReadOnly);
        // The profile depends on the header alone, so neither the resolution line nor the pixels
        // are read here. The buffer is opened by hand because the file structure is used without
        // the format around it.
        HdrFileStruct hdr(&d);
        hdr.ReadHeader();
        EXPECT_EQ(bool(FileFormatHDR::ProfileOf(hdr)), c.own);
    }
}

// A key met again replaces its value in place: the entries keep the order of first appearance,
// also over many keys.
TEST(HdrFormat, RepeatedKeysReplaceTheirValueInPlace)
{
    // B comes back after A and a comment, yet has to stay the first entry with the value 3. The
    // comments share one entry, which holds the last text.
    QByteArray header = "B=1\nA=2\n# one\nB=3\n";
    // Each key K0 to K999 is written three times, at i = k, 1000 + k and 2000 + k, so the value
    // that remains is 2000 + k.
    for (int i = 0; i < 3000; ++i)
        header += "K" + QByteArray::number(i % 1000) + "=" + QByteArray::number(i) + "\n";
    header += "# two\n";
    QByteArray file = picture("-Y 1 +X 1", QByteArray(4, '\0'), header);
    QBuffer d(&file);
    d.open(QIODevice::ReadOnly);
    HdrFileStruct hdr(&d);
    hdr.ReadHeader();
    // B, A and Comment make three entries and the K keys a thousand; K0 therefore starts at index
    // 3.
    ASSERT_EQ(hdr.entries.size(), 1003u);
    EXPECT_EQ(hdr.entries[0].first, "B");
    EXPECT_EQ(hdr.entries[0].second.toString(), "3");
    EXPECT_EQ(hdr.entries[1].first, "A");
    EXPECT_EQ(hdr.entries[2].first, "Comment");
    EXPECT_EQ(hdr.entries[2].second.toString(), "# two");
    for (int k = 0; k < 1000; ++k) {
        ASSERT_EQ(hdr.entries[size_t(3 + k)].first, "K" + QByteArray::number(k));
        ASSERT_EQ(hdr.entries[size_t(3 + k)].second.toString(), QString::number(2000 + k));
    }
}

// Header numbers that are no numbers (nan, inf) and primaries no profile can be made of: the
// defaults stay, the picture loads with the working profile, and a profile that is made holds
// finite colorants.
TEST(HdrFormat, HeaderNumbersThatAreNoNumbersAreNotTaken)
{
    const QByteArray px = QByteArray::fromHex("80808081") + QByteArray::fromHex("40404081");
    // Taken and own are separate questions. Primaries of finite numbers are recorded even if no
    // profile can be built from them, as with all zeros or a white point whose y is 0. A nan or
    // inf among them rejects the whole line, and an exposure that is not finite leaves the field
    // at 0.
    const struct
    {
        const char* line;
        bool taken;        // the primaries recorded
        bool own;          // a profile of the file's own primaries
        double exposure;   // as recorded
    } cases[] = {
        {"PRIMARIES=nan 0.33 0.29 0.60 0.15 0.06 0.333 0.333", false, false, 0},
        {"PRIMARIES=0.64 0.33 0.29 0.60 0.15 0.06 inf 0.333", false, false, 0},
        {"PRIMARIES=0.64 0.33 0.29 0.60 0.15 0.06 0.333 -inf", false, false, 0},
        {"PRIMARIES=0 0 0 0 0 0 0.333 0.333", true, false, 0},
        {"PRIMARIES=0.70 0.33 0.29 0.60 0.15 0.06 0.333 0", true, false, 0},
        {"PRIMARIES=0.70 0.33 0.29 0.60 0.15 0.06 0.3127 0.329", true, true, 0},
        {"PRIMARIES=1e30 0.33 0.29 0.60 0.15 0.06 0.3127 0.329", true, true, 0},
        {"PRIMARIES=0.64 0.33 0.29 0.60 0.15 0.06 0.3127 1e-30", true, true, 0},
        {"PRIMARIES=0.64 0.33 0.29 0.60 0.15 0.06 3e38 0.329", true, false, 0},
        {"EXPOSURE=nan", false, false, 0},
        {"EXPOSURE=inf", false, false, 0},
        {"EXPOSURE=0.25", false, false, 0.25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        QByteArray file = picture("-Y 1 +X 2", px, QByteArray(c.line) + "\n");
        {
            // The block ends this buffer's life before the format gets the same bytes through a
            // buffer of its own.
            QBuffer d(&file);
            d.open(QIODevice::ReadOnly);
            HdrFileStruct hdr(&d);
            hdr.ReadHeader();
            EXPECT_EQ(hdr.exposure, c.exposure);
            const ProfilePtr own = FileFormatHDR::ProfileOf(hdr);
            EXPECT_EQ(bool(own), c.own);
            for (const char* tag : {"rXYZ", "gXYZ", "bXYZ", "wtpt"}) {
                // Packs the four letters into a tag signature with the first in the top byte,
                // "rXYZ" becoming 0x7258595A. Without a profile there is nothing to look up and
                // the check below is skipped.
                const Orvex::CMM::sXYZ* xyz = own ? own->findXYZ(quint32(tag[0]) << 24 | quint32(tag[1]) << 16 | quint32(tag[2]) << 8 | quint32(tag[3])) : nullptr;
                if (own)
                    ASSERT_TRUE(xyz && std::isfinite(xyz->X) && std::isfinite(xyz->Y) && std::isfinite(xyz->Z)) << tag;
            }
        }
        QBuffer dev(&file);
        FileFormatHDR format;
        PixelPlane plane;
        ProfilePtr profile;
        MetaData::ptr_t metadata(new MetaData());
        // Bad header numbers must not cost the picture: the load succeeds in each case and hands
        // out a profile, also where the header yields none.
        ASSERT_TRUE(format.LoadPlane(&dev, plane, profile, metadata, nullptr, nullptr)) << format.GetLastError().toStdString();
        EXPECT_TRUE(profile);
        const QVariant exposure = metadata->GetSection("/IFD0")->GetValue("Exposure");
        // Rejected exposures may be missing from the metadata altogether, so the value is compared
        // only when there is one.
        if (exposure.isValid())
            EXPECT_EQ(exposure.toDouble(), c.exposure);
        EXPECT_EQ(metadata->GetSection("/IFD0")->GetValue("Primaries").isValid(), c.taken);
    }
}

TEST(HdrFormat, TheToneStepMapsThePictureIntoZeroToOne)
{
    FileFormatHDR format;
    QFile file(suite("image-rs/image1.hdr"));
    PixelPlane plane;
    ProfilePtr profile;
    MetaData::ptr_t metadata(new MetaData());
    QImage preview;
    ASSERT_TRUE(format.LoadPlane(&file, plane, profile, metadata, &preview, nullptr));
    EXPECT_TRUE(profile);
    EXPECT_FALSE(preview.isNull());
    const std::vector<float> v = rgbFloats(plane, true);
    // The bounds start at the wrong ends on purpose: lo can reach 0 and hi can reach 1 only if
    // samples with these values are really there.
    float lo = 1, hi = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        // Every fourth float is alpha. It must be 1 and is kept out of the bounds, where it would
        // otherwise supply the 1 that hi is looking for.
        if (i % 4 == 3) {
            ASSERT_EQ(v[i], 1.0f);
            continue;
        }
        lo = std::min(lo, v[i]);
        hi = std::max(hi, v[i]);
    }
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 1.0f);

    // One value everywhere: left as decoded.
    const QByteArray flat = QByteArray::fromHex("80808081").repeated(6);
    // Each sample is 128.5 / 128 = 1.00390625. With a single value there is no range to stretch,
    // and the exact comparison demands that the tone step leaves it so, without a clamp to 1.
    const Raw r = decodeRaw(picture("-Y 2 +X 3", flat));
    QByteArray bytes = picture("-Y 2 +X 3", flat);
    QBuffer dev(&bytes);
    // The format, plane, profile and metadata of the first load are used again, so this also shows
    // that a second load replaces the earlier plane.
    ASSERT_TRUE(format.LoadPlane(&dev, plane, profile, metadata, nullptr, nullptr));
    EXPECT_TRUE(rgbFloats(plane) == rgbFloats(r.plane));
}

// A starfield: black but for three stars, fewer than 1/128 of the samples, so the two bounds meet
// at 0 and leave nothing to stretch. The samples must still end in 0..1 (a star just above 1 would
// wrap to black in 8 bits): each is its RGBE value clamped, (m + 0.5) * 2^(e - 136) at most 1.
TEST(HdrFormat, BoundsThatMeetStillLandTheSamplesInZeroToOne)
{
    struct Star
    {
        int x, y;
        quint32 rgbe;  // r, g, b, e from the high byte down
    };
    const Star stars[] = {{3, 2, 0x40404080u}, {20, 5, 0x80808081u}, {11, 17, 0xC8643286u}};
    // 24 × 24 pixels make 1728 samples, 1/128 of which is 13.5. The stars supply 9, so the upper
    // bound passes over them and lands on the black background.
    const int side = 24;
    QByteArray px(side * side * 4, '\0');
    // Writes the star's four bytes over its black pixel, high byte first: k = 0 shifts by 24 and
    // gives red, k = 3 gives the exponent.
    for (const Star& s : stars)
        for (int k = 0; k < 4; ++k)
            px[(s.y * side + s.x) * 4 + k] = char(quint8(s.rgbe >> (24 - 8 * k)));
    // The star at (3, 2) stays below 1 with 64.5 / 256, about 0.252. The one at (20, 5) gives
    // 1.0039 and is cut to 1, and the samples of the third are far above 1 and cut as well.
    const auto expected = [&](int x, int y, int c) {
        for (const Star& s : stars)
            if (s.x == x && s.y == y)
                return std::min(float(((s.rgbe >> (24 - 8 * c)) & 0xFF) + 0.5) *
                                    float(std::ldexp(1.0, int(s.rgbe & 0xFF) - 136)), 1.0f);
        return 0.0f;
    };
    QByteArray bytes = picture("-Y 24 +X 24", px);
    FileFormatHDR format;
    QBuffer dev(&bytes);
    PixelPlane plane;
    ProfilePtr profile;
    MetaData::ptr_t metadata(new MetaData());
    ASSERT_TRUE(format.LoadPlane(&dev, plane, profile, metadata, nullptr, nullptr));
    const std::vector<float> v = rgbFloats(plane);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(v[size_t((y * side + x) * 3 + c)], expected(x, y, c)) << x << "," << y << " channel " << c;

    // The thumbnail shows the star that sits just above 1 as white, not wrapped round to black.
    QImage thumb;
    // The requested side equals the picture's, so nothing is scaled and the star keeps its
    // coordinates in the thumbnail.
    ASSERT_TRUE(format.LoadThumbnail(&dev, &thumb, side, nullptr));
    ASSERT_EQ(thumb.size(), QSize(side, side));
    EXPECT_GT(qGray(thumb.pixel(20, 5)), 200);
    EXPECT_LT(qGray(thumb.pixel(0, 0)), 10);
}

TEST(HdrFormat, EveryGoodFileOfTheSuiteLoads)
{
    for (const QString& path : formattest::testFiles("hdr", {"*.hdr"})) {
        if (path.contains("/bad-"))
            continue;
        SCOPED_TRACE(path.toStdString());
        FileFormatHDR format;
        QFile file(path);
        PixelPlane plane;
        ProfilePtr profile;
        MetaData::ptr_t metadata(new MetaData());
        ASSERT_TRUE(format.LoadPlane(&file, plane, profile, metadata, nullptr, nullptr))
            << format.GetLastError().toStdString();
        EXPECT_GT(plane.width(), 0);
        // A NaN fails this too, since both comparisons are false for it.
        for (float v : rgbFloats(plane))
            ASSERT_TRUE(v >= 0.0f && v <= 1.0f) << v;
    }
}

TEST(HdrCorrectionParams, BoundsCutAtMostOne128thAndKeepTheMean)
{
    // 3000 samples: 10 at 0 and 2990 spread; the lower walk stops where 24 are passed.
    HdrHistogram h;
    h.Add(0.0f, 10);
    h.Add(0.1f, 14);
    for (int i = 0; i < 2970; ++i)
        h.Add(1.0f + float(i % 100) / 100.0f);
    // From the top, these 6 samples are fewer than 3000 / 128 = 23.4, so the walk goes on. The
    // next value down is 1.99 with 29 samples, which makes 35 and stops it: the upper bound is
    // 1.99.
    h.Add(100.0f, 6);
    const HdrCorrectionParams p = ComputeHdrCorrection(h, 3000);
    ASSERT_TRUE(p.apply);
    EXPECT_EQ(p.lower, 0.1f);
    EXPECT_EQ(p.lower + p.range, 1.99f);
    // The lower bound maps to 0, and 100, which lies above the upper bound, must be clamped to 1
    // and not run past it.
    HdrCorrection k(p);
    EXPECT_EQ(k.Apply(p.lower), 0.0f);
    EXPECT_EQ(k.Apply(100.0f), 1.0f);
    HdrHistogram one;
    one.Add(3.0f, 30);
    EXPECT_FALSE(ComputeHdrCorrection(one, 30).apply);
}

// Saves through a format object that lives for this call alone, so its last error has to be copied
// out before the return. The device must already be open for writing.
bool save(const PixelPlane& plane, QIODevice& out, QString* error = nullptr)
{
    FileFormatHDR format;
    SaveOptionsPtr options = format.CreateSaveOptions(2, -3, plane.size(), 0, 0, QString());
    options->plane = plane;
    options->device = &out;
    const bool ok = format.Save(options, nullptr);
    if (error)
        *error = format.GetLastError();
    return ok;
}

TEST(HdrFormat, SavedFilesReadBackEqual)
{
    // The fixed seed gives the same pictures on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    // The sizes cover a common width, one below the 8 pixels from which Radiance codes scanlines
    // by run length, and one longer than two full spans of 127.
    for (const ISize size : {ISize(67, 19), ISize(4, 5), ISize(300, 3)}) {
        SCOPED_TRACE(size.width);
        // Samples RGBE can hold: a random picture decoded, with runs and zeros in it.
        QByteArray px;
        for (int i = 0; i < size.width * size.height; ++i) {
            // Blocks of nine pixels alternate between random ones and one repeated colour, so both
            // literals and runs are written.
            const bool run = (i / 9) % 2;
            const quint32 word = run ? 0x10203085u : rng();
            // Setting the top bit keeps each mantissa at 128 or more. The pixels then come back
            // with the same exponent, and none can pass for the 02 02 marker or the 01 01 01 of an
            // old run.
            for (int k = 0; k < 3; ++k)
                px += char(quint8(word >> (8 * k)) | 0x80);
            // Every 17th pixel gets exponent 0 and is black, which also breaks up the runs. The
            // others lie between 100 and 159, well inside the byte's range.
            px += char(i % 17 == 0 ? 0 : 100 + int(word >> 24) % 60);
        }
        const Raw source = decodeRaw(picture(QByteArray("-Y ") + QByteArray::number(size.height) + " +X " +
                                                 QByteArray::number(size.width), px));
        ASSERT_TRUE(source.ok);
        QByteArray written;
        QBuffer out(&written);
        out.open(QIODevice::WriteOnly);
        ASSERT_TRUE(save(source.plane, out));
        EXPECT_TRUE(written.startsWith("#?RADIANCE\nSOFTWARE="));
        EXPECT_TRUE(written.contains("\nFORMAT=32-bit_rle_rgbe\n\n-Y " + QByteArray::number(size.height) + " +X " +
                                     QByteArray::number(size.width) + "\n"));
        const Raw back = decodeRaw(written);
        ASSERT_TRUE(back.ok) << back.error.toStdString();
        const std::vector<float> a = rgbFloats(back.plane), b = rgbFloats(source.plane);
        // No tolerance is needed: the source was decoded from RGBE, so its samples are values the
        // format can hold.
        for (size_t i = 0; i < a.size(); ++i)
            ASSERT_EQ(a[i], b[i]) << i;
        // The written size includes the header, and the runs must save more than that. The 4 pixel
        // wide picture is left out, being too narrow for run-length scanlines.
        if (size.width >= 8) {
            EXPECT_LT(written.size(), px.size());
        }
    }
}

TEST(HdrFormat, ImageMagickReadsWhatWeWrite)
{
    ASSERT_TRUE(formattest::haveTool("convert")) << "ImageMagick (scripts/install-deps)";
    const Raw source = decodeRaw(suite("made/rle-standard.hdr"));
    ASSERT_TRUE(source.ok);
    QTemporaryDir dir;
    QFile out(dir.filePath("w.hdr"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    ASSERT_TRUE(save(source.plane, out));
    // Closing flushes what QFile still buffers; the other program reads the file from disk.
    out.close();
    const formattest::ToolRun id = formattest::runTool("identify", {"-format", "%w %h", out.fileName()});
    EXPECT_EQ(id.out.trimmed(), "49 33");
}

TEST(HdrFormat, AFailingWriteEndsTheSaveWithItsMessage)
{
    const Raw source = decodeRaw(suite("made/rle-standard.hdr"));
    ASSERT_TRUE(source.ok);
    QByteArray bytes;
    // A buffer opened for reading refuses each write, so the save must stop, return false and
    // leave its message as the last error.
    QBuffer readOnly(&bytes);
    readOnly.open(QIODevice::ReadOnly);
    QString error;
    EXPECT_FALSE(save(source.plane, readOnly, &error));
    EXPECT_EQ(error, "Write error!");
}

TEST(HdrFormat, ThumbnailsAndInfoComeFromTheHeader)
{
    FileFormatHDR format;
    // By its name this file stores columns as scanlines; the sizes expected below are those of the
    // upright picture, 49 by 33.
    QFile file(suite("made/rle-transposed-plusX.hdr"));
    ImageInfo info;
    ASSERT_TRUE(format.GetImageInfo(&file, &info));
    EXPECT_EQ(info.width, 49);
    EXPECT_EQ(info.height, 33);
    // The format offers a single thumbnail size, that of the picture itself. A file without a
    // resolution line gives an empty list instead.
    EXPECT_EQ(format.GetThumbnailSizes(&file), QList<QSize>{QSize(49, 33)});
    QImage thumb;
    ASSERT_TRUE(format.LoadThumbnail(&file, &thumb, 16, nullptr));
    // The requested size limits the longer side; the test leaves the shorter one open.
    EXPECT_EQ(std::max(thumb.width(), thumb.height()), 16);
    QFile bad(suite("made/bad-no-resolution-line.hdr"));
    EXPECT_FALSE(format.GetImageInfo(&bad, &info));
    EXPECT_TRUE(format.GetThumbnailSizes(&bad).isEmpty());
    // A PNG has another signature, so the check must refuse it and record its message.
    QFile notHdr(formattest::testdata("png/pngsuite/basn6a08.png"));
    EXPECT_FALSE(format.CheckFormat(&notHdr));
    EXPECT_EQ(format.GetLastError(), "Bad File Format");
}

}  // namespace
