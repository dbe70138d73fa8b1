// The TIFF reader against libtiff on the conformance files: every file that is not in the table
// of refused files must decode to the samples that libtiff gives (tiffcp writes them out plain,
// tests/formats/tiff/tiff_oracle.py hands them over), brought to the plane's channel type by the
// documented scaling: integer samples exact, floats brought into 0..1 and then within 1e-6.
// Refused files get their message. The preview decoded beside the image is checked against the
// same samples, taken at every G-th pixel.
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

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

using namespace Orvex::DataStorage;
using namespace Orvex::Document::FileFormat;

using tifftest::Reference;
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

// A raw sample as the plane keeps it.
double scaled(const Reference& r, ChannelType type, double v)
{
    if (r.format == 3 && r.bps >= 16)
        return tifftest::unitFloat(r.bps, v);
    const double max = std::ldexp(1.0, r.bps) - 1;
    if (type == ChannelU8)
        return r.bps == 8 ? v : std::floor(v * 255 / max);
    if (type == ChannelU16)
        return r.bps == 16 ? v : std::floor(v * 65535 / max);
    return v / max;
}

void compareWithReference(const QString& name, const Reference& r, const PixelPlane& plane)
{
    ASSERT_EQ(plane.width(), r.width) << name.toStdString();
    ASSERT_EQ(plane.height(), r.height) << name.toStdString();
    int k = 0;
    const std::vector<double> got = planeValues(plane, k);
    const ChannelType type = plane.commonType();
    const bool palette = r.photometric == 3;
    const int colours = palette ? 1 : r.photometric == 2 || r.photometric == 8 ? 3 : r.photometric == 5 ? 4 : 1;
    const bool alpha = r.extra > 0 && r.spp > colours;
    const double full = type == ChannelU8 ? 255 : type == ChannelU16 ? 65535 : 1;
    const double half = type == ChannelU8 ? 128 : 32768;
    const double tolerance = type == ChannelF32 ? 1e-6 : 0;
    ASSERT_EQ(k, (palette ? 3 : colours) + 1) << name.toStdString();
    int bad = 0;
    for (size_t p = 0; p < size_t(r.width) * r.height && bad < 5; ++p) {
        const double* s = &r.samples[p * size_t(r.spp)];
        std::vector<double> want(static_cast<size_t>(k));
        if (palette) {
            const size_t n = r.colormap.size() / 3, i = size_t(s[0]);
            for (int c = 0; c < 3; ++c) {
                const double m = r.colormap[size_t(c) * n + i];
                want[size_t(c)] = type == ChannelU8 ? std::floor(m / 256) : m;
            }
        } else {
            for (int c = 0; c < colours; ++c) {
                double v = scaled(r, type, s[c]);
                if (r.photometric == 8 && c > 0)
                    v = std::fmod(v + half, full + 1);
                if (r.photometric == 0 && c == 0)
                    v = full - v;
                want[size_t(c)] = v;
            }
        }
        want[size_t(k - 1)] = alpha ? scaled(r, type, s[colours]) : full;
        for (int c = 0; c < k; ++c) {
            const double g = got[p * size_t(k) + size_t(c)], w = want[size_t(c)];
            const bool same = std::isnan(w) ? std::isnan(g) : std::fabs(g - w) <= tolerance * std::max(1.0, std::fabs(w));
            if (!same && ++bad <= 5)
                ADD_FAILURE() << name.toStdString() << " pixel " << p << " channel " << c << ": " << g << " != " << w;
        }
    }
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
    Reference reduced = r;
    reduced.width = (r.width + g - 1) / g;
    reduced.height = (r.height + g - 1) / g;
    reduced.samples.clear();
    for (int y = 0; y < r.height; y += g)
        for (int x = 0; x < r.width; x += g)
            for (int c = 0; c < r.spp; ++c)
                reduced.samples.push_back(r.samples[(size_t(y) * size_t(r.width) + size_t(x)) * size_t(r.spp) + size_t(c)]);
    compareWithReference(name + QStringLiteral(" preview at 1/%1").arg(g), reduced, preview);
}

}  // namespace

// Every file is either decoded exactly as libtiff decodes it or refused with its table message;
// decoded with a preview, by turns of the loader's minimum side 512 (most of these files are
// smaller: the preview is the image) and of sides that give the factors 2, 4 and 8, its image is
// the same and its preview libtiff's samples at every G-th pixel.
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
            tiff.ReadImage(fromMemory, nullptr);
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
