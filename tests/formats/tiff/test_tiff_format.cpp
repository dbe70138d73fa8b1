// The TIFF format through the format manager as the editor uses it: a 16-bit CMYK Deflate file
// opens with its size, depth and colour model, an edited copy saved as TIFF LZW keeps all three
// and every sample, the manager finds the format by suffix and by content, and metadata reads as
// exiftool reads it and is written back so that exiftool reads the same.
#include "formats/format_env.h"
#include "formats/format_test_support.h"
#include "formats/tiff/tiff_oracle.h"

#include "formats/framework/BandTransfer.h"
#include "formats/framework/TagsFileStruct.h"
#include "formats/manager/FileFormatManager.h"
#include "formats/tiff/FileFormatTIFF.h"
#include "formats/tiff/FileSaveOptionsTIFF.h"
#include "storage/ChannelId.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <tuple>

using namespace Orvex::DataStorage;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;

namespace {

formattest::Environment* const g_env = formattest::Environment::Install();

QJsonObject exiftool(const QString& path)
{
    const formattest::ToolRun r = formattest::runTool("exiftool", {"-j", "-n", "-G1", "-s", "-a", path});
    return QJsonDocument::fromJson(r.out).array().at(0).toObject();
}

QByteArray exiftoolBinary(const QString& tag, const QString& path)
{
    return formattest::runTool("exiftool", {"-b", "-" + tag, path}).out;
}

bool save(const QString& path, const PixelPlane& plane, const MetaData::ptr_t& metadata, bool keepExif = true)
{
    FileFormatManager manager;
    SaveOptionsPtr options = manager.PrepareSave(path, plane, metadata, QString());
    if (!options)
        return false;
    OptionsAs<FileSaveOptionsTIFF>(options)->SetUseExif(keepExif);
    return manager.Save(options, nullptr);
}

// Made once and never destroyed, as the page tests of the manager make theirs.
QApplication& app()
{
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

const char* const kMetadataFile = "tiff/made/rgb8-metadata-exif-iptc-xmp.tif";

}  // namespace

TEST(TiffFormat, CmykDeflateOpensEditsAndSavesAsLzwKeepingSizeDepthAndModel)
{
    const formattest::Loaded loaded = formattest::loadThroughManager(formattest::testdata("tiff/made/cmyk16-deflate.tif"));
    ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
    PixelPlane plane = loaded.plane;
    ASSERT_EQ(plane.width(), 96);
    ASSERT_EQ(plane.height(), 64);
    EXPECT_EQ(plane.channelMask(ChannelMasks::Color), 0x1E0u);
    EXPECT_EQ(plane.commonType(), ChannelU16);

    // an edit: a patch of the black channel set to a fixed value
    const std::vector<quint16> patch(10 * 12, quint16(40000));
    PlaneBandWriter writer(plane, PixelFormat(channelBit(ChannelIds::Black), ChannelU16));
    writer.Write(IRect(20, 30, 30, 42), patch.data(), 10 * 2);
    writer.Flush();

    QTemporaryDir dir;
    const QString path = dir.filePath("edited.tif");
    {
        FileFormatManager manager;
        SaveOptionsPtr options = manager.PrepareSave(path, plane, loaded.metadata, QString());
        ASSERT_TRUE(options);
        auto* tiff = OptionsAs<FileSaveOptionsTIFF>(options);
        ASSERT_TRUE(tiff);
        tiff->compression = 5;
        ASSERT_TRUE(manager.Save(options, nullptr)) << manager.GetLastError().toStdString();
    }
    const formattest::ToolRun info = formattest::runTool("tiffinfo", {path});
    EXPECT_TRUE(info.out.contains("Compression Scheme: LZW")) << info.out.toStdString();
    EXPECT_TRUE(info.out.contains("separated")) << info.out.toStdString();

    const formattest::Loaded again = formattest::loadThroughManager(path);
    ASSERT_TRUE(again.ok) << again.error.toStdString();
    EXPECT_EQ(again.plane.width(), 96);
    EXPECT_EQ(again.plane.height(), 64);
    EXPECT_EQ(again.plane.channelMask(ChannelMasks::Color), 0x1E0u);
    EXPECT_EQ(again.plane.commonType(), ChannelU16);
    int k = 0, kb = 0;
    EXPECT_EQ(tifftest::planeValues(plane, k), tifftest::planeValues(again.plane, kb));
}

TEST(TiffFormat, ManagerFindsTheFormatBySuffixAndContent)
{
    FileFormatManager manager;
    FileFormatBase* bySuffix = manager.FindFormat(QStringLiteral("tif"), 0, 0, true);
    ASSERT_TRUE(bySuffix);
    EXPECT_STREQ(bySuffix->GetFormatKey(), "tif");
    EXPECT_TRUE(manager.CanHandle(QStringLiteral("tiff"), 1));
    // a TIFF under another name still opens
    QTemporaryDir dir;
    const QString renamed = dir.filePath("scan.dat");
    ASSERT_TRUE(QFile::copy(formattest::testdata("tiff/made/rgb8-lzw-pred2.tif"), renamed));
    const formattest::Loaded loaded = formattest::loadThroughManager(renamed);
    EXPECT_TRUE(loaded.ok) << loaded.error.toStdString();
    EXPECT_EQ(loaded.plane.width(), 96);
}

// What exiftool finds in the file is what the reader stores.
TEST(TiffFormat, MetadataReadsAsExiftoolReadsIt)
{
    if (!formattest::haveTool("exiftool"))
        GTEST_SKIP() << "exiftool is not installed";
    const QString path = formattest::testdata(kMetadataFile);
    const formattest::Loaded loaded = formattest::loadThroughManager(path);
    ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
    const QJsonObject tool = exiftool(path);
    const struct
    {
        const char* tool;
        const char* section;
        const char* name;
    } texts[] = {{"IFD0:Make", "/TMP/IFD0", "Make"},         {"IFD0:Model", "/STD", "Model"},
                 {"IFD0:Artist", "/STD", "Author"},          {"IFD0:Copyright", "/STD", "Copyright"},
                 {"ExifIFD:ExifVersion", "/EXIF", "ExifVersion"}, {"IPTC:ObjectName", "/IPTC", "ObjectName"}};
    for (const auto& t : texts) {
        ASSERT_TRUE(tool.contains(t.tool)) << t.tool;
        QByteArray ours = loaded.value(t.section, t.name).toByteArray();
        if (ours.indexOf('\0') >= 0)
            ours.truncate(ours.indexOf('\0'));
        EXPECT_EQ(QString::fromUtf8(ours).trimmed(), tool.value(t.tool).toVariant().toString()) << t.tool;
    }
    const struct
    {
        const char* tool;
        const char* name;
    } numbers[] = {{"ExifIFD:ExposureTime", "ExposureTime"}, {"ExifIFD:FNumber", "FNumber"}, {"ExifIFD:ISO", "ISOSpeedRatings"}};
    for (const auto& n : numbers)
        EXPECT_NEAR(loaded.value("/EXIF", n.name).toDouble(), tool.value(n.tool).toDouble(), 1e-9) << n.tool;
    EXPECT_EQ(loaded.value("/EXIF", "DateTimeOriginal").toDateTime().toString("yyyy:MM:dd HH:mm:ss"),
              tool.value("ExifIFD:DateTimeOriginal").toString());
    QStringList keywords;
    for (const QVariant& v : loaded.value("/IPTC", "Keywords").toList())
        keywords << v.toString();
    EXPECT_EQ(keywords, QStringList({"alpha", "beta"}));
    EXPECT_EQ(loaded.value("XMP", "XMLPacket").toByteArray(), exiftoolBinary("XMP", path));
    EXPECT_TRUE(loaded.plane.profile());
}

// Saved and read by exiftool, every tag of the source reads the same; without EXIF kept none is
// written.
TEST(TiffFormat, WrittenMetadataReadsBackUnchangedInExiftool)
{
    if (!formattest::haveTool("exiftool"))
        GTEST_SKIP() << "exiftool is not installed";
    const QString source = formattest::testdata(kMetadataFile);
    const formattest::Loaded loaded = formattest::loadThroughManager(source);
    ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
    QTemporaryDir dir;
    const QString out = dir.filePath("meta.tif");
    ASSERT_TRUE(save(out, loaded.plane, loaded.metadata));
    const formattest::ToolRun info = formattest::runTool("tiffinfo", {out});
    EXPECT_EQ(info.exitCode, 0);
    EXPECT_TRUE(info.err.isEmpty()) << info.err.toStdString();

    const QJsonObject before = exiftool(source), after = exiftool(out);
    const char* const kept[] = {"IFD0:Make", "IFD0:Model", "IFD0:Artist", "IFD0:Copyright",
                                "ExifIFD:ExposureTime", "ExifIFD:FNumber", "ExifIFD:ISO", "ExifIFD:ExifVersion",
                                "ExifIFD:DateTimeOriginal", "ExifIFD:ColorSpace", "IPTC:ObjectName", "IPTC:Keywords",
                                "IPTC:ApplicationRecordVersion", "XMP-dc:Title", "XMP-xmp:Rating",
                                "ICC-header:ColorSpaceData", "ICC_Profile:ProfileDescription"};
    for (const char* key : kept) {
        ASSERT_TRUE(before.contains(key)) << key;
        EXPECT_EQ(after.value(key), before.value(key)) << key;
    }
    EXPECT_EQ(exiftoolBinary("XMP", out), exiftoolBinary("XMP", source));
    EXPECT_TRUE(after.value("IFD0:Software").toString().size() > 0);

    const QString bare = dir.filePath("bare.tif");
    ASSERT_TRUE(save(bare, loaded.plane, loaded.metadata, false));
    const QJsonObject none = exiftool(bare);
    for (const char* key : {"IFD0:Make", "ExifIFD:ExposureTime", "IPTC:ObjectName", "XMP-dc:Title"})
        EXPECT_FALSE(none.contains(key)) << key;
    g_env->formatSettings.setValue("FileOptions/TIFF/UsedExif", true);
}

// Every page and reduced copy is listed with the size tiffinfo gives it; a thumbnail comes from
// the smallest of them that covers its side.
TEST(TiffFormat, PagesAndReducedCopiesAreListedAndServeThumbnails)
{
    const struct
    {
        const char* file;
        QList<QSize> sizes;  // pages by page number, then reduced copies, larger first
    } cases[] = {
        {"tiff/made/multipage-3.tif", {QSize(96, 64), QSize(97, 65), QSize(96, 64)}},
        {"tiff/libtiffpic/dscf0013.tif", {QSize(640, 480), QSize(160, 120)}},
        {"tiff/libtiffpic/jello.tif", {QSize(256, 192)}},
        {"tiff/made/rgb8-lzw-pred2.tif", {QSize(96, 64)}},
    };
    FileFormatTIFF format;
    for (const auto& c : cases) {
        QFile file(formattest::testdata(c.file));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(format.GetThumbnailSizes(&file), c.sizes) << c.file;
    }
    // (side asked, thumbnail size): page 1 is the only image that covers 97
    const struct
    {
        int side;
        QSize size;
    } thumbs[] = {{97, QSize(97, 65)}, {200, QSize(97, 65)}, {48, QSize(48, 32)}};
    for (const auto& t : thumbs) {
        QFile file(formattest::testdata("tiff/made/multipage-3.tif"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QImage image;
        ASSERT_TRUE(format.LoadThumbnail(&file, &image, t.side, nullptr)) << t.side;
        EXPECT_EQ(image.size(), t.size) << t.side;
    }
    // the page-1 thumbnail is that of page 1 alone, as tiffcp copies it out
    QTemporaryDir dir;
    const QString single = dir.filePath("page1.tif");
    ASSERT_EQ(formattest::runTool("tiffcp", {formattest::testdata("tiff/made/multipage-3.tif") + ",1", single}).exitCode, 0);
    QImage fromPages, alone;
    QFile pages(formattest::testdata("tiff/made/multipage-3.tif")), one(single);
    ASSERT_TRUE(pages.open(QIODevice::ReadOnly) && one.open(QIODevice::ReadOnly));
    ASSERT_TRUE(format.LoadThumbnail(&pages, &fromPages, 97, nullptr));
    ASSERT_TRUE(format.LoadThumbnail(&one, &alone, 97, nullptr));
    EXPECT_EQ(fromPages, alone);
}

namespace {

// (directory offset, width, height) of every sized directory tiffinfo prints, SubIFD chains and
// all, and of every sized image the catalogue lists.
using SizedDirectories = std::set<std::tuple<qint64, int, int>>;

SizedDirectories tiffinfoDirectories(const QString& path)
{
    const QString out = QString::fromLatin1(formattest::runTool(QStringLiteral("tiffinfo"), {path}).out);
    const QRegularExpression dir(QStringLiteral("^TIFF Directory at offset 0x[0-9a-f]+ \\((\\d+)\\)"));
    const QRegularExpression size(QStringLiteral("Image Width: (\\d+) Image Length: (\\d+)"));
    SizedDirectories found;
    qint64 offset = -1;  // of the directory whose lines are being read
    for (const QString& line : out.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch d = dir.match(line);
        if (d.hasMatch()) {
            offset = d.captured(1).toLongLong();
            continue;
        }
        const QRegularExpressionMatch m = size.match(line);
        if (m.hasMatch() && offset >= 0) {
            found.insert({offset, m.captured(1).toInt(), m.captured(2).toInt()});
            offset = -1;
        }
    }
    return found;
}

SizedDirectories catalogued(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    TagsFileStruct tags(&file, BaseReadWrite::LittleEndianMark);
    const ContainerNode::ptr_t root = ContainerNode::Create("");
    tags.ReadDirectory(root);
    SizedDirectories found;
    for (const EmbeddedImage& r : tags.ListEmbeddedImages(root, [](BaseReadWrite&, quint32) { return QSize(); }))
        if (r.width > 0)
            found.insert({r.offset, r.width, r.height});
    return found;
}

// The suite's RGB file saved with the options, as tiffinfo describes the result.
formattest::ToolRun savedSuiteFileInfo(FileFormatBase& format, const SaveOptionsPtr& options)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("saved.tif");
    QFile file(path);
    const formattest::Loaded source = formattest::loadThroughManager(formattest::testdata("tiff/made/rgb8-lzw-pred2.tif"));
    const bool saved = file.open(QIODevice::ReadWrite | QIODevice::Truncate) && source.ok && [&] {
        options->plane = source.plane;
        options->device = &file;
        return format.Save(options, nullptr);
    }();
    file.close();
    options->device = nullptr;  // the file goes with this call
    EXPECT_TRUE(saved) << path.toStdString();
    return formattest::runTool("tiffinfo", {path});
}

}  // namespace

// Each directory of a SubIFD chain is an image of its own: the catalogue holds every directory
// tiffinfo walks, with the size tiffinfo gives it.
TEST(TiffFormat, EveryDirectoryTiffinfoWalksIsCataloguedWithItsSize)
{
    ASSERT_TRUE(formattest::haveTool(QStringLiteral("tiffinfo")));
    for (const char* name : {"libtiff-test/tiff_with_subifd_chain.tif", "libtiff-test/test_ifd_loop_subifd.tif",
                             "libtiff-test/test_two_ifds.tif", "made/multipage-3.tif", "libtiffpic/dscf0013.tif"}) {
        const QString path = formattest::testdata(QStringLiteral("tiff/") + name);
        const SizedDirectories expected = tiffinfoDirectories(path);
        EXPECT_FALSE(expected.empty()) << name;
        EXPECT_EQ(catalogued(path), expected) << name;
    }
}

// The options page edits the very options the save takes: compression, predictor (only where the
// compression carries one), tiles and planar samples; and a save with them writes that layout.
TEST(TiffFormat, TheOptionsPageSetsCompressionAndLayout)
{
    app();
    FileFormatManager manager;
    FileFormatBase* format = manager.FindFormat(QStringLiteral("tif"), FileFormatManager::ModeSave, 16, true);
    ASSERT_TRUE(format);
    g_env->formatSettings.clear();
    SaveOptionsPtr options = format->CreateSaveOptionsPage(2, -1, ISize(16, 16), Feature::Transparency, 0, QString());
    auto* tiff = OptionsAs<FileSaveOptionsTIFF>(options);
    ASSERT_TRUE(tiff && options->page);
    QWidget* page = options->page;
    EXPECT_EQ(page->objectName(), QStringLiteral("SaveOptionsTIFFClass"));
    auto* compression = page->findChild<QComboBox*>("cbCompression");
    auto* predictor = page->findChild<QCheckBox*>("chPredictor");
    auto* tiles = page->findChild<QCheckBox*>("chTiles");
    auto* planar = page->findChild<QCheckBox*>("chPlanar");
    ASSERT_TRUE(compression && predictor && tiles && planar);
    EXPECT_EQ(compression->currentData().toInt(), 5);
    EXPECT_TRUE(predictor->isEnabled());
    const struct
    {
        int scheme;
        bool predictor;
    } schemes[] = {{1, false}, {32773, false}, {8, true}, {5, true}};
    for (const auto& s : schemes) {
        compression->setCurrentIndex(compression->findData(s.scheme));
        EXPECT_EQ(tiff->compression, s.scheme);
        EXPECT_EQ(predictor->isEnabled(), s.predictor) << s.scheme;
    }
    compression->setCurrentIndex(compression->findData(8));
    EXPECT_FALSE(tiff->predictor);
    predictor->click();
    tiles->click();
    planar->click();
    EXPECT_TRUE(tiff->predictor);
    EXPECT_TRUE(tiff->tiled);
    EXPECT_TRUE(tiff->planar);

    const formattest::ToolRun info = savedSuiteFileInfo(*format, options);
    EXPECT_TRUE(info.out.contains("Compression Scheme: AdobeDeflate")) << info.out.toStdString();
    EXPECT_TRUE(info.out.contains("Tile Width:")) << info.out.toStdString();
    EXPECT_TRUE(info.out.contains("separate image planes")) << info.out.toStdString();
    EXPECT_TRUE(info.out.contains("Predictor: horizontal differencing")) << info.out.toStdString();
}

// Without a choice of the user's a save writes no predictor.
TEST(TiffFormat, ADefaultSaveWritesNoPredictor)
{
    app();
    FileFormatManager manager;
    FileFormatBase* format = manager.FindFormat(QStringLiteral("tif"), FileFormatManager::ModeSave, 16, true);
    ASSERT_TRUE(format);
    g_env->formatSettings.clear();
    SaveOptionsPtr options = format->CreateSaveOptionsPage(2, -1, ISize(16, 16), Feature::Transparency, 0, QString());
    ASSERT_TRUE(options);
    const formattest::ToolRun info = savedSuiteFileInfo(*format, options);
    EXPECT_TRUE(info.out.contains("Compression Scheme: LZW")) << info.out.toStdString();
    EXPECT_FALSE(info.out.contains("Predictor")) << info.out.toStdString();
}

// A JPEG with full EXIF (the editor's own JPEG writer adds the pixel dimensions) saved as TIFF:
// exiftool's validation finds no tag that a TIFF's EXIF directory may not hold, and the rest of
// the EXIF is kept.
TEST(TiffFormat, ExifFromAJpegHoldsNoTagNotAllowedInTiff)
{
    if (!formattest::haveTool("exiftool"))
        GTEST_SKIP() << "exiftool is not installed";
    const formattest::Loaded source =
        formattest::loadThroughManager(formattest::testdata("jpeg/made/metadata-exif-gps-iptc-xmp-thumb.jpg"));
    ASSERT_TRUE(source.ok) << source.error.toStdString();
    QTemporaryDir dir;
    const QString jpeg = dir.filePath("full.jpg"), tiff = dir.filePath("from-jpeg.tif");
    {
        FileFormatManager manager;
        SaveOptionsPtr options = manager.PrepareSave(jpeg, source.plane, source.metadata, QString());
        ASSERT_TRUE(options && manager.Save(options, nullptr));
    }
    ASSERT_TRUE(exiftool(jpeg).contains("ExifIFD:ExifImageWidth")) << "the JPEG carries the pixel dimensions";
    const formattest::Loaded loaded = formattest::loadThroughManager(jpeg);
    ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
    ASSERT_TRUE(save(tiff, loaded.plane, loaded.metadata));

    const formattest::ToolRun check = formattest::runTool("exiftool", {"-validate", "-warning", "-a", tiff});
    EXPECT_FALSE(QString::fromUtf8(check.out).contains("not allowed in TIFF")) << check.out.toStdString();
    const QJsonObject after = exiftool(tiff);
    EXPECT_FALSE(after.contains("ExifIFD:ExifImageWidth"));
    EXPECT_FALSE(after.contains("ExifIFD:ExifImageHeight"));
    for (const char* key : {"ExifIFD:ExposureTime", "ExifIFD:FNumber", "ExifIFD:ISO", "ExifIFD:DateTimeOriginal",
                            "ExifIFD:FocalLength", "GPS:GPSLatitude"})
        EXPECT_EQ(after.value(key), exiftool(jpeg).value(key)) << key;
    EXPECT_EQ(formattest::runTool("tiffinfo", {tiff}).exitCode, 0);
}

namespace {

struct ResolutionCase
{
    int unit;          // of the file: 1 none, 2 inch, 3 centimetre
    double x, y;       // of the file
    int orientation;   // of the file
    double wantX, wantY;
    int wantUnit;      // of the document and of its saved copy
};

// A 6 x 4 RGB file that tifffile writes with the case's resolution and orientation.
QString resolutionFile(const QTemporaryDir& dir, const ResolutionCase& c)
{
    const QString path = dir.filePath("source.tif");
    const QString script = QStringLiteral(
        "import sys, numpy as np, tifffile\n"
        "u, x, y, o = int(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4]), int(sys.argv[5])\n"
        "tifffile.imwrite(sys.argv[1], np.zeros((4, 6, 3), np.uint8), photometric='rgb', resolution=(x, y),\n"
        "                 resolutionunit=u, extratags=[(274, 'H', 1, o, True)])\n");
    const formattest::ToolRun run = formattest::runTool(
        "/usr/bin/python3", {"-c", script, path, QString::number(c.unit), QString::number(c.x), QString::number(c.y),
                             QString::number(c.orientation)});
    EXPECT_TRUE(run.ran && run.exitCode == 0) << run.err.toStdString();
    return path;
}

// XResolution, YResolution and ResolutionUnit of a file as tifffile reads them.
std::vector<double> resolutionTags(const QString& path)
{
    const formattest::ToolRun run = formattest::runTool(
        "/usr/bin/python3",
        {"-c",
         "import sys, tifffile\n"
         "t = tifffile.TiffFile(sys.argv[1]).pages[0].tags\n"
         "x, y = t['XResolution'].value, t['YResolution'].value\n"
         "print(x[0] / x[1], y[0] / y[1], t['ResolutionUnit'].value)\n",
         path});
    std::vector<double> values;
    for (const QByteArray& v : run.out.trimmed().split(' '))
        values.push_back(v.toDouble());
    return values;
}

}  // namespace

// The loaded image has the resolution its file gives it, turned with it by a quarter-turn
// orientation, and a saved copy keeps it. A file whose unit is "none" states only an aspect ratio
// (tifffile's default 1 x 1 among them): it has no resolution, as a PNG without a unit has none,
// and gets the default of 72 per inch, not a pixel per inch. The sizes the format reports before
// loading (image information, thumbnail sizes) are the size that loads.
TEST(TiffFormat, ResolutionIsTheFilesAsTheLoadedImageStandsAndIsSavedSo)
{
    const ResolutionCase cases[] = {
        {2, 300, 300, 1, 300, 300, 2},
        {3, 118.11, 59.055, 1, 118.11, 59.055, 3},
        {2, 72.5, 96.25, 6, 96.25, 72.5, 2},
        {3, 40, 20, 8, 20, 40, 3},
        {2, 150, 600, 3, 150, 600, 2},
        {1, 1, 1, 1, 72, 72, 2},
        {1, 2, 1, 1, 72, 72, 2},
        {1, 1, 1, 5, 72, 72, 2},
    };
    for (const ResolutionCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "unit " << c.unit << " " << c.x << " x " << c.y << " orientation "
                                        << c.orientation);
        QTemporaryDir dir;
        const QString path = resolutionFile(dir, c);
        const formattest::Loaded loaded = formattest::loadThroughManager(path);
        ASSERT_TRUE(loaded.ok) << loaded.error.toStdString();
        const bool turned = c.orientation > 4;
        EXPECT_EQ(loaded.plane.width(), turned ? 4 : 6);
        EXPECT_NEAR(loaded.value("/STD", "XResolution").toDouble(), c.wantX, 1e-3);
        EXPECT_NEAR(loaded.value("/STD", "YResolution").toDouble(), c.wantY, 1e-3);
        EXPECT_EQ(loaded.value("/STD", "ResolutionUnit").toInt(), c.wantUnit);
        EXPECT_EQ(loaded.value("/STD", "Width").toInt(), loaded.plane.width());
        EXPECT_EQ(loaded.value("/STD", "Height").toInt(), loaded.plane.height());

        FileFormatTIFF format;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        ImageInfo info;
        ASSERT_TRUE(format.GetImageInfo(&file, &info));
        EXPECT_EQ(info.width, loaded.plane.width());
        EXPECT_EQ(info.height, loaded.plane.height());
        EXPECT_EQ(format.GetThumbnailSizes(&file), QList<QSize>{QSize(loaded.plane.width(), loaded.plane.height())});
        QImage thumbnail;
        ASSERT_TRUE(format.LoadThumbnail(&file, &thumbnail, 6, nullptr));
        EXPECT_EQ(thumbnail.width() > thumbnail.height(), loaded.plane.width() > loaded.plane.height());

        const QString copy = dir.filePath("copy.tif");
        ASSERT_TRUE(save(copy, loaded.plane, loaded.metadata));
        const std::vector<double> tags = resolutionTags(copy);
        ASSERT_EQ(tags.size(), 3u);
        EXPECT_NEAR(tags[0], c.wantX, 1e-3);
        EXPECT_NEAR(tags[1], c.wantY, 1e-3);
        EXPECT_EQ(int(tags[2]), c.wantUnit);
    }
}

// Every reading slot finds the file on a device that an earlier read left anywhere: called after a
// full load on the same device, each gives what it gives on a device of its own.
TEST(TiffFormat, EachSlotReadsTheFileWhereverAnEarlierReadLeftTheDevice)
{
    const QString path = formattest::testdata("tiff/made/rgb8-metadata-exif-iptc-xmp.tif");
    const struct
    {
        const char* name;
        std::function<QString(FileFormatTIFF&, QIODevice&)> read;
    } slotsToCall[] = {
        {"LoadPlane",
         [](FileFormatTIFF& f, QIODevice& d) {
             PixelPlane plane;
             ProfilePtr profile;
             MetaData::ptr_t metadata(new MetaData());
             return f.LoadPlane(&d, plane, profile, metadata, nullptr, nullptr) ? QString::number(plane.width())
                                                                                : f.GetLastError();
         }},
        {"LoadMetaInfo",
         [](FileFormatTIFF& f, QIODevice& d) {
             MetaData::ptr_t metadata(new MetaData());
             return f.LoadMetaInfo(&d, metadata) ? metadata->GetSection("XMP") ? QStringLiteral("xmp") : QString()
                                                 : f.GetLastError();
         }},
        {"GetImageInfo",
         [](FileFormatTIFF& f, QIODevice& d) {
             ImageInfo info;
             return f.GetImageInfo(&d, &info) ? QString::number(info.height) : f.GetLastError();
         }},
        {"GetThumbnailSizes",
         [](FileFormatTIFF& f, QIODevice& d) { return QString::number(f.GetThumbnailSizes(&d).size()); }},
        {"LoadThumbnail",
         [](FileFormatTIFF& f, QIODevice& d) {
             QImage thumb;
             return f.LoadThumbnail(&d, &thumb, 32, nullptr) ? QString::number(thumb.width()) : f.GetLastError();
         }},
    };
    for (const auto& slot : slotsToCall) {
        SCOPED_TRACE(slot.name);
        FileFormatTIFF fresh;
        QFile alone(path);
        ASSERT_TRUE(alone.open(QIODevice::ReadOnly));
        const QString expected = slot.read(fresh, alone);
        EXPECT_NE(expected, QStringLiteral("Bad File Format"));

        FileFormatTIFF format;
        QFile shared(path);
        ASSERT_TRUE(shared.open(QIODevice::ReadOnly));
        ASSERT_EQ(slotsToCall[0].read(format, shared), QStringLiteral("96"));
        EXPECT_EQ(slot.read(format, shared), expected);
    }
}

// A pipe or socket cannot be walked by offset: the reader says so instead of calling the file
// something else, and no other slot gets past the check.
TEST(TiffFormat, ASequentialDeviceIsRefusedAsSequential)
{
    struct Sequential : QBuffer
    {
        bool isSequential() const override { return true; }
    };
    const QByteArray bytes = formattest::readFile(formattest::testdata("tiff/made/rgb8-lzw.tif"));
    const struct
    {
        const char* name;
        std::function<bool(FileFormatTIFF&, QIODevice&)> read;
    } slotsToCall[] = {
        {"CheckFormat", [](FileFormatTIFF& f, QIODevice& d) { return f.CheckFormat(&d); }},
        {"LoadPlane",
         [](FileFormatTIFF& f, QIODevice& d) {
             PixelPlane plane;
             ProfilePtr profile;
             MetaData::ptr_t metadata(new MetaData());
             return f.LoadPlane(&d, plane, profile, metadata, nullptr, nullptr);
         }},
        {"GetImageInfo",
         [](FileFormatTIFF& f, QIODevice& d) {
             ImageInfo info;
             return f.GetImageInfo(&d, &info);
         }},
    };
    for (const auto& slot : slotsToCall) {
        SCOPED_TRACE(slot.name);
        Sequential device;
        device.setData(bytes);
        ASSERT_TRUE(device.open(QIODevice::ReadOnly));
        FileFormatTIFF format;
        EXPECT_FALSE(slot.read(format, device));
        EXPECT_EQ(format.GetLastError(), QStringLiteral("File is sequential!"));
    }
}

// A plane of 64-bit float channels keeps a float file: TIFF holds 32-bit floats, so the samples
// are narrowed to them, not cut to eight bits.
TEST(TiffFormat, DoubleSamplesAreSavedAsFloatsAsLibtiffReadsThem)
{
    const double values[] = {0.0, 0.123456789, 0.5, 1.0 / 3.0, 0.999, 1.0};
    PixelPlane plane(0x1Cu, ChannelF64, ISize(2, 1));
    PlaneBandWriter(plane, plane.pixelFormat(0x1Cu)).Write(plane.rect(), values, int(sizeof(values)));  // one row
    QTemporaryDir dir;
    const QString out = dir.filePath("double.tif");
    ASSERT_TRUE(save(out, plane, MetaData::ptr_t(new MetaData())));
    tifftest::Reference ref;
    QString why;
    ASSERT_TRUE(tifftest::runOracle(out, ref, why)) << why.toStdString();
    EXPECT_EQ(ref.bps, 32);
    EXPECT_EQ(ref.format, 3);
    ASSERT_EQ(ref.samples.size(), std::size(values));
    for (size_t i = 0; i < std::size(values); ++i)
        EXPECT_EQ(ref.samples[i], double(float(values[i]))) << i;
}
