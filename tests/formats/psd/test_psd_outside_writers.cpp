// PSD files of other writers (tests/formats/psd/data, made as its README tells), opened,
// saved again and read back by the writer that made them.
#include "formats/format_env.h"
#include "formats/format_test_support.h"

#include "document/data/DocumentData.h"
#include "document/layers/LayerGroup.h"
#include "document/workspace/DocumentCompositor.h"
#include "formats/framework/FileSaveOptionsBase.h"
#include "formats/manager/FileFormatManager.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Orvex::DataStorage;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;

namespace {

formattest::Environment* const g_env = formattest::Environment::Install();

QString fixture(const char* name)
{
    return QStringLiteral(ORVEX_SOURCE_DIR "/tests/formats/psd/data/") + QLatin1String(name);
}

// The layer names as ImageMagick reads them, bottom first (its first image is the merged one).
QStringList imageMagickNames(const QString& path)
{
    const formattest::ToolRun run =
        formattest::runTool(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%l\\n"), path});
    if (!run.ran || run.exitCode != 0)
        return {QStringLiteral("(identify failed)")};
    QStringList names = QString::fromUtf8(run.out).split(QLatin1Char('\n'));
    names.removeLast();
    names.removeFirst();
    return names;
}

// A resolution as "x y unit" (unit 2 per inch, 3 per centimetre), to a thousandth.
QString resolutionText(double x, double y, int unit)
{
    return QStringLiteral("%1 %2 %3").arg(x, 0, 'f', 3).arg(y, 0, 'f', 3).arg(unit);
}

// ImageMagick's resolution of a file.
QString imageMagickResolution(const QString& path)
{
    const formattest::ToolRun run =
        formattest::runTool(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%x %y %U\\n"), path});
    const QStringList f = QString::fromUtf8(run.out).section(QLatin1Char('\n'), 0, 0).split(QLatin1Char(' '));
    if (!run.ran || run.exitCode != 0 || f.size() != 3)
        return QStringLiteral("(identify failed)");
    return resolutionText(f[0].toDouble(), f[1].toDouble(), f[2] == QLatin1String("PixelsPerCentimeter") ? 3 : 2);
}

// The "/STD" resolution of a metadata object.
QString stdResolution(const MetaData::ptr_t& meta)
{
    const MetaDataSection::ptr_t section = meta ? meta->GetSection("/STD") : MetaDataSection::ptr_t();
    if (!section)
        return QStringLiteral("(no /STD)");
    return resolutionText(section->GetValue("XResolution").toDouble(), section->GetValue("YResolution").toDouble(),
                          section->GetValue("ResolutionUnit").toInt());
}

// Saves the first document of the list through the manager as the editor does.
bool saveDocument(FileFormatManager& manager, const DocumentList& list, const QString& target)
{
    PixelPlane composite;
    if (!Orvex::Document::Detail::CompositeDocument(*list.entries.front().document, composite, nullptr))
        return false;
    SaveOptionsPtr options = manager.PrepareSaveDocument(target, list, composite, QString());
    return options && manager.Save(options, nullptr);
}

// The document's layer names, bottom first.
QStringList layerNames(const DocumentData& doc)
{
    QStringList names;
    for (const Layer::ptr_t& child : doc.GetRoot().children())
        names.prepend(child->GetName());
    return names;
}

}  // namespace

// ImageMagick writes layer names as UTF-8 in the byte-counted name and no "luni" block: they
// read as the names it was given, and a save keeps them so for it. Bytes that are no UTF-8 (an
// older character set) still read one character per byte.
TEST(PsdOutsideWriters, LayerNamesWithoutTheUnicodeBlockReadInTheWritersEncoding)
{
    formattest::ensureApplication();
    const QString source = fixture("im-layer-names.psd");
    const QStringList expected{QStringLiteral(u"Ünïcödé Straße"), QStringLiteral(u"日本語 layer"),
                               QStringLiteral(u"été Mac")};
    const bool haveOracle = formattest::haveTool(QStringLiteral("identify"));
    if (haveOracle) {
        ASSERT_EQ(imageMagickNames(source).mid(0, 2), expected.mid(0, 2));
    }

    FileFormatManager manager;
    DocumentList list;
    ASSERT_TRUE(manager.LoadDocument(source, list, nullptr)) << manager.GetLastError().toStdString();
    ASSERT_FALSE(list.entries.empty());
    EXPECT_EQ(layerNames(*list.entries.front().document), expected);

    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("saved.psd"));
    ASSERT_TRUE(saveDocument(manager, list, target)) << manager.GetLastError().toStdString();
    if (haveOracle) {
        EXPECT_EQ(imageMagickNames(target), expected);
    }

    DocumentList back;
    ASSERT_TRUE(manager.LoadDocument(target, back, nullptr)) << manager.GetLastError().toStdString();
    ASSERT_FALSE(back.entries.empty());
    EXPECT_EQ(layerNames(*back.entries.front().document), expected);
}

// The resolution resource holds pixels per inch whatever unit it shows (so Photoshop and
// ImageMagick write and read it): a file shown per centimetre reads as its value / 2.54 per
// centimetre, and a document per centimetre is saved so that those writers read it back alike.
TEST(PsdOutsideWriters, ResolutionIsStoredPerInchWhateverUnitIsShown)
{
    formattest::ensureApplication();
    const struct
    {
        const char* file;
        double x, y;
        int unit;
    } cases[] = {{"im-res-120ppcm.psd", 120.0, 120.0, 3}, {"im-res-300x150ppi.psd", 300.0, 150.0, 2}};
    const bool haveOracle = formattest::haveTool(QStringLiteral("identify"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString source = fixture(c.file);
        const QString expected = resolutionText(c.x, c.y, c.unit);
        if (haveOracle) {
            ASSERT_EQ(imageMagickResolution(source), expected);
        }

        FileFormatManager manager;
        DocumentList list;
        ASSERT_TRUE(manager.LoadDocument(source, list, nullptr)) << manager.GetLastError().toStdString();
        ASSERT_FALSE(list.entries.empty());
        EXPECT_EQ(stdResolution(list.entries.front().document->GetMetaData()), expected);

        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("saved.psd"));
        ASSERT_TRUE(saveDocument(manager, list, target)) << manager.GetLastError().toStdString();
        if (haveOracle) {
            EXPECT_EQ(imageMagickResolution(target), expected);
        }
        const formattest::Loaded back = formattest::loadThroughManager(target);
        ASSERT_TRUE(back.ok) << back.error.toStdString();
        EXPECT_EQ(stdResolution(back.metadata), expected);
    }
}
