// The preview that a TIFF load draws in the same pass as the image: its factor from the minimum
// side, its samples at every G-th pixel of files made here (against the formula that made them),
// turned with the image by the Orientation tag that tiffset writes; and the progress of a decode,
// one step a row of strips and one a tile, in every layout tiffcp writes. The loader draws its preview
// image from that preview.
#include "formats/format_test_support.h"
#include "formats/tiff/tiff_oracle.h"

#include "formats/tiff/detail/TiffFileStruct.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

using namespace Orvex::DataStorage;
using namespace Orvex::Document::FileFormat;

namespace {

// Grey samples that tell every pixel of a row and every row apart.
quint8 sampleAt(quint32 x, quint32 y)
{
    return quint8((x * 7 + y * 13 + (x * y) / 5) & 0xFF);
}

QString writeGrey(const QTemporaryDir& dir, quint32 w, quint32 h)
{
    std::vector<quint8> data(size_t(w) * h);
    for (quint32 y = 0; y < h; ++y)
        for (quint32 x = 0; x < w; ++x)
            data[size_t(y) * w + x] = sampleAt(x, y);
    const QString path = dir.filePath(QStringLiteral("grey-%1x%2.tif").arg(w).arg(h));
    QFile out(path);
    if (out.open(QIODevice::WriteOnly))
        out.write(tifftest::plainTiff(w, h, 1, 8, 1, data));
    return path;
}

// The file's first image through ReadImageWithPreview, or ReadImage at the factor without a
// preview; the error text, "(no error)" when none.
QString decode(const QString& path, PixelPlane& image, PixelPlane* preview, unsigned side,
               ProgressData* progress = nullptr, unsigned factor = 1)
{
    return formattest::errorOf([&] {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        TiffFileStruct tiff(&file);
        tiff.ReadHeader();
        tiff.ReadConfiguration(0, 1);
        if (preview)
            tiff.ReadImageWithPreview(image, *preview, side, progress);
        else
            tiff.ReadImage(image, factor, progress);
    });
}

// The grey channel of a plane and its alpha, pixel by pixel.
std::vector<double> greyAndAlpha(const PixelPlane& plane)
{
    int k = 0;
    const std::vector<double> v = tifftest::planeValues(plane, k);
    EXPECT_EQ(k, 2);
    return v;
}

TEST(TiffPreview, TheFactorFollowsTheMinimumSideAndThePreviewTakesEveryGthPixel)
{
    QTemporaryDir dir;
    const struct
    {
        quint32 width, height, side, factor;
    } cases[] = {
        {4000, 3000, 512, 4},  // 1000 x 750
        {300, 200, 512, 1},    // as large as the image
        {1030, 20, 512, 2},    // 515 x 10
        {1023, 1023, 64, 8},   // sides that 8 does not divide
        {130, 4100, 512, 8},   // the longer side decides
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " at " << c.side);
        const QString path = writeGrey(dir, c.width, c.height);
        PixelPlane image, preview;
        ASSERT_EQ(decode(path, image, &preview, c.side), QStringLiteral("(no error)"));
        const quint32 g = c.factor, w = (c.width + g - 1) / g, h = (c.height + g - 1) / g;
        ASSERT_EQ(preview.width(), int(w));
        ASSERT_EQ(preview.height(), int(h));
        const std::vector<double> v = greyAndAlpha(preview);
        int bad = 0;
        for (quint32 y = 0; y < h; ++y)
            for (quint32 x = 0; x < w; ++x) {
                const size_t i = (size_t(y) * w + x) * 2;
                if ((v[i] != sampleAt(x * g, y * g) || v[i + 1] != 255) && ++bad <= 5)
                    ADD_FAILURE() << "preview " << x << "," << y << ": " << v[i] << " alpha " << v[i + 1];
            }
        PixelPlane alone;
        ASSERT_EQ(decode(path, alone, nullptr, 0), QStringLiteral("(no error)"));
        EXPECT_TRUE(greyAndAlpha(image) == greyAndAlpha(alone)) << "the image beside its preview";
    }
}

// Orientation 6 (the stored rows become columns, the first one on the right): the preview is the
// upright image's reduced copy, its grid still counted from the stored top-left pixel.
TEST(TiffPreview, ThePreviewTurnsWithTheImage)
{
    ASSERT_TRUE(formattest::haveTool(QStringLiteral("tiffset")));
    QTemporaryDir dir;
    const quint32 W = 45, H = 38, g = 2;  // the preview 23 x 19 before it turns
    const QString path = writeGrey(dir, W, H);
    ASSERT_EQ(formattest::runTool(QStringLiteral("tiffset"), {"-s", "274", "6", path}).exitCode, 0);
    PixelPlane image, preview;
    ASSERT_EQ(decode(path, image, &preview, 22), QStringLiteral("(no error)"));
    const quint32 w = (W + g - 1) / g, h = (H + g - 1) / g;
    ASSERT_EQ(image.width(), int(H));
    ASSERT_EQ(image.height(), int(W));
    ASSERT_EQ(preview.width(), int(h));
    ASSERT_EQ(preview.height(), int(w));
    const std::vector<double> full = greyAndAlpha(image), small = greyAndAlpha(preview);
    for (quint32 y = 0; y < W; ++y)
        for (quint32 x = 0; x < H; ++x)
            ASSERT_EQ(full[(size_t(y) * H + x) * 2], sampleAt(y, H - 1 - x)) << "image " << x << "," << y;
    for (quint32 y = 0; y < w; ++y)
        for (quint32 x = 0; x < h; ++x)
            ASSERT_EQ(small[(size_t(y) * h + x) * 2], sampleAt(y * g, (h - 1 - x) * g)) << "preview " << x << "," << y;
}

// The loader's preview image (256 pixels a side at most) is drawn from the preview decoded beside
// the image: 2048 x 1536 gives a 512 x 384 preview at 1/4, drawn at 256 x 192; its quarters keep
// their colours, turned as the image is.
TEST(TiffPreview, TheLoaderDrawsItsPreviewImageFromThePreview)
{
    ASSERT_TRUE(formattest::haveTool(QStringLiteral("tiffset")));
    QTemporaryDir dir;
    const quint32 W = 2048, H = 1536;
    const quint8 colours[4][3] = {{200, 30, 30}, {30, 200, 30}, {30, 30, 200}, {220, 220, 40}};
    std::vector<quint8> rgb(size_t(W) * H * 3);
    for (quint32 y = 0; y < H; ++y)
        for (quint32 x = 0; x < W; ++x)
            for (int c = 0; c < 3; ++c)
                rgb[(size_t(y) * W + x) * 3 + size_t(c)] = colours[(y >= H / 2) * 2 + (x >= W / 2)][c];
    const QString path = dir.filePath(QStringLiteral("quarters.tif"));
    {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(tifftest::plainTiff(W, H, 3, 8, 1, rgb));
    }
    for (const char* orientation : {"1", "8"}) {
        SCOPED_TRACE(orientation);
        ASSERT_EQ(formattest::runTool(QStringLiteral("tiffset"), {"-s", "274", orientation, path}).exitCode, 0);
        QImage preview;
        const formattest::Loaded loaded = formattest::loadThroughManager(path, &preview);
        ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
        const bool turned = orientation[0] == '8';
        ASSERT_EQ(preview.size(), turned ? QSize(192, 256) : QSize(256, 192));
        // orientation 8: the stored right edge is the upright top
        const struct
        {
            QPoint at;
            int quarter;
        } probes[] = {{{20, 20}, turned ? 1 : 0}, {{turned ? 170 : 236, 20}, turned ? 3 : 1},
                      {{20, turned ? 236 : 170}, turned ? 0 : 2}, {{turned ? 170 : 236, turned ? 236 : 170}, turned ? 2 : 3}};
        for (const auto& p : probes) {
            const QColor c = preview.pixelColor(p.at);
            EXPECT_NEAR(c.red(), colours[p.quarter][0], 2) << p.at.x() << "," << p.at.y();
            EXPECT_NEAR(c.green(), colours[p.quarter][1], 2) << p.at.x() << "," << p.at.y();
            EXPECT_NEAR(c.blue(), colours[p.quarter][2], 2) << p.at.x() << "," << p.at.y();
        }
    }
}

// ReadImage at a factor f: a plane of ⌈W/f⌉ × ⌈H/f⌉ holding libtiff's samples at every f-th
// pixel of every f-th row, in the layouts tiffcp writes from 8- and 16-bit RGB files: strips with
// differencing across the dropped pixels, one strip, tiles whose side f divides or not, planar
// strips and tiles (16-bit planar ones copied from a planar file that tifffile writes); turned
// afterwards by the Orientation tag.
TEST(TiffPreview, AReducedDecodeTakesEveryFthPixelOfEveryFthRow)
{
    ASSERT_TRUE(formattest::haveTool(QStringLiteral("tiffcp")));
    ASSERT_TRUE(formattest::haveTool(QStringLiteral("tiffset")));
    QTemporaryDir dir;
    const quint32 W = 101, H = 67;
    std::vector<quint8> rgb(size_t(W) * H * 3), rgb16(size_t(W) * H * 6);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = quint8((i * 37 + i / 301 * 11) & 0xFF);
    for (size_t i = 0; i < rgb16.size(); ++i)
        rgb16[i] = quint8((i * 53 + i / 7) & 0xFF);
    const QString sources[] = {dir.filePath(QStringLiteral("rgb8.tif")), dir.filePath(QStringLiteral("rgb16.tif")),
                               dir.filePath(QStringLiteral("rgb16-planar.tif")), dir.filePath(QStringLiteral("pal8.tif")),
                               dir.filePath(QStringLiteral("pal4.tif"))};
    {
        QFile a(sources[0]), b(sources[1]);
        ASSERT_TRUE(a.open(QIODevice::WriteOnly) && b.open(QIODevice::WriteOnly));
        a.write(tifftest::plainTiff(W, H, 3, 8, 1, rgb));
        b.write(tifftest::plainTiff(W, H, 3, 16, 1, rgb16));
    }
    // tiffcp cannot part 16-bit samples into planes itself
    const QString planar = QStringLiteral("import sys, numpy, tifffile\n"
                                          "a = numpy.moveaxis(tifffile.imread(sys.argv[1]), -1, 0)\n"
                                          "tifffile.imwrite(sys.argv[2], a, photometric='rgb', planarconfig='separate')\n");
    ASSERT_EQ(formattest::runTool(QStringLiteral("/usr/bin/python3"), {"-c", planar, sources[1], sources[2]}).exitCode, 0);
    // palette images of 8 and 4 bits whose indices change along the row, so that a predictor's
    // running sum matters (tifffile packs no 4-bit samples: that file is laid out here)
    const QString palettes = QStringLiteral(
        "import sys, struct, numpy, tifffile\n"
        "y, x = numpy.mgrid[0:67, 0:101]\n"
        "for path, bits in ((sys.argv[1], 8), (sys.argv[2], 4)):\n"
        "    n = 1 << bits\n"
        "    i = ((x * 7 + y * 3 + x // 5) % n).astype(numpy.uint8)\n"
        "    m = (numpy.arange(3 * n) * 4099 % 65536).astype(numpy.uint16)\n"
        "    if bits == 8:\n"
        "        tifffile.imwrite(path, i, photometric='palette', colormap=m.reshape(3, n))\n"
        "        continue\n"
        "    rows = numpy.zeros((67, 51), numpy.uint8)\n"
        "    rows[:, :50] = (i[:, 0:100:2] << 4) | i[:, 1:101:2]\n"
        "    rows[:, 50] = i[:, 100] << 4\n"
        "    data = rows.tobytes()\n"
        "    tags = [(256, 3, 1, 101), (257, 3, 1, 67), (258, 3, 1, 4), (259, 3, 1, 1), (262, 3, 1, 3),\n"
        "            (273, 4, 1, 8), (277, 3, 1, 1), (278, 3, 1, 67), (279, 4, 1, len(data)), (320, 3, 3 * n, 0)]\n"
        "    ifd = 8 + len(data)\n"
        "    maps = ifd + 2 + 12 * len(tags) + 4\n"
        "    out = b'II*\\0' + struct.pack('<I', ifd) + data + struct.pack('<H', len(tags))\n"
        "    for tag, kind, count, value in tags:\n"
        "        if tag == 320:\n"
        "            value = maps\n"
        "        field = struct.pack('<HH', value, 0) if count == 1 and kind == 3 else struct.pack('<I', value)\n"
        "        out += struct.pack('<HHI', tag, kind, count) + field\n"
        "    out += struct.pack('<I', 0) + m.astype('<u2').tobytes()\n"
        "    open(path, 'wb').write(out)\n");
    ASSERT_EQ(formattest::runTool(QStringLiteral("/usr/bin/python3"), {"-c", palettes, sources[3], sources[4]}).exitCode, 0);
    const struct
    {
        int source;
        const char* name;
        QStringList args;
    } layouts[] = {
        {0, "strips", {"-c", "lzw:2", "-r", "7"}},
        {0, "one strip", {"-c", "zip:2", "-r", "1000"}},
        {0, "tiles", {"-c", "zip", "-t", "-w", "16", "-l", "32"}},
        {0, "planar strips", {"-c", "lzw", "-p", "separate", "-r", "5"}},
        {0, "planar tiles", {"-c", "none", "-p", "separate", "-t", "-w", "32", "-l", "16"}},
        {1, "strips", {"-c", "lzw:2", "-r", "7"}},
        {1, "tiles", {"-c", "zip", "-t", "-w", "16", "-l", "32"}},
        {2, "planar strips", {"-c", "lzw:2", "-r", "5"}},
        {2, "planar tiles", {"-c", "none", "-t", "-w", "32", "-l", "16"}},
        {3, "strips", {"-c", "lzw:2", "-r", "7"}},
        {3, "tiles", {"-c", "zip:2", "-t", "-w", "16", "-l", "32"}},
        {4, "strips", {"-c", "lzw", "-r", "7"}},
        {4, "tiles", {"-c", "none", "-t", "-w", "32", "-l", "16"}},
    };
    int made = 0;
    for (const auto& l : layouts) {
        const QString& source = sources[l.source];
        const QString path = dir.filePath(QStringLiteral("made-%1.tif").arg(made++));
        ASSERT_EQ(formattest::runTool(QStringLiteral("tiffcp"), QStringList(l.args) << source << path).exitCode, 0);
        tifftest::Reference ref;
        QString why;
        ASSERT_TRUE(tifftest::runOracle(path, ref, why)) << why.toStdString();
        for (const unsigned f : {1u, 2u, 3u, 16u, 200u}) {
            const QString name = QStringLiteral("%1 %2 at 1/%3").arg(source.section('/', -1), l.name).arg(f);
            SCOPED_TRACE(name.toStdString());
            PixelPlane plane;
            ASSERT_EQ(decode(path, plane, nullptr, 0, nullptr, f), QStringLiteral("(no error)"));
            tifftest::compareWithReference(name, tifftest::everyNth(ref, int(f)), plane);
        }
    }
    // Orientation 6 turns the reduced plane as it turns the image: stored row y, column x lands
    // at column ⌈H/f⌉ - 1 - y, row x
    const QString path = dir.filePath(QStringLiteral("made-0.tif"));
    ASSERT_EQ(formattest::runTool(QStringLiteral("tiffset"), {"-s", "274", "6", path}).exitCode, 0);
    PixelPlane upright, plain;
    ASSERT_EQ(decode(path, upright, nullptr, 0, nullptr, 3), QStringLiteral("(no error)"));
    const quint32 w = (W + 2) / 3, h = (H + 2) / 3;
    ASSERT_EQ(upright.width(), int(h));
    ASSERT_EQ(upright.height(), int(w));
    int k = 0;
    const std::vector<double> v = tifftest::planeValues(upright, k);
    for (quint32 y = 0; y < w; ++y)
        for (quint32 x = 0; x < h; ++x)
            ASSERT_EQ(v[(size_t(y) * h + x) * size_t(k)], rgb[(size_t(h - 1 - x) * 3 * W + size_t(y) * 3) * 3])
                << x << "," << y;
}

// One step a row of strips (each sample plane's rows of planar ones) and one a tile (of each
// plane), with or without a preview and at a reduction factor; a cancel stops the decode at the
// next step.
TEST(TiffPreview, ProgressStepsByRowsOfStripsAndByTiles)
{
    ASSERT_TRUE(formattest::haveTool(QStringLiteral("tiffcp")));
    QTemporaryDir dir;
    const quint32 W = 100, H = 70;
    std::vector<quint8> rgb(size_t(W) * H * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = quint8(i * 31 / 7);
    const QString source = dir.filePath(QStringLiteral("rgb.tif"));
    {
        QFile out(source);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(tifftest::plainTiff(W, H, 3, 8, 1, rgb));
    }
    const struct
    {
        const char* name;
        QStringList args;
        int steps;
    } layouts[] = {
        {"strips", {"-c", "lzw", "-r", "8"}, int(H)},
        {"planar strips", {"-c", "zip", "-p", "separate", "-r", "8"}, int(H) * 3},
        {"tiles", {"-c", "lzw", "-t", "-w", "32", "-l", "32"}, 3 * 4},
        {"planar tiles", {"-c", "none", "-p", "separate", "-t", "-w", "32", "-l", "32"}, 3 * 4 * 3},
    };
    for (const auto& l : layouts) {
        const QString path = dir.filePath(QStringLiteral("%1.tif").arg(QString::fromLatin1(l.name).replace(' ', '-')));
        ASSERT_EQ(formattest::runTool(QStringLiteral("tiffcp"), QStringList(l.args) << source << path).exitCode, 0);
        for (const char* mode : {"alone", "with preview", "at 1/3"})
            for (const int cancelAt : {0, 5}) {
                SCOPED_TRACE(testing::Message() << l.name << " " << mode << " cancel at " << cancelAt);
                const bool withPreview = mode[0] == 'w';
                tifftest::CountingProgress progress(cancelAt);
                PixelPlane image, preview;
                const QString error = decode(path, image, withPreview ? &preview : nullptr, 25, &progress,
                                             mode[0] == 'a' && mode[1] == 't' ? 3 : 1);
                EXPECT_EQ(error, cancelAt ? QStringLiteral("Canceled by user") : QStringLiteral("(no error)"));
                EXPECT_EQ(progress.steps, cancelAt ? cancelAt : l.steps);
            }
    }
}

}  // namespace
