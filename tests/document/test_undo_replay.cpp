// Undo, redo and jumps install exactly the earlier versions: tables of command sequences run as
// transactions on a workspace, then replayed backwards, forwards and by jumps (also into an
// isolation group and across a new branch), each installed document compared with the record of
// every field, layer and pixel taken when that version was current.

#include "document_test_support.h"

#include "document/data/LayerVisitors.h"
#include "storage/ChannelId.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace DocTest;
using namespace Orvex::DataStorage;

namespace {

using Command = std::function<void(WorkSpace&)>;

// One transaction around an edit.
Command tx(const char* label, std::function<void(WorkSpace&)> edit, int flags = TransactionSingleCommand)
{
    // Captures by value, because the commands are stored and run long after tx has returned. Of
    // the label only the pointer is copied, so pass a string literal or other text that outlives
    // the command.
    return [=](WorkSpace& ws) {
        ws.BeginTransaction(label, "", flags);
        edit(ws);
        ws.CommitTransaction();
    };
}

uint32_t lastLayerId(WorkSpace& ws)
{
    FnMaxLayerId v;
    ws.GetDocument()->GetRoot().Accept(v);
    return uint32_t(v.greatest);
}

Layer::ptr_t takeOut(WorkSpace& ws, uint32_t id)
{
    // The parent is made editable first, so the layer is taken out of the working version and
    // recorded versions keep it. The id must exist in the document, since an unknown one gives an
    // empty holder, and the parent must be a group because the cast is unchecked.
    Layer::ptr_t& parent = ws.EditLayerParent(ws.EditDocument(), id, 2);
    return static_cast<LayerGroup&>(*parent).RemoveChild(id);
}

const Command kAdd = tx("New Layer", [](WorkSpace& ws) {
    Layer::ptr_t l(rasterLayer("", 96, 80, 40));
    ws.DetachDocument()->AddLayer(l, 0, 0, 0);
    // Named only now, because the id in the name is assigned by AddLayer.
    l->SetName(QStringLiteral("Layer %1").arg(l->GetId()));
});
const Command kRename = tx("Rename", [](WorkSpace& ws) { ws.EditLayer(1)->SetName("Background"); });
const Command kPaint = tx("Brush", [](WorkSpace& ws) {
    // At 96 by 80 the tiles form a 2 by 2 grid, so this one, in column 0 and row 1, has only 16
    // picture rows, y 64 to 79.
    writeTile(*ws.EditRasterPlane(1)->channelRW(ChannelIds::Green), 0, 1, 77);
});
const Command kPaintOther = tx("Brush", [](WorkSpace& ws) {
    PixelPlane* p = ws.EditRasterPlane(2);
    writeTile(*p->channelRW(ChannelIds::Red), 1, 0, 3);
    writeTile(*p->channelRW(ChannelIds::Alpha), 1, 0, 128);
});
const Command kMove = tx("Move Layer", [](WorkSpace& ws) {
    // The local holder keeps the layer alive between removal and insertion. Both happen in one
    // transaction, so no recorded version lacks the layer.
    Layer::ptr_t l = takeOut(ws, 1);
    ws.EditRootGroup().InsertChild(l, 2, 1);
});
// Picks the greatest id instead of a fixed one. In the "layers" sequence that is the layer made by
// kAdd.
const Command kDelete = tx("Delete Layer", [](WorkSpace& ws) { takeOut(ws, lastLayerId(ws)); });
const Command kGroup = tx("Group Layers", [](WorkSpace& ws) {
    Layer::ptr_t group(new LayerGroup());
    group->SetName("Group 1");
    DocumentData* doc = ws.DetachDocument();
    // The group goes in first, since its id is needed as the target for the layers moved below.
    const uint32_t g = doc->AddLayer(group, 0, 0, 0);
    for (uint32_t id : {2u, 1u}) {
        // Removed from the old parent before being added to the group, so a layer never sits in
        // two places.
        Layer::ptr_t l = takeOut(ws, id);
        ws.GetDocument()->AddLayer(l, g, 0, 2);
    }
    ws.ActiveLayersForEdit().SelectLayer(g);
});
const Command kPosition = tx("Move", [](WorkSpace& ws) { ws.EditLayer(2)->SetPosition(12.5, -3.0); });
const Command kHide = tx("Hide", [](WorkSpace& ws) { ws.EditLayer(1)->SetVisible(false); });
const Command kBlendMode = tx("Blend Mode", [](WorkSpace& ws) {
    LayerCombiner::ptr_t c(new LayerCombiner());
    c->SetMode(ModeMultiply);
    ws.EditLayer(2)->SetCombiner(c);
});
// Three property changes under the merge flag: one undo step.
const Command kOpacity = [](WorkSpace& ws) {
    // Merging is what lets this count as one command: 0.8 and 0.5 get no step of their own, and
    // only the version with 0.25 is recorded.
    for (float o : {0.8f, 0.5f, 0.25f})
        tx(
            "Opacity",
            [o](WorkSpace& w) {
                Layer::ptr_t& l = w.EditLayer(1);
                LayerCombiner::ptr_t c(l->GetCombiner() ? l->GetCombiner()->Clone() : new LayerCombiner());
                c->SetOpacity(o);
                l->SetCombiner(c);
            },
            TransactionMergedProperty)(ws);
};
// Two metadata blocks change inside one transaction, so a single undo must bring both back.
const Command kMeta = tx("Metadata", [](WorkSpace& ws) {
    ws.EditMetaData("/EXIF")->SetValue("Artist", "someone");
    ws.EditMetaData("/STD")->SetValue("XResolution", 300);
});
const Command kMask = tx("Add Mask", [](WorkSpace& ws) {
    DataChannel::ptr_t mask(new DataChannel(ISize(96, 80), ChannelU8));
    writeTile(*mask, 0, 0, 255);
    ws.EditLayer(1)->SetMask(mask);
});
const Command kSelection = tx("Select", [](WorkSpace& ws) {
    Selection::ptr_t s(new Selection());
    DataChannel::ptr_t mask(new DataChannel(ISize(64, 64), ChannelU8));
    writeTile(*mask, 0, 0, 200);
    s->SetMask(mask);
    s->SetPosition(5, 6);
    DocumentData* doc = ws.DetachDocument();
    // AddSelection returns the id that both settings below need: the document and the workspace
    // each keep their own active selection.
    const uint32_t id = doc->AddSelection(s, 0, 0);
    doc->SetActiveSelection(int32_t(id));
    ws.ActiveLayersForEdit().activeSelectionId = int32_t(id);
});
const Command kPath = tx("New Path", [](WorkSpace& ws) {
    DocPath::ptr_t p(new DocPath());
    p->SetName("Path 1");
    ws.DetachDocument()->AddPath(p, 0, 0, false);
});

// A command in a sequence must leave exactly one undo step and change the described content,
// because the replay tests use the position in the list as the step index. The commands also
// expect the layers 1 and 2 to exist.
struct Sequence
{
    const char* name;
    std::vector<Command> commands;
};

// Must stay below the commands. Objects at namespace scope are initialised in order of definition,
// and the tables copy the function objects.
const Sequence kSequences[] = {
    {"layers", {kAdd, kRename, kPaint, kMove, kDelete}},
    {"groups and merged properties", {kGroup, kOpacity, kMeta, kSelection}},
    {"pixels, masks, paths", {kPaint, kPaintOther, kPosition, kPath, kHide, kMask, kBlendMode}},
};

// SetUp runs the whole sequence and records the description after every command. states[0] is the
// opened document and states[k] the version after k commands, which is also step k of the root
// history. A test therefore starts at the newest version and can look up what each position must
// give.
class Replay : public ::testing::TestWithParam<Sequence>
{
protected:
    void SetUp() override
    {
        ensureApp();
        ws = WorkSpace::ptr_t(new WorkSpace(3, 1));
        install(*ws, makeDocument(96, 80, 2));
        states.push_back(describe(*ws->GetDocument()));
        for (const Command& c : GetParam().commands) {
            c(*ws);
            states.push_back(describe(*ws->GetDocument()));
        }
    }
    std::string now() const { return describe(*ws->GetDocument()); }

    WorkSpace::ptr_t ws;
    std::vector<std::string> states;
};

TEST_P(Replay, UndoRedoAndJumpsInstallTheRecordedVersions)
{
    const int n = int(states.size()) - 1;
    // Checks that list position and step index agree. A command that left no step or two would
    // shift all later comparisons.
    ASSERT_EQ(int(ws->GetUndoTree().Current().root->steps.size()), n + 1);
    // Neighbouring states must differ, or an undo that did nothing would pass unnoticed.
    for (int k = 1; k < n + 1; ++k)
        ASSERT_NE(states[size_t(k)], states[size_t(k - 1)]) << "command " << k << " changed nothing";
    for (int k = n - 1; k >= 0; --k) {
        ws->Undo();
        ASSERT_EQ(now(), states[size_t(k)]) << "after undo to " << k;
    }
    for (int k = 1; k <= n; ++k) {
        ws->Redo();
        ASSERT_EQ(now(), states[size_t(k)]) << "after redo to " << k;
    }
    // The fixed seed gives the same jumps in every run. k can be any step from 0 to n, including
    // the current one.
    std::mt19937 rng(7);
    for (int i = 0; i < 20; ++i) {
        const int k = int(rng() % unsigned(n + 1));
        ws->GoToUndoPosition(0, k);
        ASSERT_EQ(now(), states[size_t(k)]) << "after a jump to " << k;
    }
}

TEST_P(Replay, ANewBranchDropsTheRedoPartAndKeepsTheRest)
{
    const int n = int(states.size()) - 1;
    // For the five commands of "layers" this is 2: the new commit becomes step 3 and the former
    // steps 3 to 5 are dropped.
    const int middle = n / 2;
    ws->GoToUndoPosition(0, middle);
    tx("Branch", [](WorkSpace& w) { w.EditLayer(1)->SetName("branch"); })(*ws);
    const std::string branch = now();
    int node = 0, index = -1;
    EXPECT_FALSE(ws->CanRedo(node, index));
    ws->Undo();
    EXPECT_EQ(now(), states[size_t(middle)]);
    ws->Redo();
    EXPECT_EQ(now(), branch);
    // Starts at the branching point and not above it, since the later states no longer have a
    // step.
    for (int k = middle; k >= 0; --k) {
        ws->GoToUndoPosition(0, k);
        EXPECT_EQ(now(), states[size_t(k)]);
    }
}

INSTANTIATE_TEST_SUITE_P(Sequences, Replay, ::testing::ValuesIn(kSequences),
                         [](const ::testing::TestParamInfo<Sequence>& i) {
                             // Test names may hold only letters, digits and underscores, so
                             // "pixels, masks, paths" becomes "pixels__masks__paths". The results
                             // must stay distinct between sequences.
                             std::string s = i.param.name;
                             for (char& c : s)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return s;
                         });

TEST(ReplayGroups, JumpsIntoAndOutOfAnIsolationGroup)
{
    ensureApp();
    WorkSpace::ptr_t ws(new WorkSpace(3, 1));
    install(*ws, makeDocument(96, 80, 2));
    // Indexed by root position: 0 the opened document, 1 the rename, 2 the finished group, 3 the
    // hidden layer.
    std::vector<std::string> root{describe(*ws->GetDocument())};
    kRename(*ws);
    root.push_back(describe(*ws->GetDocument()));
    const int g = ws->CreateIsolationGroup("Retouch", "", "Orvex::Document::Filters::Pentimore", 4);
    // Entry 0 is the base of the group, taken before any step inside it, so group step k is found
    // at k + 1.
    std::vector<std::string> inner{describe(*ws->GetDocument())};
    for (const Command& c : {kPaint, kPaintOther, kPosition}) {
        c(*ws);
        inner.push_back(describe(*ws->GetDocument()));
    }
    ws->EndIsolationGroup(g, true, false);
    // Ending the group with these arguments keeps its result as the current version.
    EXPECT_EQ(describe(*ws->GetDocument()), inner.back());
    root.push_back(inner.back());
    kHide(*ws);
    root.push_back(describe(*ws->GetDocument()));

    // The group is one step of the root: undo and redo skip over its inner steps.
    ws->Undo();
    EXPECT_EQ(describe(*ws->GetDocument()), root[2]);
    ws->Undo();
    EXPECT_EQ(describe(*ws->GetDocument()), root[1]);
    // Into the group, to each of its inner steps (and its base), then back out.
    for (int k = -1; k < 3; ++k) {
        ws->GoToUndoPosition(g, k);
        EXPECT_EQ(describe(*ws->GetDocument()), inner[size_t(k + 1)]) << "group step " << k;
    }
    ws->GoToUndoPosition(0, 3);
    EXPECT_EQ(describe(*ws->GetDocument()), root[3]);
    ws->GoToUndoPosition(0, 0);
    EXPECT_EQ(describe(*ws->GetDocument()), root[0]);
}

} // namespace
