// PNG reading through the chunk stream, the zlib codec, the unfilter routines and the pixel
// conversion: every valid PngSuite (and made) file equals libpng's decode, interlaced equals
// non-interlaced, reduced decodes take every f-th pixel, corrupt files are refused with their
// message, and the chunk rules (palette size, pHYs, cHRM/gAMA/sRGB/iCCP profiles, tIME, CgBI,
// scattered IDAT, unknown filter types, declared sizes) hold on files built here.
#include "format_test_support.h"
#include "png_oracle.h"

#include "cmm/engine/Profile.h"
#include "formats/png/detail/PngFileStruct.h"
#include "simd/SimdLevel.h"
#include "storage/PlaneTransfer.h"

#include <QBuffer>
#include <QFileInfo>
#include <cstdio>
#include <random>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>
#include <gtest/gtest.h>

using namespace Orvex::DataStorage;
using namespace Orvex::Document::FileFormat;
using formattest::errorOf;
using pngtest::Builder;

using pngtest::differsFromLibpng;
using pngtest::samplesOf;
using pngtest::validFiles;

namespace {

struct Read
{
    QString error;
    PixelPlane plane;
    PixelPlane preview;
    ProfilePtr profile;
    double xResolution = 0, yResolution = 0;
    quint32 colorModel = 0;
    QDateTime time;
};

enum class Mode { Full, Reduced };

Read readPng(const QByteArray& bytes, Mode mode = Mode::Full, int factorOrSide = 512, bool profile = false)
{
    Read r;
    QByteArray data = bytes;
    QBuffer dev(&data);
    dev.open(QIODevice::ReadOnly);
    r.error = errorOf([&] {
        if (!PngFileStruct::HasSignature(&dev))
            ThrowFileFormatError("Bad File Format");
        PngFileStruct png(&dev);
        png.ReadChunkDirectory();
        if (profile)
            png.ReadColorProfile(r.profile);
        if (mode == Mode::Full)
            png.ReadImage(r.plane, r.preview, factorOrSide, nullptr);
        else
            png.ReadReducedImage(r.plane, factorOrSide, nullptr);
        r.xResolution = png.xResolution;
        r.yResolution = png.yResolution;
        r.colorModel = png.colorModel;
        if (png.ReadTime())
            r.time = png.chunkTime;
    });
    return r;
}

}  // namespace

TEST(PngDecode, EveryValidFileEqualsLibpng)
{
    int files = 0;
    for (const QString& path : validFiles()) {
        const std::string name = QFileInfo(path).fileName().toStdString();
        const QByteArray bytes = formattest::readFile(path);
        const pngtest::Image oracle = pngtest::decodeWithLibpng(bytes);
        ASSERT_TRUE(oracle.ok) << name << ": " << oracle.error.toStdString();
        const Read full = readPng(bytes);
        ASSERT_EQ(full.error, "(no error)") << name;
        EXPECT_EQ(differsFromLibpng(full.plane, oracle), "") << name;
        // small images: the preview (factor 1) is the image
        EXPECT_TRUE(samplesOf(full.preview) == samplesOf(full.plane)) << name << ": preview";
        const Read reduced = readPng(bytes, Mode::Reduced, 1);
        ASSERT_EQ(reduced.error, "(no error)") << name;
        EXPECT_TRUE(samplesOf(reduced.plane) == samplesOf(full.plane)) << name << ": reduced at factor 1";
        ++files;
    }
    EXPECT_GE(files, 175);
}

TEST(PngDecode, InterlacedFilesEqualTheirNonInterlacedTwins)
{
    int pairs = 0;
    for (const QString& path : formattest::testFiles("png/pngsuite", {"basi*.png", "s??i*.png"})) {
        // basi0g01 / basn0g01, s01i3p01 / s01n3p01: the fourth letter tells
        QString name = QFileInfo(path).fileName();
        name[3] = 'n';
        const QString other = QFileInfo(path).path() + "/" + name;
        const Read a = readPng(formattest::readFile(path));
        const Read b = readPng(formattest::readFile(other));
        ASSERT_EQ(a.error, "(no error)") << path.toStdString();
        ASSERT_EQ(b.error, "(no error)") << other.toStdString();
        EXPECT_TRUE(samplesOf(a.plane) == samplesOf(b.plane)) << path.toStdString();
        ++pairs;
    }
    EXPECT_EQ(pairs, 15 + 18);
}

TEST(PngDecode, ReducedDecodesAndPreviewsTakeEveryFthPixel)
{
    for (const char* file : {"png/pngsuite/basn2c16.png", "png/pngsuite/basi2c16.png", "png/pngsuite/basi3p02.png",
                             "png/pngsuite/s39i3p04.png", "png/pngsuite/s39n3p04.png", "png/made/rgba16-adam7.png",
                             "png/pngsuite/tbbn0g04.png", "png/pngsuite/basi4a08.png"}) {
        const QByteArray bytes = formattest::readFile(formattest::testdata(file));
        const Read full = readPng(bytes);
        ASSERT_EQ(full.error, "(no error)") << file;
        const std::vector<quint16> all = samplesOf(full.plane);
        const int k = full.plane.pixelFormat(ChannelMasks::RegionIds).count();
        for (int f : {2, 4, 8}) {
            const Read reduced = readPng(bytes, Mode::Reduced, f);
            // a preview side that the image's longer side just reaches at f picks factor f
            const Read preview = readPng(bytes, Mode::Full, std::max(full.plane.width(), full.plane.height()) / f);
            ASSERT_EQ(reduced.error, "(no error)") << file;
            const int w = (full.plane.width() + f - 1) / f, h = (full.plane.height() + f - 1) / f;
            ASSERT_EQ(reduced.plane.width(), w) << file;
            ASSERT_EQ(reduced.plane.height(), h) << file;
            ASSERT_EQ(preview.preview.size(), reduced.plane.size()) << file << " factor " << f;
            const std::vector<quint16> small = samplesOf(reduced.plane);
            const std::vector<quint16> pre = samplesOf(preview.preview);
            EXPECT_TRUE(samplesOf(preview.plane) == all) << file;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    for (int c = 0; c < k; ++c) {
                        const quint16 expected = all[(size_t(y * f) * full.plane.width() + size_t(x * f)) * k + c];
                        ASSERT_EQ(small[(size_t(y) * w + x) * k + c], expected) << file << " f " << f;
                        ASSERT_EQ(pre[(size_t(y) * w + x) * k + c], expected) << file << " preview f " << f;
                    }
        }
    }
}

TEST(PngDecode, CorruptFilesAreRefusedWithTheirMessage)
{
    struct Case
    {
        const char* file;
        const char* message;
    };
    const Case cases[] = {
        {"pngsuite/xs1n0g01.png", "Bad File Format"},      {"pngsuite/xs2n0g01.png", "Bad File Format"},
        {"pngsuite/xs4n0g01.png", "Bad File Format"},      {"pngsuite/xs7n0g01.png", "Bad File Format"},
        {"pngsuite/xcrn0g04.png", "Bad File Format"},      {"pngsuite/xlfn0g04.png", "Bad File Format"},
        {"pngsuite/xc1n0g08.png", "Invalid color type!"},  {"pngsuite/xc9n2c08.png", "Invalid color type!"},
        {"pngsuite/xd0n2c08.png", "Invalid bit depth!"},   {"pngsuite/xd3n2c08.png", "Invalid bit depth!"},
        {"pngsuite/xd9n2c08.png", "Invalid bit depth!"},   {"pngsuite/xdtn0g01.png", "Missing 'IDAT' chunk!"},
        {"pngsuite/xhdn0g08.png", "CRC error!"},           {"pngsuite/xcsn0g01.png", "CRC error!"},
        {"made/bad-signature.png", "Bad File Format"},     {"made/bad-ihdr-depth-3.png", "Invalid bit depth!"},
        {"made/bad-ihdr-width-zero.png", "Image width is zero!"}, {"made/bad-idat-crc.png", "CRC error!"},
        {"made/bad-missing-iend.png", "Missing 'IEND' chunk!"}, {"made/bad-truncated-idat.png", "Missing 'IEND' chunk!"},
        {"made/bad-chunk-length-huge.png", "Missing 'IEND' chunk!"},
        {"made/bad-huge-dimensions-tiny-data.png", "Damaged file!"},
        {"made/bad-zlib-stream-good-crc.png", nullptr},  // zlib's own text
    };
    for (const Case& c : cases) {
        const QByteArray bytes = formattest::readFile(formattest::testdata(QString("png/") + c.file));
        ASSERT_FALSE(bytes.isEmpty()) << c.file;
        const Read r = readPng(bytes);
        if (c.message) {
            EXPECT_EQ(r.error, c.message) << c.file;
        } else {
            EXPECT_NE(r.error, "(no error)") << c.file;
            EXPECT_FALSE(r.error.isEmpty()) << c.file;
        }
        EXPECT_FALSE(pngtest::decodeWithLibpng(bytes).ok) << c.file << ": libpng reads it";
    }
    // every corrupt x* file of the suite is in the table
    EXPECT_EQ(formattest::testFiles("png/pngsuite", {"x*.png"}).size(), 14);
}

namespace {

// A 4 x 2 RGB image (two filtered rows with filter type 0) around the given ancillary chunks.
QByteArray rgbWith(const QByteArray& before, const QByteArray& afterIhdrChunks = QByteArray())
{
    QByteArray raw;
    for (int y = 0; y < 2; ++y) {
        raw.append(char(0));
        for (int x = 0; x < 4; ++x)
            raw.append(char(x * 40)).append(char(y * 90)).append(char(200));
    }
    Builder b;
    b.signature().ihdr(4, 2, 8, 2);
    QByteArray out = b.bytes() + before + afterIhdrChunks;
    Builder tail;
    tail.chunk("IDAT", pngtest::zlibOf(raw)).iend();
    return out + tail.bytes();
}

QByteArray chunkBytes(const char* type, const QByteArray& data)
{
    return Builder().chunk(type, data).bytes();
}

QByteArray chrm(const double (&v)[8])
{
    QByteArray d;
    for (double x : v)
        d += pngtest::be32(quint32(std::lround(x * 100000)));
    return d;
}

}  // namespace

TEST(PngDecode, ChunkRulesOnBuiltFiles)
{
    // palette sizes
    auto palette = [](int bytes) {
        QByteArray raw = QByteArray(1, 0) + QByteArray(2, 1);
        return Builder().signature().ihdr(2, 1, 8, 3).chunk("PLTE", QByteArray(bytes, char(9)))
            .chunk("IDAT", pngtest::zlibOf(raw)).iend().bytes();
    };
    EXPECT_EQ(readPng(palette(768)).error, "(no error)");
    EXPECT_EQ(readPng(palette(769)).error, "Invalid palette size!");

    // physical size: per metre only, never zero
    Read r = readPng(rgbWith(chunkBytes("pHYs", pngtest::be32(2835) + pngtest::be32(2835) + QByteArray(1, 1))));
    EXPECT_NEAR(r.xResolution, 72.009, 1e-9);
    r = readPng(rgbWith(chunkBytes("pHYs", pngtest::be32(2835) + pngtest::be32(2835) + QByteArray(1, 0))));
    EXPECT_EQ(r.xResolution, 72.0);
    r = readPng(rgbWith(Builder().badChunk("pHYs", pngtest::be32(11811) + pngtest::be32(11811) + QByteArray(1, 1)).bytes()));
    EXPECT_EQ(r.xResolution, 72.0);  // a bad CRC only drops the chunk

    // the time stamp is universal time: five hours west it is read as the local morning
    {
        const pngtest::ScopedTimeZone zone("EST5");
        QByteArray t = QByteArray(1, char(2011 >> 8)) + char(2011 & 255) + char(7) + char(14) + char(13) + char(5) + char(59);
        r = readPng(rgbWith(chunkBytes("tIME", t)));
        EXPECT_EQ(r.time.toUTC(), QDateTime(QDate(2011, 7, 14), QTime(13, 5, 59), Qt::UTC));
        EXPECT_EQ(r.time.time(), QTime(8, 5, 59));
    }

    // IDAT chunks apart, with other chunks between them, are one stream in file order
    {
        QByteArray raw;
        for (int y = 0; y < 3; ++y) {
            raw.append(char(y == 2 ? 7 : 0));  // filter type 7 is taken as None
            for (int x = 0; x < 5; ++x)
                raw.append(char(x * 50 + y));
        }
        const QByteArray z = pngtest::zlibOf(raw);
        const QByteArray file = Builder().signature().ihdr(5, 3, 8, 0).chunk("IDAT", z.left(3)).chunk("tEXt", "a\0b")
            .chunk("IDAT", QByteArray()).chunk("IDAT", z.mid(3, 5)).chunk("zzZz", "x").chunk("IDAT", z.mid(8)).iend().bytes();
        r = readPng(file);
        ASSERT_EQ(r.error, "(no error)");
        const std::vector<quint16> s = samplesOf(r.plane);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(s[size_t((y * 5 + x) * 2)], x * 50 + y);
    }

    // the IDAT check comes before the header's
    EXPECT_EQ(readPng(Builder().signature().ihdr(4, 2, 3, 2).iend().bytes()).error, "Missing 'IDAT' chunk!");
    EXPECT_EQ(readPng(Builder().signature().ihdr(4, 2, 8, 5).chunk("IDAT", "x").iend().bytes()).error,
              "Invalid color type!");
    EXPECT_EQ(readPng(Builder().signature().ihdr(4, 2, 8, 2, 2).chunk("IDAT", "x").iend().bytes()).error,
              "Unknown interlace method!");
    // a header without a complete chunk after it
    EXPECT_EQ(readPng(Builder().signature().bytes() + pngtest::be32(13)).error, "Read error!");
}

TEST(PngDecode, DeclaredSizesTheDataCannotHoldAreRefusedFirst)
{
    // 65535 x 65535 RGBA declared over a few bytes of data
    const QByteArray file = Builder().signature().ihdr(65535, 65535, 8, 6).chunk("IDAT", pngtest::zlibOf(QByteArray(100, 0)))
        .iend().bytes();
    EXPECT_EQ(readPng(file).error, "Damaged file!");
    EXPECT_EQ(readPng(file, Mode::Reduced, 8).error, "Damaged file!");
    // a width the planes cannot hold
    EXPECT_EQ(readPng(Builder().signature().ihdr(0x80000000u, 1, 8, 0).chunk("IDAT", "x").iend().bytes()).error,
              "Damaged file!");
    // sides of 2^31 - 1 in 16-bit RGBA: 2^65 raw bytes, more than a 64-bit product holds
    EXPECT_EQ(readPng(Builder().signature().ihdr(0x7FFFFFFFu, 0x7FFFFFFFu, 16, 6).chunk("IDAT", "x").iend().bytes()).error,
              "Damaged file!");
}

TEST(PngDecode, ColourProfilesFromTheirChunks)
{
    // an sRGB chromaticity (D65 white) makes no profile; a red off by 0.005 makes one
    const double srgb[8] = {0.3127, 0.3290, 0.64, 0.33, 0.30, 0.60, 0.15, 0.06};
    Read r = readPng(rgbWith(chunkBytes("cHRM", chrm(srgb))), Mode::Full, 512, true);
    ASSERT_EQ(r.error, "(no error)");
    EXPECT_FALSE(r.profile);
    const double off[8] = {0.3127, 0.3290, 0.645, 0.33, 0.30, 0.60, 0.15, 0.06};
    r = readPng(rgbWith(chunkBytes("cHRM", chrm(off)) + chunkBytes("gAMA", pngtest::be32(45455))), Mode::Full, 512, true);
    ASSERT_TRUE(r.profile) << r.error.toStdString();
    const Orvex::CMM::sToneCurve* curve = r.profile->findCurve(Orvex::CMM::sig("rTRC"));
    ASSERT_TRUE(curve);
    EXPECT_EQ(curve->entries(), 1024);
    // gAMA 0.45455 is the encoding exponent: the profile's curve decodes with x^2.2
    EXPECT_NEAR(curve->table[256] / 65535.0, std::pow(256.0 / 1023.0, 2.2), 0.0005);
    // without gAMA the sRGB curve: linear below 0.04045
    r = readPng(rgbWith(chunkBytes("cHRM", chrm(off))), Mode::Full, 512, true);
    ASSERT_TRUE(r.profile);
    curve = r.profile->findCurve(Orvex::CMM::sig("gTRC"));
    ASSERT_TRUE(curve);
    EXPECT_NEAR(curve->table[10] / 65535.0, (10.0 / 1023.0) / 12.92, 0.0005);
    EXPECT_EQ(readPng(rgbWith(Builder().badChunk("cHRM", chrm(off)).bytes()), Mode::Full, 512, true).error, "CRC error!");
    // sRGB's primaries over linear light (gAMA 1.0) are not sRGB: a profile with an identity
    // curve; over sRGB's own 1/2.2 they still are
    r = readPng(rgbWith(chunkBytes("cHRM", chrm(srgb)) + chunkBytes("gAMA", pngtest::be32(100000))), Mode::Full, 512, true);
    ASSERT_TRUE(r.profile) << r.error.toStdString();
    curve = r.profile->findCurve(Orvex::CMM::sig("bTRC"));
    ASSERT_TRUE(curve);
    EXPECT_NEAR(curve->table[256] / 65535.0, 256.0 / 1023.0, 0.0005);
    r = readPng(rgbWith(chunkBytes("cHRM", chrm(srgb)) + chunkBytes("gAMA", pngtest::be32(45455))), Mode::Full, 512, true);
    ASSERT_EQ(r.error, "(no error)");
    EXPECT_FALSE(r.profile);

    // an embedded profile, and a second iCCP that does not count
    const QByteArray icc = formattest::readFile("/usr/share/color/icc/sRGB.icc");
    ASSERT_FALSE(icc.isEmpty());
    const QByteArray iccp = QByteArray("sRGB\0\0", 6) + pngtest::zlibOf(icc);
    const QByteArray junk = QByteArray("x\0\0", 3) + pngtest::zlibOf(QByteArray(200, 'j'));
    r = readPng(rgbWith(chunkBytes("iCCP", iccp) + chunkBytes("iCCP", junk)), Mode::Full, 512, true);
    ASSERT_TRUE(r.profile);
    Orvex::CMM::cProfile direct;
    ASSERT_TRUE(direct.fromMemoryBlock(icc.constData(), icc.size()));
    EXPECT_EQ(r.profile->description(), direct.description());
    // a palette whose entries are a grey ramp is grey, unless a profile or chromaticity says colour
    // zlib trouble gives no profile and no error; another compression method is an error
    r = readPng(rgbWith(chunkBytes("iCCP", QByteArray("p\0\0garbage", 10))), Mode::Full, 512, true);
    EXPECT_EQ(r.error, "(no error)");
    EXPECT_FALSE(r.profile);
    EXPECT_EQ(readPng(rgbWith(chunkBytes("iCCP", QByteArray("p\0\1", 3) + pngtest::zlibOf(icc))), Mode::Full, 512, true).error,
              "Unknown profile compression method!");
}

namespace {

// A zlib stream of the bytes followed by `zeros` zero bytes, made without holding the zeros.
QByteArray zlibWithZeroTail(const QByteArray& head, size_t zeros)
{
    z_stream z{};
    deflateInit(&z, 9);
    const std::vector<Bytef> block(size_t(1) << 20, 0);
    QByteArray out;
    std::vector<Bytef> piece(size_t(1) << 16);
    auto feed = [&](const Bytef* data, size_t n, int flush) {
        z.next_in = const_cast<Bytef*>(data);
        z.avail_in = uInt(n);
        do {
            z.next_out = piece.data();
            z.avail_out = uInt(piece.size());
            deflate(&z, flush);
            out.append(reinterpret_cast<const char*>(piece.data()), int(piece.size() - z.avail_out));
        } while (z.avail_out == 0);
    };
    feed(reinterpret_cast<const Bytef*>(head.constData()), size_t(head.size()), Z_NO_FLUSH);
    for (size_t left = zeros; left > 0; left -= std::min(left, block.size()))
        feed(block.data(), std::min(left, block.size()), Z_NO_FLUSH);
    feed(nullptr, 0, Z_FINISH);
    deflateEnd(&z);
    return out;
}

}  // namespace

TEST(PngDecode, AProfileThatInflatesFarHoldsNoMoreThanTheProfile)
{
    // 580 bytes of profile, then 250 MB of zeros in the same stream: 250 KB in the file. libpng
    // keeps the profile's own bytes; the reader held all 250 MB (and twice that as it grew).
    const QByteArray icc = formattest::readFile("/usr/share/color/icc/compatibleWithAdobeRGB1998.icc");
    ASSERT_EQ(icc.size(), 580);
    const QByteArray iccp = QByteArray("Adobe\0\0", 7) + zlibWithZeroTail(icc, size_t(250) << 20);
    ASSERT_LT(iccp.size(), 1 << 20);
    const QByteArray file = rgbWith(chunkBytes("iCCP", iccp));
    const pngtest::Ancillary a = pngtest::ancillaryWithLibpng(file);
    ASSERT_TRUE(a.ok);
    ASSERT_EQ(a.iccProfile, icc);
    Orvex::CMM::cProfile direct;
    ASSERT_TRUE(direct.fromMemoryBlock(icc.constData(), icc.size()));
    const std::string description = direct.description().toStdString();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // room for the image and the profile, far from room for the zeros
    const auto readWithinRoom = [&] {
        long pages = 0;
        if (FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(f);
        }
        const rlim_t room = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(150) << 20);
        const rlimit limit{room, room};
        setrlimit(RLIMIT_AS, &limit);
        const Read r = readPng(file, Mode::Full, 512, true);
        const bool same = r.error == "(no error)" && r.profile && r.profile->description().toStdString() == description;
        std::fprintf(stderr, "%s\n", same ? "profile kept" : qPrintable(r.error));
        std::exit(same ? 0 : 1);
    };
    EXPECT_EXIT(readWithinRoom(), testing::ExitedWithCode(0), "profile kept");
}

TEST(PngDecode, SrgbChunksNameTheBuiltinSrgb)
{
    const QByteArray srgb = chunkBytes("sRGB", QByteArray(1, 3));
    Read r = readPng(rgbWith(srgb), Mode::Full, 512, true);
    ASSERT_EQ(r.error, "(no error)");
    ASSERT_TRUE(r.profile);
    EXPECT_EQ(r.profile->renderingIntent(), 3u);
    EXPECT_EQ(r.profile->colorSpace(), Orvex::CMM::sig("RGB "));
    // the built-in itself keeps its intent: the chunk's intent went on a copy
    Read again = readPng(rgbWith(chunkBytes("sRGB", QByteArray(1, 1))), Mode::Full, 512, true);
    ASSERT_TRUE(again.profile);
    EXPECT_EQ(r.profile->renderingIntent(), 3u);
    EXPECT_NE(r.profile.get(), again.profile.get());
    EXPECT_EQ(readPng(rgbWith(Builder().badChunk("sRGB", QByteArray(1, 0)).bytes()), Mode::Full, 512, true).error,
              "CRC error!");
    // a grey image ignores sRGB and then tries no cHRM either
    const double off[8] = {0.3127, 0.3290, 0.645, 0.33, 0.30, 0.60, 0.15, 0.06};
    const QByteArray grey = Builder().signature().ihdr(2, 1, 8, 0).chunk("sRGB", QByteArray(1, 0))
        .chunk("cHRM", chrm(off)).chunk("IDAT", pngtest::zlibOf(QByteArray(3, 0))).iend().bytes();
    r = readPng(grey, Mode::Full, 512, true);
    ASSERT_EQ(r.error, "(no error)");
    EXPECT_FALSE(r.profile);
}

TEST(PngDecode, GreyRampPalettesAreGrey)
{
    auto ramp = [](const QByteArray& extra) {
        QByteArray pal;
        for (int i = 0; i < 4; ++i)
            pal.append(char(i * 85)).append(char(i * 85)).append(char(i * 85));
        const QByteArray raw = QByteArray(1, 0) + char(0x1B);  // indices 0 1 2 3
        return Builder().signature().ihdr(4, 1, 2, 3).bytes() + extra + chunkBytes("PLTE", pal)
            + Builder().chunk("IDAT", pngtest::zlibOf(raw)).iend().bytes();
    };
    Read r = readPng(ramp(QByteArray()));
    ASSERT_EQ(r.error, "(no error)");
    EXPECT_EQ(r.colorModel, 1u);
    EXPECT_TRUE(r.plane.hasChannel(ChannelIds::Gray));
    const std::vector<quint16> s = samplesOf(r.plane);
    EXPECT_EQ(s, (std::vector<quint16>{0, 255, 85, 255, 170, 255, 255, 255}));
    const QByteArray icc = formattest::readFile("/usr/share/color/icc/sRGB.icc");
    r = readPng(ramp(chunkBytes("iCCP", QByteArray("sRGB\0\0", 6) + pngtest::zlibOf(icc))));
    EXPECT_EQ(r.colorModel, 2u);
    EXPECT_TRUE(r.plane.hasChannel(ChannelIds::Red));
}

// Palette images whose indices run past their PLTE, or past their tRNS, at every depth and
// interlaced or not: each pixel is what libpng gives (an index past the palette black, one past
// the transparency opaque).
TEST(PngDecode, IndicesPastThePaletteOrItsTransparencyEqualLibpng)
{
    struct Case
    {
        int depth;
        int entries;  // PLTE entries
        int alphas;   // tRNS entries, -1 for no tRNS
        int interlace;
    } cases[] = {
        {1, 1, -1, 0}, {1, 2, 1, 0}, {2, 3, 2, 0}, {2, 1, 1, 1}, {4, 5, 3, 0}, {4, 16, 0, 1},
        {4, 9, 9, 0}, {8, 3, 2, 0}, {8, 200, 17, 1}, {8, 256, 255, 0},
    };
    const int W = 19, H = 11;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << ", " << c.entries << " entries, " << c.alphas
                                        << " alphas, interlace " << c.interlace);
        const int levels = 1 << c.depth;
        QByteArray pal, alpha;
        for (int i = 0; i < c.entries; ++i)
            pal.append(char(i * 7 + 1)).append(char(255 - i)).append(char(i * 3));
        for (int i = 0; i < c.alphas; ++i)
            alpha.append(char(i * 31 + 5));
        // Indices cycle through every value the depth holds; interlaced rows are filtered passes,
        // so the raw stream is built pass by pass.
        auto index = [&](int x, int y) { return (x + 3 * y) % levels; };
        auto rowBytes = [&](int w, int y, const std::vector<int>& xs) {
            QByteArray row(1, 0);
            QByteArray packed((w * c.depth + 7) / 8, 0);
            for (int j = 0; j < w; ++j)
                packed[j * c.depth / 8] = char(quint8(packed[j * c.depth / 8]) | index(xs[size_t(j)], y) << (8 - c.depth - (j * c.depth) % 8));
            return row + packed;
        };
        QByteArray raw;
        static const int passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
        for (int p = 0; p < (c.interlace ? 7 : 1); ++p) {
            const int x0 = c.interlace ? passes[p][0] : 0, y0 = c.interlace ? passes[p][1] : 0;
            const int dx = c.interlace ? passes[p][2] : 1, dy = c.interlace ? passes[p][3] : 1;
            std::vector<int> xs;
            for (int x = x0; x < W; x += dx)
                xs.push_back(x);
            if (xs.empty())
                continue;
            for (int y = y0; y < H; y += dy)
                raw += rowBytes(int(xs.size()), y, xs);
        }
        Builder b;
        b.signature().ihdr(W, H, c.depth, 3, c.interlace).chunk("PLTE", pal);
        if (c.alphas >= 0)
            b.chunk("tRNS", alpha);
        const QByteArray file = b.chunk("IDAT", pngtest::zlibOf(raw)).iend().bytes();
        const pngtest::Image oracle = pngtest::decodeWithLibpng(file);
        ASSERT_TRUE(oracle.ok) << oracle.error.toStdString();
        const Read r = readPng(file);
        ASSERT_EQ(r.error, "(no error)");
        EXPECT_EQ(differsFromLibpng(r.plane, oracle), "");
    }
}

TEST(PngDecode, CgbiFilesAreRawDeflateWithBlueAndRedSwapped)
{
    QByteArray raw = QByteArray(1, 0);
    raw.append(char(10)).append(char(20)).append(char(30)).append(char(40));  // stored B, G, R, A
    raw.append(char(1)).append(char(2)).append(char(3)).append(char(4));
    const QByteArray file = Builder().signature().chunk("CgBI", QByteArray(4, 0)).ihdr(2, 1, 8, 6)
        .chunk("IDAT", pngtest::zlibOf(raw, true)).iend().bytes();
    const Read r = readPng(file);
    ASSERT_EQ(r.error, "(no error)");
    EXPECT_EQ(samplesOf(r.plane), (std::vector<quint16>{30, 20, 10, 40, 3, 2, 1, 4}));
}

TEST(PngDecode, FilesCutShortKeepTheirLastRow)
{
    // IDAT that ends inside the zlib stream: the rows that never came repeat the last one
    QByteArray raw;
    for (int y = 0; y < 64; ++y) {
        raw.append(char(0));
        for (int x = 0; x < 300; ++x)
            raw.append(char((x * 7 + y * 31) & 255));
    }
    const QByteArray z = pngtest::zlibOf(raw, false, 0);  // stored: the cut lands exactly
    const QByteArray file = Builder().signature().ihdr(300, 64, 8, 0).chunk("IDAT", z.left(z.size() / 2)).iend().bytes();
    const Read r = readPng(file);
    ASSERT_EQ(r.error, "(no error)");
    const std::vector<quint16> s = samplesOf(r.plane);
    int lastGood = -1;
    for (int y = 0; y < 64; ++y) {
        bool good = true;
        for (int x = 0; x < 300 && good; ++x)
            good = s[size_t((y * 300 + x) * 2)] == ((x * 7 + y * 31) & 255);
        if (good)
            lastGood = y;
        else
            break;
    }
    ASSERT_GT(lastGood, 10);
    for (int y = lastGood + 1; y < 64; ++y)
        for (int x = 0; x < 300; ++x)
            ASSERT_EQ(s[size_t((y * 300 + x) * 2)], s[size_t((lastGood * 300 + x) * 2)]) << y;
}

TEST(PngDecode, DamageInTheLastImageDataChunkIsCaught)
{
    // 97 x 14 RGB stored (zlib level 0): 4099 bytes of stream. The codec reads it in pieces of
    // 4096, and the rows end before the last three bytes (the Adler-32) are asked for: the last
    // chunk's CRC was never read, so a changed pixel in that chunk loaded as if sound.
    const int w = 97, h = 14;
    std::mt19937 rng(5);
    QByteArray raw;
    for (int y = 0; y < h; ++y) {
        raw.append(char(0));
        for (int i = 0; i < w * 3; ++i)
            raw.append(char(rng()));
    }
    const QByteArray z = pngtest::zlibOf(raw, false, 0);
    ASSERT_EQ(z.size(), 4099);
    const QByteArray head = Builder().signature().ihdr(w, h, 8, 2).bytes();
    const QByteArray end = Builder().iend().bytes();
    QByteArray changedPixel = Builder().chunk("IDAT", z).bytes();
    changedPixel[8 + 4000] = char(changedPixel[8 + 4000] ^ 0x10);  // a sample of the last row
    const struct Case
    {
        const char* what;
        QByteArray idat;
    } cases[] = {
        {"a pixel of the one chunk changed", changedPixel},
        {"the one chunk's CRC wrong", Builder().badChunk("IDAT", z).bytes()},
        {"the last of two chunks' CRC wrong", Builder().chunk("IDAT", z.left(2048)).badChunk("IDAT", z.mid(2048)).bytes()},
        {"an empty chunk after the stream with a wrong CRC", Builder().chunk("IDAT", z).badChunk("IDAT", QByteArray()).bytes()},
    };
    ASSERT_EQ(readPng(head + Builder().chunk("IDAT", z).bytes() + end).error, "(no error)");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray file = head + c.idat + end;
        EXPECT_FALSE(pngtest::decodeWithLibpng(file).ok) << "libpng reads it";
        EXPECT_EQ(readPng(file).error, "CRC error!");
        EXPECT_EQ(readPng(file, Mode::Reduced, 1).error, "CRC error!");
    }
}

TEST(PngDecode, EveryFilterUndoesInBothKernelForms)
{
    // rows filtered here with a random type each (the PNG standard's definitions), in RGB and
    // RGBA at 8 and 16 bits and grey+alpha, decoded with the portable and the SSE2 unfilter
    std::mt19937 rng(21);
    struct Kind
    {
        int colorType, depth, channels;
    };
    for (const Kind kind : {Kind{2, 8, 3}, Kind{6, 8, 4}, Kind{4, 8, 2}, Kind{2, 16, 3}, Kind{6, 16, 4}}) {
        const int w = 57, h = 13, bpp = kind.channels * kind.depth / 8, n = w * bpp;
        std::vector<quint8> image(size_t(n) * h);
        for (size_t i = 0; i < image.size(); ++i)
            image[i] = quint8((i % 7 == 0) ? rng() : (i / 3 + (rng() & 3)));
        QByteArray raw;
        for (int y = 0; y < h; ++y) {
            const int type = int(rng() % 5);
            raw.append(char(type));
            for (int i = 0; i < n; ++i) {
                const int x = image[size_t(y * n + i)];
                const int a = i >= bpp ? image[size_t(y * n + i - bpp)] : 0;
                const int b = y > 0 ? image[size_t((y - 1) * n + i)] : 0;
                const int c = y > 0 && i >= bpp ? image[size_t((y - 1) * n + i - bpp)] : 0;
                const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                const int paeth = pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
                const int pred[5] = {0, a, b, (a + b) / 2, paeth};
                raw.append(char((x - pred[type]) & 255));
            }
        }
        const QByteArray file = Builder().signature().ihdr(w, h, kind.depth, kind.colorType)
            .chunk("IDAT", pngtest::zlibOf(raw)).iend().bytes();
        for (int level : {0, 1}) {
            setSimdLevelOverride(level);
            const Read r = readPng(file);
            setSimdLevelOverride(-1);
            ASSERT_EQ(r.error, "(no error)");
            const std::vector<quint16> s = samplesOf(r.plane);
            const int k = r.plane.pixelFormat(ChannelMasks::RegionIds).count();
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    for (int c = 0; c < kind.channels; ++c) {
                        const size_t at = size_t(y * n + x * bpp);
                        const int expected = kind.depth == 16 ? (image[at + 2 * c] << 8) | image[at + 2 * c + 1]
                                                              : image[at + size_t(c)];
                        ASSERT_EQ(s[(size_t(y) * w + x) * k + c], expected)
                            << "type " << kind.colorType << " depth " << kind.depth << " simd " << level << " at " << x
                            << "," << y;
                    }
        }
    }
}
