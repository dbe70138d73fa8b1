/*
 * Checks how the decision to switch the GPU off is made: first from the configuration file, then
 * from the graphics adapters. The adapter tests describe machines as rows of a fake interface, run
 * the check through a log-capturing helper, and compare the answer, the log lines and the recorded
 * calls. Tests that use the configuration file point XDG_STATE_HOME at a folder of their own, and
 * the variable keeps that value afterwards. The start-up flag is decided once per process, so its
 * test must make the first call.
 */
#include "nn/AiConfig.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace Orvex::NN;

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    // Creates missing parent folders, so a test can name a file in a folder that does not exist
    // yet.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    // A failed ASSERT leaves only this helper; the calling test is marked as failed but goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Stands in for Direct3D 12 and DXGI: each adapter answers as its row says; the calls are recorded.
struct FakeAdapters : IGpuAdapterApi
{
    // One adapter as the check would see it. In flags, bit 1 shows up in the log as Remote and bit
    // 2 as Software. A negative describeResult is a failure, and deviceWorks is the answer of
    // createDevice.
    struct Adapter
    {
        std::string name;
        quint64 bytes;
        quint32 flags;
        qint32 describeResult = 0;
        bool deviceWorks = true;
    };
    bool d3d12 = true, symbol = true, factory = true;
    std::vector<Adapter> adapters;
    std::vector<std::string> calls;

    bool loadD3D12() override { return note("load", d3d12); }
    bool hasCreateDevice() override { return note("symbol", symbol); }
    bool createFactory() override { return note("factory", factory); }
    // Running past the last row returns false, which is how the check learns that there are no
    // more adapters.
    bool enumAdapter(int i) override { return note("enum " + std::to_string(i), std::size_t(i) < adapters.size()); }
    qint32 describeAdapter(int i, sAdapterDesc& desc) override
    {
        const Adapter& a = adapters.at(std::size_t(i));
        desc.name = a.name;
        desc.dedicatedVideoMemory = a.bytes;
        // Half of the dedicated size, so that a mix-up of the two fields would show.
        desc.sharedSystemMemory = a.bytes / 2;
        desc.flags = a.flags;
        // The description is filled in even when the result is a failure, so code that ignored the
        // result would pick up the sizes and fail the test.
        return a.describeResult;
    }
    bool createDevice(int i) override
    {
        return note("device " + std::to_string(i), adapters.at(std::size_t(i)).deviceWorks);
    }
    void releaseAdapter(int i) override { note("release " + std::to_string(i), true); }
    void releaseFactory() override { note("release factory", true); }

    bool note(const std::string& call, bool result)
    {
        // The call is recorded whatever its result, so failed steps appear in the list too.
        calls.push_back(call);
        return result;
    }
};

constexpr quint64 kGiB = quint64(1) << 30;

// The check's answer and its log lines (level letter, then the text without its line end).
struct CheckRun
{
    // True means that the GPU is off, so a passed check gives false.
    bool off;
    QStringList lines;
};

// A Qt message handler is a plain function and cannot carry state, so the lines are collected in
// this static list.
QStringList& leveledLines()
{
    static QStringList lines;
    return lines;
}

void captureLeveled(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // Messages of other categories are dropped while the handler is installed, which keeps
    // unrelated output out of the comparison.
    if (QByteArray(context.category) != "lib.nn")
        return;
    const char* level = type == QtDebugMsg ? "D" : type == QtWarningMsg ? "W" : type == QtCriticalMsg ? "C" : "?";
    QString text = message;
    if (text.endsWith('\n'))
        text.chop(1);
    leveledLines() << QString::fromLatin1(level) + QLatin1Char(' ') + text;
}

template <class F>
CheckRun logged(F run)
{
    // The list is emptied first and copied at the end, so each run holds only its own lines. The
    // previous handler is put back before returning.
    leveledLines().clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureLeveled);
    const bool off = run();
    qInstallMessageHandler(previous);
    return {off, leveledLines()};
}

} // namespace

TEST(AiConfig, LinesThatSwitchTheGpuOff)
{
    // Only the start of the value counts, in either letter case: 0, N or OFF, so "Nope" and
    // "0ther" switch off as well. Spaces and tabs around the whole line are ignored.
    for (const char* line : {"GPU=0", "GPU=N", "GPU=n", "GPU=OFF", "GPU=Off", "GPU=off", "GPU=oF", "  GPU=N  ",
                             "\tGPU=0\t", "GPU=Nope", "GPU=0ther", "GPU=OFFLINE"})
        EXPECT_TRUE(aiConfigLineDisablesGpu(line)) << line;
    // The key must be spelled GPU in capitals and be followed directly by = and the value. "GPU=O"
    // falls short of OFF, and "GPU=ON" begins with neither N nor 0.
    for (const char* line : {"gpu=N", "GPU =N", "GPU= N", "GPU=", "GPU=O", "GPU=ON", "GPU=1", "GPU=Y", "", "GPU",
                             "# GPU=N", "XGPU=N"})
        EXPECT_FALSE(aiConfigLineDisablesGpu(line)) << line;
}

TEST(AiConfig, FileFoundInTheSharedDocumentsFolder)
{
    QTemporaryDir dir;
    // The folder for the configuration is looked up below this variable, so the user's own file
    // plays no part.
    qputenv("XDG_STATE_HOME", QFile::encodeName(dir.path()));
    EXPECT_FALSE(configGpuOff()); // no file

    const QString cfg = dir.path() + "/ORVEX/orvex_ai.cfg";
    writeFile(cfg, "# settings\r\nModel=fast\r\nGPU=Y\r\n");
    EXPECT_FALSE(configGpuOff());
    writeFile(cfg, "Model=fast\r\n  GPU=off\r\nGPU=Y\r\n"); // a later Y does not switch it back
    EXPECT_TRUE(configGpuOff());
    writeFile(cfg, "GPU=O\r\n");
    EXPECT_FALSE(configGpuOff());

    // the folder is found without regard to letter case
    QDir(dir.path() + "/ORVEX").removeRecursively();
    // Here the line has no line end, so the last line must count without one.
    writeFile(dir.path() + "/Orvex/orvex_ai.cfg", "GPU=N");
    EXPECT_TRUE(configGpuOff());
    EXPECT_FALSE(aiConfigFileDisablesGpu(QString()));
}

TEST(AiConfig, OnlyARegularFileIsRead)
{
    // a FIFO without a writer would hold the start-up for good; none of these is a configuration
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo.cfg")), folder = dir.filePath(QStringLiteral("folder.cfg"));
    const QString linked = dir.filePath(QStringLiteral("linked.cfg")), plain = dir.filePath(QStringLiteral("plain.cfg"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(folder));
    // The link leads to the FIFO, so following it must not end in a read that blocks.
    ASSERT_EQ(::symlink(QFile::encodeName(fifo).constData(), QFile::encodeName(linked).constData()), 0);
    writeFile(plain, "GPU=N");
    const struct
    {
        QString path;
        bool off;
    } cases[] = {{fifo, false}, {folder, false}, {linked, false}, {plain, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(aiConfigFileDisablesGpu(c.path), c.off);
    }
}

TEST(AiConfig, NoDirect3D12MeansGpuOff)
{
    // this platform has no Direct3D 12: the check stops at the library, as it would on a machine without it
    const CheckRun run = logged([] { return checkGpuSupport(); });
    EXPECT_TRUE(run.off);
    EXPECT_EQ(run.lines, QStringList({"D check GPU(s)...", "W d3d12.dll not loaded"}));

    FakeAdapters none;
    none.d3d12 = false;
    const CheckRun fake = logged([&] { return checkGpuSupport(none); });
    // The fake without the library must behave exactly like the real platform, which ties the
    // other fake runs to real behaviour.
    EXPECT_EQ(fake.off, run.off);
    EXPECT_EQ(fake.lines, run.lines);
    // Nothing after the failed load may be called, not even the look-up of the symbol.
    EXPECT_EQ(none.calls, std::vector<std::string>({"load"}));
}

TEST(AiConfig, AdapterCheckOutcomes)
{
    using A = FakeAdapters::Adapter;
    struct Case
    {
        const char* what;
        bool symbol, factory;
        std::vector<A> adapters;
        bool off;
        QStringList lines;
    };
    // A failing HRESULT: with the top bit set it is negative as a signed number, and the log
    // prints it in decimal as -2147467259.
    const qint32 eFail = qint32(0x80004005u);
    // An adapter is a candidate when its description succeeds, it is not a software adapter and
    // its memory rounds to at least 3 GiB. One candidate with a working device is enough to keep
    // the GPU on. Flag value 4 is only logged as unexpected and does not rule the adapter out.
    const std::vector<Case> cases = {
        {"no D3D12CreateDevice", false, true, {{"Card", 8 * kGiB, 0}}, true,
         {"D check GPU(s)...", "W D3D12CreateDevice() not found"}},
        {"no factory", true, false, {{"Card", 8 * kGiB, 0}}, true,
         {"D check GPU(s)...", "W CreateDXGIFactory1() failed"}},
        {"no adapter", true, true, {}, true, {"D check GPU(s)...", "D GPU: unsupported"}},
        {"one good adapter", true, true, {{"Card 8", 8 * kGiB, 0}}, false,
         {"D check GPU(s)...", "D Check #0 Card 8 [8 GB] flags: [None]", "D DX12 check passed: #0 Card 8 [8 GB]",
          "D GPU: supported"}},
        {"software adapters never count", true, true,
         {{"Basic", 16 * kGiB, 2}, {"Both", 16 * kGiB, 3}}, true,
         {"D check GPU(s)...", "D Check #0 Basic [16 GB] flags: [Software]",
          "D Check #1 Both [16 GB] flags: [Remote,Software]", "D GPU: unsupported"}},
        {"a remote adapter counts", true, true, {{"Far", 4 * kGiB, 1}}, false,
         {"D check GPU(s)...", "D Check #0 Far [4 GB] flags: [Remote]", "D DX12 check passed: #0 Far [4 GB]",
          "D GPU: supported"}},
        {"2.5 GiB rounds up to enough, just below it does not", true, true,
         {{"Small", 5 * kGiB / 2 - 1, 0}, {"Half", 5 * kGiB / 2, 0}}, false,
         {"D check GPU(s)...", "D Check #0 Small [2 GB] flags: [None]", "D Check #1 Half [3 GB] flags: [None]",
          "D DX12 check passed: #1 Half [3 GB]", "D GPU: supported"}},
        {"no device on the only candidate", true, true, {{"Old", 6 * kGiB, 0, 0, false}}, true,
         {"D check GPU(s)...", "D Check #0 Old [6 GB] flags: [None]", "D DX12 check FAILED: #0 Old [6 GB]",
          "D GPU: unsupported"}},
        {"an unreadable adapter is skipped", true, true, {{"?", 0, 0, eFail}, {"100% Card", 12 * kGiB, 4}}, false,
         {"D check GPU(s)...", "C DXGI GetDesc1 failed for adapter #0, hr = -2147467259",
          "D Check #1 100% Card [12 GB] flags: *unexpected*", "D DX12 check passed: #1 100% Card [12 GB]",
          "D GPU: supported"}},
        {"one failing device does not hide a later good one", true, true,
         {{"A", 4 * kGiB, 0, 0, false}, {"B", 4 * kGiB, 0}}, false,
         {"D check GPU(s)...", "D Check #0 A [4 GB] flags: [None]", "D DX12 check FAILED: #0 A [4 GB]",
          "D Check #1 B [4 GB] flags: [None]", "D DX12 check passed: #1 B [4 GB]", "D GPU: supported"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeAdapters api;
        api.symbol = c.symbol;
        api.factory = c.factory;
        api.adapters = c.adapters;
        const CheckRun run = logged([&] { return checkGpuSupport(api); });
        EXPECT_EQ(run.off, c.off);
        EXPECT_EQ(run.lines, c.lines) << run.lines.join(" | ").toStdString();
        // every adapter enumerated is released, the factory once it was made
        const auto count = [&](const std::string& call) {
            return std::count(api.calls.begin(), api.calls.end(), call);
        };
        // Without the symbol or the factory the check ends before it enumerates anything, so there
        // is nothing to release.
        for (std::size_t i = 0; i < c.adapters.size() && c.factory && c.symbol; ++i)
            EXPECT_EQ(count("release " + std::to_string(i)), 1) << i;
        EXPECT_EQ(count("release factory"), c.factory && c.symbol ? 1 : 0);
        for (std::size_t i = 0; i < c.adapters.size(); ++i) {
            // Works out from the row alone whether a device should be tried. A card of 2.5 GiB
            // less one byte rounds to 2 and is passed over, while 2.5 GiB rounds to 3 and gets
            // exactly one attempt.
            const bool candidate = c.factory && c.symbol && c.adapters[i].describeResult >= 0
                && !(c.adapters[i].flags & 2) && bytesToGiB(qint64(c.adapters[i].bytes)) >= 3;
            EXPECT_EQ(count("device " + std::to_string(i)), candidate ? 1 : 0) << i;
        }
    }
}

TEST(AiConfig, AtMostSixteenAdaptersAreLookedAt)
{
    FakeAdapters api;
    // 1 GiB is too small to be a candidate, so no early adapter can settle the answer.
    for (int i = 0; i < 20; ++i)
        api.adapters.push_back({"Small " + std::to_string(i), kGiB, 0});
    // This card would pass, but index 16 is the seventeenth adapter and lies beyond the limit, so
    // the GPU stays off.
    api.adapters[16] = {"Late", 8 * kGiB, 0};
    EXPECT_TRUE(checkGpuSupport(api));
    EXPECT_EQ(std::count(api.calls.begin(), api.calls.end(), "enum 15"), 1);
    EXPECT_EQ(std::count(api.calls.begin(), api.calls.end(), "enum 16"), 0);
    EXPECT_EQ(std::count(api.calls.begin(), api.calls.end(), "device 16"), 0);
}

TEST(AiConfig, TheMemoryProbeReadsTheFirstAdapterOnly)
{
    FakeAdapters api;
    api.adapters = {{"First", 5 * kGiB / 2, 0}, {"Second", 16 * kGiB, 0}};
    AdapterMemory memory = dxgiProbe(api);
    EXPECT_EQ(memory.dedicatedVideoMemory, 5 * kGiB / 2);
    EXPECT_EQ(memory.sharedSystemMemory, 5 * kGiB / 4);
    EXPECT_EQ(bytesToGiB(qint64(memory.dedicatedVideoMemory)), 3);
    // The probe needs neither the Direct3D 12 library nor a device; it starts at the factory and
    // releases what it obtained in reverse order.
    EXPECT_EQ(api.calls, (std::vector<std::string>{"factory", "enum 0", "release 0", "release factory"}));
    // no factory, no adapter, a failing description: both sizes 0
    struct Case
    {
        bool factory;
        std::vector<FakeAdapters::Adapter> adapters;
    };
    // The "Broken" row still reports 8 GiB in its description, so the zeros below show that a
    // failed description is discarded.
    for (const Case& c : {Case{false, api.adapters}, Case{true, {}}, Case{true, {{"Broken", 8 * kGiB, 0, -1}}}}) {
        FakeAdapters other;
        other.factory = c.factory;
        other.adapters = c.adapters;
        memory = dxgiProbe(other);
        EXPECT_EQ(memory.dedicatedVideoMemory, 0u);
        EXPECT_EQ(memory.sharedSystemMemory, 0u);
    }
    // this platform has no DXGI: like a machine without an adapter
    EXPECT_EQ(adapterMemory().dedicatedVideoMemory, 0u);
    EXPECT_EQ(adapterMemory().sharedSystemMemory, 0u);
}

TEST(AiConfig, GibibytesRoundHalvesUp)
{
    const qint64 gib = qint64(1) << 30;
    EXPECT_EQ(bytesToGiB(0), 0);
    // 3.4 GiB rounds down to 3 and 3.5 GiB up to 4. Multiplying before dividing keeps the fraction
    // in integer arithmetic.
    EXPECT_EQ(bytesToGiB(gib * 34 / 10), 3);
    EXPECT_EQ(bytesToGiB(gib * 35 / 10), 4);
    // One byte below half a GiB still gives 0; exactly half gives 1.
    EXPECT_EQ(bytesToGiB(gib / 2 - 1), 0);
    EXPECT_EQ(bytesToGiB(gib / 2), 1);
    EXPECT_EQ(bytesToGiB(qint64(24) * gib), 24);
}

TEST(AiConfig, TheFileDecidesBeforeTheAdapters)
{
    QTemporaryDir dir;
    qputenv("XDG_STATE_HOME", QFile::encodeName(dir.path()));
    FakeAdapters good;
    good.adapters = {{"Card", 8 * kGiB, 0}};

    // no file: the adapters decide, either way
    EXPECT_FALSE(gpuDisabledByConfigOrAdapters(good));
    FakeAdapters bad;
    // Large enough to be tried, but its device cannot be created, so this adapter alone turns the
    // answer to off.
    bad.adapters = {{"Card", 8 * kGiB, 0, 0, false}};
    EXPECT_TRUE(gpuDisabledByConfigOrAdapters(bad));

    // a file that leaves the GPU on: still the adapters
    writeFile(dir.path() + "/ORVEX/orvex_ai.cfg", "GPU=Y\n");
    // Removes the calls of the first check; otherwise the list would not be empty even if the
    // adapters were not asked this time.
    good.calls.clear();
    EXPECT_FALSE(gpuDisabledByConfigOrAdapters(good));
    EXPECT_FALSE(good.calls.empty());

    // a file that switches it off: the adapters are not even asked
    writeFile(dir.path() + "/ORVEX/orvex_ai.cfg", "GPU=N\n");
    good.calls.clear();
    EXPECT_TRUE(gpuDisabledByConfigOrAdapters(good));
    EXPECT_TRUE(good.calls.empty());
}

TEST(AiConfig, StartupFlagIsStable)
{
    QTemporaryDir dir;
    qputenv("XDG_STATE_HOME", QFile::encodeName(dir.path()));
    // the first call decides on this platform's adapters, as the decision itself would
    const CheckRun first = logged([] { return startupGpuDisabled(); });
    const CheckRun direct = logged([] { return gpuDisabledByConfigOrAdapters(platformGpuAdapterApi()); });
    EXPECT_EQ(first.off, direct.off);
    EXPECT_EQ(first.lines, direct.lines);

    // later calls keep that answer without checking again, whatever the file says now
    for (const char* content : {"", "GPU=N\n"}) {
        if (*content)
            writeFile(dir.path() + "/ORVEX/orvex_ai.cfg", content);
        const CheckRun again = logged([] { return startupGpuDisabled(); });
        EXPECT_EQ(again.off, first.off) << content;
        // No log lines means that the stored answer was returned without another look at the
        // adapters.
        EXPECT_TRUE(again.lines.isEmpty()) << content << again.lines.join(" | ").toStdString();
    }
}
