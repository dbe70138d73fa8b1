// The JPEG format as the editor uses it: files opened through the format manager decode as
// libjpeg-turbo's djpeg does (turned upright by their EXIF orientation), CMYK, arithmetic and
// 12-bit files decode or fail as libjpeg says, damaged files are refused, metadata reads as
// exiftool reads it, and saves come back within the quality's bound with their metadata intact.
#include "format_env.h"
#include "format_test_support.h"

#include "cmm/engine/Profile.h"
#include "formats/framework/FileSaveOptionsBase.h"
#include "formats/jpeg/FileFormatJpeg.h"
#include "formats/jpeg/FileSaveOptionsJpeg.h"
#include "formats/manager/FileFormatManager.h"
#include "storage/ChannelId.h"
#include "storage/PlaneTransfer.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <random>
#include <gtest/gtest.h>

#include <jpeglib.h>

using namespace Orvex::DataStorage;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;
using formattest::Loaded;

namespace {

formattest::Environment* const g_env = formattest::Environment::Install();

Loaded load(const QString& path, QImage* preview = nullptr)
{
    return formattest::loadThroughManager(path, preview);
}

QString jpeg(const char* name)
{
    return formattest::testdata(QStringLiteral("jpeg/") + name);
}

struct Image
{
    int width = 0, height = 0, channels = 0;
    QByteArray samples;
    quint8 at(int x, int y, int c) const { return quint8(samples[(y * width + x) * channels + c]); }
};

// djpeg's decode with its default settings (the same as libjpeg's).
Image djpeg(const QString& path)
{
    Image img;
    const formattest::ToolRun r = formattest::runTool("djpeg", {"-pnm", path});
    if (r.exitCode == 0)
        formattest::parsePnm(r.out, img.width, img.height, img.channels, img.samples);
    return img;
}

// The stored picture turned upright as EXIF orientation o says (written here from the standard).
Image upright(const Image& s, int o)
{
    if (o < 2 || o > 8)
        return s;
    Image d;
    const bool swap = o >= 5;
    d.width = swap ? s.height : s.width;
    d.height = swap ? s.width : s.height;
    d.channels = s.channels;
    d.samples.resize(s.samples.size());
    const int w = s.width, h = s.height;
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x) {
            const QPoint p = formattest::storedPixel(o, x, y, w, h);
            for (int c = 0; c < s.channels; ++c)
                d.samples[(y * d.width + x) * d.channels + c] = char(s.at(p.x(), p.y(), c));
        }
    return d;
}

QByteArray colourSamples(const PixelPlane& plane)
{
    const PixelFormat f(plane.channelMask(0x1FFEu), ChannelU8);
    QByteArray out(plane.width() * plane.height() * f.count(), 0);
    tGetData(plane, plane.rect(), out.data(), 0, f);
    return out;
}

int orientationOf(const QString& path)
{
    const formattest::ToolRun r = formattest::runTool("exiftool", {"-n", "-s3", "-Orientation", path});
    return r.out.trimmed().toInt();
}

QJsonObject exiftool(const QString& path)
{
    const formattest::ToolRun r = formattest::runTool("exiftool", {"-j", "-n", "-G1", "-s", "-a", path});
    return QJsonDocument::fromJson(r.out).array().at(0).toObject();
}

QVariant value(const MetaData::ptr_t& md, const char* section, const char* name)
{
    const MetaDataSection::ptr_t& s = md->GetSection(section);
    return s ? s->GetValue(name) : QVariant();
}

// What exiftool reports, as the metadata names and values the readers store: (exiftool key,
// section, name, how the value compares).
enum class As { Text, Number, DateTime, Degrees, Version, List };
struct Mapping
{
    const char* tool;
    const char* section;
    const char* name;
    As as;
};
const Mapping kMappings[] = {
    {"IFD0:Make", "/TMP/IFD0", "Make", As::Text},
    {"IFD0:Model", "/TMP/IFD0", "Model", As::Text},
    {"IFD0:Artist", "/TMP/IFD0", "Artist", As::Text},
    {"IFD0:Copyright", "/TMP/IFD0", "Copyright", As::Text},
    {"IFD0:XResolution", "/TMP/IFD0", "XResolution", As::Number},
    {"IFD0:ResolutionUnit", "/TMP/IFD0", "ResolutionUnit", As::Number},
    {"ExifIFD:ExposureTime", "/EXIF", "ExposureTime", As::Number},
    {"ExifIFD:FNumber", "/EXIF", "FNumber", As::Number},
    {"ExifIFD:ISO", "/EXIF", "ISOSpeedRatings", As::Number},
    {"ExifIFD:ExifVersion", "/EXIF", "ExifVersion", As::Text},
    {"ExifIFD:DateTimeOriginal", "/EXIF", "DateTimeOriginal", As::DateTime},
    {"ExifIFD:FocalLength", "/EXIF", "FocalLength", As::Number},
    {"ExifIFD:ColorSpace", "/EXIF", "ColorSpace", As::Number},
    {"GPS:GPSVersionID", "/GPS", "GPSVersionID", As::Version},
    {"GPS:GPSLatitudeRef", "/GPS", "GPSLatitudeRef", As::Text},
    {"GPS:GPSLatitude", "/GPS", "GPSLatitude", As::Degrees},
    {"GPS:GPSLongitudeRef", "/GPS", "GPSLongitudeRef", As::Text},
    {"GPS:GPSLongitude", "/GPS", "GPSLongitude", As::Degrees},
    {"IPTC:ObjectName", "/IPTC", "ObjectName", As::Text},
    {"IPTC:Keywords", "/IPTC", "Keywords", As::List},
    {"IPTC:By-line", "/IPTC", "Creator", As::Text},
    {"IPTC:Caption-Abstract", "/IPTC", "Caption", As::Text},
    {"IPTC:ApplicationRecordVersion", "/IPTC", "RecordVersion", As::Number},
};

QString textOf(const QVariant& v)
{
    if (v.type() == QVariant::ByteArray) {
        QByteArray b = v.toByteArray();
        const int zero = b.indexOf('\0');
        return QString::fromUtf8(zero < 0 ? b : b.left(zero)).trimmed();
    }
    return v.toString().trimmed();
}

// Every mapped tag exiftool finds must be there with the same value; returns the count compared.
int compareWithExiftool(const QString& path, const MetaData::ptr_t& md, const char* label)
{
    const QJsonObject tool = exiftool(path);
    int compared = 0;
    for (const Mapping& m : kMappings) {
        if (!tool.contains(m.tool))
            continue;
        const QJsonValue expected = tool.value(m.tool);
        const QVariant ours = value(md, m.section, m.name);
        EXPECT_TRUE(ours.isValid()) << label << ": " << m.tool;
        switch (m.as) {
        case As::Text: EXPECT_EQ(textOf(ours), expected.toVariant().toString()) << label << ": " << m.tool; break;
        case As::Number:
            EXPECT_NEAR(ours.toDouble(), expected.toDouble(), 1e-6 * std::max(1.0, std::fabs(expected.toDouble())))
                << label << ": " << m.tool;
            break;
        case As::DateTime:
            EXPECT_EQ(ours.toDateTime().toString("yyyy:MM:dd HH:mm:ss"), expected.toString()) << label << ": " << m.tool;
            break;
        case As::Degrees: {
            const QVariantList dms = ours.toList();
            EXPECT_EQ(dms.size(), 3) << label << ": " << m.tool;
            if (dms.size() != 3)
                break;
            const double deg = dms[0].toDouble() + dms[1].toDouble() / 60 + dms[2].toDouble() / 3600;
            EXPECT_NEAR(deg, expected.toDouble(), 1e-4) << label << ": " << m.tool;
            break;
        }
        case As::Version:
            EXPECT_EQ(QString(ours.toByteArray()).replace('.', ' '), expected.toString()) << label << ": " << m.tool;
            break;
        case As::List: {
            QStringList a;
            for (const QVariant& v : ours.toList())
                a << v.toString();
            QStringList b;
            for (const QJsonValue& v : expected.toArray())
                b << v.toVariant().toString();
            EXPECT_EQ(a, b) << label << ": " << m.tool;
            break;
        }
        }
        ++compared;
    }
    return compared;
}

PixelPlane smoothPlane(unsigned mask, int w, int h)
{
    PixelPlane plane(mask, ChannelU8, ISize(w, h));
    const PixelFormat f(mask, ChannelU8);
    const int k = f.count();
    std::vector<quint8> v(size_t(w) * size_t(h) * size_t(k));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < k; ++c)
                v[(size_t(y) * w + x) * k + c] = quint8(128 + 100 * std::sin((x + 3 * c) * 0.07) * std::cos(y * 0.05));
    tSetData(plane, plane.rect(), v.data(), 0, f);
    return plane;
}

bool save(const QString& path, const PixelPlane& plane, const MetaData::ptr_t& md,
          const std::function<void(FileSaveOptionsJpeg&)>& adjust = {})
{
    FileFormatManager manager;
    SaveOptionsPtr options = manager.PrepareSave(path, plane, md, QString());
    if (!options)
        return false;
    if (adjust)
        adjust(*OptionsAs<FileSaveOptionsJpeg>(options));
    return manager.Save(options, nullptr);
}

// A small picture saved by us at path, then tagged in place by exiftool with args; empty when
// both worked, else what failed.
QString savedAndTagged(const QString& path, const QStringList& args)
{
    if (!save(path, smoothPlane(0x1Cu, 64, 48), MetaData::ptr_t()))
        return "save failed";
    const formattest::ToolRun tag =
        formattest::runTool("exiftool", QStringList("-overwrite_original") + args + QStringList(path));
    return tag.exitCode == 0 ? QString() : QString::fromUtf8(tag.err);
}

double meanAbsDiff(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size() || a.isEmpty())
        return 1e9;
    double sum = 0;
    for (int i = 0; i < a.size(); ++i)
        sum += std::abs(int(quint8(a[i])) - int(quint8(b[i])));
    return sum / a.size();
}

}  // namespace

TEST(JpegFormat, EveryFileDecodesAsDjpegDoesAndStandsUpright)
{
    if (!formattest::haveTool("djpeg") || !formattest::haveTool("exiftool"))
        GTEST_SKIP() << "djpeg or exiftool is not installed";
    int files = 0;
    for (const QString& path : formattest::testFiles("jpeg", {"*.jpg"})) {
        const QString name = QFileInfo(path).fileName();
        if (name.startsWith("bad-") || name == "monkey12.jpg" || name.startsWith("cmyk"))
            continue;
        const std::string n = name.toStdString();
        QImage preview;
        const Loaded r = load(path, &preview);
        ASSERT_TRUE(r.ok) << n << ": " << r.error.toStdString();
        EXPECT_FALSE(preview.isNull()) << n;
        const Image expected = upright(djpeg(path), orientationOf(path));
        ASSERT_EQ(r.plane.width(), expected.width) << n;
        ASSERT_EQ(r.plane.height(), expected.height) << n;
        EXPECT_TRUE(colourSamples(r.plane) == expected.samples) << n;
        EXPECT_TRUE(IsOpaqueAlpha(r.plane.channel(ChannelIds::Alpha))) << n;
        ++files;
    }
    EXPECT_GE(files, 40);
}

TEST(JpegFormat, TheOrientationSetShowsOnePicture)
{
    // Landscape_0 .. 8 hold the same picture stored in the eight orientations.
    const Loaded reference = load(jpeg("exif-orientation/Landscape_1.jpg"));
    ASSERT_TRUE(reference.ok);
    for (int i = 0; i <= 8; ++i) {
        const Loaded r = load(jpeg(qPrintable(QStringLiteral("exif-orientation/Landscape_%1.jpg").arg(i))));
        ASSERT_TRUE(r.ok) << i;
        ASSERT_EQ(r.plane.size(), reference.plane.size()) << i;
        EXPECT_LT(meanAbsDiff(colourSamples(r.plane), colourSamples(reference.plane)), 4.0) << i;
    }
    for (int i = 1; i <= 8; ++i) {
        const Loaded r = load(jpeg(qPrintable(QStringLiteral("made/exif-orientation-%1.jpg").arg(i))));
        ASSERT_TRUE(r.ok) << i;
        EXPECT_EQ(r.plane.size(), ISize(96, 64)) << i;
        FileFormatJpeg format;
        QFile f(jpeg(qPrintable(QStringLiteral("made/exif-orientation-%1.jpg").arg(i))));
        ImageInfo info;
        ASSERT_TRUE(format.GetImageInfo(&f, &info));
        EXPECT_EQ(info.width, 96) << i;
    }
}

TEST(JpegFormat, CmykArithmeticAndTwelveBitFiles)
{
    // CMYK (Adobe, inverted in the file): djpeg's RGB is round(c * k / 255) of the stored values.
    for (const char* name : {"made/cmyk-app14.jpg", "made/cmyk-app14-icc-fogra39-multichunk.jpg"}) {
        const Loaded r = load(jpeg(name));
        ASSERT_TRUE(r.ok) << name << r.error.toStdString();
        ASSERT_TRUE(r.plane.hasChannel(ChannelIds::Black)) << name;
        const QByteArray cmyk = colourSamples(r.plane);
        const Image rgb = djpeg(jpeg(name));
        if (rgb.samples.isEmpty())
            continue;
        ASSERT_EQ(rgb.width * rgb.height * 4, cmyk.size()) << name;
        for (int p = 0; p < rgb.width * rgb.height; ++p) {
            const int k = 255 - quint8(cmyk[p * 4 + 3]);
            for (int c = 0; c < 3; ++c) {
                const int stored = 255 - quint8(cmyk[p * 4 + c]);
                ASSERT_EQ(int(quint8(rgb.samples[p * 3 + c])), int(double(stored) * k / 255.0 + 0.5)) << name << " " << p;
            }
        }
    }
    // The FOGRA39 profile spans three APP2 chunks.
    const Loaded fogra = load(jpeg("made/cmyk-app14-icc-fogra39-multichunk.jpg"));
    ASSERT_TRUE(fogra.plane.profile());
    EXPECT_TRUE(fogra.plane.profile()->description().contains("FOGRA39", Qt::CaseInsensitive))
        << fogra.plane.profile()->description().toStdString();
    // Arithmetic coding decodes (compared with djpeg above); 12-bit samples are libjpeg's refusal.
    const Loaded twelve = load(jpeg("libjpeg-turbo/monkey12.jpg"));
    EXPECT_FALSE(twelve.ok);
    EXPECT_TRUE(twelve.error.contains("precision")) << twelve.error.toStdString();
}

TEST(JpegFormat, DamagedFilesAreRefusedOrDecodedAsFarAsTheyGo)
{
    struct Case
    {
        const char* name;
        bool loads;
    };
    // Files that end early decode as far as the data goes (libjpeg completes them); headers that
    // cannot be are refused.
    for (const Case& c : {Case{"bad-garbage-after-eoi.jpg", true}, Case{"bad-no-eoi.jpg", true},
                          Case{"bad-truncated-mid-scan.jpg", true}, Case{"bad-progressive-truncated.jpg", true},
                          Case{"bad-sof-zero-size.jpg", false}, Case{"bad-soi-app0-only.jpg", false},
                          Case{"bad-segment-length.jpg", false}, Case{"bad-corrupt-entropy-data.jpg", true}}) {
        const Loaded r = load(jpeg(qPrintable(QStringLiteral("made/") + c.name)));
        EXPECT_EQ(r.ok, c.loads) << c.name << ": " << r.error.toStdString();
        if (!r.ok) {
            EXPECT_FALSE(r.error.isEmpty()) << c.name;
        }
    }
    // A PNG and an empty file are no JPEG.
    FileFormatJpeg format;
    QBuffer empty;
    EXPECT_FALSE(format.CheckFormat(&empty));
    EXPECT_EQ(format.GetLastError(), "Bad File Format");
    QFile png(formattest::testdata("png/pngsuite/basn2c08.png"));
    EXPECT_FALSE(format.CheckFormat(&png));
    EXPECT_EQ(format.GetLastError(), "Bad File Format");
}

// A file whose coded data stops before the image does loads as far as the data goes and says so
// with the hint "Incomplete", whether it simply ends or a cut-short file got an end-of-image
// marker put behind it. djpeg's warning of a premature end is the oracle.
TEST(JpegFormat, DataThatEndsEarlyIsMarkedIncompleteWhereDjpegWarns)
{
    ASSERT_TRUE(formattest::haveTool("djpeg")) << "run scripts/install-deps";
    QTemporaryDir dir;
    int warned = 0;
    for (const char* name : {"baseline-420-q90.jpg", "progressive.jpg", "restart-every-mcu-row.jpg", "greyscale.jpg",
                             "arithmetic.jpg"}) {
        const QByteArray whole = formattest::readFile(jpeg(qPrintable(QStringLiteral("made/") + name)));
        const QByteArray cut = whole.left(whole.size() * 3 / 5);
        const struct
        {
            const char* what;
            QByteArray bytes;
        } variants[] = {{"whole", whole}, {"cut", cut}, {"cut, then an end of image", cut + "\xFF\xD9"}};
        for (const auto& v : variants) {
            SCOPED_TRACE(std::string(name) + ", " + v.what);
            const QString path = dir.filePath(QStringLiteral("variant.jpg"));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(v.bytes);
            file.close();
            const formattest::ToolRun oracle = formattest::runTool("djpeg", {"-pnm", path});
            ASSERT_TRUE(oracle.exitCode == 0 || oracle.exitCode == 2) << oracle.err.constData();  // 2: warnings
            const bool premature = oracle.err.contains("remature end");
            warned += premature;
            const Loaded r = load(path);
            ASSERT_TRUE(r.ok) << r.error.toStdString();
            EXPECT_EQ(r.value("/TMP/FileHints", "Incomplete").toBool(), premature) << oracle.err.constData();
        }
    }
    EXPECT_GE(warned, 8);  // both cut forms of the Huffman files at least
}

// A progressive file whose last scan is repeated: every scan may pass over the whole picture, so
// past a bound the file is refused instead of keeping the load busy (a 125 KB file of 2000 repeats
// over 4000 x 4000 pixels took 20 seconds). djpeg -maxscans 500 is the oracle at the bound.
TEST(JpegFormat, FilesOfMoreScansThanTheBoundAreRefusedAsDjpegRefusesThem)
{
    ASSERT_TRUE(formattest::haveTool("djpeg")) << "run scripts/install-deps";
    const QByteArray original = formattest::readFile(jpeg("made/progressive.jpg"));
    ASSERT_TRUE(original.endsWith("\xFF\xD9"));
    const int lastScan = original.lastIndexOf("\xFF\xDA");  // entropy data stuffs every 0xFF
    int scans = 0;
    for (int at = original.indexOf("\xFF\xDA"); at >= 0; at = original.indexOf("\xFF\xDA", at + 2))
        ++scans;
    ASSERT_GT(scans, 1);
    const QByteArray repeated = original.mid(lastScan, original.size() - 2 - lastScan);
    QTemporaryDir dir;
    for (const int total : {scans, 200, 500, 501, 2000}) {
        SCOPED_TRACE(total);
        QByteArray bytes = original.left(original.size() - 2);
        for (int k = scans; k < total; ++k)
            bytes += repeated;
        bytes += "\xFF\xD9";
        const QString path = dir.filePath(QStringLiteral("scans.jpg"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        const formattest::ToolRun oracle = formattest::runTool("djpeg", {"-maxscans", "500", "-pnm", path});
        ASSERT_TRUE(oracle.ran);
        const bool accepted = oracle.exitCode != 1;  // 2: warnings (the repeated scans)
        EXPECT_EQ(accepted, total <= 500) << oracle.err.constData();
        const Loaded r = load(path);
        EXPECT_EQ(r.ok, accepted) << r.error.toStdString();
        if (!accepted) {
            EXPECT_EQ(r.error, "Damaged file!");
        }
    }
}

TEST(JpegFormat, MetadataReadsAsExiftoolReadsIt)
{
    if (!formattest::haveTool("exiftool"))
        GTEST_SKIP() << "exiftool is not installed";
    int compared = 0;
    for (const QString& path : formattest::testFiles("jpeg", {"*.jpg"})) {
        if (QFileInfo(path).fileName().startsWith("bad-") || QFileInfo(path).fileName() == "monkey12.jpg")
            continue;
        const Loaded r = load(path);
        ASSERT_TRUE(r.ok) << path.toStdString();
        compared += compareWithExiftool(path, r.metadata, qPrintable(QFileInfo(path).fileName()));
    }
    EXPECT_GE(compared, 40);
    // The XMP packet is the file's own bytes.
    const QString full = jpeg("made/metadata-exif-gps-iptc-xmp-thumb.jpg");
    const Loaded r = load(full);
    const formattest::ToolRun xmp = formattest::runTool("exiftool", {"-b", "-XMP", full});
    EXPECT_EQ(value(r.metadata, "/XMP", "XMLPacket").toByteArray(), xmp.out);
    // Comments, resolution and the file hints.
    const Loaded comment = load(jpeg("made/comment-com-marker.jpg"));
    EXPECT_FALSE(value(comment.metadata, "/TMP/TEXT", "0").toString().isEmpty());
    const Loaded dpi = load(jpeg("made/jfif-300dpi.jpg"));
    EXPECT_DOUBLE_EQ(value(dpi.metadata, "/STD", "XResolution").toDouble(), 300.0);
    EXPECT_EQ(value(dpi.metadata, "/STD", "ResolutionUnit").toUInt(), 2u);
    EXPECT_EQ(value(dpi.metadata, "/TMP/FileHints", "FileFormat").toString(), "JPEG");
    EXPECT_EQ(value(dpi.metadata, "/TMP/FileHints", "MissingProfile").toBool(), true);
    EXPECT_FALSE(value(load(jpeg("made/rgb-icc-srgb-v4.jpg")).metadata, "/TMP/FileHints", "MissingProfile").isValid());
}

TEST(JpegFormat, EveryCommentOfAFileOfManyReachesTheMetadataInItsOrder)
{
    // Thousands of comment markers after the start of image: each is a metadata entry of its
    // own, and exiftool sees the same markers in the file.
    QByteArray bytes = formattest::readFile(jpeg("made/baseline-420-odd-97x65.jpg"));
    ASSERT_TRUE(bytes.startsWith("\xFF\xD8"));
    constexpr int count = 5000;
    QByteArray markers;
    for (int i = 0; i < count; ++i) {
        const QByteArray text = "note " + QByteArray::number(i);
        markers += "\xFF\xFE";
        markers += char((text.size() + 2) >> 8);
        markers += char((text.size() + 2) & 0xFF);
        markers += text;
    }
    bytes.insert(2, markers);
    QTemporaryDir dir;
    const QString path = dir.filePath("many-comments.jpg");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();
    const Loaded r = load(path);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const MetaDataSection::ptr_t& text = r.metadata->GetSection("/TMP/TEXT");
    ASSERT_TRUE(text);
    ASSERT_EQ(text->entries().size(), size_t(count));
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(text->entries()[size_t(i)].name, QByteArray::number(i));
        ASSERT_EQ(text->entries()[size_t(i)].value.toString(), QString("note %1").arg(i));
    }
    if (formattest::haveTool("exiftool")) {
        const formattest::ToolRun all = formattest::runTool("exiftool", {"-a", "-s3", "-Comment", path});
        const QList<QByteArray> lines = all.out.trimmed().split('\n');
        ASSERT_EQ(lines.size(), count);
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(QString::fromLatin1(lines[i].trimmed()), text->entries()[size_t(i)].value.toString());
    }
}

TEST(JpegFormat, ThumbnailsPreviewsAndImageInformation)
{
    FileFormatJpeg format;
    QFile full(jpeg("made/metadata-exif-gps-iptc-xmp-thumb.jpg"));
    const QList<QSize> sizes = format.GetThumbnailSizes(&full);
    ASSERT_EQ(sizes.size(), 2);
    EXPECT_EQ(sizes[0], QSize(96, 64));
    QImage thumb;
    ASSERT_TRUE(format.LoadThumbnail(&full, &thumb, 40, nullptr));
    EXPECT_EQ(std::max(thumb.width(), thumb.height()), 40);
    QFile big(jpeg("exif-orientation/Landscape_6.jpg"));
    ImageInfo info;
    ASSERT_TRUE(format.GetImageInfo(&big, &info));
    // Stored 1200 x 1800 and turned by its orientation.
    EXPECT_EQ(info.width, 1800);
    EXPECT_EQ(info.height, 1200);
    EXPECT_EQ(info.channelCount, 3);
    QFile cmyk(jpeg("made/cmyk-app14.jpg"));
    ASSERT_TRUE(format.GetImageInfo(&cmyk, &info));
    EXPECT_EQ(info.channelCount, 4);
    EXPECT_EQ(info.colorModel, 3);
    EXPECT_EQ(format.GetNearestChannels(0x2002u), 0x2u);
    EXPECT_EQ(format.GetNearestChannels(0x201Cu), 0x1Cu);
    EXPECT_EQ(format.GetNearestChannels(0xE00u), 0x1Cu);
}

// The size the image information reports is the size the load delivers, for every value an
// EXIF orientation field can hold: 5 to 8 turn the picture a quarter, and values that name no
// orientation leave it as stored.
TEST(JpegFormat, ImageInformationGivesTheLoadedSizeForEveryOrientationValue)
{
    const QByteArray original = formattest::readFile(jpeg("made/exif-orientation-6.jpg"));
    const int entry = original.indexOf(QByteArray("\x01\x12\x00\x03\x00\x00\x00\x01", 8));  // big endian
    ASSERT_GT(entry, 0);
    QTemporaryDir dir;
    for (const quint16 orientation : {0, 1, 4, 5, 6, 8, 9, 300, 65535}) {
        SCOPED_TRACE(orientation);
        QByteArray bytes = original;
        bytes[entry + 8] = char(orientation >> 8);
        bytes[entry + 9] = char(orientation & 0xFF);
        const QString path = dir.filePath(QStringLiteral("o.jpg"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        const bool quarter = orientation >= 5 && orientation <= 8;
        const QSize expected = quarter ? QSize(96, 64) : QSize(64, 96);  // stored 64 x 96
        FileFormatJpeg format;
        ImageInfo info;
        ASSERT_TRUE(format.GetImageInfo(&file, &info));
        EXPECT_EQ(QSize(info.width, info.height), expected);
        const Loaded r = load(path);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(QSize(r.plane.width(), r.plane.height()), expected);
    }
}

TEST(JpegFormat, ACameraNamedOnlyInTheFirstDirectoryKeepsItsNameOnSave)
{
    if (!formattest::haveTool("exiftool"))
        GTEST_SKIP() << "exiftool is not installed";
    QTemporaryDir dir;
    const QString source = dir.filePath("ifd0-only.jpg");
    // What `exiftool -Make=X` and Pillow write: an EXIF block with IFD0 and nothing below it.
    ASSERT_EQ(savedAndTagged(source, {"-all=", "-IFD0:Make=LensMaker", "-IFD0:Model=Model 7"}), "");
    ASSERT_FALSE(exiftool(source).contains("ExifIFD:ExifVersion"));
    const Loaded loaded = load(source);
    ASSERT_TRUE(loaded.ok);
    const QString out = dir.filePath("saved.jpg");
    ASSERT_TRUE(save(out, loaded.plane, loaded.metadata));
    const QJsonObject tool = exiftool(out);
    EXPECT_EQ(tool.value("IFD0:Make").toString(), "LensMaker");
    EXPECT_EQ(tool.value("IFD0:Model").toString(), "Model 7");
}

// An XMP packet over 64 KB is split by exiftool into the main packet and extension markers: the
// main packet is the one read and it comes back byte for byte; the extension markers are not it.
TEST(JpegFormat, TheMainXmpPacketOfAnExtendedXmpFileComesBackExactly)
{
    if (!formattest::haveTool("exiftool"))
        GTEST_SKIP() << "exiftool is not installed";
    QTemporaryDir dir;
    QFile text(dir.filePath("description.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    for (int i = 0; i < 13000; ++i)
        text.write(QByteArray::number(i * 7919 % 100003).append(' '));
    text.close();
    const QString source = dir.filePath("extended.jpg");
    ASSERT_EQ(savedAndTagged(source, {"-XMP-dc:Title=Main packet", "-XMP-dc:Description<=" + text.fileName()}), "");
    ASSERT_TRUE(exiftool(source).contains("XMP-xmpNote:HasExtendedXMP"));
    const QByteArray mainPacket = formattest::runTool("exiftool", {"-b", "-XMP", source}).out;
    ASSERT_GT(mainPacket.size(), 100);
    ASSERT_LT(mainPacket.size(), 65503);
    const Loaded loaded = load(source);
    ASSERT_TRUE(loaded.ok);
    EXPECT_EQ(loaded.value("/XMP", "XMLPacket").toByteArray(), mainPacket);
    const QString out = dir.filePath("saved.jpg");
    ASSERT_TRUE(save(out, loaded.plane, loaded.metadata));
    EXPECT_EQ(formattest::runTool("exiftool", {"-b", "-XMP", out}).out, mainPacket);
    EXPECT_EQ(exiftool(out).value("XMP-dc:Title").toString(), "Main packet");
}

// The thumbnail of a noisy picture can alone fill the 64 KB of the EXIF marker: then the
// thumbnail is left out and the camera data, dates and GPS of the file are still written.
TEST(JpegFormat, AThumbnailThatFillsTheExifMarkerGivesWayToTheFilesExif)
{
    if (!formattest::haveTool("exiftool") || !formattest::haveTool("djpeg"))
        GTEST_SKIP() << "exiftool or djpeg is not installed";
    const Loaded source = load(jpeg("made/metadata-exif-gps-iptc-xmp-thumb.jpg"));
    ASSERT_TRUE(source.ok);
    QTemporaryDir dir;
    struct Case
    {
        const char* name;
        PixelPlane plane;
        bool thumbnail;
    };
    // Noise at the thumbnail's own size: its JPEG at quality 90 is far above 64 KB.
    PixelPlane noise(0x1Cu, ChannelU8, ISize(256, 192));
    std::vector<quint8> v(size_t(256) * 192 * 3);
    quint32 seed = 12345;
    for (quint8& b : v)
        b = quint8((seed = seed * 1664525u + 1013904223u) >> 24);
    tSetData(noise, noise.rect(), v.data(), 0, PixelFormat(0x1Cu, ChannelU8));
    const Case cases[] = {{"noise.jpg", noise, false}, {"smooth.jpg", smoothPlane(0x1Cu, 256, 192), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = dir.filePath(c.name);
        ASSERT_TRUE(save(out, c.plane, source.metadata));
        const QJsonObject tool = exiftool(out);
        EXPECT_EQ(tool.value("IFD0:Make").toString(), "TestCam");
        EXPECT_EQ(tool.value("ExifIFD:DateTimeOriginal").toString(), "2024:01:02 03:04:05");
        EXPECT_NEAR(tool.value("GPS:GPSLatitude").toDouble(), 48.8584, 1e-4);
        EXPECT_EQ(tool.contains("IFD1:ThumbnailLength"), c.thumbnail);
        const formattest::ToolRun d = formattest::runTool("djpeg", {"-pnm", out});
        EXPECT_EQ(d.exitCode, 0);
        EXPECT_TRUE(d.err.isEmpty()) << d.err.toStdString();
        const Loaded back = load(out);
        ASSERT_TRUE(back.ok);
        EXPECT_EQ(back.value("/STD", "Make").toString(), "TestCam");
    }
}

TEST(JpegFormat, SavesComeBackWithinTheQualityBoundAndKeepTheirMetadata)
{
    QTemporaryDir dir;
    for (unsigned mask : {0x2u, 0x1Cu, 0x1E0u}) {
        const PixelPlane plane = smoothPlane(mask, 123, 77);
        for (int quality : {50, 90, 100}) {
            const QString path = dir.filePath(QStringLiteral("m%1-q%2.jpg").arg(mask).arg(quality));
            ASSERT_TRUE(save(path, plane, MetaData::ptr_t(),
                             [&](FileSaveOptionsJpeg& o) { o.quality = quint32(quality); }))
                << path.toStdString();
            const Loaded back = load(path);
            ASSERT_TRUE(back.ok) << path.toStdString();
            const double err = meanAbsDiff(colourSamples(back.plane), colourSamples(plane));
            EXPECT_LT(err, quality == 100 ? 1.0 : quality == 90 ? 2.0 : 4.0) << path.toStdString();
            if (formattest::haveTool("identify")) {
                const formattest::ToolRun id = formattest::runTool("identify", {path});
                EXPECT_EQ(id.exitCode, 0);
                EXPECT_TRUE(id.err.isEmpty()) << id.err.toStdString();
            }
            // Every JPEG the system writes carries a profile.
            EXPECT_TRUE(back.plane.profile());
            EXPECT_FALSE(back.value("/TMP/FileHints", "MissingProfile").isValid()) << path.toStdString();
        }
    }
    // Metadata written is what exiftool reads back.
    if (!formattest::haveTool("exiftool"))
        return;
    const Loaded source = load(jpeg("made/metadata-exif-gps-iptc-xmp-thumb.jpg"));
    ASSERT_TRUE(source.ok);
    const QString out = dir.filePath("meta.jpg");
    ASSERT_TRUE(save(out, source.plane, source.metadata));
    const QJsonObject tool = exiftool(out);
    EXPECT_EQ(tool.value("IFD0:Make").toString(), "TestCam");
    EXPECT_EQ(tool.value("IFD0:Artist").toString(), "Test Artist");
    EXPECT_NEAR(tool.value("ExifIFD:ExposureTime").toDouble(), 0.008, 1e-9);
    EXPECT_NEAR(tool.value("ExifIFD:FNumber").toDouble(), 5.6, 1e-9);
    EXPECT_EQ(tool.value("ExifIFD:ISO").toInt(), 200);
    EXPECT_EQ(tool.value("ExifIFD:DateTimeOriginal").toString(), "2024:01:02 03:04:05");
    EXPECT_EQ(tool.value("ExifIFD:ExifImageWidth").toInt(), 96);
    EXPECT_NEAR(tool.value("GPS:GPSLatitude").toDouble(), 48.8584, 1e-4);
    EXPECT_NEAR(tool.value("GPS:GPSLongitude").toDouble(), 2.2945, 1e-4);
    EXPECT_EQ(tool.value("GPS:GPSVersionID").toString(), "2 3 0 0");
    EXPECT_EQ(tool.value("IPTC:ObjectName").toString(), "Test object");
    EXPECT_EQ(tool.value("IPTC:Keywords").toArray().size(), 2);
    EXPECT_EQ(tool.value("IPTC:By-line").toString(), "Test Artist");
    EXPECT_EQ(tool.value("XMP-dc:Title").toString(), "XMP title");
    EXPECT_TRUE(tool.contains("IFD1:ThumbnailLength"));
    // Read back through our reader, the values agree with exiftool's view of the new file.
    const Loaded again = load(out);
    ASSERT_TRUE(again.ok);
    EXPECT_GE(compareWithExiftool(out, again.metadata, "meta.jpg"), 15);
    // With EXIF/IPTC not kept only the orientation, resolution and thumbnail stay.
    const QString bare = dir.filePath("bare.jpg");
    ASSERT_TRUE(save(bare, source.plane, source.metadata, [](FileSaveOptionsJpeg& o) { o.SetUseExif(false); }));
    const QJsonObject t2 = exiftool(bare);
    EXPECT_FALSE(t2.contains("IFD0:Make"));
    EXPECT_FALSE(t2.contains("IPTC:ObjectName"));
    EXPECT_FALSE(t2.contains("XMP-dc:Title"));
    EXPECT_TRUE(t2.contains("IFD0:Orientation"));
    g_env->formatSettings.setValue("FileOptions/Jpeg/UsedExif", true);
}

// The JFIF density is 16 bits wide: a resolution past it (a damaged rational read from a file's
// EXIF) is held at 65535 dots, not wrapped round; the EXIF resolution keeps the value itself.
TEST(JpegFormat, ResolutionsPastTheJfifFieldAreHeldAtItsLargest)
{
    if (!formattest::haveTool("exiftool"))
        GTEST_SKIP() << "exiftool is not installed";
    QTemporaryDir dir;
    const struct
    {
        double resolution;
        int unit;
        int density;  // what exiftool reads from the JFIF marker
    } cases[] = {{300, 2, 300}, {65535.75, 2, 65535}, {19398700, 2, 65535}, {1e12, 3, 65535}, {0.5, 2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.resolution);
        MetaData::ptr_t md(new MetaData());
        MetaDataSection::ptr_t& std = md->GetSectionForEdit("/STD");
        std->SetValue("XResolution", c.resolution);
        std->SetValue("YResolution", c.resolution);
        std->SetValue("ResolutionUnit", c.unit);
        const QString out = dir.filePath("density.jpg");
        ASSERT_TRUE(save(out, smoothPlane(0x1Cu, 16, 12), md));
        const QJsonObject tool = exiftool(out);
        EXPECT_EQ(tool.value("JFIF:XResolution").toInt(), c.density);
        EXPECT_EQ(tool.value("JFIF:YResolution").toInt(), c.density);
        EXPECT_EQ(tool.value("JFIF:ResolutionUnit").toInt(), c.unit == 2 ? 1 : 2);
        if (c.resolution < 2147483647.0)
            EXPECT_NEAR(tool.value("IFD0:XResolution").toDouble(), c.resolution, c.resolution * 1e-6);
        EXPECT_TRUE(load(out).ok);
    }
}

// exiftool writes IPTC text as Latin-1 unless told to designate UTF-8; either way the city opens
// with its umlaut and a save leaves exiftool reading the same city.
TEST(JpegFormat, IptcTextOfOtherWritersKeepsItsLettersThroughASave)
{
    if (!formattest::haveTool("exiftool"))
        GTEST_SKIP() << "exiftool is not installed";
    QTemporaryDir dir;
    const QString city = QString::fromUtf8("M\xc3\xbcnchen");
    const struct
    {
        const char* name;
        QStringList args;
    } cases[] = {
        {"latin1.jpg", {"-IPTC:City=" + city}},
        {"utf8.jpg", {"-IPTC:CodedCharacterSet=UTF8", "-IPTC:City=" + city}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = dir.filePath(c.name);
        ASSERT_EQ(savedAndTagged(source, c.args), "");
        ASSERT_EQ(exiftool(source).value("IPTC:City").toString(), city);
        const Loaded loaded = load(source);
        ASSERT_TRUE(loaded.ok);
        EXPECT_EQ(loaded.value("/IPTC", "City").toString(), city);
        const QString out = dir.filePath(QStringLiteral("saved-") + c.name);
        ASSERT_TRUE(save(out, loaded.plane, loaded.metadata));
        EXPECT_EQ(exiftool(out).value("IPTC:City").toString(), city);
    }
}

// exiftool's validation finds every directory and value of a saved EXIF block on a word
// boundary: IFD1 once followed IFD0's data at whatever offset it ended, odd ones included.
TEST(JpegFormat, TheThumbnailDirectoryStartsOnAWordBoundary)
{
    if (!formattest::haveTool("exiftool"))
        GTEST_SKIP() << "exiftool is not installed";
    QTemporaryDir dir;
    // The GPS directory's data come last: a date stamp of 11 bytes ends them on an odd offset,
    // one of 12 on an even one.
    for (const char* stamp : {"2026:05:01", "2026:05:01 "}) {
        SCOPED_TRACE(stamp);
        MetaData::ptr_t md(new MetaData());
        md->GetSectionForEdit("/STD")->SetValue("Make", QStringLiteral("Came"));
        md->GetSectionForEdit("/GPS")->SetValue("GPSDateStamp", QByteArray(stamp));
        const QString out = dir.filePath("aligned.jpg");
        ASSERT_TRUE(save(out, smoothPlane(0x1Cu, 40, 30), md));
        const formattest::ToolRun r = formattest::runTool("exiftool", {"-validate", "-warning", "-a", "-s3", out});
        EXPECT_FALSE(r.out.contains("Odd offset")) << r.out.toStdString();
        EXPECT_EQ(exiftool(out).value("IFD0:Make").toString(), "Came");
        EXPECT_GT(exiftool(out).value("IFD1:ThumbnailLength").toInt(), 0);
    }
}

// IPTC data past 64 KB are split by exiftool over several APP13 markers; every keyword opens,
// the last of the first marker whole, and a save splits them the same way, so that exiftool and
// the reader find them all again. Only the first marker's share was read before, and a save of
// more than one marker's worth failed.
TEST(JpegFormat, IptcPastOneMarkerOpensAndSavesWhole)
{
    if (!formattest::haveTool("exiftool"))
        GTEST_SKIP() << "exiftool is not installed";
    QTemporaryDir dir;
    QStringList args;
    for (int i = 0; i < 1300; ++i)
        args << QStringLiteral("-IPTC:Keywords=keyword %1 ").arg(i, 4, 10, QChar('0')) + QString(45, 'x');
    const QString source = dir.filePath("long-iptc.jpg");
    ASSERT_EQ(savedAndTagged(source, args), "");
    const QJsonArray tool = exiftool(source).value("IPTC:Keywords").toArray();
    ASSERT_EQ(tool.size(), 1300);
    const Loaded loaded = load(source);
    ASSERT_TRUE(loaded.ok);
    const QVariantList keywords = loaded.value("/IPTC", "Keywords").toList();
    ASSERT_EQ(keywords.size(), tool.size());
    for (int i = 0; i < keywords.size(); ++i)
        ASSERT_EQ(keywords[i].toString(), tool[i].toString()) << i;
    const QString out = dir.filePath("saved.jpg");
    ASSERT_TRUE(save(out, loaded.plane, loaded.metadata));
    EXPECT_EQ(exiftool(out).value("IPTC:Keywords").toArray(), tool);
    const Loaded back = load(out);
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.value("/IPTC", "Keywords").toList(), keywords);
    const formattest::ToolRun d = formattest::runTool("djpeg", {"-pnm", out});
    EXPECT_EQ(d.exitCode, 0);
}

namespace {

QByteArray iccMarker(int sequence, int count, const QByteArray& bytes)
{
    const QByteArray payload = QByteArray("ICC_PROFILE", 12) + char(sequence) + char(count) + bytes;
    const int n = payload.size() + 2;
    return QByteArray("\xff\xe2", 2) + char(n >> 8) + char(n) + payload;
}

struct JumpingErrors
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg's own joining of a file's ICC markers (jpeg_read_icc_profile); empty when it refuses them.
QByteArray libjpegProfile(const QByteArray& file)
{
    jpeg_decompress_struct d;
    JumpingErrors errors;
    d.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<JumpingErrors*>(c->err)->jump, 1); };
    errors.manager.emit_message = [](j_common_ptr, int) {};
    JOCTET* icc = nullptr;
    unsigned int size = 0;
    jpeg_create_decompress(&d);
    if (setjmp(errors.jump) == 0) {
        jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(file.constData()), static_cast<unsigned long>(file.size()));
        jpeg_save_markers(&d, JPEG_APP0 + 2, 0xFFFF);
        jpeg_read_header(&d, TRUE);
        if (!jpeg_read_icc_profile(&d, &icc, &size))
            icc = nullptr;
    }
    jpeg_destroy_decompress(&d);
    const QByteArray bytes = icc ? QByteArray(reinterpret_cast<const char*>(icc), int(size)) : QByteArray();
    std::free(icc);
    return bytes;
}

// A profile as the engine writes it back: two readings of the same bytes write the same bytes.
QByteArray rewritten(const Orvex::CMM::cProfile& profile)
{
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    return profile.save(out) ? out.data() : QByteArray();
}

}  // namespace

// A profile over 64 KB spans several APP2 markers. Markers in any order are joined as libjpeg
// joins them; where libjpeg refuses the set (a count a later marker contradicts, stray markers
// numbered 0 or counting none, a number that comes again) the profile still comes whole. A repeated
// number (the profile embedded twice) used to be appended to its first chunk, shifting the rest:
// the FOGRA39 profile below read its tags past the first chunk from the wrong bytes.
TEST(JpegFormat, AProfileOverSeveralMarkersIsJoinedAsLibjpegJoinsIt)
{
    const QByteArray icc = formattest::readFile(formattest::testdata("icc/made/cmyk-fogra39-argyll-lowq-v2.icc"));
    ASSERT_EQ(icc.size(), 155160);
    const QByteArray one = icc.left(65519), two = icc.mid(65519, 65519), three = icc.mid(2 * 65519);
    Orvex::CMM::cProfile original;
    ASSERT_TRUE(original.fromMemoryBlock(icc.constData(), icc.size()));
    const QByteArray expected = rewritten(original);
    ASSERT_FALSE(expected.isEmpty());
    const QByteArray all = iccMarker(1, 3, one) + iccMarker(2, 3, two) + iccMarker(3, 3, three);
    struct Case
    {
        const char* name;
        QByteArray markers;
        bool libjpegJoins;  // else libjpeg refuses the set and the profile itself is the oracle
    };
    const Case cases[] = {
        {"in order", all, true},
        {"in reverse order", iccMarker(3, 3, three) + iccMarker(2, 3, two) + iccMarker(1, 3, one), true},
        {"behind a marker that counts none", iccMarker(1, 0, QByteArray(100, 'x')) + all, false},
        {"with a marker numbered 0", iccMarker(0, 3, QByteArray(100, 'x')) + all, false},
        {"a later marker counting four", iccMarker(1, 3, one) + iccMarker(2, 4, two) + iccMarker(3, 4, three), false},
        {"the whole set twice", all + all, false},
        {"chunk 2 again, with other bytes",
         iccMarker(1, 3, one) + iccMarker(2, 3, two) + iccMarker(2, 3, QByteArray(400, 'j')) + iccMarker(3, 3, three), false},
    };
    const QByteArray base = formattest::readFile(jpeg("made/cmyk-app14.jpg"));
    ASSERT_FALSE(base.isEmpty());
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray file = base.left(2) + c.markers + base.mid(2);
        const QByteArray theirs = libjpegProfile(file);
        EXPECT_EQ(!theirs.isEmpty(), c.libjpegJoins);
        if (c.libjpegJoins)
            ASSERT_EQ(theirs, icc);
        const QString path = dir.filePath("split.jpg");
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(file);
        out.close();
        const Loaded r = load(path);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        ASSERT_TRUE(r.plane.profile());
        EXPECT_TRUE(rewritten(*r.plane.profile()) == expected);
        EXPECT_FALSE(r.value("/TMP/FileHints", "MissingProfile").isValid());
    }
}
