// Images of the SVG reader: the base64 device, pictures embedded as data URIs (left in the file
// while parsed) or in a file beside the SVG, and their placement.
#include "formats/format_test_support.h"
#include "formats/svg/svg_walk_support.h"
#include "guarded_pipe.h"

#include "formats/svg/SvgImageData.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Orvex;
using namespace Orvex::Document::FileFormat;
using svgtest::Walked;

namespace {

QByteArray readAll(ImageData& device, qint64 n)
{
    QByteArray out(int(n), '\xAA');
    EXPECT_EQ(device.read(out.data(), n), n);
    return out;
}

TEST(SvgImages, TheBase64Device)
{
    const QByteArray text = "aGVs\r\nbG8g d29y\tbGQ=";  // "hello world" with blanks and line breaks
    ImageData device(std::make_unique<ImageLoaderMemory>(text.constData(), text.size()));
    ASSERT_TRUE(device.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    EXPECT_EQ(readAll(device, 11), QByteArray("hello world"));
    EXPECT_EQ(readAll(device, 4), QByteArray(4, '\0'));  // the padding counts as data
    char more = 0;
    EXPECT_LE(device.read(&more, 1), 0);  // and the data ends there
    ASSERT_TRUE(device.seek(0));  // back to the start restarts the loader
    EXPECT_EQ(readAll(device, 5), QByteArray("hello"));
    ASSERT_TRUE(device.seek(6));
    EXPECT_EQ(readAll(device, 5), QByteArray("world"));
    EXPECT_FALSE(device.seek(text.size()));

    const QByteArray padded = "YWJjZA==";  // 8 bytes, two padding characters
    ImageData small(std::make_unique<ImageLoaderMemory>(padded.constData(), padded.size()));
    small.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    EXPECT_EQ(small.size(), 6);
    EXPECT_EQ(readAll(small, 6), QByteArray("abcd\0\0", 6));

    // The same from a stretch of a file, which stops at the stretch's end.
    QByteArray file = "xx" + text + "MORE";
    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    ImageData fromFile(std::make_unique<ImageLoaderFile>(&buffer, 2, text.size()));
    fromFile.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    EXPECT_EQ(readAll(fromFile, 13), QByteArray("hello world\0\0", 13));
}

// The pictures a file embeds, decoded by Qt as the oracle.
QList<QImage> embeddedPictures(const QByteArray& svg)
{
    QList<QImage> out;
    const QRegularExpression data("base64,([A-Za-z0-9+/=\\s]+)\"");
    for (auto it = data.globalMatch(QString::fromLatin1(svg)); it.hasNext();)
        out.append(QImage::fromData(QByteArray::fromBase64(it.next().captured(1).toLatin1())));
    return out;
}

TEST(SvgImages, EmbeddedPicturesBecomeImageRecords)
{
    const QByteArray bytes = formattest::readFile(formattest::testdata("svg/made/embedded-images.svg"));
    const QList<QImage> oracle = embeddedPictures(bytes);
    ASSERT_EQ(oracle.size(), 2);
    Walked w(bytes, 160, 60);
    w.svg->ConvertChildren(*w.svg->rootLayer, w.root);
    ASSERT_EQ(w.svg->rootLayer->children.size(), 2u);
    const SVGLayerStruct& png = *w.svg->rootLayer->children[0];
    EXPECT_EQ(png.kind, SVGLayerStruct::Image);
    const QImage expected = oracle[0].convertToFormat(QImage::Format_RGBA8888);
    ASSERT_EQ(png.plane.width(), expected.width());
    const QByteArray pixels(reinterpret_cast<const char*>(expected.constBits()), int(expected.sizeInBytes()));
    EXPECT_EQ(formattest::rgbaBytes(png.plane), pixels);
    // 32 x 24 fitted into 64 x 48 at (5, 5): scale 2.
    const DPoint corner = png.transform.map(DPoint(32, 24));
    EXPECT_DOUBLE_EQ(corner.x, 69);
    EXPECT_DOUBLE_EQ(corner.y, 53);
    const SVGLayerStruct& jpeg = *w.svg->rootLayer->children[1];  // given by "href"
    EXPECT_EQ(jpeg.plane.width(), oracle[1].width());
    const DPoint end = jpeg.transform.map(DPoint(jpeg.plane.width(), jpeg.plane.height()));
    EXPECT_DOUBLE_EQ(end.x, 149);  // "none": each side stretched to its own size
    EXPECT_DOUBLE_EQ(end.y, 53);
}

TEST(SvgImages, ACutProgressiveJpegEnds)
{
    // A progressive decoder looks for its next marker past the data; the device must end.
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(QColor(20, 140, 60));
    QByteArray jpeg;
    QBuffer out(&jpeg);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, "jpeg");
    writer.setProgressiveScanWrite(true);
    ASSERT_TRUE(writer.write(picture));
    const QByteArray base64 = jpeg.toBase64();
    for (const int keep : {int(base64.size()) / 2, int(base64.size()) - 8}) {
        Walked w("<svg><image width='64' height='64' xlink:href='data:;base64," + base64.left(keep) + "'/></svg>");
        w.svg->ConvertChildren(*w.svg->rootLayer, w.root);
        EXPECT_LE(w.svg->rootLayer->children.size(), 1u);
    }
}

TEST(SvgImages, PicturesBesideTheFileAndThoseThatGiveNothing)
{
    QTemporaryDir dir;
    QImage picture(10, 20, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(dir.filePath("pic.png")));
    QFile gif(dir.filePath("pic.gif"));
    ASSERT_TRUE(gif.open(QIODevice::WriteOnly));
    gif.write("GIF89a\x01\x00\x01\x00\x00\x00\x00;");
    gif.close();
    // a pipe would hold the load until a writer came
    const GuardedPipe pipe(dir.filePath("pipe.png"));
    ASSERT_TRUE(pipe.made());
    const QByteArray svg = "<svg><image xlink:href='sub\\folder/pic.png' width='20' height='20'/>"
                           "<image xlink:href='other/pic.png'/><image xlink:href='pic.gif'/>"
                           "<image xlink:href='missing.png'/><image/><image xlink:href='pipe.png'/>"
                           "<image xlink:href='data:image/png;base64,iVBORw0KGgo!!!!'/></svg>";
    QFile file(dir.filePath("a.svg"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(svg);
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    SvgFileStruct reader(&file);
    reader.width = reader.height = 100;
    const auto document = reader.ParseDocument();
    SvgRuleList rules;
    const auto root = reader.WalkElement(*reader.CheckDocument(*document), rules);
    reader.ConvertChildren(*reader.rootLayer, root);
    EXPECT_FALSE(pipe.opened());
    ASSERT_EQ(reader.rootLayer->children.size(), 2u);  // the file found twice, by its name alone
    const SVGLayerStruct& fitted = *reader.rootLayer->children[0];
    EXPECT_EQ(fitted.plane.width(), 10);
    EXPECT_DOUBLE_EQ(fitted.transform.map(DPoint(10, 20)).y, 20);  // scaled 1 to fit 20 x 20
}

}  // namespace
