// WebP's metadata chunks: saves whose EXIF, XMP and ICC chunks exiftool and webpmux read back,
// files whose metadata exiftool wrote read by us, and the XMP import's choice of values.
#include "formats/format_env.h"
#include "formats/format_test_support.h"

#include "formats/framework/FileSaveOptionsBase.h"
#include "formats/manager/FileFormatManager.h"
#include "formats/webp/FileFormatWebp.h"
#include "formats/webp/detail/WebpMetadata.h"
#include "storage/PlaneTransfer.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Orvex::DataStorage;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;

namespace {

formattest::Environment* const g_env = formattest::Environment::Install();

// The packet has an xpacket wrapper and a title in two languages. The tests rely on both: the
// title read must be the x-default one, and the packet read back must have lost its wrapper.
const char kPacket[] =
    "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
    "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about=''"
    " xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:title><rdf:Alt><rdf:li xml:lang='x-default'>Harbour"
    "</rdf:li><rdf:li xml:lang='de'>Hafen</rdf:li></rdf:Alt></dc:title></rdf:Description></rdf:RDF></x:xmpmeta>"
    "<?xpacket end='w'?>";

// An 8 x 6 picture, flat or with a different colour at every pixel.
QString saveWith(const QString& path, const MetaData::ptr_t& metadata, int choices, bool varied = false)
{
    // Returns an empty string on success and the error text otherwise, so callers compare with
    // QString() and a failure prints its reason.
    PixelPlane plane(0x201Cu, ChannelU8, ISize(8, 6));
    std::vector<quint8> px(8 * 6 * 4, 200);
    // A flat picture skips this loop and keeps 200 in all four channels. The varied one cannot
    // repeat a colour: 251 is prime and i stays below 192, so i * 37 % 251 differs for every i.
    // The first pixel is 0, 37, 74 and the second 148, 185, 222, both with alpha 255.
    for (size_t i = 0; varied && i < px.size(); ++i)
        px[i] = i % 4 == 3 ? 255 : quint8(i * 37 % 251);
    tSetData(plane, plane.rect(), px.data(), 0, PixelFormat(0x201Cu, ChannelU8));
    FileFormatWebp format;
    SaveOptionsPtr options = format.CreateSaveOptions(2, -1, plane.size(), Feature::Exif, 0, QString());
    options->plane = plane;
    options->metadata = metadata;
    // Assigned, not combined: passing 0 clears whatever CreateSaveOptions had chosen.
    options->choices = choices;
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return "cannot open";
    options->device = &out;
    // The file closes when out goes out of scope on return, so the external tools can read it as
    // soon as the caller goes on.
    return format.Save(options, nullptr) ? QString() : format.GetLastError();
}

QJsonObject exiftool(const QString& path)
{
    // -G1 puts the group before each name, as in "IFD0:Make", which tells equal tags in different
    // places apart; -n gives raw numbers instead of descriptions. Output that cannot be parsed
    // ends as an empty object, so the lookups fail their expectations.
    const formattest::ToolRun r = formattest::runTool("exiftool", {"-j", "-G1", "-n", path});
    return QJsonDocument::fromJson(r.out).array().at(0).toObject();
}

// Reads the metadata without asking for a plane. A failed load is recorded but still returns the
// object, so the caller's checks run on what was filled in.
MetaData::ptr_t loadMeta(const QString& path)
{
    FileFormatWebp format;
    QFile file(path);
    MetaData::ptr_t metadata(new MetaData());
    EXPECT_TRUE(format.LoadMetaInfo(&file, metadata));
    return metadata;
}

// A picture saved through the format manager in the format of path's suffix, with its EXIF kept.
bool saveKeepingExif(const QString& path, const PixelPlane& plane, const MetaData::ptr_t& metadata)
{
    Orvex::Document::FileFormat::FileFormatManager manager;
    // No device is set here, unlike in saveWith: the manager gets the target path. The metadata
    // may be null, as when a plain picture is turned into a JPEG.
    SaveOptionsPtr options = manager.PrepareSave(path, plane, metadata, QString());
    if (!options)
        return false;
    // Added to the choices PrepareSave made, so the format's other defaults stay as they are.
    options->choices |= Feature::Exif;
    return manager.Save(options, nullptr);
}

QVariant stdValue(const MetaData::ptr_t& m, const char* key)
{
    // An absent section gives an invalid QVariant, which turns into an empty string or 0, so the
    // expectation fails without a null access.
    const MetaDataSection::ptr_t& std = m->GetSection("/STD");
    return std ? std->GetValue(key) : QVariant();
}

TEST(WebpMetadata, SavedChunksAreReadByExiftoolAndWebpmux)
{
    for (const char* tool : {"exiftool", "webpmux"})
        ASSERT_TRUE(formattest::haveTool(tool)) << tool << " (scripts/install-deps)";
    QTemporaryDir dir;
    MetaData::ptr_t metadata(new MetaData());
    MetaDataSection::ptr_t& std = metadata->GetSectionForEdit("/STD");
    std->SetValue("Make", QStringLiteral("Acme"));
    std->SetValue("Model", QStringLiteral("Box 2"));
    std->SetValue("Author", QStringLiteral("Ann"));
    std->SetValue("Copyright", QStringLiteral("CC0"));
    std->SetValue("CreationDate", QDateTime(QDate(2023, 4, 5), QTime(6, 7, 8)));
    // The true width of the picture saveWith writes, so the value expected in IFD0 also fits the
    // file.
    std->SetValue("Width", 8);
    metadata->GetSectionForEdit("/XMP")->SetValue("XMLPacket", QString::fromLatin1(kPacket));
    const QString path = dir.filePath("meta.webp");
    ASSERT_EQ(saveWith(path, metadata, Feature::Exif), QString());

    const formattest::ToolRun info = formattest::runTool("webpmux", {"-info", path});
    EXPECT_TRUE(info.out.contains("EXIF")) << info.out.toStdString();
    EXPECT_TRUE(info.out.contains("XMP")) << info.out.toStdString();
    // The names change on the way out: "Author" becomes Artist, and "CreationDate" becomes
    // DateTimeOriginal in the Exif IFD, written with colons in the date as EXIF requires.
    const QJsonObject e = exiftool(path);
    EXPECT_EQ(e["IFD0:Make"].toString(), "Acme");
    EXPECT_EQ(e["IFD0:Model"].toString(), "Box 2");
    EXPECT_EQ(e["IFD0:Artist"].toString(), "Ann");
    EXPECT_EQ(e["IFD0:Copyright"].toString(), "CC0");
    EXPECT_EQ(e["ExifIFD:DateTimeOriginal"].toString(), "2023:04:05 06:07:08");
    EXPECT_EQ(e["IFD0:ImageWidth"].toInt(), 8);
    EXPECT_EQ(e["XMP-dc:Title"].toString(), "Harbour");
    // exiftool reports malformed metadata as a warning while still listing what it could read, so
    // correct values alone would not show that the chunks are well formed.
    EXPECT_FALSE(e.contains("ExifTool:Warning")) << e["ExifTool:Warning"].toString().toStdString();

    // Read back by us: the properties, and the packet for the next save.
    const MetaData::ptr_t back = loadMeta(path);
    EXPECT_EQ(stdValue(back, "Make").toString(), "Acme");
    EXPECT_EQ(stdValue(back, "Author").toString(), "Ann");
    EXPECT_EQ(stdValue(back, "CreationDate").toDateTime(), QDateTime(QDate(2023, 4, 5), QTime(6, 7, 8)));
    EXPECT_EQ(stdValue(back, "Title").toString(), "Harbour");
    const QString packet = back->GetSection("/XMP")->GetValue("XMLPacket").toString();
    // The stored packet runs from the opening to the closing x:xmpmeta tag; the xpacket lines
    // around it in kPacket are gone.
    EXPECT_TRUE(packet.startsWith("<x:xmpmeta") && packet.endsWith("</x:xmpmeta>")) << packet.toStdString();

    // Without the choice neither chunk is written.
    const QString plain = dir.filePath("plain.webp");
    // The same metadata as before, so the missing chunks are due to the choice and not to a lack
    // of values.
    ASSERT_EQ(saveWith(plain, metadata, 0), QString());
    const formattest::ToolRun bare = formattest::runTool("webpmux", {"-info", plain});
    EXPECT_FALSE(bare.out.contains("EXIF"));
    EXPECT_FALSE(bare.out.contains("XMP"));
}

TEST(WebpMetadata, MetadataExiftoolWroteIsRead)
{
    ASSERT_TRUE(formattest::haveTool("exiftool")) << "exiftool (scripts/install-deps)";
    QTemporaryDir dir;
    const QString path = dir.filePath("tagged.webp");
    // Starts without any metadata of ours, so the tags read below are those exiftool adds.
    ASSERT_EQ(saveWith(path, MetaData::ptr_t(new MetaData()), 0), QString());
    // The artist and dc:Creator differ on purpose of the priority check: "Bo" can come only from
    // EXIF. The description and the creator tool have no EXIF counterpart here, so "Comment" and
    // "Software" must come from XMP.
    const formattest::ToolRun w = formattest::runTool(
        "exiftool", {"-overwrite_original", "-Make=Zeiss", "-Model=Ikon", "-Artist=Bo", "-Copyright=Mine",
                     "-DateTimeOriginal=2020:01:02 03:04:05", "-XResolution=300", "-YResolution=300",
                     "-ResolutionUnit=inches", "-XMP-dc:Creator=Someone else", "-XMP-dc:Description=A quay",
                     "-XMP-xmp:CreatorTool=Brush", path});
    ASSERT_EQ(w.exitCode, 0) << w.err.toStdString();
    const MetaData::ptr_t m = loadMeta(path);
    EXPECT_EQ(stdValue(m, "Make").toString(), "Zeiss");
    EXPECT_EQ(stdValue(m, "Model").toString(), "Ikon");
    EXPECT_EQ(stdValue(m, "Author").toString(), "Bo") << "the EXIF value wins over dc:creator";
    EXPECT_EQ(stdValue(m, "Copyright").toString(), "Mine");
    EXPECT_EQ(stdValue(m, "CreationDate").toDateTime(), QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)));
    EXPECT_EQ(stdValue(m, "XResolution").toDouble(), 300.0);
    EXPECT_EQ(stdValue(m, "Comment").toString(), "A quay");
    EXPECT_EQ(stdValue(m, "Software").toString(), "Brush");
    // The EXIF data has a section of its own besides the general properties in "/STD".
    EXPECT_TRUE(m->GetSection("/EXIF"));
    EXPECT_EQ(stdValue(m, "Width").toInt(), 8);
}

TEST(WebpMetadata, TheXmpImportTakesTheValuesItShould)
{
    // Each body is built so that a wrong rule gives a different answer. In the first, taking the
    // last date would give 2003 and taking the first 2001, while the rule that exif wins gives
    // 2002. The second puts the exif date first, so a later value must not replace it. Two values
    // of equal rank, A and then B, leave B.
    const struct
    {
        const char* what;
        const char* body;
        const char* key;
        const char* expected;
    } cases[] = {
        {"exif before the others", "<xmp:CreateDate>2001</xmp:CreateDate><exif:DateTimeOriginal>2002</exif:DateTimeOriginal>"
                                   "<photoshop:DateCreated>2003</photoshop:DateCreated>", "CreationDate", "2002"},
        {"exif first", "<exif:DateTimeOriginal>2002</exif:DateTimeOriginal><xmp:CreateDate>2001</xmp:CreateDate>",
         "CreationDate", "2002"},
        {"the last of the others", "<tiff:Make>A</tiff:Make><tiff:Make>B</tiff:Make>", "Make", "B"},
        {"a resolution as a fraction", "<exif:XResolution>72/1</exif:XResolution>", "XResolution", "72"},
        {"the first of an rdf:Alt", "<dc:description><rdf:Alt><rdf:li>one</rdf:li><rdf:li>two</rdf:li></rdf:Alt>"
                                    "</dc:description>", "Comment", "one"},
        {"an rdf:Alt on its own line", "<exif:UserComment>\n  <rdf:Alt><rdf:li>said</rdf:li></rdf:Alt></exif:UserComment>",
         "Comment", "said"},
        {"attributes are not read", "<rdf:Description exif:Make='X'/>", "Make", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Text before and after the element checks that the import cuts the packet out of its
        // surroundings. The prefixes are bound to one-letter URIs, so the values have to be found
        // by prefix and not by the usual namespace address.
        const QByteArray packet = QByteArray("junk<x:xmpmeta xmlns:x='adobe:ns:meta/' "
                                             "xmlns:exif='e' xmlns:xmp='x' xmlns:tiff='t' xmlns:dc='d' "
                                             "xmlns:photoshop='p' xmlns:rdf='r'>") +
                                  c.body + "</x:xmpmeta>trailer";
        // The tree starts empty, so the STD and XMP nodes looked up below are made by the import
        // itself.
        const ContainerNode::ptr_t root = ContainerNode::Create("");
        ImportXmpChunk(root, packet);
        EXPECT_EQ(root->FindPath("STD")->FindDataNode(c.key)->GetValueAt(0).toString(), QString::fromLatin1(c.expected));
        const QString stored = root->FindPath("XMP")->FindDataNode("XMLPacket")->GetValueAt(0).toString();
        EXPECT_TRUE(stored.startsWith("<x:xmpmeta") && stored.endsWith("</x:xmpmeta>"));
    }
}

}  // namespace

// A WebP whose EXIF says the picture is turned opens upright, as JPEG and TIFF do: every pixel
// lands where the orientation puts it (the standard's mapping), and the document's orientation
// and size say upright. It opened sideways before, and a save to JPEG then wrote orientation 1
// over the sideways pixels.
TEST(WebpMetadata, TheExifOrientationTurnsThePixelsUpright)
{
    ASSERT_TRUE(formattest::haveTool("exiftool")) << "exiftool (scripts/install-deps)";
    QTemporaryDir dir;
    const QString plain = dir.filePath("plain.webp");
    // The varied picture is needed here: with one flat colour every wrong turn would look right.
    ASSERT_EQ(saveWith(plain, MetaData::ptr_t(new MetaData()), 0, true), QString());
    const formattest::Loaded stored = formattest::loadThroughManager(plain);
    ASSERT_TRUE(stored.ok);
    // The reference is the plain file as loaded, not the samples put into it, so anything the
    // encode changed is on both sides and only the position of the pixels is compared.
    const QByteArray s = formattest::rgbaBytes(stored.plane);
    const int w = stored.plane.width(), h = stored.plane.height();
    for (int o = 1; o <= 8; ++o) {
        SCOPED_TRACE(o);
        const QString turned = dir.filePath(QStringLiteral("o%1.webp").arg(o));
        // QFile::copy does not overwrite an existing file, hence a name of its own for each
        // orientation.
        ASSERT_TRUE(QFile::copy(plain, turned));
        // The # makes exiftool take the raw number instead of the text that describes an
        // orientation.
        const formattest::ToolRun tag = formattest::runTool(
            "exiftool", {"-overwrite_original", QStringLiteral("-Orientation#=%1").arg(o), turned});
        ASSERT_EQ(tag.exitCode, 0);
        const formattest::Loaded r = formattest::loadThroughManager(turned);
        ASSERT_TRUE(r.ok);
        // Orientations 5 to 8 exchange the axes, so the stored 8 x 6 picture must open as 6 x 8; 1
        // to 4 keep the size.
        const bool swap = o >= 5;
        ASSERT_EQ(r.plane.width(), swap ? h : w);
        ASSERT_EQ(r.plane.height(), swap ? w : h);
        const QByteArray d = formattest::rgbaBytes(r.plane);
        int wrong = 0;
        for (int y = 0; y < r.plane.height(); ++y)
            for (int x = 0; x < r.plane.width(); ++x) {
                // Goes from the upright pixel back to the stored one, so w and h are the stored
                // size. For orientation 6 the upright (0, 0) is the stored bottom left pixel (0,
                // 5), at byte (5 * 8 + 0) * 4 = 160. The two arrays have different row lengths,
                // and mixing them up would break orientations 5 to 8.
                const QPoint p = formattest::storedPixel(o, x, y, w, h);
                // Mismatches are added up, so a wrong turn gives one failure with a count and not
                // one for every pixel.
                wrong += d.mid((y * r.plane.width() + x) * 4, 4) != s.mid((p.y() * w + p.x()) * 4, 4);
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(r.value("/EXIF", "Orientation").toInt(), 1);
        // The recorded size must follow the turn: 6 x 8 for orientations 5 to 8.
        EXPECT_EQ(r.value("/STD", "Width").toInt(), r.plane.width());
        EXPECT_EQ(r.value("/STD", "Height").toInt(), r.plane.height());
    }
}

// The EXIF sizes of a saved WebP are the size of its picture: a JPEG keeps its stored size in the
// document, which an orientation of 6 swaps on opening; that size went into the WebP before.
TEST(WebpMetadata, TheExifSizeIsThatOfThePictureSaved)
{
    ASSERT_TRUE(formattest::haveTool("exiftool")) << "exiftool (scripts/install-deps)";
    QTemporaryDir dir;
    const QString webp = dir.filePath("turned.webp");
    ASSERT_EQ(saveWith(webp, MetaData::ptr_t(new MetaData()), 0, true), QString());
    const QString jpeg = dir.filePath("turned.jpg");
    const formattest::Loaded plain = formattest::loadThroughManager(webp);
    ASSERT_TRUE(plain.ok);
    // The JPEG is made from the loaded WebP without metadata, so its orientation and Exif sizes
    // are those exiftool sets next.
    ASSERT_TRUE(saveKeepingExif(jpeg, plain.plane, MetaData::ptr_t()));
    // the stored size in EXIF too, as cameras write it
    ASSERT_EQ(formattest::runTool("exiftool", {"-overwrite_original", "-Orientation#=6", "-ExifIFD:ExifImageWidth=8",
                                               "-ExifIFD:ExifImageHeight=6", jpeg})
                  .exitCode,
              0);
    // The JPEG opens turned, as 6 x 8, while its tags say 8 x 6; the WebP has no orientation and
    // stays 8 x 6. Both passes write the same target, the second over the first.
    for (const QString& source : {jpeg, webp}) {
        SCOPED_TRACE(source.toStdString());
        const formattest::Loaded loaded = formattest::loadThroughManager(source);
        ASSERT_TRUE(loaded.ok);
        const QString out = dir.filePath("saved.webp");
        ASSERT_TRUE(saveKeepingExif(out, loaded.plane, loaded.metadata));
        const QJsonObject tool = exiftool(out);
        // The IFD0 size comes from the EXIF data and the RIFF size from the picture in the
        // container, so comparing both with the plane shows that the metadata matches the pixels.
        EXPECT_EQ(tool.value("IFD0:ImageWidth").toInt(), loaded.plane.width());
        EXPECT_EQ(tool.value("IFD0:ImageHeight").toInt(), loaded.plane.height());
        EXPECT_EQ(tool.value("RIFF:ImageWidth").toInt(), loaded.plane.width());
        // Only the JPEG was given ExifIFD sizes, so there are values to correct in this case
        // alone.
        if (source == jpeg) {
            EXPECT_EQ(tool.value("ExifIFD:ExifImageWidth").toInt(), loaded.plane.width());
            EXPECT_EQ(tool.value("ExifIFD:ExifImageHeight").toInt(), loaded.plane.height());
        }
    }
}

// The ISO and the flash of a WebP are read into containers of their parts; their values reach
// every save as exiftool wrote them. The containers alone were not written back, so each save of
// a WebP lost both.
TEST(WebpMetadata, IsoAndFlashSurviveEverySave)
{
    ASSERT_TRUE(formattest::haveTool("exiftool")) << "exiftool (scripts/install-deps)";
    QTemporaryDir dir;
    // A flash of 0 is a real value and must be written like any other; code that takes 0 for "not
    // set" would lose it.
    const struct
    {
        int iso;
        int flash;
    } cases[] = {{400, 25}, {3200, 0}, {100, 0x41}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.iso);
        const QString source = dir.filePath("camera.webp");
        // Opening for writing truncates the file, so no tag from the previous case is left in it.
        ASSERT_EQ(saveWith(source, MetaData::ptr_t(new MetaData()), 0, true), QString());
        ASSERT_EQ(formattest::runTool("exiftool", {"-overwrite_original", QStringLiteral("-ExifIFD:ISO=%1").arg(c.iso),
                                                   QStringLiteral("-ExifIFD:Flash#=%1").arg(c.flash), source})
                      .exitCode,
                  0);
        const formattest::Loaded loaded = formattest::loadThroughManager(source);
        ASSERT_TRUE(loaded.ok);
        // All four targets are saved from the same loaded plane and metadata, so a save that used
        // up or changed the metadata would show in a later target.
        for (const char* target : {"saved.webp", "saved.jpg", "saved.tif", "saved.psd"}) {
            SCOPED_TRACE(target);
            const QString out = dir.filePath(target);
            ASSERT_TRUE(saveKeepingExif(out, loaded.plane, loaded.metadata));
            const QJsonObject tool = exiftool(out);
            EXPECT_EQ(tool.value("ExifIFD:ISO").toInt(), c.iso);
            // The default of -1 tells a missing tag from a flash of 0. The ISO needs no such
            // default, as no case uses 0.
            EXPECT_EQ(tool.value("ExifIFD:Flash").toInt(-1), c.flash);
        }
    }
}
