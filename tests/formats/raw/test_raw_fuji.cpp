// Fuji RAF files with a 45-degree rotated (staggered) sensor, written by the test: LibRaw sees the
// rotated layout with the sizes raw-identify reports, and the editor refuses them, as every
// damaged or hostile variant, with the format's message and without a crash.

#include "formats/format_env.h"
#include "formats/format_test_support.h"
#include "formats/raw/raf_writer.h"

#include "formats/framework/FileFormatBase.h"
#include "formats/raw/FileFormatLibRaw.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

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

TEST(RawFuji, RotatedAndHostileRafsAreRefusedWithTheFormatsMessage)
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
    raftest::Raf wideLayout = raftest::flatRaf(64, 64, true, 1000);
    struct Case
    {
        const char* name;
        QByteArray bytes;
        const char* message;
    } const cases[] = {
        {"rotated.raf", good, "Unsupported color space!"},
        {"rotated-layout.raf", raftest::makeRaf(wideLayout), "Unsupported color space!"},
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
