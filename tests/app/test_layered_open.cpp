// Layered files opened in the editor become the one raster layer it retouches: saved straight
// away as PNG, the picture is the file's own merged image (as ImageMagick reads it), whatever
// layer the file had selected and however its one layer sits in groups.

#include "main_window_fixture.h"

#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cstdlib>

using namespace OrvexTest;

namespace {

class LayeredOpen : public MainWindowTest, public ::testing::WithParamInterface<const char*>
{
protected:
    QImage photo() const override { return QImage(4, 4, QImage::Format_RGB32); }
};

// The file's merged image as ImageMagick reads it, premultiplied; a null image when it cannot.
QImage mergedImage(const QString& psd)
{
    QProcess convert;
    convert.start(QStringLiteral("convert"), {psd + QStringLiteral("[0]"), QStringLiteral("png32:-")});
    if (!convert.waitForFinished(60000) || convert.exitCode() != 0)
        return QImage();
    return QImage::fromData(convert.readAllStandardOutput(), "PNG").convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The largest difference of any premultiplied sample; -1 for images of different sizes.
int largestDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return -1;
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            for (int shift : {0, 8, 16, 24})
                worst = std::max(worst, std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)));
        }
    return worst;
}

}  // namespace

TEST_P(LayeredOpen, SavesTheFilesMergedImage)
{
    if (QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty())
        GTEST_SKIP() << "ImageMagick's convert is missing";
    const QString psd = QStringLiteral(ORVEX_TESTDATA_DIR "/psd/psd-tools/") + QLatin1String(GetParam());
    ASSERT_TRUE(QFileInfo::exists(psd)) << psd.toStdString();
    const QImage expected = mergedImage(psd);
    ASSERT_FALSE(expected.isNull());

    openFile(psd);
    const QString saved = dir.filePath(QStringLiteral("flat.png"));
    ASSERT_TRUE(window->saveImageAs(saved));
    waitFiles();
    const QImage written(saved);
    ASSERT_FALSE(written.isNull());
    EXPECT_LE(largestDifference(written.convertToFormat(QImage::Format_ARGB32_Premultiplied), expected), 2);
}

// A group with a mask over one fill layer, the group selected (the picture went, a transparent
// layer stood in the group's place); one fill layer alone at the top.
INSTANTIATE_TEST_SUITE_P(Files, LayeredOpen,
                         ::testing::Values("vector-mask3.psd", "layers/solid-color-fill.psd"));
