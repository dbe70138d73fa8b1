// Files are opened by what they hold, whatever their names say: an image under another format's
// suffix, in capitals, with two suffixes, none, a bare dot or characters beyond ASCII opens as the
// format ImageMagick names, with the pixels it has under its own name. Files that hold no image
// (empty ones, folders, devices) are refused with a reason and nothing is loaded; a file cut while
// it is read fails or gives the whole image.
#include "format_env.h"
#include "format_test_support.h"

#include "document/data/DocumentData.h"
#include "formats/manager/FileFormatManager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include "foundation/ProgressData.h"
#include <unistd.h>
#include <gtest/gtest.h>

using namespace Orvex::DataStorage;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;

namespace {

formattest::Environment* const g_env = formattest::Environment::Install();

QString writeFile(const QString& path, const QByteArray& bytes)
{
    QFile::remove(path);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
    return path;
}

// ImageMagick's format name and size of a file, e.g. "PNG 16 12".
QString identify(const QString& path)
{
    const formattest::ToolRun r =
        formattest::runTool(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%m %w %h"), path});
    EXPECT_TRUE(r.ran && r.exitCode == 0) << path.toStdString() << " " << r.err.toStdString();
    return QString::fromLatin1(r.out).trimmed();
}

// What the manager made of a file, in identify's words, with the pixels as RGBA bytes.
struct Opened
{
    bool ok = false;
    QString error;
    QString seen;
    QByteArray rgba;
};

Opened openDocument(const QString& path)
{
    FileFormatManager m;
    DocumentList list;
    Opened o;
    o.ok = m.LoadDocument(path, list, nullptr);
    o.error = m.GetLastError();
    if (!o.ok)
        return o;
    const DocumentData::ptr_t& doc = list.entries.at(0).document;
    const QString hint = doc->GetMetaData()->GetSection("/TMP/FileHints")->GetValue("FileFormat").toString();
    o.seen = QStringLiteral("%1 %2 %3").arg(hint).arg(doc->GetSize().width).arg(doc->GetSize().height);
    return o;
}

Opened openImage(const QString& path)
{
    const formattest::Loaded l = formattest::loadThroughManager(path);
    Opened o;
    o.ok = l.ok;
    o.error = l.error;
    if (o.ok) {
        o.seen = QStringLiteral("%1 %2 %3")
                     .arg(l.value("/TMP/FileHints", "FileFormat").toString())
                     .arg(l.plane.width())
                     .arg(l.plane.height());
        o.rgba = formattest::rgbaBytes(l.plane);
    }
    return o;
}

class OpenByContent : public ::testing::Test
{
protected:
    // A 16 x 12 gradient written by ImageMagick in the format of the suffix.
    QByteArray made(const char* suffix)
    {
        const QString path = dir.filePath(QStringLiteral("made.") + QLatin1String(suffix));
        const formattest::ToolRun r = formattest::runTool(
            QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("16x12"), QStringLiteral("gradient:red-blue"), path});
        EXPECT_TRUE(r.ran && r.exitCode == 0) << r.err.toStdString();
        return formattest::readFile(path);
    }
    QTemporaryDir dir;
};

}  // namespace

// A name ending in .tga used to stop the search: TGA took every such file and failed on the
// header of a PNG or JPEG with "Unsupported color space!".
TEST_F(OpenByContent, AnImageOpensAsWhatItHoldsWhateverItsName)
{
    const char* formats[] = {"png", "bmp", "jpg", "tif", "webp"};
    const char* names[] = {"a.tga",    "A.TGA",     "a.png",  "a.jpg",  "a.tif",       "a.webp", "a.bmp",
                           "a.png.tga", "a.tga.jpg", "a",      "a.",     "a.txt",       ".tga",   "a..tga",
                           "a.nef",    "a.dng",     "a.CR2",  "a.raw",  "a.jpeg",      "a.TIFF", "-a.tga",
                           "a\\b.tga", "a\nb.tga",  "a*?.tga", "caf\u00e9.tga", "\u5199\u771f.png",
                           "\U0001F4F7 photo.jpg"};
    for (const char* format : formats) {
        const QByteArray bytes = made(format);
        const QString own = writeFile(dir.filePath(QStringLiteral("own.") + QLatin1String(format)), bytes);
        const QString truth = identify(own);
        const Opened reference = openImage(own);
        ASSERT_TRUE(reference.ok) << format << " " << reference.error.toStdString();
        for (const char* name : names) {
            SCOPED_TRACE(std::string(format) + " named " + name);
            const QString path = writeFile(dir.filePath(QString::fromUtf8(name)), bytes);
            const Opened doc = openDocument(path);
            EXPECT_TRUE(doc.ok) << doc.error.toStdString();
            EXPECT_EQ(doc.seen, truth);
            const Opened image = openImage(path);
            EXPECT_TRUE(image.ok) << image.error.toStdString();
            EXPECT_EQ(image.seen, truth);
            EXPECT_TRUE(image.rgba == reference.rgba);
            QFile::remove(path);
        }
    }
}

// A TGA still opens under its own suffix in any case, and so does one whose colour map is used.
TEST_F(OpenByContent, ATgaOpensUnderItsOwnSuffix)
{
    const QByteArray bytes = made("tga");
    for (const char* name : {"b.tga", "B.TGA", "b.png.tga"}) {
        SCOPED_TRACE(name);
        const QString path = writeFile(dir.filePath(QLatin1String(name)), bytes);
        const Opened image = openImage(path);
        EXPECT_TRUE(image.ok) << image.error.toStdString();
        EXPECT_EQ(image.seen, identify(path));
    }
    const QString mapped = dir.filePath(QStringLiteral("mapped.tga"));
    const formattest::ToolRun r = formattest::runTool(
        QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("16x12"), QStringLiteral("gradient:red-blue"),
                                    QStringLiteral("-colors"), QStringLiteral("8"), QStringLiteral("-type"),
                                    QStringLiteral("Palette"), mapped});
    ASSERT_TRUE(r.ran && r.exitCode == 0) << r.err.toStdString();
    ASSERT_EQ(quint8(formattest::readFile(mapped).at(1)), 1) << "not colour-mapped";
    const Opened image = openImage(mapped);
    EXPECT_TRUE(image.ok) << image.error.toStdString();
    EXPECT_EQ(image.seen, identify(mapped));
}

// Nothing to read: every suffix (and none) is refused with a reason, and no document is made.
TEST_F(OpenByContent, EmptyFilesFoldersAndDevicesAreRefused)
{
    struct Case
    {
        QString path;
        const char* reason;
    };
    std::vector<Case> cases;
    for (const char* suffix : {"png", "bmp", "jpg", "tif", "webp", "tga", "nef", "", "xyz"}) {
        cases.push_back({writeFile(dir.filePath(QStringLiteral("empty.") + QLatin1String(suffix)), QByteArray()),
                         "Bad File Format"});
        const QString folder = dir.filePath(QStringLiteral("folder.") + QLatin1String(suffix));
        ASSERT_TRUE(QDir().mkpath(folder));
        cases.push_back({folder, "directory"});
    }
    // One byte is not even a TGA header.
    cases.push_back({writeFile(dir.filePath(QStringLiteral("one.tga")), QByteArray(1, 0)), "Bad File Format"});
    for (const char* device : {"/dev/null", "/dev/zero", "/dev/urandom"})
        cases.push_back({QLatin1String(device), "not a regular file"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        FileFormatManager m;
        DocumentList list;
        EXPECT_FALSE(m.LoadDocument(c.path, list, nullptr));
        EXPECT_TRUE(m.GetLastError().contains(QLatin1String(c.reason))) << m.GetLastError().toStdString();
        EXPECT_TRUE(list.entries.empty());
        const Opened image = openImage(c.path);
        EXPECT_FALSE(image.ok);
        EXPECT_TRUE(image.error.contains(QLatin1String(c.reason))) << image.error.toStdString();
    }
}

namespace {

// Cuts its file to `keep` bytes at the reader's first progress step, as another program
// truncating the file while it is read would.
class Truncating : public Orvex::DataStorage::ProgressData
{
public:
    Truncating(QString path, qint64 keep) : m_path(std::move(path)), m_keep(keep) {}
    void step() override { cut(); Orvex::DataStorage::ProgressData::step(); }
    void step(int n) override { cut(); Orvex::DataStorage::ProgressData::step(n); }
    bool cutDone() const { return m_done; }

private:
    void cut()
    {
        if (!m_done)
            m_done = ::truncate(QFile::encodeName(m_path).constData(), m_keep) == 0;
    }
    QString m_path;
    qint64 m_keep;
    bool m_done = false;
};

}  // namespace

// A file cut short by someone else while it is read either fails with a reason or, when the
// reader had all it needed before the cut, gives the very pixels of the whole file. PNG used to
// take the end of the file inside its image data as the end of the image and repeat stale rows.
// (JPEG is left out: a short JPEG is completed as libjpeg completes it.)
TEST_F(OpenByContent, AFileCutWhileItIsReadFailsOrGivesTheWholeImage)
{
    for (const char* format : {"png", "bmp", "tif", "webp", "tga"}) {
        const QString path = dir.filePath(QStringLiteral("cut.") + QLatin1String(format));
        const formattest::ToolRun r = formattest::runTool(
            QStringLiteral("convert"), {QStringLiteral("-seed"), QStringLiteral("1"), QStringLiteral("-size"),
                                        QStringLiteral("300x200"), QStringLiteral("plasma:"), path});
        ASSERT_TRUE(r.ran && r.exitCode == 0) << r.err.toStdString();
        const QByteArray bytes = formattest::readFile(path);
        const Opened whole = openImage(path);
        ASSERT_TRUE(whole.ok) << format << " " << whole.error.toStdString();
        for (int percent : {0, 10, 50, 90}) {
            SCOPED_TRACE(std::string(format) + " cut to " + std::to_string(percent) + "%");
            writeFile(path, bytes);
            Truncating progress(path, qint64(bytes.size()) * percent / 100);
            FileFormatManager m;
            PixelPlane plane;
            MetaData::ptr_t metadata(new MetaData());
            const bool ok = m.LoadImage(path, plane, metadata, nullptr, &progress);
            ASSERT_TRUE(progress.cutDone());
            if (ok)
                EXPECT_TRUE(formattest::rgbaBytes(plane) == whole.rgba);
            else
                EXPECT_FALSE(m.GetLastError().isEmpty());
        }
    }
}
