// Layered files opened in the editor become the one raster layer it retouches: saved straight
// away as PNG, the picture is the file's own merged image (as ImageMagick reads it), whatever
// layer the file had selected and however its one layer sits in groups.

#include "formats/psd/psd_file_bytes.h"
#include "main_window_fixture.h"
#include "modal_answer.h"

#include <QFile>
#include <QPainter>
#include <QPair>
#include <QProcess>
#include <QStandardPaths>
#include <QVector>

#include <algorithm>
#include <cstdlib>
#include <ostream>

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

namespace {

using psdtest::put16;
using psdtest::put32;

// A layer record "n" over the rectangle (top, left, bottom, right) with the channels (id, raw
// rows) and blocks.
QByteArray layerRecordAt(const qint32 (&rect)[4], const QVector<QPair<qint16, QByteArray>>& channels,
                         int opacity, const QByteArray& blocks)
{
    QByteArray r;
    for (qint32 v : rect)
        put32(r, quint32(v));
    put16(r, quint16(channels.size()));
    for (const auto& c : channels) {
        put16(r, quint16(c.first));
        put32(r, quint32(c.second.size() + 2));
    }
    r += "8BIMnorm";
    r.append(char(opacity)).append(char(0)).append(char(8)).append(char(0));
    QByteArray extra;
    put32(extra, 0);
    put32(extra, 0);
    extra.append(char(1)).append('n').append(2, '\0');
    extra += blocks;
    put32(r, quint32(extra.size()));
    return r + extra;
}

// A layer record "n" over side x side (0: no pixels of its own) at the canvas' corner.
QByteArray layerRecord(quint32 side, const QVector<QPair<qint16, QByteArray>>& channels, int opacity,
                       const QByteArray& blocks)
{
    return layerRecordAt({0, 0, qint32(side), qint32(side)}, channels, opacity, blocks);
}

QByteArray sectionDivider(quint32 type)
{
    QByteArray b("8BIMlsct");
    put32(b, 4);
    put32(b, type);
    return b;
}

// A side x side RGB file: one opaque raster layer of the colour inside a group of the given
// opacity; its merged image (the file's own) grey.
QByteArray rasterInAGroup(quint32 side, const int (&rgb)[3], int groupOpacity)
{
    const QByteArray plane(int(side * side), '\0');
    QVector<QPair<qint16, QByteArray>> pixels = {{-1, QByteArray(plane.size(), char(255))}};
    for (int k = 0; k < 3; ++k)
        pixels.append({qint16(k), QByteArray(plane.size(), char(rgb[k]))});
    QByteArray info;
    put16(info, 3);
    // Bottom first: the group's start, the layer, the group's own record.
    info += layerRecord(0, {}, 255, sectionDivider(3));
    info += layerRecord(side, pixels, 255, QByteArray());
    info += layerRecord(0, {}, groupOpacity, sectionDivider(1));
    for (const auto& c : pixels) {
        put16(info, 0);
        info += c.second;
    }
    return psdtest::rgbFileWithLayers(side, info, char(0x80));
}

// Opens layered files and saves what the editor made of them as PNG.
class FlatSaving : public MainWindowTest
{
protected:
    QImage photo() const override { return QImage(4, 4, QImage::Format_RGB32); }
    // The opened file saved as PNG and read back premultiplied; a null image when no save.
    QImage savedFlat()
    {
        const QString saved = dir.filePath(QStringLiteral("flat.png"));
        if (!window->saveImageAs(saved))
            return QImage();
        waitFiles();
        return QImage(saved).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
};

using LayeredOpenInAGroup = FlatSaving;

}  // namespace

// One raster layer in a group at a quarter opacity: the editor refused it ("No layer selected":
// the group stood where the filter looks for its layer) and saved nothing. Merged, it is the
// layer's colour at the group's opacity.
TEST_F(LayeredOpenInAGroup, ARasterLayerInAGroupIsMergedWithTheGroupsOpacity)
{
    const int red[] = {220, 20, 20};
    const int opacity = 64;
    const QString psd = dir.filePath(QStringLiteral("grouped.psd"));
    {
        QFile out(psd);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_GT(out.write(rasterInAGroup(8, red, opacity)), 0);
    }
    static ModalLog log; // the answer may outlive the test when no box shows
    log.texts.clear();
    closeNextMessageBox(log);
    openFile(psd);
    EXPECT_TRUE(log.texts.isEmpty()) << log.texts.join(QLatin1Char('\n')).toStdString();
    const QImage written = savedFlat();
    ASSERT_EQ(written.size(), QSize(8, 8));
    QImage expected(8, 8, QImage::Format_ARGB32);
    expected.fill(qRgba(red[0], red[1], red[2], opacity));
    EXPECT_LE(largestDifference(written, expected.convertToFormat(QImage::Format_ARGB32_Premultiplied)), 2);
}

namespace {

// An opaque layer of one colour over side x side pixels with its corner at (x, y).
QByteArray opaqueLayerAt(qint32 x, qint32 y, qint32 side, const int (&rgb)[3], QByteArray& data)
{
    QVector<QPair<qint16, QByteArray>> pixels = {{-1, QByteArray(side * side, char(255))}};
    for (int k = 0; k < 3; ++k)
        pixels.append({qint16(k), QByteArray(side * side, char(rgb[k]))});
    for (const auto& c : pixels) {
        put16(data, 0);
        data += c.second;
    }
    return layerRecordAt({y, x, y + side, x + side}, pixels, 255, QByteArray());
}

struct OffCanvasCase {
    const char* name;
    QPoint corner; // of the 8 x 8 white layer at the bottom, on the 8 x 8 canvas
};

void PrintTo(const OffCanvasCase& c, std::ostream* os)
{
    *os << c.name;
}

class LayeredOpenOffCanvas : public FlatSaving, public ::testing::WithParamInterface<OffCanvasCase>
{
};

}  // namespace

// A layer that reaches out of the canvas, as a moved layer does: the part on the canvas stays in
// the merged picture wherever the layer's corner lies. The oracle is QPainter's own drawing of
// the two layers at their places.
TEST_P(LayeredOpenOffCanvas, KeepsThePartOnTheCanvas)
{
    const int white[] = {255, 255, 255}, blue[] = {30, 60, 200};
    const QPoint at = GetParam().corner;
    QByteArray info, data;
    put16(info, 2);
    info += opaqueLayerAt(at.x(), at.y(), 8, white, data);
    info += opaqueLayerAt(2, 2, 4, blue, data);
    const QString psd = dir.filePath(QStringLiteral("moved.psd"));
    {
        QFile out(psd);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_GT(out.write(psdtest::rgbFileWithLayers(8, info + data, char(0x80))), 0);
    }
    openFile(psd);
    const QImage written = savedFlat();
    ASSERT_EQ(written.size(), QSize(8, 8));
    QImage expected(8, 8, QImage::Format_ARGB32_Premultiplied);
    expected.fill(Qt::transparent);
    {
        QPainter p(&expected);
        p.fillRect(QRect(at, QSize(8, 8)), QColor(white[0], white[1], white[2]));
        p.fillRect(QRect(2, 2, 4, 4), QColor(blue[0], blue[1], blue[2]));
    }
    EXPECT_LE(largestDifference(written, expected), 2);
}

INSTANTIATE_TEST_SUITE_P(Corners, LayeredOpenOffCanvas,
                         ::testing::Values(OffCanvasCase{"Left", {-4, 0}}, OffCanvasCase{"Above", {0, -4}},
                                           OffCanvasCase{"LeftAndAbove", {-4, -4}},
                                           OffCanvasCase{"Right", {4, 0}}, OffCanvasCase{"Below", {0, 4}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A group with a mask over one fill layer, the group selected (the picture went, a transparent
// layer stood in the group's place); one fill layer alone at the top.
INSTANTIATE_TEST_SUITE_P(Files, LayeredOpen,
                         ::testing::Values("vector-mask3.psd", "layers/solid-color-fill.psd"));
