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
    if (haveOracle)
        ASSERT_EQ(imageMagickNames(source).mid(0, 2), expected.mid(0, 2));

    FileFormatManager manager;
    DocumentList list;
    ASSERT_TRUE(manager.LoadDocument(source, list, nullptr)) << manager.GetLastError().toStdString();
    ASSERT_FALSE(list.entries.empty());
    EXPECT_EQ(layerNames(*list.entries.front().document), expected);

    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("saved.psd"));
    PixelPlane composite;
    ASSERT_TRUE(Orvex::Document::Detail::CompositeDocument(*list.entries.front().document, composite, nullptr));
    SaveOptionsPtr options = manager.PrepareSaveDocument(target, list, composite, QString());
    ASSERT_TRUE(options);
    ASSERT_TRUE(manager.Save(options, nullptr)) << manager.GetLastError().toStdString();
    if (haveOracle)
        EXPECT_EQ(imageMagickNames(target), expected);

    DocumentList back;
    ASSERT_TRUE(manager.LoadDocument(target, back, nullptr)) << manager.GetLastError().toStdString();
    ASSERT_FALSE(back.entries.empty());
    EXPECT_EQ(layerNames(*back.entries.front().document), expected);
}
