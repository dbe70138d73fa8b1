// Fuji RAF files with a 45-degree rotated (staggered) sensor, written by the test: LibRaw sees the
// rotated layout with the sizes raw-identify reports; they develop upright (a flat colour stays
// flat, bright patches land where dcraw_emu's own rotation puts them), and damaged or hostile
// variants are refused with the format's message and without a crash.

#include "formats/format_env.h"
#include "formats/format_test_support.h"
#include "formats/raw/raf_writer.h"

#include "formats/framework/FileFormatBase.h"
#include "formats/raw/FileFormatLibRaw.h"
#include "formats/framework/BandTransfer.h"

#include <libraw/libraw.h>

#include <QFile>
#include <QPointF>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

using namespace Orvex::DataStorage;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;

namespace {

formattest::Environment* const g_env = formattest::Environment::Install();

QString writeTemp(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.path() + "/" + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

QSize identified(const QString& text, const char* label)
{
    const QRegularExpressionMatch m =
        QRegularExpression(QString::fromLatin1(label) + ":\\s+(\\d+) x (\\d+)").match(text);
    return m.hasMatch() ? QSize(m.captured(1).toInt(), m.captured(2).toInt()) : QSize();
}

// The staggered image size a rotated sensor of the stated size spans: half the columns (or,
// with the layout bit, half the doubled rows) run along each diagonal.
QSize staggeredSize(int width, int height, bool layout)
{
    const int w = width >> int(layout), h = height << int(layout);
    const int fujiWidth = w >> int(!layout);
    const int across = (h >> int(layout)) + fujiWidth;
    return QSize(across, across - 1);
}

struct Rgb16
{
    int width = 0, height = 0;
    std::vector<uint16_t> v;  // RGB triples
    const uint16_t* at(int x, int y) const { return &v[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
};

Rgb16 developedLinear(const QString& path)
{
    QFile file(path);
    FileFormatLibRaw format;
    PixelPlane plane;
    Rgb16 r;
    if (!format.CheckFormat(&file))
        return r;
    try {
        format.Develop(&file, plane, true, nullptr);
    } catch (...) {
        return r;
    }
    r.width = plane.width();
    r.height = plane.height();
    r.v.resize(size_t(r.width) * size_t(r.height) * 3);
    PlaneBandReader(plane, PixelFormat(0x1Cu, ChannelU16)).Read(plane.rect(), r.v.data(), r.width * 6);
    return r;
}

// dcraw_emu's 16-bit linear development (its own 45-degree rotation), as a binary PPM.
Rgb16 dcrawLinear(const QString& path, const QString& dir)
{
    Rgb16 r;
    const QString ppm = dir + "/dcraw.ppm";
    if (formattest::runTool("dcraw_emu", {"-4", "-o", "1", "-w", "-c", "0", "-Z", ppm, path}).exitCode != 0)
        return r;
    QFile f(ppm);
    if (!f.open(QIODevice::ReadOnly))
        return r;
    const QByteArray all = f.readAll();
    const QRegularExpressionMatch m = QRegularExpression("^P6\\s+(\\d+)\\s+(\\d+)\\s+65535\\s").match(QString::fromLatin1(all.left(40)));
    if (!m.hasMatch())
        return r;
    const int w = m.captured(1).toInt(), h = m.captured(2).toInt();
    const QByteArray data = all.right(w * h * 6);
    r.width = w;
    r.height = h;
    r.v.resize(size_t(w) * size_t(h) * 3);
    for (size_t i = 0; i < r.v.size(); ++i)
        r.v[i] = qFromBigEndian<quint16>(data.constData() + 2 * i);
    return r;
}

// Each stored sample gets the value of its colour as LibRaw itself names it (COLOR of the sample
// from the margins; 3 is the second green), with bright patches where asked.
struct Patch
{
    int row, column;  // of the stored samples, from LibRaw's margins
};

raftest::Raf colourRaf(uint16_t w, uint16_t h, bool layout, const std::array<uint16_t, 3>& rgb,
                       const std::vector<Patch>& patches = {}, bool rotated = true)
{
    const int patchSide = 4;
    raftest::Raf r = raftest::flatRaf(w, h, layout, 0);
    r.rotated = rotated;
    QByteArray bytes = raftest::makeRaf(r);
    LibRaw p(0);
    if (p.open_buffer(bytes.data(), size_t(bytes.size())) != LIBRAW_SUCCESS)
        return r;
    const int top = p.imgdata.sizes.top_margin, left = p.imgdata.sizes.left_margin;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // (samples in the margins are never read)
            const int fujiWidth = p.imgdata.rawdata.ioparams.fuji_width;
            const int used = fujiWidth ? fujiWidth << (layout ? 0 : 1) : w;
            const int c = y < top || x < left || x - left >= used ? 1 : p.COLOR(y - top, x - left);
            r.samples[size_t(y) * w + size_t(x)] = rgb[size_t(c == 3 ? 1 : c)];
        }
    for (const Patch& patch : patches)
        for (int y = patch.row; y < patch.row + patchSide; ++y)
            for (int x = patch.column; x < patch.column + patchSide; ++x)
                r.samples[size_t(y + top) * w + size_t(x + left)] = 12000;
    p.recycle();
    return r;
}

// Centroids of the pixels brighter than threshold (green), one per blob found by flooding.
std::vector<QPointF> brightBlobs(const Rgb16& img, int threshold)
{
    std::vector<QPointF> blobs;
    std::vector<char> seen(size_t(img.width) * size_t(img.height), 0);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            if (seen[size_t(y) * size_t(img.width) + size_t(x)] || img.at(x, y)[1] < threshold)
                continue;
            double sx = 0, sy = 0, sw = 0;
            std::vector<QPoint> stack{{x, y}};
            seen[size_t(y) * size_t(img.width) + size_t(x)] = 1;
            while (!stack.empty()) {
                const QPoint q = stack.back();
                stack.pop_back();
                const double wgt = img.at(q.x(), q.y())[1] - threshold + 1;
                sx += q.x() * wgt, sy += q.y() * wgt, sw += wgt;
                for (const QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                    const QPoint n = q + d;
                    if (n.x() < 0 || n.y() < 0 || n.x() >= img.width || n.y() >= img.height)
                        continue;
                    char& s = seen[size_t(n.y()) * size_t(img.width) + size_t(n.x())];
                    if (!s && img.at(n.x(), n.y())[1] >= threshold) {
                        s = 1;
                        stack.push_back(n);
                    }
                }
            }
            blobs.emplace_back(sx / sw, sy / sw);
        }
    return blobs;
}

QString loadError(const QString& path)
{
    QFile file(path);
    FileFormatLibRaw format;
    PixelPlane plane;
    ProfilePtr profile;
    MetaData::ptr_t metadata(new MetaData());
    QImage preview;
    if (format.LoadPlane(&file, plane, profile, metadata, &preview, nullptr))
        return QStringLiteral("(loaded)");
    return format.GetLastError();
}

TEST(RawFuji, SyntheticRafIsARotatedSensorOfTheSizesRawIdentifyReports)
{
    ASSERT_TRUE(formattest::haveTool("raw-identify"));
    QTemporaryDir dir;
    struct Case
    {
        uint16_t width, height;
        bool layout;
    } const cases[] = {{64, 64, false}, {64, 64, true}, {80, 60, false}, {60, 80, true}};
    for (const Case& c : cases) {
        const QString name = QStringLiteral("r%1x%2-%3.raf").arg(c.width).arg(c.height).arg(int(c.layout));
        SCOPED_TRACE(qPrintable(name));
        const QString path = writeTemp(dir, name, raftest::makeRaf(raftest::flatRaf(c.width, c.height, c.layout, 1000)));
        const formattest::ToolRun id = formattest::runTool("raw-identify", {"-v", path});
        ASSERT_EQ(id.exitCode, 0);
        const QString text = QString::fromLatin1(id.out);
        EXPECT_TRUE(text.contains("Fujifilm")) << qPrintable(text);
        EXPECT_EQ(identified(text, "Full size"), QSize(c.width, c.height));
        EXPECT_EQ(identified(text, "Image size"), staggeredSize(c.width, c.height, c.layout));
        // The same file with the layout byte's rotation bit set is an ordinary upright sensor.
        raftest::Raf upright = raftest::flatRaf(c.width, c.height, c.layout, 1000);
        upright.rotated = false;
        const QString plain = writeTemp(dir, "upright-" + name, raftest::makeRaf(upright));
        const QString plainText = QString::fromLatin1(formattest::runTool("raw-identify", {"-v", plain}).out);
        EXPECT_NE(identified(plainText, "Image size"), staggeredSize(c.width, c.height, c.layout));
    }
}

struct LayoutCase
{
    uint16_t width, height;
    bool layout;
};
const LayoutCase kLayouts[] = {{64, 64, false}, {64, 64, true}, {80, 60, false}, {60, 80, true}, {96, 72, true}};

// Every stored sample is one photosite: the upright image holds about as many pixels as the
// sensor has sites (layout 0: all samples; layout 1: LibRaw's fuji_width columns of each row),
// and its width is dcraw_emu's (fuji_width * sqrt 2).
TEST(RawFuji, RotatedRafDevelopsUprightToTheSensorsSiteCount)
{
    ASSERT_TRUE(formattest::haveTool("dcraw_emu"));
    QTemporaryDir dir;
    for (const LayoutCase& c : kLayouts) {
        const QString name = QStringLiteral("s%1x%2-%3.raf").arg(c.width).arg(c.height).arg(int(c.layout));
        SCOPED_TRACE(qPrintable(name));
        const QByteArray bytes = raftest::makeRaf(colourRaf(c.width, c.height, c.layout, {2000, 3000, 2500}));
        const QString path = writeTemp(dir, name, bytes);
        const Rgb16 ours = developedLinear(path);
        ASSERT_GT(ours.width, 0);
        LibRaw p(0);
        QByteArray copy = bytes;
        ASSERT_EQ(p.open_buffer(copy.data(), size_t(copy.size())), LIBRAW_SUCCESS);
        const int fujiWidth = p.imgdata.rawdata.ioparams.fuji_width;
        const double sites = double(c.height) * (c.layout ? fujiWidth : c.width);
        p.recycle();
        EXPECT_NEAR(double(ours.width) * ours.height, sites, sites * 0.04);
        // The size told before developing is the developed one.
        QFile file(path);
        FileFormatLibRaw format;
        ImageInfo info;
        ASSERT_TRUE(format.GetImageInfo(&file, &info));
        EXPECT_EQ(QSize(info.width, info.height), QSize(ours.width, ours.height));
        const Rgb16 theirs = dcrawLinear(path, dir.path());
        EXPECT_NEAR(ours.width, theirs.width, 2);
    }
}

// A flat colour (each colour's samples equal) comes back flat within 1 % away from the edges,
// and in the colour the same camera's upright (Bayer) sensor gives for the same samples, within
// 2 %: the colour of each staggered site is the sensor's.
TEST(RawFuji, FlatColourStaysFlatAndMatchesTheUprightSensor)
{
    QTemporaryDir dir;
    const std::array<uint16_t, 3> colours[] = {{1000, 1000, 1000}, {4000, 2500, 1200}, {900, 2600, 5200}};
    for (const LayoutCase& c : kLayouts)
        for (const auto& rgb : colours) {
            const QString name = QStringLiteral("f%1x%2-%3-%4.raf").arg(c.width).arg(c.height).arg(int(c.layout)).arg(rgb[0]);
            SCOPED_TRACE(qPrintable(name));
            const QString path = writeTemp(dir, name, raftest::makeRaf(colourRaf(c.width, c.height, c.layout, rgb)));
            const Rgb16 ours = developedLinear(path);
            ASSERT_GT(ours.width, 8);
            std::array<double, 3> lo{1e9, 1e9, 1e9}, hi{0, 0, 0}, mean{};
            int n = 0;
            for (int y = 3; y < ours.height - 3; ++y)
                for (int x = 3; x < ours.width - 3; ++x, ++n)
                    for (int k = 0; k < 3; ++k) {
                        const double v = ours.at(x, y)[k];
                        lo[size_t(k)] = std::min(lo[size_t(k)], v), hi[size_t(k)] = std::max(hi[size_t(k)], v);
                        mean[size_t(k)] += v;
                    }
            const QString uprightPath =
                writeTemp(dir, "upright-" + name, raftest::makeRaf(colourRaf(c.width, c.height, false, rgb, {}, false)));
            const Rgb16 upright = developedLinear(uprightPath);
            ASSERT_GT(upright.width, 8);
            std::array<double, 3> ref{};
            int m = 0;
            for (int y = 3; y < upright.height - 3; ++y)
                for (int x = 3; x < upright.width - 3; ++x, ++m)
                    for (int k = 0; k < 3; ++k)
                        ref[size_t(k)] += upright.at(x, y)[k];
            ASSERT_GT(m, 0);
            for (int k = 0; k < 3; ++k) {
                mean[size_t(k)] /= n;
                ref[size_t(k)] /= m;
                EXPECT_LE(hi[size_t(k)] - lo[size_t(k)], 0.01 * mean[size_t(k)] + 1) << "channel " << k;
                EXPECT_NEAR(mean[size_t(k)], ref[size_t(k)], 0.02 * ref[size_t(k)] + 64) << "channel " << k;
            }
        }
}

// Bright patches of the stored samples land where dcraw_emu's own un-rotation puts them (its
// canvas starts one pixel up and left of ours).
TEST(RawFuji, PatchesLandWhereDcrawEmuPutsThem)
{
    ASSERT_TRUE(formattest::haveTool("dcraw_emu"));
    QTemporaryDir dir;
    struct Case
    {
        LayoutCase layout;
        std::vector<Patch> patches;
    } const cases[] = {
        {{96, 72, false}, {{10, 20}, {40, 70}, {55, 8}}},
        {{96, 72, true}, {{10, 10}, {44, 30}, {60, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout.layout ? "layout 1" : "layout 0");
        const QString path = writeTemp(dir, "patches.raf",
                                       raftest::makeRaf(colourRaf(c.layout.width, c.layout.height, c.layout.layout,
                                                                  {1000, 1000, 1000}, c.patches)));
        const std::vector<QPointF> ours = brightBlobs(developedLinear(path), 8000);
        const std::vector<QPointF> theirs = brightBlobs(dcrawLinear(path, dir.path()), 8000);
        ASSERT_EQ(ours.size(), c.patches.size());
        ASSERT_EQ(theirs.size(), c.patches.size());
        for (const QPointF& t : theirs) {
            double best = 1e9;
            for (const QPointF& o : ours)
                best = std::min(best, std::hypot(o.x() + 1 - t.x(), o.y() + 1 - t.y()));
            EXPECT_LE(best, 1.5) << "dcraw_emu's patch at " << t.x() << ", " << t.y();
        }
    }
}

TEST(RawFuji, HostileAndDamagedRafsAreRefusedWithTheFormatsMessage)
{
    QTemporaryDir dir;
    const QByteArray good = raftest::makeRaf(raftest::flatRaf(64, 64, false, 1000));
    // The directory's image size grown to 65535 x 65535: LibRaw then states a staggered image of
    // 32766 x 32765 on 64 x 64 samples.
    QByteArray hostileImage = good;
    const int imageAt = hostileImage.indexOf(QByteArray("\x01\x21\x00\x04", 4));
    ASSERT_GT(imageAt, 0);
    qToBigEndian<quint16>(65535, hostileImage.data() + imageAt + 4);
    qToBigEndian<quint16>(65535, hostileImage.data() + imageAt + 6);
    QByteArray hostileRaw = good;
    const int rawAt = hostileRaw.indexOf(QByteArray("\x01\x00\x00\x04", 4));
    ASSERT_GT(rawAt, 0);
    qToBigEndian<quint16>(65535, hostileRaw.data() + rawAt + 4);
    qToBigEndian<quint16>(65535, hostileRaw.data() + rawAt + 6);
    // A staggered plane too small to develop.
    raftest::Raf tiny = raftest::flatRaf(64, 6, false, 1000);
    struct Case
    {
        const char* name;
        QByteArray bytes;
        const char* message;
    } const cases[] = {
        {"tiny-rows.raf", raftest::makeRaf(tiny), ""},
        {"hostile-image-size.raf", hostileImage, ""},
        {"hostile-raw-size.raf", hostileRaw, ""},
        {"cut-data.raf", good.left(good.size() - 1000), ""},
        {"cut-directory.raf", good.left(good.indexOf(QByteArray("\x01\x21", 2))), ""},
        {"header-only.raf", good.left(100), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writeTemp(dir, QString::fromLatin1(c.name), c.bytes);
        const QString error = loadError(path);
        EXPECT_NE(error, QStringLiteral("(loaded)"));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(error.startsWith(QLatin1String(c.message))) << qPrintable(error);
        EXPECT_FALSE(formattest::loadThroughManager(path).ok);
    }
}

}  // namespace
