// A TIFF's Orientation tag as the editor meets it: ImageMagick writes a small picture, tiffset
// gives it each of the eight orientations, and every way the format shows the file (the loaded
// plane, its preview, the thumbnail and the reported size) is ImageMagick's -auto-orient of that
// file. A saved copy holds the upright pixels and says so, so it reopens as the same picture in
// the editor and in ImageMagick.
#include "formats/format_env.h"
#include "formats/format_test_support.h"

#include "formats/manager/FileFormatManager.h"
#include "formats/tiff/FileFormatTIFF.h"
#include "formats/tiff/FileSaveOptionsTIFF.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Orvex::DataStorage;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;

namespace {

// the stored picture's size
constexpr int kWidth = 7, kHeight = 4;

formattest::Environment* const g_env = formattest::Environment::Install();

// Stored samples no turn or mirror maps onto themselves: every pixel differs from every other.
QByteArray storedPpm()
{
    QByteArray pnm = QByteArray("P6\n") + QByteArray::number(kWidth) + ' ' + QByteArray::number(kHeight) + "\n255\n";
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            pnm.append(char(20 + 30 * x)).append(char(10 + 60 * y)).append(char(250 - 8 * (x + kWidth * y)));
    return pnm;
}

struct Picture
{
    int width = 0, height = 0;
    QByteArray rgb;  // top row first
};

// ImageMagick's upright reading of a file.
Picture magickUpright(const QString& path)
{
    Picture p;
    int channels = 0;
    const formattest::ToolRun r = formattest::runTool("convert", {path, "-auto-orient", "-depth", "8", "ppm:-"});
    EXPECT_TRUE(r.ran && r.exitCode == 0) << r.err.toStdString();
    EXPECT_TRUE(formattest::parsePnm(r.out, p.width, p.height, channels, p.rgb));
    EXPECT_EQ(channels, 3);
    return p;
}

Picture ofPlane(const PixelPlane& plane)
{
    const QByteArray rgba = formattest::rgbaBytes(plane);
    Picture p{plane.width(), plane.height(), QByteArray()};
    for (int i = 0; i + 3 < rgba.size(); i += 4)
        p.rgb += rgba.mid(i, 3);
    return p;
}

Picture ofImage(const QImage& image)
{
    Picture p{image.width(), image.height(), QByteArray()};
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            p.rgb.append(char(qRed(c))).append(char(qGreen(c))).append(char(qBlue(c)));
        }
    return p;
}

// Same size, and every sample within tolerance (images drawn for display may round).
void expectSame(const char* what, const Picture& got, const Picture& want, int tolerance)
{
    SCOPED_TRACE(what);
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    ASSERT_EQ(got.rgb.size(), want.rgb.size());
    EXPECT_LE(formattest::largestDifference(got.rgb, want.rgb), tolerance);
}

// The stored picture as an uncompressed TIFF with the orientation tag set by tiffset.
QString orientedFile(const QTemporaryDir& dir, int orientation, const char* layout)
{
    const QString path = dir.filePath(QStringLiteral("o%1-%2.tif").arg(orientation).arg(layout));
    QStringList args{"ppm:-", "-compress", "none"};
    if (QByteArray(layout) == "tiled")
        args << "-define" << "tiff:tile-geometry=16x16";
    args << path;
    const formattest::ToolRun w = formattest::runTool("convert", args, storedPpm());
    EXPECT_TRUE(w.ran && w.exitCode == 0) << w.err.toStdString();
    const formattest::ToolRun s = formattest::runTool("tiffset", {"-s", "274", QString::number(orientation), path});
    EXPECT_TRUE(s.ran && s.exitCode == 0) << s.err.toStdString();
    return path;
}

bool saveCopy(const QString& path, const formattest::Loaded& loaded)
{
    FileFormatManager manager;
    SaveOptionsPtr options = manager.PrepareSave(path, loaded.plane, loaded.metadata, QString());
    if (!options)
        return false;
    OptionsAs<FileSaveOptionsTIFF>(options)->SetUseExif(true);
    return manager.Save(options, nullptr);
}

}  // namespace

TEST(TiffOrientation, EveryOrientationShowsWhatImageMagickAutoOrientShows)
{
    ASSERT_TRUE(formattest::haveTool("convert")) << "ImageMagick is a test oracle: run scripts/install-deps";
    ASSERT_TRUE(formattest::haveTool("tiffset")) << "libtiff-tools is a test oracle: run scripts/install-deps";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* layout : {"strips", "tiled"})
        for (int orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(testing::Message() << "orientation " << orientation << ", " << layout);
            const QString path = orientedFile(dir, orientation, layout);
            const Picture want = magickUpright(path);
            ASSERT_EQ(want.width, orientation > 4 ? kHeight : kWidth);

            const formattest::Loaded plain = formattest::loadThroughManager(path);
            ASSERT_TRUE(plain.ok) << plain.error.toStdString();
            expectSame("loaded plane", ofPlane(plain.plane), want, 0);

            QImage preview;
            const formattest::Loaded withPreview = formattest::loadThroughManager(path, &preview);
            ASSERT_TRUE(withPreview.ok) << withPreview.error.toStdString();
            expectSame("plane loaded with a preview", ofPlane(withPreview.plane), want, 0);
            expectSame("preview", ofImage(preview), want, 2);

            FileFormatTIFF format;
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            ImageInfo info;
            ASSERT_TRUE(format.GetImageInfo(&file, &info));
            EXPECT_EQ(QSize(info.width, info.height), QSize(want.width, want.height));
            QImage thumbnail;
            ASSERT_TRUE(format.LoadThumbnail(&file, &thumbnail, 64, nullptr));
            expectSame("thumbnail", ofImage(thumbnail), want, 2);

            // The copy holds the upright pixels; an orientation it carried over would turn them again.
            const QString copy = dir.filePath(QStringLiteral("copy.tif"));
            ASSERT_TRUE(saveCopy(copy, plain));
            expectSame("copy in ImageMagick", magickUpright(copy), want, 0);
            const formattest::Loaded again = formattest::loadThroughManager(copy);
            ASSERT_TRUE(again.ok) << again.error.toStdString();
            expectSame("copy reopened", ofPlane(again.plane), want, 0);
            const QJsonObject tags = formattest::exiftoolJson(copy);
            for (const char* key : {"IFD0:Orientation", "XMP-tiff:Orientation"}) {
                if (tags.contains(key))
                    EXPECT_EQ(tags.value(key).toInt(), 1) << key;
            }
        }
}
