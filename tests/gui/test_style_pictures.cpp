// The pictures every style draws: each name under a style folder resolves to the bytes recorded in
// tests/gui/data/style_pictures.txt (taken while every style held its own copy), and icons and
// skin images built from the shared folders equal those built from a folder holding the style's
// own copies.
#include "gui_test_support.h"

#include "gui/styles/OrvexStyle.h"
#include "gui/styles/StyleFolders.h"
#include "gui/styles/StyleIcons.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPixmapCache>
#include <QTemporaryDir>
#include <QTextStream>

#include <map>
#include <set>
#include <vector>

using namespace Orvex::Style;

namespace {

// Each check here compares what a style resolves now with a Recorded entry, a name below the
// style's folder plus the expected SHA-256. The manifest is read once and shared, while the paths
// come from the ResourcePath property of the installed style, so a test installs a style before it
// resolves a name. The image test also writes the resolved bytes into a temporary folder and loads
// them back from there, which gives a second set of icons and skin pixmaps to compare with.
struct Recorded {
    QString name;
    QByteArray sha256;
};

// style -> its recorded pictures.
std::map<QString, std::vector<Recorded>> readManifest()
{
    // An unreadable manifest gives an empty map, which the count of eight in
    // EveryStyleFindsTheBytesItDrewBefore turns into a failure.
    std::map<QString, std::vector<Recorded>> out;
    QFile file(QStringLiteral(ORVEX_SOURCE_DIR "/tests/gui/data/style_pictures.txt"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return out;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // A line holds style, name and hash separated by single spaces. A doubled space or a space
        // inside a name gives more than three fields, and the line is skipped.
        const QStringList f = line.split(QLatin1Char(' '));
        if (f.size() == 3)
            out[f[0]].push_back({f[1], f[2].toLatin1()});
    }
    return out;
}

// The answer follows the application's current style, so it changes with each
// GuiTest::installStyle call.
QString resourcePath() { return QApplication::style()->property("ResourcePath").toString(); }

// A file that cannot be opened and an empty file both give an empty array, so callers that need
// content must test for it.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The icon family prefixes among the names: "components/add" for "components/add-normal.svg".
std::set<QString> families(const std::vector<Recorded>& pictures)
{
    std::set<QString> out;
    // The suffix has 11 characters, so the 25 of "components/add-normal.svg" are cut to the 14 of
    // "components/add". "add-normal-clicked.svg" does not end in the suffix and adds no family.
    for (const Recorded& r : pictures)
        if (r.name.endsWith(QLatin1String("-normal.svg")))
            out.insert(r.name.left(r.name.size() - int(qstrlen("-normal.svg"))));
    return out;
}

// Copies the style's pictures as it resolves them into dir, under their names.
void copyResolved(const std::vector<Recorded>& pictures, const QDir& dir)
{
    for (const Recorded& r : pictures) {
        const QString target = dir.filePath(r.name);
        // Names contain subfolders such as "components/", and opening a file for writing does not
        // create them.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(target).path()));
        // The file is closed at the end of each round, so its bytes are on disk before an icon is
        // loaded from it.
        QFile out(target);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(readAll(styleFile(resourcePath(), r.name)));
    }
}

bool sameImages(const QIcon& a, const QIcon& b, const QSize& size)
{
    // Four modes times two states give eight renderings. They are compared as QImage because
    // QPixmap offers no comparison by content.
    for (QIcon::Mode mode : {QIcon::Normal, QIcon::Active, QIcon::Selected, QIcon::Disabled})
        for (QIcon::State state : {QIcon::Off, QIcon::On})
            if (a.pixmap(size, mode, state).toImage() != b.pixmap(size, mode, state).toImage())
                return false;
    return true;
}

class StylePictures : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite, so the tests share one parsed manifest and
    // must leave it unchanged.
    static void SetUpTestSuite() { manifest = new std::map<QString, std::vector<Recorded>>(readManifest()); }
    static void TearDownTestSuite()
    {
        delete manifest;
        manifest = nullptr;
    }
    static std::map<QString, std::vector<Recorded>>* manifest;
};

std::map<QString, std::vector<Recorded>>* StylePictures::manifest = nullptr;

} // namespace

TEST_F(StylePictures, EveryStyleFindsTheBytesItDrewBefore)
{
    ASSERT_EQ(manifest->size(), 8u) << "the eight styles are recorded";
    for (const auto& [style, pictures] : *manifest) {
        GuiTest::installStyle(style);
        ASSERT_EQ(resourcePath(), QStringLiteral(":/Styles/%1/").arg(style));
        // A lower bound catches a manifest that lost many lines, which would otherwise pass with
        // fewer checks.
        ASSERT_GT(pictures.size(), 200u);
        for (const Recorded& r : pictures) {
            const QString path = styleFile(resourcePath(), r.name);
            const QByteArray bytes = readAll(path);
            ASSERT_FALSE(bytes.isEmpty()) << qPrintable(style) << ": nothing for " << qPrintable(r.name);
            // toHex gives lower-case digits and the comparison is by bytes, so the manifest must
            // hold its hashes in lower case.
            EXPECT_EQ(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex(), r.sha256)
                << qPrintable(style) << " " << qPrintable(r.name) << " read from " << qPrintable(path);
            // The full path and the pair of folder and name must lead to the same file.
            EXPECT_EQ(resolveStyleFile(resourcePath() + r.name), path);
        }
    }
}

TEST_F(StylePictures, SharedFoldersHoldEachPictureOnce)
{
    // A related folder's copy that a style would read anyway is left out.
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/Styles/OrvexStyle/components/add-normal-clicked.svg")));
    EXPECT_FALSE(QFile::exists(QStringLiteral(":/Styles/MidStyle/components/add-normal-clicked.svg")));
    EXPECT_FALSE(QFile::exists(QStringLiteral(":/Styles/ModernLightShadow/components/add-normal-clicked.svg")));
    GuiTest::installStyle(QStringLiteral("ModernLightShadow"));
    // The light shadow style has no copy of its own, so the lookup ends in the OrvexStyle folder.
    EXPECT_EQ(styleFile(resourcePath(), QStringLiteral("components/add-normal-clicked.svg")),
              QStringLiteral(":/Styles/OrvexStyle/components/add-normal-clicked.svg"));
    EXPECT_EQ(styleFile(resourcePath(), QStringLiteral("no/such.svg")),
              QStringLiteral(":/Styles/ModernLightShadow/no/such.svg")) << "a missing name stays the style's own";
    // A path outside the style folders comes back unchanged.
    EXPECT_EQ(resolveStyleFile(QStringLiteral(":/cursors/x.svg")), QStringLiteral(":/cursors/x.svg"));
}

TEST_F(StylePictures, IconsAndSkinImagesEqualThoseOfTheStylesOwnCopies)
{
    for (const auto& [style, pictures] : *manifest) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        auto* orvex = qobject_cast<OrvexStyle*>(GuiTest::installStyle(style));
        ASSERT_NE(orvex, nullptr);
        // Drops pixmaps cached under the previous style, so none of them can stand in for this
        // one's.
        QPixmapCache::clear();
        // Must follow installStyle, because the copies are resolved through the installed style's
        // folder.
        copyResolved(pictures, QDir(dir.path()));
        const std::set<QString> names = families(pictures);
        ASSERT_GT(names.size(), 40u);
        for (const QString& name : names) {
            const QIcon shared = loadIconForEngine(name, QSize(16, 16));
            const QIcon own = iconByPrefixAbs(dir.filePath(name), QSize(16, 16), true);
            // Two null icons would render equal, so without this check a failed load on both sides
            // would pass.
            ASSERT_FALSE(own.isNull()) << qPrintable(name);
            EXPECT_TRUE(sameImages(shared, own, QSize(16, 16))) << qPrintable(style) << " " << qPrintable(name);
        }
        for (const Recorded& r : pictures) {
            if (!r.name.startsWith(QLatin1String("skin/")))
                continue;
            QPixmap shared, own;
            ASSERT_TRUE(orvex->loadSkinPixmap(r.name.toLatin1().constData(), shared)) << qPrintable(r.name);
            ASSERT_TRUE(loadStylePixmap(own, dir.filePath(r.name)));
            EXPECT_EQ(shared.toImage(), own.toImage()) << qPrintable(style) << " " << qPrintable(r.name);
        }
    }
}
