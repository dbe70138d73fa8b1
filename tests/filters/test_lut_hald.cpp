// Hald images of a 3D LUT: the layout against its definition (identity values, pixel order,
// clamping), a level that does not fit the cube, and the image applied by ImageMagick's
// -hald-clut (an independent implementation) to a photo-like picture giving our LUT's own output
// within 1/255.

#include "adjustment_test_support.h"
#include "filter_test_support.h"

#include "filters/adjustments/lut/LutApply.h"
#include "filters/adjustments/lut/LutHald.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace Orvex;
using namespace Orvex::Document;
using namespace AdjustmentTest;

namespace {

// A grid of n nodes per axis through a colour transform that bends and swaps channels, its
// outputs inside 0..1 unless `clips` (an 8-bit image holds nothing outside).
cLUT_1D3_3D transformTable(int n, bool clips = false)
{
    cLUT_1D3_3D t;
    t.resize3D(n);
    t.gridActive = true;
    std::vector<float>& v = t.grid.values();
    size_t k = 0;
    const float d = float(n - 1);
    for (int r = 0; r < n; ++r)
        for (int g = 0; g < n; ++g)
            for (int b = 0; b < n; ++b) {
                const float R = r / d, G = g / d, B = b / d;
                v[k++] = std::pow(G, 0.8f);
                v[k++] = 0.85f * B + 0.05f + 0.1f * R;
                v[k++] = clips ? R * R - 0.02f : 0.98f * R * R + 0.01f;
            }
    return t;
}

} // namespace

TEST(LutHald, LayoutFollowsTheHaldOrder)
{
    QString error;
    const QImage identity = haldImageOf(nullptr, 2, &error);
    ASSERT_EQ(identity.size(), QSize(8, 8));
    EXPECT_EQ(identity.pixel(1, 0), qRgb(85, 0, 0));
    EXPECT_EQ(identity.pixel(4, 0), qRgb(0, 85, 0));
    EXPECT_EQ(identity.pixel(0, 2), qRgb(0, 0, 85)); // pixel 16 = blue node 1
    EXPECT_EQ(identity.pixel(7, 7), qRgb(255, 255, 255));
    const cLUT_1D3_3D t = transformTable(64);
    EXPECT_EQ(haldImageOf(&t, 8, &error).size(), QSize(512, 512));
    EXPECT_TRUE(haldImageOf(&t, 4, &error).isNull());
    EXPECT_EQ(error, "Error: cube size is not the square of hald-level");
    // clamped: the blue output below 0 at red 0 is 0
    const cLUT_1D3_3D small = transformTable(4, true);
    EXPECT_EQ(qBlue(haldImageOf(&small, 2, &error).pixel(0, 0)), 0);
}

TEST(LutHald, ImageMagickAppliesTheExportedImageAsOurLutDoes)
{
    if (QStandardPaths::findExecutable("convert").isEmpty())
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    FilterTest::ensureApp();
    QTemporaryDir dir;
    const int level = 4; // 16 nodes per axis, as fine as common Hald files
    const cLUT_1D3_3D table = transformTable(level * level);
    QString error;
    const QImage hald = haldImageOf(&table, level, &error);
    ASSERT_FALSE(hald.isNull()) << error.toStdString();
    ASSERT_TRUE(writeHaldImage(dir.filePath("hald.png"), hald, &error)) << error.toStdString();

    std::mt19937 rng(7);
    const std::vector<Rgb> px = randomPixels(64 * 64, 256, rng);
    QImage input(64, 64, QImage::Format_RGB32);
    for (int i = 0; i < 64 * 64; ++i)
        input.setPixel(i % 64, i / 64, qRgb(int(px[size_t(i)].r), int(px[size_t(i)].g), int(px[size_t(i)].b)));
    ASSERT_TRUE(input.save(dir.filePath("in.png")));
    QProcess convert;
    convert.start("convert", {dir.filePath("in.png"), dir.filePath("hald.png"), "-hald-clut", dir.filePath("out.png")});
    ASSERT_TRUE(convert.waitForFinished(60000));
    ASSERT_EQ(convert.exitCode(), 0) << convert.readAllStandardError().toStdString();
    const QImage theirs(dir.filePath("out.png"));
    ASSERT_EQ(theirs.size(), input.size());

    DataStorage::PixelPlane plane = rowPlane(px, DataStorage::ChannelU8);
    applyLutTable(plane, plane, RectRegion(plane.rect()), table, true);
    const std::vector<Rgb> ours = pixelsOf(plane, DataStorage::ChannelU8);
    int worst = 0;
    for (int i = 0; i < 64 * 64; ++i) {
        const QRgb t = theirs.pixel(i % 64, i / 64);
        const int d = std::max({std::abs(qRed(t) - int(ours[size_t(i)].r)), std::abs(qGreen(t) - int(ours[size_t(i)].g)),
                                std::abs(qBlue(t) - int(ours[size_t(i)].b))});
        worst = std::max(worst, d);
    }
    EXPECT_LE(worst, 1);
}
