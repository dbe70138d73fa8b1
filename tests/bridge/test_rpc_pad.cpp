// The message pad in one process: its layout and header, the turn counters, payload loading,
// the pad's name, the bridge log's switch and line format, the text helpers, the command-line
// splitting, stale names, and the limits that end the process.
#include "BridgeTestEnv.h"

#include "bridge/rpc/ChildProcess.h"
#include "bridge/rpc/MappedFile.h"
#include "bridge/rpc/RpcAssert.h"
#include "bridge/rpc/RpcLog.h"
#include "bridge/rpc/RpcMasterBroker.h"
#include "bridge/rpc/RpcMessages.h"
#include "bridge/rpc/RpcMsgPad.h"
#include "bridge/rpc/RpcSlaveBroker.h"
#include "bridge/rpc/RpcText.h"
#include "bridge/rpc/SimpleMsgBase.h"

#include <boost/interprocess/sync/named_semaphore.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <gtest/gtest.h>
#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Orvex::RPC;
namespace bip = boost::interprocess;

namespace {

// The process id keeps concurrent runs apart. The prefix matters too: the plug-in side removes
// leftovers only under names of the bridge's form, which the half-way test relies on.
std::string uniqueName(const char* what)
{
    return std::string("ORVEX_RPC_TEST_") + what + "_" + std::to_string(::getpid());
}

// Reads by byte offset rather than by field, so a moved field fails the test; memcpy avoids
// alignment and aliasing trouble.
int32_t word(const void* base, size_t offset)
{
    int32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(base) + offset, 4);
    return v;
}

TEST(RpcPad, InitWritesTheHeaderAndKeepsTheWordsItDoesNotOwn)
{
    bridgetest::Env env;
    const std::string name = uniqueName("init");
    {
        auto f = MappedFile::create(name, RpcPadSize);
        ASSERT_EQ(f->size(), RpcPadSize);
        auto* pad = static_cast<RpcMsgPad*>(f->address());
        // Ten 4-byte header words and the byte after them, checked before init so that the zeros
        // expected later can be told from written ones.
        for (size_t i = 0; i < 41; ++i)
            EXPECT_EQ(reinterpret_cast<uint8_t*>(pad)[i], 0) << "a new mapping reads as zeros";
        pad->init(0x1234);
        // Offset 8 is the argument of init, 16 and 20 are the master's and slave's turn counters,
        // and 24 is the message code a fresh pad starts with.
        const struct { size_t offset; int32_t value; } header[] = {
            {0, 5}, {4, 0x400000}, {8, 0x1234}, {12, 1234}, {16, 0}, {20, 0}, {24, 2}, {28, 0}, {32, 0}, {36, 0}};
        for (const auto& h : header)
            EXPECT_EQ(word(pad, h.offset), h.value) << h.offset;
        EXPECT_EQ(reinterpret_cast<uint8_t*>(pad)[40], 0);
        // Gives the second init something to keep (size, block, error) and something to reset (the
        // slave counter, now 1).
        pad->set_msg_size(77);
        pad->set_msg_block(3);
        pad->set_host_error();
        pad->post_flag_slave();
        // The same name again is taken over: the header is written anew, the message words stay.
        auto again = MappedFile::create(name, RpcPadSize);
        auto* pad2 = static_cast<RpcMsgPad*>(again->address());
        // Both mappings share one memory, so the 77 written through the first pad is visible here
        // before the second init.
        EXPECT_EQ(pad2->get_msg_size(), 77u);
        pad2->init(0x99);
        EXPECT_EQ(pad2->get_msg_size(), 77u);
        EXPECT_EQ(pad2->get_msg_block(), 3);
        EXPECT_TRUE(pad2->host_failed());
        // The turn posted before the takeover is gone; a kept one would let the slave run without
        // a message.
        EXPECT_EQ(word(pad2, 20), 0);
        EXPECT_EQ(word(pad2, 8), 0x99);
    }
    // Checked after the inner block, because both mappings must be closed before the name can be
    // expected gone.
    EXPECT_FALSE(bridgetest::padNamesLeft(name)) << "the owner removes the name";
    // The process id is logged in decimal: 0x99 is 153.
    EXPECT_TRUE(env.log().contains("RpcMsgPad::init() version = 5 max_data_size = 4194304 master_pid = 153"));
}

// The flags are counters, not switches: two posts grant two turns and the third try fails. A
// refused try must leave the count at 0, since a negative count would swallow the next post.
TEST(RpcPad, CountersGrantOneTurnPerPost)
{
    bridgetest::Env env;
    auto f = MappedFile::create(uniqueName("flags"), RpcPadSize);
    auto* pad = static_cast<RpcMsgPad*>(f->address());
    pad->init(1);
    EXPECT_FALSE(pad->try_flag_master());
    EXPECT_EQ(word(pad, 16), 0);
    pad->post_flag_master();
    pad->post_flag_master();
    EXPECT_TRUE(pad->try_flag_master());
    EXPECT_TRUE(pad->try_flag_master());
    EXPECT_FALSE(pad->try_flag_master());
    EXPECT_FALSE(pad->timed_flag_slave(0));
    pad->post_flag_slave();
    EXPECT_TRUE(pad->timed_flag_slave(0));
    EXPECT_EQ(word(pad, 20), 0);
    const QByteArray log = env.log();
    // The number in the line is the count after the post, hence 2 for the second one.
    EXPECT_TRUE(log.contains("[S]: post_flag_master(), 2\n"));
    EXPECT_TRUE(log.contains("[S]: try_flag_master() : false\n"));
    EXPECT_TRUE(log.contains("[S]: timed_flag_slave() : ok\n"));
}

// A payload begins with its own size. Loading needs that word to equal the receiver's size and the
// pad's message size to be at least as large.
TEST(RpcPad, PayloadsLoadOnlyWithTheirOwnSize)
{
    bridgetest::Env env;
    auto f = MappedFile::create(uniqueName("load"), RpcPadSize);
    auto* pad = static_cast<RpcMsgPad*>(f->address());
    pad->init(1);
    const struct
    {
        // word is the size written inside the payload, total the size in the pad's header. 24 in
        // 40 loads, since extra bytes are tolerated; 24 in 16 is refused because the payload would
        // be cut short.
        uint32_t word, total;
        const char* error;  // null: loads
    } cases[] = {{24, 24, nullptr},
                 {24, 40, nullptr},
                 {16, 16, "SimpleMsgBase::load failed -- invalid size"},
                 {24, 16, "SimpleMsgBase::load failed -- small buffer"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.total);
        // The pattern shows that the body was copied too: bytes 20 to 23, the last of the 24, must
        // come back as 0xAB.
        std::memset(pad->data, 0xAB, 64);
        std::memcpy(pad->data, &c.word, 4);
        pad->set_msg_size(c.total);
        SimpleMsgBase msg(24);
        try {
            msg.load(*pad);
            EXPECT_EQ(c.error, nullptr);
            EXPECT_EQ(msg.get<uint32_t>(0), 24u);
            EXPECT_EQ(msg.get<uint32_t>(20), 0xABABABABu);
        } catch (const std::runtime_error& e) {
            ASSERT_NE(c.error, nullptr) << e.what();
            EXPECT_STREQ(e.what(), c.error);
        }
    }
    EXPECT_TRUE(env.log().contains("SimpleMsgBase::load()  : expected 00000018, size in buffer 00000018, total 40\n"));
}

TEST(RpcPad, TheNameCarriesTimeAndProcess)
{
    // Only the low 32 bits of the time are kept, so 0x123456789 gives 23456789. Both parts are
    // padded to eight hex digits.
    EXPECT_EQ(makeSharedName(0x123456789ull, 0xAB), "ORVEX_RPC_23456789_000000AB");
    EXPECT_EQ(&sharedName(), &sharedName());
    // 10 characters of prefix, 8 of time, an underscore and 8 of process id make 27; the tail
    // compared below starts at 10 + 8 = 18.
    EXPECT_EQ(sharedName().size(), 27u);
    char pid[16];
    std::snprintf(pid, sizeof pid, "_%08X", unsigned(::getpid()));
    EXPECT_EQ(sharedName().substr(18), pid);
    // The stem is what follows the last separator of either kind, so a folder part never reaches
    // the semaphore names.
    EXPECT_EQ(semaphoreStem("a/b\\ORVEX_RPC_1"), "ORVEX_RPC_1");
    EXPECT_EQ(semaphoreStem("ORVEX_RPC_1"), "ORVEX_RPC_1");
}

// A host process forked after its first run is a master of its own: its name carries its own id.
TEST(RpcPad, AForkedHostNamesItsOwnPad)
{
    // Asked for before the fork, so the child inherits a name already made and has to notice that
    // its process id differs.
    const std::string parent = sharedName();
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char own[16];
        std::snprintf(own, sizeof own, "_%08X", unsigned(::getpid()));
        // The second half checks that the child's new name is made once and then kept, not rebuilt
        // on each call.
        const bool ok = sharedName().substr(18) == own && &sharedName() == &sharedName();
        // A failed expectation in the child would not reach the parent's test result, so the
        // verdict travels through the pipe as one character.
        const ssize_t wrote = ::write(fds[1], ok ? "1" : "0", 1);
        ::_exit(wrote == 1 ? 0 : 1);
    }
    char answer = 0;
    EXPECT_EQ(::read(fds[0], &answer, 1), 1);
    ::close(fds[0]);
    ::close(fds[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(answer, '1') << "the forked process kept " << parent;
    EXPECT_EQ(sharedName(), parent);
}

TEST(RpcLog, TheSwitchFollowsTheVariableThenTheRulesFileThenTheRegistry)
{
    bridgetest::Env env;
    // Case doesn't matter for "off". A variable that is set but empty switches the log on, and so
    // does a lone "o", while "of" already counts as off.
    const struct { const char* value; bool on; } table[] = {
        {"off", false}, {"Off", false}, {"OFF", false}, {"no", false}, {"0", false}, {"N", false},
        {"on", true},   {"1", true},    {"yes", true},  {"", true},    {"of", false}, {"o", true}};
    for (const auto& t : table) {
        ::setenv("ORVEX_RPC_LOG", t.value, 1);
        // Without the reset an earlier decision could stand, and the new value would not be what
        // is tested.
        resetRpcLoggingForTest();
        EXPECT_EQ(initRpcLogging(), t.on) << t.value;
    }
    ::unsetenv("ORVEX_RPC_LOG");
    // With the variable unset and neither a settings file nor a rules file present, the log stays
    // off.
    resetRpcLoggingForTest();
    EXPECT_FALSE(initRpcLogging());
    // A "LoggerRules" value of another type leaves it off; a string switches it on.
    const QString conf = QString::fromLocal8Bit(std::getenv("XDG_CONFIG_DIRS")) + "/Orvex/Pentimore.conf";
    // Opening a file for writing does not create its folder.
    QDir().mkpath(QFileInfo(conf).path());
    const struct { const char* line; bool on; } values[] = {{"LoggerRules=dword:00000001", false},
                                                              {"LoggerRules=*.debug=true", true}};
    for (const auto& v : values) {
        QFile f(conf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray("[General]\n") + v.line + "\n");
        // Closing flushes the buffered text, so the file is complete before the settings are read.
        f.close();
        resetRpcLoggingForTest();
        EXPECT_EQ(initRpcLogging(), v.on) << v.line;
    }
    // Removed so that the next step can be switched on by the rules file alone.
    QFile::remove(conf);
    QFile rules(env.documents() + "/ORVEX/LogRules.txt");
    ASSERT_TRUE(rules.open(QIODevice::WriteOnly));
    rules.close();
    resetRpcLoggingForTest();
    EXPECT_TRUE(initRpcLogging()) << "an empty rules file is enough";
    // Off, the lines go only through log_always.
    ::setenv("ORVEX_RPC_LOG", "off", 1);
    // The rules file still exists here, so this also shows the variable winning over it.
    resetRpcLoggingForTest();
    env.clearLog();
    log_message("hidden %d\n", 1);
    log_always("shown %d\n", 2);
    EXPECT_EQ(env.log(), QByteArray("[S]: shown 2\n"));
}

TEST(RpcLog, ErrorBoxesAreCutAndAlwaysLogged)
{
    bridgetest::Env env;
    ::setenv("ORVEX_RPC_LOG", "0", 1);
    resetRpcLoggingForTest();
    // Static, so the lambda can reach it without a capture.
    static std::string shown;
    setErrorBoxHandler([](const char* text) {
        shown = text;
        return 7;
    });
    const std::string longText(5000, 'x');
    // The caller gets the handler's own return value, here 7.
    EXPECT_EQ(show_error_box("%s", longText.c_str()), 7);
    EXPECT_EQ(shown.size(), 4094u);
    EXPECT_EQ(env.log(), QByteArray(4094, 'x') + "\n") << "no side letter, written with the log off";
    // The handler outlasts this test unless it is taken back, and later error boxes would end up
    // in it.
    setErrorBoxHandler(nullptr);
}

TEST(RpcText, CodesAndCountedStrings)
{
    // Four bytes from space to 0x7F read as text, others as hex: 0x8042494D fails on its first
    // byte alone. The log form puts quotes round the text and drops leading zeros, so 1 is 0x1
    // there and 0x00000001 elsewhere.
    const struct { uint32_t code; const char* text; const char* logText; } codes[] = {
        {0x3842494D, "8BIM", "'8BIM'"}, {1, "0x00000001", "0x1"}, {0x8042494D, "0x8042494D", "0x8042494D"},
        {0x2020207F, "   \x7F", "'   \x7F'"}};
    for (const auto& c : codes) {
        EXPECT_EQ(code_to_string(c.code), c.text);
        EXPECT_EQ(code_from_string(c.text), c.code);
        EXPECT_EQ(code_to_log_text(c.code), c.logText);
    }
    // Neither four characters nor a hex number: the result is 0, not an error.
    EXPECT_EQ(code_from_string("abc"), 0u);
    EXPECT_EQ(baseName("C:\\a/b\\name.8bf"), "name.8bf");
    EXPECT_EQ(baseName("/x/y/z"), "z");

    // One length byte and up to 255 characters make 256 bytes.
    unsigned char counted[256], out[256];
    counted[0] = 255;
    std::memset(counted + 1, 'a', 255);
    std::memset(out, 0xEE, sizeof out);
    copyStr255(counted, out);
    EXPECT_EQ(std::memcmp(out, counted, 256), 0) << "255 characters: no terminator";
    counted[0] = 3;
    // The fill shows how far the copy writes: length, three characters and a zero at index 4, with
    // index 5 untouched.
    std::memset(out, 0xEE, sizeof out);
    copyStr255(counted, out);
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(out[4], 0);
    EXPECT_EQ(out[5], 0xEE);

    EXPECT_EQ(wideToUtf8(utf8ToWide("Grüße")), "Grüße");
    // 0xFF occurs nowhere in valid UTF-8. The literal is split because the compiler would
    // otherwise read the "a" as another hex digit of the escape.
    EXPECT_THROW(utf8ToWide("\xFF" "a"), std::range_error);
}

TEST(RpcText, CommandLinesSplitAsWindowsSplitsThem)
{
    // Backslashes are special only before a quote: a pair then gives one backslash and the quote
    // still opens or closes, while a single one makes the quote literal. A doubled quote inside
    // quotes is one quote character. A bare pair of quotes is an empty argument, but empty text
    // gives none.
    const struct { const char* text; std::vector<std::string> args; } table[] = {
        {"\"--master-link=ORVEX_RPC_1_2\" --master-pid=0000ABCD", {"--master-link=ORVEX_RPC_1_2", "--master-pid=0000ABCD"}},
        {"a b\tc", {"a", "b", "c"}},
        {"  lead  trail  ", {"lead", "trail"}},
        {"\"a b\" c", {"a b", "c"}},
        {"a\\\\b", {"a\\\\b"}},
        {"a\\\\\"b c\"", {"a\\b c"}},
        {"a\\\"b", {"a\"b"}},
        {"\"a\"\"b\"", {"a\"b"}},
        {"\"\"", {""}},
        {"", {}},
    };
    for (const auto& t : table)
        EXPECT_EQ(splitCommandLine(t.text), t.args) << t.text;
}

// A child and its child descend from this process, whatever their names hold; this process,
// its parent, init and an id no process has do not.
TEST(RpcChild, OnlyProcessesStartedBelowThisOneDescendFromIt)
{
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // The names set below hold brackets, a state letter and the number 1. Linux prints a process
    // name in brackets before state and parent in /proc/PID/stat, so a reader that stops at the
    // first closing bracket would take 1 for the parent.
    const pid_t child = ::fork();
    if (child == 0) {
        ::prctl(PR_SET_NAME, "odd) S 1 (name");
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            ::prctl(PR_SET_NAME, ") 1 )");
            const int32_t self = int32_t(::getpid());
            (void)!::write(ready[1], &self, sizeof self);
            ::pause();
            ::_exit(0);
        }
        ::pause();
        ::_exit(0);
    }
    int32_t grandchild = 0;
    // Blocks until the grandchild has written its id, which it does after renaming itself, so both
    // processes exist under their odd names when the table is checked.
    ASSERT_EQ(::read(ready[0], &grandchild, sizeof grandchild), ssize_t(sizeof grandchild));
    // The process itself does not count as its own descendant. 2147483646 lies above the largest
    // process id Linux gives out.
    const struct { const char* what; pid_t pid; bool descends; } table[] = {
        {"child", child, true},         {"grandchild", pid_t(grandchild), true}, {"self", ::getpid(), false},
        {"parent", ::getppid(), false}, {"init", 1, false},                       {"none", 2147483646, false},
        {"zero", 0, false},
    };
    for (const auto& t : table)
        EXPECT_EQ(descendsFromThisProcess(t.pid), t.descends) << t.what;
    ::kill(pid_t(grandchild), SIGKILL);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST(RpcBroker, StaleNamesAreReplacedAndTheOwnerRemovesThem)
{
    bridgetest::Env env;
    const std::string stem = semaphoreStem(sharedName());
    {
        // A crashed run left its semaphores with turns in them and a pad with an old message.
        bip::named_semaphore::remove((stem + "_m").c_str());
        // create_only throws if the name exists, hence the removal before it. The count of 3
        // stands for turns left over, which a reused semaphore would hand to the new master.
        bip::named_semaphore stale(bip::create_only, (stem + "_m").c_str(), 3);
        auto old = MappedFile::create(sharedName(), RpcPadSize);
        static_cast<RpcMsgPad*>(old->address())->set_message_code(300);
        // (the holder here is an owner too: keep the name alive by leaking nothing but a copy)
        RpcMasterBroker& b = RpcMasterBroker::instance();
        ASSERT_TRUE(b.initBroker());
        // 2 is the code a fresh header carries; 300 would mean the old message had survived.
        EXPECT_EQ(b.message_code(), 2);
        EXPECT_FALSE(b.master_wait(0)) << "the master semaphore starts with count 0";
        EXPECT_TRUE(b.initBroker()) << "a second call keeps the pad";
        b.doneBroker();
    }
    EXPECT_FALSE(bridgetest::padNamesLeft(sharedName()));
    EXPECT_TRUE(env.log().contains("master_name = " + QByteArray::fromStdString(stem) + "_m\n"));
}

TEST(RpcBroker, TheSlaveRefusesAPadOfAnotherVersion)
{
    bridgetest::Env env;
    RpcMasterBroker& b = RpcMasterBroker::instance();
    ASSERT_TRUE(b.initBroker());
    // Changed after the master wrote its header, so the slave finds a complete pad on which only
    // the version is wrong.
    b.pad()->version = 4;
    try {
        RpcSlaveBroker::initBroker(sharedName().c_str());
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Incompatible RpcDataVersion 4 [expected:5]");
    }
    EXPECT_NE(RpcSlaveBroker::pad(), nullptr) << "open until doneBroker";
    // The version is still 4, yet this succeeds: with a pad open, the call returns before any
    // check. After a failure, doneBroker must therefore come before a new attempt.
    EXPECT_TRUE(RpcSlaveBroker::initBroker(sharedName().c_str())) << "a second call only returns";
    RpcSlaveBroker::doneBroker();
    b.doneBroker();
    EXPECT_FALSE(bridgetest::padNamesLeft(sharedName()));
}

// A host that ends by exit() or unloads the module with a pad whose names no plug-in process has
// taken over yet (none started, or one still starting) removes them, as Windows drops a name with
// its last handle; a forked copy of the host that exits leaves its parent's names alone.
TEST(RpcBroker, AMasterThatExitsRemovesItsNamesAndACopyLeavesThem)
{
    bridgetest::Env env;
    // In the first case the child creates the names itself and must remove them; in the second it
    // inherits a broker set up by its parent and must not.
    const struct { const char* name; bool copy; } cases[] = {{"TheMaster", false}, {"AForkedCopy", true}};
    for (const auto& c : cases) {
        if (c.copy) {
            ASSERT_TRUE(RpcMasterBroker::instance().initBroker());
        }
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        // The child ends with exit, which flushes stdio; output still buffered at the fork would
        // otherwise be printed twice.
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(fds[0]);
            if (!c.copy && !RpcMasterBroker::instance().initBroker())
                ::_exit(2);
            // In a copy sharedName() would give a name of the child's own, not the parent's, so
            // nothing is sent and the parent reads 0 bytes.
            const std::string name = c.copy ? std::string() : sharedName();
            if (::write(fds[1], name.data(), name.size()) != ssize_t(name.size()))
                ::_exit(3);
            ::close(fds[1]);
            // _exit would skip the static destructors, and the removal under test would never run.
            std::exit(0);  // static objects end here, the broker with them
        }
        ::close(fds[1]);
        char buffer[64] = {};
        // One byte is held back so the text stays terminated. The read waits for the name or, in
        // the copy case, for the child's end of the pipe to close.
        const ssize_t got = ::read(fds[0], buffer, sizeof buffer - 1);
        ::close(fds[0]);
        int status = -1;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name << ": wait status " << status;
        if (c.copy) {
            // On Linux shared memory appears under /dev/shm, and named semaphores there with the
            // prefix "sem.".
            EXPECT_TRUE(QFileInfo::exists(QString("/dev/shm/%1").arg(sharedName().c_str())) &&
                        QFileInfo::exists(QString("/dev/shm/sem.%1_m").arg(sharedName().c_str())) &&
                        QFileInfo::exists(QString("/dev/shm/sem.%1_s").arg(sharedName().c_str())))
                << c.name << ": the parent's names went with its copy";
            RpcMasterBroker::instance().doneBroker();
            EXPECT_FALSE(bridgetest::padNamesLeft(sharedName())) << c.name;
        } else {
            ASSERT_GT(got, 0) << c.name;
            const std::string name(buffer, size_t(got));
            EXPECT_FALSE(bridgetest::padNamesLeft(name)) << c.name << ": " << name;
            // Clears up even if the expectation above failed, so no names outlive the test.
            removePadNames(name);
        }
    }
}

// A plug-in process whose master went before it opened everything (the master's exit took the
// pad, or a semaphore) removes what is left of the names it was given, and still fails.
TEST(RpcBroker, ThePluginRemovesWhatAMasterGoneHalfWayLeft)
{
    bridgetest::Env env;
    const std::string name = uniqueName("halfway");
    const std::string stem = semaphoreStem(name);
    // Each row leaves out at least one of the three objects, so opening must fail at a different
    // point.
    const struct { const char* what; bool pad, master, slave; } cases[] = {
        {"semaphores without a pad", false, true, true},
        {"a pad without the slave semaphore", true, true, false},
        {"a pad without the master semaphore", true, false, true},
        {"only the slave semaphore", false, false, true},
    };
    for (const auto& c : cases) {
        removePadNames(name);
        std::unique_ptr<MappedFile> pad = c.pad ? MappedFile::create(name, RpcPadSize) : nullptr;
        // A valid header, so that the attempt fails on the missing semaphore and not on the
        // version.
        if (pad)
            static_cast<RpcMsgPad*>(pad->address())->init(uint32_t(::getpid()));
        // Destroying these objects closes the semaphores but does not remove their names, so the
        // names can only vanish through the call under test.
        std::unique_ptr<bip::named_semaphore> m, s;
        if (c.master)
            m.reset(new bip::named_semaphore(bip::create_only, (stem + "_m").c_str(), 0));
        if (c.slave)
            s.reset(new bip::named_semaphore(bip::create_only, (stem + "_s").c_str(), 0));
        EXPECT_ANY_THROW(RpcSlaveBroker::initBroker(name.c_str())) << c.what;
        EXPECT_FALSE(bridgetest::padNamesLeft(name)) << c.what;
        // The failed attempt may have left a pad open, and then the next row's initBroker would
        // just return true.
        RpcSlaveBroker::doneBroker();
    }
    removePadNames(name);
}

// A link that names something else than a pad of the bridge: the plug-in fails to open it as it
// did, and removes nothing that it names, neither another program's memory nor, past a folder
// part, the semaphores of another session's pad.
TEST(RpcBroker, ThePluginRemovesOnlyNamesOfTheBridgesOwnForm)
{
    bridgetest::Env env;
    // link is what the plug-in is given, kept is what really exists. They differ where a folder
    // part is cut off: the stem of "zz/" plus a name is that name, so removing by stem alone would
    // hit the live semaphores.
    struct Case
    {
        const char* what;
        std::string link, kept;  // kept: the name whose memory and semaphores must stay
        size_t size;             // of the memory made under kept; 0: none
    };
    // Lacks the bridge's prefix, so it stands for memory that belongs to another program.
    const std::string other = "pentimore_test_other_" + std::to_string(::getpid());
    const std::string live = uniqueName("live");
    const Case cases[] = {
        {"another program's small block", other, other, 64},
        {"another program's block of the pad's size", other, other, RpcPadSize},
        {"a folder part before a live pad's name", "zz/" + live, live, 0},
        {"a bridge name with a folder part", "ORVEX_RPC_/" + live, live, RpcPadSize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // With size 0 only the semaphores exist, and they alone must survive.
        std::unique_ptr<MappedFile> block = c.size ? MappedFile::create(c.kept, c.size) : nullptr;
        bip::named_semaphore m(bip::open_or_create, (c.kept + "_m").c_str(), 0);
        bip::named_semaphore s(bip::open_or_create, (c.kept + "_s").c_str(), 0);
        EXPECT_ANY_THROW(RpcSlaveBroker::initBroker(c.link.c_str()));
        RpcSlaveBroker::doneBroker();
        EXPECT_TRUE(QFileInfo::exists(QString::fromStdString("/dev/shm/sem." + c.kept + "_m")));
        EXPECT_TRUE(QFileInfo::exists(QString::fromStdString("/dev/shm/sem." + c.kept + "_s")));
        if (c.size) {
            EXPECT_TRUE(QFileInfo::exists(QString::fromStdString("/dev/shm/" + c.kept)));
        }
        // The test has to remove the names itself, since the plug-in is expected to leave them.
        removePadNames(c.kept);
    }
    EXPECT_FALSE(bridgetest::padNamesLeft(other));
    EXPECT_FALSE(bridgetest::padNamesLeft(live));
}

TEST(RpcBroker, StreamLimitsAreCheckedBeforeAnythingIsSent)
{
    bridgetest::Env env;
    RpcMasterBroker& b = RpcMasterBroker::instance();
    ASSERT_TRUE(b.initBroker());
    // One byte is enough, since no call below gets as far as reading the data.
    static uint8_t one = 0;
    // Zero bytes count as sent, but a receive of zero bytes fails, and so does a null pointer with
    // a length.
    EXPECT_TRUE(b.send_data_block(&one, 0));
    EXPECT_FALSE(b.send_data_block(nullptr, 4));
    EXPECT_FALSE(b.receive_data_block(&one, 0));
    EXPECT_TRUE(b.send_data_block(&one, 0, 0, 0)) << "no rows of no width go through directly";
    // Rows as wide as their stride stream directly and follow the plain rule; a stride of 8 with
    // width 0 takes the packing path, which refuses an empty buffer.
    EXPECT_FALSE(b.send_data_block(&one, 0, 0, 8)) << "an empty packed buffer sends nothing";
    try {
        b.send_data_block(&one, size_t(0x40000001));
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "RpcMasterBroker: data size > RpcMsgPad::MaxDataStreamSize");
    }
    EXPECT_EQ(b.message_code(), 2) << "nothing was sent";
    b.doneBroker();
}

TEST(RpcBrokerDeath, BrokenLimitsEndTheProcessWithTheirLine)
{
    bridgetest::Env env;
    // A dying child cannot remove the names it made: take them from its log.
    const auto removeChildNames = [&env] {
        const QByteArray key("sharedName() == ");
        const QByteArray log = env.log();
        // Walks through each logged name. A last line without a line break gives end = -1, and mid
        // then takes the rest of the log.
        for (int at = log.indexOf(key); at >= 0; at = log.indexOf(key, at + 1)) {
            const int from = at + key.size(), end = log.indexOf('\n', from);
            const std::string name = log.mid(from, end < 0 ? -1 : end - from).toStdString();
            // This process's own name is left alone; only names made by the dying children are
            // removed.
            if (name != sharedName())
                removePadNames(name);
        }
    };
    // 1 and 130 fall outside the exclusive id range. 16 lies inside it, so the third case gets as
    // far as the length check, with one byte too many.
    const struct { const char* expr; int id; unsigned size; } cases[] = {
        {"M2S_First < id && id < M2S_Last", 1, 0},
        {"M2S_First < id && id < M2S_Last", 130, 0},
        {"buff_len <= RpcMsgPad::MaxDataSize", 16, RpcMsgPad::MaxDataSize + 1}};
    for (const auto& c : cases) {
        // Each case must find its own assertion line, not one left by the case before.
        env.clearLog();
        // The statement runs in a child process, so the abort doesn't end the test. The empty
        // pattern accepts any error output; the text is checked in the log instead.
        EXPECT_DEATH(
            {
                RpcMasterBroker& b = RpcMasterBroker::instance();
                b.initBroker();
                static std::vector<uint8_t> big(RpcMsgPad::MaxDataSize + 1);
                b.send_message(c.id, big.data(), c.size);
            },
            "");
        EXPECT_TRUE(env.log().contains(QByteArray("ASSERTION FAILED: ")));
        EXPECT_TRUE(env.log().contains(QByteArray(c.expr) + "\n")) << c.expr;
        removeChildNames();
    }
}

}  // namespace
