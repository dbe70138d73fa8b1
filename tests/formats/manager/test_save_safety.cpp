// Saving never loses the user's file: every writer, stopped part-way by its device or by the
// system's file-size limit, throwing or failing without a word, leaves the old target as it was,
// no temporary and a reason; saving over
// the file a document was opened from, under odd names (one as long as a name may be in bytes),
// through a link and while the file is open elsewhere gives a file that reopens equal; a folder removed in the middle is reported.
#include "format_env.h"
#include "format_test_support.h"
#include "failing_manager.h"

#include "document/data/DocumentData.h"
#include "formats/framework/FileSaveOptionsBase.h"
#include "formats/manager/FileFormatManager.h"
#include "foundation/AtomicFileWriter.h"
#include "formats/png/FileFormatPNG.h"
#include "storage/PlaneTransfer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <new>
#include <sys/resource.h>
#include <stdexcept>
#include <gtest/gtest.h>

using namespace Orvex::DataStorage;
using namespace Orvex::Document;
using namespace Orvex::Document::FileFormat;

namespace {

formattest::Environment* const g_env = formattest::Environment::Install();

const PixelFormat kRgb(0x1Cu, ChannelU8);

// n samples of a linear congruential sequence, the top bits of each step.
template <typename Sample>
std::vector<Sample> noiseSamples(size_t n, quint32 seed)
{
    std::vector<Sample> v(n);
    quint32 state = seed;
    for (Sample& s : v)
        s = Sample((state = state * 1664525u + 1013904223u) >> (32 - 8 * sizeof(Sample)));
    return v;
}

PixelPlane noisePlane(int w, int h, quint32 seed)
{
    PixelPlane plane(0x1Cu, ChannelU8, ISize(w, h));
    const std::vector<quint8> v = noiseSamples<quint8>(size_t(w) * size_t(h) * 3, seed);
    tSetData(plane, plane.rect(), v.data(), 0, kRgb);
    return plane;
}

QByteArray rgbBytes(const PixelPlane& plane)
{
    QByteArray v(plane.width() * plane.height() * 3, 0);
    tGetData(plane, plane.rect(), reinterpret_cast<quint8*>(v.data()), 0, kRgb);
    return v;
}

using formattest::FailingManager;

const char* const kSuffixes[] = {"png", "bmp", "jpg", "tif", "webp", "tga", "psd", "psb", "hdr", "svg", "odi", "pdf", "orvex"};

QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

bool writeOld(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("the old bytes") == 13;
}

}  // namespace

TEST(SaveSafety, EveryWriterStoppedPartWayLeavesTheTarget)
{
    QTemporaryDir dir;
    const PixelPlane plane = noisePlane(97, 61, 7);
    for (const char* suffix : kSuffixes) {
        SCOPED_TRACE(suffix);
        const QString full = dir.filePath(QStringLiteral("full.") + suffix);
        FileFormatManager good(FileFormatManager::Switches::All());
        SaveOptionsPtr o = good.PrepareSave(full, plane, MetaData::ptr_t(), QString());
        ASSERT_TRUE(o);
        ASSERT_TRUE(good.Save(o, nullptr)) << good.GetLastError().toStdString();
        const qint64 length = QFileInfo(full).size();
        ASSERT_GT(length, 10);
        QFile::remove(full);
        const QString target = dir.filePath(QStringLiteral("old.") + suffix);
        ASSERT_TRUE(writeOld(target));
        for (qint64 budget : {qint64(0), qint64(1), qint64(9), length / 2, length - 1}) {
            FailingManager m(budget, FileFormatManager::Switches::All());
            SaveOptionsPtr s = m.PrepareSave(target, plane, MetaData::ptr_t(), QString());
            ASSERT_TRUE(s);
            EXPECT_FALSE(m.Save(s, nullptr)) << budget << " size " << QFileInfo(target).size() << " of " << length;
            EXPECT_FALSE(m.GetLastError().isEmpty()) << budget;
            EXPECT_EQ(formattest::readFile(target), QByteArray("the old bytes")) << budget;
            EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("old.") + suffix}) << budget;
        }
        // A save the user stops: the same, with the format's own word for it.
        ProgressData stopped;
        stopped.Cancel();
        FileFormatManager m(FileFormatManager::Switches::All());
        SaveOptionsPtr s = m.PrepareSave(target, plane, MetaData::ptr_t(), QString());
        ASSERT_TRUE(s);
        EXPECT_FALSE(m.Save(s, &stopped));
        EXPECT_EQ(m.GetLastError(), "Canceled by user");
        EXPECT_EQ(formattest::readFile(target), QByteArray("the old bytes"));
        EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("old.") + suffix});
        QFile::remove(target);
    }
}

namespace {

// The process may write files of at most `bytes` while it lives; a write past that fails with
// EFBIG (the signal it would raise is ignored meanwhile).
class FileSizeLimit
{
public:
    explicit FileSizeLimit(qint64 bytes)
    {
        // Nothing is changed unless both can be put back: restoring a zeroed record would cap
        // every later write of the process for good, and a limit met without the signal ignored
        // ends the process.
        if (::getrlimit(RLIMIT_FSIZE, &m_saved) != 0)
            return;
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        if (m_handler == SIG_ERR)
            return;
        m_restore = true;
        struct rlimit limited = m_saved;
        limited.rlim_cur = rlim_t(bytes);
        m_ok = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit()
    {
        if (!m_restore)
            return;
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }
    bool ok() const { return m_ok; }

private:
    struct rlimit m_saved {};
    void (*m_handler)(int) = SIG_DFL;
    bool m_restore = false;
    bool m_ok = false;
};

// 16-bit RGB with transparency.
PixelPlane noisePlane16(int w, int h, quint32 seed)
{
    PixelPlane plane(0x201Cu, ChannelU16, ISize(w, h));
    const std::vector<quint16> v = noiseSamples<quint16>(size_t(w) * size_t(h) * 4, seed);
    tSetData(plane, plane.rect(), v.data(), 0, PixelFormat(0x201Cu, ChannelU16));
    return plane;
}

}  // namespace

// The same through the editor's own buffered file on a real kernel refusal: the limit met at the
// first byte, in the middle, or by the last bytes still buffered when the file is committed.
TEST(SaveSafety, EveryWriterStoppedByTheFileSizeLimitLeavesTheTarget)
{
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto beforeHandler = std::signal(SIGXFSZ, SIG_DFL);
    std::signal(SIGXFSZ, beforeHandler);
    QTemporaryDir dir;
    const PixelPlane planes[] = {noisePlane(97, 61, 11), noisePlane16(53, 29, 3)};
    const QString tooLarge = QString::fromLocal8Bit(std::strerror(EFBIG));
    for (const PixelPlane& plane : planes) {
        for (const char* suffix : kSuffixes) {
            SCOPED_TRACE(std::string(suffix) + (plane.commonType() == ChannelU16 ? " 16-bit" : " 8-bit"));
            const QString full = dir.filePath(QStringLiteral("full.") + suffix);
            FileFormatManager good(FileFormatManager::Switches::All());
            ASSERT_TRUE(good.Save(good.PrepareSave(full, plane, MetaData::ptr_t(), QString()), nullptr));
            const qint64 length = QFileInfo(full).size();
            ASSERT_GT(length, 10);
            QFile::remove(full);
            const QString target = dir.filePath(QStringLiteral("old.") + suffix);
            for (qint64 limit : {qint64(0), qint64(1), length / 2, length - 1}) {
                ASSERT_TRUE(writeOld(target));
                FileFormatManager m(FileFormatManager::Switches::All());
                SaveOptionsPtr s = m.PrepareSave(target, plane, MetaData::ptr_t(), QString());
                ASSERT_TRUE(s);
                bool saved = true;
                {
                    FileSizeLimit limited(limit);
                    ASSERT_TRUE(limited.ok());
                    saved = m.Save(s, nullptr);
                }
                EXPECT_FALSE(saved) << limit << " of " << length;
                EXPECT_TRUE(m.GetLastError().contains(tooLarge)) << limit << ": " << m.GetLastError().toStdString();
                EXPECT_EQ(formattest::readFile(target), QByteArray("the old bytes")) << limit;
                EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("old.") + suffix}) << limit;
            }
            QFile::remove(target);
        }
    }
    // The later tests of this process write under the limits it had before.
    struct rlimit after {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &after), 0);
    EXPECT_EQ(after.rlim_cur, before.rlim_cur);
    EXPECT_EQ(after.rlim_max, before.rlim_max);
    const auto handler = std::signal(SIGXFSZ, SIG_DFL);
    std::signal(SIGXFSZ, handler);
    EXPECT_EQ(handler, beforeHandler);
}

// Decoded by Pillow as 8-bit RGB bytes, empty when it cannot read the file.
QByteArray pillowRgb(const QString& path)
{
    const char* script = "import sys\nfrom PIL import Image\n"
                         "sys.stdout.buffer.write(Image.open(sys.argv[1]).convert('RGB').tobytes())\n";
    const formattest::ToolRun r = formattest::runTool("/usr/bin/python3", {"-c", script, path});
    return r.ran && r.exitCode == 0 ? r.out : QByteArray();
}

QByteArray reloaded(const QString& path)
{
    FileFormatManager m(FileFormatManager::Switches::All());
    PixelPlane plane;
    MetaData::ptr_t metadata(new MetaData());
    if (!m.LoadImage(path, plane, metadata, nullptr, nullptr))
        return QByteArray();
    return rgbBytes(plane);
}

TEST(SaveSafety, SavingOverTheOpenedFileReopensEqual)
{
    QTemporaryDir dir;
    const QSet<QByteArray> pillowReads{"png", "bmp", "jpg", "tif", "webp", "tga", "psd"};
    const QSet<QByteArray> lossy{"jpg", "webp", "hdr"};  // HDR: 8-bit mantissas
    for (const char* suffix : kSuffixes) {
        if (QByteArray(suffix) == "pdf")
            continue;  // written only
        SCOPED_TRACE(suffix);
        const QString path = dir.filePath(QStringLiteral("photo.") + suffix);
        const QString fresh = dir.filePath(QStringLiteral("fresh.") + suffix);
        FileFormatManager m(FileFormatManager::Switches::All());
        {
            SaveOptionsPtr o = m.PrepareSave(path, noisePlane(1000, 700, 3), MetaData::ptr_t(), QString());
            ASSERT_TRUE(o && m.Save(o, nullptr)) << m.GetLastError().toStdString();
        }
        DocumentList list;
        ASSERT_TRUE(m.LoadDocument(path, list, nullptr)) << m.GetLastError().toStdString();
        PixelPlane plane;
        MetaData::ptr_t metadata(new MetaData());
        ASSERT_TRUE(m.LoadImage(path, plane, metadata, nullptr, nullptr)) << m.GetLastError().toStdString();
        const QByteArray opened = rgbBytes(plane);
        SaveOptionsPtr over = m.PrepareSaveDocument(path, list, plane, QString());
        ASSERT_TRUE(over && m.Save(over, nullptr)) << m.GetLastError().toStdString();
        SaveOptionsPtr other = m.PrepareSaveDocument(fresh, list, plane, QString());
        ASSERT_TRUE(other && m.Save(other, nullptr)) << m.GetLastError().toStdString();
        EXPECT_EQ(entries(dir.path()), (QStringList{QStringLiteral("fresh.") + suffix, QStringLiteral("photo.") + suffix}));
        const QByteArray back = reloaded(path);
        EXPECT_EQ(back.size(), opened.size());
        EXPECT_TRUE(back == reloaded(fresh));
        if (!lossy.contains(suffix)) {
            EXPECT_TRUE(back == opened);
        }
        if (pillowReads.contains(suffix)) {
            const QByteArray seen = pillowRgb(path);
            EXPECT_EQ(seen.size(), opened.size());
            EXPECT_TRUE(seen == pillowRgb(fresh));
            if (!lossy.contains(suffix)) {
                EXPECT_TRUE(seen == opened);
            }
        }
        QFile::remove(path);
        QFile::remove(fresh);
    }
}

namespace {

// PNG that fails in one of the ways a writer can: memory running out in the conversion, an
// exception of its own, or a false answer without a word.
class BrokenPNG : public FileFormatPNG
{
public:
    enum Way { ConversionOutOfMemory, SaveThrows, SilentFalse };
    explicit BrokenPNG(Way way) : m_way(way) {}

    void ConvertForSave(const SaveOptionsPtr& options) override
    {
        if (m_way == ConversionOutOfMemory)
            throw std::bad_alloc();
        FileFormatPNG::ConvertForSave(options);
    }
    bool Save(const SaveOptionsPtr& options, ProgressData* progress) override
    {
        if (m_way == SaveThrows)
            throw std::runtime_error("broken");
        if (m_way == SilentFalse) {
            options->device->write("half a file");
            return false;
        }
        return FileFormatPNG::Save(options, progress);
    }

private:
    Way m_way;
};

}  // namespace

TEST(SaveSafety, AWriterThatThrowsOrFailsSilentlyIsAFailedSaveWithAReason)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("old.png");
    ASSERT_TRUE(writeOld(target));
    const PixelPlane plane = noisePlane(40, 30, 5);
    const std::pair<BrokenPNG::Way, QString> cases[] = {
        {BrokenPNG::ConversionOutOfMemory, QString::fromLocal8Bit(std::strerror(ENOMEM))},
        {BrokenPNG::SaveThrows, QStringLiteral("Unknown exception")},
        {BrokenPNG::SilentFalse, QStringLiteral("Write error!")},
    };
    for (const auto& [way, reason] : cases) {
        SCOPED_TRACE(reason.toStdString());
        BrokenPNG format(way);
        format.SetLastError(QStringLiteral("Bad File Format"));  // left from an earlier load
        int used = 0, lost = 0;
        format.GetImageFeatures(plane, plane.profile(), MetaData::ptr_t(), &used, &lost);
        SaveOptionsPtr options = format.CreateSaveOptions(2, ChannelU8, plane.size(), used, lost, QString());
        ASSERT_TRUE(options);
        options->targetPath = target;
        format.SetSaveImage(options, plane, plane.profile(), MetaData::ptr_t());
        FileFormatManager m;
        EXPECT_FALSE(m.Save(options, nullptr));
        EXPECT_EQ(m.GetLastError(), reason);
        EXPECT_EQ(formattest::readFile(target), QByteArray("the old bytes"));
        EXPECT_EQ(entries(dir.path()), QStringList{"old.png"});
        EXPECT_EQ(options->device, nullptr);
    }
}

namespace {

// PNG whose writer closes the device it was given once the image is written.
class ClosingPNG : public FileFormatPNG
{
public:
    bool Save(const SaveOptionsPtr& options, ProgressData* progress) override
    {
        const bool saved = FileFormatPNG::Save(options, progress);
        options->device->close();
        return saved;
    }
};

SaveOptionsPtr closingOptions(ClosingPNG& format, const PixelPlane& plane, const QString& target)
{
    int used = 0, lost = 0;
    format.GetImageFeatures(plane, plane.profile(), MetaData::ptr_t(), &used, &lost);
    SaveOptionsPtr options = format.CreateSaveOptions(2, ChannelU8, plane.size(), used, lost, QString());
    if (options) {
        options->targetPath = target;
        format.SetSaveImage(options, plane, plane.profile(), MetaData::ptr_t());
    }
    return options;
}

}  // namespace

// The bytes still buffered when a writer closes its own device are written in that close; a disk
// that refuses them used to go unnoticed, and the cut file replaced the target.
TEST(SaveSafety, AWriterThatClosesItsDeviceIsStillCheckedToTheLastByte)
{
    QTemporaryDir dir;
    const PixelPlane plane = noisePlane(40, 30, 9);
    const QString whole = dir.filePath("whole.png");
    FileFormatManager plain;
    ASSERT_TRUE(plain.Save(plain.PrepareSave(whole, plane, MetaData::ptr_t(), QString()), nullptr));
    const QByteArray expected = formattest::readFile(whole);
    QFile::remove(whole);
    const QString target = dir.filePath("old.png");
    const QString tooLarge = QString::fromLocal8Bit(std::strerror(EFBIG));
    for (qint64 limit : {qint64(0), qint64(expected.size() / 2), qint64(expected.size() - 1)}) {
        SCOPED_TRACE(limit);
        ASSERT_TRUE(writeOld(target));
        ClosingPNG format;
        SaveOptionsPtr options = closingOptions(format, plane, target);
        ASSERT_TRUE(options);
        FileFormatManager m;
        bool saved = true;
        {
            FileSizeLimit limited(limit);
            ASSERT_TRUE(limited.ok());
            saved = m.Save(options, nullptr);
        }
        EXPECT_FALSE(saved);
        EXPECT_TRUE(m.GetLastError().contains(tooLarge)) << m.GetLastError().toStdString();
        EXPECT_EQ(formattest::readFile(target), QByteArray("the old bytes"));
        EXPECT_EQ(entries(dir.path()), QStringList{"old.png"});
    }
    // Without a limit the closed file is the one a plain save writes.
    ClosingPNG format;
    FileFormatManager m;
    ASSERT_TRUE(m.Save(closingOptions(format, plane, target), nullptr)) << m.GetLastError().toStdString();
    EXPECT_TRUE(formattest::readFile(target) == expected);
    EXPECT_EQ(entries(dir.path()), QStringList{"old.png"});
}

TEST(SaveSafety, OddNamesLinksAndTargetsOpenElsewhere)
{
    QTemporaryDir dir;
    const PixelPlane plane = noisePlane(70, 50, 9);
    const QByteArray pixels = rgbBytes(plane);
    ASSERT_TRUE(writeOld(dir.filePath("real.png")));
    ASSERT_TRUE(QFile::link(dir.filePath("real.png"), dir.filePath("link.png")));
    ASSERT_TRUE(writeOld(dir.filePath("open.png")));
    QFile elsewhere(dir.filePath("open.png"));
    ASSERT_TRUE(elsewhere.open(QIODevice::ReadOnly));
    for (const QString& name : {QStringLiteral("with space.png"), QStringLiteral("-leading dash.png"),
                                QStringLiteral("ünïcødé ✓ 写真.png"), QString(80, QChar(0x5199)) + ".png",
                                QStringLiteral("link.png"), QStringLiteral("open.png")}) {
        SCOPED_TRACE(name.toStdString());
        FileFormatManager m;
        const QString target = dir.filePath(name);
        SaveOptionsPtr o = m.PrepareSave(target, plane, MetaData::ptr_t(), QString());
        ASSERT_TRUE(o && m.Save(o, nullptr)) << m.GetLastError().toStdString();
        EXPECT_TRUE(pillowRgb(target) == pixels);
    }
    // The link still points where it did, at the saved image.
    EXPECT_EQ(QFileInfo(dir.filePath("link.png")).symLinkTarget(), dir.filePath("real.png"));
    EXPECT_TRUE(pillowRgb(dir.filePath("real.png")) == pixels);
    // A reader that had the file open keeps reading what it opened.
    EXPECT_EQ(elsewhere.readAll(), QByteArray("the old bytes"));
    EXPECT_FALSE(entries(dir.path()).join(' ').contains(".tmp"));
}

namespace {

// Its temporary's folder is removed as soon as the temporary is open.
class VanishingFolderManager : public FileFormatManager
{
protected:
    std::unique_ptr<QIODevice> OpenTemporary(Orvex::AtomicFileWriter& writer) override
    {
        std::unique_ptr<QIODevice> device = FileFormatManager::OpenTemporary(writer);
        QDir(QFileInfo(writer.temporaryPath()).absolutePath()).removeRecursively();
        return device;
    }
};

}  // namespace

TEST(SaveSafety, AFolderRemovedDuringTheSaveIsNamedAsGone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    VanishingFolderManager m;
    SaveOptionsPtr o = m.PrepareSave(dir.filePath("sub/image.png"), noisePlane(30, 20, 1), MetaData::ptr_t(), QString());
    ASSERT_TRUE(o);
    EXPECT_FALSE(m.Save(o, nullptr));
    EXPECT_EQ(m.GetLastError(), QString::fromLocal8Bit(std::strerror(ENOENT)));
    EXPECT_TRUE(entries(dir.path()).isEmpty());
}
