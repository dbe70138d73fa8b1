// Damaged and hostile TIFF input: directory chains that loop end where libtiff ends them, and
// files whose tables, sizes or streams are wrong are refused with the format's message before
// anything large is allocated. The files are made here, one small change to a sound file each.
#include "formats/format_test_support.h"
#include "formats/tiff/tiff_oracle.h"

#include "formats/framework/FileFormatError.h"
#include "formats/tiff/detail/TiffCodecs.h"
#include "formats/tiff/detail/TiffFileStruct.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

using namespace Orvex::DataStorage;
using namespace Orvex::Document::FileFormat;

namespace {

// A little-endian TIFF of one directory: 8-bit grey, w x h, one strip of `data` compressed as
// `compression`, with each entry that `patch` may change or drop before it is written.
struct Entry
{
    quint16 tag, type;
    quint32 count, value;
};

QByteArray makeTiff(quint32 w, quint32 h, quint32 compression, const QByteArray& data,
                    const std::function<void(std::vector<Entry>&)>& patch = {})
{
    QByteArray file("II\x2A\0\0\0\0\0", 8);
    const quint32 dataAt = quint32(file.size());
    file.append(data);
    if (file.size() & 1)
        file.append('\0');
    std::vector<Entry> entries = {
        {256, 4, 1, w}, {257, 4, 1, h}, {258, 3, 1, 8}, {259, 3, 1, compression}, {262, 3, 1, 1},
        {273, 4, 1, dataAt}, {277, 3, 1, 1}, {278, 4, 1, h}, {279, 4, 1, quint32(data.size())},
    };
    if (patch)
        patch(entries);
    const quint32 ifd = quint32(file.size());
    auto put16 = [&](quint16 v) { file.append(char(v & 0xFF)).append(char(v >> 8)); };
    auto put32 = [&](quint32 v) { put16(quint16(v)), put16(quint16(v >> 16)); };
    put16(quint16(entries.size()));
    for (const Entry& e : entries) {
        put16(e.tag), put16(e.type), put32(e.count);
        if (e.type == 3 && e.count == 1)
            put16(quint16(e.value)), put16(0);
        else
            put32(e.value);
    }
    put32(0);
    file[4] = char(ifd & 0xFF), file[5] = char((ifd >> 8) & 0xFF), file[6] = char((ifd >> 16) & 0xFF),
    file[7] = char(ifd >> 24);
    return file;
}

// The error of a decode of the file's image at the reduction factor, or "(no error)".
QString refusal(QByteArray bytes, unsigned factor = 1)
{
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    return formattest::errorOf([&] {
        TiffFileStruct tiff(&device);
        tiff.ReadHeader();
        tiff.ReadConfiguration(0, 1);
        PixelPlane plane;
        tiff.ReadImage(plane, factor, nullptr);
    });
}

void setEntry(std::vector<Entry>& entries, quint16 tag, quint32 value)
{
    for (Entry& e : entries)
        if (e.tag == tag)
            e.value = value;
}

QByteArray grey(int w, int h)
{
    QByteArray d(w * h, '\0');
    for (int i = 0; i < d.size(); ++i)
        d[i] = char(i * 7);
    return d;
}

QByteArray deflated(const QByteArray& raw)
{
    std::vector<quint8> out;
    TiffCodecs::EncodeDeflate(reinterpret_cast<const quint8*>(raw.constData()), size_t(raw.size()), out, 6);
    return QByteArray(reinterpret_cast<const char*>(out.data()), int(out.size()));
}

}  // namespace

// A little-endian file with the value of one short or long entry of its first directory changed.
QByteArray withValue(QByteArray file, quint16 tag, quint32 value)
{
    const auto u16 = [&](int at) { return quint32(quint8(file[at])) | quint32(quint8(file[at + 1])) << 8; };
    const int ifd = int(u16(4) | u16(6) << 16);
    for (quint32 i = 0, n = u16(ifd); i < n; ++i) {
        const int at = ifd + 2 + int(i) * 12;
        if (u16(at) != tag)
            continue;
        const int bytes = u16(at + 2) == 3 ? 2 : 4;
        for (int b = 0; b < bytes; ++b)
            file[at + 8 + b] = char((value >> (8 * b)) & 0xFF);
    }
    return file;
}

TEST(TiffDamaged, SoundFileOfTheTableDecodes)
{
    EXPECT_EQ(refusal(makeTiff(16, 8, 1, grey(16, 8))), QStringLiteral("(no error)"));
    EXPECT_EQ(refusal(makeTiff(16, 8, 8, deflated(grey(16, 8)))), QStringLiteral("(no error)"));
}

// A strip of no bytes in reversed bit order (fill order 2) is copied to be reversed: nothing to copy,
// and nothing read or written outside the file's bytes (the sanitizer builds watch).
TEST(TiffDamaged, AnEmptyStripInReversedBitOrderIsDecodedOrRefused)
{
    const QByteArray file = makeTiff(16, 1, 3, QByteArray(), [](std::vector<Entry>& e) {
        setEntry(e, 258, 1);
        e.insert(std::find_if(e.begin(), e.end(), [](const Entry& x) { return x.tag > 266; }), {266, 3, 1, 2});
    });
    const QString result = refusal(file);
    EXPECT_TRUE(result == QStringLiteral("(no error)") || result == QStringLiteral("Read error!"))
        << result.toStdString();
}

TEST(TiffDamaged, EachDamageIsRefusedWithItsMessage)
{
    // a stream of nothing but zeros decodes to the most that deflate allows per byte, far short
    // of a 60000 x 60000 image: refused before the plane would be allocated
    const QByteArray tinyDeflate = deflated(QByteArray(4096, '\0'));
    QByteArray badLzw("\x80\x00\x7F\xF0\x00", 5);  // clear, then a code far beyond the table
    const struct
    {
        const char* what;
        QByteArray file;
        const char* message;
    } cases[] = {
        {"zero width", makeTiff(0, 8, 1, grey(16, 8)), "Image width is zero!"},
        {"zero height", makeTiff(16, 0, 1, grey(16, 8)), "Image height is zero!"},
        {"bit depth 80", makeTiff(16, 8, 1, grey(16, 8), [](auto& e) { setEntry(e, 258, 80); }), "Invalid bit depth!"},
        {"bit depth 20", makeTiff(16, 8, 1, grey(16, 8), [](auto& e) { setEntry(e, 258, 20); }),
         "Unsupported bit depth!"},
        {"CCITT of 8-bit samples", makeTiff(16, 8, 4, grey(16, 8)), "Unsupported bit depth!"},
        {"CCITT codes that are none",
         makeTiff(16, 8, 4, QByteArray(8, '\0'), [](auto& e) { setEntry(e, 258, 1); }), "Read error!"},
        {"CCITT runs past the width",
         makeTiff(8, 1, 2, QByteArray("\x4C\x00", 2), [](auto& e) { setEntry(e, 258, 1); }), "Read error!"},
        {"unknown scheme", makeTiff(16, 8, 777, grey(16, 8)), "Unsupported compression: 777"},
        {"strip offset past the end", makeTiff(16, 8, 1, grey(16, 8), [](auto& e) { setEntry(e, 273, 1u << 30); }),
         "Read error!"},
        {"byte count past the end", makeTiff(16, 8, 1, grey(16, 8), [](auto& e) { setEntry(e, 279, 1u << 30); }),
         "Read error!"},
        {"strip shorter than its rows", makeTiff(16, 8, 1, grey(16, 4)), "Read error!"},
        {"width the data cannot fill", makeTiff(60000, 60000, 8, tinyDeflate), "Read error!"},
        {"rows per strip that leave strips out",
         makeTiff(16, 8, 1, grey(16, 8), [](auto& e) { setEntry(e, 278, 2); }), "Read error!"},
        {"corrupt LZW", makeTiff(16, 8, 5, badLzw), "Read error!"},
        {"truncated LZW", makeTiff(16, 8, 5, QByteArray("\x80", 1)), "Read error!"},
        {"palette without a colour map",
         makeTiff(16, 8, 1, grey(16, 8), [](auto& e) { setEntry(e, 262, 3); }), "Unsupported color space!"},
        {"YCbCr", makeTiff(16, 8, 1, grey(16, 8), [](auto& e) { setEntry(e, 262, 6); }), "Unsupported color space!"},
        {"YCbCr blocks short of the strip",
         makeTiff(16, 8, 1, grey(16, 8), [](auto& e) { setEntry(e, 262, 6), setEntry(e, 277, 3); }), "Read error!"},
        {"YCbCr subsampling 3",
         makeTiff(16, 8, 1, grey(48, 8),
                  [](auto& e) {
                      setEntry(e, 262, 6), setEntry(e, 277, 3);
                      e.push_back({530, 3, 2, 3u | (1u << 16)});
                  }),
         "Unsupported color space!"},
        {"JPEG stream far wider than its strip",
         withValue(formattest::readFile(formattest::testdata("tiff/made/rgb8-jpeg-rgb-q90.tif")), 256, 40),
         "Read error!"},
        {"JPEG stream narrower than its strip",
         withValue(formattest::readFile(formattest::testdata("tiff/made/rgb8-jpeg-rgb-q90.tif")), 256, 200),
         "Read error!"},
        {"JPEG stream that is no JPEG", makeTiff(16, 8, 7, grey(16, 8)), "Read error!"},
        {"JPEG of 16-bit samples", makeTiff(16, 8, 7, grey(16, 8), [](auto& e) { setEntry(e, 258, 16); }),
         "Unsupported bit depth!"},
        {"tile of zero width",
         makeTiff(16, 8, 1, grey(16, 8),
                  [](auto& e) {
                      e.push_back({322, 4, 1, 0});
                      e.push_back({323, 4, 1, 16});
                  }),
         "Read error!"},
        {"directory offset past the end", [] {
             QByteArray f = makeTiff(16, 8, 1, grey(16, 8));
             f[7] = char(0x70);
             return f;
         }(), "Bad File Format"},
        {"header only", QByteArray("II\x2A\0", 4), "Bad File Format"},
        {"not a TIFF", QByteArray("II\x2C\0\x08\0\0\0", 8), "Bad File Format"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(refusal(c.file), QString::fromLatin1(c.message)) << c.what;
}

// The main chain ends at a link back to a directory already seen, as libtiff ends it: the count
// of main-chain directories is the one tiffinfo lists.
TEST(TiffDamaged, DirectoryChainsEndAtTheirLoopAsInLibtiff)
{
    ASSERT_TRUE(formattest::haveTool(QStringLiteral("tiffinfo")));
    for (const char* name : {"libtiff-test/test_ifd_loop_to_self.tif", "libtiff-test/test_ifd_loop_to_first.tif",
                             "libtiff-test/test_ifd_loop_subifd.tif", "libtiff-test/test_two_ifds.tif",
                             "libtiff-test/tiff_with_subifd_chain.tif", "made/multipage-3.tif"}) {
        const QString path = formattest::testdata(QStringLiteral("tiff/") + name);
        const formattest::ToolRun info = formattest::runTool(QStringLiteral("tiffinfo"), {path});
        // "=== TIFF directory n ===" heads each directory of the main chain (SubIFDs are listed apart)
        const int listed = info.out.count("=== TIFF directory");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        TiffFileStruct tiff(&file);
        tiff.ReadHeader();
        EXPECT_EQ(int(tiff.DirectoryOffsets().size()), listed) << name;
        // and the first image still decodes
        PixelPlane plane;
        EXPECT_EQ(formattest::errorOf([&] { tifftest::decodeFile(path, plane); }), QStringLiteral("(no error)"))
            << name;
    }
}

// Files of the suite with bytes changed at random (a fixed sequence): each is decoded or refused
// with the format's error, never a crash or another exception.
TEST(TiffDamaged, ChangedBytesOfSuiteFilesAreDecodedOrRefused)
{
    const QStringList files = formattest::testFiles(QStringLiteral("tiff/made"), {"*.tif"});
    ASSERT_FALSE(files.isEmpty());
    quint32 seed = 12345;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    int refused = 0, decoded = 0;
    for (const QString& path : files) {
        const QByteArray original = formattest::readFile(path);
        if (original.size() < 16 || original.size() > 40000)
            continue;
        for (int round = 0; round < 20; ++round) {
            QByteArray bytes = original;
            const int changes = 1 + int(next() % 8);
            for (int i = 0; i < changes; ++i)
                bytes[int(next() % quint32(bytes.size()))] = char(next() >> 24);
            const QString error = refusal(bytes);
            (error == QStringLiteral("(no error)") ? decoded : refused)++;
        }
    }
    EXPECT_GT(refused + decoded, 500);
}

namespace {

// The samples of a file's image decoded from its bytes; the error otherwise.
QString decodedOrError(QByteArray bytes, std::vector<double>& samples)
{
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    PixelPlane plane;
    const QString error = formattest::errorOf([&] {
        TiffFileStruct tiff(&device);
        tiff.ReadHeader();
        tiff.ReadConfiguration(0, 1);
        tiff.ReadImage(plane, 1, nullptr);
    });
    int k = 0;
    if (error == QStringLiteral("(no error)"))
        samples = tifftest::planeValues(plane, k);
    return error;
}

}  // namespace

// A JPEG strip or tile whose bytes end before its last block is a short chunk, refused as a short
// strip of any other compression is (libjpeg would make up the missing rows and report success).
// One that only lacks its end-of-image marker holds every block and decodes to the samples of the
// whole chunk. Each file is one strip or one tile that tiffcp writes from a suite file.
TEST(TiffDamaged, AJpegChunkCutShortIsRefusedAndOneWithoutItsEndMarkerDecodesWhole)
{
    ASSERT_TRUE(formattest::haveTool(QStringLiteral("tiffcp"))) << "libtiff-tools (scripts/install-deps)";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct
    {
        const char* source;
        QStringList options;
        quint16 countTag;
    } cases[] = {
        {"rgb8-lzw.tif", {"-c", "jpeg", "-r", "64"}, 279},
        {"rgb8-lzw.tif", {"-c", "jpeg:r", "-r", "64"}, 279},
        {"grey8-lzw.tif", {"-c", "jpeg", "-r", "64"}, 279},
        {"cmyk8-lzw.tif", {"-c", "jpeg", "-r", "64"}, 279},
        {"rgb8-lzw.tif", {"-c", "jpeg", "-t", "-w", "96", "-l", "64"}, 325},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString(QString(c.source) + " " + c.options.join(' ')).toStdString());
        const QString path = dir.filePath(QStringLiteral("one-chunk.tif"));
        QFile::remove(path);
        const formattest::ToolRun run = formattest::runTool(
            QStringLiteral("tiffcp"), c.options + QStringList{formattest::testdata(QStringLiteral("tiff/made/")) + c.source, path});
        ASSERT_TRUE(run.ran && run.exitCode == 0) << run.err.toStdString();
        const QByteArray file = formattest::readFile(path);
        std::vector<double> whole, unmarked, cut;
        ASSERT_EQ(decodedOrError(file, whole), QStringLiteral("(no error)"));

        // the one chunk's byte count, inline in its entry
        const quint32 offset = quint32(file.indexOf(QByteArray("\xFF\xD8", 2), 8));
        const quint32 end = quint32(file.indexOf(QByteArray("\xFF\xD9", 2), int(offset))) + 2;
        ASSERT_GT(end, offset + 100);
        EXPECT_EQ(decodedOrError(withValue(file, c.countTag, end - offset - 2), unmarked), QStringLiteral("(no error)"));
        EXPECT_EQ(unmarked, whole);
        EXPECT_EQ(decodedOrError(withValue(file, c.countTag, (end - offset) / 3), cut), QStringLiteral("Read error!"));
    }
}
// A reduced decode refuses an image too large for a document by the size of the plane it would
// make, ⌈W / f⌉ × ⌈H / f⌉, also for a width whose sum with the factor passes 32 bits.
TEST(TiffDamaged, AReducedDecodeNamesTheSizeOfItsPlaneWhenRefused)
{
    const struct
    {
        quint32 width;
        unsigned factor;
        const char* size;
    } cases[] = {
        {0xFFFFFFFFu, 3, "1431655765 × 1"},
        {0xFFFFFFFEu, 2, "2147483647 × 1"},
        {0xFFFFFFFFu, 16, "268435456 × 1"},
    };
    for (const auto& c : cases) {
        const QString error = refusal(makeTiff(c.width, 1, 1, grey(16, 1)), c.factor);
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.size))) << c.width << " / " << c.factor << ": " << error.toStdString();
    }
}
