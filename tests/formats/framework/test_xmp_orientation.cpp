// The XMP orientation of a picture whose pixels the reader turned upright: the packet's
// tiff:Orientation becomes 1 wherever the EXIF orientation was applied, so that no program that
// reads the packet turns a saved copy a second time, and stays where the pixels were not turned.
#include "formats/format_env.h"
#include "formats/format_test_support.h"

#include "formats/framework/FileSaveOptionsBase.h"
#include "formats/framework/XmpOrientation.h"
#include "formats/manager/FileFormatManager.h"
#include "storage/PlaneTransfer.h"

#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The initialiser runs before any test body, so the environment is in place when the first test
// starts.
formattest::Environment* const g_env = formattest::Environment::Install();

using namespace Orvex::DataStorage;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;

bool save(const QString& path, const PixelPlane& plane, const MetaData::ptr_t& metadata)
{
    FileFormatManager manager;
    manager.SetSilent(true);
    // Null options count as a failed save: the && below stops before Save is called with them.
    SaveOptionsPtr options = manager.PrepareSave(path, plane, metadata, QString());
    return options && manager.Save(options, nullptr);
}

PixelPlane landscape()
{
    // The sides differ on purpose: a quarter turn makes 24 x 16 into 16 x 24, so the width alone
    // tells whether the pixels were turned.
    PixelPlane plane(0x1Cu, ChannelU8, ISize(24, 16));
    std::vector<quint8> v(24 * 16 * 3);
    // The cast wraps modulo 256: sample 37 is 259, stored as 3.
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = quint8(i * 7);
    tSetData(plane, plane.rect(), v.data(), 0, PixelFormat(0x1Cu, ChannelU8));
    return plane;
}

}  // namespace

TEST(XmpOrientation, EveryFormOfTheValueBecomesOneAndNothingElseMoves)
{
    // The last three cases have no plain value to change: a tag cut off before its value, bytes
    // that are not valid UTF-8 around a good element, and an empty packet. The explicit length 41
    // is 2 + 18 + 1 + 19 + 1 bytes.
    const struct
    {
        QByteArray packet;
        QByteArray upright;
    } cases[] = {
        {"<tiff:Orientation>6</tiff:Orientation>", "<tiff:Orientation>1</tiff:Orientation>"},
        {"<tiff:Orientation> 8 </tiff:Orientation>", "<tiff:Orientation> 1 </tiff:Orientation>"},
        {"<d tiff:Orientation=\"3\" tiff:Make=\"x\"/>", "<d tiff:Orientation=\"1\" tiff:Make=\"x\"/>"},
        {"<d tiff:Orientation = '5'/>", "<d tiff:Orientation = '1'/>"},
        {"<a tiff:Orientation='7'/><b tiff:Orientation='2'/>", "<a tiff:Orientation='1'/><b tiff:Orientation='1'/>"},
        {"<exif:Orientation>6</exif:Orientation>", "<exif:Orientation>6</exif:Orientation>"},
        {"<tiff:OrientationNote>6</tiff:OrientationNote>", "<tiff:OrientationNote>6</tiff:OrientationNote>"},
        {"<tiff:Orientation>", "<tiff:Orientation>"},
        {QByteArray("\xff\xfe<tiff:Orientation>6</tiff:Orientation>\xc3", 41),
         QByteArray("\xff\xfe<tiff:Orientation>1</tiff:Orientation>\xc3", 41)},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UprightXmpPacket(c.packet), c.upright) << c.packet.toStdString();
}

// Sources tagged by exiftool with EXIF and XMP orientation 6 open upright and are saved upright in
// every format: EXIF and XMP then say 1. An XMP orientation alone turns nothing and is kept.
TEST(XmpOrientation, APacketTurnedWithItsPixelsIsSavedUpright)
{
    if (!formattest::haveTool("exiftool"))
        GTEST_SKIP() << "exiftool is not installed";
    QTemporaryDir dir;
    const struct
    {
        const char* source;
        // The # makes exiftool take 6 as the raw number instead of its printed description.
        QStringList tags;
        // True where the EXIF tag is written too, as only that one turns the pixels.
        bool turned;
    } sources[] = {
        {"source.jpg", {"-Orientation#=6", "-XMP-tiff:Orientation#=6"}, true},
        {"source.tif", {"-Orientation#=6", "-XMP-tiff:Orientation#=6"}, true},
        {"source.webp", {"-Orientation#=6", "-XMP-tiff:Orientation#=6"}, true},
        {"xmp-only.jpg", {"-XMP-tiff:Orientation#=6"}, false},
    };
    for (const auto& s : sources) {
        const QString source = dir.filePath(s.source);
        // Saved without metadata, so the orientation tags under test are the ones exiftool adds
        // next.
        ASSERT_TRUE(save(source, landscape(), MetaData::ptr_t())) << s.source;
        const formattest::ToolRun tag =
            formattest::runTool("exiftool", QStringList("-overwrite_original") + s.tags + QStringList(source));
        ASSERT_EQ(tag.exitCode, 0) << tag.err.toStdString();
        const formattest::Loaded loaded = formattest::loadThroughManager(source);
        ASSERT_TRUE(loaded.ok) << s.source;
        EXPECT_EQ(loaded.plane.width(), s.turned ? 16 : 24) << s.source;
        // The target names repeat for every source, so each save replaces the file of the round
        // before; the assertion on it keeps a stale file from being examined.
        for (const char* target : {"saved.jpg", "saved.tif", "saved.psd", "saved.webp"}) {
            SCOPED_TRACE(std::string(s.source) + " as " + target);
            const QString out = dir.filePath(target);
            ASSERT_TRUE(save(out, loaded.plane, loaded.metadata));
            const QJsonObject tool = formattest::exiftoolJson(out);
            // A missing XMP tag reads as 0 and fails in both cases, so the packet must have
            // survived the save.
            EXPECT_EQ(tool.value("XMP-tiff:Orientation").toInt(), s.turned ? 1 : 6);
            // A file without an EXIF orientation passes, since absent means upright; hence the
            // default of 1.
            EXPECT_EQ(tool.value("IFD0:Orientation").toInt(1), 1);
            EXPECT_EQ(tool.value("Composite:ImageSize").toString(), loaded.plane.width() == 16 ? "16 24" : "24 16");
            // Loading the copy again shows a second turn: a leftover 6 in EXIF would bring a 16
            // wide picture back 24 wide.
            const formattest::Loaded back = formattest::loadThroughManager(out);
            ASSERT_TRUE(back.ok);
            EXPECT_EQ(back.plane.width(), loaded.plane.width());
        }
    }
}
