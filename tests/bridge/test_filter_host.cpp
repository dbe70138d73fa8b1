// The filter module as a host loads it. Every test is its own process: a failed selector leaves
// the module refusing calls for as long as it stays loaded.
#include "BridgeTestEnv.h"
#include "FilterTestHost.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <csignal>
#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <dlfcn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace Orvex::HostApi;
using bridgetest::FilterTestHost;

namespace {

const std::string kModule = ORVEX_FILTER_MODULE;

// The pad names in /dev/shm of a master process, and its semaphores' too.
QStringList padNamesOf(pid_t pid)
{
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "_%08X", unsigned(pid));
    QStringList out;
    for (const QString& n : QDir("/dev/shm").entryList(QDir::Files | QDir::System | QDir::Hidden))
        if (n.contains(QString("ORVEX_RPC_")) && n.contains(QLatin1String(suffix)))
            out << n;
    return out;
}

// The pad and semaphore names in /dev/shm that carry this process's id. Process ids are reused
// (32768 of them), and a process that was killed leaves its names behind: only names that were
// not there before a test count as left by it.
QStringList namesOfThisProcess()
{
    return padNamesOf(::getpid());
}

// All the pad and semaphore names in /dev/shm, whoever made them.
QStringList allPadNames()
{
    return QDir("/dev/shm").entryList({"*ORVEX_RPC_*"}, QDir::Files | QDir::System | QDir::Hidden);
}

// The names of a process that were not there before it was started: its id may have been an
// earlier process's, one that was killed with its names.
QStringList namesOfAddedSince(pid_t pid, const QStringList& before)
{
    QStringList added;
    for (const QString& n : padNamesOf(pid))
        if (!before.contains(n))
            added << n;
    return added;
}

QStringList namesAddedSince(const QStringList& before)
{
    QStringList added;
    for (const QString& n : namesOfThisProcess())
        if (!before.contains(n))
            added << n;
    return added;
}

// The plug-in process's id as the bridge log names it; 0 before it started.
pid_t pluginPidIn(const QByteArray& log)
{
    static const QRegularExpression childPid("\\[S\\]: \\*\\*\\* Child pid = (\\d+)\n");
    const QRegularExpressionMatch m = childPid.match(QString::fromLatin1(log));
    return m.hasMatch() ? pid_t(m.captured(1).toInt()) : 0;
}

bool processAlive(pid_t pid)
{
    return pid > 0 && ::kill(pid, 0) == 0;
}

// The lines "<pid> <message id>" the peer wrote.
std::vector<std::pair<pid_t, int>> marks(const QString& path)
{
    std::vector<std::pair<pid_t, int>> out;
    std::ifstream in(path.toStdString());
    long pid;
    int code;
    while (in >> pid >> code)
        out.emplace_back(pid_t(pid), code);
    return out;
}

class FilterHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::unsetenv("ProgramFiles");
        ::unsetenv("ProgramFiles(x86)");
        m_programs = env.documents() + "/../programs";
        ::setenv("ProgramW6432", qPrintable(m_programs), 1);
        m_mark = env.documents() + "/../peer-marks.txt";
        ::setenv("ORVEX_PEER_MARK", qPrintable(m_mark), 1);
        m_namesBefore = namesOfThisProcess();
    }
    void TearDown() override
    {
        EXPECT_EQ(namesAddedSince(m_namesBefore).join(' ').toStdString(), "");
        for (const auto& m : marks(m_mark))
            EXPECT_FALSE(processAlive(m.first)) << "plug-in process " << m.first << " left running";
    }

    // Installs the peer as the plug-in main module, acting out the scenario.
    void installPlugin(const char* scenario, const char* program = ORVEX_PAD_PEER)
    {
        const QString folder = m_programs + "/ORVEX/Pentimore";
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QFile::link(program, folder + "/pentimore.plugin"));
        ::setenv("ORVEX_PEER_SCENARIO", scenario, 1);
    }

    // Kills the plug-in process once it has marked the code, unless stop comes first.
    std::thread killWhenMarked(int code, std::atomic<bool>& stop) const
    {
        return std::thread([this, code, &stop] {
            while (!stop) {
                for (const auto& m : marks(m_mark))
                    if (m.second == code) {
                        ::kill(m.first, SIGKILL);
                        return;
                    }
                std::this_thread::yield();
            }
        });
    }

    void expectRefusedByTheEditor(FilterTestHost& host);
    // The real editor runs its retouch on the selection and applies it; Start's result.
    int16_t retouchInTheEditor(FilterTestHost& host, bool expectDone = true)
    {
        installPlugin("", ORVEX_PENTIMORE_PLUGIN);
        ::setenv("ORVEX_TEST_UI_ACTIONS", "run,apply", 1);
        if (!host.load(kModule)) {
            ADD_FAILURE() << host.error();
            return -1;
        }
        EXPECT_EQ(host.call(filterSelectorPrepare), noErr);
        const int16_t result = host.call(filterSelectorStart);
        ::unsetenv("ORVEX_TEST_UI_ACTIONS");
        if (expectDone) {
            EXPECT_EQ(result, noErr) << env.log().right(4000).toStdString();
        }
        return result;
    }

    bridgetest::Env env;
    QString m_programs, m_mark;
    QStringList m_namesBefore;
};

uint32_t word(const std::vector<uint8_t>& d, size_t at = 0)
{
    uint32_t v = 0;
    std::memcpy(&v, d.data() + at, 4);
    return v;
}

TEST_F(FilterHost, TheModuleDeclaresItselfAFilterWithItsEntryPoint)
{
    FilterTestHost host(64, 48, 8);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    std::map<uint32_t, std::vector<uint8_t>> props;
    for (const auto& p : host.pipl()) {
        EXPECT_EQ(p.vendor, fourCC('8', 'B', 'I', 'M'));
        EXPECT_EQ(p.id, 0);
        props[p.key] = p.data;
    }
    ASSERT_EQ(host.pipl().size(), 10u);
    EXPECT_EQ(word(props[fourCC('v', 'e', 'r', 's')]), 0x40000u);
    const auto& name = props[fourCC('n', 'a', 'm', 'e')];
    EXPECT_EQ(std::string(name.begin() + 1, name.begin() + 1 + name[0]), "Pentimore AI");
    const auto& cat = props[fourCC('c', 'a', 't', 'g')];
    EXPECT_EQ(std::string(cat.begin() + 1, cat.begin() + 1 + cat[0]), "ORVEX");
    EXPECT_EQ(props[fourCC('m', 'o', 'd', 'e')], (std::vector<uint8_t>{0x58, 0x40, 0, 0}));
    EXPECT_EQ(props[fourCC('h', 's', 't', 'm')].size(), 56u);
    EXPECT_EQ(props[fourCC('e', 'n', 'b', 'l')].size(), 192u);
    EXPECT_EQ(props[fourCC('f', 'i', 'c', 'i')].size(), 28u);
    EXPECT_EQ(word(props[fourCC('f', 'l', 'l', 'y')]), 0x80u);
}

TEST_F(FilterHost, AMissingPluginFailsTheCallAndEveryLaterOne)
{
    FilterTestHost host(64, 48, 8);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    EXPECT_EQ(host.call(filterSelectorPrepare), filterBadParameters);
    EXPECT_TRUE(env.log().contains("not found!")) << env.log().toStdString();
    env.clearLog();
    EXPECT_EQ(host.call(filterSelectorStart), filterBadParameters);
    EXPECT_TRUE(env.log().contains("*** fatal error flag raised ***"));
    EXPECT_FALSE(env.log().contains("State_Active : enter"));
    EXPECT_EQ(host.image, host.before);
}

// A host that passes no parameter block, no data word or no result: the call is refused with
// -30100 where there is a result to hold it, no plug-in process starts, and the module serves
// the next call as the first.
struct sNothingCase
{
    const char* name;
    int16_t selector;
    bool block, data, result;
};

void PrintTo(const sNothingCase& c, std::ostream* os)
{
    *os << c.name;
}

class HostPassesNothing : public FilterHost, public ::testing::WithParamInterface<sNothingCase>
{
};

TEST_P(HostPassesNothing, TheCallIsRefusedAndTheNextOneServed)
{
    const sNothingCase& c = GetParam();
    installPlugin("host-invert");
    FilterTestHost host(64, 48, 8);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    intptr_t data = 5;
    int16_t result = 3;
    host.entry()(c.selector, c.block ? &host.record : nullptr, c.data ? &data : nullptr, c.result ? &result : nullptr);
    EXPECT_EQ(result, c.result ? filterBadParameters : 3);
    EXPECT_EQ(data, 5);
    EXPECT_TRUE(marks(m_mark).empty());
    EXPECT_EQ(host.advanceCalls, 0);
    EXPECT_EQ(host.call(filterSelectorStart), noErr) << env.log().right(3000).toStdString();
    EXPECT_TRUE(host.image != host.before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostPassesNothing,
    ::testing::Values(sNothingCase{"AboutWithoutRecord", filterSelectorAbout, false, true, true},
                      sNothingCase{"ParametersWithoutRecord", filterSelectorParameters, false, true, true},
                      sNothingCase{"PrepareWithoutRecord", filterSelectorPrepare, false, true, true},
                      sNothingCase{"StartWithoutRecord", filterSelectorStart, false, true, true},
                      sNothingCase{"ContinueWithoutRecord", filterSelectorContinue, false, true, true},
                      sNothingCase{"FinishWithoutRecord", filterSelectorFinish, false, true, true},
                      sNothingCase{"StartWithoutDataWord", filterSelectorStart, true, false, true},
                      sNothingCase{"StartWithoutResult", filterSelectorStart, true, true, false},
                      sNothingCase{"PrepareWithNothing", filterSelectorPrepare, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A host that calls the filter again before the call under way returned, from one of its own
// callbacks: the nested call is refused with -30100, the running one ends as it would have, and
// the module serves the calls that follow.
FilterTestHost* g_nestingHost = nullptr;
int16_t g_nestedResult = 1;

void callAgain()
{
    intptr_t data = 0;
    int16_t result = 0;
    g_nestingHost->entry()(filterSelectorStart, &g_nestingHost->record, &data, &result);
    g_nestedResult = result;
}

struct sNestedCase
{
    const char* name;
    const char* peer;
    void (*nest)(FilterTestHost&);
    int16_t outer;  // the running call's result
};

void PrintTo(const sNestedCase& c, std::ostream* os)
{
    *os << c.name;
}

class HostCallsAgain : public FilterHost, public ::testing::WithParamInterface<sNestedCase>
{
};

TEST_P(HostCallsAgain, TheNestedCallIsRefusedAndTheRunningOneEnds)
{
    const sNestedCase& c = GetParam();
    installPlugin(c.peer, ORVEX_GLUE_PEER);
    FilterTestHost host(64, 48, 8);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    const auto progress = host.record.progressProc;
    const auto abort = host.record.abortProc;
    g_nestingHost = &host;
    g_nestedResult = 1;
    c.nest(host);
    EXPECT_EQ(host.call(filterSelectorStart), c.outer) << env.log().right(3000).toStdString();
    EXPECT_EQ(g_nestedResult, filterBadParameters);
    EXPECT_TRUE(env.log().contains("a call is already under way"));
    host.record.progressProc = progress;
    host.record.abortProc = abort;
    host.abortAfterProgress = false;
    host.afterAdvance = nullptr;
    host.image = host.before;
    EXPECT_EQ(host.call(filterSelectorStart), noErr) << env.log().right(3000).toStdString();
    g_nestingHost = nullptr;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostCallsAgain,
    ::testing::Values(sNestedCase{"FromItsProgressProc", "glue-cancel",
                                  [](FilterTestHost& h) {
                                      h.abortAfterProgress = true;  // the abort test waits for the report
                                      h.record.progressProc = [](int32_t, int32_t) {
                                          callAgain();
                                          ++g_nestingHost->progressCalls;
                                      };
                                  },
                                  userCanceledErr},
                      sNestedCase{"FromItsAbortProc", "glue-cancel",
                                  [](FilterTestHost& h) {
                                      h.record.abortProc = []() -> Boolean {
                                          callAgain();
                                          return 0;
                                      };
                                  },
                                  noErr},
                      sNestedCase{"FromItsAdvanceState", "glue-invert",
                                  [](FilterTestHost& h) {
                                      h.afterAdvance = [](FilterRecord&) {
                                          if (g_nestedResult == 1)
                                              callAgain();
                                      };
                                  },
                                  noErr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FilterHost, AnUnknownSelectorIsRefusedWithoutStartingThePlugin)
{
    installPlugin("host-invert");
    FilterTestHost host(64, 48, 8);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    EXPECT_EQ(host.call(7), filterBadParameters);
    EXPECT_TRUE(env.log().contains("Unknown selector")) << env.log().toStdString();
    EXPECT_TRUE(marks(m_mark).empty());
    EXPECT_EQ(host.call(filterSelectorPrepare), filterBadParameters);
}

TEST_F(FilterHost, AFaultInAdvanceStateWritesADumpAndFailsTheCall)
{
    installPlugin("host-rect");
    FilterTestHost host(64, 48, 8);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    host.faultInAdvanceState = true;
    EXPECT_EQ(host.call(filterSelectorStart), filterBadParameters);
    EXPECT_EQ(host.advanceCalls, 1);
    EXPECT_TRUE(env.log().contains("SEH exception raised")) << env.log().toStdString();
    const QString day = QDateTime::currentDateTimeUtc().toString("yyyy.MM.dd");
    const QString dump = env.documents() + "/ORVEX/ORVEX_Pentimore.8bf_" + day + "_(1).dmp";
    QFile f(dump);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << dump.toStdString();
    EXPECT_EQ(f.read(8), QByteArray("ORVXDUMP"));
    EXPECT_TRUE(env.log().contains("Crash-dump saved as " + dump.toUtf8()));
    EXPECT_EQ(host.call(filterSelectorStart), filterBadParameters);
    EXPECT_EQ(host.advanceCalls, 1);
}

TEST_F(FilterHost, APluginKilledDuringStartFailsTheCall)
{
    installPlugin("host-hang");
    FilterTestHost host(64, 48, 8);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    std::atomic<bool> stop{false};
    // Waits for the plug-in to hold the Start message, then kills it.
    std::thread killer = killWhenMarked(8, stop);
    const int16_t result = host.call(filterSelectorStart);
    stop = true;
    killer.join();
    EXPECT_EQ(result, filterBadParameters);
    EXPECT_EQ(host.call(filterSelectorStart), filterBadParameters);
    EXPECT_TRUE(env.log().contains("*** fatal error flag raised ***"));
}

// A plug-in process that crashes in the middle of a run, with the host's pixels fetched and its
// answer due, leaves its dump in the maker's folder of the documents; the host's call fails, its
// image is left, and the next call is refused.
TEST_F(FilterHost, APluginThatCrashesMidRunLeavesItsDumpAndFailsTheCall)
{
    installPlugin("glue-crash", ORVEX_GLUE_PEER);
    FilterTestHost host(64, 48, 8);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    EXPECT_EQ(host.call(filterSelectorStart), filterBadParameters);
    EXPECT_GT(host.advanceCalls, 0);
    EXPECT_EQ(host.image, host.before);
    QFile dump(env.documents() + "/ORVEX/crash.dmp");
    ASSERT_TRUE(dump.open(QIODevice::ReadOnly)) << env.log().right(3000).toStdString();
    EXPECT_EQ(dump.read(8), QByteArray("ORVXDUMP"));
    EXPECT_EQ(host.call(filterSelectorStart), filterBadParameters);
}

// The plug-in's progress reaches the host on the host's own thread while the worker waits in the
// abort test; the abort ends the run with the host's "user cancelled" and an untouched image.
TEST_F(FilterHost, ACancelledRunReturnsMinus128AndRelaysProgressOnTheHostThread)
{
    installPlugin("host-cancel");
    FilterTestHost host(64, 48, 8);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    host.abortAfterProgress = true;
    EXPECT_EQ(host.call(filterSelectorStart), userCanceledErr) << env.log().toStdString();
    EXPECT_GE(host.progressCalls.load(), 1);
    EXPECT_EQ(host.lastDone, 5);
    EXPECT_EQ(host.lastTotal, 10);
    EXPECT_FALSE(host.progressOffHostThread);
    EXPECT_EQ(host.image, host.before);
    const auto m = marks(m_mark);
    ASSERT_EQ(m.size(), 2u);  // Start, then the Finish the module sends at once
    EXPECT_EQ(m[1].second, 10);
}

// A plug-in's progress and abort test go through the glue to the host's own procs: the progress
// on the host's thread, the host's answer back to the plug-in, which ends its run on it.
TEST_F(FilterHost, TheGluesProgressAndAbortTestReachTheHost)
{
    installPlugin("glue-cancel", ORVEX_GLUE_PEER);
    FilterTestHost host(64, 48, 8);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    // the host's abort test says yes once it has seen the progress
    host.abortAfterProgress = true;
    EXPECT_EQ(host.call(filterSelectorStart), userCanceledErr) << env.log().toStdString();
    EXPECT_EQ(host.data, 1) << "the host's abort reached the plug-in";
    EXPECT_EQ(host.progressCalls.load(), 1);
    EXPECT_EQ(host.lastDone, 3);
    EXPECT_EQ(host.lastTotal, 7);
    EXPECT_FALSE(host.progressOffHostThread);
    host.abortAfterProgress = false;
    EXPECT_EQ(host.call(filterSelectorStart), noErr);
    EXPECT_EQ(host.data, 2) << "no abort";
}

// About after Prepare is served by the process Prepare started and ends it; the next call starts
// a new one.
TEST_F(FilterHost, AboutAfterPrepareEndsTheRunningPluginProcess)
{
    installPlugin("host-invert");
    FilterTestHost host(64, 48, 8);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    EXPECT_EQ(host.call(filterSelectorPrepare), noErr);
    host.data = 7;
    EXPECT_EQ(host.call(filterSelectorAbout), noErr) << env.log().toStdString();
    EXPECT_EQ(host.data, 107);
    auto m = marks(m_mark);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].first, m[1].first);
    EXPECT_EQ(m[1].second, 5);
    const QByteArray log = env.log();
    const int about = log.indexOf("Master: State_About : enter");
    ASSERT_GE(about, 0);
    EXPECT_LT(log.indexOf("Master: State_About : exit", about), log.indexOf("Master: ~State_Active...", about));
    EXPECT_GT(log.indexOf("killing Thunk machine", about), about);
    EXPECT_FALSE(processAlive(m[0].first));
    EXPECT_EQ(host.call(filterSelectorPrepare), noErr);
    m = marks(m_mark);
    ASSERT_EQ(m.size(), 3u);
    EXPECT_NE(m[2].first, m[0].first);
    EXPECT_EQ(host.call(filterSelectorAbout), noErr);  // ends the second process too
}

// Requests the host cannot serve end the call with the system's error box; the host's process
// and image are left as they were. Through the channel ports a plane the host has no channel
// for (past the colour planes of an image without transparency) is refused before any port is
// read or written.
struct HostileRect
{
    const char* name;
    const char* rect;  // left, top, bottom, right, first plane, last plane, rect number
    const char* box;
    bool channelPorts = false;
};

void PrintTo(const HostileRect& c, std::ostream* os)
{
    *os << c.name;
}

class FilterHostHostileRect : public FilterHost, public ::testing::WithParamInterface<HostileRect>
{
};

TEST_P(FilterHostHostileRect, IsRefusedWithoutEndingTheHost)
{
    installPlugin("host-rect-custom");
    ::setenv("ORVEX_PEER_RECT", GetParam().rect, 1);
    ::setenv("ORVEX_PEER_RECT_OUTPUT", "1", 1);  // an output taken is sent
    FilterTestHost host(64, 48, 8);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    if (GetParam().channelPorts)
        host.enableChannelPorts();
    EXPECT_EQ(host.call(filterSelectorStart), filterBadParameters);
    ::unsetenv("ORVEX_PEER_RECT");
    ::unsetenv("ORVEX_PEER_RECT_OUTPUT");
    EXPECT_TRUE(env.log().contains(GetParam().box)) << env.log().toStdString();
    EXPECT_EQ(host.advanceCalls, 0);
    EXPECT_EQ(host.portReads, 0);
    EXPECT_EQ(host.portWrites, 0);
    EXPECT_EQ(host.image, host.before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FilterHostHostileRect,
    ::testing::Values(HostileRect{"PlanesBackwards", "0,0,8,8,2,0,0", "Bad rectangle request"},
                      HostileRect{"WiderThan32Bits", "-2147483648,0,1,2147483647,0,2,0", "Bad rectangle request"},
                      HostileRect{"RowsWithoutHeight", "0,5,5,8,0,2,0", "Bad rectangle request"},
                      HostileRect{"PastTheStreamLimit", "0,0,65536,65536,0,2,1", "S2M_SetRectData: bad rectangle"},
                      HostileRect{"SetPlanesBackwards", "0,0,8,8,2,0,1", "S2M_SetRectData: bad rectangle"},
                      // this host has 16-bit rectangles only: it would be given 2 rows of 65538
                      HostileRect{"TallerThan16Bits", "0,0,65538,2,0,0,0", "Bad rectangle request"},
                      HostileRect{"SetWiderThan16Bits", "0,0,2,65540,0,0,1", "S2M_SetRectData: bad rectangle"},
                      HostileRect{"MaskOfManyPlanes", "0,0,1,32,0,113,2", "Bad rectangle request"},
                      // a host indexes its planes by the first one: a negative one is before them
                      HostileRect{"PlanesFromMinusOne", "0,0,8,8,-1,2,0", "Bad rectangle request"},
                      HostileRect{"MaskFromMinusOne", "0,0,8,8,-1,-1,2", "Bad rectangle request"},
                      HostileRect{"SetPlanesFromMinusTwo", "0,0,8,8,-2,0,1", "S2M_SetRectData: bad rectangle"},
                      HostileRect{"PortReadOfFourPlanes", "0,0,8,8,0,3,0", "S2M_GetRectData failed (rNum: 0, plane: 3)", true},
                      HostileRect{"PortReadOfTheFourthAlone", "0,0,8,8,3,3,0", "S2M_GetRectData failed (rNum: 0, plane: 3)",
                                  true},
                      HostileRect{"PortWriteOfFourPlanes", "0,0,8,8,0,3,1", "S2M_SetRectData failed (rNum: 1, plane: 3)", true},
                      HostileRect{"PortWriteOfPlanesOneToFive", "0,0,8,8,1,5,1",
                                  "S2M_SetRectData failed (rNum: 1, plane: 3)", true}),
    [](const ::testing::TestParamInfo<HostileRect>& info) { return std::string(info.param.name); });

// A plug-in process that breaks the stream of its output or of a handle's bytes (another message
// in place of a block, a block out of turn, one of no bytes or more than it announced, an end
// after the first of several blocks) fails the host's call with the system's box; the host's
// process goes on and its image is left, none of it overwritten by the blocks that did come.
struct sBrokenStream
{
    const char* name;
    const char* way;  // as ORVEX_PEER_STREAM
    const char* box;
    const char* failed = "S2M_SetRectData/receive_data_block failed";
    // more than one pad block of output from 1600 by 1000; rows without padding, selected from
    // edge to edge, are streamed as they lie in the host's memory
    int width = 64, height = 48, padding = 13;
    bool wholeImage = false;
};

void PrintTo(const sBrokenStream& c, std::ostream* os)
{
    *os << c.name;
}

class FilterHostBrokenStream : public FilterHost, public ::testing::WithParamInterface<sBrokenStream>
{
};

TEST_P(FilterHostBrokenStream, FailsTheCallAndLeavesTheImage)
{
    installPlugin("host-bad-stream");
    ::setenv("ORVEX_PEER_STREAM", GetParam().way, 1);
    bridgetest::sImageShape shape;
    shape.width = GetParam().width;
    shape.height = GetParam().height;
    shape.padding = GetParam().padding;
    FilterTestHost host(shape);
    if (GetParam().wholeImage)
        host.select(VRect{0, 0, host.height, host.width});
    ASSERT_TRUE(host.load(kModule)) << host.error();
    EXPECT_EQ(host.call(filterSelectorStart), filterBadParameters);
    ::unsetenv("ORVEX_PEER_STREAM");
    EXPECT_TRUE(env.log().contains(GetParam().box)) << env.log().right(3000).toStdString();
    EXPECT_TRUE(env.log().contains(GetParam().failed));
    EXPECT_TRUE(host.image == host.before);
    // the handle the plug-in made and never disposed of
    const QRegularExpressionMatch made =
        QRegularExpression("newPIHandle\\( 16 \\) -> (0x[0-9a-f]+)\n").match(QString::fromLatin1(env.log()));
    if (made.hasMatch())
        host.record.handleProcs->disposeProc(reinterpret_cast<Handle>(made.captured(1).toULongLong(nullptr, 16)));
    EXPECT_EQ(host.call(filterSelectorStart), filterBadParameters);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FilterHostBrokenStream,
    ::testing::Values(sBrokenStream{"AnotherMessage", "code", "receive_data_block: message 261 in a data stream"},
                      sBrokenStream{"BlockOutOfTurn", "block1", "receive_data_block: block 1 where 0 was due"},
                      sBrokenStream{"EmptyBlock", "empty", "receive_data_block: a block of 0 bytes"},
                      sBrokenStream{"MoreThanAnnounced", "oversize", "receive_data_block: expected 4692 bytes of 4692, block_size 4693"},
                      sBrokenStream{"AReturnInAHandlesBytes", "store-return", "receive_data_block: message 259 in a data stream",
                                    "S2M_StoreHandleMemory: receive_data_block failed"},
                      sBrokenStream{"TheFirstBlockAgainAfterIt", "again", "receive_data_block: block 0 where 1 was due",
                                    "S2M_SetRectData/receive_data_block failed", 1600, 1000, 0, true},
                      sBrokenStream{"PaddedRowsTheFirstBlockAgain", "again", "receive_data_block: block 0 where 1 was due",
                                    "S2M_SetRectData/receive_data_block failed", 1600, 1000},
                      sBrokenStream{"AnEndAfterTheFirstBlock", "vanish", "child is not running anymore",
                                    "S2M_SetRectData/receive_data_block failed", 1600, 1000, 0, true}),
    [](const ::testing::TestParamInfo<sBrokenStream>& info) { return std::string(info.param.name); });

// The pad is shared memory the plug-in process can write: a block limit it rewrote there after
// the handshake, below the blocks of the host's answer, fails the call, not the host.
class PluginRewritesThePad : public FilterHost, public ::testing::WithParamInterface<int>
{
};

TEST_P(PluginRewritesThePad, FailsTheCallWithoutEndingTheHost)
{
    installPlugin("host-invert");
    ::setenv("ORVEX_PEER_PAD_MAX", std::to_string(GetParam()).c_str(), 1);
    FilterTestHost host(64, 48, 8);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    EXPECT_EQ(host.call(filterSelectorStart), filterBadParameters);
    ::unsetenv("ORVEX_PEER_PAD_MAX");
    EXPECT_TRUE(host.image == host.before);
    EXPECT_EQ(host.call(filterSelectorStart), filterBadParameters);
}

INSTANTIATE_TEST_SUITE_P(BlockLimits, PluginRewritesThePad, ::testing::Values(0, 16, 100, 4000),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::to_string(info.param) + "Bytes";
                         });

// A request the host has nothing to answer with: the pixels of an empty rectangle (through the
// channel ports, or from a host that gives a data pointer for it), the bytes of a handle of no
// bytes. No stream of no bytes exists, so nothing would reach the pad and the same request would
// be served again and again while the plug-in waits; the call fails instead, with the image left.
struct sUnanswered
{
    const char* name;
    const char* scenario;
    const char* rect;  // as ORVEX_PEER_RECT
    bool channelPorts, dataForEmpty;
    int code;  // the request left unanswered
};

void PrintTo(const sUnanswered& c, std::ostream* os)
{
    *os << c.name;
}

class RequestWithoutAnswer : public FilterHost, public ::testing::WithParamInterface<sUnanswered>
{
};

TEST_P(RequestWithoutAnswer, FailsTheCallInsteadOfServingItAgain)
{
    const sUnanswered& c = GetParam();
    installPlugin(c.scenario);
    ::setenv("ORVEX_PEER_RECT", c.rect, 1);
    FilterTestHost host(64, 48, 8);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    if (c.channelPorts)
        host.enableChannelPorts();
    if (c.dataForEmpty)
        host.afterAdvance = [&host](FilterRecord& r) { r.inData = r.inData ? r.inData : host.image.data(); };
    EXPECT_EQ(host.call(filterSelectorStart), filterBadParameters);
    ::unsetenv("ORVEX_PEER_RECT");
    const std::string box = "message " + std::to_string(c.code) + " left unanswered";
    EXPECT_TRUE(env.log().contains(box.c_str())) << env.log().right(3000).toStdString();
    EXPECT_LE(host.portReads + host.advanceCalls, 3);  // one pass over the planes at most
    EXPECT_TRUE(host.image == host.before);
    // the handle the plug-in made and never disposed of
    const QRegularExpressionMatch made =
        QRegularExpression("newPIHandle\\( 0 \\) -> (0x[0-9a-f]+)\n").match(QString::fromLatin1(env.log()));
    if (made.hasMatch())
        host.record.handleProcs->disposeProc(reinterpret_cast<Handle>(made.captured(1).toULongLong(nullptr, 16)));
    EXPECT_EQ(host.handlesAlive, 0);
    EXPECT_EQ(host.call(filterSelectorStart), filterBadParameters);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RequestWithoutAnswer,
    ::testing::Values(sUnanswered{"NoPixelsThroughThePorts", "host-rect-custom", "0,0,0,0,0,2,0", true, false, 286},
                      sUnanswered{"NoPixelsFromAHostGivingData", "host-rect-custom", "0,0,0,0,0,2,0", false, true, 286},
                      sUnanswered{"BytesOfAHandleOfNoBytes", "host-load-empty", "", false, false, 268}),
    [](const auto& info) { return std::string(info.param.name); });

// Through the channel ports a rectangle number above 2 names no channel; through advanceState
// it is an unexpected number. The host is asked for nothing either way.
class FilterHostRectNumber : public FilterHost, public ::testing::WithParamInterface<bool>
{
};

TEST_P(FilterHostRectNumber, Above2IsRefused)
{
    const bool ports = GetParam();
    installPlugin("host-rect-custom");
    ::setenv("ORVEX_PEER_RECT", "0,0,8,8,0,2,3", 1);
    FilterTestHost host(64, 48, 8);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    if (ports)
        host.enableChannelPorts();
    EXPECT_EQ(host.call(filterSelectorStart), filterBadParameters);
    ::unsetenv("ORVEX_PEER_RECT");
    const char* box = ports ? "S2M_GetRectData failed (rNum: 3, plane: 0)" : "Unexpected rect number 3";
    EXPECT_TRUE(env.log().contains(box)) << env.log().toStdString();
    EXPECT_EQ(host.portReads + host.advanceCalls, 0);
}

INSTANTIATE_TEST_SUITE_P(Ways, FilterHostRectNumber, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "ChannelPorts" : "AdvanceState");
                         });

// During About the host's block is an about record: a progress report goes nowhere, the abort
// test says no, and a request for pixels ends the call instead of reading a filter record.
TEST_F(FilterHost, AboutRelaysNoProgressAndServesNoFilterRecordRequests)
{
    installPlugin("host-about-progress");
    FilterTestHost host(64, 48, 8);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    host.data = 7;
    EXPECT_EQ(host.call(filterSelectorAbout), noErr) << env.log().toStdString();
    EXPECT_EQ(host.data, 107) << "the peer saw every answer it expected";
    EXPECT_EQ(host.progressCalls.load(), 0);
    EXPECT_TRUE(env.log().contains("no progress during About")) << env.log().toStdString();
}

TEST_F(FilterHost, APixelRequestDuringAboutFailsTheCall)
{
    installPlugin("host-about-rect");
    FilterTestHost host(64, 48, 8);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    EXPECT_EQ(host.call(filterSelectorAbout), filterBadParameters);
    EXPECT_TRUE(env.log().contains("Unexpected message ID = 286")) << env.log().toStdString();
    EXPECT_EQ(host.image, host.before);
}

// A plug-in's handle calls reach the host's handle procs; the bytes cross both ways intact.
// Hosts of older interfaces hand out seven handle procs, without disposeRegularHandleProc: the
// bytes after their table are none of the host's procs and are never called.
Handle* g_regularDisposed = nullptr;

class HostHandleProcCount : public FilterHost, public ::testing::WithParamInterface<int>
{
};

TEST_P(HostHandleProcCount, DisposeRegularIsCalledOnlyWhenTheHostHasIt)
{
    installPlugin("host-dispose-regular");
    FilterTestHost host(64, 48, 8);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    HandleProcs& procs = *host.record.handleProcs;
    procs.numHandleProcs = int16_t(GetParam());
    procs.disposeRegularHandleProc = [](Handle* h) { g_regularDisposed = h; };
    g_regularDisposed = nullptr;
    EXPECT_EQ(host.call(filterSelectorParameters), noErr) << env.log().right(3000).toStdString();
    EXPECT_EQ(host.data, 1);
    EXPECT_EQ(g_regularDisposed != nullptr, GetParam() >= 8);
    EXPECT_EQ(host.call(filterSelectorAbout), noErr);  // which ends the plug-in process
}

INSTANTIATE_TEST_SUITE_P(Counts, HostHandleProcCount, ::testing::Values(7, 8),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::to_string(info.param) + "Procs";
                         });

// A handle of fewer than no bytes is no request for the host's newProc: the plug-in gets no
// handle, and the host makes none.
TEST_F(FilterHost, AHandleOfANegativeSizeIsNotAskedOfTheHost)
{
    installPlugin("host-handle-negative");
    FilterTestHost host(64, 48, 8);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    EXPECT_EQ(host.call(filterSelectorParameters), noErr) << env.log().toStdString();
    EXPECT_EQ(host.data, 1) << "the peer's step that failed";
    EXPECT_EQ(host.handlesAlive, 0);
    EXPECT_EQ(host.call(filterSelectorAbout), noErr);
}

TEST_F(FilterHost, HandleCallsReachTheHostsHandleProcs)
{
    installPlugin("host-handles");
    FilterTestHost host(64, 48, 8);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    EXPECT_EQ(host.call(filterSelectorParameters), noErr);
    EXPECT_EQ(host.data, 1) << "the peer's step that failed";
    EXPECT_EQ(host.handlesAlive, 0);
    // The host's handles lie above 4 GB here: each crossing is logged, and the value passes whole.
    EXPECT_TRUE(env.log().contains(" - data loss\n")) << env.log().toStdString();
    EXPECT_EQ(host.call(filterSelectorAbout), noErr);
}

TEST_F(FilterHost, PropertyResourceAndColourCallsReachTheHost)
{
    installPlugin("host-services");
    FilterTestHost host(64, 48, 8);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    EXPECT_EQ(host.call(filterSelectorParameters), noErr) << env.log().toStdString();
    EXPECT_EQ(host.data, 1) << "the peer's step that failed";
    EXPECT_EQ(host.call(filterSelectorAbout), noErr);
}

// The plug-in's return carries its result in one of two sizes: 24 bytes (data word and result)
// or 392 (the filter record's changes as well). A return of another size tells the host
// nothing, and the changes of a filter record have no place in an about record: both fail the
// call, and the host's about record and the memory after it stay as they were.
struct sReturnCase
{
    const char* name;
    int16_t selector;
    int size;
    int16_t result;
};

void PrintTo(const sReturnCase& c, std::ostream* os)
{
    *os << c.name;
}

class PluginReturn : public FilterHost, public ::testing::WithParamInterface<sReturnCase>
{
};

TEST_P(PluginReturn, OfAnotherSizeFailsTheCall)
{
    const sReturnCase& c = GetParam();
    installPlugin("host-invert");
    ::setenv("ORVEX_PEER_RETURN_SIZE", std::to_string(c.size).c_str(), 1);
    FilterTestHost host(64, 48, 8);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    EXPECT_EQ(host.call(c.selector), c.result) << env.log().right(3000).toStdString();
    ::unsetenv("ORVEX_PEER_RETURN_SIZE");
    EXPECT_EQ(host.aboutWrites, 0);
    EXPECT_FALSE(env.log().contains("SEH exception raised"));
    if (c.selector == filterSelectorStart) {
        // the peer inverts the selection before it returns
        EXPECT_EQ(host.image != host.before, true);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PluginReturn,
    ::testing::Values(sReturnCase{"AboutOf24", filterSelectorAbout, 24, noErr},
                      sReturnCase{"AboutWithFilterRecordChanges", filterSelectorAbout, 392, filterBadParameters},
                      sReturnCase{"AboutOf100", filterSelectorAbout, 100, filterBadParameters},
                      sReturnCase{"AboutOf600", filterSelectorAbout, 600, filterBadParameters},
                      sReturnCase{"StartOf392", filterSelectorStart, 392, noErr},
                      sReturnCase{"StartOf24", filterSelectorStart, 24, noErr},
                      sReturnCase{"StartOfTheSizeWordAlone", filterSelectorStart, 4, filterBadParameters},
                      sReturnCase{"StartOf100", filterSelectorStart, 100, filterBadParameters},
                      sReturnCase{"StartOf391", filterSelectorStart, 391, filterBadParameters},
                      sReturnCase{"StartOf393", filterSelectorStart, 393, filterBadParameters},
                      sReturnCase{"StartOf600", filterSelectorStart, 600, filterBadParameters}),
    [](const auto& info) { return std::string(info.param.name); });

// What the glue peer's colour scenario wrote: the numbers after each label.
std::map<std::string, std::vector<int>> colourAnswers(const QString& path)
{
    std::map<std::string, std::vector<int>> out;
    std::ifstream in(path.toStdString());
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string label;
        words >> label;
        for (int v; words >> v;)
            out[label].push_back(v);
    }
    return out;
}

struct sColourAnswer
{
    const char* label;
    std::vector<int> fields;  // result, result space, four components, gamut valid, in gamut
};

void expectColourAnswers(const std::map<std::string, std::vector<int>>& got, const std::vector<sColourAnswer>& expected)
{
    EXPECT_EQ(got.size(), expected.size());
    for (const sColourAnswer& e : expected) {
        const auto it = got.find(e.label);
        ASSERT_NE(it, got.end()) << e.label;
        EXPECT_EQ(it->second, e.fields) << e.label;
    }
}

// The requests every colour run sends, as the host's proc receives them (the peer's order).
void expectColourCalls(const FilterTestHost& host, const std::string& longPrompt)
{
    struct Call
    {
        int16_t selector, source, result;
        std::vector<int16_t> components;
        std::string prompt;
        int16_t v, h;
        int32_t special;
    };
    const std::vector<Call> expected{
        {1, 0, 2, {200, 100, 50, 0}, "", 0, 0, 0},     {1, 0, 2, {255, 0, 0, 0}, "", 0, 0, 0},
        {1, 3, 0, {50, -20, 30, 0}, "", 0, 0, 0},      {0, 0, -1, {1, 2, 3, 4}, "Pick a tone", 0, 0, 0},
        {0, 0, 2, {10, 20, 30, 40}, longPrompt, 0, 0, 0}, {0, 0, 0, {5, 5, 5, 5}, "", 0, 0, 0},
        {2, 0, 0, {0, 0, 0, 0}, "", 5, 7, 0},          {3, 0, 0, {0, 0, 0, 0}, "", 0, 0, 1},
        {3, 0, 0, {9, 9, 9, 9}, "", 0, 0, 9},
    };
    ASSERT_EQ(host.colourCalls.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto& c = host.colourCalls[i];
        const Call& e = expected[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(c.selector, e.selector);
        EXPECT_EQ(c.sourceSpace, e.source);
        EXPECT_EQ(c.resultSpace, e.result);
        EXPECT_EQ(std::vector<int16_t>(c.components, c.components + 4), e.components);
        EXPECT_EQ(c.prompt, e.prompt);
        EXPECT_EQ(c.point.v, e.v);
        EXPECT_EQ(c.point.h, e.h);
        EXPECT_EQ(c.special, e.special);
    }
}

std::string peerLongPrompt()
{
    std::string s;
    for (int i = 1; i < 256; ++i)
        s += char('a' + i % 26);
    return s;
}

// The peer's colour scenario; it writes its answers to `answers`.
class FilterHostColour : public FilterHost
{
protected:
    void SetUp() override
    {
        FilterHost::SetUp();
        installPlugin("glue-colour", ORVEX_GLUE_PEER);
        answers = env.documents() + "/../colours.txt";
        ::setenv("ORVEX_PEER_COLOURS", qPrintable(answers), 1);
    }
    QString answers;
};

// Every selector of the glue's colour services through the host's: the fields reach the host's
// proc and its answers come back (RGB to CMYK by the textbook formula, the picker, the document's
// colour at a point, the background colour); the picker's answer may come after the plug-in's
// time-out; selector 4, a missing sample point and a null record get -50 without a request.
TEST_F(FilterHostColour, TheGluesColourServicesReachTheHostsForEverySelector)
{
    FilterTestHost host(64, 48, 8);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    const uint8_t back[4] = {12, 34, 56, 0};
    std::memcpy(host.record.backColor, back, 4);
    bool waitedPastTimeout = false;
    host.whilePicking = [&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!waitedPastTimeout && std::chrono::steady_clock::now() < until) {
            waitedPastTimeout = env.log().contains("... ignoring timeout ...");
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    EXPECT_EQ(host.call(filterSelectorStart), noErr) << env.log().toStdString();
    EXPECT_EQ(host.data, 1) << "the peer could not write its answers";
    EXPECT_TRUE(waitedPastTimeout);
    const size_t pixel = size_t(5 * host.rowBytes + 7 * 3);
    const int r = host.image[pixel], g = host.image[pixel + 1], b = host.image[pixel + 2];
    expectColourAnswers(colourAnswers(answers), {
        {"slot", {1}},
        {"convert-cmyk", {0, 2, 0, 128, 191, 55, 1, 1}},
        {"convert-red", {0, 2, 0, 255, 255, 0, 1, 0}},
        {"convert-lab", {0, 0, 100, -40, 60, 0, 1, 1}},
        {"pick", {0, 0, 12, 13, 14, 15, 0, 0}},
        {"pick-long", {0, 2, 265, 275, 285, 295, 0, 0}},
        {"pick-default", {0, 0, 5, 5, 5, 5, 0, 0}},
        {"sample", {0, 0, r, g, b, 0, 0, 0}},
        {"sample-null", {-50, 0, 1, 1, 1, 1, 7, 7}},
        {"special-back", {0, 0, 12, 34, 56, 0, 0, 0}},
        {"special-unknown", {-50, 0, 9, 9, 9, 9, 0, 0}},
        {"selector-4", {-50, 0, 4, 4, 4, 4, 7, 7}},
        {"null", {-50}},
    });
    expectColourCalls(host, peerLongPrompt());
    EXPECT_EQ(env.log().count("processSelector() : S2M_ColorServicesReq\n"), 9);
}

// A host without colour services: the local record has no slot; asked all the same, the host
// filter module answers -50 and the colour comes back as it went.
TEST_F(FilterHostColour, WithoutTheHostsColourServicesTheRecordHasNoSlotAndRequestsGetMinus50)
{
    FilterTestHost host(64, 48, 8);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    host.record.colorServices = nullptr;
    EXPECT_EQ(host.call(filterSelectorStart), noErr) << env.log().toStdString();
    EXPECT_EQ(host.data, 1);
    expectColourAnswers(colourAnswers(answers), {
        {"slot", {0}},
        {"convert-cmyk", {-50, 2, 200, 100, 50, 0, 0, 0}},
        {"convert-red", {-50, 2, 255, 0, 0, 0, 0, 0}},
        {"convert-lab", {-50, 0, 50, -20, 30, 0, 0, 0}},
        {"pick", {-50, -1, 1, 2, 3, 4, 0, 0}},
        {"pick-long", {-50, 2, 10, 20, 30, 40, 0, 0}},
        {"pick-default", {-50, 0, 5, 5, 5, 5, 0, 0}},
        {"sample", {-50, 0, 0, 0, 0, 0, 0, 0}},
        {"sample-null", {-50, 0, 1, 1, 1, 1, 7, 7}},
        {"special-back", {-50, 0, 0, 0, 0, 0, 0, 0}},
        {"special-unknown", {-50, 0, 9, 9, 9, 9, 0, 0}},
        {"selector-4", {-50, 0, 4, 4, 4, 4, 7, 7}},
        {"null", {-50}},
    });
    EXPECT_TRUE(host.colourCalls.empty());
    EXPECT_EQ(env.log().count("processSelector() : S2M_ColorServicesReq\n"), 9);
}

// A record smaller than the host's ColorServicesInfo ends the plug-in process in the glue's
// check; the host's proc is never called and the host's call fails.
TEST_F(FilterHost, AColourRecordSmallerThanTheHostsEndsThePluginProcess)
{
    installPlugin("glue-colour-small", ORVEX_GLUE_PEER);
    FilterTestHost host(64, 48, 8);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    EXPECT_EQ(host.call(filterSelectorStart), filterBadParameters);
    EXPECT_NE(host.data, 99);
    EXPECT_TRUE(host.colourCalls.empty());
    const QByteArray log = env.log();
    EXPECT_TRUE(log.contains(", Orvex::Glue::glueColorServices: info->infoSize >= (int)sizeof( ColorServicesInfo )\n"))
        << log.constData();
    EXPECT_EQ(log.count("S2M_ColorServicesReq"), 0);
}

bridgetest::sDescriptorEntry entry(uint32_t key, uint32_t type, int32_t integer, double number = 0,
                                  const std::string& text = std::string())
{
    return bridgetest::sDescriptorEntry{key, type, integer, 0, number, text};
}

// The plug-in reads the host's parameters as text and writes the same text back: the host gets a
// new descriptor with the same keys and values, and the old one is disposed of.
TEST_F(FilterHost, ParametersRoundTripThroughTheirTextForm)
{
    installPlugin("host-params");
    const QString textFile = env.documents() + "/../params.info";
    ::setenv("ORVEX_PEER_TEXT", qPrintable(textFile), 1);
    FilterTestHost host(64, 48, 8);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    const std::string longText(300, 'q');
    const std::vector<bridgetest::sDescriptorEntry> entries{
        entry(fourCC('A', 'm', 'n', 't'), fourCC('l', 'o', 'n', 'g'), -42),
        entry(fourCC('R', 'a', 'd', 's'), fourCC('d', 'o', 'u', 'b'), 0, 1.25),
        entry(fourCC('L', 'o', 'c', 'k'), fourCC('b', 'o', 'o', 'l'), 1),
        entry(fourCC('N', 'a', 'm', 'e'), fourCC('T', 'E', 'X', 'T'), 0, 0, longText),
        entry(0x01020304, fourCC('T', 'E', 'X', 'T'), 0, 0, "short one"),
        entry(fourCC('C', 'n', 't', ' '), fourCC('T', 'E', 'X', 'T'), 0, 0, "say \"hi\" \\ {x}; y\nz\t"),
        entry(fourCC('N', 'm', ' ', ' '), fourCC('T', 'E', 'X', 'T'), 0, 0, ""),
        entry(fourCC(' ', 'a', 'b', ' '), fourCC('d', 'o', 'u', 'b'), 0, 1e300),
    };
    const PIDescriptorHandle original = host.makeDescriptor(entries);
    host.enableDescriptorParameters(original);
    const int handlesBefore = host.handlesAlive;
    EXPECT_EQ(host.call(filterSelectorParameters), noErr) << env.log().toStdString();
    EXPECT_EQ(host.data, 1) << "the peer's step that failed";
    const PIDescriptorHandle now = host.descriptorParameters.descriptor;
    EXPECT_NE(now, original);
    EXPECT_EQ(host.descriptors.count(original), 0u);  // disposed of
    ASSERT_EQ(host.descriptors.count(now), 1u);
    std::vector<bridgetest::sDescriptorEntry> expected = entries;
    expected[4].integer = -1;  // 254 characters or fewer arrive through putStringProc
    expected[5].integer = expected[6].integer = -1;
    EXPECT_EQ(host.descriptors[now], expected);
    EXPECT_EQ(host.handlesAlive, handlesBefore);
    QFile text(textFile);
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    const QByteArray info = text.readAll();
    EXPECT_TRUE(info.contains("n Amnt")) << info.toStdString();
    EXPECT_TRUE(info.contains("v -42"));
    EXPECT_TRUE(info.contains("n 0x01020304"));
    EXPECT_EQ(host.call(filterSelectorAbout), noErr);
}

// A host with descriptor parameters but no handle procs: a text value would come in a handle
// that could neither be read nor given back, so it is not asked for and reads as empty. The old
// descriptor cannot be given back either: the new one is the only handle the round leaves.
TEST_F(FilterHost, WithoutHandleProcsTextParametersAreNotAskedForAndLeaveNoHandle)
{
    installPlugin("host-params");
    FilterTestHost host(64, 48, 8);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    const PIDescriptorHandle original = host.makeDescriptor({
        entry(fourCC('A', 'm', 'n', 't'), fourCC('l', 'o', 'n', 'g'), -42),
        entry(fourCC('N', 'a', 'm', 'e'), fourCC('T', 'E', 'X', 'T'), 0, 0, "short one"),
        entry(fourCC('C', 'n', 't', ' '), fourCC('T', 'E', 'X', 'T'), 0, 0, std::string(300, 'q')),
    });
    host.enableDescriptorParameters(original);
    host.record.handleProcs = nullptr;
    const int handlesBefore = host.handlesAlive;
    EXPECT_EQ(host.call(filterSelectorParameters), noErr) << env.log().toStdString();
    EXPECT_EQ(host.data, 1);
    const PIDescriptorHandle now = host.descriptorParameters.descriptor;
    ASSERT_EQ(host.descriptors.count(now), 1u);
    EXPECT_EQ(host.descriptors[now],
              (std::vector<bridgetest::sDescriptorEntry>{
                  entry(fourCC('A', 'm', 'n', 't'), fourCC('l', 'o', 'n', 'g'), -42),
                  entry(fourCC('N', 'a', 'm', 'e'), fourCC('T', 'E', 'X', 'T'), -1, 0, ""),
                  entry(fourCC('C', 'n', 't', ' '), fourCC('T', 'E', 'X', 'T'), -1, 0, "")}));
    EXPECT_EQ(host.handlesAlive, handlesBefore + 1);
    EXPECT_EQ(host.call(filterSelectorAbout), noErr);
}

// The plug-in side's own lists: the host's parameters read as text at Start, kept, two more
// added, and the whole list written back when Start ends; the host gets a new descriptor.
TEST_F(FilterHost, TheGluesParameterListsReachTheHostsDescriptor)
{
    installPlugin("glue-params", ORVEX_GLUE_PEER);
    FilterTestHost host(64, 48, 8);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    const std::vector<bridgetest::sDescriptorEntry> entries{
        entry(fourCC('A', 'm', 'n', 't'), fourCC('l', 'o', 'n', 'g'), -42),
        entry(fourCC('R', 'a', 'd', 's'), fourCC('d', 'o', 'u', 'b'), 0, 1.25),
        entry(fourCC('L', 'o', 'c', 'k'), fourCC('b', 'o', 'o', 'l'), 1),
    };
    const PIDescriptorHandle original = host.makeDescriptor(entries);
    host.enableDescriptorParameters(original);
    EXPECT_EQ(host.call(filterSelectorStart), noErr) << env.log().toStdString();
    const PIDescriptorHandle now = host.descriptorParameters.descriptor;
    EXPECT_NE(now, original);
    ASSERT_EQ(host.descriptors.count(now), 1u);
    std::vector<bridgetest::sDescriptorEntry> expected = entries;
    expected.push_back(entry(fourCC('X', 't', 'r', 'a'), fourCC('l', 'o', 'n', 'g'), 128));
    expected.push_back(entry(0x01020305, fourCC('T', 'E', 'X', 'T'), -1, 0, "added"));
    EXPECT_EQ(host.descriptors[now], expected);
    EXPECT_TRUE(env.log().contains("read_parameters_from_host : serialized as "));
    EXPECT_TRUE(env.log().contains("write_parameters_to_host : 5 parameters serialized into "));
}

// The glue's handle and property tables: a host handle made, filled through a lock, read back
// after the last unlock, sized and disposed of; a property read, also without out-pointers, and
// one set that the host has no proc for. Nothing is left allocated.
TEST_F(FilterHost, TheGluesHandleTablesReachTheHostsHandles)
{
    installPlugin("glue-handles", ORVEX_GLUE_PEER);
    FilterTestHost host(64, 48, 8);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    const int before = host.handlesAlive;
    EXPECT_EQ(host.call(filterSelectorStart), noErr) << env.log().toStdString();
    EXPECT_EQ(host.data, 1) << "the peer's step that failed";
    EXPECT_EQ(host.handlesAlive, before);
    const QByteArray log = env.log();
    // one size request and one transfer for the nested locks, one write-back; the handle of no
    // bytes is listed but never transferred
    EXPECT_EQ(log.count("addToLockedList("), 3) << log.constData();
    EXPECT_EQ(log.count("glueLockPIHandle -- LoadHandleMemory done"), 2);
    EXPECT_EQ(log.count("glueUnlockPIHandle -- StoreHandleMemory done"), 2);
    EXPECT_EQ(log.count("processSelector() : S2M_GetProperty\n"), 2);
    EXPECT_EQ(log.count("processSelector() : S2M_SetProperty\n"), 1);
}

// The glue's resource table against the host's store: two added, one read back, one deleted; the
// host holds a copy of what is left and the plug-in's own handles are gone.
TEST_F(FilterHost, TheGluesResourceTableReachesTheHostsStore)
{
    installPlugin("glue-resources", ORVEX_GLUE_PEER);
    FilterTestHost host(64, 48, 8);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    const int before = host.handlesAlive;
    EXPECT_EQ(host.call(filterSelectorStart), noErr) << env.log().toStdString();
    EXPECT_EQ(host.data, 1) << "the peer's step that failed";
    const auto& kept = host.resources[fourCC('R', 's', 'r', 'c')];
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(kept[0]) + 8, 6), "world!");
    EXPECT_EQ(host.handlesAlive, before + 1) << "only the host's copy is left";
    const QByteArray log = env.log();
    EXPECT_EQ(log.count("processSelector() : S2M_AddPIResource\n"), 2) << log.constData();
    EXPECT_EQ(log.count("processSelector() : S2M_DeletePIResource\n"), 1);
    EXPECT_TRUE(log.contains("[S]: glueGetPIResource( 52737263, 5 ) -> (nil)\n"));
}

// Buffers and SPBasic blocks are the plug-in process's own memory: the peer checks the limits and
// the heap; not one request reaches the host for them.
TEST_F(FilterHost, TheGluesBuffersAndBlocksStayInThePluginProcess)
{
    installPlugin("glue-buffers", ORVEX_GLUE_PEER);
    // Without the thread cache a freed block leaves the heap's in-use count at once, and with one
    // arena a failed allocation is not retried in a new arena (the plug-in process watches its
    // host from a second thread, which makes glibc do that); a sanitizer's
    // allocator gives null for a size past reach, as malloc does, instead of ending the process.
    ::setenv("GLIBC_TUNABLES", "glibc.malloc.tcache_count=0:glibc.malloc.arena_max=1", 1);
    for (const char* name : {"ASAN_OPTIONS", "TSAN_OPTIONS"}) {
        const char* was = std::getenv(name);
        ::setenv(name, (std::string(was ? was : "") + ":allocator_may_return_null=1").c_str(), 1);
    }
    FilterTestHost host(64, 48, 8);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    EXPECT_EQ(host.call(filterSelectorStart), noErr) << env.log().toStdString();
    EXPECT_EQ(host.data, 1) << "the peer's step that failed";
    const QByteArray log = env.log();
    EXPECT_EQ(log.count("processSelector() : "), log.count("processSelector() : S2M_Return\n")) << log.constData();
    ::unsetenv("GLIBC_TUNABLES");
}

// The SPBasic suite hands out the glue's tables and tells the host of each acquire and release;
// a suite it does not serve, or one of another version, is refused at once.
TEST_F(FilterHost, TheGluesSPBasicServesItsSuitesAndTellsTheHost)
{
    installPlugin("glue-suites", ORVEX_GLUE_PEER);
    FilterTestHost host(64, 48, 8);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    host.record.plugInRef = reinterpret_cast<SPPluginRef>(uintptr_t(0x5150));
    const int before = host.handlesAlive;
    EXPECT_EQ(host.call(filterSelectorStart), noErr) << env.log().toStdString();
    EXPECT_EQ(host.data, 1) << "the peer's step that failed";
    struct Case
    {
        std::string name;
        int acquires, releases;
    };
    for (const Case& c : {Case{kActionDescriptorSuite, 1, 1}, Case{kActionControlSuite, 1, 1},
                          Case{kActionReferenceSuite, 1, 1}, Case{kHandleSuite, 1, 0}, Case{kUIHooksSuite, 1, 1},
                          Case{kASZStringSuite, 1, 1}, Case{"No Such Suite", 0, 0}, Case{"Never Acquired", 0, 0}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(host.suiteCalls[c.name].acquires, c.acquires);
        EXPECT_EQ(host.suiteCalls[c.name].releases, c.releases);
    }
    EXPECT_EQ(host.releasedZStrings, (std::vector<uint64_t>{0x7A00BEEF}));
    EXPECT_EQ(host.handlesAlive, before);
    const QByteArray log = env.log();
    // six acquires and seven releases were sent; the two refused acquires were not
    EXPECT_EQ(log.count("processSelector() : S2M_AcquireOrReleaseSuite\n"), 13) << log.constData();
    EXPECT_TRUE(log.contains("[S]: glueSPAcquireSuite. name:No Such Suite version:1\n"));
    EXPECT_TRUE(log.contains("[S]: glueSPAcquireRelease. name:Never Acquired version:2\n"));
    EXPECT_TRUE(log.contains("[S]:  *** gluePluginName: result: -50, pluginName:(nil)\n"));
}

// About hands the plug-in a basic suite too; the host serves it from its about record, which has
// a basic suite but no handle procs.
TEST_F(FilterHost, TheAboutRecordsBasicSuiteReachesTheHostsOwn)
{
    installPlugin("glue-about-suites", ORVEX_GLUE_PEER);
    FilterTestHost host(64, 48, 8);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    const int before = host.handlesAlive;
    EXPECT_EQ(host.call(filterSelectorAbout), noErr) << env.log().toStdString();
    EXPECT_EQ(host.data, 1) << "the peer's step that failed";
    EXPECT_EQ(host.suiteCalls[kASZStringSuite].acquires, 1);
    EXPECT_EQ(host.suiteCalls[kASZStringSuite].releases, 1);
    EXPECT_EQ(host.suiteCalls[kHandleSuite].acquires, 1);
    EXPECT_EQ(host.handlesAlive, before);
    EXPECT_TRUE(env.log().contains("newPIHandle( 10 ) -> (nil)\n"));
}

// A host callback the plug-in side does not emulate ends the plug-in process in its exception
// handler; the host's call fails and nothing is left behind.
TEST_F(FilterHost, ANotEmulatedCallbackEndsThePluginAndFailsTheCall)
{
    installPlugin("glue-not-emulated", ORVEX_GLUE_PEER);
    ::setenv("ORVEX_PEER_STUB", "undefined", 1);
    FilterTestHost host(64, 48, 8);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    EXPECT_EQ(host.call(filterSelectorStart), filterBadParameters);
    const QByteArray log = env.log();
    EXPECT_TRUE(log.contains("Not implemented: Orvex::Glue::glueSPUndefined\n")) << log.constData();
    EXPECT_TRUE(log.contains("std::exception Orvex::RPC::not_implemented: Orvex::Glue::glueSPUndefined\n"));
    EXPECT_EQ(host.image, host.before);
    ::unsetenv("ORVEX_PEER_STUB");
}

// S2M_AutomationFinish ends the service without an answer and without the return event: the
// host's words stay as they were, and the machine, still in the Parameters state, refuses the
// next selector and ends the plug-in process.
TEST_F(FilterHost, AnAutomationFinishEndsTheServiceWithoutTheReturn)
{
    installPlugin("host-automation");
    FilterTestHost host(64, 48, 8);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    host.data = 5;
    EXPECT_EQ(host.call(filterSelectorParameters), noErr) << env.log().toStdString();
    EXPECT_EQ(host.data, 5);
    QByteArray log = env.log();
    EXPECT_TRUE(log.contains("[M]: Return automation. msg.value = 77\n")) << log.constData();
    EXPECT_FALSE(log.contains("Master: State_Parameters : exit"));
    EXPECT_EQ(host.call(filterSelectorAbout), filterBadParameters);
    log = env.log();
    EXPECT_TRUE(log.contains("Master: Unconsumed event")) << log.constData();
    EXPECT_TRUE(log.contains("Master: ~State_Active : exit"));
    const auto m = marks(m_mark);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_FALSE(processAlive(m[0].first));
}

// What both descriptor scenarios put into the descriptor they made, in the host's store.
void expectPutEntries(const std::vector<bridgetest::sDescriptorEntry>& got)
{
    using E = bridgetest::sDescriptorEntry;
    const std::vector<E> expected{
        E{fourCC('A', 'm', 'n', 't'), fourCC('l', 'o', 'n', 'g'), -42, 0, 0, {}},
        E{fourCC('R', 'a', 'd', 's'), fourCC('d', 'o', 'u', 'b'), 0, 0, 1.25, {}},
        E{fourCC('A', 'n', 'g', 'l'), fourCC('U', 'n', 't', 'F'), 0, fourCC('#', 'A', 'n', 'g'), 30.5, {}},
        E{fourCC('M', 'o', 'd', 'e'), fourCC('e', 'n', 'u', 'm'), int32_t(fourCC('N', 'r', 'm', 'l')),
          fourCC('M', 'd', 'T', 'y'), 0, {}},
        E{fourCC('L', 'o', 'c', 'k'), fourCC('b', 'o', 'o', 'l'), 1, 0, 0, {}},
        E{fourCC('N', 'a', 'm', 'e'), fourCC('T', 'E', 'X', 'T'), 0, 0, 0, "hello"},
        E{fourCC('E', 'm', 'p', 't'), fourCC('T', 'E', 'X', 'T'), 0, 0, 0, ""},
    };
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_TRUE(got[i] == expected[i]) << "entry " << i;
}

// The glue's action suites through their tables: every forwarded proc reaches the host's store
// and answers with its value (checked by the peer), host errors come back as they are, and the
// placeholder slots answer -1 without a request.
TEST_F(FilterHost, TheGluesActionSuitesReachTheHostsStore)
{
    installPlugin("glue-actions", ORVEX_GLUE_PEER);
    FilterTestHost host(64, 48, 8);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    host.stringsFillMaxLength = true;
    EXPECT_EQ(host.call(filterSelectorStart), noErr) << env.log().toStdString();
    EXPECT_EQ(host.data, 1) << "the peer's step that failed";
    // only the descriptor the plug-in made is left: the results of Get and Play were freed
    ASSERT_EQ(host.actionDescriptors.size(), 1u);
    EXPECT_EQ(host.actionDescriptors.begin()->first, 0x100000010ull);
    expectPutEntries(host.actionDescriptors.begin()->second);
    EXPECT_EQ(host.referencePuts, (std::vector<std::string>{"index 11 3", "property 11 22", "enum 11 33 44"}));
    EXPECT_TRUE(host.references.empty());
    ASSERT_EQ(host.played.size(), 2u);
    EXPECT_EQ(host.played[0], std::to_string(fourCC('M', 'k', ' ', ' ')) + " " + std::to_string(0x100000010ull) + " 3");
    EXPECT_EQ(host.stringIDs, (std::vector<std::string>{"layerName", ""}));
    EXPECT_EQ(host.suspendCallbacks, 1);
    EXPECT_EQ(host.suspendCallbackResult, 7);
    EXPECT_EQ(host.suspendName, 0x7A005555u);
    const QByteArray log = env.log();
    for (const char* line : {"[S]: > gluePutInteger descriptor: 0x100000010 key:1097690740 value:-42\n",
                             "[S]: > glueHasKey: descriptor:0x100000010 key:1097690740\n",
                             "[S]: > gluePlay event:1298866208 descriptor:0x100000010 options:3\n",  // 'Mk  '
                             "[S]: glueSuspendHistory: step (1) message: 48\n",
                             "[S]: glueSuspendHistory: step (2) message: 47\n",
                             "received string:  (length: 0)\n"})
        EXPECT_TRUE(log.contains(line)) << line << log.constData();
    // the refused suspend-history went by without a callback
    EXPECT_EQ(log.count("[S]: glueSuspendHistory: step (2) message"), 1);
}

// A host whose action suites leave a slot empty (an older version of a suite, a host without
// that call): the request gets -50 as from a missing proc elsewhere, the plug-in's step that
// needs it fails, and the module serves the calls that follow.
struct sMissingProcCase
{
    const char* name;
    void (*empty)(FilterTestHost&);
    int failedStep;  // the glue peer's step that needs the proc
};

void PrintTo(const sMissingProcCase& c, std::ostream* os)
{
    *os << c.name;
}

class HostSuiteWithoutProc : public FilterHost, public ::testing::WithParamInterface<sMissingProcCase>
{
};

TEST_P(HostSuiteWithoutProc, FailsThatRequestOnly)
{
    installPlugin("glue-actions", ORVEX_GLUE_PEER);
    FilterTestHost host(64, 48, 8);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    host.stringsFillMaxLength = true;
    GetParam().empty(host);
    for (int run = 0; run < 2; ++run) {
        EXPECT_EQ(host.call(filterSelectorStart), noErr) << env.log().right(3000).toStdString();
        EXPECT_EQ(host.data, GetParam().failedStep) << "run " << run;
    }
    EXPECT_FALSE(env.log().contains("SEH exception raised"));
    EXPECT_TRUE(env.log().contains("the host's suite has no such proc")) << env.log().right(3000).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostSuiteWithoutProc,
    ::testing::Values(
        sMissingProcCase{"DescriptorMake", [](FilterTestHost& h) { h.descriptorSuite.Make = nullptr; }, 10},
        sMissingProcCase{"DescriptorPutString", [](FilterTestHost& h) { h.descriptorSuite.PutString = nullptr; }, 11},
        sMissingProcCase{"DescriptorHasKey", [](FilterTestHost& h) { h.descriptorSuite.HasKey = nullptr; }, 12},
        sMissingProcCase{"DescriptorGetStringLength",
                         [](FilterTestHost& h) { h.descriptorSuite.GetStringLength = nullptr; }, 13},
        sMissingProcCase{"DescriptorGetString", [](FilterTestHost& h) { h.descriptorSuite.GetString = nullptr; }, 14},
        sMissingProcCase{"DescriptorGetEnumerated",
                         [](FilterTestHost& h) { h.descriptorSuite.GetEnumerated = nullptr; }, 15},
        sMissingProcCase{"DescriptorGetZString", [](FilterTestHost& h) { h.descriptorSuite.GetZString = nullptr; }, 16},
        sMissingProcCase{"ReferencePutIndex", [](FilterTestHost& h) { h.referenceSuite.PutIndex = nullptr; }, 20},
        sMissingProcCase{"ControlGet", [](FilterTestHost& h) { h.controlSuite.Get = nullptr; }, 21},
        sMissingProcCase{"ControlPlay", [](FilterTestHost& h) { h.controlSuite.Play = nullptr; }, 22},
        sMissingProcCase{"ControlStringIDToTypeID",
                         [](FilterTestHost& h) { h.controlSuite.StringIDToTypeID = nullptr; }, 24},
        sMissingProcCase{"ControlSuspendHistory", [](FilterTestHost& h) { h.controlSuite.SuspendHistory = nullptr; },
                         25}),
    [](const auto& info) { return std::string(info.param.name); });

// A stub of the action descriptor suite ends the plug-in process after its lines in the bridge
// log; the host's call fails and nothing is left behind.
TEST_F(FilterHost, AStubOfTheActionSuitesEndsThePluginProcess)
{
    installPlugin("glue-stub", ORVEX_GLUE_PEER);
    FilterTestHost host(64, 48, 8);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    EXPECT_EQ(host.call(filterSelectorStart), filterBadParameters);
    EXPECT_NE(host.data, 99);
    const QByteArray log = env.log();
    EXPECT_TRUE(log.contains("GlueActionDescriptor.cpp,")) << log.constData();
    EXPECT_TRUE(log.contains(": Orvex::Glue::glueGetType - NOT IMPLEMENTED!!!\n"));
    EXPECT_TRUE(log.contains(", Orvex::Glue::glueGetType: false\n"));
    EXPECT_TRUE(log.contains("[S]: ASSERTION FAILED: "));
}

// The descriptor procs of the local record: the host's parameters read through the read table
// (the host's "true" as a Boolean, a long text cut to 255 for the counted string), a second pass
// without asking the host again, and a write pass whose list becomes the host's new descriptor.
TEST_F(FilterHost, TheGluesDescriptorProcsReadAndWriteTheHostsDescriptor)
{
    installPlugin("glue-descriptor", ORVEX_GLUE_PEER);
    FilterTestHost host(64, 48, 8);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    const PIDescriptorHandle original = host.makeDescriptor({
        entry(fourCC('A', 'm', 'n', 't'), fourCC('l', 'o', 'n', 'g'), -42),
        entry(fourCC('R', 'a', 'd', 's'), fourCC('d', 'o', 'u', 'b'), 0, 1.25),
        entry(fourCC('L', 'o', 'c', 'k'), fourCC('b', 'o', 'o', 'l'), 1),
        entry(fourCC('M', 'o', 'd', 'e'), fourCC('e', 'n', 'u', 'm'), int32_t(fourCC('N', 'r', 'm', 'l'))),
        entry(fourCC('N', 'a', 'm', 'e'), fourCC('T', 'E', 'X', 'T'), 0, 0, std::string(300, 'q')),
    });
    host.enableDescriptorParameters(original);
    const int handlesBefore = host.handlesAlive;
    EXPECT_EQ(host.call(filterSelectorStart), noErr) << env.log().toStdString();
    EXPECT_EQ(host.data, 1) << "the peer's step that failed";
    const PIDescriptorHandle now = host.descriptorParameters.descriptor;
    EXPECT_NE(now, original);
    ASSERT_EQ(host.descriptors.count(now), 1u);
    bridgetest::sDescriptorEntry mode = entry(fourCC('M', 'o', 'd', 'e'), fourCC('e', 'n', 'u', 'm'),
                                              int32_t(fourCC('D', 's', 'l', 'v')));
    mode.enumType = fourCC('M', 'd', 'T', 'y');
    const std::vector<bridgetest::sDescriptorEntry> expected{
        entry(fourCC('A', 'm', 'n', 't'), fourCC('l', 'o', 'n', 'g'), 7),
        entry(fourCC('R', 'a', 'd', 's'), fourCC('d', 'o', 'u', 'b'), 0, 2.5),
        entry(fourCC('L', 'o', 'c', 'k'), fourCC('b', 'o', 'o', 'l'), 1),
        mode,
        entry(fourCC('T', 'e', 'x', 't'), fourCC('T', 'E', 'X', 'T'), -1, 0, "texts"),
        entry(fourCC('S', 'h', 'r', 't'), fourCC('T', 'E', 'X', 'T'), -1, 0, "abc"),
        entry(fourCC('E', 'm', 'p', 't'), fourCC('T', 'E', 'X', 'T'), -1, 0, ""),
    };
    EXPECT_EQ(host.descriptors[now], expected);
    EXPECT_EQ(host.handlesAlive, handlesBefore);
    const QByteArray log = env.log();
    EXPECT_EQ(log.count("read_parameters_from_host : serialized as "), 1) << log.constData();
    EXPECT_TRUE(log.contains("[S]: glueGetKey( 0x44444488 ) -> Amnt, long, 0\n"));
    EXPECT_TRUE(log.contains("[S]: glueDisposePIHandle : skip 0x44000000\n"));
    EXPECT_TRUE(log.contains("[S]: glue descriptorParameters descriptor = 0x44448888 playInfo = 0 recordInfo = 1\n"));
}

// A host descriptor without keys: the read pass ends at its first key, and since the list stays
// empty each open asks the host again.
TEST_F(FilterHost, AnEmptyHostDescriptorGivesEmptyReadPasses)
{
    installPlugin("glue-no-params", ORVEX_GLUE_PEER);
    FilterTestHost host(64, 48, 8);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    host.enableDescriptorParameters(host.makeDescriptor({}));
    EXPECT_EQ(host.call(filterSelectorStart), noErr) << env.log().toStdString();
    EXPECT_EQ(host.data, 1) << "the peer's step that failed";
    EXPECT_EQ(env.log().count("processSelector() : S2M_ReadParameters\n"), 2) << env.log().constData();
}

// An enumeration read from the host carries no enumeration type, so writing it back fails and the
// host keeps its descriptor; nothing is left allocated.
// A plug-in that opened its write descriptor and wrote nothing sends an empty text: the host
// gets an empty descriptor in place of its old one.
TEST_F(FilterHost, AnEmptyParameterTextWritesAnEmptyDescriptor)
{
    installPlugin("host-params-empty");
    FilterTestHost host(64, 48, 8);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    const PIDescriptorHandle original =
        host.makeDescriptor({entry(fourCC('A', 'm', 'n', 't'), fourCC('l', 'o', 'n', 'g'), 3)});
    host.enableDescriptorParameters(original);
    EXPECT_EQ(host.call(filterSelectorParameters), noErr) << env.log().toStdString();
    EXPECT_EQ(host.data, 1) << "the peer's step that failed";
    const PIDescriptorHandle now = host.descriptorParameters.descriptor;
    EXPECT_NE(now, original);
    EXPECT_EQ(host.descriptors.count(original), 0u);
    ASSERT_EQ(host.descriptors.count(now), 1u);
    EXPECT_TRUE(host.descriptors[now].empty());
    EXPECT_EQ(host.call(filterSelectorAbout), noErr);
}

// A parameter text announced with a length no text has (below zero, past the stream limit) is
// no text: the call fails and the host keeps its descriptor, instead of getting an empty one
// in its place.
TEST_F(FilterHost, AParameterTextOfAnImpossibleLengthLeavesTheDescriptor)
{
    for (const char* length : {"-5", "-2147483648", "1073741825"}) {
        SCOPED_TRACE(length);
        installPlugin("host-params-empty");
        ::setenv("ORVEX_PEER_LENGTH", length, 1);
        FilterTestHost host(64, 48, 8);
        ASSERT_TRUE(host.load(kModule)) << host.error();
        const std::vector<bridgetest::sDescriptorEntry> entries{
            entry(fourCC('A', 'm', 'n', 't'), fourCC('l', 'o', 'n', 'g'), 3)};
        const PIDescriptorHandle original = host.makeDescriptor(entries);
        host.enableDescriptorParameters(original);
        EXPECT_EQ(host.call(filterSelectorParameters), filterBadParameters) << env.log().right(3000).toStdString();
        ::unsetenv("ORVEX_PEER_LENGTH");
        EXPECT_EQ(host.descriptorParameters.descriptor, original);
        ASSERT_EQ(host.descriptors.count(original), 1u);
        EXPECT_TRUE(host.descriptors[original] == entries);
        host.unload();
        QFile::remove(m_programs + "/ORVEX/Pentimore/pentimore.plugin");
    }
}

TEST_F(FilterHost, AParameterTextThatCannotBeWrittenLeavesTheDescriptor)
{
    installPlugin("host-params");
    FilterTestHost host(64, 48, 8);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    const PIDescriptorHandle original =
        host.makeDescriptor({entry(fourCC('M', 'o', 'd', 'e'), fourCC('e', 'n', 'u', 'm'), 7)});
    host.enableDescriptorParameters(original);
    const int handlesBefore = host.handlesAlive;
    EXPECT_EQ(host.call(filterSelectorParameters), noErr);
    EXPECT_EQ(host.descriptorParameters.descriptor, original);
    EXPECT_EQ(host.handlesAlive, handlesBefore);
    EXPECT_TRUE(env.log().contains("bpt parsing: ptree_error exception caught"));
    EXPECT_EQ(host.call(filterSelectorAbout), noErr);
}

struct sDepthCase
{
    int bits;
    bool channelPorts;
    bool buffered = false;  // the host's own buffers, output taken at the next call
};

class FilterHostRun : public FilterHost, public ::testing::WithParamInterface<sDepthCase>
{
protected:
    // Prepare and Start on a 64x48 image of the parameter's depth, the data word from 41.
    void run(FilterTestHost& host)
    {
        ASSERT_TRUE(host.load(kModule)) << host.error();
        if (GetParam().channelPorts)
            host.enableChannelPorts();
        host.copiesBuffers = GetParam().buffered;
        host.data = 41;
        EXPECT_EQ(host.call(filterSelectorPrepare), noErr) << env.log().toStdString();
        EXPECT_EQ(host.call(filterSelectorStart), noErr) << env.log().toStdString();
        EXPECT_EQ(host.data, 44);  // Prepare, Start and Finish each came back with the word raised
    }
    // Every byte inside the selection inverted, every other one (row padding too) untouched;
    // the count of bytes inside.
    static size_t checkInvertedSelection(const FilterTestHost& host)
    {
        const int bps = host.bytesPerSample;
        const VRect s = host.selection;
        size_t inside = 0;
        for (int y = 0; y < host.height; ++y)
            for (int x = 0; x < host.rowBytes; ++x) {
                const size_t at = size_t(y) * size_t(host.rowBytes) + size_t(x);
                const int px = x / (3 * bps);
                const bool in =
                    y >= s.top && y < s.bottom && px >= s.left && px < s.right && x < host.width * 3 * bps;
                inside += in;
                EXPECT_EQ(host.image[at], in ? uint8_t(~host.before[at]) : host.before[at]) << "x " << x << " y " << y;
                if (::testing::Test::HasFailure())
                    return inside;
            }
        return inside;
    }
};

// The selection's pixels travel to the plug-in and back through advanceState; the rest of the
// document, row padding included, is not touched.
TEST_P(FilterHostRun, PixelsOutsideTheSelectionComeBackByteForByte)
{
    installPlugin("host-invert");
    FilterTestHost host(64, 48, GetParam().bits);
    run(host);
    const int bps = host.bytesPerSample;
    const VRect s = host.selection;
    const size_t inside = checkInvertedSelection(host);
    EXPECT_EQ(inside, size_t(s.right - s.left) * size_t(s.bottom - s.top) * 3 * size_t(bps));
    if (GetParam().channelPorts) {
        EXPECT_EQ(host.portReads, 3);  // one call per plane each way
        EXPECT_EQ(host.portWrites, 3);
        EXPECT_EQ(host.advanceCalls, 0);
    } else {
        EXPECT_EQ(host.advanceCalls, 2);
    }
    EXPECT_EQ(host.record.inRect.right, 0);
    EXPECT_EQ(host.record.outRect.right, 0);
    EXPECT_EQ(host.record.maskRect.right, 0);
    const auto m = marks(m_mark);
    ASSERT_EQ(m.size(), 3u);  // Prepare, Start, Finish: one plug-in process
    EXPECT_EQ(m[0].first, m[2].first);
    EXPECT_EQ(m[1].second, 8);
    EXPECT_EQ(m[2].second, 10);
}

// The same run with the plug-in side's own glue: a plug-in that walks 16x16 tiles through
// advanceState. The whole 64x48 image fits one pad block, so each buffer is fetched once and the
// output goes back once, when the entry returns.
TEST_P(FilterHostRun, TilesThroughTheGlueComeBackInOneFetchAndOneStore)
{
    installPlugin("glue-invert", ORVEX_GLUE_PEER);
    FilterTestHost host(64, 48, GetParam().bits);
    run(host);
    checkInvertedSelection(host);
    EXPECT_EQ(host.record.inRect.right, 0);
    EXPECT_EQ(host.record.outRect.right, 0);
    const QByteArray log = env.log();
    EXPECT_EQ(log.count("[S]: Orvex::Glue::loadRectData( 0 )"), 1) << log.constData();
    EXPECT_EQ(log.count("[S]: Orvex::Glue::loadRectData( 1 )"), 1);
    EXPECT_EQ(log.count("[S]: Orvex::Glue::saveOutRectData()"), 1);
    EXPECT_TRUE(log.contains("[S]: Orvex::Glue::loadRectData( 0 ) : [7,5,64,48] [0:2]\n"));
}

// The real plug-in program: the editor's window reads the host image and its selection, the test
// user runs the retouch (Ctrl+R) and applies (Ctrl+S) or closes without applying.
class EditorRun : public FilterHost, public ::testing::WithParamInterface<int>
{
protected:
    void startEditor(FilterTestHost& host, const char* actions, int16_t expected)
    {
        installPlugin("", ORVEX_PENTIMORE_PLUGIN);
        ::setenv("ORVEX_TEST_UI_ACTIONS", actions, 1);
        ::setenv("ORVEX_LOG_RULES", "default=debug", 1);
        ASSERT_TRUE(host.load(kModule)) << host.error();
        EXPECT_EQ(host.call(filterSelectorPrepare), noErr) << env.log().toStdString();
        EXPECT_EQ(host.call(filterSelectorStart), expected) << env.log().right(4000).toStdString();
        ::unsetenv("ORVEX_TEST_UI_ACTIONS");
    }
    // What a sample of the host reads back as when the editor did not touch it: the host's 16-bit
    // range ends at 32768, above it a sample is read as 32768.
    static uint32_t unchanged(const FilterTestHost& host, size_t sampleAt)
    {
        if (host.bytesPerSample == 1)
            return host.before[sampleAt];
        uint16_t v;
        std::memcpy(&v, host.before.data() + sampleAt, 2);
        return std::min<uint32_t>(v, 32768);
    }
    // Smooth ramps with a white spot inside the selection: what a retouch takes away.
    static void paintSpotOnGradient(FilterTestHost& host)
    {
        const int bps = host.bytesPerSample;
        const VRect s = host.selection;
        for (int y = 0; y < host.height; ++y)
            for (int x = 0; x < host.width; ++x)
                for (int c = 0; c < 3; ++c) {
                    const bool spot = y >= s.top + 3 && y < s.bottom - 3 && x >= s.left + 4 && x < s.right - 4;
                    const int v = spot ? 255 : c == 0 ? 20 + x * 180 / host.width : c == 1 ? 20 + y * 180 / host.height : 120;
                    const size_t at = size_t(y) * size_t(host.rowBytes) + (size_t(x) * 3 + size_t(c)) * size_t(bps);
                    if (bps == 1) {
                        host.image[at] = uint8_t(v);
                    } else {
                        const uint16_t w = uint16_t(v * 128);
                        std::memcpy(host.image.data() + at, &w, 2);
                    }
                }
        host.before = host.image;
    }
    // The spot image after a run that the test user does with the actions, through a host that
    // hands out its memory or buffers of its own; the first run of a test installs the editor.
    std::vector<uint8_t> spotRunResult(const char* actions, bool first, bool copiesBuffers)
    {
        FilterTestHost host(256, 192, GetParam());
        host.select(VRect{80, 100, 112, 150});
        paintSpotOnGradient(host);
        host.copiesBuffers = copiesBuffers;
        if (first) {
            startEditor(host, actions, noErr);
        } else {
            ::setenv("ORVEX_TEST_UI_ACTIONS", actions, 1);
            EXPECT_TRUE(host.load(kModule)) << host.error();
            EXPECT_EQ(host.call(filterSelectorPrepare), noErr);
            EXPECT_EQ(host.call(filterSelectorStart), noErr) << env.log().right(4000).toStdString();
            ::unsetenv("ORVEX_TEST_UI_ACTIONS");
        }
        m_commits = host.commits;
        EXPECT_NE(host.image, host.before) << actions << ": nothing came back";
        return host.image;
    }
    int m_commits = 0;
    static uint32_t now(const FilterTestHost& host, size_t sampleAt)
    {
        if (host.bytesPerSample == 1)
            return host.image[sampleAt];
        uint16_t v;
        std::memcpy(&v, host.image.data() + sampleAt, 2);
        return v;
    }
};

// The retouch rebuilds the selection; its seams may reach a few pixels past the edge, as a host's
// own selection would clip. Everything further out comes back bit for bit.
TEST_P(EditorRun, TheRetouchChangesTheSelectionAndLeavesEveryOtherSample)
{
    FilterTestHost host(256, 192, GetParam());
    // a small selection leaves the retouch enough of the image to draw from
    host.select(VRect{80, 100, 112, 150});
    paintSpotOnGradient(host);
    startEditor(host, "run,apply", noErr);
    constexpr int kSeamReach = 8;
    const int bps = host.bytesPerSample;
    const VRect s = host.selection;
    size_t spotLeft = 0;
    int wrongOutside = 0;
    for (int y = 0; y < host.height; ++y) {
        for (int x = 0; x < host.width; ++x)
            for (int c = 0; c < 3; ++c) {
                const size_t at = size_t(y) * size_t(host.rowBytes) + (size_t(x) * 3 + size_t(c)) * size_t(bps);
                const bool near = y >= s.top - kSeamReach && y < s.bottom + kSeamReach &&
                                  x >= s.left - kSeamReach && x < s.right + kSeamReach;
                const bool spot = y >= s.top + 3 && y < s.bottom - 3 && x >= s.left + 4 && x < s.right - 4;
                if (spot)
                    spotLeft += now(host, at) == unchanged(host, at);
                else if (!near && now(host, at) != unchanged(host, at) && wrongOutside++ < 5)
                    ADD_FAILURE() << "x " << x << " y " << y << " plane " << c << ": " << now(host, at) << " for "
                                  << unchanged(host, at);
            }
        for (int x = host.width * 3 * bps; x < host.rowBytes; ++x)
            EXPECT_EQ(host.image[size_t(y) * size_t(host.rowBytes) + size_t(x)], 0xEE) << "row padding";
    }
    EXPECT_EQ(wrongOutside, 0);
    // the white spot is gone: hardly a sample of it is left as it was
    EXPECT_LT(spotLeft, size_t(s.right - s.left - 8) * size_t(s.bottom - s.top - 6) * 3 / 20);
    EXPECT_EQ(host.record.inRect.right, 0);
    EXPECT_EQ(host.record.outRect.right, 0);
    EXPECT_EQ(host.record.maskRect.right, 0);
}

TEST_P(EditorRun, ClosingWithoutApplyingReturnsTheImageUnchanged)
{
    FilterTestHost host(256, 192, GetParam());
    host.select(VRect{80, 100, 112, 150});
    paintSpotOnGradient(host);
    startEditor(host, "run,cancel", userCanceledErr);
    EXPECT_EQ(host.image, host.before);
}

// A host with buffers of its own and output taken at its next call gets, sample for sample, the
// retouch that a host handing out its image memory gets.
TEST_P(EditorRun, ABufferingHostGetsWhatAHostGivingItsMemoryGets)
{
    const std::vector<uint8_t> direct = spotRunResult("run,apply", true, false);
    EXPECT_EQ(m_commits, 0);
    const std::vector<uint8_t> buffered = spotRunResult("run,apply", false, true);
    EXPECT_GT(m_commits, 0);
    EXPECT_TRUE(direct == buffered);
}

// The user closes the window after a run and answers the editor's own question with Apply: the
// host gets the run's result as from the Apply command.
TEST_P(EditorRun, ClosingAfterARunAndApplyingGivesWhatApplyGives)
{
    ::setenv("ORVEX_LOG_RULES", "default=warning", 1);  // the test user's answers
    const std::vector<uint8_t> applied = spotRunResult("run,apply", true, false);
    const std::vector<uint8_t> closed = spotRunResult("run,close", false, false);
    ::unsetenv("ORVEX_LOG_RULES");
    EXPECT_TRUE(applied == closed);
    QFile f(env.documents() + "/ORVEX/Orvex.log");
    const QByteArray log = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    EXPECT_TRUE(log.contains("answers \"Do you want to apply the changes?\" with \"&Apply\" titled \"Attention\""))
        << log.right(3000).constData();
}

// The user closes the window while the run is still at work and does not apply: the run ends
// with the window, and the host gets its image untouched and the cancelled code.
TEST_P(EditorRun, ClosingWhileTheRunIsAtWorkLeavesTheImage)
{
    FilterTestHost host(2048, 1536, GetParam());
    host.select(VRect{500, 600, 900, 1100});
    startEditor(host, "run-and-cancel", userCanceledErr);
    EXPECT_TRUE(host.image == host.before);
    EXPECT_EQ(host.record.outRect.right, 0);
}

INSTANTIATE_TEST_SUITE_P(Depths, EditorRun, ::testing::Values(8, 16),
                         [](const auto& info) { return "Bits" + std::to_string(info.param); });

// What the plug-in's user reads: the window's title names the host's document by its file name,
// and the box that says the host's image could not be read carries the product's name as its
// title. The test user writes both to the editor's log.
struct sWindowTextCase
{
    const char* name;
    bridgetest::sImageShape shape;
    const char* hostTitle;  // the host's document title property, none when empty
    const char* actions;    // the test user's, ending with closing the window
    const char* logged;
    bool handleProcs = true;  // without them the title would come in a handle nobody can give back
};

class EditorTexts : public FilterHost, public ::testing::WithParamInterface<sWindowTextCase>
{
};

TEST_P(EditorTexts, NameTheHostsDocumentAndTheProduct)
{
    const sWindowTextCase& c = GetParam();
    installPlugin("", ORVEX_PENTIMORE_PLUGIN);
    FilterTestHost host(c.shape);
    const int w = c.shape.width, h = c.shape.height;
    host.select(VRect{h / 4, w / 4, h / 2, std::min(w / 2, w / 4 + 40)});
    host.title = c.hostTitle;
    if (!c.handleProcs)
        host.record.handleProcs = nullptr;
    ::setenv("ORVEX_TEST_UI_ACTIONS", c.actions, 1);
    ::setenv("ORVEX_LOG_RULES", "default=warning", 1);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    EXPECT_EQ(host.call(filterSelectorPrepare), noErr);
    EXPECT_EQ(host.call(filterSelectorStart), userCanceledErr) << env.log().right(4000).toStdString();
    ::unsetenv("ORVEX_TEST_UI_ACTIONS");
    ::unsetenv("ORVEX_LOG_RULES");
    EXPECT_TRUE(host.image == host.before);
    EXPECT_EQ(host.handlesAlive, 0);
    QFile f(env.documents() + "/ORVEX/Orvex.log");
    const QByteArray log = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    EXPECT_TRUE(log.contains(c.logged)) << log.right(3000).constData();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EditorTexts,
    ::testing::Values(
        sWindowTextCase{"TitledDocument", bridgetest::sImageShape{256, 192, 8, plugInModeRGBColor, 3},
                        "/home/ann/Pictures/harbour at dusk.tif", "title,cancel",
                        "the window is titled \"Orvex Pentimore AI v.13.0 - harbour at dusk.tif (RGB/8, 256x192)\""},
        sWindowTextCase{"TitledGreyDocument", bridgetest::sImageShape{96, 64, 8, plugInModeGrayScale, 1},
                        "scan.png", "title,cancel",
                        "the window is titled \"Orvex Pentimore AI v.13.0 - scan.png (Gray/8, 96x64)\""},
        sWindowTextCase{"UntitledDocument", bridgetest::sImageShape{64, 48, 16, plugInModeRGB48, 3}, "",
                        "title,cancel", "the window is titled \"Orvex Pentimore AI v.13.0 -  (RGB/16, 64x48)\""},
        // a title the host could only give in a handle is not asked for
        sWindowTextCase{"TitleWithoutHandleProcs", bridgetest::sImageShape{96, 64, 8, plugInModeRGBColor, 3},
                        "/home/ann/Pictures/harbour at dusk.tif", "title,cancel",
                        "the window is titled \"Orvex Pentimore AI v.13.0 -  (RGB/8, 96x64)\"", false},
        sWindowTextCase{"UnreadableImage", bridgetest::sImageShape{96, 64, 8, plugInModeIndexedColor, 1},
                        "indexed.gif", "cancel",
                        "answers \"Error loading image data from host application\" with \"OK\" titled "
                        "\"Pentimore AI\""}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Depths, FilterHostRun,
                         ::testing::Values(sDepthCase{8, false}, sDepthCase{16, false}, sDepthCase{8, true},
                                           sDepthCase{16, true}),
                         [](const auto& info) {
                             return "Bits" + std::to_string(info.param.bits) +
                                    (info.param.channelPorts ? "ChannelPorts" : "AdvanceState");
                         });
INSTANTIATE_TEST_SUITE_P(BufferingHost, FilterHostRun,
                         ::testing::Values(sDepthCase{8, false, true}, sDepthCase{16, false, true}),
                         [](const auto& info) { return "Bits" + std::to_string(info.param.bits); });

// ---- The suite requests of the plug-in process against the host's suites.

constexpr const char* kDescSuite = "df135115-c769-11d0-8079-00c04fd7ec47";

// Acquire counts: the host is asked once however often the plug-in acquires, told once on the last
// release; a suite never acquired is not released at the host; a refused suite keeps no count and
// the host's 32-bit result reaches the plug-in whole.
TEST_F(FilterHost, SuitesAreAcquiredOnceAndReleasedOnTheLastRelease)
{
    installPlugin("host-suites");
    FilterTestHost host(64, 48, 8);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    host.refusedSuites["Refused Suite"] = int32_t(fourCC('n', 'o', 'p', 'e'));
    EXPECT_EQ(host.call(filterSelectorParameters), noErr) << env.log().toStdString();
    EXPECT_EQ(host.data, 1) << "the peer's step that failed";
    struct Case
    {
        std::string name;
        int acquires, releases;
    };
    for (const Case& c : {Case{kDescSuite, 1, 1}, Case{"AS ZString Suite", 0, 0}, Case{"Refused Suite", 2, 0},
                          Case{std::string(256, 'L'), 1, 0}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(host.suiteCalls[c.name].acquires, c.acquires);
        EXPECT_EQ(host.suiteCalls[c.name].releases, c.releases);
    }
    const QByteArray log = env.log();
    EXPECT_EQ(log.count("S2M_AcquireOrReleaseSuite: Acquire result = nope\n"), 2) << log.constData();
    EXPECT_EQ(log.count("S2M_AcquireOrReleaseSuite: Acquire result = !sui\n"), 1);
    EXPECT_EQ(log.count("processSelector() : S2M_AcquireOrReleaseSuite\n"), 8);
    EXPECT_EQ(host.call(filterSelectorAbout), noErr);
}

// Every descriptor request against the host's store: what the plug-in put is in the host's
// descriptor, what it got back matched (checked by the peer), bad lengths are refused before any
// stream, and descriptor values above 32 bits pass whole with the data-loss line.
TEST_F(FilterHost, DescriptorRequestsReachTheHostsDescriptorSuite)
{
    installPlugin("host-descriptor");
    FilterTestHost host(64, 48, 8);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    EXPECT_EQ(host.call(filterSelectorParameters), noErr) << env.log().toStdString();
    EXPECT_EQ(host.data, 1) << "the peer's step that failed";
    ASSERT_EQ(host.actionDescriptors.size(), 1u) << "the second descriptor was freed";
    const uint64_t d = host.actionDescriptors.begin()->first;
    EXPECT_EQ(d, 0x100000010ull);
    expectPutEntries(host.actionDescriptors.begin()->second);
    const QByteArray log = env.log();
    for (const char* line :
         {"PutInteger key:1097690740 (416D6E74) value:-42 (FFFFFFD6)\n", "PutBoolean key:1282368363 (4C6F636B) value:1\n",
          "received string: hello (length: 5)\n", "received string:  (length: 0)\n",
          "rpc2h, handle 00000001:00000010 - data loss\n", "processSelector() : S2M_ActionDescriptorProcs_GetString\n"})
        EXPECT_TRUE(log.contains(line)) << line << log.constData();
    EXPECT_EQ(host.call(filterSelectorAbout), noErr);
}

// References, play (its failure's message text logged), get, a string id streamed in, the
// suspend-history callback with a request served inside it, the plug-in's name and a ZString.
TEST_F(FilterHost, ReferenceControlAndStringRequestsReachTheHost)
{
    installPlugin("host-actions");
    FilterTestHost host(64, 48, 8);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    EXPECT_EQ(host.call(filterSelectorParameters), noErr) << env.log().toStdString();
    EXPECT_EQ(host.data, 1) << "the peer's step that failed";
    const std::string mk = std::to_string(fourCC('M', 'k', ' ', ' '));
    EXPECT_EQ(host.referencePuts, (std::vector<std::string>{"index 11 3", "property 11 22", "enum 11 33 44"}));
    EXPECT_TRUE(host.references.empty()) << "the reference was freed";
    ASSERT_EQ(host.played.size(), 2u);
    EXPECT_EQ(host.played[0].substr(0, mk.size() + 1), mk + " ");
    EXPECT_EQ(host.played[0].substr(host.played[0].size() - 2), " 3");
    EXPECT_EQ(host.stringIDs, (std::vector<std::string>{"layerName"}));
    EXPECT_EQ(host.suspendCallbacks, 1);
    EXPECT_EQ(host.suspendCallbackResult, 7) << "the plug-in's callback result reaches the host";
    EXPECT_EQ(host.suspendName, 0x7A005555u);
    EXPECT_GT(host.suspendDocument, 0xFFFFFFFFull);
    EXPECT_EQ(host.releasedZStrings, (std::vector<uint64_t>{0x7A00BEEF}));
    const QByteArray log = env.log();
    for (const char* line : {"S2M_ActionControlProcs_Play - Error: the host says no\n",
                             "S2M_ActionReferenceProcs_PutEnumerated: [in] ref:0x",
                             "desiredClass:11 type:0 value:44 [out] err:",
                             "S2M_UIHooksSuite_GetPluginName: [in] pluginRef: ", "Dummy_SuspendHistory. Parameter: ",
                             "processSelector() : S2M_ActionControlProcs_SuspendHistoryCallbackReturn\n"})
        EXPECT_TRUE(log.contains(line)) << line << log.constData();
    EXPECT_FALSE(log.contains("S2M_ActionControlProcs_SuspendHistory: result ="));
    // The progress report inside the plug-in's callback is served by the nested loop.
    const int inside = log.indexOf("Dummy_SuspendHistory. Parameter: ");
    const int progress = log.indexOf("processSelector() : S2M_Progress\n", inside);
    const int back = log.indexOf("processSelector() : S2M_ActionControlProcs_SuspendHistoryCallbackReturn\n", inside);
    EXPECT_TRUE(inside >= 0 && progress > inside && back > progress) << log.constData();
    EXPECT_EQ(host.call(filterSelectorAbout), noErr);
}

// A failure of the nested service inside the host's SuspendHistory does not unwind through the
// host: the host's call returns (the callback answers -1) and then the selector fails.
TEST_F(FilterHost, AFailureInsideSuspendHistoryEndsTheSelectorAfterTheHostReturns)
{
    installPlugin("host-suspend-fault");
    FilterTestHost host(64, 48, 8);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    EXPECT_EQ(host.call(filterSelectorParameters), filterBadParameters);
    EXPECT_EQ(host.suspendCallbacks, 1);
    EXPECT_EQ(host.suspendCallbackResult, -1);
    EXPECT_EQ(host.suspendDocument, 0x1234u);
    EXPECT_TRUE(env.log().contains("***Fatal error*** GetSuite: 'df135115-c769-11d0-8079-00c04fd7ec47' version:2"))
        << env.log().toStdString();
}

// A request whose suite was never acquired, or the plug-in-not-running code, ends the selector
// with the call's failure and leaves nothing behind.
struct sEndCase
{
    const char* name;
    int code;
    const char* line;
};

void PrintTo(const sEndCase& c, std::ostream* os)
{
    *os << c.name;
}

class FilterHostEnd : public FilterHost, public ::testing::WithParamInterface<sEndCase>
{
};

TEST_P(FilterHostEnd, EndsTheSelector)
{
    installPlugin("host-nosuite");
    ::setenv("ORVEX_PEER_REQUEST", std::to_string(GetParam().code).c_str(), 1);
    FilterTestHost host(64, 48, 8);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    EXPECT_EQ(host.call(filterSelectorParameters), filterBadParameters);
    EXPECT_TRUE(env.log().contains(GetParam().line)) << env.log().toStdString();
    EXPECT_EQ(host.image, host.before);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, FilterHostEnd,
    ::testing::Values(
        sEndCase{"DescriptorMake", 290,
                 "***Fatal error*** GetSuite: 'df135115-c769-11d0-8079-00c04fd7ec47' version:2 - not acquired\n"},
        sEndCase{"DescriptorGetString", 300,
                 "***Fatal error*** GetSuite: 'df135115-c769-11d0-8079-00c04fd7ec47' version:2 - not acquired\n"},
        sEndCase{"ReferenceMake", 306,
                 "***Fatal error*** GetSuite: 'df135117-c769-11d0-8079-00c04fd7ec47' version:2 - not acquired\n"},
        sEndCase{"ControlPlay", 311,
                 "***Fatal error*** GetSuite: 'bc1e4d70-f953-11d0-8d9f-00c04fd5f7ee' version:2 - not acquired\n"},
        sEndCase{"ZStringRelease", 305, "***Fatal error*** GetSuite: 'AS ZString Suite' version:1 - not acquired\n"},
        sEndCase{"UIHooksName", 304,
                 "***Fatal error*** GetSuite: 'Photoshop UIHooks Suite for Plug-ins' version:1 - not acquired\n"},
        sEndCase{"PluginNotRunning", 316, "Internal error. Plugin is not running anymore"},
        sEndCase{"UnusedCode", 280, "Orvex::Thunk::processSelector(): Unexpected message ID = 280"}),
    [](const auto& info) { return std::string(info.param.name); });

// A plug-in process that leaves a pair of requests half done (a progress report where the
// second request of a string's pair was due, a return from the selector inside the host's
// suspend-history callback) fails the call with the system's box; the host's process goes on.
struct sOutOfStepCase
{
    const char* name;
    const char* step;  // as ORVEX_PEER_STEP
    const char* box;
};

void PrintTo(const sOutOfStepCase& c, std::ostream* os)
{
    *os << c.name;
}

class PluginOutOfStep : public FilterHost, public ::testing::WithParamInterface<sOutOfStepCase>
{
};

TEST_P(PluginOutOfStep, FailsTheCallWithoutEndingTheHost)
{
    installPlugin("host-out-of-step");
    ::setenv("ORVEX_PEER_STEP", GetParam().step, 1);
    FilterTestHost host(64, 48, 8);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    EXPECT_EQ(host.call(filterSelectorParameters), filterBadParameters);
    ::unsetenv("ORVEX_PEER_STEP");
    EXPECT_TRUE(env.log().contains(GetParam().box)) << env.log().right(3000).toStdString();
    EXPECT_EQ(host.call(filterSelectorParameters), filterBadParameters);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PluginOutOfStep,
    ::testing::Values(sOutOfStepCase{"AProgressReportInAStringsPair", "getstring",
                                     "S2M_ActionDescriptorProcs_GetString: message 261 where the string was due"},
                      sOutOfStepCase{"AReturnInsideSuspendHistory", "suspend",
                                     "SuspendHistory: message 259 where the callback's return was due"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- A host that dies while the real plug-in program shows its About box or its window.

// The wait status of a child that ended by itself, or -1 after a minute (it is killed then).
int endOfChild(pid_t pid)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
}

struct sDeathCase
{
    const char* name;
    int16_t selector;
    int signal;
    const char* shown;  // the plug-in's trace once it is in its box or window
};

class HostDeath : public FilterHost, public ::testing::WithParamInterface<sDeathCase>
{
protected:
    // The host runs in a process of its own that the test kills; the plug-in it starts becomes
    // this process's child once the host is gone, so its end can be waited for.
    pid_t startHost(const sDeathCase& c)
    {
        installPlugin("", ORVEX_PENTIMORE_PLUGIN);
        ::setenv("ORVEX_LOG_RULES", "default=debug", 1);
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        m_namesBeforeHost = allPadNames();
        const pid_t pid = ::fork();
        if (pid == 0) {
            FilterTestHost host(64, 48, 8);
            if (!host.load(kModule))
                ::_exit(2);
            if (c.selector == filterSelectorStart && host.call(filterSelectorPrepare) != noErr)
                ::_exit(3);
            host.call(c.selector);
            ::_exit(4);  // the user never answers: not reached
        }
        return pid;
    }
    QByteArray editorLog() const
    {
        QFile f(env.documents() + "/ORVEX/Orvex.log");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The plug-in's pid once its trace says it shows what the case asks for; 0 when the host
    // ended first or nothing came within a minute.
    pid_t waitForPlugin(pid_t host, const char* shown)
    {
        const QRegularExpression childPid("\\[S\\]: \\*\\*\\* Child pid = (\\d+)\n");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(host, &status, WNOHANG) == host)
                return 0;
            const QRegularExpressionMatch m = childPid.match(QString::fromLatin1(env.log()));
            if (m.hasMatch() && editorLog().contains(shown))
                return pid_t(m.captured(1).toInt());
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return 0;
    }
    static int endOf(pid_t pid) { return endOfChild(pid); }
    // The pad and semaphore names the host left: its semaphores as well as its pad.
    QStringList namesOf(pid_t pid) const { return namesOfAddedSince(pid, m_namesBeforeHost); }
    static QList<QByteArray> commandLine(pid_t pid)
    {
        QFile f(QString("/proc/%1/cmdline").arg(pid));
        return f.open(QIODevice::ReadOnly) ? f.readAll().split('\0') : QList<QByteArray>();
    }
    QStringList m_namesBeforeHost;
};

TEST_P(HostDeath, ThePluginEndsAndNoNameOutlivesBothProcesses)
{
    const sDeathCase& c = GetParam();
    const pid_t host = startHost(c);
    ASSERT_GT(host, 0);
    const pid_t plugin = waitForPlugin(host, c.shown);
    if (plugin <= 0) {
        ::kill(host, SIGKILL);
        ::waitpid(host, nullptr, 0);
        FAIL() << "the plug-in never showed \"" << c.shown << "\"\n" << env.log().right(3000).constData();
    }
    // ps and pgrep -f name the program; the host's options follow it
    const QList<QByteArray> args = commandLine(plugin);
    ASSERT_GE(args.size(), 3);
    EXPECT_TRUE(args[0].endsWith("/ORVEX/Pentimore/pentimore.plugin")) << args[0].constData();
    EXPECT_TRUE(args[1].startsWith("--master-link=ORVEX_RPC_")) << args[1].constData();
    EXPECT_TRUE(args[2].startsWith("--master-pid=")) << args[2].constData();

    ::kill(host, c.signal);
    int status = 0;
    ASSERT_EQ(::waitpid(host, &status, 0), host);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal);
    const int end = endOf(plugin);
    EXPECT_TRUE(end != -1 && WIFEXITED(end) && WEXITSTATUS(end) == 1) << "wait status " << end;
    EXPECT_TRUE(env.log().contains("[S]: ### Slave: host is not running anymore\n"));
    const QStringList left = namesOf(host);
    EXPECT_EQ(left.join(' ').toStdString(), "");
    for (const QString& n : left)
        QFile::remove("/dev/shm/" + n);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostDeath,
    ::testing::Values(sDeathCase{"KillDuringAbout", filterSelectorAbout, SIGKILL, "EP A"},
                      sDeathCase{"TermDuringAbout", filterSelectorAbout, SIGTERM, "EP A"},
                      sDeathCase{"KillWithTheWindowOpen", filterSelectorStart, SIGKILL, "UI9.1"},
                      sDeathCase{"TermWithTheWindowOpen", filterSelectorStart, SIGTERM, "UI9.1"}),
    [](const auto& info) { return std::string(info.param.name); });

// The handshake names the process the host watches and ends with the run. A plug-in behind a
// wrapper names the process that does the work, and the wrapper is reaped at the end; a
// plug-in naming a process the host never started (the host itself, init, another program of
// the user's) is watched and ended as the host started it: the host lives, a plug-in that dies
// is seen to, and the other program runs on.
struct sReportedPidCase
{
    const char* name;
    const char* reported;  // as ORVEX_PEER_REPORTED_PID; "other": a program the test starts
    const char* scenario;
    bool wrapped;    // the peer behind a shell that does not exec it
    bool inverted;   // the run succeeds and inverts the selection, else it fails
};

void PrintTo(const sReportedPidCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReportedPid : public FilterHost, public ::testing::WithParamInterface<sReportedPidCase>
{
protected:
    void installWrapped()
    {
        const QString folder = m_programs + "/ORVEX/Pentimore";
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile f(folder + "/pentimore.plugin");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("#!/bin/sh\n\"") + ORVEX_PAD_PEER + "\" \"$@\"\n");
        f.close();
        ASSERT_TRUE(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        ::setenv("ORVEX_PEER_SCENARIO", GetParam().scenario, 1);
    }
    // The host in a process of its own: 0 when its call went as the case says and it has no
    // child left unreaped.
    static pid_t startHost(bool inverted)
    {
        const pid_t pid = ::fork();
        if (pid != 0)
            return pid;
        FilterTestHost host(64, 48, 8);
        if (!host.load(kModule))
            ::_exit(2);
        const int16_t result = host.call(filterSelectorStart);
        if (result != (inverted ? noErr : filterBadParameters) || (host.image != host.before) != inverted)
            ::_exit(3);
        errno = 0;
        ::_exit(::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD ? 0 : 4);
    }
};

TEST_P(ReportedPid, TheHostWatchesAndEndsOnlyWhatItStarted)
{
    const sReportedPidCase& c = GetParam();
    if (c.wrapped)
        installWrapped();
    else
        installPlugin(c.scenario);
    pid_t other = 0;
    if (c.reported && std::strcmp(c.reported, "other") == 0) {
        other = ::fork();
        if (other == 0) {
            ::execl("/bin/sleep", "sleep", "300", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::setenv("ORVEX_PEER_REPORTED_PID", std::to_string(other).c_str(), 1);
    } else if (c.reported) {
        ::setenv("ORVEX_PEER_REPORTED_PID", c.reported, 1);
    }
    const pid_t host = startHost(c.inverted);
    const int status = endOfChild(host);
    ::unsetenv("ORVEX_PEER_REPORTED_PID");
    EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "wait status " << status << "\n" << env.log().right(3000).toStdString();
    if (other > 0) {
        EXPECT_EQ(::waitpid(other, nullptr, WNOHANG), 0) << "the other program was ended";
        ::kill(other, SIGKILL);
        ::waitpid(other, nullptr, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReportedPid,
    ::testing::Values(sReportedPidCase{"ItsOwn", nullptr, "host-invert", false, true},
                      sReportedPidCase{"BehindAWrapper", nullptr, "host-invert", true, true},
                      sReportedPidCase{"BehindAWrapperThatDies", nullptr, "host-getstring-vanish", true, false},
                      sReportedPidCase{"TheHost", "host", "host-invert", false, true},
                      sReportedPidCase{"TheHostAndDies", "host", "host-getstring-vanish", false, false},
                      sReportedPidCase{"InitAndDies", "1", "host-getstring-vanish", false, false},
                      sReportedPidCase{"AnotherProgram", "other", "host-invert", false, true},
                      sReportedPidCase{"NoSuchProcess", "2147483646", "host-invert", false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A host that leaves a run open (Parameters or Prepare answered, no Start: its user cancelled the
// host's own dialog) and then unloads the module or exits. The host goes on, or exits normally;
// the module ends nothing at unload, and the plug-in process, watching its host, ends once the
// host is gone, leaving no name behind.
struct sOpenRunCase
{
    const char* name;
    int16_t selector;
    bool exits;  // the host exits with the module loaded, else it unloads it first
};

void PrintTo(const sOpenRunCase& c, std::ostream* os)
{
    *os << c.name;
}

class HostLeavesARunOpen : public FilterHost, public ::testing::WithParamInterface<sOpenRunCase>
{
protected:
    // What the forked host exits with: 0 when all went as it should, else what went wrong.
    enum eHostEnd { kEnded = 0, kNoLoad = 2, kSelectorFailed, kNoPlugin, kPluginEnded, kNextRunFailed };
    [[noreturn]] void hostAndEnd(const sOpenRunCase& c)
    {
        FilterTestHost host(64, 48, 8);
        if (!host.load(kModule))
            ::_exit(kNoLoad);
        if (host.call(c.selector) != noErr)
            ::_exit(kSelectorFailed);
        const pid_t plugin = pluginPidIn(env.log());
        if (!processAlive(plugin))
            ::_exit(kNoPlugin);
        if (!c.exits) {
            host.unload();
            if (::waitpid(plugin, nullptr, WNOHANG) != 0)
                ::_exit(kPluginEnded);
            // loaded again, the module serves a whole run with a plug-in process of its own
            ::setenv("ORVEX_TEST_UI_ACTIONS", "apply", 1);
            if (!host.load(kModule))
                ::_exit(kNoLoad);
            if (host.call(filterSelectorPrepare) != noErr || host.call(filterSelectorStart) != noErr ||
                host.image != host.before)
                ::_exit(kNextRunFailed);
            // The machine the first load kept running went with that module's data: lost by design,
            // so this host ends without a leak check of it.
            ::_exit(kEnded);
        }
        std::exit(kEnded);  // what is left of the module goes with the process
    }
};

TEST_P(HostLeavesARunOpen, TheHostGoesOnAndThePluginEndsWithTheHost)
{
    const sOpenRunCase& c = GetParam();
    installPlugin("", ORVEX_PENTIMORE_PLUGIN);
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);  // the plug-in process its host left behind becomes ours
    const QStringList before = allPadNames();
    std::fflush(nullptr);
    const pid_t host = ::fork();
    ASSERT_GE(host, 0);
    if (host == 0)
        hostAndEnd(c);
    int status = 0;
    ASSERT_EQ(::waitpid(host, &status, 0), host);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kEnded)
        << "wait status " << status << "\n" << env.log().right(3000).constData();
    const pid_t plugin = pluginPidIn(env.log());
    ASSERT_GT(plugin, 0);
    // it ends by itself within about a second of its host's death: a bounded wait
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int end = -1;
    while (::waitpid(plugin, &end, WNOHANG) != plugin && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (processAlive(plugin)) {
        ::kill(plugin, SIGKILL);
        ::waitpid(plugin, nullptr, 0);
        ADD_FAILURE() << "the plug-in process outlived its host";
    }
    EXPECT_TRUE(WIFEXITED(end) && WEXITSTATUS(end) == 1) << "wait status " << end;
    const QStringList left = namesOfAddedSince(host, before);
    EXPECT_EQ(left.join(' ').toStdString(), "");
    for (const QString& n : left)
        QFile::remove("/dev/shm/" + n);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostLeavesARunOpen,
    ::testing::Values(sOpenRunCase{"ParametersThenUnload", filterSelectorParameters, false},
                      sOpenRunCase{"PrepareThenUnload", filterSelectorPrepare, false},
                      sOpenRunCase{"ParametersThenExit", filterSelectorParameters, true},
                      sOpenRunCase{"PrepareThenExit", filterSelectorPrepare, true}),
    [](const auto& info) { return std::string(info.param.name); });


// On a display of its own (ORVEX_E2E_INNER, as tests/app/e2e/own_display.sh runs it): the plug-in's
// window shows the host's image in the image window and the navigator as soon as it is on
// screen, without the pointer moving over it. Saturated pixels are the image's and its
// selection's; the window's own colours are greys and a few blue icons.
class PluginWindowOnScreen : public HostDeath
{
protected:
    static constexpr int kShownPixels = 1000;
    static int saturatedPixels()
    {
        const QString file = QDir::temp().filePath(QString("orvex-screen-%1.ppm").arg(::getpid()));
        const std::string command = "import -window root 'ppm:" + file.toStdString() + "'";
        if (std::system(command.c_str()) != 0)
            return -1;
        QImage screen(file);
        QFile::remove(file);
        screen = screen.convertToFormat(QImage::Format_RGB32);
        int n = 0;
        for (int y = 0; y < screen.height(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(screen.constScanLine(y));
            for (int x = 0; x < screen.width(); ++x) {
                const int r = qRed(row[x]), g = qGreen(row[x]), b = qBlue(row[x]);
                n += std::max({r, g, b}) - std::min({r, g, b}) > 100;
            }
        }
        return n;
    }
};

TEST_F(PluginWindowOnScreen, TheHostsImageShowsBeforeThePointerMoves)
{
    if (!std::getenv("ORVEX_E2E_INNER") || !std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display of its own";
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    const sDeathCase c{"window", filterSelectorStart, SIGKILL, "UI9.1"};
    const pid_t host = startHost(c);
    ASSERT_GT(host, 0);
    const pid_t plugin = waitForPlugin(host, c.shown);
    int seen = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (plugin > 0 && seen < kShownPixels && std::chrono::steady_clock::now() < deadline) {
        seen = saturatedPixels();
        ASSERT_GE(seen, 0) << "import failed";
    }
    ::kill(host, SIGKILL);
    ::waitpid(host, nullptr, 0);
    ASSERT_GT(plugin, 0) << env.log().right(3000).constData();
    EXPECT_GE(seen, kShownPixels) << "the window stays black";
    EXPECT_NE(endOf(plugin), -1);
}

}  // namespace

// ---- Images as hosts keep them: the editor applies without a change, so every sample the host
// gave must come back as it was (a 16-bit host's samples above 32768 as 32768), and nothing
// between the samples (row padding, planes the filter does not own) may change.

namespace {

constexpr const char* kDescriptorSuiteName = "df135115-c769-11d0-8079-00c04fd7ec47";

struct sShapeCase
{
    const char* name;
    bridgetest::sImageShape shape;
};

void PrintTo(const sShapeCase& c, std::ostream* os)
{
    *os << c.name;
}

// What an image as its host keeps it compares with: its samples, and the bytes between them.
class ShapeChecks : public FilterHost
{
protected:
    static std::string sampleText(const uint8_t* s, int bytes)
    {
        if (bytes == 1)
            return std::to_string(*s);
        if (bytes == 2) {
            uint16_t v;
            std::memcpy(&v, s, 2);
            return std::to_string(v);
        }
        float f;
        std::memcpy(&f, s, 4);
        return std::to_string(f);
    }
    static bool sameAsBefore(const FilterTestHost& host, int p, int x, int y)
    {
        const uint8_t* now = const_cast<FilterTestHost&>(host).sample(p, x, y);
        const uint8_t* was = host.sampleBefore(p, x, y);
        if (host.bytesPerSample != 2)
            return std::memcmp(now, was, size_t(host.bytesPerSample)) == 0;
        uint16_t a, b;
        std::memcpy(&a, now, 2);
        std::memcpy(&b, was, 2);
        return a == std::min<uint16_t>(b, 32768);
    }
    // Every byte that is no sample of the planes the filter owns stays as the host wrote it.
    static std::vector<uint8_t> withoutOwnedSamples(const FilterTestHost& host, std::vector<uint8_t> bytes, int owned)
    {
        for (int p = 0; p < owned; ++p)
            for (int y = 0; y < host.height; ++y)
                for (int x = 0; x < host.width; ++x) {
                    const size_t at = size_t(const_cast<FilterTestHost&>(host).sample(p, x, y) - host.image.data());
                    std::fill_n(bytes.begin() + std::ptrdiff_t(at), host.bytesPerSample, 0);
                }
        return bytes;
    }
};

class HostShapes : public ShapeChecks, public ::testing::WithParamInterface<sShapeCase>
{
};

bridgetest::sImageShape withoutDepth(bridgetest::sImageShape shape)
{
    shape.noDepth = true;
    return shape;
}

TEST_P(HostShapes, AnUnchangedImageComesBackAsTheHostGaveIt)
{
    installPlugin("", ORVEX_PENTIMORE_PLUGIN);
    ::setenv("ORVEX_TEST_UI_ACTIONS", "apply", 1);
    ::setenv("ORVEX_LOG_RULES", "default=debug", 1);
    const bridgetest::sImageShape& shape = GetParam().shape;
    FilterTestHost host(shape);
    const std::vector<uint8_t> profile = host.profileBytes();
    ASSERT_EQ(profile.empty(), shape.profile == nullptr);
    const Handle profileHandle = host.record.iCCprofileData;
    host.record.imageHRes = 300 << 16;
    host.record.imageVRes = (150 << 16) + 0x8000;
    ASSERT_TRUE(host.load(kModule)) << host.error();
    EXPECT_EQ(host.call(filterSelectorPrepare), noErr) << env.log().toStdString();
    EXPECT_EQ(host.call(filterSelectorStart), noErr) << env.log().right(4000).toStdString();
    ::unsetenv("ORVEX_TEST_UI_ACTIONS");
    // the host's profile and resolution are its own: read, never written
    EXPECT_EQ(env.log().contains("addToLockedList("), shape.profile != nullptr);
    EXPECT_EQ(host.portReads > 0 && host.portWrites > 0 && host.advanceCalls == 0, shape.channelPorts);
    // the record is packed as hosts lay it out: its fields are compared as copies, never bound
    EXPECT_EQ(Handle(host.record.iCCprofileData), profileHandle);
    EXPECT_EQ(int32_t(host.record.iCCprofileSize), int32_t(profile.size()));
    EXPECT_TRUE(host.profileBytes() == profile);
    EXPECT_EQ(int32_t(host.record.imageHRes), 300 << 16);
    EXPECT_EQ(int32_t(host.record.imageVRes), (150 << 16) + 0x8000);
    const int owned = shape.colourPlanes + (shape.transparency ? 1 : 0);
    int wrong = 0;
    for (int p = 0; p < owned; ++p)
        for (int y = 0; y < host.height; ++y)
            for (int x = 0; x < host.width; ++x)
                if (!sameAsBefore(host, p, x, y) && wrong++ < 5)
                    ADD_FAILURE() << "plane " << p << " x " << x << " y " << y << ": " << sampleText(host.sample(p, x, y), host.bytesPerSample)
                                  << " for " << sampleText(host.sampleBefore(p, x, y), host.bytesPerSample);
    EXPECT_EQ(wrong, 0) << env.log().toStdString();
    EXPECT_TRUE(withoutOwnedSamples(host, host.image, owned) == withoutOwnedSamples(host, host.before, owned));
    for (const auto& suite : host.suiteCalls)
        EXPECT_EQ(suite.second.acquires, suite.second.releases) << suite.first;
    EXPECT_EQ(host.handlesAlive, 0);
}

using bridgetest::sImageShape;
INSTANTIATE_TEST_SUITE_P(
    Cases, HostShapes,
    ::testing::Values(
        sShapeCase{"Grey8", sImageShape{64, 48, 8, plugInModeGrayScale, 1}},
        sShapeCase{"Grey16", sImageShape{64, 48, 16, plugInModeGray16, 1}},
        sShapeCase{"Rgb8WithTransparency", sImageShape{64, 48, 8, plugInModeRGBColor, 3, true}},
        sShapeCase{"Rgb16WithTransparency", sImageShape{64, 48, 16, plugInModeRGB48, 3, true}},
        sShapeCase{"Cmyk8", sImageShape{64, 48, 8, plugInModeCMYKColor, 4}},
        sShapeCase{"Cmyk16", sImageShape{64, 48, 16, plugInModeCMYK64, 4}},
        sShapeCase{"Lab8", sImageShape{64, 48, 8, plugInModeLabColor, 3}},
        sShapeCase{"Lab16", sImageShape{64, 48, 16, plugInModeLab48, 3}},
        sShapeCase{"Rgb32", sImageShape{64, 48, 32, 16, 3}},
        sShapeCase{"Grey32", sImageShape{64, 48, 32, 17, 1}},
        sShapeCase{"Rgb8ExtraAlphaChannels", sImageShape{64, 48, 8, plugInModeRGBColor, 3, false, 2}},
        sShapeCase{"Rgb8Planar", sImageShape{64, 48, 8, plugInModeRGBColor, 3, false, 0, 13, true}},
        sShapeCase{"Rgb16PlanarWithTransparency", sImageShape{64, 48, 16, plugInModeRGB48, 3, true, 0, 5, true}},
        sShapeCase{"Rgb8NoPadding", sImageShape{64, 48, 8, plugInModeRGBColor, 3, false, 0, 0}},
        sShapeCase{"Rgb8MaskRowsPadded", sImageShape{64, 48, 8, plugInModeRGBColor, 3, false, 0, 3, false, 7}},
        sShapeCase{"OnePixel", sImageShape{1, 1, 8, plugInModeRGBColor, 3}},
        sShapeCase{"OneColumn", sImageShape{1, 77, 8, plugInModeRGBColor, 3}},
        sShapeCase{"OneRow", sImageShape{300, 1, 16, plugInModeRGB48, 3}},
        sShapeCase{"VeryWide", sImageShape{5000, 3, 8, plugInModeRGBColor, 3}},
        sShapeCase{"OneByThirtyThousand", sImageShape{1, 30000, 8, plugInModeRGBColor, 3}},
        sShapeCase{"OneBy65535BigDocument", sImageShape{1, 65535, 8, plugInModeRGBColor, 3, false, 0, 13, false, 0, true}},
        sShapeCase{"65535ByOneBigDocument", sImageShape{65535, 1, 16, plugInModeRGB48, 3, true, 0, 1, false, 0, true}},
        sShapeCase{"OneBy32767", sImageShape{1, 32767, 8, plugInModeGrayScale, 1}},
        sShapeCase{"ThirtyThousandByOne", sImageShape{30000, 1, 16, plugInModeRGB48, 3, false, 0, 1}},
        sShapeCase{"OddSize", sImageShape{67, 131, 8, plugInModeCMYKColor, 4, true}},
        sShapeCase{"Rgb16ChannelPorts", sImageShape{64, 48, 16, plugInModeRGB48, 3, false, 0, 13, false, 0, false, true}},
        sShapeCase{"Rgb8ChannelPortsBigDocument",
                   sImageShape{150, 70, 8, plugInModeRGBColor, 3, false, 0, 3, false, 0, true, true}},
        sShapeCase{"Rgb16BigDocument", sImageShape{64, 48, 16, plugInModeRGB48, 3, false, 0, 13, false, 0, true}},
        sShapeCase{"Lab16TransparencyBigDocument",
                   sImageShape{130, 70, 16, plugInModeLab48, 3, true, 0, 2, false, 3, true}},
        // two to five planes announced, 32-bit samples with transparency and planar, a mask of
        // padded rows under 16-bit samples, and odd sizes no tile of the editor fits
        sShapeCase{"Grey8WithTransparency", sImageShape{64, 48, 8, plugInModeGrayScale, 1, true}},
        sShapeCase{"Grey16WithTransparencyAlphaChannel", sImageShape{64, 48, 16, plugInModeGray16, 1, true, 1, 3}},
        sShapeCase{"Grey32WithTransparency", sImageShape{64, 48, 32, plugInModeGray32, 1, true}},
        sShapeCase{"Rgb32WithTransparency", sImageShape{64, 48, 32, 16, 3, true, 0, 4}},
        sShapeCase{"Rgb32Planar", sImageShape{64, 48, 32, 16, 3, false, 0, 8, true}},
        sShapeCase{"Cmyk16WithTransparencyAlphaChannels", sImageShape{65, 33, 16, plugInModeCMYK64, 4, true, 2, 1}},
        sShapeCase{"Rgb16MaskRowsPadded", sImageShape{64, 48, 16, plugInModeRGB48, 3, false, 0, 1, false, 5}},
        sShapeCase{"Rgb8PlanarBigDocument", sImageShape{129, 65, 8, plugInModeRGBColor, 3, true, 0, 3, true, 1, true}},
        sShapeCase{"Rgb8TileAndOne", sImageShape{65, 65, 8, plugInModeRGBColor, 3, false, 0, 0}},
        sShapeCase{"Rgb16TileLessOne", sImageShape{63, 127, 16, plugInModeRGB48, 3, true, 0, 0}},
        sShapeCase{"Rgb8PastOneBlock", sImageShape{1025, 1367, 8, plugInModeRGBColor, 3, false, 0, 1}},
        sShapeCase{"TwoByOneGrey32", sImageShape{2, 1, 32, plugInModeGray32, 1}},
        sShapeCase{"Rgb16WithoutDepth", withoutDepth(sImageShape{64, 48, 16, plugInModeRGB48, 3, true})},
        sShapeCase{"Grey32WithoutDepth", withoutDepth(sImageShape{64, 48, 32, plugInModeGray32, 1})},
        sShapeCase{"Cmyk8WithoutDepth", withoutDepth(sImageShape{64, 48, 8, plugInModeCMYKColor, 4})}),
    [](const auto& info) { return std::string(info.param.name); });

sImageShape buffered(sImageShape shape)
{
    shape.buffered = true;
    return shape;
}

sImageShape throughPorts(sImageShape shape)
{
    shape.channelPorts = true;
    return shape;
}

// A host of interface version 10 or later moves every mode's planes, and its transparency,
// through its channel ports.
INSTANTIATE_TEST_SUITE_P(
    ChannelPorts, HostShapes,
    ::testing::Values(
        sShapeCase{"Grey8", throughPorts(sImageShape{64, 48, 8, plugInModeGrayScale, 1})},
        sShapeCase{"Grey16WithTransparency", throughPorts(sImageShape{64, 48, 16, plugInModeGray16, 1, true})},
        sShapeCase{"Grey32", throughPorts(sImageShape{64, 48, 32, 17, 1})},
        sShapeCase{"Rgb8WithTransparency", throughPorts(sImageShape{64, 48, 8, plugInModeRGBColor, 3, true})},
        sShapeCase{"Rgb32", throughPorts(sImageShape{64, 48, 32, 16, 3})},
        sShapeCase{"Cmyk8", throughPorts(sImageShape{64, 48, 8, plugInModeCMYKColor, 4})},
        sShapeCase{"Cmyk16OddSizeWithTransparency", throughPorts(sImageShape{67, 131, 16, plugInModeCMYK64, 4, true})},
        sShapeCase{"Lab8", throughPorts(sImageShape{64, 48, 8, plugInModeLabColor, 3})},
        sShapeCase{"Lab16WithTransparency", throughPorts(sImageShape{130, 70, 16, plugInModeLab48, 3, true})},
        sShapeCase{"OneColumn", throughPorts(sImageShape{1, 77, 8, plugInModeRGBColor, 3})},
        sShapeCase{"OneBy65535BigDocument",
                   throughPorts(sImageShape{1, 65535, 16, plugInModeRGB48, 3, true, 0, 13, false, 0, true})}),
    [](const auto& info) { return std::string(info.param.name); });

// A host that hands out buffers of its own and takes the output at its next call.
INSTANTIATE_TEST_SUITE_P(
    BufferingHost, HostShapes,
    ::testing::Values(
        sShapeCase{"Rgb8", buffered(sImageShape{64, 48, 8, plugInModeRGBColor, 3})},
        sShapeCase{"Grey16", buffered(sImageShape{64, 48, 16, plugInModeGray16, 1})},
        sShapeCase{"Cmyk16WithTransparency", buffered(sImageShape{67, 131, 16, plugInModeCMYK64, 4, true})},
        sShapeCase{"Lab8Planar", buffered(sImageShape{64, 48, 8, plugInModeLabColor, 3, false, 0, 13, true})},
        sShapeCase{"Rgb32ExtraAlphaChannels", buffered(sImageShape{64, 48, 32, 16, 3, false, 2})},
        sShapeCase{"OneColumn", buffered(sImageShape{1, 77, 8, plugInModeRGBColor, 3})},
        sShapeCase{"Rgb16BigDocument", buffered(sImageShape{130, 70, 16, plugInModeRGB48, 3, false, 0, 13, false, 0, true})}),
    [](const auto& info) { return std::string(info.param.name); });

// The host's own colour profile for the image: the editor works in it and hands back what it was
// given, whether it keeps the profile, replaces a profile it stands in for itself or one of
// another colour space by its working profile, or cannot read it at all.
sImageShape withProfile(sImageShape shape, const char* profile)
{
    shape.profile = profile;
    return shape;
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, HostShapes,
    ::testing::Values(
        sShapeCase{"Rgb8ProPhoto", withProfile(sImageShape{64, 48, 8, plugInModeRGBColor, 3}, "compact-icc/ProPhoto-v4.icc")},
        sShapeCase{"Rgb16DisplayP3Transparency",
                   withProfile(sImageShape{64, 48, 16, plugInModeRGB48, 3, true}, "compact-icc/DisplayP3-v2-micro.icc")},
        sShapeCase{"Rgb8Srgb", withProfile(sImageShape{64, 48, 8, plugInModeRGBColor, 3}, "compact-icc/sRGB-v4.icc")},
        sShapeCase{"Rgb32Rec2020", withProfile(sImageShape{64, 48, 32, 16, 3}, "compact-icc/Rec2020-v4.icc")},
        sShapeCase{"Rgb8GreyProfile", withProfile(sImageShape{64, 48, 8, plugInModeRGBColor, 3}, "compact-icc/sGrey-v4.icc")},
        sShapeCase{"Rgb8Truncated", withProfile(sImageShape{64, 48, 8, plugInModeRGBColor, 3}, "made/bad-truncated.icc")},
        sShapeCase{"Grey8Gamma22", withProfile(sImageShape{64, 48, 8, plugInModeGrayScale, 1}, "made/grey-gamma22-lcms-v4.icc")},
        sShapeCase{"Grey16CieL", withProfile(sImageShape{64, 48, 16, plugInModeGray16, 1}, "icc-profiles-free/Gray-CIE_L.icc")},
        sShapeCase{"Cmyk8Fogra39", withProfile(sImageShape{64, 48, 8, plugInModeCMYKColor, 4},
                                               "made/cmyk-fogra39-argyll-lowq-v2.icc")},
        sShapeCase{"Cmyk16OnlyToLab", withProfile(sImageShape{64, 48, 16, plugInModeCMYK64, 4},
                                                  "compact-icc/CGATS001Compat-v2-micro.icc")},
        sShapeCase{"Lab8Identity", withProfile(sImageShape{64, 48, 8, plugInModeLabColor, 3}, "made/lab-identity-lcms-v2.icc")},
        sShapeCase{"Lab16DisplayLab", withProfile(sImageShape{64, 48, 16, plugInModeLab48, 3}, "icc-profiles-free/LCMSLABI.ICM")}),
    [](const auto& info) { return std::string(info.param.name); });

// A host whose record claims more profile bytes than its profile handle holds: the editor reads
// the handle's own bytes, never past them, and the run ends as with the right size.
class HostProfileSizes : public FilterHost, public ::testing::WithParamInterface<int32_t>
{
};

TEST_P(HostProfileSizes, BeyondTheHandleAreNotRead)
{
    installPlugin("", ORVEX_PENTIMORE_PLUGIN);
    ::setenv("ORVEX_TEST_UI_ACTIONS", "apply", 1);
    FilterTestHost host(withProfile(sImageShape{64, 48, 8, plugInModeRGBColor, 3}, "compact-icc/sRGB-v4.icc"));
    const int32_t claimed = int32_t(host.profileBytes().size()) + GetParam();
    host.record.iCCprofileSize = claimed;
    ASSERT_TRUE(host.load(kModule)) << host.error();
    EXPECT_EQ(host.call(filterSelectorPrepare), noErr);
    EXPECT_EQ(host.call(filterSelectorStart), noErr) << env.log().right(3000).toStdString();
    ::unsetenv("ORVEX_TEST_UI_ACTIONS");
    EXPECT_TRUE(env.log().contains("addToLockedList("));
    EXPECT_EQ(int32_t(host.record.iCCprofileSize), claimed);
    EXPECT_TRUE(host.image == host.before);
}

INSTANTIATE_TEST_SUITE_P(Claims, HostProfileSizes, ::testing::Values(1, 0x40000000), [](const auto& info) {
    return std::string(info.param == 1 ? "OneByteMore" : "AGigabyteMore");
});

// Hosts that ignore the modes the module declares offer images the editor cannot take: the run
// ends with the editor's message and a failed call, and the image comes back as it was.
class HostModesNotTaken : public HostShapes
{
};

TEST_P(HostModesNotTaken, FailTheCallAndLeaveTheImage)
{
    FilterTestHost host(GetParam().shape);
    expectRefusedByTheEditor(host);
}

// Sizes no plane of the editor holds: below zero in a host's 16-bit fields, or a big document
// past the storage's limits. The editor's message ends the run as for an image it cannot read,
// and the plug-in process returns its answer instead of ending on the way out.
struct sSizeCase
{
    const char* name;
    bool bigDocument;
    int32_t width, height;
};

void PrintTo(const sSizeCase& c, std::ostream* os)
{
    *os << c.name;
}

class HostSizesNotTaken : public FilterHost, public ::testing::WithParamInterface<sSizeCase>
{
};

TEST_P(HostSizesNotTaken, FailTheCallWithTheEditorsMessage)
{
    const sSizeCase& c = GetParam();
    bridgetest::sImageShape shape;
    shape.bigDocument = c.bigDocument;
    FilterTestHost host(shape);
    if (c.bigDocument)
        host.bigDocument.imageSize32 = host.bigDocument.wholeSize32 = VPoint{c.height, c.width};
    else
        host.record.imageSize = host.record.wholeSize = Point16{int16_t(c.height), int16_t(c.width)};
    expectRefusedByTheEditor(host);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostSizesNotTaken,
    ::testing::Values(sSizeCase{"WidthBelowZero", false, -7, 48}, sSizeCase{"HeightBelowZero", false, 64, -5},
                      sSizeCase{"BothBelowZero", false, -64, -48},
                      sSizeCase{"MillionSquareBigDocument", true, 1000000, 1000000},
                      sSizeCase{"TallerThanTheStorageBigDocument", true, 64, 2147483647}),
    [](const auto& info) { return std::string(info.param.name); });

// The editor tells the user it cannot read the host's image; the host hears of a run not done
// and keeps its image.
void FilterHost::expectRefusedByTheEditor(FilterTestHost& host)
{
    installPlugin("", ORVEX_PENTIMORE_PLUGIN);
    ::setenv("ORVEX_TEST_UI_ACTIONS", "apply", 1);
    ::setenv("ORVEX_LOG_RULES", "default=warning", 1);  // the test user's answers
    ASSERT_TRUE(host.load(kModule)) << host.error();
    host.call(filterSelectorPrepare);
    EXPECT_EQ(host.call(filterSelectorStart), userCanceledErr) << env.log().right(3000).toStdString();
    ::unsetenv("ORVEX_TEST_UI_ACTIONS");
    ::unsetenv("ORVEX_LOG_RULES");
    QFile f(env.documents() + "/ORVEX/Orvex.log");
    const QByteArray log = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    EXPECT_TRUE(log.contains("answers \"Error loading image data from host application\""))
        << log.right(3000).constData();
    EXPECT_TRUE(host.image == host.before);
    EXPECT_EQ(host.record.outRect.right, 0);
    EXPECT_EQ(host.handlesAlive, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostModesNotTaken,
    ::testing::Values(sShapeCase{"Bitmap", sImageShape{64, 48, 8, 0, 1}},
                      sShapeCase{"Indexed", sImageShape{64, 48, 8, plugInModeIndexedColor, 1}},
                      sShapeCase{"Multichannel", sImageShape{64, 48, 8, plugInModeMultichannel, 2}},
                      sShapeCase{"Duotone", sImageShape{64, 48, 8, plugInModeDuotone, 1}},
                      sShapeCase{"DeepMultichannel", sImageShape{64, 48, 16, plugInModeDeepMultichannel, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

// A plug-in that asks for planes 0 to 2 at once and inverts them in the filter rectangle: the
// host's own layout (planes interleaved with more planes between the pixels, or each plane a block
// of its own) must be read and written sample by sample, the other planes left alone.
class HostLayouts : public HostShapes
{
};

TEST_P(HostLayouts, ThreePlanesAtOnceReachTheirOwnSamples)
{
    installPlugin("glue-invert", ORVEX_GLUE_PEER);
    FilterTestHost host(GetParam().shape);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    EXPECT_EQ(host.call(filterSelectorPrepare), noErr) << env.log().toStdString();
    EXPECT_EQ(host.call(filterSelectorStart), noErr) << env.log().right(4000).toStdString();
    const VRect s = host.selection;
    int wrong = 0;
    for (int p = 0; p < host.planes; ++p)
        for (int y = 0; y < host.height; ++y)
            for (int x = 0; x < host.width; ++x) {
                const bool inverted = p < 3 && y >= s.top && y < s.bottom && x >= s.left && x < s.right;
                for (int i = 0; i < host.bytesPerSample; ++i) {
                    const uint8_t was = host.sampleBefore(p, x, y)[i];
                    if (host.sample(p, x, y)[i] != (inverted ? uint8_t(~was) : was) && wrong++ < 5)
                        ADD_FAILURE() << "plane " << p << " x " << x << " y " << y;
                }
            }
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(withoutOwnedSamples(host, host.image, host.planes) ==
                withoutOwnedSamples(host, host.before, host.planes));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostLayouts,
    ::testing::Values(
        sShapeCase{"Rgb8Planar", sImageShape{64, 48, 8, plugInModeRGBColor, 3, false, 0, 13, true}},
        sShapeCase{"Rgb16Planar", sImageShape{70, 50, 16, plugInModeRGB48, 3, false, 0, 5, true}},
        sShapeCase{"Rgb8WithTransparency", sImageShape{64, 48, 8, plugInModeRGBColor, 3, true}},
        sShapeCase{"Rgb16ExtraAlphaChannels", sImageShape{64, 48, 16, plugInModeRGB48, 3, false, 2}},
        sShapeCase{"Rgb8TwoTilesWide", sImageShape{130, 20, 8, plugInModeRGBColor, 3, true, 0, 1}},
        sShapeCase{"Rgb16PlanarBigDocument", sImageShape{70, 50, 16, plugInModeRGB48, 3, false, 0, 5, true, 0, true}}),
    [](const auto& info) { return std::string(info.param.name); });

// The host gives less than the plug-in asked for: advanceState fails, or gives no data pointer,
// while the editor reads or writes the image. The host's call ends with an error, at once, with
// the plug-in process and its names gone; an image that was only being read stays as it was.
struct sLessCase
{
    const char* name;
    int failAt, nullAt;  // advanceState call numbers (the editor asks for 3 planes, mask, 3 planes)
    bool whileReading;
};

void PrintTo(const sLessCase& c, std::ostream* os)
{
    *os << c.name;
}

class HostGivesLess : public FilterHost, public ::testing::WithParamInterface<sLessCase>
{
};

TEST_P(HostGivesLess, TheCallFailsAndNothingOutlivesIt)
{
    installPlugin("", ORVEX_PENTIMORE_PLUGIN);
    ::setenv("ORVEX_TEST_UI_ACTIONS", "apply", 1);
    FilterTestHost host(sImageShape{64, 48, 16, plugInModeRGB48, 3});
    ASSERT_TRUE(host.load(kModule)) << host.error();
    host.failAdvanceAt = GetParam().failAt;
    host.advanceError = -108;  // the host's out of memory
    host.nullDataAt = GetParam().nullAt;
    EXPECT_EQ(host.call(filterSelectorPrepare), noErr);
    const int16_t result = host.call(filterSelectorStart);
    ::unsetenv("ORVEX_TEST_UI_ACTIONS");
    EXPECT_NE(result, noErr) << env.log().right(3000).toStdString();
    const int calls = host.advanceCalls;
    EXPECT_EQ(calls, std::max(GetParam().failAt, GetParam().nullAt));
    if (GetParam().whileReading) {
        EXPECT_TRUE(host.image == host.before);
    }
    EXPECT_EQ(host.record.inRect.right, 0);
    EXPECT_EQ(host.record.outRect.right, 0);
    EXPECT_EQ(host.record.maskRect.right, 0);
    // the module refuses the calls that follow
    EXPECT_EQ(host.call(filterSelectorStart), filterBadParameters);
    EXPECT_EQ(host.advanceCalls, calls);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostGivesLess,
    ::testing::Values(sLessCase{"ErrorOnTheFirstPlane", 1, 0, true}, sLessCase{"ErrorOnTheMask", 4, 0, true},
                      sLessCase{"ErrorOnTheFirstOutput", 5, 0, true}, sLessCase{"ErrorOnTheFirstWrite", 8, 0, false},
                      sLessCase{"NoDataForTheSecondPlane", 0, 2, true}, sLessCase{"NoDataForTheMask", 0, 4, true},
                      sLessCase{"NoDataForTheLastWrite", 0, 10, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A host whose advanceState serves another rectangle or fewer planes than were asked for (cut to
// a tile or an edge of its own) has a buffer the requested rows do not fit: reading or writing
// them would run past it. The call fails with the module's box and the image stays.
struct sServedCase
{
    const char* name;
    bool bigDocument;
    void (*change)(FilterRecord&);
};

void PrintTo(const sServedCase& c, std::ostream* os)
{
    *os << c.name;
}

class HostServesOtherRect : public FilterHost, public ::testing::WithParamInterface<sServedCase>
{
};

TEST_P(HostServesOtherRect, FailsTheCallAndLeavesTheImage)
{
    installPlugin("glue-invert", ORVEX_GLUE_PEER);
    bridgetest::sImageShape shape;
    shape.bigDocument = GetParam().bigDocument;
    FilterTestHost host(shape);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    host.afterAdvance = GetParam().change;
    EXPECT_EQ(host.call(filterSelectorStart), filterBadParameters) << env.log().right(3000).toStdString();
    EXPECT_TRUE(env.log().contains("advanceState served")) << env.log().right(3000).toStdString();
    EXPECT_TRUE(host.image == host.before);
    EXPECT_EQ(host.record.inRect.right, 0);
    EXPECT_EQ(host.record.outRect.right, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostServesOtherRect,
    ::testing::Values(
        sServedCase{"InputOneRowShort", false, [](FilterRecord& r) { r.inRect.bottom -= r.inData ? 1 : 0; }},
        sServedCase{"InputOneColumnShort", false, [](FilterRecord& r) { r.inRect.right -= r.inData ? 1 : 0; }},
        sServedCase{"InputOnePlaneShort", false, [](FilterRecord& r) { r.inHiPlane -= r.inData ? 1 : 0; }},
        sServedCase{"InputEmptied", false, [](FilterRecord& r) { r.inRect = r.inData ? Rect16{} : r.inRect; }},
        sServedCase{"InputMovedDown", false,
                    [](FilterRecord& r) {
                        if (r.inData) {
                            ++r.inRect.top;
                            ++r.inRect.bottom;
                        }
                    }},
        sServedCase{"OutputOneRowShort", false, [](FilterRecord& r) { r.outRect.bottom -= r.outData ? 1 : 0; }},
        sServedCase{"OutputOnePlaneShort", false, [](FilterRecord& r) { r.outHiPlane -= r.outData ? 1 : 0; }},
        sServedCase{"BigInputOneRowShort", true,
                    [](FilterRecord& r) { r.bigDocumentData->inRect32.bottom -= r.inData ? 1 : 0; }},
        sServedCase{"BigOutputOneColumnShort", true,
                    [](FilterRecord& r) { r.bigDocumentData->outRect32.right -= r.outData ? 1 : 0; }}),
    [](const auto& info) { return std::string(info.param.name); });

// The same through the channel ports: a port that writes fewer rows or columns than asked, and
// says so, would hand the plug-in zeros that its result carries back into the image.
struct sShortReadCase
{
    const char* name;
    int at, rows, columns;  // readPixels call (one per plane), what it leaves out
};

void PrintTo(const sShortReadCase& c, std::ostream* os)
{
    *os << c.name;
}

class HostPortReadsLess : public FilterHost, public ::testing::WithParamInterface<sShortReadCase>
{
};

TEST_P(HostPortReadsLess, FailsTheCallAndLeavesTheImage)
{
    const sShortReadCase& c = GetParam();
    installPlugin("host-invert");
    FilterTestHost host(64, 48, 8);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    host.enableChannelPorts();
    host.shortReadAt = c.at;
    host.shortRows = c.rows;
    host.shortColumns = c.columns;
    EXPECT_EQ(host.call(filterSelectorStart), filterBadParameters) << env.log().right(3000).toStdString();
    EXPECT_TRUE(env.log().contains("readPixelProc wrote")) << env.log().right(3000).toStdString();
    EXPECT_EQ(host.portReads, c.at);
    EXPECT_EQ(host.portWrites, 0);
    EXPECT_TRUE(host.image == host.before);
}

INSTANTIATE_TEST_SUITE_P(Cases, HostPortReadsLess,
                         ::testing::Values(sShortReadCase{"FirstPlaneOneRowShort", 1, 1, 0},
                                           sShortReadCase{"LastPlaneOneColumnShort", 3, 0, 1},
                                           sShortReadCase{"SecondPlaneNothing", 2, 1000, 1000}),
                         [](const auto& info) { return std::string(info.param.name); });

// The module keeps the way to the pixels its first Start found for as long as it stays loaded.
// A host whose later record offers only the other way (another document, another kind of
// call) gets its pixels that way, or the call's refusal when it offers neither; never a fault.
struct sLaterWayCase
{
    const char* name;
    bool firstPorts;
    int laterPorts;  // 0 none, 1 channel ports, 2 the document's description without the procs
    bool laterAdvance;
    int16_t laterResult;
};

void PrintTo(const sLaterWayCase& c, std::ostream* os)
{
    *os << c.name;
}

class HostChangesWay : public FilterHost, public ::testing::WithParamInterface<sLaterWayCase>
{
};

TEST_P(HostChangesWay, TheLaterStartIsServedAsItsRecordOffers)
{
    const sLaterWayCase& c = GetParam();
    installPlugin("host-invert");
    FilterTestHost host(64, 48, 8);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    const auto advanceState = host.record.advanceState;
    if (c.firstPorts)
        host.enableChannelPorts();
    ASSERT_EQ(host.call(filterSelectorStart), noErr) << env.log().right(3000).toStdString();
    ASSERT_TRUE(host.image != host.before);
    const int reads = host.portReads, advances = host.advanceCalls;
    host.disableChannelPorts();
    if (c.laterPorts != 0)
        host.enableChannelPorts();
    if (c.laterPorts == 2)
        host.record.channelPortProcs = nullptr;
    host.record.advanceState = c.laterAdvance ? advanceState : nullptr;
    EXPECT_EQ(host.call(filterSelectorStart), c.laterResult) << env.log().right(3000).toStdString();
    EXPECT_FALSE(env.log().contains("SEH exception raised"));
    // inverted twice when the later run went through, once when it was refused
    EXPECT_EQ(host.image == host.before, c.laterResult == noErr);
    if (c.laterResult == noErr) {
        const bool ports = c.firstPorts && c.laterPorts == 1;
        EXPECT_EQ(host.portReads > reads, ports);
        EXPECT_EQ(host.advanceCalls > advances, !ports);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostChangesWay,
    ::testing::Values(sLaterWayCase{"PortsThenPorts", true, 1, false, noErr},
                      sLaterWayCase{"PortsThenAdvanceState", true, 0, true, noErr},
                      sLaterWayCase{"PortsThenADocumentWithoutPorts", true, 2, true, noErr},
                      sLaterWayCase{"PortsThenNeither", true, 0, false, filterBadMode},
                      sLaterWayCase{"PortsThenADocumentWithoutPortsOrAdvanceState", true, 2, false, filterBadMode},
                      sLaterWayCase{"AdvanceStateThenAdvanceState", false, 0, true, noErr},
                      sLaterWayCase{"AdvanceStateThenBoth", false, 1, true, noErr},
                      sLaterWayCase{"AdvanceStateThenPortsAlone", false, 1, false, filterBadMode}),
    [](const auto& info) { return std::string(info.param.name); });

// Hosts call the selectors in orders of their own: Start without Prepare, Prepare twice, Finish
// or Continue with no run, a second run after the first. Each Start with its Finish is served by
// a plug-in process of its own that ends with it, and inverts the selection once.
struct sOrderCase
{
    const char* name;
    std::vector<int16_t> selectors;
};

void PrintTo(const sOrderCase& c, std::ostream* os)
{
    *os << c.name;
}

class HostOrder : public FilterHost, public ::testing::WithParamInterface<sOrderCase>
{
};

TEST_P(HostOrder, EveryCallSucceedsAndEachStartInvertsOnce)
{
    installPlugin("glue-invert", ORVEX_GLUE_PEER);
    FilterTestHost host(64, 48, 8);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    int starts = 0;
    for (const int16_t selector : GetParam().selectors) {
        EXPECT_EQ(host.call(selector), noErr) << "selector " << selector << "\n" << env.log().right(3000).toStdString();
        starts += selector == filterSelectorStart;
    }
    const VRect s = host.selection;
    int wrong = 0;
    for (int p = 0; p < 3; ++p)
        for (int y = 0; y < host.height; ++y)
            for (int x = 0; x < host.width; ++x) {
                const bool inverted = starts % 2 == 1 && y >= s.top && y < s.bottom && x >= s.left && x < s.right;
                const uint8_t was = *host.sampleBefore(p, x, y);
                if (*host.sample(p, x, y) != (inverted ? uint8_t(~was) : was) && wrong++ < 5)
                    ADD_FAILURE() << "plane " << p << " x " << x << " y " << y;
            }
    EXPECT_EQ(wrong, 0);
    // About starts one process more
    const int abouts = int(std::count(GetParam().selectors.begin(), GetParam().selectors.end(), filterSelectorAbout));
    EXPECT_EQ(env.log().count("[S]: *** Child pid = "), starts + abouts);
    EXPECT_EQ(env.log().count("[M]: Master: ~State_Active : exit"), starts + abouts);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostOrder,
    ::testing::Values(
        sOrderCase{"StartWithoutPrepare", {filterSelectorStart}},
        sOrderCase{"PrepareTwice", {filterSelectorPrepare, filterSelectorPrepare, filterSelectorStart}},
        sOrderCase{"ParametersTwice",
                   {filterSelectorParameters, filterSelectorParameters, filterSelectorPrepare, filterSelectorStart}},
        sOrderCase{"FinishAndContinueBeforeTheRun",
                   {filterSelectorFinish, filterSelectorContinue, filterSelectorPrepare, filterSelectorStart}},
        sOrderCase{"ContinueAndFinishAfterTheRun",
                   {filterSelectorPrepare, filterSelectorStart, filterSelectorContinue, filterSelectorFinish}},
        sOrderCase{"TwoRuns",
                   {filterSelectorPrepare, filterSelectorStart, filterSelectorFinish, filterSelectorPrepare,
                    filterSelectorStart, filterSelectorFinish}},
        sOrderCase{"StartTwice", {filterSelectorStart, filterSelectorStart}},
        sOrderCase{"AboutBetweenRuns",
                   {filterSelectorStart, filterSelectorAbout, filterSelectorPrepare, filterSelectorStart,
                    filterSelectorStart}}),
    [](const auto& info) { return std::string(info.param.name); });

// A host that unloads the module after a run and loads it again, or loads a second copy of it
// from another folder: each run works, inverts once, and leaves no process or name behind.
class HostReloads : public FilterHost, public ::testing::WithParamInterface<bool>
{
};

TEST_P(HostReloads, EachLoadRunsAsTheFirst)
{
    installPlugin("glue-invert", ORVEX_GLUE_PEER);
    const QString copy = env.documents() + "/../copy/pentimore.8bf";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(copy).path()));
    ASSERT_TRUE(QFile::copy(QString::fromStdString(kModule), copy));
    const std::string second = GetParam() ? copy.toStdString() : kModule;
    FilterTestHost host(64, 48, 8);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    EXPECT_EQ(host.call(filterSelectorPrepare), noErr);
    EXPECT_EQ(host.call(filterSelectorStart), noErr) << env.log().right(3000).toStdString();
    host.unload();
    ASSERT_TRUE(host.load(second)) << host.error();
    EXPECT_EQ(host.call(filterSelectorPrepare), noErr);
    EXPECT_EQ(host.call(filterSelectorStart), noErr) << env.log().right(3000).toStdString();
    EXPECT_TRUE(host.image == host.before);  // inverted twice
    host.unload();
    // a fault of the host's own after the unload must not jump into code that is gone
    for (const int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        struct sigaction now {};
        ASSERT_EQ(::sigaction(sig, nullptr, &now), 0);
        const void* handler = (now.sa_flags & SA_SIGINFO) ? reinterpret_cast<void*>(now.sa_sigaction)
                                                          : reinterpret_cast<void*>(now.sa_handler);
        Dl_info where{};
        EXPECT_TRUE(now.sa_handler == SIG_DFL || now.sa_handler == SIG_IGN || ::dladdr(handler, &where) != 0)
            << "signal " << sig << " goes to " << handler;
    }
    EXPECT_EQ(env.log().count("[S]: *** Child pid = "), 2);
    EXPECT_EQ(env.log().count("[M]: Master: ~State_Active : exit"), 2);
}

INSTANTIATE_TEST_SUITE_P(Modules, HostReloads, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "ACopyElsewhere" : "TheSameModule"; });

// A plug-in process that ends holding host suites (killed, or done without releasing them) never
// releases them: the module gives them back to the host when the process ends, and the next run
// acquires afresh.
class HostSuitesHeld : public FilterHost, public ::testing::WithParamInterface<bool>
{
};

TEST_P(HostSuitesHeld, AreReleasedWhenThePluginProcessEnds)
{
    const bool killed = GetParam();
    installPlugin(killed ? "host-suite-hang" : "host-suite-keep");
    FilterTestHost host(64, 48, 8);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    std::thread killer;
    std::atomic<bool> stop{false};
    if (killed)
        killer = killWhenMarked(1000, stop);
    const int16_t result = host.call(filterSelectorStart);
    stop = true;
    if (killer.joinable())
        killer.join();
    EXPECT_EQ(result, killed ? filterBadParameters : noErr) << env.log().right(3000).toStdString();
    const auto& calls = host.suiteCalls[kDescriptorSuiteName];
    EXPECT_EQ(calls.acquires, 1);
    EXPECT_EQ(calls.releases, 1);
    if (!killed) {
        EXPECT_EQ(host.call(filterSelectorStart), noErr);
        EXPECT_EQ(calls.acquires, 2);
        EXPECT_EQ(calls.releases, 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Ends, HostSuitesHeld, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Killed" : "WithoutReleasing"; });

// A feathered selection (255 inside, falling to 0 within six pixels around it) becomes the
// retouch's stroke map: the spot inside is rebuilt, and nothing changes further out than the
// feather and the seams reach.
TEST_F(FilterHost, AFeatheredSelectionIsRetouchedWhereItIsMarkedOnly)
{
    FilterTestHost host(256, 192, 8);
    host.select(VRect{80, 100, 112, 150});
    const VRect s = host.selection;
    auto spot = [&](int x, int y) { return y >= s.top + 3 && y < s.bottom - 3 && x >= s.left + 4 && x < s.right - 4; };
    for (int y = 0; y < host.height; ++y)
        for (int x = 0; x < host.width; ++x)
            for (int c = 0; c < 3; ++c)
                *host.sample(c, x, y) =
                    uint8_t(spot(x, y) ? 255 : c == 0 ? 20 + x * 180 / host.width : c == 1 ? 20 + y * 180 / host.height : 120);
    host.before = host.image;
    host.paintMask([&](int x, int y) {
        const int d = std::max({s.left - x, x - s.right + 1, s.top - y, y - s.bottom + 1, 0});
        return uint8_t(std::max(0, 255 - d * 40));
    });
    ASSERT_EQ(retouchInTheEditor(host), noErr);
    constexpr int kReach = 6 + 8;  // the feather, then the seams
    size_t spotLeft = 0;
    int changedOutside = 0;
    for (int y = 0; y < host.height; ++y)
        for (int x = 0; x < host.width; ++x)
            for (int c = 0; c < 3; ++c) {
                const bool near = y >= s.top - kReach && y < s.bottom + kReach && x >= s.left - kReach &&
                                  x < s.right + kReach;
                const bool same = *host.sample(c, x, y) == *host.sampleBefore(c, x, y);
                spotLeft += spot(x, y) && same;
                changedOutside += !near && !same;
            }
    EXPECT_EQ(changedOutside, 0);
    EXPECT_LT(spotLeft, size_t(s.right - s.left - 8) * size_t(s.bottom - s.top - 6) * 3 / 20);
}

// The plug-in process ends in the middle of a stream: after the first of several blocks of a large
// input rectangle, before it sends the output it announced, or between the two halves of a
// descriptor's GetString. The host's call fails (it does not wait for what never comes) and
// nothing of the run is left.
struct sVanishCase
{
    const char* name;
    const char* rect;  // as ORVEX_PEER_RECT
    int width, height;
};

void PrintTo(const sVanishCase& c, std::ostream* os)
{
    *os << c.name;
}

class PluginVanishes : public FilterHost, public ::testing::WithParamInterface<sVanishCase>
{
};

TEST_P(PluginVanishes, InTheMiddleOfAStreamFailsTheCall)
{
    const char* rect = GetParam().rect;
    installPlugin(rect ? "host-rect-custom" : "host-getstring-vanish");
    if (rect)
        ::setenv("ORVEX_PEER_RECT", rect, 1);
    FilterTestHost host(GetParam().width, GetParam().height, 8);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    EXPECT_EQ(host.call(filterSelectorStart), filterBadParameters) << env.log().right(3000).toStdString();
    ::unsetenv("ORVEX_PEER_RECT");
    EXPECT_EQ(host.advanceCalls, rect ? 1 : 0);
    EXPECT_TRUE(host.image == host.before);
    EXPECT_EQ(host.record.outRect.right, 0);
    EXPECT_EQ(host.call(filterSelectorStart), filterBadParameters);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PluginVanishes,
    ::testing::Values(sVanishCase{"AfterTheFirstOfSeveralBlocks", "0,0,1000,2000,0,2,0", 2000, 1000},
                      sVanishCase{"BeforeTheOutputItAnnounced", "0,0,48,64,0,2,1", 64, 48},
                      sVanishCase{"InTheMiddleOfAGetString", nullptr, 64, 48}),
    [](const auto& info) { return std::string(info.param.name); });

// The plug-in process ends, unasked, at each step of a filter run: as a selector message arrives,
// with the input's first block in the pad, with the input read, with the leave to send its
// output, with the output taken. The call of that step fails with the module's error (it never
// waits for what cannot come, nor takes the half run for success), every later call is refused,
// and until the output was taken the host's image is as it was.
struct sStepEndCase
{
    const char* name;
    const char* at;  // as ORVEX_PEER_END_AT
    std::vector<int16_t> calls;  // the host's selectors; the last one meets the end
    bool imageLeft;
};

void PrintTo(const sStepEndCase& c, std::ostream* os)
{
    *os << c.name;
}

class PluginEndsAtEachStep : public FilterHost, public ::testing::WithParamInterface<sStepEndCase>
{
};

TEST_P(PluginEndsAtEachStep, FailsThatCallAndEveryLaterOne)
{
    const sStepEndCase& c = GetParam();
    installPlugin("host-invert");
    ::setenv("ORVEX_PEER_END_AT", c.at, 1);
    FilterTestHost host(64, 48, 8);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    for (size_t i = 0; i + 1 < c.calls.size(); ++i)
        EXPECT_EQ(host.call(c.calls[i]), noErr) << "selector " << c.calls[i];
    EXPECT_EQ(host.call(c.calls.back()), filterBadParameters) << env.log().right(3000).toStdString();
    ::unsetenv("ORVEX_PEER_END_AT");
    if (c.imageLeft) {
        EXPECT_TRUE(host.image == host.before);
    }
    EXPECT_EQ(host.record.outRect.right, 0);
    EXPECT_EQ(host.handlesAlive, 0);
    EXPECT_EQ(host.call(filterSelectorStart), filterBadParameters);
    EXPECT_TRUE(env.log().contains("*** fatal error flag raised ***"));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, PluginEndsAtEachStep,
    ::testing::Values(sStepEndCase{"AtAbout", "5:0", {filterSelectorAbout}, true},
                      sStepEndCase{"AtParameters", "6:0", {filterSelectorParameters}, true},
                      sStepEndCase{"AtPrepare", "7:0", {filterSelectorParameters, filterSelectorPrepare}, true},
                      sStepEndCase{"AtStart", "8:0", {filterSelectorPrepare, filterSelectorStart}, true},
                      sStepEndCase{"WithTheInputInThePad", "8:1", {filterSelectorPrepare, filterSelectorStart}, true},
                      sStepEndCase{"WithTheInputRead", "8:2", {filterSelectorPrepare, filterSelectorStart}, true},
                      sStepEndCase{"WithLeaveToSendTheOutput", "8:3", {filterSelectorPrepare, filterSelectorStart}, true},
                      sStepEndCase{"WithTheOutputTaken", "8:4", {filterSelectorPrepare, filterSelectorStart}, false},
                      sStepEndCase{"AtTheFinishAfterStart", "10:0", {filterSelectorPrepare, filterSelectorStart}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A plug-in process that ends in the middle of storing a host handle (here the host's parameters
// block, two pad blocks long) must not leave it half overwritten: the host keeps its old bytes.
TEST_F(FilterHost, AStoreBrokenOffLeavesTheHostsHandleAsItWas)
{
    installPlugin("host-store-part");
    FilterTestHost host(64, 48, 8);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    const HandleProcs& procs = *host.record.handleProcs;
    const int32_t size = 0x400000 + 100;
    const Handle parameters = procs.newProc(size);
    ASSERT_NE(parameters, nullptr);
    char* bytes = procs.lockProc(parameters, 0);
    for (int32_t i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + i / 251);
    const std::vector<char> before(bytes, bytes + size);
    procs.unlockProc(parameters);
    host.record.parameters = parameters;
    EXPECT_EQ(host.call(filterSelectorStart), filterBadParameters) << env.log().right(3000).toStdString();
    ASSERT_EQ(procs.getSizeProc(parameters), size);
    bytes = procs.lockProc(parameters, 0);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), bytes));
    procs.unlockProc(parameters);
    procs.disposeProc(parameters);
}

// A plug-in program that is there but never answers: not executable, ending at once, or killed at
// once. The host's call fails with the module's error (no hang, no crash), its image stays as it
// was, and no process or name is left.
struct sNoStartCase
{
    const char* name;
    const char* script;  // the program's text; null: a link to /bin/true
    bool executable;
};

void PrintTo(const sNoStartCase& c, std::ostream* os)
{
    *os << c.name;
}

class PluginWontStart : public FilterHost, public ::testing::WithParamInterface<sNoStartCase>
{
};

TEST_P(PluginWontStart, TheCallFailsAndTheImageStays)
{
    const QString folder = m_programs + "/ORVEX/Pentimore";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString program = folder + "/pentimore.plugin";
    if (const char* script = GetParam().script) {
        QFile f(program);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(script);
        f.close();
        QFile::Permissions p = QFile::ReadOwner | QFile::WriteOwner;
        if (GetParam().executable)
            p |= QFile::ExeOwner;
        ASSERT_TRUE(f.setPermissions(p));
    } else {
        ASSERT_TRUE(QFile::link("/bin/true", program));
    }
    FilterTestHost host(64, 48, 8);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    EXPECT_EQ(host.call(filterSelectorPrepare), filterBadParameters) << env.log().right(3000).toStdString();
    EXPECT_EQ(host.call(filterSelectorStart), filterBadParameters);
    EXPECT_EQ(host.advanceCalls, 0);
    EXPECT_TRUE(host.image == host.before);
    EXPECT_EQ(host.record.outRect.right, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PluginWontStart,
    ::testing::Values(sNoStartCase{"NotExecutable", "#!/bin/sh\nexit 0\n", false},
                      sNoStartCase{"EndsAtOnce", nullptr, true},
                      sNoStartCase{"KilledAtOnce", "#!/bin/sh\nkill -KILL $$\n", true},
                      sNoStartCase{"NotAProgram", "\x7f" "ELF damaged", true}),
    [](const auto& info) { return std::string(info.param.name); });

// A plug-in asking for more than one data stream carries hears an error from advanceState; the
// plug-in keeps running and the host is never asked.
TEST_F(FilterHost, ARectanglePastTheStreamLimitIsAnErrorOfAdvanceState)
{
    installPlugin("glue-huge-rect", ORVEX_GLUE_PEER);
    FilterTestHost host(64, 48, 16);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    EXPECT_EQ(host.call(filterSelectorStart), noErr) << env.log().right(3000).toStdString();
    EXPECT_EQ(host.data, paramErr);
    EXPECT_FALSE(env.log().contains("S2M_GetRectData")) << "the host was asked";
    EXPECT_TRUE(host.image == host.before);
}

// Hosts that refuse progress and abort: no progressProc, no abortProc. The plug-in's report goes
// nowhere and its abort test hears no, so the run ends normally.
TEST_F(FilterHost, WithoutProgressAndAbortProcsTheRunEndsNormally)
{
    installPlugin("glue-cancel", ORVEX_GLUE_PEER);
    FilterTestHost host(64, 48, 8);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    host.record.progressProc = nullptr;
    host.record.abortProc = nullptr;
    EXPECT_EQ(host.call(filterSelectorStart), noErr) << env.log().right(3000).toStdString();
    EXPECT_EQ(host.data, 2) << "no abort";
    EXPECT_EQ(host.progressCalls.load(), 0);
}

// The 8-bit samples of planes 0 to 2 inverted inside the host's selection and as they were outside.
void expectInvertedInTheSelection(FilterTestHost& host)
{
    const VRect s = host.selection;
    int wrong = 0;
    for (int p = 0; p < 3; ++p)
        for (int y = 0; y < host.height; ++y)
            for (int x = 0; x < host.width; ++x) {
                const bool inverted = y >= s.top && y < s.bottom && x >= s.left && x < s.right;
                const uint8_t was = *host.sampleBefore(p, x, y);
                if (*host.sample(p, x, y) != (inverted ? uint8_t(~was) : was) && wrong++ < 5)
                    ADD_FAILURE() << "plane " << p << " x " << x << " y " << y;
            }
    EXPECT_EQ(wrong, 0);
}

// A host that moves the filter rectangle between Prepare and Start (a selection changed while the
// dialog was up) gets the rectangle of Start inverted, nothing of the earlier one.
TEST_F(FilterHost, ARectangleMovedAfterPrepareIsTheOneFiltered)
{
    installPlugin("glue-invert", ORVEX_GLUE_PEER);
    FilterTestHost host(96, 64, 8);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    host.select(VRect{2, 3, 20, 40});
    EXPECT_EQ(host.call(filterSelectorPrepare), noErr);
    host.select(VRect{30, 50, 63, 95});
    EXPECT_EQ(host.call(filterSelectorStart), noErr) << env.log().right(3000).toStdString();
    expectInvertedInTheSelection(host);
}


// The host's image as a layer or float of a document of its own description (no channel ports):
// the float at (h, v), the document wider and higher than the image by the margins.
void placeInDocument(FilterTestHost& host, ReadImageDocumentDesc& document, int h, int v, int wider, int higher)
{
    host.record.documentInfo = &document;
    host.record.isFloating = h || v;
    host.record.floatCoord = Point16{int16_t(v), int16_t(h)};
    host.record.wholeSize = Point16{int16_t(host.height + higher), int16_t(host.width + wider)};
    host.bigDocument.floatCoord32 = VPoint{v, h};
    host.bigDocument.wholeSize32 = VPoint{host.height + higher, host.width + wider};
}

// A host filtering a floating selection tells where the float sits in the document. The plug-in
// reads and writes the same rectangles, so each must reach the same pixels of the host's: the
// filter rectangle comes back inverted wherever the float is, and nothing else changes.
struct sFloatCase
{
    const char* name;
    int h, v;  // the float's position in the document
    bool bigDocument;
};

void PrintTo(const sFloatCase& c, std::ostream* os)
{
    *os << c.name;
}

class HostFloats : public FilterHost, public ::testing::WithParamInterface<sFloatCase>
{
};

TEST_P(HostFloats, ReadAndWrittenRectanglesMeetTheSamePixels)
{
    const sFloatCase& c = GetParam();
    installPlugin("glue-invert", ORVEX_GLUE_PEER);
    bridgetest::sImageShape shape{96, 64, 8, plugInModeRGBColor, 3};
    shape.bigDocument = c.bigDocument;
    FilterTestHost host(shape);
    ReadImageDocumentDesc document{};
    placeInDocument(host, document, c.h, c.v, 40, 40);
    host.select(VRect{10, 12, 40, 60});
    host.bigDocument.filterRect32 = host.selection;
    ASSERT_TRUE(host.load(kModule)) << host.error();
    EXPECT_EQ(host.call(filterSelectorPrepare), noErr);
    EXPECT_EQ(host.call(filterSelectorStart), noErr) << env.log().right(3000).toStdString();
    EXPECT_EQ(host.refusedRects, 0);
    // a float left of or above the document has its rectangles moved into the host's image
    const int dx = std::max(-c.h, 0), dy = std::max(-c.v, 0);
    host.selection = VRect{10 + dy, 12 + dx, 40 + dy, 60 + dx};
    expectInvertedInTheSelection(host);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostFloats,
    ::testing::Values(sFloatCase{"AtTheOrigin", 0, 0, false}, sFloatCase{"LeftAndAbove", -3, -5, false},
                      sFloatCase{"LeftAndAboveBigDocument", -3, -5, true}, sFloatCase{"Inside", 10, 20, false},
                      sFloatCase{"InsideBigDocument", 10, 20, true}, sFloatCase{"OnlyAcross", 7, 0, false},
                      sFloatCase{"OnlyDown", 0, 9, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A host without a selection: the editor has nothing marked to retouch, so an Apply, with or
// without a Run before it, gives every sample back as the host gave it.
class HostWithoutSelection : public ShapeChecks, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(HostWithoutSelection, GetsItsImageBackUnchanged)
{
    installPlugin("", ORVEX_PENTIMORE_PLUGIN);
    ::setenv("ORVEX_TEST_UI_ACTIONS", GetParam(), 1);
    FilterTestHost host(bridgetest::sImageShape{130, 70, 16, plugInModeRGB48, 3, true});
    host.select(VRect{0, 0, host.height, host.width});
    host.record.haveMask = 0;
    ASSERT_TRUE(host.load(kModule)) << host.error();
    EXPECT_EQ(host.call(filterSelectorPrepare), noErr);
    const int16_t result = host.call(filterSelectorStart);
    ::unsetenv("ORVEX_TEST_UI_ACTIONS");
    EXPECT_TRUE(result == noErr || result == userCanceledErr) << result << "\n" << env.log().right(3000).toStdString();
    int wrong = 0;
    for (int p = 0; p < 4; ++p)
        for (int y = 0; y < host.height; ++y)
            for (int x = 0; x < host.width; ++x)
                if (!sameAsBefore(host, p, x, y) && wrong++ < 5)
                    ADD_FAILURE() << "plane " << p << " x " << x << " y " << y << ": " << sampleText(host.sample(p, x, y), 2)
                                  << " for " << sampleText(host.sampleBefore(p, x, y), 2);
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(withoutOwnedSamples(host, host.image, 4) == withoutOwnedSamples(host, host.before, 4));
    EXPECT_EQ(host.handlesAlive, 0);
}

INSTANTIATE_TEST_SUITE_P(Actions, HostWithoutSelection, ::testing::Values("apply", "run,apply"),
                         [](const auto& info) { return std::string(info.index ? "RunThenApply" : "Apply"); });
// Row steps a host gives with the pixels: a one-row rectangle needs none, and some hosts give 0 or
// the row alone; a step shorter than the row for several rows cannot hold them, and the call must
// fail with the module's error instead of ending the host's process, or, where the host keeps more
// planes than the filter asks for, instead of reading and writing its rows over each other.
struct sStrideCase
{
    const char* name;
    int height;          // of the image and the filter rectangle
    int32_t inStride;    // what the host gives as inRowBytes (and outRowBytes below), -1: its own
    int32_t outStride;
    bool works;
    bool bottomUp = false;  // rows from the bottom up: the last row's address and a negative step
    int planes = 3;         // interleaved in the host's memory; the filter asks for the first three
};

void PrintTo(const sStrideCase& c, std::ostream* os)
{
    *os << c.name;
}

class HostRowSteps : public FilterHost, public ::testing::WithParamInterface<sStrideCase>
{
};

TEST_P(HostRowSteps, OneRowNeedsNoStepAndAShortStepFailsTheCall)
{
    const sStrideCase& c = GetParam();
    installPlugin("glue-invert", ORVEX_GLUE_PEER);
    FilterTestHost host(bridgetest::sImageShape{64, c.height, 8, plugInModeRGBColor, 3, false, c.planes - 3});
    ASSERT_TRUE(host.load(kModule)) << host.error();
    host.select(VRect{0, 0, c.height, 40});
    host.afterAdvance = [&c, &host](FilterRecord& r) {
        if (c.bottomUp && r.inData) {
            r.inData = host.sample(r.inLoPlane, r.inRect.left, r.inRect.bottom - 1);
            r.inRowBytes = -host.rowBytes;
        }
        if (c.bottomUp && r.outData) {
            r.outData = host.sample(r.outLoPlane, r.outRect.left, r.outRect.bottom - 1);
            r.outRowBytes = -host.rowBytes;
        }
        if (c.inStride >= 0 && r.inData)
            r.inRowBytes = c.inStride;
        if (c.outStride >= 0 && r.outData)
            r.outRowBytes = c.outStride;
    };
    const int16_t result = host.call(filterSelectorStart);
    if (!c.works) {
        EXPECT_EQ(result, filterBadParameters) << env.log().right(3000).toStdString();
        EXPECT_TRUE(host.image == host.before);
        EXPECT_EQ(host.call(filterSelectorStart), filterBadParameters);
        return;
    }
    EXPECT_EQ(result, noErr) << env.log().right(3000).toStdString();
    expectInvertedInTheSelection(host);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostRowSteps,
    ::testing::Values(sStrideCase{"OneRowStepZero", 1, 0, 0, true},
                      sStrideCase{"OneRowStepOfThePixelsAlone", 1, 3, 3, true},
                      sStrideCase{"InputStepZero", 20, 0, -1, false},
                      sStrideCase{"InputStepShorterThanTheRow", 20, 16 * 3 - 1, -1, false},
                      sStrideCase{"OutputStepShorterThanTheRow", 20, -1, 10, false},
                      sStrideCase{"RowsFromTheBottomUp", 20, -1, -1, true, true},
                      sStrideCase{"RowsFromTheBottomUpAmongMorePlanes", 20, -1, -1, true, true, 5},
                      sStrideCase{"InputStepShorterThanTheRowAmongMorePlanes", 20, 64 * 5 - 3, -1, false, false, 5},
                      sStrideCase{"OutputStepShorterThanTheRowAmongMorePlanes", 20, -1, 64 * 5 - 3, false, false, 5},
                      sStrideCase{"InputStepZeroAmongMorePlanes", 20, 0, -1, false, false, 5}),
    [](const auto& info) { return std::string(info.param.name); });

// What hosts keep as a filter's parameters, read at Start by a plug-in that keeps them and adds
// two ('Xtra' and a text under an unprintable key): a text of several pad blocks, a key of a type
// the bridge does not carry (an older build's), an enumeration (read without its type, so the
// write back cannot be made), and no parameters at all. A write that cannot be made leaves the
// host's descriptor as it was; nothing the module made for it is left.
struct sParameterCase
{
    const char* name;
    std::vector<bridgetest::sDescriptorEntry> entries;
    bool written;
    std::vector<bridgetest::sDescriptorEntry> result;  // the host's descriptor afterwards
};

void PrintTo(const sParameterCase& c, std::ostream* os)
{
    *os << c.name;
}

class HostParameters : public FilterHost, public ::testing::WithParamInterface<sParameterCase>
{
};

TEST_P(HostParameters, AreReadBackAndWrittenOrLeftAsTheyWere)
{
    const sParameterCase& c = GetParam();
    installPlugin("glue-params", ORVEX_GLUE_PEER);
    ::setenv("ORVEX_RPC_LOG", "0", 1);  // the texts are large
    FilterTestHost host(64, 48, 8);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    const PIDescriptorHandle original = host.makeDescriptor(c.entries);
    host.enableDescriptorParameters(original);
    const int handlesBefore = host.handlesAlive;
    EXPECT_EQ(host.call(filterSelectorStart), noErr);
    ::setenv("ORVEX_RPC_LOG", "1", 1);
    const PIDescriptorHandle now = host.descriptorParameters.descriptor;
    EXPECT_EQ(now != original, c.written);
    ASSERT_EQ(host.descriptors.count(now), 1u);
    EXPECT_TRUE(host.descriptors[now] == c.result) << host.descriptors[now].size() << " entries";
    EXPECT_EQ(host.handlesAlive, handlesBefore);
    // a repeat of the filter reads what the first run left
    EXPECT_EQ(host.call(filterSelectorStart), noErr);
    EXPECT_EQ(host.descriptors.count(host.descriptorParameters.descriptor), 1u);
}

const uint32_t kLongType = fourCC('l', 'o', 'n', 'g'), kTextType = fourCC('T', 'E', 'X', 'T');
const bridgetest::sDescriptorEntry kAmount = entry(fourCC('A', 'm', 'n', 't'), kLongType, -42);
const bridgetest::sDescriptorEntry kXtra = entry(fourCC('X', 't', 'r', 'a'), kLongType, 128);
const bridgetest::sDescriptorEntry kAdded = entry(0x01020305, kTextType, -1, 0, "added");
const bridgetest::sDescriptorEntry kBigText = entry(fourCC('B', 'i', 'g', ' '), kTextType, 0, 0, std::string(9000000, 'p'));
const bridgetest::sDescriptorEntry kUnitFloat = entry(fourCC('S', 'c', 'l', 'r'), fourCC('U', 'n', 't', 'F'), 0, 2.5);
bridgetest::sDescriptorEntry enumeration()
{
    bridgetest::sDescriptorEntry e = entry(fourCC('M', 'o', 'd', 'e'), fourCC('e', 'n', 'u', 'm'), fourCC('n', 'r', 'm', 'l'));
    e.enumType = fourCC('B', 'l', 'n', 'M');
    return e;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostParameters,
    ::testing::Values(sParameterCase{"ATextOfSeveralPadBlocks", {kAmount, kBigText}, true, {kAmount, kBigText, kXtra, kAdded}},
                      sParameterCase{"AKeyOfATypeNotCarried", {kAmount, kUnitFloat}, true, {kAmount, kXtra, kAdded}},
                      sParameterCase{"AnEnumeration", {kAmount, enumeration()}, false, {kAmount, enumeration()}},
                      sParameterCase{"NoKeys", {}, true, {kXtra, kAdded}}),
    [](const auto& info) { return std::string(info.param.name); });

// A 32-bit float image keeps values outside 0..1 (a bright sky at 3.5, a shadow below 0): the
// retouch of a spot must give every sample away from the selection back bit for bit.
TEST_F(FilterHost, AFloatRetouchLeavesHighAndNegativeValuesOutsideTheSelection)
{
    FilterTestHost host(sImageShape{160, 120, 32, plugInModeRGB96, 3});
    host.select(VRect{40, 50, 80, 110});
    const VRect s = host.selection;
    auto spot = [&](int x, int y) { return y >= s.top + 3 && y < s.bottom - 3 && x >= s.left + 4 && x < s.right - 4; };
    for (int y = 0; y < host.height; ++y)
        for (int x = 0; x < host.width; ++x)
            for (int c = 0; c < 3; ++c) {
                const float v = spot(x, y) ? 1.0f : c == 0 ? 3.5f * float(x) / float(host.width) - 0.25f
                                                  : c == 1 ? 0.1f + 0.5f * float(y) / float(host.height) : 2.0f;
                std::memcpy(host.sample(c, x, y), &v, 4);
            }
    host.before = host.image;
    ASSERT_EQ(retouchInTheEditor(host), noErr);
    constexpr int kReach = 8;  // the seams
    int changedOutside = 0, spotLeft = 0;
    for (int y = 0; y < host.height; ++y)
        for (int x = 0; x < host.width; ++x)
            for (int c = 0; c < 3; ++c) {
                const bool near = y >= s.top - kReach && y < s.bottom + kReach && x >= s.left - kReach &&
                                  x < s.right + kReach;
                const bool same = std::memcmp(host.sample(c, x, y), host.sampleBefore(c, x, y), 4) == 0;
                if (!near && !same && changedOutside++ < 5) {
                    float a, b;
                    std::memcpy(&a, host.sample(c, x, y), 4);
                    std::memcpy(&b, host.sampleBefore(c, x, y), 4);
                    ADD_FAILURE() << "plane " << c << " x " << x << " y " << y << ": " << a << " for " << b;
                }
                spotLeft += spot(x, y) && same;
            }
    EXPECT_EQ(changedOutside, 0);
    EXPECT_LT(spotLeft, (s.right - s.left - 8) * (s.bottom - s.top - 6) * 3 / 20);
}

// A host whose abort test says yes from the first question: the editor's run ends either done or
// cancelled, never half-written: a cancelled run leaves the image as it was. (The editor asks no
// abort test: its run is done.)
TEST_F(FilterHost, AnEditorRunAbortedByTheHostIsDoneOrLeavesTheImage)
{
    FilterTestHost host(256, 192, 8);
    host.select(VRect{80, 100, 112, 150});
    host.record.abortProc = [] { return uint8_t(1); };
    const int16_t result = retouchInTheEditor(host, false);
    if (result != noErr) {
        EXPECT_TRUE(host.image == host.before) << result;
    }
}

// A selection over most of a small image leaves the retouch too little to draw from: the editor
// refuses the run and tells the user why (its own message, answered by the test's user), and the
// apply after it gives every sample back.
TEST_F(FilterHost, ARunRefusedForTooLittleFreeAreaTellsTheUserAndLeavesTheImage)
{
    FilterTestHost host(96, 64, 8);
    // 60 % of the pixels: more than half, less than the two thirds that would mark the outside
    host.select(VRect{2, 2, 62, 64});
    ::setenv("ORVEX_LOG_RULES", "default=warning", 1);  // the test user's answers
    // a user who waits for a change that never comes would keep the window open for ever: after
    // two minutes the plug-in is ended, and the call fails
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(m);
        if (cv.wait_for(lock, std::chrono::minutes(2), [&] { return done; }))
            return;
        const QRegularExpression childPid("\\[S\\]: \\*\\*\\* Child pid = (\\d+)\n");
        const QRegularExpressionMatch match = childPid.match(QString::fromLatin1(env.log()));
        if (match.hasMatch())
            ::kill(pid_t(match.captured(1).toInt()), SIGKILL);
    });
    const int16_t result = retouchInTheEditor(host, false);
    {
        std::lock_guard<std::mutex> lock(m);
        done = true;
    }
    cv.notify_one();
    watchdog.join();
    ::unsetenv("ORVEX_LOG_RULES");
    ASSERT_EQ(result, noErr) << "the run never ended for the test's user";
    EXPECT_TRUE(host.image == host.before);
    QFile f(env.documents() + "/ORVEX/Orvex.log");
    const QByteArray log = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    EXPECT_TRUE(log.contains("answers \"Free area is too small, please reduce the checks or protects\""))
        << log.right(4000).constData();
}

}  // namespace

// ---- A host's user at work with the real editor: runs in a row on one image, the editor's own
// undo, the editor ended under the host, two hosts at once, images large and tiny.

namespace {

class EditorSession : public EditorRun
{
protected:
    void SetUp() override
    {
        EditorRun::SetUp();
        installPlugin("", ORVEX_PENTIMORE_PLUGIN);
    }
    // The spot on ramps in a small selection, the module loaded.
    bool loadSpotImage(FilterTestHost& host)
    {
        host.select(VRect{80, 100, 112, 150});
        paintSpotOnGradient(host);
        return host.load(kModule);
    }
    // One run as the host makes it: Prepare, Start with the test user's actions, and Finish after
    // a run that was done. Start's result.
    int16_t runOnce(FilterTestHost& host, const char* actions)
    {
        ::setenv("ORVEX_TEST_UI_ACTIONS", actions, 1);
        EXPECT_EQ(host.call(filterSelectorPrepare), noErr);
        const int16_t result = host.call(filterSelectorStart);
        ::unsetenv("ORVEX_TEST_UI_ACTIONS");
        if (result == noErr) {
            EXPECT_EQ(host.call(filterSelectorFinish), noErr);
        }
        return result;
    }
    // Samples further than the seams reach from the selection that differ from the reference.
    static int changedAwayFromTheSelection(const FilterTestHost& host, const std::vector<uint8_t>& reference)
    {
        constexpr int kSeamReach = 8;
        const VRect s = host.selection;
        int changed = 0;
        for (int y = 0; y < host.height; ++y)
            for (int x = 0; x < host.rowBytes; ++x) {
                const int px = x / 3;
                const bool near = y >= s.top - kSeamReach && y < s.bottom + kSeamReach && px >= s.left - kSeamReach &&
                                  px < s.right + kSeamReach && x < host.width * 3;
                const size_t at = size_t(y) * size_t(host.rowBytes) + size_t(x);
                changed += !near && host.image[at] != reference[at];
            }
        return changed;
    }
    // Samples of the white spot that are still as they were.
    static size_t spotLeft(const FilterTestHost& host)
    {
        const VRect s = host.selection;
        size_t left = 0;
        for (int y = s.top + 3; y < s.bottom - 3; ++y)
            for (int x = s.left + 4; x < s.right - 4; ++x)
                for (int c = 0; c < 3; ++c)
                    left += *const_cast<FilterTestHost&>(host).sample(c, x, y) == *host.sampleBefore(c, x, y);
        return left;
    }
    static size_t spotSamples(const FilterTestHost& host)
    {
        const VRect s = host.selection;
        return size_t(s.right - s.left - 8) * size_t(s.bottom - s.top - 6) * 3;
    }
    // A forked host's run on the spot image: exits 0 when it was done, retouched the spot and
    // left everything away from the selection.
    [[noreturn]] void retouchAndExit(int width, const VRect& selection)
    {
        FilterTestHost host(width, 192, 8);
        host.select(selection);
        paintSpotOnGradient(host);
        if (!host.load(kModule))
            ::_exit(2);
        const int16_t result = runOnce(host, "run,apply");
        const bool retouched = spotLeft(host) < spotSamples(host) / 20;
        const int changed = changedAwayFromTheSelection(host, host.before);
        std::fprintf(stderr, "host %d: result %d, spot retouched %d, changed away %d\n", int(::getpid()), result,
                     retouched, changed);
        ::_exit(result == noErr && retouched && changed == 0 && !::testing::Test::HasFailure() ? 0 : 1);
    }
};

// Filter, filter again with the last settings, then a run the user cancels and one applied without
// a change: each run works on what the last one left, and each has a plug-in process of its own.
TEST_F(EditorSession, RunsInARowEachWorkOnWhatTheLastLeft)
{
    FilterTestHost host(256, 192, 8);
    ASSERT_TRUE(loadSpotImage(host)) << host.error();
    ASSERT_EQ(runOnce(host, "run,apply"), noErr) << env.log().right(3000).toStdString();
    EXPECT_LT(spotLeft(host), spotSamples(host) / 20);
    EXPECT_EQ(changedAwayFromTheSelection(host, host.before), 0);
    ASSERT_EQ(runOnce(host, "run,apply"), noErr) << env.log().right(3000).toStdString();
    EXPECT_EQ(changedAwayFromTheSelection(host, host.before), 0);
    const std::vector<uint8_t> second = host.image;
    EXPECT_EQ(runOnce(host, "run,cancel"), userCanceledErr);
    EXPECT_TRUE(host.image == second) << "a cancelled run changed the host's image";
    EXPECT_EQ(runOnce(host, "apply"), noErr);
    EXPECT_TRUE(host.image == second) << "an unchanged apply changed the host's image";
    EXPECT_EQ(env.log().count("[S]: *** Child pid = "), 4);
    EXPECT_EQ(env.log().count("[M]: Master: ~State_Active : exit"), 4);
    EXPECT_EQ(host.handlesAlive, 0);
}

// The user filters another document after the first (other sizes, the module still loaded): each
// run reads and writes its own image, nothing of the one before.
TEST_F(EditorSession, TheNextDocumentIsFilteredAtItsOwnSize)
{
    for (const auto& size : {std::pair<int, int>{256, 192}, {330, 151}, {200, 263}}) {
        FilterTestHost host(size.first, size.second, 8);
        ASSERT_TRUE(loadSpotImage(host)) << host.error();
        ASSERT_EQ(runOnce(host, "run,apply"), noErr) << size.first << "x" << size.second << "\n"
                                                     << env.log().right(3000).toStdString();
        EXPECT_LT(spotLeft(host), spotSamples(host) / 20) << size.first << "x" << size.second;
        EXPECT_EQ(changedAwayFromTheSelection(host, host.before), 0) << size.first << "x" << size.second;
    }
}

// The editor's own undo: a retouch undone gives the host its image back byte for byte, and a
// retouch made again after the undo gives the host exactly what one retouch gives.
TEST_F(EditorSession, UndoInTheEditorGivesTheHostExactlyWhatTheEditorHolds)
{
    FilterTestHost host(256, 192, 8);
    ASSERT_TRUE(loadSpotImage(host)) << host.error();
    ASSERT_EQ(runOnce(host, "run,undo,apply"), noErr) << env.log().right(3000).toStdString();
    EXPECT_TRUE(host.image == host.before) << "the undone retouch reached the host";
    ASSERT_EQ(runOnce(host, "run,apply"), noErr);
    const std::vector<uint8_t> once = host.image;
    EXPECT_LT(spotLeft(host), spotSamples(host) / 20);
    host.image = host.before;
    ASSERT_EQ(runOnce(host, "run,undo,run,apply"), noErr) << env.log().right(3000).toStdString();
    EXPECT_TRUE(host.image == once) << "the retouch after the undo differs from one retouch";
}

// An action the host recorded plays the filter again with its parameters, once with the dialog
// and once without asking for it: the editor's run works each time, and the host's descriptor
// comes back as the host keeps it (the editor adds nothing to it), nothing of it left over.
TEST_F(EditorSession, AnActionsParametersPlayedBackLeaveTheHostsDescriptor)
{
    FilterTestHost host(256, 192, 8);
    ASSERT_TRUE(loadSpotImage(host)) << host.error();
    const std::vector<bridgetest::sDescriptorEntry> recorded = {
        entry(fourCC('A', 'm', 'n', 't'), fourCC('l', 'o', 'n', 'g'), 42),
        entry(fourCC('N', 'a', 'm', 'e'), fourCC('T', 'E', 'X', 'T'), 0, 0, "spot")};
    host.enableDescriptorParameters(host.makeDescriptor(recorded));
    const int handles = host.handlesAlive;
    for (const int16_t play : {int16_t(1), int16_t(2)}) {  // display, then do not display
        host.descriptorParameters.playInfo = play;
        host.image = host.before;
        ASSERT_EQ(runOnce(host, "run,apply"), noErr) << "play " << play << "\n" << env.log().right(3000).toStdString();
        EXPECT_LT(spotLeft(host), spotSamples(host) / 20);
        ASSERT_EQ(host.descriptors.count(host.descriptorParameters.descriptor), 1u);
        EXPECT_TRUE(host.descriptors[host.descriptorParameters.descriptor] == recorded) << "play " << play;
        EXPECT_EQ(host.handlesAlive, handles);
    }
}

// The editor ended from outside while its window shows the host's image (a user's task manager):
// the host's call fails instead of waiting, and its image is as it was.
std::string signalName(const ::testing::TestParamInfo<int>& info)
{
    switch (info.param) {
    case SIGKILL: return "Kill";
    case SIGTERM: return "Term";
    case SIGSEGV: return "Segv";
    case SIGABRT: return "Abort";
    case SIGSTOP: return "StopThenKill";
    default: return "Signal" + std::to_string(info.param);
    }
}

// The editor ended from outside (killed, or told to stop), or crashing (its own crash handler
// runs first), while its window waits for the user.
class EditorEnded : public FilterHost, public ::testing::WithParamInterface<int>
{
protected:
    QByteArray editorLog() const
    {
        QFile f(env.documents() + "/ORVEX/Orvex.log");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static char processState(pid_t pid)
    {
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t name = stat.rfind(')');
        return name == std::string::npos || name + 2 >= stat.size() ? '?' : stat[name + 2];
    }
    // A hung editor is no dead one: the host's call waits for it (no time-out, and the host's
    // abort test is asked only by the plug-in), and its user's way out is to end it.
    static void endStopped(pid_t plugin, const std::atomic<bool>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (processState(plugin) != 'T' && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(processState(plugin), 'T');
        EXPECT_FALSE(done.load()) << "the call ended while the editor was stopped";
        ::kill(plugin, SIGKILL);
    }
};

TEST_P(EditorEnded, WithItsWindowOpenFailsTheCallAndLeavesTheImage)
{
    installPlugin("", ORVEX_PENTIMORE_PLUGIN);
    ::setenv("ORVEX_LOG_RULES", "default=debug", 1);
    ::unsetenv("ORVEX_TEST_UI_ACTIONS");  // nobody answers: the window stays until it is ended
    FilterTestHost host(256, 192, 8);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    std::atomic<bool> done{false};
    std::atomic<pid_t> killed{0};
    std::thread killer([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!done && std::chrono::steady_clock::now() < deadline) {
            const pid_t plugin = pluginPidIn(env.log());
            if (plugin && (editorLog().contains("UI9.1") || std::chrono::steady_clock::now() + std::chrono::seconds(5) > deadline)) {
                killed = plugin;
                ::kill(killed, GetParam());
                if (GetParam() == SIGSTOP)
                    endStopped(plugin, done);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    EXPECT_EQ(host.call(filterSelectorPrepare), noErr);
    const int16_t result = host.call(filterSelectorStart);
    done = true;
    killer.join();
    ASSERT_GT(killed.load(), 0) << "the window never showed\n" << env.log().right(3000).constData();
    EXPECT_EQ(result, filterBadParameters);
    EXPECT_TRUE(host.image == host.before);
    EXPECT_EQ(host.record.outRect.right, 0);
    EXPECT_EQ(host.handlesAlive, 0);
    EXPECT_EQ(host.call(filterSelectorStart), filterBadParameters);
}

INSTANTIATE_TEST_SUITE_P(Signals, EditorEnded, ::testing::Values(SIGKILL, SIGTERM, SIGSEGV, SIGABRT, SIGHUP, SIGSTOP),
                         signalName);

// The editor ended from outside while it writes its result back (after Apply): the host's call
// fails instead of waiting or reporting success.
TEST_F(EditorSession, AnEditorKilledWhileWritingBackFailsTheCall)
{
    FilterTestHost host(256, 192, 8);
    ASSERT_TRUE(loadSpotImage(host)) << host.error();
    pid_t killed = 0;
    host.afterAdvance = [&](FilterRecord& r) {
        if (killed || !r.outData)
            return;
        if ((killed = pluginPidIn(env.log())) > 0)
            ::kill(killed, SIGKILL);
    };
    const int16_t result = runOnce(host, "run,apply");
    ASSERT_GT(killed, 0) << "the editor wrote nothing back";
    EXPECT_EQ(result, filterBadParameters);
    EXPECT_EQ(host.record.outRect.right, 0);
    EXPECT_EQ(host.call(filterSelectorStart), filterBadParameters);
}

// The host's advanceState calls as the module logs them, in order: for each, whether it was a
// write and the rectangle (left, top, right, bottom) and planes written.
struct sHostTransfer
{
    bool write;
    int left, top, right, bottom, lo, hi;
};

std::vector<sHostTransfer> hostTransfers(const QByteArray& log)
{
    static const QRegularExpression line(
        "\\[M\\]: S2M_(Get|Set)RectData (?:\\((?:small|big)Data\\) )?\\[rNum=\\d\\] \\[(-?\\d+),(-?\\d+),(-?\\d+),(-?\\d+)\\] "
        "\\[(\\d+):(\\d+)\\]");
    std::vector<sHostTransfer> out;
    for (QRegularExpressionMatchIterator it = line.globalMatch(QString::fromLatin1(log)); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out.push_back(sHostTransfer{m.captured(1) == "Set", m.captured(2).toInt(), m.captured(3).toInt(),
                                    m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(),
                                    m.captured(7).toInt()});
    }
    return out;
}

// The host refuses the second of the editor's writes (one plane each): the call fails, the plug-in
// process ends with it, and the host's image holds exactly what reached it before: the first
// plane as the editor retouched it, the other planes as they were. The host is told of the failure
// and has to drop the half-written result itself; the editor's work is gone with its process.
TEST_F(EditorSession, AWriteRefusedPartWayLeavesWhatWasWrittenBeforeAndFailsTheCall)
{
    std::vector<uint8_t> retouched;
    std::vector<sHostTransfer> transfers;
    {
        FilterTestHost good(256, 192, 8);  // one host at a time: the test host's procs find it
        ASSERT_TRUE(loadSpotImage(good)) << good.error();
        ASSERT_EQ(runOnce(good, "run,apply"), noErr) << env.log().right(3000).toStdString();
        ASSERT_NE(good.image, good.before) << "the retouch changed nothing";
        retouched = good.image;
        transfers = hostTransfers(env.log());
        ASSERT_EQ(int(transfers.size()), good.advanceCalls);
    }
    std::vector<int> writes;  // advanceState call numbers, from 1
    for (size_t i = 0; i < transfers.size(); ++i)
        if (transfers[i].write)
            writes.push_back(int(i) + 1);
    ASSERT_EQ(writes.size(), 3u) << "one write per plane";
    const sHostTransfer first = transfers[size_t(writes[0] - 1)];
    ASSERT_EQ(first.lo, first.hi);

    FilterTestHost host(256, 192, 8);
    ASSERT_TRUE(loadSpotImage(host)) << host.error();
    host.failAdvanceAt = writes[1];
    host.advanceError = -108;
    const int16_t result = runOnce(host, "run,apply");
    EXPECT_EQ(result, filterBadParameters) << env.log().right(3000).toStdString();
    EXPECT_EQ(host.advanceCalls, writes[1]);
    int wrong = 0;
    for (int p = 0; p < 3; ++p)
        for (int y = 0; y < host.height; ++y)
            for (int x = 0; x < host.width; ++x) {
                const bool written =
                    p == first.lo && x >= first.left && x < first.right && y >= first.top && y < first.bottom;
                const size_t at = size_t(host.sample(p, x, y) - host.image.data());
                const uint8_t expected = written ? retouched[at] : host.before[at];
                if (*host.sample(p, x, y) != expected && wrong++ < 5)
                    ADD_FAILURE() << "plane " << p << " x " << x << " y " << y << ": " << int(*host.sample(p, x, y))
                                  << " for " << int(expected);
            }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(host.record.outRect.right, 0);
    EXPECT_EQ(host.handlesAlive, 0);
    EXPECT_EQ(host.call(filterSelectorStart), filterBadParameters);
}

// Two hosts filter at once with the same user's settings: each gets its own image back,
// retouched in its own selection only. The first has used the filter already when the second
// process is forked from it, as hosts start helper processes of their own; each is a master with
// a pad of its own.
TEST_F(EditorSession, TwoHostsAtOnceEachGetTheirOwnImage)
{
    {
        FilterTestHost first(256, 192, 8);
        first.select(VRect{80, 100, 112, 150});
        paintSpotOnGradient(first);
        ASSERT_TRUE(first.load(kModule)) << first.error();
        ASSERT_EQ(runOnce(first, "run,apply"), noErr) << env.log().right(3000).toStdString();
    }
    const VRect selections[2] = {VRect{80, 100, 112, 150}, VRect{40, 30, 72, 80}};
    const QStringList before = allPadNames();
    pid_t hosts[2] = {};
    for (int i = 0; i < 2; ++i) {
        hosts[i] = ::fork();
        ASSERT_GE(hosts[i], 0);
        if (hosts[i] == 0) {
            retouchAndExit(256 + 32 * i, selections[i]);
        }
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    for (const pid_t pid : hosts) {
        int end = -1, status = 0;
        while (end == -1 && std::chrono::steady_clock::now() < deadline) {
            if (::waitpid(pid, &status, WNOHANG) == pid)
                end = status;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (end == -1) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        EXPECT_TRUE(end != -1 && WIFEXITED(end) && WEXITSTATUS(end) == 0)
            << "host " << pid << " wait status " << end << "\n" << env.log().right(3000).constData();
        EXPECT_EQ(namesOfAddedSince(pid, before).join(' ').toStdString(), "");
    }
}

// A second host filters while the first host's editor waits for its user: the second gets its
// retouch; the first, its editor ended afterwards, gets its error and its image as it was.
TEST_F(EditorSession, ASecondHostFiltersWhileTheFirstWaitsForItsUser)
{
    ::setenv("ORVEX_LOG_RULES", "default=warning", 1);  // the editor's traces
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    const QStringList before = allPadNames();
    const pid_t second = ::fork();
    ASSERT_GE(second, 0);
    if (second == 0) {
        ::close(go[1]);
        char c = 0;
        if (::read(go[0], &c, 1) != 1)
            ::_exit(3);
        retouchAndExit(288, VRect{40, 30, 72, 80});
    }
    ::close(go[0]);
    FilterTestHost first(256, 192, 8);
    ASSERT_TRUE(loadSpotImage(first)) << first.error();
    int secondEnd = -1;
    std::atomic<bool> done{false};
    std::thread user([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        auto editorLog = [this] {
            QFile f(env.documents() + "/ORVEX/Orvex.log");
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        while (!done && std::chrono::steady_clock::now() < deadline && !editorLog().contains("UI9.1"))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const pid_t waiting = pluginPidIn(env.log());
        if (::write(go[1], "g", 1) != 1)
            return;
        int status = 0;
        while (std::chrono::steady_clock::now() < deadline)
            if (::waitpid(second, &status, WNOHANG) == second) {
                secondEnd = status;
                break;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        if (secondEnd == -1) {
            ::kill(second, SIGKILL);
            ::waitpid(second, nullptr, 0);
        }
        // the first host's user never answers: its editor is ended
        if (waiting > 0 && !done)
            ::kill(waiting, SIGKILL);
    });
    ::unsetenv("ORVEX_TEST_UI_ACTIONS");
    EXPECT_EQ(first.call(filterSelectorPrepare), noErr);
    const int16_t result = first.call(filterSelectorStart);
    done = true;
    user.join();
    ::close(go[1]);
    ::unsetenv("ORVEX_LOG_RULES");
    EXPECT_TRUE(secondEnd != -1 && WIFEXITED(secondEnd) && WEXITSTATUS(secondEnd) == 0)
        << "second host wait status " << secondEnd << "\n" << env.log().right(3000).constData();
    EXPECT_EQ(result, filterBadParameters);
    EXPECT_TRUE(first.image == first.before);
    EXPECT_EQ(namesOfAddedSince(second, before).join(' ').toStdString(), "");
}

}  // namespace

// ---- The retouch in each mode and depth the editor takes, on images large and tiny: smooth ramps
// with a flat spot inside a small selection. The spot is rebuilt; no sample of the planes the
// filter owns changes further out than the seams reach, and nothing between the samples changes.
// An image too small to draw from has its run refused, and the apply after it gives the image back.

namespace {

struct sRetouchShapeCase
{
    const char* name;
    bridgetest::sImageShape shape;
    VRect selection;  // top, left, bottom, right
    bool retouched;
    const char* told = nullptr;  // the start of what a refused run tells the user
    bool seeThrough = false;     // the layer clear on its left quarter, half clear on the next
    int layerMasks = 0;          // of the shape's extra planes, the first are layer masks
    bool fullWhites = false;     // 16-bit: the spot and the top rows at the host's full value
    int floatH = 0, floatV = 0;  // the image a float at this place of a larger document
    int documentMargin = 0;      // the document past the image, right and below
};

void PrintTo(const sRetouchShapeCase& c, std::ostream* os)
{
    *os << c.name;
}

class HostShapesRetouched : public ShapeChecks, public ::testing::WithParamInterface<sRetouchShapeCase>
{
protected:
    static bool inSpot(const VRect& s, int x, int y)
    {
        return y >= s.top + 3 && y < s.bottom - 3 && x >= s.left + 4 && x < s.right - 4;
    }
    // Values in 0..1 written as the host keeps them (16-bit: 0..32768).
    static void put(FilterTestHost& host, int p, int x, int y, double v)
    {
        uint8_t* s = host.sample(p, x, y);
        if (host.bytesPerSample == 1) {
            *s = uint8_t(std::lround(v * 255));
        } else if (host.bytesPerSample == 2) {
            const uint16_t w = uint16_t(std::lround(v * 32768));
            std::memcpy(s, &w, 2);
        } else {
            const float f = float(v);
            std::memcpy(s, &f, 4);
        }
    }
    static void paint(FilterTestHost& host, int colourPlanes, bool seeThrough)
    {
        const VRect s = host.selection;
        for (int p = 0; p < host.planes; ++p)
            for (int y = 0; y < host.height; ++y)
                for (int x = 0; x < host.width; ++x) {
                    const double ramp = p == 0 ? 0.1 + 0.7 * x / host.width : p == 1 ? 0.1 + 0.7 * y / host.height : 0.45;
                    const double alpha = !seeThrough || x >= host.width / 2 ? 1.0 : x >= host.width / 4 ? 0.5 : 0.0;
                    put(host, p, x, y, p >= colourPlanes ? alpha : inSpot(s, x, y) ? 0.98 : ramp);
                }
        host.before = host.image;
    }
};

TEST_P(HostShapesRetouched, TheSpotIsRebuiltAndNothingFarFromTheSelectionChanges)
{
    const sRetouchShapeCase& c = GetParam();
    installPlugin("", ORVEX_PENTIMORE_PLUGIN);
    ::setenv("ORVEX_TEST_UI_ACTIONS", "run,apply", 1);
    ::setenv("ORVEX_LOG_RULES", "default=warning", 1);  // the test user's answers
    FilterTestHost host(c.shape);
    host.select(c.selection);
    paint(host, c.shape.colourPlanes, c.seeThrough);
    ReadImageDocumentDesc document{};
    if (c.floatH || c.floatV || c.documentMargin)
        placeInDocument(host, document, c.floatH, c.floatV, c.documentMargin, c.documentMargin);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    EXPECT_EQ(host.call(filterSelectorPrepare), noErr);
    const int16_t result = host.call(filterSelectorStart);
    ::unsetenv("ORVEX_TEST_UI_ACTIONS");
    ::unsetenv("ORVEX_LOG_RULES");
    // a refused run is done (the user was told, and applied nothing) or, when the image could not
    // be read, cancelled; never a failure reported as a change
    EXPECT_TRUE(result == noErr || (!c.retouched && result == userCanceledErr)) << result << "\n"
                                                                                 << env.log().right(4000).toStdString();
    const int owned = c.shape.colourPlanes + (c.shape.transparency ? 1 : 0);
    if (!c.retouched) {
        EXPECT_TRUE(host.image == host.before);
        QFile f(env.documents() + "/ORVEX/Orvex.log");
        const QByteArray log = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        // the user reads why, in words
        const QRegularExpressionMatch told = QRegularExpression("answers \"([^\"]*)\"").match(QString::fromUtf8(log));
        EXPECT_TRUE(told.captured(1).startsWith(QString::fromUtf8(c.told))) << log.right(3000).constData();
        return;
    }
    constexpr int kSeamReach = 8;
    const VRect s = host.selection;
    int changedAway = 0;
    size_t spotLeft = 0, spot = 0;
    for (int p = 0; p < owned; ++p)
        for (int y = 0; y < host.height; ++y)
            for (int x = 0; x < host.width; ++x) {
                const bool near = y >= s.top - kSeamReach && y < s.bottom + kSeamReach &&
                                  x >= s.left - kSeamReach && x < s.right + kSeamReach;
                const bool same = sameAsBefore(host, p, x, y);
                if (!near && !same && changedAway++ < 5)
                    ADD_FAILURE() << "plane " << p << " x " << x << " y " << y << ": "
                                  << sampleText(host.sample(p, x, y), host.bytesPerSample) << " for "
                                  << sampleText(host.sampleBefore(p, x, y), host.bytesPerSample);
                if (p < c.shape.colourPlanes && inSpot(s, x, y)) {
                    ++spot;
                    spotLeft += same;
                }
            }
    EXPECT_EQ(changedAway, 0);
    EXPECT_LT(spotLeft, spot / 20) << "the spot is still there";
    EXPECT_TRUE(withoutOwnedSamples(host, host.image, owned) == withoutOwnedSamples(host, host.before, owned));
    EXPECT_EQ(host.handlesAlive, 0);
}

// An Apply without a change on a layer clear on its left quarter and half clear on the next: every
// sample comes back as the host gave it, the colour under the clear stretch too.
class HostLayersSeeThrough : public HostShapesRetouched
{
};

TEST_P(HostLayersSeeThrough, AnApplyWithoutChangeGivesBackTheColourUnderClearPixels)
{
    const sRetouchShapeCase& c = GetParam();
    installPlugin("", ORVEX_PENTIMORE_PLUGIN);
    ::setenv("ORVEX_TEST_UI_ACTIONS", "apply", 1);
    FilterTestHost host(c.shape);
    host.select(c.selection);
    paint(host, c.shape.colourPlanes, true);
    ASSERT_TRUE(host.load(kModule)) << host.error();
    EXPECT_EQ(host.call(filterSelectorPrepare), noErr);
    EXPECT_EQ(host.call(filterSelectorStart), noErr) << env.log().right(4000).toStdString();
    ::unsetenv("ORVEX_TEST_UI_ACTIONS");
    const int owned = c.shape.colourPlanes + 1;
    int wrong = 0;
    for (int p = 0; p < owned; ++p)
        for (int y = 0; y < host.height; ++y)
            for (int x = 0; x < host.width; ++x)
                if (!sameAsBefore(host, p, x, y) && wrong++ < 5)
                    ADD_FAILURE() << "plane " << p << " x " << x << " y " << y << ": "
                                  << sampleText(host.sample(p, x, y), host.bytesPerSample) << " for "
                                  << sampleText(host.sampleBefore(p, x, y), host.bytesPerSample);
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(withoutOwnedSamples(host, host.image, owned) == withoutOwnedSamples(host, host.before, owned));
}

// Odd but legal values of a host, retouched through each way a host hands over its pixels: its
// own memory, buffers of its own with row steps of its own, and channel ports. The editor's
// result is one and the same whatever the way, nothing away from the selection changes, the
// planes the filter does not own come back as they were, and a 16-bit host's range is kept.
class HostOddValues : public HostShapesRetouched
{
protected:
    std::vector<uint8_t> retouchedBy(bridgetest::sImageShape shape, const char* way)
    {
        shape.buffered = std::strcmp(way, "buffers") == 0;
        shape.channelPorts = std::strcmp(way, "ports") == 0;
        FilterTestHost host(shape);
        const sRetouchShapeCase& c = GetParam();
        host.record.inLayerMasks = host.record.outLayerMasks = int16_t(c.layerMasks);
        host.record.inNonLayerPlanes = host.record.outNonLayerPlanes = int16_t(shape.extraPlanes - c.layerMasks);
        host.select(c.selection);
        paint(host, shape.colourPlanes, c.seeThrough);
        if (c.selection.bottom - c.selection.top < 7)
            paintSelectionBright(host, shape.colourPlanes);
        if (c.fullWhites)
            paintFullWhites(host, shape.colourPlanes);
        ::setenv("ORVEX_TEST_UI_ACTIONS", "run,apply", 1);
        EXPECT_TRUE(host.load(kModule)) << host.error();
        EXPECT_EQ(host.call(filterSelectorPrepare), noErr);
        EXPECT_EQ(host.call(filterSelectorStart), noErr) << way << "\n" << env.log().right(4000).toStdString();
        ::unsetenv("ORVEX_TEST_UI_ACTIONS");
        EXPECT_EQ(host.handlesAlive, 0) << way;
        if (std::strcmp(way, "memory") == 0)
            checkAwayAndRange(host);
        return host.image;
    }
    // A selection too thin for a spot inside it is a spot itself.
    static void paintSelectionBright(FilterTestHost& host, int colourPlanes)
    {
        const VRect s = host.selection;
        for (int p = 0; p < colourPlanes; ++p)
            for (int y = s.top; y < s.bottom; ++y)
                for (int x = s.left; x < s.right; ++x)
                    put(host, p, x, y, 0.98);
        host.before = host.image;
    }
    // The module takes the channel ports or advanceState for as long as it stays loaded, as its
    // first Start found the host: the run through the ports is a forked host's, before any other.
    std::vector<uint8_t> retouchedByPortsInAChild(const bridgetest::sImageShape& shape)
    {
        const std::string path = (env.documents() + "/../ports-image.bin").toStdString();
        const pid_t child = ::fork();
        if (child == 0) {
            const std::vector<uint8_t> image = retouchedBy(shape, "ports");
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
            ::_exit(out && !::testing::Test::HasFailure() ? 0 : 1);
        }
        int status = -1;
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the host through channel ports failed";
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void paintFullWhites(FilterTestHost& host, int colourPlanes)
    {
        const uint16_t full = 32768;
        for (int p = 0; p < colourPlanes; ++p)
            for (int y = 0; y < host.height; ++y)
                for (int x = 0; x < host.width; ++x)
                    if (y < 8 || inSpot(host.selection, x, y))
                        std::memcpy(host.sample(p, x, y), &full, 2);
        host.before = host.image;
    }
    void checkAwayAndRange(const FilterTestHost& host) const
    {
        const sRetouchShapeCase& c = GetParam();
        const int owned = c.shape.colourPlanes + (c.shape.transparency ? 1 : 0);
        constexpr int kSeamReach = 8;
        const VRect s = host.selection;
        int wrong = 0;
        for (int p = 0; p < owned; ++p)
            for (int y = 0; y < host.height; ++y)
                for (int x = 0; x < host.width; ++x) {
                    const bool near = y >= s.top - kSeamReach && y < s.bottom + kSeamReach &&
                                      x >= s.left - kSeamReach && x < s.right + kSeamReach;
                    uint16_t v = 0;
                    if (host.bytesPerSample == 2)
                        std::memcpy(&v, const_cast<FilterTestHost&>(host).sample(p, x, y), 2);
                    if (((!near && !sameAsBefore(host, p, x, y)) || v > 32768) && wrong++ < 5)
                        ADD_FAILURE() << "plane " << p << " x " << x << " y " << y << ": "
                                      << sampleText(const_cast<FilterTestHost&>(host).sample(p, x, y), host.bytesPerSample)
                                      << " for " << sampleText(host.sampleBefore(p, x, y), host.bytesPerSample);
                }
        EXPECT_EQ(wrong, 0);
        EXPECT_TRUE(withoutOwnedSamples(host, host.image, owned) == withoutOwnedSamples(host, host.before, owned));
        EXPECT_FALSE(withoutOwnedSamples(host, host.image, 0) == withoutOwnedSamples(host, host.before, 0))
            << "the retouch changed nothing";
    }
};

TEST_P(HostOddValues, GiveTheEditorsResultWhateverWayThePixelsTake)
{
    const sRetouchShapeCase& c = GetParam();
    installPlugin("", ORVEX_PENTIMORE_PLUGIN);
    const std::vector<uint8_t> ports = retouchedByPortsInAChild(c.shape);
    const std::vector<uint8_t> memory = retouchedBy(c.shape, "memory");
    const std::vector<uint8_t> buffers = retouchedBy(c.shape, "buffers");
    EXPECT_TRUE(buffers == memory);
    EXPECT_TRUE(ports == memory);
}

constexpr VRect kSmallSelection{80, 100, 112, 150};

INSTANTIATE_TEST_SUITE_P(
    Cases, HostShapesRetouched,
    ::testing::Values(
        sRetouchShapeCase{"Grey8", sImageShape{256, 192, 8, plugInModeGrayScale, 1}, kSmallSelection, true},
        sRetouchShapeCase{"Grey16", sImageShape{256, 192, 16, plugInModeGray16, 1}, kSmallSelection, true},
        sRetouchShapeCase{"Grey32", sImageShape{256, 192, 32, plugInModeGray32, 1}, kSmallSelection, true},
        sRetouchShapeCase{"Cmyk8", sImageShape{256, 192, 8, plugInModeCMYKColor, 4}, kSmallSelection, true},
        sRetouchShapeCase{"Cmyk16", sImageShape{256, 192, 16, plugInModeCMYK64, 4}, kSmallSelection, true},
        sRetouchShapeCase{"Lab8", sImageShape{256, 192, 8, plugInModeLabColor, 3}, kSmallSelection, true},
        sRetouchShapeCase{"Lab16", sImageShape{256, 192, 16, plugInModeLab48, 3}, kSmallSelection, true},
        sRetouchShapeCase{"Rgb16", sImageShape{256, 192, 16, plugInModeRGB48, 3}, kSmallSelection, true},
        sRetouchShapeCase{"Rgb8LayerWithTransparency", sImageShape{256, 192, 8, plugInModeRGBColor, 3, true},
                          kSmallSelection, true},
        sRetouchShapeCase{"Rgb8LayerPartlyClear", sImageShape{256, 192, 8, plugInModeRGBColor, 3, true},
                          kSmallSelection, true, nullptr, true},
        sRetouchShapeCase{"Rgb16LayerPartlyClear", sImageShape{256, 192, 16, plugInModeRGB48, 3, true},
                          kSmallSelection, true, nullptr, true},
        sRetouchShapeCase{"Rgb16PlanarWithTransparency",
                          sImageShape{256, 192, 16, plugInModeRGB48, 3, true, 0, 5, true}, kSmallSelection, true},
        sRetouchShapeCase{"Cmyk8OddSizeWithTransparency", sImageShape{257, 193, 8, plugInModeCMYKColor, 4, true, 0, 3},
                          kSmallSelection, true},
        sRetouchShapeCase{"Rgb16ChannelPorts", sImageShape{256, 192, 16, plugInModeRGB48, 3, false, 0, 13, false, 0, false, true},
                          kSmallSelection, true},
        sRetouchShapeCase{"Lab16TransparencyBigDocument",
                          sImageShape{256, 192, 16, plugInModeLab48, 3, true, 0, 2, false, 3, true}, kSmallSelection, true},
        sRetouchShapeCase{"Rgb8Large", sImageShape{8000, 6000, 8, plugInModeRGBColor, 3, false, 0, 7},
                          VRect{3000, 4000, 3040, 4060}, true},
        sRetouchShapeCase{"Rgb16LargeWithTransparency", sImageShape{8000, 6000, 16, plugInModeRGB48, 3, true, 0, 3},
                          VRect{5000, 7000, 5040, 7060}, true},
        // coordinates past 16 bits, from a host of big documents, and past the glue's limit for
        // them from a host of 16-bit coordinates
        sRetouchShapeCase{"Rgb8WiderThan16BitCoordinates",
                          sImageShape{40000, 120, 8, plugInModeRGBColor, 3, false, 0, 3, false, 0, true},
                          VRect{40, 36000, 80, 36060}, true},
        sRetouchShapeCase{"Rgb16TallerThanTheGluesLimit", sImageShape{100, 30100, 16, plugInModeRGB48, 3, true},
                          VRect{30020, 30, 30060, 80}, true},
        sRetouchShapeCase{"OnePixel", sImageShape{1, 1, 8, plugInModeRGBColor, 3}, VRect{0, 0, 1, 1}, false,
                          // all of the image selected marks the outside: nothing
                          "No selection, please check the area for retouching"},
        sRetouchShapeCase{"TwoByTwo", sImageShape{2, 2, 16, plugInModeRGB48, 3}, VRect{0, 0, 1, 1}, false,
                          "Can not find a suitable patch: the image (2 \u00d7 2 pixels) is too thin"},
        sRetouchShapeCase{"ThreeByTwoCmyk", sImageShape{3, 2, 8, plugInModeCMYKColor, 4}, VRect{0, 1, 2, 2}, false,
                          "Can not find a suitable patch: the image (3 \u00d7 2 pixels) is too thin"}),
    [](const auto& info) { return std::string(info.param.name); });

// The same through the channel ports of newer hosts, the buffers of hosts that copy, and with
// the host's own profile.
INSTANTIATE_TEST_SUITE_P(
    HostKinds, HostShapesRetouched,
    ::testing::Values(
        sRetouchShapeCase{"Grey8ChannelPorts", throughPorts(sImageShape{256, 192, 8, plugInModeGrayScale, 1}),
                          kSmallSelection, true},
        sRetouchShapeCase{"Cmyk16ChannelPortsWithTransparency",
                          throughPorts(sImageShape{257, 193, 16, plugInModeCMYK64, 4, true}), kSmallSelection, true},
        sRetouchShapeCase{"Lab8ChannelPortsPartlyClear", throughPorts(sImageShape{256, 192, 8, plugInModeLabColor, 3, true}),
                          kSmallSelection, true, nullptr, true},
        sRetouchShapeCase{"Rgb16LargeChannelPorts", throughPorts(sImageShape{12000, 8000, 16, plugInModeRGB48, 3}),
                          VRect{4000, 6000, 4040, 6060}, true},
        sRetouchShapeCase{"Lab16Buffered", buffered(sImageShape{256, 192, 16, plugInModeLab48, 3}), kSmallSelection, true},
        sRetouchShapeCase{"Rgb8BufferedPartlyClear", buffered(sImageShape{256, 192, 8, plugInModeRGBColor, 3, true}),
                          kSmallSelection, true, nullptr, true},
        sRetouchShapeCase{"Rgb16ProPhoto", withProfile(sImageShape{256, 192, 16, plugInModeRGB48, 3}, "compact-icc/ProPhoto-v4.icc"),
                          kSmallSelection, true},
        sRetouchShapeCase{"Cmyk8Fogra39", withProfile(sImageShape{256, 192, 8, plugInModeCMYKColor, 4},
                                                      "made/cmyk-fogra39-argyll-lowq-v2.icc"),
                          kSmallSelection, true},
        sRetouchShapeCase{"Grey16Gamma22", withProfile(sImageShape{256, 192, 16, plugInModeGray16, 1},
                                                       "made/grey-gamma22-lcms-v2.icc"),
                          kSmallSelection, true}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Cases, HostLayersSeeThrough,
    ::testing::Values(
        sRetouchShapeCase{"Rgb8", sImageShape{256, 192, 8, plugInModeRGBColor, 3, true}, kSmallSelection, true},
        sRetouchShapeCase{"Rgb16Planar", sImageShape{256, 192, 16, plugInModeRGB48, 3, true, 0, 5, true},
                          kSmallSelection, true},
        sRetouchShapeCase{"Cmyk8OddSize", sImageShape{257, 193, 8, plugInModeCMYKColor, 4, true, 0, 3},
                          kSmallSelection, true},
        sRetouchShapeCase{"Lab16", sImageShape{130, 70, 16, plugInModeLab48, 3, true, 0, 2}, VRect{20, 60, 40, 90},
                          true}),
    [](const auto& info) { return std::string(info.param.name); });

// A one-pixel selection in the far corner, a selection along the far edges of an image no tile
// fits, 16-bit whites at the host's full value 32768, and seven planes: colour, transparency, a
// layer mask and two alpha channels.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostOddValues,
    ::testing::Values(
        sRetouchShapeCase{"OnePixelInTheFarCorner", sImageShape{257, 193, 8, plugInModeRGBColor, 3, false, 0, 5},
                          VRect{192, 256, 193, 257}, true},
        sRetouchShapeCase{"AlongTheFarEdges", sImageShape{257, 193, 8, plugInModeRGBColor, 3, false, 0, 3},
                          VRect{150, 200, 193, 257}, true},
        sRetouchShapeCase{"AlongTheFarEdgesBigDocument",
                          sImageShape{257, 193, 16, plugInModeRGB48, 3, true, 0, 2, false, 0, true}, VRect{150, 200, 193, 257},
                          true},
        sRetouchShapeCase{"Rgb16FullWhites", sImageShape{256, 192, 16, plugInModeRGB48, 3}, kSmallSelection, true, nullptr,
                          false, 0, true},
        sRetouchShapeCase{"Grey16FullWhitesWithTransparency", sImageShape{256, 192, 16, plugInModeGray16, 1, true},
                          kSmallSelection, true, nullptr, false, 0, true},
        sRetouchShapeCase{"SevenPlanes", sImageShape{256, 192, 8, plugInModeRGBColor, 3, true, 3, 1}, kSmallSelection,
                          true, nullptr, true, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A layer or float smaller than the host's document: the spot is rebuilt where the host has it.
sRetouchShapeCase inDocument(const char* name, int h, int v, int margin, int bits)
{
    sRetouchShapeCase c{name, sImageShape{256, 192, bits, bits == 16 ? plugInModeRGB48 : plugInModeRGBColor, 3, true},
                        kSmallSelection, true};
    c.floatH = h;
    c.floatV = v;
    c.documentMargin = margin;
    return c;
}

INSTANTIATE_TEST_SUITE_P(
    InDocuments, HostShapesRetouched,
    ::testing::Values(inDocument("DocumentLarger", 0, 0, 50, 8), inDocument("FloatInside", 7, 5, 40, 16),
                      inDocument("FloatLeftAndAbove", -20, -10, 0, 8)),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// ---- The editor's own tools in the plug-in's window, on a display of its own (ORVEX_E2E_INNER, as
// tests/app/e2e/own_display.sh runs it), driven with xdotool as a user: the spot tool heals a dark
// spot, undo brings it back, a second click heals it again; Ctrl+S gives the host what the window
// shows. Closing with the window's button after a change and answering "Don't apply" gives the host
// its image back byte for byte. Every wait is for a condition: a line of the editor's trace, a
// window, the pixels on screen.

namespace {

class PluginToolsOnScreen : public FilterHost
{
protected:
    static constexpr int kWidth = 320, kHeight = 240, kSpotX = 160, kSpotY = 120, kSpotRadius = 7;

    void SetUp() override
    {
        FilterHost::SetUp();
        if (!std::getenv("ORVEX_E2E_INNER") || !std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs a display of its own";
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        ::setenv("ORVEX_LOG_RULES", "default=debug", 1);
        ::unsetenv("ORVEX_TEST_UI_ACTIONS");
        installPlugin("", ORVEX_PENTIMORE_PLUGIN);
    }
    void TearDown() override
    {
        if (m_hostThread.joinable()) {
            // a test that failed half-way: the editor is ended, so that the host's call returns
            if (const pid_t plugin = pluginPid())
                ::kill(plugin, SIGKILL);
            m_hostThread.join();
        }
        FilterHost::TearDown();
    }
    static std::string shell(const std::string& command)
    {
        std::string out;
        if (FILE* p = ::popen(command.c_str(), "r")) {
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
                out.append(buffer, n);
            ::pclose(p);
        }
        return out;
    }
    QByteArray editorLog() const
    {
        QFile f(env.documents() + "/ORVEX/Orvex.log");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    int count(const char* line) const { return int(editorLog().count(line)); }
    static bool waitFor(int seconds, const std::function<bool()>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return condition();
    }
    pid_t pluginPid() const { return pluginPidIn(env.log()); }
    std::string window() const
    {
        const std::string ids = shell("xdotool search --onlyvisible --pid " + std::to_string(pluginPid()) + " 2>/dev/null");
        return ids.substr(0, ids.find('\n'));
    }
    // The image on screen as the last trace of the view gives it: x, y, width, height.
    QRect shownImage() const
    {
        const QList<QByteArray> lines = editorLog().split('\n');
        for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
            const int at = it->indexOf("PUI.view ");
            if (at < 0)
                continue;
            const QList<QByteArray> v = it->mid(at + 9).trimmed().split(' ');
            if (v.size() == 4)
                return QRect(v[0].toInt(), v[1].toInt(), v[2].toInt(), v[3].toInt());
        }
        return QRect();
    }
    static QImage screen()
    {
        const QString file = QDir::temp().filePath(QString("orvex-tools-%1.ppm").arg(::getpid()));
        if (std::system(("import -window root 'ppm:" + file.toStdString() + "'").c_str()) != 0)
            return QImage();
        QImage shot(file);
        QFile::remove(file);
        return shot.convertToFormat(QImage::Format_RGB32);
    }
    // Where an image pixel's centre is on screen.
    QPoint onScreen(int x, int y) const
    {
        const QRect r = shownImage();
        return QPoint(r.x() + int((x + 0.5) * r.width() / kWidth), r.y() + int((y + 0.5) * r.height() / kHeight));
    }
    // Whether the spot is dark on screen, or shows the ramp around it.
    bool spotShows() const
    {
        const QImage s = screen();
        const QPoint p = onScreen(kSpotX, kSpotY);
        return s.valid(p) && qGray(s.pixel(p)) < 60;
    }
    bool rampShows() const
    {
        const QImage s = screen();
        const QPoint p = onScreen(kSpotX, kSpotY);
        if (!s.valid(p))
            return false;
        const QRgb v = s.pixel(p);
        return std::abs(qRed(v) - (120 + kSpotX / 4)) < 25 && std::abs(qGreen(v) - (110 + kSpotY / 4)) < 25 &&
               std::abs(qBlue(v) - 130) < 25;
    }
    // A smooth ramp with a dark disc: what the spot tool heals.
    static bool inSpot(int x, int y)
    {
        return (x - kSpotX) * (x - kSpotX) + (y - kSpotY) * (y - kSpotY) <= kSpotRadius * kSpotRadius;
    }
    void startHost()
    {
        std::atomic<bool> made{false};
        m_hostThread = std::thread([this, &made] {
            FilterTestHost host(kWidth, kHeight, 8);
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    for (int c = 0; c < 3; ++c)
                        *host.sample(c, x, y) = uint8_t(inSpot(x, y) ? 25 : c == 0 ? 120 + x / 4 : c == 1 ? 110 + y / 4 : 130);
            host.before = host.image;
            host.select(VRect{0, 0, kHeight, kWidth});
            host.record.haveMask = 0;  // no selection: the tools work anywhere
            m_host = &host;
            made = true;
            if (!host.load(kModule)) {
                m_loadError = host.error();
                return;
            }
            if (host.call(filterSelectorPrepare) == noErr)
                m_result = host.call(filterSelectorStart);
            m_image = host.image;
            m_before = host.before;
            m_rowBytes = host.rowBytes;
            m_host = nullptr;
            m_done = true;
        });
        while (!made)
            std::this_thread::yield();
    }
    // The window, and the image on screen; false with the reason added as a failure.
    bool waitForTheWindow()
    {
        if (!waitFor(90, [&] { return pluginPid() > 0 && count("UI9.1") > 0 && !window().empty() && !shownImage().isEmpty(); })) {
            ADD_FAILURE() << "the plug-in's window never showed the image\n" << editorLog().right(3000).constData();
            return false;
        }
        m_window = window();
        return true;
    }
    // Keys go where the keyboard is: the window takes it first (bounded, as --sync waits for ever
    // for a focus the server never reports).
    void key(const char* keys) const
    {
        const std::string focus = shell("xdotool getwindowfocus 2>/dev/null");
        if (focus.substr(0, focus.find('\n')) != m_window)
            shell("timeout 10 xdotool windowfocus --sync " + m_window + " 2>/dev/null");
        shell(std::string("xdotool key ") + keys);
    }
    // The pointer moved, once the server has it there (xdotool's --sync waits for ever when the
    // pointer is there already).
    static bool pointTo(const QPoint& p)
    {
        const std::string x = std::to_string(p.x()), y = std::to_string(p.y());
        shell("xdotool mousemove " + x + " " + y);
        return waitFor(10, [&] { return shell("xdotool getmouselocation").find("x:" + x + " y:" + y + " ") == 0; });
    }
    // The spot tool, once the editor says it took it.
    bool takeTheSpotTool() const
    {
        key("o");
        return waitFor(30, [&] { return count("OnToolPaletteTriggered(9)") > 0; });
    }
    void clickOnTheSpot() const
    {
        const QPoint p = onScreen(kSpotX, kSpotY);
        pointTo(p + QPoint(25, 25));  // the view sees the pointer come
        pointTo(p);
        shell("xdotool click 1");
    }
    // Clicks on the spot with the spot tool and waits for the retouch to be committed.
    bool healTheSpot()
    {
        const int commits = count("TransactionCommit().commit");
        clickOnTheSpot();
        return waitFor(120, [&] { return count("TransactionCommit().commit") > commits; }) &&
               waitFor(30, [&] { return rampShows(); });
    }
    // A stroke of the selection brush across the spot, once the editor has taken it.
    bool markTheSpot()
    {
        const int commits = count("TransactionCommit().commit");
        const QPoint from = onScreen(kSpotX - 12, kSpotY), to = onScreen(kSpotX + 12, kSpotY);
        if (!pointTo(from - QPoint(20, 0)) || !pointTo(from))
            return false;
        shell("xdotool mousedown 1");
        for (int i = 1; i <= 8; ++i)
            pointTo(from + (to - from) * i / 8);
        shell("xdotool mouseup 1");
        return waitFor(60, [&] { return count("TransactionCommit().commit") > commits; });
    }
    // The plug-in's windows other than its main one (a question, a message).
    std::string otherWindow() const
    {
        std::istringstream in(shell("xdotool search --onlyvisible --pid " + std::to_string(pluginPid()) + " 2>/dev/null"));
        std::string other;
        for (std::string id; std::getline(in, id);)
            if (!id.empty() && id != m_window)
                other = id;
        return other;
    }
    // Closes the window with its button and answers every question with "Don't apply" until the
    // host's call returns.
    bool closeWithoutApplying()
    {
        const std::string closer = std::string(ORVEX_SOURCE_DIR) + "/tests/app/e2e/close_window.py";
        if (std::system(("python3 " + closer + " " + m_window).c_str()) != 0)
            return false;
        return waitFor(60, [&] {
            const std::string box = otherWindow();
            if (!box.empty())
                shell("xdotool key --window " + box + " alt+d");
            return waitFor(1, [&] { return hostReturned(); });
        });
    }
    bool hostReturned() const { return m_done.load(); }
    uint8_t now(int c, int x, int y) const { return m_image[size_t(y) * size_t(m_rowBytes) + size_t(x) * 3 + size_t(c)]; }
    uint8_t was(int c, int x, int y) const { return m_before[size_t(y) * size_t(m_rowBytes) + size_t(x) * 3 + size_t(c)]; }

    std::thread m_hostThread;
    FilterTestHost* m_host = nullptr;
    std::atomic<bool> m_done{false};
    int16_t m_result = -1;
    std::string m_loadError, m_window;
    std::vector<uint8_t> m_image, m_before;
    int m_rowBytes = 0;
};

TEST_F(PluginToolsOnScreen, ASpotHealedUndoneAndHealedAgainReachesTheHostAsShown)
{
    startHost();
    ASSERT_TRUE(waitForTheWindow());
    ASSERT_TRUE(takeTheSpotTool()) << editorLog().right(3000).constData();
    ASSERT_TRUE(healTheSpot()) << "the first click healed nothing\n" << editorLog().right(3000).constData();
    key("ctrl+z");
    ASSERT_TRUE(waitFor(30, [&] { return spotShows(); })) << "undo did not bring the spot back";
    ASSERT_TRUE(healTheSpot()) << "the click after the undo healed nothing\n" << editorLog().right(3000).constData();
    // what the window shows of the healed spot, at the view's scale, without the tool's outline
    // under the pointer, once two looks agree
    pointTo(QPoint(2, 2));
    QImage shown = screen();
    ASSERT_TRUE(waitFor(30, [&] {
        const QImage again = screen();
        const bool same = again == shown;
        shown = again;
        return same;
    }));
    const QRect r = shownImage();
    if (const char* shots = std::getenv("ORVEX_E2E_SHOTS"))
        shown.save(QString::fromLocal8Bit(shots) + "/plugin-spot-healed.png");
    key("ctrl+s");
    ASSERT_TRUE(waitFor(60, [&] { return hostReturned(); })) << "Apply did not end the host's call";
    m_hostThread.join();
    EXPECT_EQ(m_result, noErr);
    // the spot is gone, nothing changes far from it, and the host's pixels are what the window showed
    constexpr int kReach = 40;
    int darkLeft = 0, changedFar = 0, unlikeShown = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const bool far = std::abs(x - kSpotX) > kReach || std::abs(y - kSpotY) > kReach;
            for (int c = 0; c < 3; ++c) {
                darkLeft += inSpot(x, y) && now(c, x, y) < 60;
                changedFar += far && now(c, x, y) != was(c, x, y);
            }
            if (r.width() == kWidth && r.height() == kHeight && !far) {
                const QRgb s = shown.pixel(r.x() + x, r.y() + y);
                const int d = std::max({std::abs(qRed(s) - now(0, x, y)), std::abs(qGreen(s) - now(1, x, y)),
                                        std::abs(qBlue(s) - now(2, x, y))});
                if (d > 3 && unlikeShown++ < 5)
                    ADD_FAILURE() << "x " << x << " y " << y << " shown " << qRed(s) << "," << qGreen(s) << ","
                                  << qBlue(s) << " host " << int(now(0, x, y)) << "," << int(now(1, x, y)) << ","
                                  << int(now(2, x, y));
            }
        }
    EXPECT_EQ(darkLeft, 0) << "the spot reached the host";
    EXPECT_EQ(changedFar, 0);
    EXPECT_EQ(unlikeShown, 0) << "the host got other pixels than the window showed (view " << r.width() << "x"
                              << r.height() << ")";
}

// The user closes the window as soon as the retouch is asked for (on so small an image it may be
// done by then), and does not apply: the host's call ends cancelled, its image byte for byte as
// it was.
TEST_F(PluginToolsOnScreen, ClosingRightAfterRunLeavesTheHostsImage)
{
    startHost();
    ASSERT_TRUE(waitForTheWindow());
    key("b");
    ASSERT_TRUE(markTheSpot()) << editorLog().right(3000).constData();
    key("ctrl+r");
    ASSERT_TRUE(closeWithoutApplying()) << "the host's call never returned\n" << editorLog().right(3000).constData();
    m_hostThread.join();
    EXPECT_EQ(m_result, userCanceledErr);
    EXPECT_TRUE(m_image == m_before) << "the host's image changed after Don't apply";
}

// The user marks the spot with the selection brush and runs the retouch in the window (no
// selection from the host): OK gives the host the spot removed, and nothing far from it changed.
TEST_F(PluginToolsOnScreen, ASpotMarkedWithTheBrushAndRunReachesTheHost)
{
    startHost();
    ASSERT_TRUE(waitForTheWindow());
    const int toolTold = count("OnToolPaletteTriggered(1)");
    key("b");
    ASSERT_TRUE(waitFor(30, [&] { return count("OnToolPaletteTriggered(1)") > toolTold; }));
    ASSERT_TRUE(markTheSpot()) << "the stroke was not taken\n" << editorLog().right(3000).constData();
    const int commits = count("TransactionCommit().commit");
    key("ctrl+r");
    ASSERT_TRUE(waitFor(120, [&] { return count("TransactionCommit().commit") > commits; }))
        << "the run did not end\n" << editorLog().right(3000).constData();
    key("ctrl+s");
    ASSERT_TRUE(waitFor(60, [&] { return hostReturned(); })) << "Apply did not end the host's call";
    m_hostThread.join();
    EXPECT_EQ(m_result, noErr);
    constexpr int kReach = 12 + 50 / 2 + 8;  // the stroke's half length, the brush, the seams
    int darkLeft = 0, changedFar = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < 3; ++c) {
                darkLeft += inSpot(x, y) && now(c, x, y) < 60;
                changedFar += (std::abs(x - kSpotX) > kReach || std::abs(y - kSpotY) > kReach) && now(c, x, y) != was(c, x, y);
            }
    EXPECT_EQ(darkLeft, 0) << "the spot reached the host";
    EXPECT_EQ(changedFar, 0);
}

TEST_F(PluginToolsOnScreen, TheWindowsCloseButtonAndDontApplyLeaveTheHostsImage)
{
    startHost();
    ASSERT_TRUE(waitForTheWindow());
    ASSERT_TRUE(takeTheSpotTool()) << editorLog().right(3000).constData();
    ASSERT_TRUE(healTheSpot()) << editorLog().right(3000).constData();
    // "Do you want to apply the changes?" stands in a window of its own
    const std::string closer = std::string(ORVEX_SOURCE_DIR) + "/tests/app/e2e/close_window.py";
    ASSERT_EQ(std::system(("python3 " + closer + " " + m_window).c_str()), 0);
    ASSERT_TRUE(waitFor(30, [&] { return !otherWindow().empty(); })) << "no question after the window's button";
    ASSERT_TRUE(closeWithoutApplying()) << "the question was not answered\n" << editorLog().right(3000).constData();
    m_hostThread.join();
    EXPECT_EQ(m_result, userCanceledErr);
    EXPECT_TRUE(m_image == m_before) << "the host's image changed after Don't apply";
}

}  // namespace

// A host whose image is a layer or float smaller than its document, placed inside it or reaching
// past its top left corner: the editor opens what the host has pixels for, and an Apply without a
// change gives every sample back.
struct sLayerCase
{
    const char* name;
    int h, v;           // the float's position in the document
    int wider, higher;  // the document past the image
    int bits;
    bool channelPorts = false;
    bool bigDocument = false;
};

void PrintTo(const sLayerCase& c, std::ostream* os)
{
    *os << c.name;
}

class HostLayersInADocument : public ShapeChecks, public ::testing::WithParamInterface<sLayerCase>
{
};

TEST_P(HostLayersInADocument, AreOpenedAndComeBackUnchanged)
{
    const sLayerCase& c = GetParam();
    installPlugin("", ORVEX_PENTIMORE_PLUGIN);
    ::setenv("ORVEX_TEST_UI_ACTIONS", "apply", 1);
    bridgetest::sImageShape shape{96, 64, c.bits, c.bits == 16 ? plugInModeRGB48 : plugInModeRGBColor, 3, true};
    shape.bigDocument = c.bigDocument;
    FilterTestHost host(shape);
    ReadImageDocumentDesc document{};
    placeInDocument(host, document, c.h, c.v, c.wider, c.higher);
    if (c.channelPorts)
        host.enableChannelPorts();  // the host's own description, with the float's place kept
    ASSERT_TRUE(host.load(kModule)) << host.error();
    EXPECT_EQ(host.call(filterSelectorPrepare), noErr);
    EXPECT_EQ(host.call(filterSelectorStart), noErr) << env.log().right(3000).toStdString();
    ::unsetenv("ORVEX_TEST_UI_ACTIONS");
    EXPECT_EQ(host.refusedRects, 0);
    int wrong = 0;
    for (int p = 0; p < 4; ++p)
        for (int y = 0; y < host.height; ++y)
            for (int x = 0; x < host.width; ++x)
                // a sample the float leaves outside the document is not even read
                if (!sameAsBefore(host, p, x, y) &&
                    std::memcmp(host.sample(p, x, y), host.sampleBefore(p, x, y), size_t(host.bytesPerSample)) != 0 &&
                    wrong++ < 5)
                    ADD_FAILURE() << "plane " << p << " x " << x << " y " << y;
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(withoutOwnedSamples(host, host.image, 4) == withoutOwnedSamples(host, host.before, 4));
    EXPECT_EQ(host.handlesAlive, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostLayersInADocument,
    ::testing::Values(sLayerCase{"DocumentAsLarge", 0, 0, 0, 0, 8}, sLayerCase{"DocumentLarger", 0, 0, 40, 30, 8},
                      sLayerCase{"FloatInside", 7, 5, 40, 30, 8}, sLayerCase{"FloatInside16", 7, 5, 9, 1, 16},
                      sLayerCase{"FloatLeftAndAbove", -6, -4, 0, 0, 8},
                      sLayerCase{"FloatLeftAndAboveDocumentLarger", -6, -4, 50, 50, 16},
                      sLayerCase{"FloatInsideChannelPorts", 7, 5, 40, 30, 16, true},
                      sLayerCase{"FloatLeftAndAboveChannelPorts", -6, -4, 50, 50, 8, true},
                      sLayerCase{"FloatInsideBigDocument", 7, 5, 40, 30, 8, false, true},
                      sLayerCase{"FloatLeftAndAboveBigDocument", -6, -4, 50, 50, 16, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Records no image of the host fits: no pixels, a filter rectangle inverted or off the image, a
// depth that is no sample size of the image's mode, a mask of narrower rows than the image, a
// float position that moves every rectangle off the 16-bit range, a mode of no known kind. The
// editor either refuses the image (the host hears "user cancelled") or the module fails the
// call; either way the host's process goes on, its image is left and no handle outlives the run.
TEST_F(FilterHost, RecordsNoImageFitsLeaveTheImage)
{
    const struct
    {
        const char* name;
        std::function<void(FilterTestHost&)> spoil;
        int16_t result;
    } cases[] = {
        {"no pixels", [](FilterTestHost& h) { h.record.imageSize = h.record.wholeSize = Point16{0, 0}; },
         userCanceledErr},
        {"rows of no width", [](FilterTestHost& h) { h.record.imageSize = h.record.wholeSize = Point16{48, 0}; },
         userCanceledErr},
        {"mode of no known kind", [](FilterTestHost& h) { h.record.imageMode = 99; }, userCanceledErr},
        {"filter rectangle inverted", [](FilterTestHost& h) { h.record.filterRect = Rect16{30, 40, 10, 20}; }, noErr},
        {"filter rectangle off the image", [](FilterTestHost& h) { h.record.filterRect = Rect16{100, 100, 200, 200}; },
         noErr},
        // the plug-in process refuses the pixels of a depth its mode does not have: the editor
        // cannot read the image
        {"depth of three bytes", [](FilterTestHost& h) { h.record.depth = 24; }, userCanceledErr},
        {"depth of two bytes on an 8-bit mode", [](FilterTestHost& h) { h.record.depth = 16; }, userCanceledErr},
        {"mask rows narrower than the image", [](FilterTestHost& h) { h.maskRowBytes = 10; }, filterBadParameters},
        {"float position past 16 bits", [](FilterTestHost& h) { h.record.floatCoord = Point16{-30000, -30000}; },
         filterBadParameters},
    };
    installPlugin("", ORVEX_PENTIMORE_PLUGIN);
    ::setenv("ORVEX_TEST_UI_ACTIONS", "run,apply", 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FilterTestHost host(64, 48, 8);
        c.spoil(host);
        ASSERT_TRUE(host.load(kModule)) << host.error();
        EXPECT_EQ(host.call(filterSelectorPrepare), noErr);
        EXPECT_EQ(host.call(filterSelectorStart), c.result) << env.log().right(3000).toStdString();
        EXPECT_TRUE(host.image == host.before);
        EXPECT_EQ(host.record.outRect.right, 0);
        EXPECT_EQ(host.handlesAlive, 0);
        host.unload();
    }
    ::unsetenv("ORVEX_TEST_UI_ACTIONS");
}
