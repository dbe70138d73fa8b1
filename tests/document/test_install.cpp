// Installing documents in a workspace and the workspace's document queries: completion of new
// documents (metadata, names), snapshot names, the modified state, layer and selection choice,
// the documents handed to a writer, and the support operations of the layer commands.

#include "document_test_support.h"

#include "document/core/DeferredRelease.h"
#include "document/layers/SmartObjectLayer.h"
#include "storage/ChannelId.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace DocTest;
using namespace Orvex::DataStorage;

namespace {

class Install : public ::testing::Test
{
protected:
    void SetUp() override { ensureApp(); }
    WorkSpace::ptr_t ws{new WorkSpace(3, 1)};
};

// Where a smart object linked to a file sits in a new document, and which snapshot is current.
struct LinkedCase
{
    const char* name;
    int depth;          // groups around the smart object; -1: no smart object
    bool linked;        // it names a file (else it is embedded)
    bool hiddenGroup;   // its innermost group is hidden
    bool inCurrent;     // it lies in the current snapshot (else only in an earlier one)
    bool expected;
};

// GoogleTest uses this operator to print the parameter of a failing case by its name.
std::ostream& operator<<(std::ostream& o, const LinkedCase& c)
{
    return o << c.name;
}

class InstallLinked : public Install, public ::testing::WithParamInterface<LinkedCase>
{
protected:
    // Builds one document from a case: a chain of nested groups with the smart object inside the
    // innermost, or at top level when depth is 0.
    static DocumentData::ptr_t documentWith(const LinkedCase& c)
    {
        DocumentData::ptr_t d = makeDocument(32, 32, 1);
        if (c.depth < 0)
            return d;
        uint32_t parent = 0;
        // AddLayer returns the new layer's id, which becomes the parent of the next one, and id 0
        // stands for the root. Only the last group is hidden: with depth 1 that is i = 0.
        for (int i = 0; i < c.depth; ++i) {
            Layer::ptr_t g(new LayerGroup());
            g->SetChannels(0x201C);
            g->SetVisible(!(c.hiddenGroup && i == c.depth - 1));
            parent = d->AddLayer(g, parent, 0, 0);
        }
        SmartObjectLayer::ptr_t so(new SmartObjectLayer());
        so->SetContent(patternPlane(8, 8, 3));
        so->SetSource(so->GetContent(), DPoint(0, 0), IRect(0, 0, 8, 8));
        so->SetChannels(0x201C);
        so->ResetToSource();
        // The link names a path where no file is expected. The flag follows from the layer naming
        // a file, not from the file being found.
        if (c.linked)
            so->linkPath = QStringLiteral("/nowhere/linked.png");
        else
            so->embeddedSource = "embedded";
        Layer::ptr_t l(so.get());
        d->AddLayer(l, parent, 0, 0);
        return d;
    }
};

TEST_P(InstallLinked, TheLinkedFlagFollowsTheCurrentSnapshot)
{
    const LinkedCase& c = GetParam();
    sDocumentSnapshots s;
    const DocumentData::ptr_t with = documentWith(c);
    const DocumentData::ptr_t plain = makeDocument(32, 32, 1);
    // The last entry becomes the current document and those before it are earlier snapshots. The
    // smart object goes into one of the two, so a flag that looked at all snapshots would fail the
    // "only in an earlier snapshot" case.
    s.entries = {{c.inCurrent ? plain : with, QStringLiteral("Earlier")}, {c.inCurrent ? with : plain, QString()}};
    ws->SetDocument(s, QString(), true);
    EXPECT_EQ(ws->HasLinkedSmartObjects(), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InstallLinked,
    ::testing::Values(LinkedCase{"top level", 0, true, false, true, true},
                      LinkedCase{"three groups deep", 3, true, false, true, true},
                      LinkedCase{"in a hidden group", 1, true, true, true, true},
                      LinkedCase{"embedded", 1, false, false, true, false},
                      LinkedCase{"only in an earlier snapshot", 0, true, false, false, false},
                      LinkedCase{"no smart object", -1, false, false, true, false}));

TEST_F(Install, NewDocumentsAreCompletedAndNamed)
{
    DocumentData::ptr_t d(new DocumentData());
    // The unnamed layer gets the next number after the highest one in use, so "Layer 4" leads to
    // "Layer 5". Groups are counted on their own and start at 1.
    Layer::ptr_t named(rasterLayer("Layer 4", 8, 8, 1)), unnamed(rasterLayer("", 8, 8, 2));
    Layer::ptr_t g(new LayerGroup());
    d->AddLayer(named, 0, 0, 0);
    d->AddLayer(unnamed, 0, 0, 0);
    d->AddLayer(g, 0, 0, 0);
    const DocumentData::ptr_t given = d;
    install(*ws, d);
    const DocumentData& installed = *ws->GetDocument();
    EXPECT_TRUE(installed.GetMetaData()) << "a document without metadata gets an empty tree";
    EXPECT_EQ(installed.FindLayer(unnamed->GetId())->GetName(), "Layer 5");
    EXPECT_EQ(installed.FindLayer(g->GetId())->GetName(), "Group 1");
    EXPECT_FALSE(ws->IsModified());
    EXPECT_EQ(installed.FindLayer(unnamed->GetId())->GetChannels() & 0x2000u, 0x2000u);

    sDocumentSnapshots three;
    for (int i = 0; i < 3; ++i)
        three.entries.push_back({DocumentData::ptr_t(new DocumentData()), QString()});
    // SetDocument writes the names it chooses back into the list it is given. Earlier unnamed
    // snapshots are numbered while the last entry, the current document, stays unnamed. Passing
    // false as the last argument installs the document as modified; the calls with true leave it
    // unmodified.
    ws->SetDocument(three, "/tmp/x.orvex", false);
    EXPECT_EQ(three.entries[0].name, "1");
    EXPECT_EQ(three.entries[1].name, "2");
    EXPECT_EQ(three.entries[2].name, "");
    EXPECT_TRUE(ws->IsModified());
    EXPECT_EQ(ws->GetFilePath(), "/tmp/x.orvex");
    // Each snapshot becomes a step of the history, the current one included.
    EXPECT_EQ(ws->GetUndoTree().Current().root->steps.size(), 3u);

    sDocumentSnapshots numbered;
    numbered.entries = {{DocumentData::ptr_t(new DocumentData()), "Snapshot 7"},
                        {DocumentData::ptr_t(new DocumentData()), QString()},
                        {DocumentData::ptr_t(new DocumentData()), QString()}};
    // Numbering goes on from a number found in an existing name, so the entry after "Snapshot 7"
    // becomes "8".
    ws->SetDocument(numbered, QString(), true);
    EXPECT_EQ(numbered.entries[1].name, "8");

    sDocumentSnapshots none;
    // An empty list is allowed and leaves the workspace without a document, so GetDocument can
    // return null and IsModified has to cope with that.
    ws->SetDocument(none, QString(), true);
    EXPECT_FALSE(ws->GetDocument());
    EXPECT_FALSE(ws->IsModified());
}

TEST_F(Install, ModifiedStateFollowsTheDocumentObject)
{
    install(*ws, makeDocument(64, 64, 1));
    EXPECT_FALSE(ws->IsModified());
    ws->BeginTransaction("Rename", "", TransactionSingleCommand);
    ws->EditLayer(1)->SetName("x");
    ws->CommitTransaction();
    EXPECT_TRUE(ws->IsModified());
    sDocumentSnapshots out;
    // DocumentSaved takes the version handed out by the latest export as the saved one, so the
    // export has to come first.
    ws->ExportDocuments(out);
    // The spy is created after the commit, so the one signal it counts comes from the save's end.
    QSignalSpy changes(ws.get(), &WorkSpace::WorkSpaceChanges);
    ws->DocumentSaved("/tmp/saved.orvex");
    EXPECT_FALSE(ws->IsModified());
    ASSERT_EQ(changes.count(), 1);
    // This returns to the version first installed. It still counts as modified, because the saved
    // version is now the renamed one.
    ws->Undo();
    EXPECT_TRUE(ws->IsModified());
}

// An edit made while a save runs is not in the saved file: the save's end leaves the document
// modified, so closing still asks for it.
TEST_F(Install, AnEditDuringTheSaveKeepsTheDocumentModified)
{
    install(*ws, makeDocument(64, 64, 1));
    sDocumentSnapshots out;
    ws->ExportDocuments(out);  // what the save writes
    ws->BeginTransaction("Rename", "", TransactionSingleCommand);
    ws->EditLayer(1)->SetName("during the save");
    ws->CommitTransaction();
    // The saved version is the one exported before the rename, not the one current at this moment.
    // Only after the second export does the same call clear the modified state.
    ws->DocumentSaved("/tmp/saved.orvex");
    EXPECT_TRUE(ws->IsModified());
    ws->ExportDocuments(out);
    ws->DocumentSaved("/tmp/saved.orvex");
    EXPECT_FALSE(ws->IsModified());
}

TEST_F(Install, ExportHandsOverTheCurrentChoiceWithoutTouchingTheHistory)
{
    install(*ws, makeDocument(64, 64, 2));
    ActiveLayers pick;
    pick.layerIds = {2};
    // The choice is made outside a transaction, so it is kept beside the installed version.
    // ExportDocuments puts it into the document it hands out.
    ws->SelectLayers(pick);
    // The text description taken before the export is compared with one taken after it, to show
    // that the installed version was not edited on the way.
    const std::string history = describe(*ws->GetDocument());
    sDocumentSnapshots out;
    ws->ExportDocuments(out);
    ASSERT_EQ(out.entries.size(), 1u);
    EXPECT_EQ(out.entries[0].document->GetActiveLayers().layerIds, std::vector<uint32_t>{2});
    EXPECT_EQ(describe(*ws->GetDocument()), history) << "the installed version is unchanged";
}

TEST_F(Install, SelectingLayersAndTheActiveSelection)
{
    install(*ws, makeDocument(64, 64, 2));
    ActiveLayers mask;
    mask.layerIds = {1};
    // A targetKind of 1 asks for the layer's mask. Layer 1 has none yet, so the workspace keeps
    // the layer but falls back to kind 0. The same request succeeds below once the mask is there.
    mask.targetKind = 1;
    ws->SelectLayers(mask);
    EXPECT_EQ(ws->GetActiveLayers().targetKind, 0) << "no mask: back to the content";
    EXPECT_EQ(ws->GetActiveLayers().layerIds, std::vector<uint32_t>{1});

    ws->BeginTransaction("Add Mask", "", TransactionSingleCommand);
    DataChannel::ptr_t m(new DataChannel(ISize(64, 64), ChannelU8));
    ws->EditLayer(1)->SetMask(m);
    ws->CommitTransaction();
    ws->SelectLayers(mask);
    EXPECT_EQ(ws->GetActiveLayers().targetKind, 1);
    // While a mask is the target, edits go to the mask channel alone. Choosing a layer's content
    // brings the document's own channel set back.
    EXPECT_EQ(ws->GetChangeState(), Layer::ChannelMaskApplied);
    ActiveLayers content;
    content.layerIds = {2};
    ws->SelectLayers(content);
    EXPECT_EQ(ws->GetChangeState(), ws->GetDocument()->GetChannelSet()) << "the document's channels come back";

    QSignalSpy changes(ws.get(), &WorkSpace::WorkSpaceChanges);
    ws->SetActiveSelection(0);
    EXPECT_EQ(changes.count(), 0) << "already the active id";
    ws->SetActiveSelection(3);
    EXPECT_TRUE(ws->IsModified()) << "outside a transaction the choice marks the document";
    ws->SetActiveSelection(0);
    // Going back to 0 deselects, and the id that was active until then is remembered.
    EXPECT_EQ(ws->GetLastDeselectedSelectionId(), 3);
}

TEST_F(Install, LayerPlanesAndDisplayChannels)
{
    install(*ws, makeDocument(64, 64, 1));
    EXPECT_TRUE(ws->GetLayerPlane(1));
    // An unknown layer id gives a null plane and not an error, so callers must check the result.
    EXPECT_FALSE(ws->GetLayerPlane(42));
    EXPECT_EQ(ws->GetDisplayChannels(), 0x201Cu);
}

TEST_F(Install, ReleasingClippedLayers)
{
    // Children top first: A(clipped), B(clipped), C.
    DocumentData::ptr_t d(new DocumentData());
    // A layer added later lands in front of the earlier ones, so adding 3, 2, 1 gives the order 1,
    // 2, 3 from the top. Layer 3, at the bottom, is the unclipped base of the other two.
    for (uint32_t id : {3u, 2u, 1u}) {
        Layer::ptr_t l(rasterLayer("", 8, 8, int(id)));
        l->SetId(id);
        if (id != 3)
            l->SetFlags(l->GetFlags() | Layer::FlagClipped);
        d->AddLayer(l, 0, 0, 0);
    }
    install(*ws, d);
    // Holding the version from before the transaction lets the end of the test check that the
    // release changed copies and not the layers this version shares with the history.
    const DocumentData::ptr_t before = ws->GetDocument();
    ws->BeginTransaction("Release", "", TransactionSingleCommand);
    LayerGroup& root = ws->EditRootGroup(0);
    unsigned changes = 0;
    // Only an unclipped layer with clipped ones above it releases anything. Layer 2 is itself
    // clipped and layer 1 has nothing above it, so both calls return 0 and leave changes alone.
    EXPECT_EQ(ws->ReleaseClippedLayers(changes, ws->EditDocument(), root, 2), 0) << "clipped itself";
    EXPECT_EQ(ws->ReleaseClippedLayers(changes, ws->EditDocument(), root, 1), 0) << "the first child";
    // The result 0x40 is both returned and recorded in changes, which the two calls before left at
    // 0.
    EXPECT_EQ(ws->ReleaseClippedLayers(changes, ws->EditDocument(), root, 3), 0x40);
    EXPECT_EQ(changes, 0x40u);
    ws->CommitTransaction();
    for (uint32_t id : {1u, 2u}) {
        EXPECT_FALSE(ws->GetDocument()->FindLayer(id)->IsClipped());
        EXPECT_TRUE(before->FindLayer(id)->IsClipped()) << "the history keeps its flags";
    }
}

TEST_F(Install, UserTagsAndSmallHelpers)
{
    install(*ws, makeDocument(64, 64, 1));
    // ClearUserTag cuts the label of the latest step at "{UT}", so the marker and what follows it
    // disappear.
    ws->BeginTransaction("Paint{UT}hidden", "", TransactionSingleCommand);
    ws->EditLayer(1)->SetName("x");
    ws->CommitTransaction();
    ws->ClearUserTag();
    EXPECT_EQ(ws->GetUndoTree().Current().root->steps.back().label, "Paint");

    NamedOptions options;
    // The last argument decides whether a missing block is created. Without it a missing name
    // gives a null pointer.
    EXPECT_EQ(GetOptionBlock(options, "DirectXForm", 2, false), nullptr);
    int32_t* block = GetOptionBlock(options, "DirectXForm", 2, true);
    ASSERT_NE(block, nullptr);
    block[1] = 5;
    // A block that exists is grown on request even with create set to false. The pointer is
    // fetched anew here, since growing may move the values.
    EXPECT_EQ(GetOptionBlock(options, "DirectXForm", 4, false)[1], 5) << "grown, content kept";
    EXPECT_EQ(options["DirectXForm"].size(), 4u);
    GetOptionBlock(options, "DirectXForm", 1, false);
    EXPECT_EQ(options["DirectXForm"].size(), 4u) << "never shrunk";

    // The values in near lie 2e-7 apart, within the tolerance of 1e-6, while those in far lie 0.1
    // apart.
    const double near[2] = {2.0000001, 1.9999999}, far[2] = {2.1, 2.0};
    EXPECT_TRUE(IsNear(near, 2, 1e-6));
    EXPECT_FALSE(IsNear(far, 2, 1e-6));
    // Default parameters are the identity. A shear of 1e-5 is already too much, so any tolerance
    // in the check must be smaller than that.
    XFormUtils::XFormParams x;
    EXPECT_TRUE(IsIdentityXForm(x));
    x.shearY = 1e-5;
    EXPECT_FALSE(IsIdentityXForm(x));
}

TEST_F(Install, DroppedVersionsAreReleased)
{
    install(*ws, makeDocument(130, 70, 1));
    ws->BeginTransaction("Paint", "", TransactionSingleCommand);
    DataChannel* red = ws->EditRasterPlane(1)->channelRW(ChannelIds::Red);
    writeTile(*red, 0, 0, 1);
    // The pointer adds its own reference to the channel, so a count of 1 at the end means that
    // this is the last holder.
    const DataChannel::ptr_t watched(red);
    ws->CommitTransaction();
    // Undo alone frees nothing, as the painted version stays reachable through Redo.
    ws->Undo();
    // A new branch drops the undone version; later changes drop the trees that still held it.
    for (int i = 0; i < 3; ++i) {
        ws->BeginTransaction("Rename", "", TransactionSingleCommand);
        ws->EditLayer(1)->SetName(QString::number(i));
        ws->CommitTransaction();
    }
    // Pictures being drawn hold their planes until they are delivered.
    ASSERT_TRUE(settleThumbnails(*ws));
    Orvex::Document::Detail::WaitForReleases();
    EXPECT_EQ(watched->refCount(), 1) << "the dropped version's channel is still held";
}

// Steps dropped past the history's limit inside a group (a retouching filter's run) give their
// versions back too; the group's base stays.
TEST_F(Install, VersionsPastTheLimitAreReleased)
{
    install(*ws, makeDocument(130, 70, 1));
    // A plain pointer, kept only to compare addresses at the end, so that it does not add a
    // reference of its own.
    const DocumentData* base = ws->GetDocument().get();
    // The group opens a node of its own in the undo tree, which is why the steps are counted on
    // CurrentNode and not on the root.
    ws->CreateIsolationGroup("Retouch", "", "Orvex::Document::Filters::Pentimore", 4);
    // With a limit of 3, the six paints below leave the last three steps, and the first three are
    // dropped.
    ws->SetUndoLimit(3);
    DataChannel::ptr_t watched;
    for (int i = 0; i < 6; ++i) {
        ws->BeginTransaction("Paint", "", TransactionSingleCommand);
        DataChannel* red = ws->EditRasterPlane(1)->channelRW(ChannelIds::Red);
        writeTile(*red, 0, 0, uint8_t(10 + i));
        // Only the first paint's channel is watched, because its step is the first to fall past
        // the limit. Later paints must work on channels of their own, or the count could not come
        // down to 1.
        if (i == 0)
            watched = DataChannel::ptr_t(red);
        ws->CommitTransaction();
    }
    EXPECT_EQ(ws->GetUndoTree().CurrentNode()->steps.size(), 3u);
    ASSERT_TRUE(settleThumbnails(*ws));
    Orvex::Document::Detail::WaitForReleases();
    EXPECT_EQ(watched->refCount(), 1) << "the first paint's channel outlived its step";
    int node = 0, index = 0;
    // CanUndo fills node and index for its caller, and the loop needs only its answer. Undoing all
    // that is left must end at the very document object the group started from, although the steps
    // next to it have been dropped.
    while (ws->CanUndo(node, index))
        ws->Undo();
    EXPECT_EQ(ws->GetDocument().get(), base);
}

} // namespace
