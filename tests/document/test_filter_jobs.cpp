// A filter that works on its own worker thread: a job cancelled before its first unit, in the
// middle or after its last unit, or one that fails, leaves the document and the history exactly
// as they were; a finished job is one step that undo takes back bit for bit. Undo and redo while
// the worker reads its snapshot of the layer leave that snapshot as it was. The worker stops at
// a gate the test opens, so no step depends on timing.

#include "document_test_support.h"

#include "document_ui/ThreadFilterUI.h"
#include "foundation/ProgressData.h"
#include "storage/ChannelId.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

using namespace DocTest;
using namespace Orvex::DataStorage;
using Orvex::Document::Filters::ThreadFilterUI;

namespace Orvex::Document::Filters {

// Inverts the red samples of layer 1 in `units` bands; stops at unit `holdAt` until released or
// cancelled; with `failAt` it gives up at that unit.
class InvertJob : public ThreadFilterUI
{
    Q_OBJECT

public:
    static constexpr int units = 4;
    std::atomic<int> holdAt{-1}, failAt{-1};
    std::atomic<bool> held{false}, release{false};
    std::vector<int> reports;
    std::vector<uint8_t> resultRed;  // what the finished job computed, from its snapshot

    InvertJob() : ThreadFilterUI(1) {}
    ~InvertJob() override { StopThread(); }

    void Start()
    {
        Stop(true);
        int item = 1;
        RunSynchronously(&item);
    }
    void AcceptJob(const void*) override
    {
        snapshot_ = GetWorkSpace()->GetDocument();
        pending_ = true;
    }
    bool HasWork() override
    {
        const bool work = pending_;
        pending_ = false;
        return work;
    }
    void DoWork() override
    {
        const DataChannel& red = *static_cast<const RasterLayer*>(snapshot_->FindLayer(1).get())
                                      ->GetPlane()
                                      ->channel(ChannelIds::Red);
        std::vector<uint8_t> v = channelBytes(red);
        const size_t band = (v.size() + units - 1) / units;
        for (int u = 0; u <= units; ++u) {
            if (u == holdAt)
                waitAtGate();
            if (progress().IsCanceled() || u == failAt)
                return report(-3);
            if (u == units)
                break;
            for (size_t i = size_t(u) * band; i < std::min(v.size(), size_t(u + 1) * band); ++i)
                v[i] = uint8_t(255 - v[i]);
            progress().step();
        }
        result_ = std::move(v);
        report(-2);
    }

public slots:
    void SignalFromWorkThread(int tag, const void*) override
    {
        reports.push_back(tag);
        if (tag != -2)
            return;
        resultRed = result_;
        WorkSpace* ws = GetWorkSpace();
        ws->BeginTransaction(QStringLiteral("Invert"), QString(), TransactionSingleCommand);
        DataChannel* red = ws->EditRasterPlane(1)->channelRW(ChannelIds::Red);
        const IRect r(0, 0, red->width(), red->height());
        setData(*red, r, resultRed.data(), unsigned(r.width()));
        ws->LayerChangedAll(1, false);
        ws->CommitTransaction();
    }

private:
    void waitAtGate()
    {
        held = true;
        while (!release && !progress().IsCanceled())
            QThread::msleep(1);
    }
    void report(int tag) { EmitSignalToGUI(tag, nullptr); }

    DocumentData::ptr_t snapshot_;
    bool pending_ = false;
    std::vector<uint8_t> result_;
};

} // namespace Orvex::Document::Filters

namespace {

using Orvex::Document::Filters::InvertJob;

struct History
{
    std::string document;
    size_t steps;
    int active;
    bool canRedo;
};

class FilterJobs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureApp();
        ws = WorkSpace::ptr_t(new WorkSpace(2, 0));
        install(*ws, makeDocument(150, 90, 2));  // two tiles wide
        ActiveLayers a = ws->GetActiveLayers();
        a.layerIds = {1};
        ws->SelectLayers(a);
        paint(7);
        paint(9);
        ws->Undo();  // a redo part that a cancelled job must keep
    }
    void TearDown() override
    {
        ws->SetFilter(nullptr);
        drainEvents();
    }
    void paint(uint8_t v)
    {
        ws->BeginTransaction(QStringLiteral("Paint"), QString(), TransactionSingleCommand);
        writeTile(*ws->EditRasterPlane(1)->channelRW(ChannelIds::Red), 1, 0, v);
        ws->CommitTransaction();
    }
    History history()
    {
        int node = 0, index = 0;
        const UndoRedo* n = ws->GetUndoTree().CurrentNode();
        return {describe(*ws->GetDocument()), n->steps.size(), n->active, ws->CanRedo(node, index)};
    }
    void expectSame(const History& a, const History& b, const std::string& what)
    {
        EXPECT_EQ(a.document, b.document) << what;
        EXPECT_EQ(a.steps, b.steps) << what;
        EXPECT_EQ(a.active, b.active) << what;
        EXPECT_EQ(a.canRedo, b.canRedo) << what;
        EXPECT_FALSE(ws->InTransaction()) << what;
        EXPECT_EQ(ws->GetBusyState(), 0u) << what;
    }
    std::vector<uint8_t> red() const
    {
        return channelBytes(
            *static_cast<const RasterLayer*>(ws->GetDocument()->FindLayer(1).get())->GetPlane()->channel(ChannelIds::Red));
    }
    RefPtr<InvertJob> connect()
    {
        RefPtr<InvertJob> f(new InvertJob());
        ws->SetFilter(WorkSpaceFilter::ptr_t(f.get()));
        return f;
    }

    WorkSpace::ptr_t ws;
};

TEST_F(FilterJobs, CancelledOrFailedJobsLeaveDocumentAndHistoryAsTheyWere)
{
    struct Case
    {
        const char* name;
        int holdAt;  // the unit where the worker waits for the cancel
        int failAt;
    };
    const Case cases[] = {
        {"cancelled before the first unit", 0, -1},
        {"cancelled in the middle", InvertJob::units / 2, -1},
        {"cancelled after the last unit", InvertJob::units, -1},
        {"failed in the middle", -1, InvertJob::units / 2},
        {"failed at the start", -1, 0},
    };
    for (const Case& c : cases) {
        const History before = history();
        RefPtr<InvertJob> f = connect();
        f->holdAt = c.holdAt;
        f->failAt = c.failAt;
        f->Start();
        if (c.holdAt >= 0) {
            ASSERT_TRUE(waitUntil([&] { return f->held.load(); })) << c.name;
            f->CancelEval();
        }
        ASSERT_TRUE(waitUntil([&] { return !f->reports.empty(); })) << c.name;
        EXPECT_EQ(f->reports, std::vector<int>{-3}) << c.name;
        expectSame(history(), before, c.name);
        ws->SetFilter(nullptr);
        drainEvents();
        expectSame(history(), before, std::string(c.name) + ", filter removed");
    }
}

TEST_F(FilterJobs, FinishedJobIsOneStepThatUndoTakesBack)
{
    const History before = history();
    const std::vector<uint8_t> input = red();
    RefPtr<InvertJob> f = connect();
    f->Start();
    ASSERT_TRUE(waitUntil([&] { return !f->reports.empty(); }));
    ASSERT_EQ(f->reports, std::vector<int>{-2});
    std::vector<uint8_t> inverted = input;
    for (uint8_t& v : inverted)
        v = uint8_t(255 - v);
    EXPECT_EQ(red(), inverted);
    const History after = history();
    EXPECT_FALSE(after.canRedo) << "the new step drops the redo part";
    ws->Undo();
    EXPECT_EQ(history().document, before.document);
    ws->Redo();
    EXPECT_EQ(history().document, after.document);
}

TEST_F(FilterJobs, UndoAndRedoWhileTheWorkerReadsLeaveItsSnapshotIntact)
{
    const std::vector<uint8_t> input = red();
    RefPtr<InvertJob> f = connect();
    f->holdAt = InvertJob::units / 2;
    f->Start();
    ASSERT_TRUE(waitUntil([&] { return f->held.load(); }));
    ws->Undo();
    paint(3);  // a branch: the state the job read is no longer in the history's line
    ws->Undo();
    ws->Redo();
    f->release = true;
    ASSERT_TRUE(waitUntil([&] { return !f->reports.empty(); }));
    ASSERT_EQ(f->reports, std::vector<int>{-2});
    std::vector<uint8_t> inverted = input;
    for (uint8_t& v : inverted)
        v = uint8_t(255 - v);
    EXPECT_EQ(f->resultRed, inverted) << "the worker saw the version it was given";
}

} // namespace

#include "test_filter_jobs.moc"
