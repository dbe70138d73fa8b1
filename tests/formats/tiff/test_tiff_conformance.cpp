// The TIFF reader against libtiff on the conformance files: every file that is not in the table
// of refused files must decode to the samples that libtiff gives (tiffcp writes them out plain,
// tests/formats/tiff/tiff_oracle.py hands them over), brought to the plane's channel type by the
// documented scaling: integer samples exact, floats brought into 0..1 and then within 1e-6.
// Refused files get their message. The preview decoded beside the image and the plane decoded
// alone at a reduction factor are checked against the same samples, taken at every G-th pixel.
#include "formats/format_test_support.h"
#include "formats/tiff/tiff_oracle.h"

#include "formats/framework/BandTransfer.h"
#include "formats/framework/FileFormatError.h"
#include "formats/tiff/detail/TiffFileStruct.h"
#include "storage/ChannelId.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

using namespace Orvex::DataStorage;
using namespace Orvex::Document::FileFormat;

using tifftest::Reference;
using tifftest::compareWithReference;
using tifftest::planeValues;
using tifftest::runOracle;

namespace {

// Files that are refused, with the message each gets.
const std::map<QString, QString> kRefused = {
    {"made/bad-header-only.tif", "Bad File Format"},
    {"made/bad-ifd-offset.tif", "Bad File Format"},
    {"made/bad-truncated-half.tif", "Bad File Format"},
    {"made/bad-lzw-stream.tif", "Read error!"},
    {"made/bad-strip-bytecount.tif", "Read error!"},
    {"made/bad-strip-offset.tif", "Read error!"},
    {"made/bad-width-vs-data.tif", "Invalid bit depth!"},
    {"made/rgb8-lzma.tif", "Unsupported compression: LZMA"},
    {"made/rgb8-zstd.tif", "Unsupported compression: ZSTD"},
    {"made/rgb8-webp.tif", "Unsupported compression: WEBP"},
    {"made/rgb8-bigtiff-lzw.tif", "BigTIFF files are not supported!"},
    {"libtiff-test/ojpeg_chewey_subsamp21_multi_strip.tiff", "Unsupported compression: Old-style JPEG"},
    {"libtiff-test/webp_lossless_rgba_alpha_fully_opaque.tif", "Unsupported compression: WEBP"},
    {"libtiffpic/off_l16.tif", "Unsupported compression: SGILog"},
    {"libtiffpic/smallliz.tif", "Unsupported compression: Old-style JPEG"},
    {"libtiffpic/zackthecat.tif", "Unsupported compression: Old-style JPEG"},
    // BigTIFF, ZSTD and SGILog files that libtiff reads
    {"image-tiff/bigtiff/BigTIFF.tif", "BigTIFF files are not supported!"},
    {"image-tiff/bigtiff/BigTIFFLong.tif", "BigTIFF files are not supported!"},
    {"image-tiff/bigtiff/BigTIFFMotorola.tif", "BigTIFF files are not supported!"},
    {"image-tiff/int16_zstd.tif", "Unsupported compression: ZSTD"},
    {"image-tiff/logluv-3c-16b.tiff", "Unsupported compression: SGILog"},
    {"image-tiff/seq/seq-1c-8b-bigtiff-20f3db0c.tiff", "BigTIFF files are not supported!"},
    {"image-tiff/seq/seq-1c-8b-tiled-bigtiff-20f3db0c.tiff", "BigTIFF files are not supported!"},
    {"image-tiff/seq/seq-3c-16b-bigtiff-1b40ca6e.tiff", "BigTIFF files are not supported!"},

    // damaged files of the image-tiff fuzz corpus (libtiff refuses them as well)
    {"image-tiff/fuzz/colormap-shl-overflow.tiff", "Invalid bit depth!"},
    {"image-tiff/fuzz/divide_by_zero-id-000000.tif", "Image height is zero!"},
    {"image-tiff/fuzz/divide_by_zero-id-000006.tif", "Image height is zero!"},
    {"image-tiff/fuzz/divide_by_zero-id-000012.tif", "Image height is zero!"},
    {"image-tiff/fuzz/divide_by_zero-id-000019.tif", "Image width is zero!"},
    {"image-tiff/fuzz/divide_by_zero-id-000025.tif", "Read error!"},
    {"image-tiff/fuzz/divide_by_zero-id-000031.tif", "Image width is zero!"},
    {"image-tiff/fuzz/divide_by_zero-id-000037.tif", "Image height is zero!"},
    {"image-tiff/fuzz/divide_by_zero-id-000043.tif", "Image height is zero!"},
    {"image-tiff/fuzz/graydepth-invert-overflow-5a0aad5024cc4ff3.tiff", "Image width is zero!"},
    {"image-tiff/fuzz/inf_loop-id-000028.tif", "Read error!"},
    {"image-tiff/fuzz/oom_crash-id-000002.tif", "Image height is zero!"},
    {"image-tiff/fuzz/oom_crash-id-000008.tif", "Image width is zero!"},
    {"image-tiff/fuzz/oom_crash-id-000014.tif", "Image width is zero!"},
    {"image-tiff/fuzz/oom_crash-id-000029.tif", "Image width is zero!"},
    {"image-tiff/fuzz/oom_crash-id-000035.tif", "Image width is zero!"},
    {"image-tiff/fuzz/oom_crash-id-000041.tif", "Image width is zero!"},
    {"image-tiff/fuzz/oom_crash-id-000054.tif", "Unsupported color space!"},
    {"image-tiff/fuzz/sample-get-lzw-stuck.tiff", "Read error!"},
};

// A fax row of 33 runs, which libtiff's run array cannot hold ("Buffer overflow"): decoded here,
// checked against its codes below.
const char* const kBeyondLibtiff = "libtiff-test/testfax3_bug_513.tiff";

QString root() { return formattest::testdata(QStringLiteral("tiff")); }

QStringList tiffFiles()
{
    QStringList files;
    QDirIterator it(root(), {"*.tif", "*.tiff"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root()).relativeFilePath(it.next());
    files.sort();
    return files;
}

QString refusal(const QString& path)
{
    PixelPlane plane;
    return formattest::errorOf([&] { tifftest::decodeFile(path, plane); });
}

// The preview factor for a minimum side: the largest of 8, 4 and 2 at which a side still reaches
// it, else 1.
int previewFactor(int width, int height, int side)
{
    for (int g : {8, 4, 2})
        if (width / g >= side || height / g >= side)
            return g;
    return 1;
}

// The same file decoded with a preview of minimum side `side`: the image bit for bit the plane of
// the plain decode, the preview libtiff's samples at every G-th column of every G-th row.
void comparePreview(const QString& name, const QString& path, const Reference& r, const PixelPlane& plane, int side)
{
    PixelPlane image, preview;
    ASSERT_EQ(formattest::errorOf([&] {
                  QFile file(path);
                  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
                  TiffFileStruct tiff(&file);
                  tiff.ReadHeader();
                  tiff.ReadConfiguration(0, 1);
                  tiff.ReadImageWithPreview(image, preview, unsigned(side), nullptr);
              }),
              QStringLiteral("(no error)"));
    int k1 = 0, k2 = 0;
    const std::vector<double> a = planeValues(image, k1), b = planeValues(plane, k2);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(double)), 0) << "the image beside a preview";
    const int g = previewFactor(r.width, r.height, side);
    compareWithReference(name + QStringLiteral(" preview at 1/%1").arg(g), tifftest::everyNth(r, g), preview);
}

}  // namespace

// Every file is either decoded exactly as libtiff decodes it or refused with its table message;
// decoded with a preview, by turns of the loader's minimum side 512 (most of these files are
// smaller: the preview is the image) and of sides that give the factors 2, 4 and 8, its image is
// the same and its preview libtiff's samples at every G-th pixel. Decoded alone at a factor f of
// 2, 3, 5 or 16 by turns, the plane is libtiff's samples at every f-th pixel.
TEST(TiffConformance, EveryFileDecodesAsLibtiffWithItsPreviewOrIsRefusedWithItsMessage)
{
    ASSERT_TRUE(formattest::haveTool(QStringLiteral("tiffcp"))) << "libtiff-tools (scripts/install-deps)";
    const QStringList files = tiffFiles();
    ASSERT_GT(files.size(), 100);
    int decoded = 0;
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        const QString path = root() + "/" + name;
        if (name == QLatin1String(kBeyondLibtiff))
            continue;
        const auto refused = kRefused.find(name);
        if (refused != kRefused.end()) {
            EXPECT_EQ(refusal(path), refused->second);
            continue;
        }
        Reference ref;
        QString why;
        PixelPlane plane;
        const QString error = formattest::errorOf([&] { tifftest::decodeFile(path, plane); });
        if (!runOracle(path, ref, why)) {
            ADD_FAILURE() << "refused " << name.toStdString() << ": " << error.toStdString();
            continue;
        }
        if (error != QStringLiteral("(no error)")) {
            ADD_FAILURE() << "refused " << name.toStdString() << ": " << error.toStdString();
            continue;
        }
        compareWithReference(name, ref, plane);
        const int target[] = {0, 2, 4, 8};
        const int g = target[decoded % 4];
        comparePreview(name, path, ref, plane, g ? std::max(1, std::max(ref.width, ref.height) / g) : 512);
        // factors that divide the tile sides and ones that do not
        const int factors[] = {2, 3, 5, 16};
        const int f = factors[decoded % 4];
        PixelPlane reduced;
        ASSERT_EQ(formattest::errorOf([&] { tifftest::decodeFile(path, reduced, unsigned(f)); }),
                  QStringLiteral("(no error)"));
        compareWithReference(name + QStringLiteral(" at 1/%1").arg(f), tifftest::everyNth(ref, f), reduced);
        ++decoded;
    }
    EXPECT_EQ(decoded, files.size() - int(kRefused.size()) - 1);
}

// Its T.4 codes: row 0 a white run of 0, then runs of 1 that alternate from black; row 1 runs of 1
// from white. White-is-zero, so black reads 0.
TEST(TiffConformance, AFaxRowOfMoreRunsThanLibtiffHoldsDecodesToItsCodes)
{
    PixelPlane plane;
    ASSERT_EQ(formattest::errorOf([&] { tifftest::decodeFile(root() + "/" + kBeyondLibtiff, plane); }),
              QStringLiteral("(no error)"));
    ASSERT_EQ(plane.width(), 32);
    ASSERT_EQ(plane.height(), 2);
    int k = 0;
    const std::vector<double> values = planeValues(plane, k);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 32; ++x) {
            const bool black = (x + y) % 2 == 0;
            EXPECT_EQ(values[size_t(y * 32 + x) * size_t(k)], black ? 0 : 255) << x << "," << y;
        }
}

// Layouts that tiffcp and tifffile make from plain files and the suite lacks: JPEG in tiles (with
// partial edge tiles), grey, CMYK and CIELab JPEG, planar RGB JPEG, predictors in tiles,
// big-endian 16-bit tiles, the old Deflate code 32946, signed and 32-bit integers, a row of 65537
// pixels, a tile larger than the image and 24-bit floats. Each decodes as libtiff decodes it.
TEST(TiffConformance, VariantsMadeByTiffcpAndTifffileDecodeAsLibtiff)
{
    ASSERT_TRUE(formattest::haveTool(QStringLiteral("tiffcp")) && formattest::haveTool(QStringLiteral("tiffset")))
        << "libtiff-tools (scripts/install-deps)";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Copy
    {
        const char* source;
        QStringList options;
    };
    const Copy copies[] = {
        {"rgb8-lzw.tif", {"-c", "jpeg", "-r", "16", "-t", "-w", "64", "-l", "48"}},
        {"grey8-lzw.tif", {"-c", "jpeg", "-r", "16"}},
        {"cmyk8-lzw.tif", {"-c", "jpeg:90", "-t", "-w", "64", "-l", "48"}},
        {"lab8-cielab-none.tif", {"-c", "jpeg", "-r", "16"}},
        {"rgb8-lzw.tif", {"-c", "jpeg:r", "-p", "separate", "-r", "16"}},
        {"rgba8-unassociated-lzw.tif", {"-c", "zip:2", "-t", "-w", "64", "-l", "48"}},
        {"rgb16-lzw-pred2.tif", {"-B", "-c", "lzw:2", "-t", "-w", "64", "-l", "48"}},
        {"grey16-deflate.tif", {"-c", "zip:2", "-r", "5"}},
        {"rgb8-lzw.tif", {"-c", "zip"}},  // becomes the old Deflate code below
    };
    QStringList made;
    for (const Copy& c : copies) {
        const QString target = dir.filePath(QStringLiteral("copy%1.tif").arg(made.size()));
        const formattest::ToolRun run =
            formattest::runTool(QStringLiteral("tiffcp"), c.options + QStringList{root() + "/made/" + c.source, target});
        ASSERT_TRUE(run.ran && run.exitCode == 0) << c.source << ": " << run.err.toStdString();
        made << target;
    }
    const formattest::ToolRun old = formattest::runTool(QStringLiteral("tiffset"), {"-s", "259", "32946", made.last()});
    ASSERT_TRUE(old.ran && old.exitCode == 0) << old.err.toStdString();

    const QString script = QStringLiteral(
        "import sys, numpy as np, tifffile\n"
        "d = sys.argv[1]\n"
        "r = np.arange(45 * 67 * 3, dtype=np.int64).reshape(45, 67, 3)\n"
        "tifffile.imwrite(d + '/int16.tif', (r[..., 0] * 37 - 50000).astype(np.int16))\n"
        "tifffile.imwrite(d + '/uint32.tif', (r * 2654435761 % 2**32).astype(np.uint32))\n"
        "tifffile.imwrite(d + '/wide.tif', (np.arange(65537 * 2) % 251).astype(np.uint8).reshape(2, 65537), "
        "compression='zlib')\n"
        "tifffile.imwrite(d + '/bigtile.tif', (r * 7 % 65536).astype(np.uint16), tile=(64, 128), "
        "compression='zlib', predictor=2)\n"
        // 24-bit float RGB (sign, 7-bit exponent of bias 63, 16-bit mantissa) of values around
        // 0..1, written by hand as tifffile writes no such samples
        "import struct\n"
        "f = (np.sin(r * 0.37) * 0.6 + 0.5).astype('<f4').view(np.uint32).astype(np.int64)\n"
        "v = (f >> 31 << 23) | ((((f >> 23) & 255) - 64).clip(0, 127) << 16) | ((f >> 7) & 65535)\n"
        "data = np.stack([v & 255, v >> 8 & 255, v >> 16 & 255], -1).astype(np.uint8).tobytes()\n"
        "tags = [(256, 4, 67), (257, 4, 45), (258, 3, 24), (259, 3, 1), (262, 3, 2), (273, 4, 8),\n"
        "        (277, 3, 3), (278, 4, 45), (279, 4, len(data)), (339, 3, 3)]\n"
        "ifd = struct.pack('<H', len(tags)) + b''.join(struct.pack('<HHII', t, k, 1, x)\n"
        "                                               for t, k, x in tags) + struct.pack('<I', 0)\n"
        "open(d + '/float24.tif', 'wb').write(b'II*\\0' + struct.pack('<I', 8 + len(data)) + data + ifd)\n");
    const formattest::ToolRun py = formattest::runTool(QStringLiteral("/usr/bin/python3"), {"-c", script, dir.path()});
    ASSERT_TRUE(py.ran && py.exitCode == 0) << py.err.toStdString();
    made << dir.filePath("int16.tif") << dir.filePath("uint32.tif") << dir.filePath("wide.tif")
         << dir.filePath("bigtile.tif") << dir.filePath("float24.tif");
    // the 24-bit floats with the floating-point predictor, in tiles with partial edge tiles, in
    // strips of one row, and big-endian
    const QStringList float24Copies[] = {{"-c", "zip:3", "-r", "7"},
                                         {"-c", "lzw:3", "-t", "-w", "32", "-l", "16"},
                                         {"-c", "packbits", "-r", "1"},
                                         {"-B", "-c", "lzw", "-t", "-w", "16", "-l", "32"}};
    for (const QStringList& options : float24Copies) {
        const QString target = dir.filePath(QStringLiteral("float24-%1.tif").arg(made.size()));
        const formattest::ToolRun run =
            formattest::runTool(QStringLiteral("tiffcp"), options + QStringList{dir.filePath("float24.tif"), target});
        ASSERT_TRUE(run.ran && run.exitCode == 0) << run.err.toStdString();
        made << target;
    }

    for (const QString& path : made) {
        SCOPED_TRACE(path.toStdString());
        Reference ref;
        QString why;
        ASSERT_TRUE(runOracle(path, ref, why)) << why.toStdString();
        PixelPlane plane;
        ASSERT_EQ(formattest::errorOf([&] { tifftest::decodeFile(path, plane); }), QStringLiteral("(no error)"));
        compareWithReference(QFileInfo(path).fileName(), ref, plane);
    }
}

// A file held in memory is decoded from its bytes where they lie: every file of the suite gives
// the same samples, or the same refusal, from a memory buffer as from the file.
TEST(TiffConformance, FilesInMemoryDecodeAsFromTheirFiles)
{
    const QStringList files = tiffFiles();
    ASSERT_FALSE(files.isEmpty());
    for (const QString& name : files) {
        const QString path = root() + "/" + name;
        PixelPlane fromFile, fromMemory;
        const QString fileError = formattest::errorOf([&] { tifftest::decodeFile(path, fromFile); });
        QByteArray bytes = formattest::readFile(path);
        QBuffer device(&bytes);
        device.open(QIODevice::ReadOnly);
        const QString memoryError = formattest::errorOf([&] {
            TiffFileStruct tiff(&device);
            tiff.ReadHeader();
            tiff.ReadConfiguration(0, 1);
            tiff.ReadImage(fromMemory, 1, nullptr);
        });
        ASSERT_EQ(memoryError, fileError) << name.toStdString();
        if (fileError != QStringLiteral("(no error)"))
            continue;
        // bit for bit: a float file may hold NaN samples
        int k1 = 0, k2 = 0;
        const std::vector<double> a = planeValues(fromMemory, k2), b = planeValues(fromFile, k1);
        ASSERT_EQ(a.size(), b.size()) << name.toStdString();
        EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(double)), 0) << name.toStdString();
    }
}

// Each of the eight orientations turns the decoded image as the TIFF definition says where the
// stored row 0 and column 0 go (2 mirrors the columns, 3 turns by a half, 4 mirrors the rows, 5
// transposes, 6 turns clockwise, 7 transposes across the other diagonal, 8 turns anticlockwise):
// numpy turns the stored samples, tifffile writes them with the tag, in strips and in partial
// tiles, and the decode is those samples.
TEST(TiffConformance, EachOrientationTurnsTheImageAsTheTagSays)
{
    const QString script = QStringLiteral(
        "import sys, numpy as np, tifffile\n"
        "path, o, tiled = sys.argv[1], int(sys.argv[2]), sys.argv[3] == '1'\n"
        "s = (np.arange(23 * 37 * 3).reshape(23, 37, 3) * 7 % 251).astype(np.uint8)\n"
        "turn = {1: lambda a: a, 2: lambda a: a[:, ::-1], 3: lambda a: a[::-1, ::-1], 4: lambda a: a[::-1],\n"
        "        5: lambda a: a.swapaxes(0, 1), 6: lambda a: np.rot90(a, -1),\n"
        "        7: lambda a: a[::-1, ::-1].swapaxes(0, 1), 8: lambda a: np.rot90(a)}\n"
        "tifffile.imwrite(path, s, photometric='rgb', tile=(16, 32) if tiled else None,\n"
        "                 compression='zlib', extratags=[(274, 'H', 1, o, True)])\n"
        "d = np.ascontiguousarray(turn[o](s))\n"
        "sys.stdout.buffer.write(b'%d %d\\n' % (d.shape[1], d.shape[0]) + d.tobytes())\n");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (int tiled = 0; tiled < 2; ++tiled)
        for (int orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(testing::Message() << "orientation " << orientation << (tiled ? " tiled" : " strips"));
            const QString path = dir.filePath(QStringLiteral("turned.tif"));
            const formattest::ToolRun run = formattest::runTool(
                QStringLiteral("/usr/bin/python3"),
                {"-c", script, path, QString::number(orientation), QString::number(tiled)});
            ASSERT_TRUE(run.ran && run.exitCode == 0) << run.err.toStdString();
            const int nl = run.out.indexOf('\n');
            const QList<QByteArray> size = run.out.left(nl).split(' ');
            ASSERT_EQ(size.size(), 2);
            const QByteArray expected = run.out.mid(nl + 1);
            PixelPlane plane;
            ASSERT_EQ(formattest::errorOf([&] { tifftest::decodeFile(path, plane); }), QStringLiteral("(no error)"));
            ASSERT_EQ(plane.width(), size[0].toInt());
            ASSERT_EQ(plane.height(), size[1].toInt());
            int k = 0;
            const std::vector<double> got = tifftest::planeValues(plane, k);
            ASSERT_EQ(k, 4);
            int bad = 0;
            for (int i = 0; i < expected.size() && bad < 5; ++i) {
                const double sample = got[size_t(i / 3) * 4 + size_t(i % 3)];
                if (sample != quint8(expected[i])) {
                    ADD_FAILURE() << "sample " << i << ": " << sample << " != " << int(quint8(expected[i]));
                    ++bad;
                }
            }
        }
}
