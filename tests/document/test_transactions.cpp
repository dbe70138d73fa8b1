// Transactions on a workspace: a commit is one undo step, an end gives back the version recorded
// at begin (compared by content), the edit operations copy only what they change, the change
// words and busy codes around them, and the contract check on editing outside a transaction.

#include "document_test_support.h"

#include "storage/ChannelId.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace DocTest;
using namespace Orvex::DataStorage;

namespace {

// Gives each test a fresh workspace with a small document whose layers are addressed by the ids 1
// and 2. A typical test opens a transaction, takes editable objects from the Edit calls, and
// closes it with a commit or an end. Two kinds of comparison follow: describe() turns a version
// into text and shows that content is equal, while raw pointers show whether two versions share
// the same object. Holding a version through its smart pointer keeps it alive, so it can still be
// compared after later edits.
class Transactions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureApp();
        ws = WorkSpace::ptr_t(new WorkSpace(3, 1));
        install(*ws, makeDocument(130, 70, 2));
    }
    // Counts the opening step too, so a workspace without commits gives 1 and every expected count
    // is one more than the number of recorded commits.
    int rootSteps() const { return int(ws->GetUndoTree().Current().root->steps.size()); }

    WorkSpace::ptr_t ws;
};

TEST_F(Transactions, CommitRecordsOneStepAndEndRestoresTheBeginVersion)
{
    // Held across both transactions, so the pointer checks compare with the very object that was
    // current at begin, and an edit written in place would show up in it.
    const DocumentData::ptr_t begin = ws->GetDocument();
    const std::string before = describe(*begin);
    ASSERT_EQ(rootSteps(), 1);  // "Open"

    ws->BeginTransaction("Paint", "", TransactionSingleCommand);
    writeTile(*ws->EditRasterPlane(1)->channelRW(ChannelIds::Red), 1, 0, 9);
    ws->EditLayer(2)->SetName("renamed");
    ws->EditMetaData("/ORVEX")->SetValue("Mark", 5);
    ws->ActiveLayersForEdit().SelectLayer(2);
    ws->EndTransaction(Changes::EndedWithoutStep);

    // The same object must come back, which is stricter than the equal content checked next.
    EXPECT_EQ(ws->GetDocument().get(), begin.get());
    EXPECT_EQ(describe(*ws->GetDocument()), before);
    EXPECT_EQ(rootSteps(), 1);
    // The user's choice during the transaction stays where it is still valid.
    EXPECT_EQ(ws->GetActiveLayers().layerIds, std::vector<uint32_t>{2});

    ws->BeginTransaction("Paint", "", TransactionSingleCommand);
    writeTile(*ws->EditRasterPlane(1)->channelRW(ChannelIds::Red), 1, 0, 9);
    ws->CommitTransaction();
    EXPECT_EQ(rootSteps(), 2);
    EXPECT_NE(describe(*ws->GetDocument()), before);
    EXPECT_EQ(describe(*begin), before) << "the recorded version changed";
    ws->Undo();
    EXPECT_EQ(ws->GetDocument().get(), begin.get());
    EXPECT_EQ(describe(*ws->GetDocument()), before);
}

TEST_F(Transactions, ChangeWordsAndBusyCodes)
{
    // The spies are created after SetUp has installed the document, so signals sent while opening
    // are not counted.
    QSignalSpy changes(ws.get(), &WorkSpace::WorkSpaceChanges);
    QSignalSpy busy(ws.get(), &WorkSpace::WorkSpaceBusyChanged);

    // Nothing changed, ended: nothing is delivered, the busy code goes again.
    ws->BeginTransaction("Nothing", "", TransactionSingleCommand);
    EXPECT_EQ(ws->GetBusyState(), 18u);
    ws->EndTransaction(Changes::EndedWithoutStep);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(ws->GetBusyState(), 0u);
    // One signal for the code going on at begin and one for it going off at end.
    EXPECT_EQ(busy.count(), 2);

    // Nothing changed, committed: no step, but the commit word is delivered.
    ws->BeginTransaction("Nothing", "", TransactionSingleCommand);
    ws->CommitTransaction();
    ASSERT_EQ(changes.count(), 1);
    // takeFirst also removes the entry, so the later counts start from zero again.
    const unsigned w = changes.takeFirst().at(0).toUInt();
    // Only these three bits are checked; the word may carry others.
    EXPECT_EQ(w & (0x10000u | 0x8000u | 0x200000u), 0x10000u | 0x8000u | 0x200000u);
    EXPECT_EQ(rootSteps(), 1);

    // Accumulated bits wait for a delivering word.
    ws->NotifyChanges(0x40);
    EXPECT_EQ(changes.count(), 0);
    ws->NotifyChanges(0x8000);
    ASSERT_EQ(changes.count(), 1);
    // Nothing from the held word is lost: 0x40 and 0x8000 arrive together. 0x200000 is present as
    // well although neither call passed it, so the full word is 0x208040.
    EXPECT_EQ(changes.takeFirst().at(0).toUInt(), 0x40u | 0x8000u | 0x200000u);

    // Undo without a target reports 0x8001 and changes nothing.
    const DocumentData* doc = ws->GetDocument().get();
    ws->Undo();
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.takeFirst().at(0).toUInt() & 0x8001u, 0x8001u);
    EXPECT_EQ(ws->GetDocument().get(), doc);
}

TEST_F(Transactions, BusyStackCombination)
{
    struct Case
    {
        std::vector<unsigned> stack;
        unsigned state;
    };
    // Codes are joined by OR with two exceptions. Bit 4 gives way to bit 8, so {4, 8} gives 8 and
    // {1, 0xC} gives 9 instead of 0xD, while a lone 7 keeps its bit 4. 0x12 adds nothing beside 1,
    // although it shows as 18 when a transaction is the only busy cause.
    const Case cases[] = {{{}, 0}, {{1, 2}, 3}, {{0x1, 0x12}, 1}, {{0x4, 0x8}, 0x8}, {{0x1, 0xC}, 0x9}, {{7}, 7}};
    for (const Case& c : cases)
        EXPECT_EQ(WorkSpace::BusyStateOf(c.stack), c.state);

    ws->SetBusy(true, 5);
    ws->SetBusy(true, 9);
    ws->SetBusy(false, 5);  // not on top: its last occurrence goes
    EXPECT_EQ(ws->GetBusyState(), 9u);
    ws->SetBusy(false, 77);  // not on the stack: the top goes
    EXPECT_EQ(ws->GetBusyState(), 0u);
    QSignalSpy busy(ws.get(), &WorkSpace::WorkSpaceBusyChanged);
    ws->SetBusy(false, 0);  // empty: nothing, nothing reported
    EXPECT_EQ(busy.count(), 0);
}

TEST_F(Transactions, MergedPropertyChangesMakeOneStep)
{
    const std::string before = describe(*ws->GetDocument());
    for (float o : {0.9f, 0.6f, 0.3f}) {
        ws->BeginTransaction("Opacity", "", TransactionMergedProperty);
        Layer::ptr_t& l = ws->EditLayer(1);
        // The opacity is set on a clone, so the combiner object that the layer held before is not
        // written to. A layer without a combiner starts from a default one.
        LayerCombiner::ptr_t c(l->GetCombiner() ? l->GetCombiner()->Clone() : new LayerCombiner());
        c->SetOpacity(o);
        l->SetCombiner(c);
        ws->CommitTransaction();
    }
    // The opening step plus one: the three commits share label and merge flag, and the step ends
    // at the last value, 0.3.
    EXPECT_EQ(rootSteps(), 2);
    EXPECT_FLOAT_EQ(ws->GetDocument()->FindLayer(1)->GetCombiner()->GetOpacity(), 0.3f);
    // Another label is another step; a single command does not merge.
    ws->BeginTransaction("Rename", "", TransactionSingleCommand);
    ws->EditLayer(1)->SetName("x");
    ws->CommitTransaction();
    ws->BeginTransaction("Rename", "", TransactionSingleCommand);
    ws->EditLayer(1)->SetName("y");
    ws->CommitTransaction();
    EXPECT_EQ(rootSteps(), 4);
    // Three undos cover five commits: one for each rename and one for all the opacity changes.
    ws->Undo();
    ws->Undo();
    ws->Undo();
    EXPECT_EQ(describe(*ws->GetDocument()), before);
}

TEST_F(Transactions, EditsCopyOnlyWhatTheyChange)
{
    // Keeps the old version alive, since the layer, plane and channel pointers below are raw
    // pointers into it.
    const DocumentData::ptr_t v0 = ws->GetDocument();
    Layer* untouched = v0->FindLayer(2).get();
    const PixelPlane* plane0 = qobject_cast<RasterLayer*>(v0->FindLayer(1).get())->GetPlane().get();
    const DataChannel* green0 = plane0->channel(ChannelIds::Green);
    const DataChannel* red0 = plane0->channel(ChannelIds::Red);
    // Copied before the edit, because comparing red0 with itself afterwards would hide a write
    // into the shared channel.
    const std::vector<uint8_t> red0Bytes = channelBytes(*red0);

    ws->BeginTransaction("Paint", "", TransactionSingleCommand);
    PixelPlane* plane = ws->EditRasterPlane(1);
    DataChannel* red = plane->channelRW(ChannelIds::Red);
    writeTile(*red, 1, 0, 200);
    ws->CommitTransaction();

    const DocumentData::ptr_t v1 = ws->GetDocument();
    ASSERT_NE(v1.get(), v0.get());
    EXPECT_EQ(v1->FindLayer(2).get(), untouched) << "an untouched layer was copied";
    EXPECT_NE(v1->FindLayer(1).get(), v0->FindLayer(1).get());
    EXPECT_EQ(plane->channel(ChannelIds::Green), green0) << "an unwritten channel was copied";
    EXPECT_EQ(v0->GetMetaData().get(), v1->GetMetaData().get());
    // Only the written tile differs between the versions; the old version keeps its content.
    for (int n = 0; n < red->tileCount(); ++n) {
        // Tiles are 64 pixels square and numbered along the rows. At 130 by 70 there are 3 across
        // and 2 down, so column 1, row 0 is tile 1 and covers x 64 to 127, y 0 to 63.
        if (n == 1) {
            EXPECT_NE(red->tileAt(n), red0->tileAt(n));
        } else {
            EXPECT_EQ(red->tileAt(n), red0->tileAt(n)) << "tile " << n;
        }
    }
    EXPECT_EQ(channelBytes(*red0), red0Bytes);
    // Builds the expected picture from the old bytes. Rows are 130 bytes long without padding, so
    // the painted block runs from index 64 to 63 * 130 + 127 = 8317.
    std::vector<uint8_t> want = red0Bytes;
    for (int y = 0; y < 64; ++y)
        for (int x = 64; x < 128; ++x)
            want[size_t(y) * 130 + size_t(x)] = 200;
    EXPECT_EQ(channelBytes(*red), want);
}

TEST_F(Transactions, UnknownIdsGiveEmptyHoldersAndChangeNothing)
{
    const std::string before = describe(*ws->GetDocument());
    // The cast is unchecked and relies on the workspace running with the null scene graph, whose
    // counter shows whether a failed lookup still replaced a layer there.
    auto* sg = static_cast<Orvex::Document::Detail::NullSceneGraph*>(ws->GetSceneGraph());
    const int replaced = sg->layerReplacements;
    ws->BeginTransaction("Nothing", "", TransactionSingleCommand);
    EXPECT_FALSE(ws->EditLayer(99));
    EXPECT_FALSE(ws->EditLayer(0));
    EXPECT_EQ(ws->EditRasterPlane(99), nullptr);
    // Layer 1 exists but is a raster layer, so asking for it as a group gives null just as an
    // unknown id does.
    EXPECT_EQ(ws->EditLayerAs<LayerGroup>(1), nullptr);
    EXPECT_EQ(ws->EditLayerEffect(1, 0), nullptr);
    EXPECT_FALSE(ws->EditLayerParent(ws->EditDocument(), 99, 2));
    ws->CommitTransaction();
    EXPECT_EQ(sg->layerReplacements, replaced);
    EXPECT_EQ(describe(*ws->GetDocument()), before);
    // A jump to a position that does not exist.
    ws->GoToUndoPosition(0, 7);
    ws->GoToUndoPosition(12345, 0);
    EXPECT_EQ(describe(*ws->GetDocument()), before);
}

TEST_F(Transactions, CycleInTheLayerTreeIsRefused)
{
    ws->BeginTransaction("Group", "", TransactionSingleCommand);
    Layer::ptr_t group(new LayerGroup());
    DocumentData* doc = ws->DetachDocument();
    const uint32_t g = doc->AddLayer(group, 0, 0, 0);
    Layer::ptr_t inner(new LayerGroup());
    // Puts the second group inside the first, giving the chain root, g, h that the refused moves
    // below would close into a loop.
    const uint32_t h = doc->AddLayer(inner, g, 0, 0);
    ASSERT_NE(h, 0u);
    ws->CommitTransaction();
    const std::string before = describe(*ws->GetDocument());

    ws->BeginTransaction("Cycle", "", TransactionSingleCommand);
    // Fetched again, because the pointer from the first transaction belongs to a version that is
    // now recorded in the history.
    doc = ws->DetachDocument();
    Layer::ptr_t outer = doc->FindLayer(g);
    EXPECT_EQ(doc->AddLayer(outer, h, 0, 0), 0u);  // g into its own child
    EXPECT_EQ(doc->AddLayer(outer, g, 0, 0), 0u);  // g into itself
    Layer::ptr_t root = doc->RootSlot();
    EXPECT_EQ(doc->AddLayer(root, g, 0, 0), 0u);   // the root below one of its layers
    auto* innerGroup = qobject_cast<LayerGroup*>(doc->FindLayer(h).get());
    // The group itself refuses too, not only the document. InsertChild reports this with -1, while
    // AddLayer returns the id 0.
    EXPECT_EQ(innerGroup->InsertChild(Layer::ptr_t(innerGroup), 0, 0), -1);
    ws->EndTransaction(Changes::EndedWithoutStep);
    EXPECT_EQ(describe(*ws->GetDocument()), before);
}

TEST_F(Transactions, NestedBeginAndStrayCommitAreRefused)
{
    const std::string before = describe(*ws->GetDocument());
    ws->CommitTransaction();  // nothing open
    ws->EndTransaction(0);
    ws->BeginTransaction("Outer", "", TransactionSingleCommand);
    ws->EditLayer(1)->SetName("changed");
    ws->BeginTransaction("Inner", "", TransactionSingleCommand);  // ignored
    // One end is enough, since the ignored begin opened no second level. Had it replaced the outer
    // begin version, the name "changed" would survive here.
    ws->EndTransaction(Changes::EndedWithoutStep);
    EXPECT_EQ(describe(*ws->GetDocument()), before);
    EXPECT_EQ(ws->GetBusyState(), 0u);
}

TEST_F(Transactions, ValidationReportsReachTheWorkspaceQueued)
{
    ws->BeginTransaction("Rename", "", TransactionSingleCommand);
    ws->EditLayer(1)->SetName("x");
    ws->CommitTransaction();
    ws->Undo();  // a version without a stored picture asks for the thumbnail work
    // An ASSERT, because the final check would prove nothing if the bit had never been set.
    ASSERT_TRUE(ws->GetDeferredOverlays() & 0x10u);
    // Sent by hand in place of a finished validation, with the current document as the one
    // reported on.
    emit ws->GetSceneGraph()->Validated(ws->GetDocument().get());
    EXPECT_TRUE(ws->GetDeferredOverlays() & 0x10u) << "delivered through the event queue";
    drainEvents();
    EXPECT_FALSE(ws->GetDeferredOverlays() & 0x10u);
}

TEST_F(Transactions, HistoryLimits)
{
    auto commit = [&](int i) {
        ws->BeginTransaction("Rename", "", TransactionSingleCommand);
        // Each call needs a new name: a commit that changes nothing records no step and would
        // upset the counts.
        ws->EditLayer(1)->SetName(QString::number(i));
        ws->CommitTransaction();
    };
    ws->SetUndoLimit(0);  // no limit, not an empty history
    for (int i = 0; i < 5; ++i)
        commit(i);
    EXPECT_EQ(rootSteps(), 6);
    ws->SetUndoLimit(3);
    commit(5);
    // Six steps and one more commit would make 7. The limit counts steps after the opening one, so
    // 1 + 3 remain.
    EXPECT_EQ(rootSteps(), 4) << "the opening step and the three newest";
    EXPECT_EQ(ws->GetUndoTree().Current().root->steps.front().kind, 1);
    ws->SetUndoLimit(-7);
    for (int i = 0; i < 4; ++i)
        commit(10 + i);
    // A negative limit also means no limit: the 4 kept steps and 4 new ones all stay.
    EXPECT_EQ(rootSteps(), 8);
    ws->Undo();
    // The names ran from 10 to 13, so one undo leads back to 12.
    EXPECT_EQ(ws->GetDocument()->FindLayer(1)->GetName(), "12");
}

using TransactionsDeathTest = Transactions;

TEST_F(TransactionsDeathTest, EditingOutsideATransactionEndsTheProcess)
{
    // This style starts the test program anew for each death check instead of only forking, which
    // matters when threads may be running. The process ends in a child, so several checks can
    // follow one another in one test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(ws->EditDocument(), "Attempt change document outside transaction");
    EXPECT_DEATH(ws->EditLayer(1), "Attempt change document outside transaction");
    EXPECT_DEATH(ws->EditMetaData("/STD"), "Attempt change document outside transaction");
}

} // namespace
