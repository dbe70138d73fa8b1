// Crash dumps: the writer's file layout and names, and whole crashes of a child that installs
// the editor's crash reporting (orvex_test_crasher).
#include "app_test_support.h"

#include "app/CrashReporting.h"
#include "foundation/platform/MiniDumpWriter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace Orvex;
using namespace Orvex::Platform;
using namespace OrvexTest;

namespace {

// The dump read back by its documented layout.
struct sDump
{
    // True only if the parser reached a proper end section; a dump cut short keeps the sections
    // read so far but stays invalid.
    bool valid = false;
    quint32 version = 0;
    quint32 dumpType = 0;
    std::vector<std::pair<quint32, QByteArray>> sections; // in file order, the end section excluded
    bool ended = false;

    // Returns the first section with the tag, or null if there is none. The pointer leads into
    // this dump and lasts only as long as it does.
    const QByteArray* section(quint32 tag) const
    {
        for (const auto& s : sections)
            if (s.first == tag)
                return &s.second;
        return nullptr;
    }
    std::vector<quint32> tags() const
    {
        std::vector<quint32> out;
        for (const auto& s : sections)
            out.push_back(s.first);
        return out;
    }
};

// Copies the value out because offsets in the file need not be aligned for T. A read past the end
// gives zero: a quint64 at offset 28 of 32 bytes would need 36. Checks that expect zero therefore
// say little without a check of the size.
template <class T> T at(const QByteArray& bytes, int offset)
{
    T value{};
    if (offset + int(sizeof(T)) <= bytes.size())
        std::memcpy(&value, bytes.constData() + offset, sizeof(T));
    return value;
}

// The header takes 16 bytes: eight of magic, then version and dump type with four each. Sections
// follow as tag, length and payload. The smallest valid dump has 24 bytes, the header and an end
// section with tag 0 and length 0.
sDump parseDump(const QByteArray& bytes)
{
    sDump dump;
    if (bytes.size() < 16 || bytes.left(8) != "ORVXDUMP")
        return dump;
    dump.version = at<quint32>(bytes, 8);
    dump.dumpType = at<quint32>(bytes, 12);
    int pos = 16;
    while (pos + 8 <= bytes.size()) {
        const quint32 tag = at<quint32>(bytes, pos);
        const quint32 length = at<quint32>(bytes, pos + 4);
        pos += 8;
        // Added in 64 bits, so a damaged length such as 0xFFFFFFFF can't wrap round and pass as
        // fitting.
        if (pos + qint64(length) > bytes.size())
            return dump;
        if (tag == 0) {
            // The end section must be empty and be the last thing in the file; trailing bytes make
            // the dump invalid.
            dump.ended = length == 0 && pos == bytes.size();
            break;
        }
        dump.sections.emplace_back(tag, bytes.mid(pos, int(length)));
        pos += int(length);
    }
    dump.valid = dump.ended;
    return dump;
}

// Expected both from the crasher's dumps and from crashDumpComment(), so the last test of this
// file ties the two together.
const QByteArray kComment = "*** Pentimore 13.0.1525.31091 app (64bit) ***";

} // namespace

TEST(CrashDump, Names)
{
    // Count 0 gives the plain name and higher counts are appended in decimal. A trailing slash on
    // the folder isn't doubled, and an empty folder is refused.
    const struct
    {
        const char* folder;
        int count;
        const char* path; // null: refused
    } cases[] = {
        {"/var/dumps", 0, "/var/dumps/crash.dmp"},
        {"/var/dumps", 1, "/var/dumps/crash1.dmp"},
        {"/var/dumps", 9, "/var/dumps/crash9.dmp"},
        {"/var/dumps", 12, "/var/dumps/crash12.dmp"}, // a number, not the character after '9'
        {"/var/dumps/", 2, "/var/dumps/crash2.dmp"},
        {"", 0, nullptr},
    };
    for (const auto& c : cases) {
        char path[256];
        EXPECT_EQ(cMiniDumpWriter::crashDumpPath(path, sizeof path, c.folder, c.count), c.path != nullptr)
            << c.folder << " " << c.count;
        // The buffer is read only after a success; a refused call promises nothing about its
        // contents.
        if (c.path) {
            EXPECT_STREQ(path, c.path);
        }
    }
    // The full path has 20 characters and needs 21 bytes with its terminator. A buffer of 12 has
    // to be refused, not filled with a shortened name.
    char tiny[12];
    EXPECT_FALSE(cMiniDumpWriter::crashDumpPath(tiny, sizeof tiny, "/var/dumps", 0));
}

TEST(CrashDump, WriterLayoutAndSectionsByType)
{
    QTemporaryDir dir;
    // The first four sections appear in every row, and the bits of the type add the others.
    // 0x81104 is 0x104, 0x1000 and 0x80000 together, so its row holds the extras of the two rows
    // below it and the memory maps as well. The order of tags counts too.
    const struct
    {
        quint32 dumpType;
        std::vector<quint32> tags;
    } cases[] = {
        {0x81104, {DumpSectionComment, DumpSectionSignal, DumpSectionRegisters, DumpSectionBacktrace,
                   DumpSectionFdLinks, DumpSectionProcessStatus, DumpSectionThreadNames, DumpSectionMemoryMaps}},
        {0x104, {DumpSectionComment, DumpSectionSignal, DumpSectionRegisters, DumpSectionBacktrace,
                 DumpSectionFdLinks, DumpSectionProcessStatus}},
        {0x1000, {DumpSectionComment, DumpSectionSignal, DumpSectionRegisters, DumpSectionBacktrace,
                  DumpSectionThreadNames}},
        {0, {DumpSectionComment, DumpSectionSignal, DumpSectionRegisters, DumpSectionBacktrace}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dumpType);
        // The number is written in decimal, so 0x104 gives direct_260.dmp; each type gets its own
        // file.
        const QString path = dir.filePath(QStringLiteral("direct_%1.dmp").arg(c.dumpType));
        // Filled by hand with a signal that never happened, and without a context, which is why
        // registers and frames come out empty below.
        sCrashInfo info;
        info.signal = SIGBUS;
        info.code = 2;
        info.address = reinterpret_cast<const void*>(0x1234);
        ASSERT_TRUE(cMiniDumpWriter::writeFile(QFile::encodeName(path).constData(), info, c.dumpType,
                                               kComment.constData(), std::size_t(kComment.size())));
        const sDump dump = parseDump(readFile(path));
        ASSERT_TRUE(dump.valid);
        EXPECT_EQ(dump.version, 1u);
        EXPECT_EQ(dump.dumpType, c.dumpType);
        EXPECT_EQ(dump.tags(), c.tags);
        EXPECT_EQ(*dump.section(DumpSectionComment), kComment);
        // The payload is 32 bytes: signal at 0, code at 4, address at 8, process id at 16 and
        // thread id at 24.
        const QByteArray& signal = *dump.section(DumpSectionSignal);
        ASSERT_EQ(signal.size(), 32);
        EXPECT_EQ(at<qint32>(signal, 0), SIGBUS);
        EXPECT_EQ(at<qint32>(signal, 4), 2);
        EXPECT_EQ(at<quint64>(signal, 8), 0x1234u);
        EXPECT_EQ(at<qint64>(signal, 16), qint64(::getpid()));
        // Asked through syscall() because not every C library has a wrapper for it. The writer
        // runs on this thread, so the ids must agree.
        EXPECT_EQ(at<qint64>(signal, 24), qint64(::syscall(SYS_gettid)));
        // no signal context: no registers, no frames
        EXPECT_EQ(*dump.section(DumpSectionRegisters), QByteArray(4, '\0'));
        EXPECT_EQ(*dump.section(DumpSectionBacktrace), QByteArray(4, '\0'));
        if (const QByteArray* fds = dump.section(DumpSectionFdLinks)) { // the dump's own file is open
            EXPECT_TRUE(fds->contains(" -> " + QFile::encodeName(path) + "\n")) << fds->toStdString();
        }
        if (const QByteArray* status = dump.section(DumpSectionProcessStatus)) {
            EXPECT_TRUE(status->startsWith("Name:\t")) << status->left(40).toStdString();
        }
        if (const QByteArray* maps = dump.section(DumpSectionMemoryMaps)) {
            EXPECT_TRUE(maps->contains("test_app_crash"));
        }
        if (const QByteArray* threads = dump.section(DumpSectionThreadNames)) {
            // The first line belongs to the main thread, whose id on Linux equals the process id.
            EXPECT_TRUE(threads->startsWith(QByteArray::number(qint64(::getpid())) + " test_app_crash"));
        }
    }
    // an unwritable place: false, nothing created
    EXPECT_FALSE(cMiniDumpWriter::writeFile("/no/such/folder/crash.dmp", sCrashInfo(), 0, nullptr, 0));
}

namespace {

class Crasher : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QProcessEnvironment env = childEnvironment();
    QString dumpFolder() const { return dir.filePath("state/ORVEX"); }
    QString dumpPath() const { return dumpFolder() + "/crash.dmp"; }

    // Makes the dump folder beforehand; the tests about a missing or blocked folder remove it
    // again.
    void SetUp() override
    {
        setXdgFolders(env, dir.path());
        QDir().mkpath(dumpFolder());
    }
    // The settings object writes its file at the latest when it is destroyed at the end of this
    // method, so a child started afterwards reads the new value.
    void setDumpType(const QVariant& value)
    {
        QSettings machine(dir.filePath("etc/Orvex.conf"), QSettings::IniFormat);
        machine.setValue("DumpType", value);
    }
    sChildResult crash(const char* mode) { return runChild(QStringLiteral(ORVEX_TEST_CRASHER), {mode}, env); }
};

} // namespace

TEST_F(Crasher, ChildEndsWithItsSignalAfterWritingTheDump)
{
    const struct
    {
        const char* mode;
        int signal;
        bool onWorker;
    } cases[] = {
        {"segv", SIGSEGV, false},
        {"abort", SIGABRT, false},
        {"fpe", SIGFPE, false},
        {"worker-segv", SIGSEGV, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // Without this, a round whose child wrote nothing could pass on the dump of the round
        // before.
        QFile::remove(dumpPath());
        const sChildResult r = crash(c.mode);
        // The child must die of the signal itself, so that its parent sees a crash and not an
        // ordinary exit.
        EXPECT_FALSE(r.exited);
        EXPECT_EQ(r.signal, c.signal) << r.err.toStdString();
        const sDump dump = parseDump(readFile(dumpPath()));
        ASSERT_TRUE(dump.valid) << r.err.toStdString();
        EXPECT_EQ(dump.dumpType, kDefaultDumpType);
        EXPECT_EQ(dump.tags().size(), 8u);
        EXPECT_EQ(*dump.section(DumpSectionComment), kComment);
        const QByteArray& signal = *dump.section(DumpSectionSignal);
        EXPECT_EQ(at<qint32>(signal, 0), c.signal);
        EXPECT_EQ(at<qint64>(signal, 16), r.pid);
        // On the main thread the thread id equals the process id; on a worker it differs. This
        // shows that the dump names the thread that crashed.
        EXPECT_EQ(at<qint64>(signal, 24) != r.pid, c.onWorker);
        // Only these cases have a known address. An abort has no faulting address, and for SIGFPE
        // it is that of the failing instruction.
        if (c.signal == SIGSEGV) { // the null pointer written through
            EXPECT_EQ(at<quint64>(signal, 8), 0u);
        }
#if defined(__x86_64__)
        const QByteArray& registers = *dump.section(DumpSectionRegisters);
        ASSERT_EQ(at<quint32>(registers, 0), 23u);
        const QByteArray& frames = *dump.section(DumpSectionBacktrace);
        ASSERT_GE(at<quint32>(frames, 0), 1u);
        // Both sections start with a four-byte count. The first frame is thus at offset 4, and
        // register 16, at eight bytes each, is at 4 + 128 = 132.
        EXPECT_EQ(at<quint64>(frames, 4), at<quint64>(registers, 4 + 16 * 8)); // the first frame is RIP
#endif
        // Linux cuts thread names to 15 characters, so "orvex_test_crasher" appears without its
        // last three.
        EXPECT_TRUE(dump.section(DumpSectionThreadNames)->contains(" orvex_test_cras\n"));
        EXPECT_TRUE(r.err.contains("Crash dump saved:" + QFile::encodeName(dumpPath()) + "\n"));
        EXPECT_TRUE(r.err.contains("Unhandled exception! Crash dump saved.\nPlease send us the file " +
                                   QFile::encodeName(dumpPath()) + " at "));
    }
}

TEST_F(Crasher, DumpTypeFromTheMachineSettings)
{
    // The eight digits are hexadecimal: "dword:00000100" gives 0x100. One bit adds one section to
    // the four fixed ones, hence 5. The text "256" is the same number in decimal but still falls
    // back to the default type with its 8 sections.
    const struct
    {
        QVariant value;
        quint32 dumpType;
        std::size_t sections;
    } cases[] = {
        {QStringLiteral("dword:00000100"), 0x100, 5},
        {QStringLiteral("dword:00080000"), 0x80000, 5},
        {QStringLiteral("256"), kDefaultDumpType, 8},          // text is no dword: ignored
        {QStringLiteral("dword:100"), kDefaultDumpType, 8},     // malformed dword: ignored
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.toString().toStdString());
        setDumpType(c.value);
        QFile::remove(dumpPath());
        const sChildResult r = crash("segv");
        EXPECT_EQ(r.signal, SIGSEGV);
        const sDump dump = parseDump(readFile(dumpPath()));
        ASSERT_TRUE(dump.valid);
        EXPECT_EQ(dump.dumpType, c.dumpType);
        EXPECT_EQ(dump.sections.size(), c.sections);
    }
}

TEST_F(Crasher, AMissingFolderIsMadeAtStartAndTakesTheDump)
{
    // a first run: neither the maker's folder nor the state folder above it exist
    QDir(dir.filePath("state")).removeRecursively();
    // The child has to create the whole path itself, since nothing here makes the folder again.
    const sChildResult r = crash("segv");
    EXPECT_EQ(r.signal, SIGSEGV);
    EXPECT_TRUE(parseDump(readFile(dumpPath())).valid) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("Crash dump saved:")) << r.err.toStdString();
}

TEST_F(Crasher, NoFolderNoDumpStillTheSignal)
{
    // a file where the folder would be: it cannot be made
    QDir(dumpFolder()).removeRecursively();
    // With a plain file at the folder's path, neither the folder nor a dump inside it can be
    // created, whatever rights the user has.
    QFile blocker(dumpFolder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const sChildResult r = crash("segv");
    // Failing to write the dump must not change how the process ends.
    EXPECT_EQ(r.signal, SIGSEGV);
    EXPECT_TRUE(r.err.contains("Unable to write dump: unhandled exception at 0x0\n")) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dumpPath()));
}

// open() of a FIFO waits for a reader: one in the dump's place held the crashed process for
// good, neither dumped nor ended.
TEST_F(Crasher, AFifoInPlaceOfTheDumpHoldsUpNothing)
{
    const QByteArray fifo = QFile::encodeName(dumpPath());
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    std::mutex mutex;
    std::condition_variable finished;
    // Both flags are shared with the helper thread and written under the mutex.
    bool done = false, released = false;
    // a child stuck in open() is given a reader after a minute, so that the test ends
    std::thread release([&] {
        std::unique_lock<std::mutex> lock(mutex);
        // Waiting gives up the mutex. The predicate is checked before the first sleep as well, so
        // a child that ends early isn't missed, and the thread returns at once.
        if (finished.wait_for(lock, std::chrono::seconds(60), [&] { return done; }))
            return;
        released = true;
        // With O_NONBLOCK the reading end opens without waiting for a writer, and its presence
        // lets a writer blocked in open() go on.
        const int reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        // The reader stays open until the child has ended; closing it sooner could hit the child's
        // writes with SIGPIPE.
        finished.wait(lock, [&] { return done; });
        if (reader >= 0)
            ::close(reader);
    });
    const sChildResult r = crash("segv");
    {
        // The lock is held for this block only. Keeping it until the join would deadlock, as the
        // helper needs the mutex to wake up.
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    finished.notify_all();
    release.join();
    // Read without the mutex, which is fine after the join. True would mean that the child hung
    // for the full minute and was let go by the helper.
    EXPECT_FALSE(released);
    EXPECT_EQ(r.signal, SIGSEGV);
    EXPECT_TRUE(r.err.contains("Unable to write dump: unhandled exception at 0x0\n")) << r.err.toStdString();
    // The FIFO itself is still there, so the check is for a regular file and not for existence.
    EXPECT_FALSE(QFileInfo(dumpPath()).isFile());
}

TEST_F(Crasher, NoCrashNoDump)
{
    // The child runs to its normal end here, which shows that a dump comes from a crash and not
    // from installing the reporting.
    const sChildResult r = crash("none");
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_FALSE(QFileInfo::exists(dumpPath()));
}

TEST(CrashReporting, Configuration)
{
    EXPECT_EQ(crashDumpComment(), kComment);
}
