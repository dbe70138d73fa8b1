// The batch thread: folder checks, the scan (recursive, the target's subtree left out), natural
// order, target names and formats (no result written over a source or an earlier result of the
// run), the processing step's results on disk, and the run ending at
// the first failure or at a cancel request.
#include "format_env.h"
#include "format_test_support.h"

#include "formats/batch/BatchThread.h"
#include "formats/framework/FileSaveOptionsBase.h"
#include "formats/manager/FileFormatManager.h"
#include "storage/PlaneTransfer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

using namespace Orvex;
using namespace Orvex::DataStorage;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;

namespace {

formattest::Environment* const g_env = formattest::Environment::Install();

const PixelFormat kRgb(0x1Cu, ChannelU8);

// Inverts every sample; can fail or cancel at a given call.
class InvertThread : public BatchThread
{
public:
    void runHere()
    {
        QObject::connect(this, &BatchThread::setLabelText, [this](int num, const QString& text) {
            if (num == 3)
                files << QFileInfo(text).fileName();
        });
        run();
    }

    int failAt = -1;
    int cancelAt = -1;
    QStringList files;

protected:
    bool processImage(PixelPlane& plane, ProgressData* progress, QString* error) override
    {
        ++calls;
        if (calls == failAt) {
            *error = QStringLiteral("filter broke");
            return false;
        }
        if (calls == cancelAt)
            progress->Cancel();
        std::vector<quint8> v(size_t(plane.width()) * size_t(plane.height()) * 3);
        tGetData(plane, plane.rect(), v.data(), 0, kRgb);
        for (quint8& b : v)
            b = quint8(255 - b);
        tSetData(plane, plane.rect(), v.data(), 0, kRgb);
        return true;
    }

private:
    int calls = 0;
};

// A 4 x 3 RGB image whose samples all are `value`.
void writeImage(const QString& path, quint8 value)
{
    PixelPlane plane(0x1Cu, ChannelU8, ISize(4, 3));
    std::vector<quint8> v(4 * 3 * 3, value);
    tSetData(plane, plane.rect(), v.data(), 0, kRgb);
    FileFormatManager m;
    SaveOptionsPtr options = m.PrepareSave(path, plane, MetaData::ptr_t(), QString());
    ASSERT_TRUE(options && m.Save(options, nullptr)) << path.toStdString();
}

// The first sample of an image, or -1 when it does not load.
int firstSample(const QString& path)
{
    FileFormatManager m;
    PixelPlane plane;
    MetaData::ptr_t meta(new MetaData());
    if (!m.LoadImage(path, plane, meta, nullptr, nullptr))
        return -1;
    quint8 v[3];
    tGetData(plane, IRect(0, 0, 1, 1), v, 0, kRgb);
    return v[0];
}

QStringList namesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

}  // namespace

TEST(BatchThread, FolderChecksComeBeforeAnyWork)
{
    QTemporaryDir dir;
    struct Case
    {
        QString source, target;
        const char* error;
    };
    QDir(dir.path()).mkdir("empty");
    for (const Case& c : {Case{"", dir.path(), "Invalid source folder name"},
                          Case{dir.filePath("missing"), dir.path(), "Invalid source folder name"},
                          Case{dir.path(), "", "Invalid target folder name"},
                          Case{dir.filePath("empty"), dir.path(), "There are no files of supported types"}}) {
        InvertThread t;
        t.sourceFolder = c.source;
        t.targetFolder = c.target;
        t.runHere();
        EXPECT_EQ(t.errorText, c.error);
    }
}

TEST(BatchThread, SameFolderNamesTemplatesAndNaturalOrder)
{
    QCoreApplication::setApplicationName(QStringLiteral("Pentimore"));
    QTemporaryDir dir;
    writeImage(dir.filePath("p2.png"), 10);
    writeImage(dir.filePath("p10.png"), 20);
    writeImage(dir.filePath("p1.PNG"), 30);
    QFile(dir.filePath("notes.txt")).open(QIODevice::WriteOnly);
    {
        InvertThread t;
        t.sourceFolder = t.targetFolder = dir.path();
        t.runHere();
        EXPECT_TRUE(t.errorText.isEmpty()) << t.errorText.toStdString();
        EXPECT_EQ(t.files, (QStringList{"p1.PNG", "p2.png", "p10.png"}));
        // The source suffix is kept as written.
        EXPECT_EQ(firstSample(dir.filePath("p1_Pentimore.PNG")), 255 - 30);
        EXPECT_EQ(firstSample(dir.filePath("p10_Pentimore.png")), 255 - 20);
        EXPECT_EQ(firstSample(dir.filePath("p2.png")), 10) << "the source stays";
    }
    QTemporaryDir out;
    InvertThread t;
    t.sourceFolder = dir.path();
    t.targetFolder = out.path();
    t.nameTemplate = QStringLiteral("img[#]_[N]");
    t.targetFormat = 5;
    t.runHere();
    EXPECT_TRUE(t.errorText.isEmpty()) << t.errorText.toStdString();
    // Six sources now (the results of the first run among them), numbered in natural order.
    EXPECT_EQ(namesIn(out.path()), (QStringList{"img0001_p1.bmp", "img0002_p1_Pentimore.bmp", "img0003_p2.bmp",
                                                "img0004_p2_Pentimore.bmp", "img0005_p10.bmp",
                                                "img0006_p10_Pentimore.bmp"}));
    EXPECT_EQ(firstSample(out.filePath("img0003_p2.bmp")), 255 - 10);
}

TEST(BatchThread, RecursiveScanMirrorsFoldersAndSkipsTheTarget)
{
    QTemporaryDir dir;
    QDir root(dir.path());
    root.mkpath("a/deep");
    root.mkpath("out");
    writeImage(dir.filePath("top.png"), 1);
    writeImage(dir.filePath("a/one.png"), 2);
    writeImage(dir.filePath("a/deep/two.png"), 3);
    writeImage(dir.filePath("out/old.png"), 4);
    InvertThread t;
    t.sourceFolder = dir.path();
    t.targetFolder = dir.filePath("out");
    t.recursive = true;
    t.runHere();
    EXPECT_TRUE(t.errorText.isEmpty()) << t.errorText.toStdString();
    EXPECT_EQ(t.files.size(), 3) << "the target's own files are not processed";
    EXPECT_EQ(firstSample(dir.filePath("out/top.png")), 254);
    EXPECT_EQ(firstSample(dir.filePath("out/a/one.png")), 253);
    EXPECT_EQ(firstSample(dir.filePath("out/a/deep/two.png")), 252);
}

// Folders whose names differ only in letter case are different folders here: a target beside the
// source, or inside it, spelt like it in other letters is neither the source nor a subfolder to skip.
TEST(BatchThread, FoldersDifferingInCaseAreNotTheSameFolder)
{
    QCoreApplication::setApplicationName(QStringLiteral("Pentimore"));
    struct Case
    {
        const char* source;
        const char* target;
        bool recursive;
        QStringList inTarget;  // relative to the target
        QStringList inSource;  // the source folder's own files afterwards
    };
    for (const Case& c : {Case{"pics", "PICS", false, {"a.png"}, {"a.png"}},
                          Case{"pics", "Pics", true, {"a.png", "sub/b.png"}, {"a.png"}},
                          Case{"pics", "pics/SUB", true, {"a.png", "sub/b.png"}, {"a.png"}}}) {
        SCOPED_TRACE(std::string(c.source) + " -> " + c.target);
        QTemporaryDir dir;
        QDir root(dir.path());
        ASSERT_TRUE(root.mkpath(QStringLiteral("pics/sub")));
        ASSERT_TRUE(root.mkpath(c.target));
        writeImage(dir.filePath("pics/a.png"), 40);
        writeImage(dir.filePath("pics/sub/b.png"), 60);
        InvertThread t;
        t.sourceFolder = dir.filePath(c.source);
        t.targetFolder = dir.filePath(c.target);
        t.recursive = c.recursive;
        t.runHere();
        EXPECT_TRUE(t.errorText.isEmpty()) << t.errorText.toStdString();
        const QString target = dir.filePath(c.target);
        for (const QString& name : c.inTarget)
            EXPECT_EQ(firstSample(target + "/" + name), 255 - (name.endsWith("a.png") ? 40 : 60)) << name.toStdString();
        EXPECT_EQ(namesIn(dir.filePath(c.source)), c.inSource) << "no result beside its source";
        EXPECT_EQ(firstSample(dir.filePath("pics/sub/b.png")), 60);
    }
}

// Links to folders are followed once: a link back up the tree (or to itself) adds no folder the
// scan has seen, so the scan ends and every file is processed once.
TEST(BatchThread, LinksBackUpTheTreeAreNotFollowedAgain)
{
    QTemporaryDir dir, out;
    QDir root(dir.path());
    ASSERT_TRUE(root.mkpath(QStringLiteral("a")));
    writeImage(dir.filePath("top.png"), 10);
    writeImage(dir.filePath("a/one.png"), 20);
    ASSERT_TRUE(QFile::link(dir.path(), dir.filePath("a/up")));
    ASSERT_TRUE(QFile::link(dir.filePath("a"), dir.filePath("a/self")));
    InvertThread t;
    t.sourceFolder = dir.path();
    t.targetFolder = out.path();
    t.recursive = true;
    t.runHere();
    EXPECT_TRUE(t.errorText.isEmpty()) << t.errorText.toStdString();
    QStringList files = t.files;
    files.sort();
    EXPECT_EQ(files, (QStringList{"one.png", "top.png"}));
    EXPECT_EQ(firstSample(out.filePath("top.png")), 255 - 10);
    EXPECT_EQ(firstSample(out.filePath("a/one.png")), 255 - 20);
}

TEST(BatchThread, TheFirstFailureOrACancelEndsTheRun)
{
    struct Case
    {
        const char* name;
        int failAt, cancelAt;
        bool damaged;
        int results;
        const char* error;  // start of the message, then "\n" and a path
        const char* names;
    };
    for (const Case& c : {Case{"load", -1, -1, true, 2, "CRC error!", "c.png"},
                          Case{"process", 2, -1, false, 1, "filter broke", "b.png"},
                          Case{"cancel", -1, 2, false, 1, "", ""}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir src, out;
        for (const char* n : {"a.png", "b.png", "c.png", "d.png"})
            writeImage(src.filePath(n), 50);
        if (c.damaged) {
            QFile f(src.filePath("c.png"));
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            f.seek(30);
            f.write("\x01\x02\x03", 3);
        }
        InvertThread t;
        t.sourceFolder = src.path();
        t.targetFolder = out.path();
        t.failAt = c.failAt;
        t.cancelAt = c.cancelAt;
        t.runHere();
        EXPECT_EQ(namesIn(out.path()).size(), c.results);
        if (*c.error) {
            EXPECT_TRUE(t.errorText.startsWith(QString(c.error) + "\n")) << t.errorText.toStdString();
            EXPECT_TRUE(t.errorText.endsWith(c.names)) << t.errorText.toStdString();
        } else {
            EXPECT_TRUE(t.errorText.isEmpty());
        }
        EXPECT_FALSE(QDir(out.path()).entryList().join(' ').contains(".tmp"));
    }
}

TEST(BatchThread, NoResultReplacesItsOwnSource)
{
    QCoreApplication::setApplicationName(QStringLiteral("Pentimore"));
    struct Case
    {
        const char* name;
        bool linkedTarget;  // the target folder is a link to the source folder
        const char* nameTemplate;
        QStringList results;  // beside the sources
    };
    for (const Case& c : {Case{"linked folder", true, "", {"a.png", "a_Pentimore.png", "b.png", "b_Pentimore.png"}},
                          Case{"linked folder, [N]", true, "[N]", {"a.png", "a_Pentimore.png", "b.png", "b_Pentimore.png"}},
                          Case{"template naming the source", false, "a",
                                 {"a.png", "a_Pentimore.png", "a_Pentimore_Pentimore.png", "b.png"}}}) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        QDir(dir.path()).mkdir("src");
        const QString src = dir.filePath("src");
        writeImage(src + "/a.png", 50);
        writeImage(src + "/b.png", 60);
        ASSERT_TRUE(QFile::link(src, dir.filePath("out")));
        InvertThread t;
        t.sourceFolder = src;
        t.targetFolder = c.linkedTarget ? dir.filePath("out") : src;
        t.nameTemplate = c.nameTemplate;
        t.runHere();
        EXPECT_TRUE(t.errorText.isEmpty()) << t.errorText.toStdString();
        EXPECT_EQ(namesIn(src), c.results);
        EXPECT_EQ(firstSample(src + "/a.png"), 50) << "the source stays";
        EXPECT_EQ(firstSample(src + "/b.png"), 60) << "the source stays";
        EXPECT_NE(firstSample(src + "/a_Pentimore.png"), 50);
    }
}

// Two sources whose results would share a name (one base name saved in one format, a template
// without "[N]" or "[#]") both keep their result: the later one is marked like a result beside
// its source, never written over the earlier one. A result of an earlier run is replaced.
TEST(BatchThread, NoResultReplacesAnEarlierResultOfTheRun)
{
    QCoreApplication::setApplicationName(QStringLiteral("Pentimore"));
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, int>> sources;  // name, sample
        const char* nameTemplate;
        int targetFormat;
        std::vector<std::pair<const char*, int>> results;  // name, sample
    };
    const Case cases[] = {
        {"one base name", {{"a.bmp", 60}, {"a.png", 50}}, "", 4, {{"a.png", 255 - 60}, {"a_Pentimore.png", 255 - 50}}},
        {"a fixed template",
         {{"p1.png", 10}, {"p2.png", 20}, {"p3.png", 30}},
         "photo",
         5,
         {{"photo.bmp", 255 - 10}, {"photo_Pentimore.bmp", 255 - 20}, {"photo_Pentimore_Pentimore.bmp", 255 - 30}}},
        {"distinct names", {{"a.png", 50}, {"b.png", 60}}, "[N]", 4, {{"a.png", 255 - 50}, {"b.png", 255 - 60}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir src, out;
        for (const auto& [name, value] : c.sources)
            writeImage(src.filePath(name), quint8(value));
        InvertThread t;
        t.nameTemplate = c.nameTemplate;
        t.targetFormat = c.targetFormat;
        // left by an earlier run: replaced
        writeImage(out.filePath(c.results[0].first), 1);
        t.sourceFolder = src.path();
        t.targetFolder = out.path();
        t.runHere();
        EXPECT_TRUE(t.errorText.isEmpty()) << t.errorText.toStdString();
        QStringList names;
        for (const auto& [name, value] : c.results) {
            names << name;
            EXPECT_EQ(firstSample(out.filePath(name)), value) << name;
        }
        names.sort();
        EXPECT_EQ(namesIn(out.path()), names);
    }
}

TEST(BatchThread, AFailedSaveKeepsTheResultsBeforeIt)
{
    QTemporaryDir src, out;
    for (const char* n : {"a.png", "b.png", "c.png"})
        writeImage(src.filePath(n), 50);
    // A folder where the second result would go: the save cannot replace it.
    ASSERT_TRUE(QDir(out.path()).mkdir("b.png"));
    InvertThread t;
    t.sourceFolder = src.path();
    t.targetFolder = out.path();
    t.runHere();
    EXPECT_EQ(t.errorText, QString::fromLocal8Bit(std::strerror(EISDIR)) + "\n" + out.filePath("b.png"));
    EXPECT_EQ(firstSample(out.filePath("a.png")), 255 - 50);
    EXPECT_EQ(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), (QStringList{"a.png", "b.png"}));
    for (const char* n : {"a.png", "b.png", "c.png"})
        EXPECT_EQ(firstSample(src.filePath(n)), 50) << n;
}

TEST(BatchThread, NamesKeysAndTimeTexts)
{
    struct Key
    {
        const char* name;
        const char* key;
    };
    for (const Key& k : {Key{"img-12.jpg", "IMG0000000121.JPG"}, Key{"img12.jpg", "IMG0000000120.JPG"},
                         Key{"a-b", "A-B"}, Key{"_x_y", " X_Y"}, Key{"1234567890", "12345678900"}})
        EXPECT_EQ(BatchThread::naturalKey(k.name), k.key) << k.name;
    struct Time
    {
        double ms;
        const char* text;
    };
    for (const Time& t : {Time{59499, "Time remain: 59 sec"}, Time{61000, "Time remain: 1 min 1 sec"},
                          Time{3600000, "Time remain: 1 hour(s) 0 min"},
                          Time{90000000, "Time remain: 1 day(s) 1 hour(s)"}})
        EXPECT_EQ(BatchThread::remainingTimeText(t.ms), t.text) << t.ms;
    InvertThread t;
    t.nameTemplate = QStringLiteral("img[#]");
    EXPECT_EQ(t.targetBaseName("x", 10000), "img10000");
    // the tokens stand in the template only: a file's name keeps its own brackets
    struct Name
    {
        const char* nameTemplate;
        const char* source;
        int index;
        const char* result;
    };
    for (const Name& n : {Name{"[N]", "scan[#]", 3, "scan[#]"}, Name{"[N]_[#]", "a[N]b", 12, "a[N]b_0012"},
                          Name{"x_[#]", "[#]", 1, "x_0001"}, Name{"[N]_T", "p[", 2, "p[_T"},
                          Name{"[N][N]", "ab", 1, "abab"}, Name{"[[N]]", "q", 1, "[q]"}}) {
        t.nameTemplate = QString::fromUtf8(n.nameTemplate);
        EXPECT_EQ(t.targetBaseName(QString::fromUtf8(n.source), n.index).toStdString(), n.result)
            << n.nameTemplate << " " << n.source;
    }
    EXPECT_EQ(BatchThread::formatSuffix(1), "orvex");
    EXPECT_EQ(BatchThread::formatSuffix(8), "");
}

// A cancel that comes while the folders are scanned ends the run before the first file.
TEST(BatchThread, ACancelDuringTheScanEndsTheRunThere)
{
    QTemporaryDir src, out;
    QDir(src.path()).mkdir("sub");
    writeImage(src.filePath("a.png"), 50);
    writeImage(src.filePath("sub/b.png"), 60);
    InvertThread t;
    t.sourceFolder = src.path();
    t.targetFolder = out.path();
    t.recursive = true;
    t.setCancel();
    t.runHere();
    EXPECT_TRUE(t.files.isEmpty()) << t.files.join(' ').toStdString();
    EXPECT_TRUE(t.errorText.isEmpty()) << t.errorText.toStdString();
    EXPECT_TRUE(namesIn(out.path()).isEmpty());
}
