#include "foundation/AtomicFileWriter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using Orvex::AtomicFileWriter;

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& bytes, mode_t mode = 0644)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
    f.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

bool replace(const QString& target, const QByteArray& bytes, QString* error = nullptr)
{
    AtomicFileWriter writer(target);
    QFile* file = writer.prepare() ? writer.file() : nullptr;
    if (file && file->write(bytes) != bytes.size()) {
        if (error)
            *error = file->errorString();
        return false;
    }
    const bool ok = file && writer.commit();
    if (error)
        *error = writer.errorString();
    return ok;
}

struct stat statOf(const QString& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st;
}

// Every entry of the folder but the ones a test made itself: no temporary may stay behind.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

TEST(AtomicFileWriter, ReplacesKeepingModeOwnerAndTheUsersOwnTmpFile)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("photo.png");
    writeFile(target, "old", 0600);
    // A file of the user's that happens to carry the name a naive save would use.
    writeFile(target + ".tmp", "the user's notes");
    const bool root = ::geteuid() == 0;
    if (root) {  // only root can give a file away; the replacement must keep that owner
        ASSERT_EQ(::chown(QFile::encodeName(target).constData(), 65534, 65534), 0);
    }

    ASSERT_TRUE(replace(target, "new"));
    EXPECT_EQ(readAll(target), "new");
    EXPECT_EQ(readAll(target + ".tmp"), "the user's notes");
    const struct stat st = statOf(target);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    if (root) {
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
    }
    EXPECT_EQ(entries(dir.path()), (QStringList{"photo.png", "photo.png.tmp"}));
}

TEST(AtomicFileWriter, ANewFileTakesTheUmasksMode)
{
    QTemporaryDir dir;
    const mode_t old = ::umask(027);
    const bool ok = replace(dir.filePath("new.png"), "x");
    ::umask(old);
    ASSERT_TRUE(ok);
    EXPECT_EQ(statOf(dir.filePath("new.png")).st_mode & 0777, 0640u);
}

TEST(AtomicFileWriter, ALinkKeepsPointingAtTheReplacedFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("real"));
    const QString real = dir.filePath("real/photo.png");
    writeFile(real, "old");
    const QString link = dir.filePath("link.png");
    const QString chain = dir.filePath("chain.png");
    ASSERT_EQ(::symlink("real/photo.png", QFile::encodeName(link).constData()), 0);  // relative, as users make them
    ASSERT_EQ(::symlink(QFile::encodeName(link).constData(), QFile::encodeName(chain).constData()), 0);

    ASSERT_TRUE(replace(chain, "new"));
    EXPECT_TRUE(S_ISLNK(statOf(chain).st_mode));
    EXPECT_TRUE(S_ISLNK(statOf(link).st_mode));
    EXPECT_EQ(readAll(real), "new");
    EXPECT_EQ(entries(dir.filePath("real")), QStringList{"photo.png"});

    // A dangling link names the file to create.
    const QString dangling = dir.filePath("dangling.png");
    ASSERT_EQ(::symlink("real/later.png", QFile::encodeName(dangling).constData()), 0);
    ASSERT_TRUE(replace(dangling, "made"));
    EXPECT_TRUE(S_ISLNK(statOf(dangling).st_mode));
    EXPECT_EQ(readAll(dir.filePath("real/later.png")), "made");

    // A loop of links is refused with the system's words.
    const QString a = dir.filePath("a.png"), b = dir.filePath("b.png");
    ASSERT_EQ(::symlink("b.png", QFile::encodeName(a).constData()), 0);
    ASSERT_EQ(::symlink("a.png", QFile::encodeName(b).constData()), 0);
    QString error;
    EXPECT_FALSE(replace(a, "x", &error));
    EXPECT_EQ(error, AtomicFileWriter::systemReason(ELOOP));
}

TEST(AtomicFileWriter, RefusesWhatMayNotBeReplaced)
{
    QTemporaryDir dir;
    const QString readOnly = dir.filePath("keep.png");
    writeFile(readOnly, "kept", 0444);
    QString error;
    EXPECT_FALSE(replace(readOnly, "new", &error));
    EXPECT_TRUE(error.contains("read-only")) << error.toStdString();
    EXPECT_TRUE(error.contains(readOnly)) << error.toStdString();
    EXPECT_EQ(readAll(readOnly), "kept");

    EXPECT_FALSE(replace(dir.path(), "x", &error));
    EXPECT_EQ(error, AtomicFileWriter::systemReason(EISDIR));
    EXPECT_EQ(entries(dir.path()), QStringList{"keep.png"});

    // A pipe, named itself or through a link, stays a pipe: no file is renamed over it.
    const QString pipe = dir.filePath("pipe.png");
    const QString link = dir.filePath("link.png");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0666), 0);
    ASSERT_EQ(::symlink("pipe.png", QFile::encodeName(link).constData()), 0);
    for (const QString& target : {pipe, link}) {
        EXPECT_FALSE(replace(target, "x", &error)) << target.toStdString();
        EXPECT_TRUE(error.contains("not a regular file")) << error.toStdString();
        EXPECT_TRUE(error.contains(target)) << error.toStdString();
        EXPECT_TRUE(S_ISFIFO(statOf(pipe).st_mode));
        EXPECT_EQ(entries(dir.path()), (QStringList{"keep.png", "link.png", "pipe.png"}));
    }
}

TEST(AtomicFileWriter, AFolderThatTakesNoFileIsNamed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("locked"));
    const struct
    {
        QString folder;
        int error;
    } cases[] = {
        {dir.filePath("no/such/folder"), ENOENT},
        {dir.filePath("locked"), EACCES},
    };
    ASSERT_EQ(::chmod(QFile::encodeName(dir.filePath("locked")).constData(), 0555), 0);
    for (const auto& c : cases) {
        if (c.error == EACCES && ::geteuid() == 0)
            continue;  // root writes in any folder
        QString error;
        EXPECT_FALSE(replace(c.folder + "/x.png", "x", &error));
        EXPECT_TRUE(error.contains(AtomicFileWriter::systemReason(c.error))) << error.toStdString();
        EXPECT_TRUE(error.contains(c.folder)) << error.toStdString();
    }
    EXPECT_TRUE(entries(dir.filePath("locked")).isEmpty());
}

namespace {

// Starts a save of `target` in a child process, lets it write a megabyte into its temporary and
// kills it there. True when the child got that far.
bool killASaveMidWay(const QString& target)
{
    int ready[2];
    if (::pipe(ready) != 0)
        return false;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        AtomicFileWriter writer(target);
        QFile* file = writer.prepare() ? writer.file() : nullptr;
        const QByteArray half(1 << 20, 'h');
        const char state = file && file->write(half) == half.size() ? '1' : '0';
        (void)!::write(ready[1], &state, 1);
        for (;;)
            ::pause();  // killed here, before the commit
    }
    ::close(ready[1]);
    char state = '0';
    const bool got = child > 0 && ::read(ready[0], &state, 1) == 1 && state == '1';
    ::close(ready[0]);
    if (child > 0) {
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
    }
    return got;
}

QStringList temporariesOf(const QString& folder, const QString& name)
{
    return QDir(folder).entryList(QStringList("." + name + ".*.tmp"), QDir::Files | QDir::Hidden);
}

}  // namespace

TEST(AtomicFileWriter, TheNextSaveSweepsWhatAKilledSaveLeftButNotALiveOne)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("photo.png");
    writeFile(target, "old");
    writeFile(dir.filePath(".photo.png.tmp"), "the user's");    // not a name this writer gives
    writeFile(dir.filePath(".other.png.k3x9.tmp"), "another file's");  // not this target's
    const QStringList others{".other.png.k3x9.tmp", ".photo.png.tmp"};

    ASSERT_TRUE(killASaveMidWay(target));
    const QStringList first = temporariesOf(dir.path(), "photo.png");
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(readAll(target), "old");
    {
        QFile leftover(dir.filePath(first[0]));  // marked, to tell it from the next one's
        ASSERT_TRUE(leftover.open(QIODevice::Append));
        ASSERT_EQ(leftover.write("!"), 1);
    }
    ASSERT_TRUE(killASaveMidWay(target));  // took the first one's leftover away
    const QStringList second = temporariesOf(dir.path(), "photo.png");
    ASSERT_EQ(second.size(), 1);
    EXPECT_EQ(QFileInfo(dir.filePath(second[0])).size(), 1 << 20);
    EXPECT_EQ(readAll(target), "old");

    // A save that is still writing, and another one of the same file beside it.
    AtomicFileWriter live(target);
    ASSERT_TRUE(live.prepare());
    ASSERT_TRUE(live.file());
    ASSERT_EQ(live.file()->write("live"), 4);
    EXPECT_EQ(temporariesOf(dir.path(), "photo.png"), QStringList{QFileInfo(live.temporaryPath()).fileName()});
    ASSERT_TRUE(replace(target, "beside"));
    EXPECT_EQ(readAll(target), "beside");
    ASSERT_TRUE(QFileInfo::exists(live.temporaryPath()));
    ASSERT_TRUE(live.commit());
    EXPECT_EQ(readAll(target), "live");
    EXPECT_EQ(entries(dir.path()), others + QStringList{"photo.png"});
    EXPECT_EQ(readAll(dir.filePath(".photo.png.tmp")), "the user's");
}

// Hidden files of the user's that look like temporaries of the target (a backup kept as
// ".photo.png.old.tmp", say) are not a killed save's: the sweep used to remove any such name.
TEST(AtomicFileWriter, TheSweepLeavesTheUsersOwnFilesThatLookLikeTemporaries)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("photo.png");
    writeFile(target, "old");
    const QStringList own{".photo.png.2.tmp", ".photo.png.bak.tmp", ".photo.png.k3x9.tmp", ".photo.png.old.tmp",
                          ".photo.png.~12345678.tmp.tmp", ".photo.png.~1234567.tmp", ".photo.png.~abcdefgh.tmp"};
    for (const QString& name : own)
        writeFile(dir.filePath(name), name.toUtf8());
    ASSERT_TRUE(killASaveMidWay(target));
    ASSERT_EQ(temporariesOf(dir.path(), "photo.png").size(), own.size() + 1);  // the killed save's
    ASSERT_TRUE(replace(target, "new"));  // sweeps the killed save's temporary, and only that
    EXPECT_EQ(readAll(target), "new");
    QStringList want = own + QStringList{"photo.png"}, left = entries(dir.path());
    want.sort();
    left.sort();
    EXPECT_EQ(left, want);
    for (const QString& name : own)
        EXPECT_EQ(readAll(dir.filePath(name)), name.toUtf8()) << name.toStdString();
}

TEST(AtomicFileWriter, AFailedOrAbandonedWriteLeavesTheTargetAndNoTemporary)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("photo.png");
    writeFile(target, "old");
    {
        AtomicFileWriter writer(target);
        ASSERT_TRUE(writer.prepare());
        ASSERT_TRUE(writer.file());
        writer.file()->write("half");
        EXPECT_TRUE(QFileInfo(writer.temporaryPath()).fileName().endsWith(".tmp"));
        EXPECT_TRUE(QFileInfo(writer.temporaryPath()).fileName().startsWith(".photo.png."));
    }  // never committed
    EXPECT_EQ(readAll(target), "old");
    EXPECT_EQ(entries(dir.path()), QStringList{"photo.png"});

    // A write the system refuses (the file-size limit stands in for a full disk) says why.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // Written at once, and held in the device's buffer until the commit flushes it.
    QString directError, flushError;
    const bool direct = replace(target, QByteArray(100000, 'x'), &directError);
    const bool flushed = replace(target, QByteArray(5000, 'x'), &flushError);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(direct);
    EXPECT_FALSE(flushed);
    EXPECT_EQ(directError, AtomicFileWriter::systemReason(EFBIG));
    EXPECT_EQ(flushError, AtomicFileWriter::systemReason(EFBIG));
    EXPECT_EQ(readAll(target), "old");
    EXPECT_EQ(entries(dir.path()), QStringList{"photo.png"});
}

// A name as long as the folder takes still saves: its temporary's name is cut short (between
// characters, never inside one) to fit, and the next save sweeps what a killed one left.
TEST(AtomicFileWriter, ANameAsLongAsTheFolderTakesStillSaves)
{
    const struct
    {
        const char* label;
        QString name;
    } cases[] = {
        {"three-byte characters", QString(80, QChar(0x5199)) + ".png"},
        {"the longest name", QString(251, QLatin1Char('a')) + ".png"},
        {"characters beyond the basic plane", QString::fromUcs4(std::u32string(62, U'\U0001F4F7').c_str()) + ".png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir dir;
        const QString target = dir.filePath(c.name);
        ASSERT_LE(QFile::encodeName(c.name).size(), 255);
        writeFile(target, "old");
        ASSERT_TRUE(killASaveMidWay(target));
        const QStringList left = entries(dir.path());
        ASSERT_EQ(left.size(), 2);
        const QString temporary = left[0] == c.name ? left[1] : left[0];
        EXPECT_TRUE(temporary.endsWith(".tmp"));
        EXPECT_EQ(temporary, QString::fromUtf8(temporary.toUtf8()));  // whole characters only

        QString error;
        EXPECT_TRUE(replace(target, "new", &error)) << error.toStdString();
        EXPECT_EQ(readAll(target), "new");
        EXPECT_EQ(entries(dir.path()), QStringList{c.name});
    }
}
