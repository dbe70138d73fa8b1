// The BMP format as the editor uses it: the BMP Suite through the format manager (g/ like
// ImageMagick's decode and the codec harness, q/ decoded or refused with a message and its
// bitfield files as their masks say, b/ refused cleanly), headers that claim more than the file
// holds, and saves read back by our reader, ImageMagick and the header fields themselves.
#include "bmp_codec_harness.h"
#include "format_env.h"
#include "format_test_support.h"

#include "cmm/engine/Profile.h"
#include "formats/bmp/FileFormatBMP.h"
#include "formats/bmp/FileSaveOptionsBMP.h"
#include "formats/bmp/detail/BmpFileStruct.h"
#include "formats/framework/LargestDocument.h"
#include "formats/manager/FileFormatManager.h"
#include "storage/ChannelId.h"
#include "storage/PlaneTransfer.h"

#include <QBuffer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtGlobal>
#include <algorithm>
#include <cstdlib>
#include <random>

#include <gtest/gtest.h>

using namespace Orvex::DataStorage;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;

namespace {

formattest::Environment* const g_env = formattest::Environment::Install();

using formattest::Loaded;

Loaded load(const QString& path, QImage* preview = nullptr)
{
    return formattest::loadThroughManager(path, preview);
}

// The plane as RGBA bytes, top row first (grey planes repeat their grey).
std::vector<quint8> rgbaOf(const PixelPlane& plane)
{
    const size_t n = size_t(plane.width()) * size_t(plane.height());
    std::vector<quint8> out(n * 4);
    if (!plane.hasChannel(ChannelIds::Gray)) {
        tGetData(plane, plane.rect(), out.data(), 0, PixelFormat(0x201Cu, ChannelU8));
        return out;
    }
    std::vector<quint8> ga(n * 2);
    tGetData(plane, plane.rect(), ga.data(), 0, PixelFormat(0x2002u, ChannelU8));
    for (size_t i = 0; i < n; ++i) {
        out[i * 4] = out[i * 4 + 1] = out[i * 4 + 2] = ga[i * 2];
        out[i * 4 + 3] = ga[i * 2 + 1];
    }
    return out;
}

// ImageMagick's decode as RGBA bytes; empty when it is not installed or fails.
QByteArray magickRgba(const QString& path)
{
    if (!formattest::haveTool("convert"))
        return QByteArray();
    const formattest::ToolRun r = formattest::runTool("convert", {path, "-depth", "8", "rgba:-"});
    return r.exitCode == 0 ? r.out : QByteArray();
}

QString suite(const char* folder)
{
    return formattest::testdata(QStringLiteral("bmp/bmpsuite/") + folder);
}

QByteArray le16(quint16 v)
{
    QByteArray b(2, 0);
    qToLittleEndian(v, b.data());
    return b;
}
QByteArray le32(quint32 v)
{
    QByteArray b(4, 0);
    qToLittleEndian(v, b.data());
    return b;
}

// A bitmap header: file header and a 40-byte info header, then `tail`.
QByteArray bitmap(qint32 w, qint32 h, int bpp, quint32 compression, quint32 colours, const QByteArray& tail)
{
    QByteArray f = "BM" + le32(0) + le16(0) + le16(0) + le32(54 + colours * 4) + le32(40) + le32(quint32(w))
        + le32(quint32(h)) + le16(1) + le16(quint16(bpp)) + le32(compression) + le32(0) + le32(2835) + le32(2835)
        + le32(colours) + le32(0);
    return f + tail;
}

PixelPlane randomPlane(unsigned mask, int w, int h, unsigned seed)
{
    PixelPlane plane(mask, ChannelU8, ISize(w, h));
    const PixelFormat f(mask, ChannelU8);
    std::vector<quint8> v(size_t(w) * size_t(h) * size_t(f.count()));
    std::mt19937 rng(seed);
    for (auto& x : v)
        x = quint8(rng() % 7 == 0 ? 40 : rng());  // some runs for RLE
    tSetData(plane, plane.rect(), v.data(), 0, f);
    return plane;
}

bool save(const QString& path, const PixelPlane& plane, const MetaData::ptr_t& md,
          const std::function<void(FileSaveOptionsBMP&)>& adjust = {})
{
    FileFormatManager manager;
    SaveOptionsPtr options = manager.PrepareSave(path, plane, md, QString());
    if (!options)
        return false;
    if (adjust)
        adjust(*OptionsAs<FileSaveOptionsBMP>(options));
    return manager.Save(options, nullptr);
}

// Bytes straight through the BMP format: the plane (with a preview when asked), or a thumbnail.
enum class Way { Plane, PlaneWithPreview, Thumbnail };
Loaded loadBytes(QByteArray data, Way way = Way::Plane)
{
    QBuffer dev(&data);
    FileFormatBMP bmp;
    Loaded r;
    ProfilePtr profile;
    MetaData::ptr_t md;
    QImage image;
    r.ok = way == Way::Thumbnail ? bmp.LoadThumbnail(&dev, &image, 128, nullptr)
                                 : bmp.LoadPlane(&dev, r.plane, profile, md,
                                                 way == Way::PlaneWithPreview ? &image : nullptr, nullptr);
    r.error = bmp.GetLastError();
    return r;
}

}  // namespace

TEST(BmpFormat, GoodFilesDecodeLikeImageMagickAndTheCodecHarness)
{
    int files = 0;
    for (const QString& path : formattest::testFiles("bmp/bmpsuite/g", {"*.bmp"})) {
        const std::string name = QFileInfo(path).fileName().toStdString();
        QImage preview;
        const Loaded r = load(path, &preview);
        ASSERT_TRUE(r.ok) << name << ": " << r.error.toStdString();
        EXPECT_FALSE(preview.isNull()) << name;
        const std::vector<quint8> ours = rgbaOf(r.plane);
        const QByteArray magick = magickRgba(path);
        if (!magick.isEmpty()) {
            ASSERT_EQ(size_t(magick.size()), ours.size()) << name;
            for (size_t i = 0; i < ours.size(); ++i) {
                const int expected = i % 4 == 3 ? 255 : quint8(magick[int(i)]);
                ASSERT_EQ(int(ours[i]), expected) << name << " at byte " << i;
            }
        }
        QByteArray file = formattest::readFile(path);
        bmptest::Decoded d;
        if (bmptest::decodeWithCodecs(file, d) == bmptest::Result::Decoded) {
            EXPECT_TRUE(d.rgba == ours) << name << ": codec harness";
        }
        EXPECT_EQ(r.metadata->GetSection("/TMP/FileHints")->GetValue("FileFormat").toString(), "BMP");
        ++files;
    }
    EXPECT_EQ(files, 27);
}

TEST(BmpFormat, QuestionableFilesDecodeOrNameTheirFault)
{
    int decoded = 0, refused = 0;
    for (const QString& path : formattest::testFiles("bmp/bmpsuite/q", {"*.bmp"})) {
        const Loaded r = load(path);
        if (r.ok) {
            EXPECT_GT(r.plane.width(), 0) << path.toStdString();
            ++decoded;
        } else {
            EXPECT_FALSE(r.error.isEmpty()) << path.toStdString();
            ++refused;
        }
    }
    EXPECT_GE(decoded, 20);
    EXPECT_EQ(decoded + refused, 43);
}

namespace {

// A 16- or 32-bit bitfield file decoded straight from its bytes: each field scaled from its own
// width to 8 bits (rounded), transparency from the fourth mask when the header holds one.
std::vector<quint8> bitfieldRgba(const QByteArray& f, int& w, int& h)
{
    const auto* b = reinterpret_cast<const uchar*>(f.constData());
    const quint32 offset = qFromLittleEndian<quint32>(b + 10), header = qFromLittleEndian<quint32>(b + 14);
    w = qFromLittleEndian<qint32>(b + 18);
    const qint32 rows = qFromLittleEndian<qint32>(b + 22);
    h = std::abs(rows);
    const int bpp = qFromLittleEndian<quint16>(b + 28);
    quint32 masks[4] = {};
    for (int i = 0; i < (header >= 56 ? 4 : 3); ++i)
        masks[i] = qFromLittleEndian<quint32>(b + 54 + 4 * i);
    const int stride = (w * bpp + 31) / 32 * 4;
    std::vector<quint8> out;
    for (int y = 0; y < h; ++y) {
        const uchar* row = b + offset + size_t(rows > 0 ? h - 1 - y : y) * size_t(stride);
        for (int x = 0; x < w; ++x) {
            const quint32 v = bpp == 16 ? qFromLittleEndian<quint16>(row + 2 * x) : qFromLittleEndian<quint32>(row + 4 * x);
            for (quint32 m : masks) {
                if (!m) {
                    out.push_back(255);
                    continue;
                }
                const quint32 top = m >> qCountTrailingZeroBits(m);
                out.push_back(quint8(((v & m) >> qCountTrailingZeroBits(m)) * 255.0 / top + 0.5));
            }
        }
    }
    return out;
}

}  // namespace

// Questionable files of unusual field widths (1 to 10 bits, fields wider than 8 and an alpha
// field) decode as their masks say.
TEST(BmpFormat, QuestionableBitfieldFilesDecodeAsTheirMasksSay)
{
    for (const char* name : {"rgb16-231.bmp", "rgb16-3103.bmp", "rgba16-1924.bmp", "rgba16-4444.bmp", "rgba16-5551.bmp",
                             "rgba32-1010102.bmp", "rgba32-61754.bmp", "rgba32-81284.bmp"}) {
        SCOPED_TRACE(name);
        const QString path = suite("q/") + name;
        int w = 0, h = 0;
        const std::vector<quint8> expected = bitfieldRgba(formattest::readFile(path), w, h);
        const Loaded r = load(path);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        ASSERT_EQ(r.plane.width(), w);
        ASSERT_EQ(r.plane.height(), h);
        const std::vector<quint8> got = rgbaOf(r.plane);
        ASSERT_EQ(got.size(), expected.size());
        int worst = 0;
        for (size_t i = 0; i < got.size(); ++i)
            worst = std::max(worst, std::abs(int(got[i]) - int(expected[i])));
        EXPECT_LE(worst, 1);
    }
}

TEST(BmpFormat, BadFilesFailCleanly)
{
    // Files that describe something that cannot be: refused with a message.
    const std::map<std::string, QString> refused = {
        {"badbitcount.bmp", "Unsupported color space!"},
        {"badplanes.bmp", "Damaged file!"},
        {"badpalettesize.bmp", "Read error!"},
        {"badwidth.bmp", "Damaged file!"},
        {"pal8badindex.bmp", "Damaged file!"},
        {"reallybig.bmp", "Read error!"},
        {"rletopdown.bmp", "Damaged file!"},
        {"shortfile.bmp", "Read error!"},
    };
    for (const QString& path : formattest::testFiles("bmp/bmpsuite/b", {"*.bmp"})) {
        const std::string name = QFileInfo(path).fileName().toStdString();
        const Loaded r = load(path);
        const auto it = refused.find(name);
        if (it != refused.end()) {
            EXPECT_FALSE(r.ok) << name;
            EXPECT_EQ(r.error, it->second) << name;
        } else if (!r.ok) {
            // The rest (wrong size fields, odd densities, RLE that runs over) decode or name a fault.
            EXPECT_FALSE(r.error.isEmpty()) << name;
        }
    }
}

TEST(BmpFormat, HeadersThatClaimMoreThanTheFileHoldsAreRefusedBeforeAllocating)
{
    struct Case
    {
        const char* what;
        QByteArray file;
        QString error;
    };
    const Case cases[] = {
        {"65535 x 65535 at 24 bits in a few bytes", bitmap(65535, 65535, 24, 0, 0, QByteArray(46, 1)), "Read error!"},
        {"a palette of 2^30 entries", bitmap(4, 4, 8, 0, 1u << 30, QByteArray(64, 0)), "Read error!"},
        {"bit fields of 60000 x 60000", bitmap(60000, 60000, 32, 3, 0, le32(0xFF0000) + le32(0xFF00) + le32(0xFF)),
         "Read error!"},
        {"run lengths of 2^29 pixels", bitmap(1 << 15, 1 << 14, 8, 1, 1, le32(0) + QByteArray("\x00\x01", 2)),
         "Damaged file!"},
        {"a file that ends inside its info header", bitmap(8, 8, 24, 0, 0, QByteArray()).left(30), "Read error!"},
        {"an info header of 3 bytes", QByteArray("BM") + QByteArray(12, 0) + le32(3) + QByteArray(40, 0),
         "Damaged file!"},
    };
    for (const Case& c : cases) {
        const Loaded r = loadBytes(c.file);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_EQ(r.error, c.error) << c.what;
    }
}

namespace {

QByteArray withPixelOffset(QByteArray file, quint32 offset)
{
    qToLittleEndian(offset, file.data() + 10);
    return file;
}

}  // namespace

// Headers that contradict themselves: masks on rows that hold no 16- or 32-bit words, and pixel
// data that would begin inside the headers. Decoding either gives a picture of the wrong bytes,
// so each is refused; the same file with the fault taken out loads.
TEST(BmpFormat, ContradictoryHeadersAreRefusedNotDecodedFromTheWrongBytes)
{
    const QByteArray masks = le32(0xFF0000) + le32(0xFF00) + le32(0xFF);
    const QByteArray row24 = QByteArray("\x01\x02\x03\x01\x02\x03\0\0", 8);  // two pixels, padded
    const QByteArray row8 = QByteArray("\x00\x01\0\0", 4);
    const QByteArray grey2 = le32(0x000000) + le32(0xFFFFFF);
    struct Case
    {
        const char* what;
        QByteArray file;
        QString error;  // empty: loads
    };
    const Case cases[] = {
        {"24 bits plain", bitmap(2, 1, 24, 0, 0, row24), QString()},
        {"24 bits with bit fields", withPixelOffset(bitmap(2, 1, 24, 3, 0, masks + row24), 66),
         "Unsupported color space!"},
        {"24 bits with alpha bit fields", withPixelOffset(bitmap(2, 1, 24, 6, 0, masks + le32(0) + row24), 70),
         "Unsupported color space!"},
        {"8 bits with bit fields", withPixelOffset(bitmap(2, 1, 8, 3, 2, masks + grey2 + row8), 74),
         "Unsupported color space!"},
        {"pixels at offset 0", withPixelOffset(bitmap(2, 1, 24, 0, 0, row24), 0), "Damaged file!"},
        {"pixels inside the file header", withPixelOffset(bitmap(2, 1, 24, 0, 0, row24), 2), "Damaged file!"},
        {"pixels inside the info header", withPixelOffset(bitmap(2, 1, 24, 0, 0, row24), 46), "Damaged file!"},
        {"pixels over the masks of bit fields", withPixelOffset(bitmap(2, 1, 32, 3, 0, masks + row24), 54),
         "Damaged file!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const Way way : {Way::Plane, Way::Thumbnail}) {
            const Loaded r = loadBytes(c.file, way);
            EXPECT_EQ(r.ok, c.error.isEmpty()) << r.error.toStdString();
            if (!c.error.isEmpty()) {
                EXPECT_EQ(r.error, c.error);
            } else if (way == Way::Plane) {
                EXPECT_EQ(rgbaOf(r.plane), std::vector<quint8>({3, 2, 1, 255, 3, 2, 1, 255}));
            }
        }
    }
}

// Run-length rows that an end of line leaves blank (a bare end of line after the row before ended
// with its own) keep their place: the rows above them are not pulled down. ImageMagick is the
// oracle, at widths that fill the padded row and widths that do not.
TEST(BmpFormat, BlankRunLengthRowsKeepTheirPlaceAsImageMagickReadsThem)
{
    ASSERT_TRUE(formattest::haveTool("convert")) << "ImageMagick is a test oracle: run scripts/install-deps";
    const QByteArray palette = le32(0) + le32(0xFF0000) + le32(0x00FF00) + le32(0x0000FF);
    struct Case
    {
        const char* what;
        int width, bpp;
        quint32 compression;
        const char* codes;  // bottom row first
    };
    const Case cases[] = {
        {"RLE8, rows filled to the padding", 4, 8, 1, "04 01 00 00 00 00 04 02 00 00 00 01"},
        {"RLE8, rows short of the padding", 5, 8, 1, "05 01 00 00 00 00 05 02 00 00 00 01"},
        {"RLE8, a blank first row", 5, 8, 1, "00 00 05 03 00 00 00 01"},
        {"RLE8, two blank rows", 3, 8, 1, "03 01 00 00 00 00 00 00 03 02 00 00 00 01"},
        {"RLE4, rows filled to the padding", 8, 4, 2, "08 11 00 00 00 00 08 22 00 00 00 01"},
        {"RLE4, rows short of the padding", 7, 4, 2, "07 11 00 00 00 00 07 23 00 00 00 01"},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray codes = QByteArray::fromHex(QByteArray(c.codes).replace(' ', ""));
        int rows = 0;  // one end of line closes each row
        for (int i = 0; i + 1 < codes.size(); i += 2)
            rows += codes[i] == 0 && codes[i + 1] == 0;
        QByteArray file = bitmap(c.width, rows, c.bpp, c.compression, 4, palette + codes);
        qToLittleEndian(quint32(file.size()), file.data() + 2);  // ImageMagick wants the sizes
        qToLittleEndian(quint32(codes.size()), file.data() + 34);
        const QString path = dir.filePath("rle.bmp");
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(file);
        out.close();
        const QByteArray magick = magickRgba(path);
        ASSERT_FALSE(magick.isEmpty());
        const Loaded r = loadBytes(file);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        const std::vector<quint8> ours = rgbaOf(r.plane);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(ours.data()), int(ours.size())).toHex(), magick.toHex());
    }
}

// Sides at the 32-bit limit on a real file: an ImageMagick BMP3 of 97 x 61 with its width and
// height patched. The row and size arithmetic must not wrap (the sanitizer build checks it) and
// every way in refuses the file with the format's message.
TEST(BmpFormat, SidesAtTheIntegerLimitAreRefusedWithTheFormatsMessage)
{
    if (!formattest::haveTool("convert"))
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    const formattest::ToolRun made = formattest::runTool("convert", {"-size", "97x61", "gradient:red-blue", "BMP3:-"});
    ASSERT_EQ(made.exitCode, 0) << made.err.constData();
    const QByteArray original = made.out;
    ASSERT_GT(original.size(), 54 + 61 * 292 - 1);
    ASSERT_EQ(qFromLittleEndian<qint32>(original.constData() + 18), 97);
    ASSERT_EQ(qFromLittleEndian<qint32>(original.constData() + 22), 61);
    {
        QByteArray data = original;
        QBuffer dev(&data);
        FileFormatBMP bmp;
        PixelPlane plane;
        ProfilePtr profile;
        MetaData::ptr_t md;
        ASSERT_TRUE(bmp.LoadPlane(&dev, plane, profile, md, nullptr, nullptr)) << bmp.GetLastError().toStdString();
        EXPECT_EQ(plane.size(), ISize(97, 61));
    }
    const struct
    {
        qint32 width, height;
    } cases[] = {{0x7FFFFFFF, -0x7FFFFFFF}, {0x7FFFFFFF, 0x7FFFFFFF}, {0x7FFFFFFF, 1}, {0x7FFFFFFF, -1},
                 {0x40000000, 61}, {97, 0x7FFFFFFF}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        QByteArray patched = original;
        qToLittleEndian(c.width, patched.data() + 18);
        qToLittleEndian(c.height, patched.data() + 22);
        for (int way = 0; way < 3; ++way) {
            SCOPED_TRACE(way == 0 ? "plane" : way == 1 ? "plane with preview" : "thumbnail");
            QByteArray data = patched;
            QBuffer dev(&data);
            FileFormatBMP bmp;
            PixelPlane plane;
            ProfilePtr profile;
            MetaData::ptr_t md;
            QImage image;
            const bool ok = way == 2 ? bmp.LoadThumbnail(&dev, &image, 128, nullptr)
                                     : bmp.LoadPlane(&dev, plane, profile, md, way == 1 ? &image : nullptr, nullptr);
            EXPECT_FALSE(ok);
            // One row of 2^31 pixels may be a cut-short last row; the largest document refuses it.
            const bool oneRow = c.height == 1 || c.height == -1;
            EXPECT_EQ(bmp.GetLastError(),
                      oneRow ? LargestDocument::Refusal(c.width, 1) : QStringLiteral("Read error!"));
        }
    }
    // A one-row file whose row is cut short still loads, as far as it goes.
    QByteArray oneRow = original;
    qToLittleEndian(qint32(1), oneRow.data() + 22);
    oneRow.truncate(54 + 100);
    QBuffer dev(&oneRow);
    FileFormatBMP bmp;
    PixelPlane plane;
    ProfilePtr profile;
    MetaData::ptr_t md;
    ASSERT_TRUE(bmp.LoadPlane(&dev, plane, profile, md, nullptr, nullptr)) << bmp.GetLastError().toStdString();
    EXPECT_EQ(plane.size(), ISize(97, 1));
}

TEST(BmpFormat, ResolutionAndImageInformation)
{
    const Loaded r = load(suite("g/pal8.bmp"));
    ASSERT_TRUE(r.ok);
    const MetaDataSection::ptr_t& std = r.metadata->GetSection("/STD");
    EXPECT_DOUBLE_EQ(std->GetValue("XResolution").toDouble(), 28.35);
    EXPECT_EQ(std->GetValue("ResolutionUnit").toInt(), 3);
    FileFormatBMP bmp;
    QFile f(suite("g/rgb16-565.bmp"));
    ImageInfo info;
    ASSERT_TRUE(bmp.GetImageInfo(&f, &info));
    EXPECT_EQ(info.width, 127);
    EXPECT_EQ(info.bitsPerSample, 4);
    EXPECT_EQ(info.channelCount, 4);
    QImage thumb;
    ASSERT_TRUE(bmp.LoadThumbnail(&f, &thumb, 32, nullptr));
    EXPECT_EQ(std::max(thumb.width(), thumb.height()), 32);
}

TEST(BmpFormat, OnlyFullGreyPalettesLoadAsGrey)
{
    // 252 and 16 grey entries are fewer than 256: RGB planes.
    for (const char* name : {"g/pal8gs.bmp", "g/pal4gs.bmp"}) {
        const Loaded colour = load(suite(name));
        ASSERT_TRUE(colour.ok) << name;
        EXPECT_TRUE(colour.plane.hasChannel(ChannelIds::Red)) << name;
    }
    // 256 grey entries in any order: a grey plane of the entries' values.
    QByteArray palette;
    for (int i = 0; i < 256; ++i)
        palette += QByteArray(3, char(255 - i)) + QByteArray(1, 0);
    QByteArray rows;
    for (int i = 0; i < 4; ++i)
        rows += QByteArray("\x00\x01\x02\xff", 4);
    QByteArray data = bitmap(4, 4, 8, 0, 256, palette + rows);
    QBuffer dev(&data);
    FileFormatBMP bmp;
    PixelPlane plane;
    ProfilePtr profile;
    MetaData::ptr_t md;
    ASSERT_TRUE(bmp.LoadPlane(&dev, plane, profile, md, nullptr, nullptr));
    ASSERT_TRUE(plane.hasChannel(ChannelIds::Gray));
    const std::vector<quint8> px = rgbaOf(plane);
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[4], 254);
    EXPECT_EQ(px[12], 0);
}

// A version-5 header's embedded profile is the plane's profile, as exiftool names it; one that
// names sRGB is the built-in sRGB, and a linked profile (a file name) is not followed.
TEST(BmpFormat, AnEmbeddedProfileIsThePlanesProfile)
{
    if (!formattest::haveTool("exiftool"))
        GTEST_SKIP() << "exiftool is not installed";
    const struct
    {
        const char* file;
        bool builtin;
    } cases[] = {{"q/rgb24prof2.bmp", false}, {"q/rgb24prof.bmp", true}, {"q/rgb24lprof.bmp", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const formattest::ToolRun named =
            formattest::runTool("exiftool", {"-s3", "-ProfileDescription", suite(c.file)});
        ASSERT_TRUE(named.ran && named.exitCode == 0);
        const QString description = QString::fromUtf8(named.out).trimmed();
        const Loaded r = load(suite(c.file));
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        ASSERT_TRUE(r.plane.profile());
        const QString ours = r.plane.profile()->description();
        if (c.builtin) {
            EXPECT_EQ(ours, QStringLiteral("sRGB IEC61966-2.1"));
            EXPECT_TRUE(description.isEmpty() || description.startsWith(QLatin1String("sRGB"))) << description.toStdString();
        } else {
            EXPECT_FALSE(description.isEmpty());
            EXPECT_EQ(ours, description);
        }
    }
}

TEST(BmpFormat, SavedFilesReadBackBitForBit)
{
    QTemporaryDir dir;
    struct Case
    {
        const char* name;
        unsigned mask;
        int width;
        bool flipped;
        bool compress;
        int bpp;
    };
    const Case cases[] = {
        {"grey8.bmp", 0x2, 31, false, false, 8},   {"grey-rle.bmp", 0x2, 65, false, true, 8},
        {"grey-rle-64.bmp", 0x2, 64, false, true, 8},
        {"rgb24.bmp", 0x1C, 3, false, false, 24},  {"rgb24-flip.bmp", 0x1C, 70, true, false, 24},
        {"rgba32.bmp", 0x201C, 17, false, false, 32}, {"greya32.bmp", 0x2002, 9, true, false, 32},
    };
    for (const Case& c : cases) {
        const PixelPlane plane = randomPlane(c.mask, c.width, 70, unsigned(c.width));
        const QString path = dir.filePath(c.name);
        ASSERT_TRUE(save(path, plane, MetaData::ptr_t(), [&](FileSaveOptionsBMP& o) {
            o.flipped = c.flipped;
            o.compress = c.compress;
        })) << c.name;
        const QByteArray file = formattest::readFile(path);
        EXPECT_EQ(qFromLittleEndian<quint16>(file.constData() + 28), c.bpp) << c.name;
        EXPECT_EQ(qFromLittleEndian<qint32>(file.constData() + 22), c.flipped ? -70 : 70) << c.name;
        EXPECT_EQ(qFromLittleEndian<quint32>(file.constData() + 2), quint32(file.size())) << c.name;
        EXPECT_EQ(qFromLittleEndian<quint32>(file.constData() + 38), 2835u) << c.name;
        const Loaded back = load(path);
        ASSERT_TRUE(back.ok) << c.name << back.error.toStdString();
        std::vector<quint8> expected = rgbaOf(plane);
        if (!(c.mask & 0x2000))
            for (size_t i = 3; i < expected.size(); i += 4)
                expected[i] = 255;
        EXPECT_TRUE(rgbaOf(back.plane) == expected) << c.name;
        const QByteArray magick = magickRgba(path);
        if (!magick.isEmpty()) {
            // Readers differ on the alpha of 32-bit BI_RGB files; the colours must agree anyway.
            ASSERT_EQ(size_t(magick.size()), expected.size()) << c.name;
            for (size_t i = 0; i < expected.size(); ++i)
                if (i % 4 != 3) {
                    ASSERT_EQ(quint8(magick[int(i)]), expected[i]) << c.name << " byte " << i;
                }
        }
        if (formattest::haveTool("identify")) {
            const formattest::ToolRun id = formattest::runTool("identify", {path});
            EXPECT_EQ(id.exitCode, 0) << c.name;
            EXPECT_TRUE(id.err.isEmpty()) << c.name << ": " << id.err.toStdString();
        }
    }
    // A grey image at 8 bits carries the grey ramp as its palette.
    const QByteArray grey = formattest::readFile(dir.filePath("grey8.bmp"));
    EXPECT_EQ(qFromLittleEndian<quint32>(grey.constData() + 10), 1078u);
    for (int i : {0, 77, 255})
        EXPECT_EQ(grey.mid(54 + i * 4, 4), QByteArray(3, char(i)) + QByteArray(1, 0));
}

TEST(BmpFormat, ResolutionIsWrittenPerMetreAndCompressionOnlyForGrey)
{
    QTemporaryDir dir;
    MetaData::ptr_t md(new MetaData());
    SetStdImageInfo(md, 300, 300, 2, 4, 4);
    const PixelPlane rgb = randomPlane(0x1C, 4, 4, 1);
    g_env->formatSettings.setValue("FileOptions/BMP/Compress", true);
    ASSERT_TRUE(save(dir.filePath("r.bmp"), rgb, md));
    const QByteArray file = formattest::readFile(dir.filePath("r.bmp"));
    EXPECT_EQ(qFromLittleEndian<quint32>(file.constData() + 38), 11812u);
    EXPECT_EQ(qFromLittleEndian<quint32>(file.constData() + 30), 0u) << "no RLE for RGB";
    // The options stored the forced choice.
    EXPECT_EQ(g_env->formatSettings.value("FileOptions/BMP/Compress").toBool(), false);
    SetStdImageInfo(md, 118.11, 118.11, 3, 4, 4);
    ASSERT_TRUE(save(dir.filePath("c.bmp"), rgb, md));
    EXPECT_EQ(qFromLittleEndian<quint32>(formattest::readFile(dir.filePath("c.bmp")).constData() + 38), 11811u);
}

namespace {

// Pixel (x, y) of an RGBA buffer of width w.
const quint8* rgbaAt(const std::vector<quint8>& v, int w, int x, int y)
{
    return v.data() + (size_t(y) * size_t(w) + size_t(x)) * 4;
}

// A reduced image keeps every f-th pixel of every f-th row in reading order: rows counted from the
// top for top-down files and from the bottom otherwise. The first difference from the full image,
// or empty.
std::string reducedDiffers(const std::vector<quint8>& full, int w, int h, bool topDown, const PixelPlane& reduced,
                           int f)
{
    const int rw = (w + f - 1) / f, rh = (h + f - 1) / f;
    if (reduced.width() != rw || reduced.height() != rh)
        return "size " + std::to_string(reduced.width()) + " x " + std::to_string(reduced.height());
    const std::vector<quint8> got = rgbaOf(reduced);
    for (int k = 0; k < rh; ++k) {
        const int y = topDown ? k * f : h - 1 - k * f, ry = topDown ? k : rh - 1 - k;
        for (int x = 0; x < rw; ++x)
            if (!std::equal(rgbaAt(got, rw, x, ry), rgbaAt(got, rw, x, ry) + 4, rgbaAt(full, w, x * f, y)))
                return "pixel " + std::to_string(x) + ", " + std::to_string(ry);
    }
    return std::string();
}

}  // namespace

// Thumbnails (a decode reduced by a factor) and load previews of every file that loads, RLE ones
// among them, equal the full image sampled at every f-th pixel and row, and the full plane beside
// a preview equals the plain load.
TEST(BmpFormat, ReducedDecodesAndPreviewsSampleTheFullImage)
{
    int files = 0;
    QStringList paths = formattest::testFiles("bmp/bmpsuite/g", {"*.bmp"});
    paths += formattest::testFiles("bmp/bmpsuite/q", {"*.bmp"});
    for (const QString& path : paths) {
        SCOPED_TRACE(QFileInfo(path).fileName().toStdString());
        QByteArray bytes = formattest::readFile(path);
        auto open = [&](const std::function<void(BmpFileStruct&)>& run) {
            QBuffer dev(&bytes);
            dev.open(QIODevice::ReadOnly);
            BmpFileStruct bmp(&dev);
            try {
                bmp.ReadHeader();
                run(bmp);
            } catch (const FileFormatError&) {
                return false;
            }
            return true;
        };
        PixelPlane full;
        bool topDown = false;
        if (!open([&](BmpFileStruct& b) {
                b.Decode(full, 1, nullptr);
                topDown = b.header.height < 0;
            }))
            continue;  // refused files are the business of the tests above
        const std::vector<quint8> rgba = rgbaOf(full);
        const int w = full.width(), h = full.height();
        for (int f : {2, 3, 5, 8}) {
            SCOPED_TRACE(f);
            PixelPlane reduced;
            ASSERT_TRUE(open([&](BmpFileStruct& b) { b.Decode(reduced, f, nullptr); }));
            EXPECT_EQ(reducedDiffers(rgba, w, h, topDown, reduced, f), "");
        }
        // Sides 8, 16 and 32 give the preview factors 8, 4 and 2 for the suite's 127 x 64 images.
        for (int side : {8, 16, 32}) {
            SCOPED_TRACE(side);
            PixelPlane plane, preview;
            ASSERT_TRUE(open([&](BmpFileStruct& b) { b.DecodeWithPreview(plane, preview, side, nullptr); }));
            EXPECT_TRUE(rgbaOf(plane) == rgba);
            const int p = ReductionFactor(w, h, side);
            EXPECT_EQ(reducedDiffers(rgba, w, h, topDown, preview, p), "");
        }
        ++files;
    }
    EXPECT_GE(files, 60);
}
