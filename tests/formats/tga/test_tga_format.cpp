// The TGA format as the editor uses it: every readable file of the suite against Pillow's decode
// (5-bit samples compared as the 5-bit values Pillow's decode holds), the four origins, damaged
// and truncated files, hand-made headers and colour maps, thumbnails, and saves in every layout
// read back by our reader, by Pillow and by their header and footer bytes.
#include "formats/format_env.h"
#include "formats/format_test_support.h"

#include "formats/framework/FileFormatBase.h"
#include "formats/tga/FileFormatTGA.h"
#include "formats/tga/FileSaveOptionsTGA.h"
#include "formats/tga/detail/TgaFileStruct.h"
#include "storage/ChannelId.h"
#include "storage/PlaneTransfer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <random>
#include <gtest/gtest.h>

using namespace Orvex::DataStorage;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;
using formattest::Loaded;

namespace {

// The initialiser runs with the program's other globals, before the first test starts.
formattest::Environment* const g_env = formattest::Environment::Install();

const char* const kPython = "/usr/bin/python3";

// Pillow's decode of a file as RGBA bytes, top row first; empty when it cannot decode it.
QByteArray pillowRgba(const QString& path)
{
    // Converting to RGBA gives grey, colour-mapped and true-colour files one layout of four bytes
    // a pixel, so one comparison serves them all.
    static const char* script =
        "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
        "sys.stdout.buffer.write(im.convert('RGBA').tobytes())\n";
    // With -c, Python puts the path that follows the script into sys.argv[1]. A failed run gives
    // an empty array, which callers have to tell apart from a decode.
    const formattest::ToolRun r = formattest::runTool(kPython, {"-c", script, path});
    return r.exitCode == 0 ? r.out : QByteArray();
}

QByteArray rgbaOf(const PixelPlane& plane)
{
    return formattest::rgbaBytes(plane);
}

// Pillow widens 5 bits as v * 255 / 31, we by repeating the high bits; both keep v, so the
// oracle's samples are taken back to v and widened our way.
QByteArray widenedAsOurs(const QByteArray& rgba)
{
    QByteArray out = rgba;
    for (int i = 0; i < out.size(); ++i) {
        // Alpha is not one of the 5-bit samples and stays as it is.
        if (i % 4 == 3)
            continue;
        // Adding 127 before the division rounds to the nearest v. A sample of 98 gives (98 * 31 +
        // 127) / 255 = 12, and 12 widens to 12 * 8 + 12 / 4 = 99.
        const int v = (quint8(out[i]) * 31 + 127) / 255;
        out[i] = char(v * 8 + v / 4);
    }
    return out;
}

struct Decoded
{
    bool ok = false;
    QString error;
    PixelPlane plane;
};

Decoded decode(const QString& path)
{
    FileFormatTGA format;
    // The file is handed over unopened; LoadPlane opens it itself.
    QFile file(path);
    Decoded d;
    ProfilePtr profile;
    MetaData::ptr_t metadata(new MetaData());
    d.ok = format.LoadPlane(&file, d.plane, profile, metadata, nullptr, nullptr);
    // Copied out here because the message belongs to the format object, which ends with this
    // function.
    d.error = format.GetLastError();
    return d;
}

QString suite(const char* name)
{
    return formattest::testdata(QStringLiteral("tga/") + name);
}

struct SuiteCase
{
    const char* file;
    // Differs from the file where Pillow cannot read it; another file or a reference rendering
    // with the same picture then stands in.
    const char* oracle;  // the file Pillow decodes for it
    bool fiveBit;        // 5-bit samples (15- and 16-bit pixels or colour maps)
};

const SuiteCase kSuite[] = {
    {"made/grey16-greyalpha-raw-bl.tga", "made/grey16-greyalpha-raw-bl.tga", false},
    {"made/grey8-raw-bl.tga", "made/grey8-raw-bl.tga", false},
    {"made/grey8-rle-tl-imageid.tga", "made/grey8-rle-tl-imageid.tga", false},
    {"made/map8-raw-bl.tga", "made/map8-raw-bl.tga", false},
    {"made/map8-rle-tl.tga", "made/map8-rle-tl.tga", false},
    // Pillow does not open depth 15; it differs from the 16-bit file only in the ignored bit 15.
    {"made/true15-raw-bl.tga", "made/true16-raw-bl.tga", true},
    {"made/true16-raw-bl.tga", "made/true16-raw-bl.tga", true},
    {"made/true16-rle-tl.tga", "made/true16-rle-tl.tga", true},
    {"made/true24-raw-bl.tga", "made/true24-raw-bl.tga", false},
    {"made/true24-raw-br.tga", "made/true24-raw-br.tga", false},
    {"made/true24-raw-tl.tga", "made/true24-raw-tl.tga", false},
    {"made/true24-raw-tr.tga", "made/true24-raw-tr.tga", false},
    {"made/true24-rle-bl.tga", "made/true24-rle-bl.tga", false},
    {"made/true24-rle-tl-crossrows.tga", "made/true24-rle-tl-crossrows.tga", false},
    {"made/true32-premult-attr4.tga", "made/true32-premult-attr4.tga", false},
    {"made/true32-raw-bl-footer.tga", "made/true32-raw-bl-footer.tga", false},
    {"made/true32-rle-tl-footer.tga", "made/true32-rle-tl-footer.tga", false},
    {"truevision-suite/b5-attrib.tga", "truevision-suite/b5-attrib.tga", true},
    // Pillow 9 reads no 15-bit colour map (nor skips an unused one): their reference renderings.
    {"truevision-suite/b5-cmap.tga", "truevision-suite/reference/b5-cmap.tga.png", true},
    {"truevision-suite/b5-noattrib.tga", "truevision-suite/b5-noattrib.tga", true},
    {"truevision-suite/b5-unused-cmap.tga", "truevision-suite/reference/b5-unused-cmap.tga.png", true},
    // Pillow 9 stops at packets that cross rows: these four come with their reference renderings.
    {"truevision-suite/bottom_left.tga", "truevision-suite/reference/bottom_left.tga.png", false},
    {"truevision-suite/bottom_right.tga", "truevision-suite/reference/bottom_right.tga.png", false},
    {"truevision-suite/top_left.tga", "truevision-suite/reference/top_left.tga.png", false},
    {"truevision-suite/top_right.tga", "truevision-suite/reference/top_right.tga.png", false},
    {"truevision-suite/cbw8.tga", "truevision-suite/cbw8.tga", false},
    {"truevision-suite/ccm8.tga", "truevision-suite/ccm8.tga", true},
    {"truevision-suite/cmap_offset.tga", "truevision-suite/cmap_offset.tga", false},
    {"truevision-suite/ctc24.tga", "truevision-suite/ctc24.tga", false},
    {"truevision-suite/ubw8.tga", "truevision-suite/ubw8.tga", false},
    {"truevision-suite/ucm8.tga", "truevision-suite/ucm8.tga", true},
    {"truevision-suite/utc16.tga", "truevision-suite/utc16.tga", true},
    {"truevision-suite/utc24.tga", "truevision-suite/utc24.tga", false},
    {"truevision-suite/utc32.tga", "truevision-suite/utc32.tga", false},
};

TEST(TgaFormat, EverySuiteFileEqualsPillowsDecode)
{
    // Every good file of the folder is in the table.
    const QStringList all = formattest::testFiles(QStringLiteral("tga"), {QStringLiteral("*.tga")});
    // Files whose names start with "bad-" are left to the damaged-file test. A good file added to
    // the folder needs a row in kSuite as well, or the counts differ.
    int good = 0;
    for (const QString& f : all)
        good += f.contains(QLatin1String("/bad-")) ? 0 : 1;
    EXPECT_EQ(good, int(std::size(kSuite)));

    for (const SuiteCase& c : kSuite) {
        SCOPED_TRACE(c.file);
        const Loaded r = formattest::loadThroughManager(suite(c.file));
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        QByteArray expected = pillowRgba(suite(c.oracle));
        // Stops here when the oracle fails, so that a missing Pillow is not reported as a
        // difference in pixels.
        ASSERT_FALSE(expected.isEmpty()) << "Pillow (python3-pil) did not decode " << c.oracle;
        // Only the oracle's bytes are converted; our own plane is compared as it was decoded.
        if (c.fiveBit)
            expected = widenedAsOurs(expected);
        EXPECT_TRUE(rgbaOf(r.plane) == expected);
    }
}

TEST(TgaFormat, DamagedFilesAreRefusedWithTheirMessage)
{
    struct Case
    {
        const char* file;
        // A part of the message is enough, since the comparison looks for it inside the error
        // text.
        const char* message;
    } cases[] = {
        {"made/bad-huge-dimensions.tga", "larger than the largest document"},
        {"made/bad-pixel-depth-13.tga", "Unsupported bit depth!"},
        {"made/bad-rle-overrun.tga", "Damaged file!"},
        {"made/bad-rle-truncated.tga", "Read error!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Decoded d = decode(suite(c.file));
        EXPECT_FALSE(d.ok);
        EXPECT_TRUE(d.error.contains(QLatin1String(c.message))) << d.error.toStdString();
    }
}

// ---- Hand-made files.

QByteArray header(int idLength, int mapType, int type, int mapFirst, int mapLength, int mapBits, int w, int h,
                  int depth, int descriptor)
{
    // The bytes start as zero, and 8 to 11, the image's x and y origin, are not set, so hand-made
    // files have both at 0.
    QByteArray b(18, 0);
    b[0] = char(idLength);
    b[1] = char(mapType);
    b[2] = char(type);
    // The 16-bit fields are little-endian on every host, and this one starts at an odd offset;
    // qToLittleEndian writes to a byte address without needing alignment.
    qToLittleEndian(quint16(mapFirst), b.data() + 3);
    qToLittleEndian(quint16(mapLength), b.data() + 5);
    b[7] = char(mapBits);
    qToLittleEndian(quint16(w), b.data() + 12);
    qToLittleEndian(quint16(h), b.data() + 14);
    b[16] = char(depth);
    // The low four bits give the number of alpha bits; 0x20 means that the top row is stored
    // first.
    b[17] = char(descriptor);
    return b;
}

class TgaFiles : public ::testing::Test
{
protected:
    // A second call with the same name replaces the earlier file, so a test that still needs the
    // first one must pass another name.
    QString write(const QByteArray& bytes, const char* name = "t.tga")
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a
        // function that returns one.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // The local QFile is flushed and closed when the function returns, so the caller finds the
        // whole file at the path.
        f.write(bytes);
        return path;
    }
    // Each test gets its own fixture and so its own directory, which is deleted with its files
    // when the test ends.
    QTemporaryDir dir;
};

TEST_F(TgaFiles, SizesTheDataCannotFillAreRefusedBeforeDecoding)
{
    // The data falls far short in these rows. 30000 x 30000 RGB pixels need 2.7 GB raw. As RLE, 64
    // bytes of 0xFF are 16 packets of 4 bytes with 128 pixels each, 2048 in all. The short map
    // needs 200 * 3 = 600 bytes and has 30, and the short header has 10 of its 18.
    struct Case
    {
        const char* what;
        QByteArray file;
        const char* message;
    } cases[] = {
        {"65535 x 65535 grey, raw", header(0, 0, 3, 0, 0, 0, 65535, 65535, 8, 0) + QByteArray(64, 1),
         "larger than the largest document"},
        // Within the largest document, but the data could not hold it.
        {"30000 x 30000 RGB, raw", header(0, 0, 2, 0, 0, 0, 30000, 30000, 24, 0) + QByteArray(64, 1), "Read error!"},
        {"30000 x 30000 RGB, RLE", header(0, 0, 10, 0, 0, 0, 30000, 30000, 24, 0) + QByteArray(64, char(0xFF)),
         "Read error!"},
        {"zero width", header(0, 0, 2, 0, 0, 0, 0, 5, 24, 0) + QByteArray(64, 1), "Damaged file!"},
        {"image type 32", header(0, 0, 32, 0, 0, 0, 2, 2, 8, 0) + QByteArray(64, 1), "Unsupported color space!"},
        {"colour-mapped without a map", header(0, 0, 1, 0, 0, 0, 2, 2, 8, 0) + QByteArray(64, 1), "Damaged file!"},
        {"map cut short", header(0, 1, 1, 0, 200, 24, 2, 2, 8, 0) + QByteArray(30, 1), "Read error!"},
        {"header cut short", header(0, 0, 2, 0, 0, 0, 2, 2, 24, 0).left(10), "Read error!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Decoded d = decode(write(c.file));
        EXPECT_FALSE(d.ok);
        EXPECT_TRUE(d.error.contains(QLatin1String(c.message))) << d.error.toStdString();
    }
}

TEST_F(TgaFiles, AShortLastRowLoadsAndAnEarlierEndFails)
{
    // The cuts below are counted from the end of the file, so this sample has to end with its last
    // pixel, without a footer.
    const QByteArray whole = formattest::readFile(suite("made/true24-raw-bl.tga"));
    const Decoded full = decode(suite("made/true24-raw-bl.tga"));
    ASSERT_TRUE(full.ok);
    // 41 pixels of 3 bytes make rows of 123 bytes without padding.
    const int W = 41, rowBytes = W * 3;
    // The file is stored bottom row first: its last row is the image's top row.
    const Decoded cut = decode(write(whole.left(whole.size() - 10 * 3)));
    ASSERT_TRUE(cut.ok) << cut.error.toStdString();
    const QByteArray a = rgbaOf(full.plane), b = rgbaOf(cut.plane);
    // Everything below the image's top row must be untouched by the cut.
    EXPECT_TRUE(a.mid(W * 4) == b.mid(W * 4));
    // The 30 missing bytes are the right-hand 10 pixels of the top row; the 31 before them are
    // still read.
    EXPECT_TRUE(a.left((W - 10) * 4) == b.left((W - 10) * 4));
    // The pixels without data are black. Only their three colour bytes are compared, not the
    // alpha.
    for (int x = W - 10; x < W; ++x)
        EXPECT_EQ(b.mid(x * 4, 3), QByteArray(3, 0)) << x;

    // This removes 124 bytes: the whole last row and one byte of the row before it. A gap that
    // reaches past the last row is an error, not a short row.
    const Decoded early = decode(write(whole.left(whole.size() - rowBytes - 1), "early.tga"));
    EXPECT_FALSE(early.ok);
    EXPECT_EQ(early.error, QStringLiteral("Read error!"));
}

TEST_F(TgaFiles, AlphaComesFromThePixelsOrTheMapWhateverTheDescriptorSays)
{
    // 32-bit pixels keep their alpha with 0 alpha bits declared.
    QByteArray file = formattest::readFile(suite("made/true32-raw-bl-footer.tga"));
    // Clears only the alpha bit count and leaves the origin bits above it, so that the picture
    // keeps its orientation.
    file[17] = char(file[17] & ~0x0F);
    const Decoded d = decode(write(file));
    ASSERT_TRUE(d.ok);
    EXPECT_TRUE(rgbaOf(d.plane) == pillowRgba(suite("made/true32-raw-bl-footer.tga")));

    // A 32-bit colour map (Pillow 9 cannot apply one), its first entry numbered 2: indices 2, 3 and 4 (4 lies beyond the map).
    QByteArray mapped = header(0, 1, 1, 2, 2, 32, 3, 1, 8, 0x20);
    // Two entries stored as blue, green, red, alpha: 10 20 30 40 comes out as red 30, green 20,
    // blue 10, alpha 40.
    mapped += QByteArray("\x10\x20\x30\x40\x50\x60\x70\x80", 8);
    mapped += QByteArray("\x02\x03\x04", 3);
    const Decoded m = decode(write(mapped, "map32.tga"));
    ASSERT_TRUE(m.ok) << m.error.toStdString();
    // Index 2 selects the first entry and index 3 the second, because numbering starts at 2. Index
    // 4 has no entry and becomes opaque black.
    EXPECT_EQ(rgbaOf(m.plane), QByteArray("\x30\x20\x10\x40\x70\x60\x50\x80\x00\x00\x00\xff", 12));

    // 16-bit entries: 31 in each field becomes 255.
    QByteArray map16 = header(0, 1, 9, 0, 1, 16, 4, 1, 8, 0x20) + QByteArray("\xff\x7f\x83\x00", 4);
    const Decoded m16 = decode(write(map16, "map16.tga"));
    ASSERT_TRUE(m16.ok) << m16.error.toStdString();
    // The entry is 7FFF, and the packet byte 83 repeats index 0 four times. Its bit 15 is clear,
    // and the alpha is 255 all the same.
    EXPECT_EQ(rgbaOf(m16.plane), QByteArray(16, char(0xFF)));
}

TEST_F(TgaFiles, TheSuffixDecidesWhetherAFileIsTaken)
{
    // Both files hold the same bytes, so only the name can make the difference; the suffix is
    // matched whatever its case.
    const QByteArray file = formattest::readFile(suite("made/true24-raw-bl.tga"));
    FileFormatTGA format;
    QFile upper(write(file, "PICTURE.TGA"));
    EXPECT_TRUE(format.CheckFormat(&upper));
    QFile other(write(file, "picture.img"));
    EXPECT_FALSE(format.CheckFormat(&other));
    EXPECT_EQ(format.GetLastError(), QStringLiteral("Bad File Format"));
}

TEST_F(TgaFiles, AThumbnailDecodesEveryEighthRowAndColumn)
{
    const int W = 100, H = 5000;
    QByteArray file = header(0, 0, 3, 0, 0, 0, W, H, 8, 0x20);
    std::mt19937 rng(7);
    // Random samples make a wrong row or column show up as a different value, which an even
    // picture would hide.
    QByteArray pixels(W * H, 0);
    for (char& c : pixels)
        c = char(rng());
    QFile f(write(file + pixels));
    // The struct reads from a device that is already open, unlike the format's own calls, which
    // get the file closed.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    TgaFileStruct tga(&f);
    // The header has to be read first, as the reduced read depends on the size and layout found
    // there.
    tga.ReadHeader();
    PixelPlane plane;
    tga.ReadReduced(plane, ReductionFactor(W, H, 256), nullptr);
    // 100 / 8 = 12.5 is rounded up, so the last column taken is 12 * 8 = 96; 5000 / 8 is exactly
    // 625.
    ASSERT_EQ(plane.width(), 13);
    ASSERT_EQ(plane.height(), 625);
    const QByteArray got = rgbaOf(plane);
    // Every 31st row keeps the loop short and still reaches row 620, close to the end. The factor
    // 4 picks the red byte, which for a grey picture equals the grey sample.
    for (int y = 0; y < 625; y += 31)
        for (int x = 0; x < 13; ++x)
            ASSERT_EQ(got[(y * 13 + x) * 4], pixels[y * 8 * W + x * 8]) << x << "," << y;
    f.close();

    // The same file through the format: a thumbnail fitted to 256, and a preview beside the plane.
    FileFormatTGA format;
    QImage thumbnail;
    ASSERT_TRUE(format.LoadThumbnail(&f, &thumbnail, 256, nullptr));
    // The decoded 13 x 625 picture is larger than asked for, so it is scaled down further until
    // the long side is exactly 256.
    EXPECT_EQ(std::max(thumbnail.width(), thumbnail.height()), 256);
    QImage preview;
    PixelPlane full;
    ProfilePtr profile;
    MetaData::ptr_t metadata(new MetaData());
    // LoadPlane is given a closed file, whatever state the thumbnail call left it in.
    f.close();
    ASSERT_TRUE(format.LoadPlane(&f, full, profile, metadata, &preview, nullptr));
    EXPECT_EQ(full.size(), ISize(W, H));
    EXPECT_EQ(std::max(preview.width(), preview.height()), 256);
    // The last pixel of the last row shows that the plane is read in full although a small preview
    // was asked for as well.
    EXPECT_EQ(rgbaOf(full).at((4999 * W + 99) * 4), pixels[4999 * W + 99]);
}

// ---- Saving.

PixelPlane randomPlane(bool grey, bool alpha, int w, int h, unsigned seed)
{
    // The plane and the source format share one mask: one bit for grey or three for colour, and
    // one more for alpha.
    const unsigned mask = (grey ? 0x2u : 0x1Cu) | (alpha ? 0x2000u : 0u);
    PixelPlane plane(mask, ChannelU8, ISize(w, h));
    const PixelFormat format(mask, ChannelU8);
    // Samples are interleaved, one per channel and pixel, without padding between rows.
    std::vector<quint8> data(size_t(w) * size_t(h) * size_t(format.count()));
    // The fixed seed gives the same picture on each run, so that a failing case can be repeated.
    std::mt19937 rng(seed);
    // Runs of equal pixels beside noise, so that both packet kinds occur.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = (i / 97) % 2 ? quint8(rng()) : quint8(i / 97);
    // Copies the samples into the plane; data is local and ends with this function.
    tSetData(plane, plane.rect(), data.data(), 0, format);
    return plane;
}

TEST_F(TgaFiles, SavedFilesReadBackAndPillowAgrees)
{
    struct Case
    {
        bool grey, alpha, compress, flipped, packed;
        // The header bytes expected at offsets 2, 16 and 17. RLE adds 8 to the type (2 becomes 10,
        // 3 becomes 11). The descriptor is 8 for the alpha bits plus 32 for the top row first, so
        // 40 has both.
        int type, depth, descriptor;
    } cases[] = {
        {false, true, false, false, false, 2, 32, 8},   {false, true, false, true, false, 2, 32, 40},
        {false, true, true, false, false, 10, 32, 8},   {false, false, false, false, false, 2, 24, 0},
        {false, false, true, true, false, 10, 24, 32},  {false, false, false, false, true, 2, 16, 0},
        {false, false, true, false, true, 10, 16, 0},   {true, false, false, false, false, 3, 8, 0},
        {true, false, true, true, false, 11, 8, 32},    {true, true, false, false, false, 3, 16, 8},
        {true, true, true, false, false, 11, 16, 8},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        // A width of 300 needs both bytes of the header field, and the odd height gives the flip a
        // middle row.
        const int W = 300, H = 7;
        const PixelPlane plane = randomPlane(c.grey, c.alpha, W, H, unsigned(n));
        FileFormatTGA format;
        SaveOptionsPtr options = format.CreateSaveOptions(c.grey ? 1 : 2, -1, ISize(W, H),
                                                          c.alpha ? Feature::Transparency : 0, 0, QString());
        auto* tga = OptionsAs<FileSaveOptionsTGA>(options);
        ASSERT_TRUE(tga);
        // Set for the rows without alpha too, where the expected depth shows that the plane's own
        // channels still decide.
        tga->SetUseAlpha(true);
        tga->compress = c.compress;
        tga->flipped = c.flipped;
        tga->packed = c.packed;
        tga->plane = plane;
        // The counter moves on only here, after it has served as the trace and as the seed, so
        // each case has its own file.
        const QString path = dir.filePath(QStringLiteral("saved%1.tga").arg(n++));
        {
            // The block closes the file, so that all of its bytes are on disk before they are read
            // back. The options still hold the pointer to it afterwards and must not be used for
            // another save.
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            tga->device = &out;
            ASSERT_TRUE(format.Save(options, nullptr)) << format.GetLastError().toStdString();
        }
        const QByteArray bytes = formattest::readFile(path);
        // 18 bytes of header and 26 of footer; a file that is no longer than this has no pixel
        // data.
        ASSERT_GT(bytes.size(), 18 + 26);
        EXPECT_EQ(int(quint8(bytes[2])), c.type);
        EXPECT_EQ(int(quint8(bytes[16])), c.depth);
        EXPECT_EQ(int(quint8(bytes[17])), c.descriptor);
        // The y origin, bytes 10 and 11, is the image height when the top row comes first and 0
        // otherwise.
        EXPECT_EQ(qFromLittleEndian<quint16>(bytes.constData() + 10), c.flipped ? H : 0);
        // The footer is two 4-byte offsets, both zero, and then 18 bytes of signature: 17
        // characters and the literal's own closing zero.
        EXPECT_EQ(bytes.right(26), QByteArray(8, 0) + QByteArray("TRUEVISION-XFILE.", 18));

        QByteArray expected = rgbaOf(plane);
        if (c.packed)
            for (int i = 0; i < expected.size(); ++i)
                if (i % 4 != 3) {
                    // Saving to 5 bits cuts off the low three and does not round: 200 / 8 = 25,
                    // which reads back as 25 * 8 + 25 / 4 = 206.
                    const int v = quint8(expected[i]) / 8;
                    expected[i] = char(v * 8 + v / 4);
                }
        const Decoded back = decode(path);
        ASSERT_TRUE(back.ok) << back.error.toStdString();
        EXPECT_TRUE(rgbaOf(back.plane) == expected);
        const QByteArray pillow = pillowRgba(path);
        // When Pillow cannot read the file its array is empty and the comparison fails, so this
        // also proves that Pillow accepts it.
        EXPECT_TRUE((c.packed ? widenedAsOurs(pillow) : pillow) == expected);
    }
}

}  // namespace
