// Layer-tree commands of the workspace: adding, deleting (with and without a group's content),
// deleting several, and inserting copies with their names, ids, offsets and clipping; each as
// one undo step that undo takes back exactly.

#include "document_test_support.h"

#include "storage/ChannelId.h"

#include <gtest/gtest.h>

using namespace DocTest;
using namespace Orvex::DataStorage;

namespace {

// Checks layer-tree commands on a small document whose three layers have the ids 1 to 3. A test
// hands its command to step(), which runs it in a transaction, compares text descriptions of the
// document around undo and redo, and leaves the command's result in place. The test then reads
// that result through order(), the layer lookups and the active selection. All of this works on
// the one workspace in ws, so later steps of a test build on the earlier ones.
class LayerCommands : public ::testing::Test
{
protected:
    // One test calls this again for each of its cases, so it must replace the whole workspace and
    // not rely on a fresh fixture.
    void SetUp() override
    {
        ensureApp();
        ws = WorkSpace::ptr_t(new WorkSpace(3, 0));
        install(*ws, makeDocument(96, 80, 3));
    }
    // The ids of a group's children, top first.
    std::vector<uint32_t> order(uint32_t groupId = 0) const
    {
        // Group id 0 stands for the root. The lookup is not checked, so any other id must name an
        // existing group.
        std::vector<uint32_t> ids;
        for (const Layer::ptr_t& c : ws->GetDocument()->FindLayerGroup(groupId)->children())
            ids.push_back(c->GetId());
        return ids;
    }
    // Runs one command as an undo step and checks that undo gives back the version before it.
    template <class Command>
    void step(const char* name, Command command)
    {
        const std::string before = describe(*ws->GetDocument());
        ws->BeginTransaction(name, "", TransactionSingleCommand);
        command();
        ws->CommitTransaction();
        after = describe(*ws->GetDocument());
        // A command that changes nothing fails here; otherwise the undo comparison below would
        // pass without proving anything.
        EXPECT_NE(after, before) << name;
        ws->Undo();
        EXPECT_EQ(describe(*ws->GetDocument()), before) << name << " undone";
        // Redo leaves the changed document installed, so assertions after step() see the command's
        // result although the command itself ran once.
        ws->Redo();
        EXPECT_EQ(describe(*ws->GetDocument()), after) << name << " redone";
    }
    // Each member goes in at index 0, so the last one listed ends on top: {2, 3} gives the
    // children 3, 2, top first.
    uint32_t addGroup(std::initializer_list<uint32_t> members)
    {
        uint32_t gid = 0;
        step("Group", [&] {
            gid = ws->AddLayer(Layer::ptr_t(new LayerGroup()), false, 0, 0, 1);
            DocumentData::ptr_t& holder = ws->EditDocument();
            for (uint32_t id : members) {
                // The layer leaves the root before it enters the group; the local pointer holds it
                // while it has no parent.
                Layer::ptr_t moved = ws->EditRootGroup(2).RemoveChild(id);
                ws->EditLayerAs<LayerGroup>(holder, gid, 2)->InsertChild(moved, 0, 2);
            }
        });
        return gid;
    }

    WorkSpace::ptr_t ws;
    std::string after;
};

TEST_F(LayerCommands, AddLayerPlacesNumbersAndSelects)
{
    const std::vector<uint32_t> start = order();
    ASSERT_EQ(start.size(), 3u);
    uint32_t id = 0;
    step("Add", [&] {
        RasterLayer::ptr_t layer = rasterLayer("new", 10, 10, 1);
        // Ids 1 to 3 are taken, so the new layer is expected to get 4.
        layer->SetId(2);  // used already: numbered anew
        id = ws->AddLayer(Layer::ptr_t(layer.get()), true, 0, start[1], 2);
    });
    EXPECT_EQ(id, 4u);
    std::vector<uint32_t> expected = start;
    // Index 2 is the place right after start[1]: 3, 2, 1 becomes 3, 2, 4, 1.
    expected.insert(expected.begin() + 2, id);
    EXPECT_EQ(order(), expected) << "below the reference layer";
    EXPECT_EQ(ws->GetActiveLayers().layerIds, std::vector<uint32_t>{id});

    ws->BeginTransaction("Add", "", TransactionSingleCommand);
    // Layer 1 is given as the parent here. The returned id 0 reports the refusal.
    EXPECT_EQ(ws->AddLayer(Layer::ptr_t(rasterLayer("x", 4, 4, 0).get()), false, 1, 0, 1), 0u)
        << "a raster layer is no parent";
    // The refused add leaves nothing to record, so the transaction is ended without an undo step
    // instead of being committed.
    ws->EndTransaction(Changes::EndedWithoutStep);
}

TEST_F(LayerCommands, DeleteLayerWithOrWithoutTheGroupsContent)
{
    const uint32_t gid = addGroup({2, 3});
    ASSERT_EQ(ws->GetDocument()->FindLayerGroup(gid)->childCount(), 2);
    const std::vector<uint32_t> inGroup = order(gid);

    // Dissolving: the children take the group's place, in their order.
    step("Ungroup", [&] { ws->DeleteLayer(gid, false); });
    EXPECT_FALSE(ws->GetDocument()->FindLayer(gid));
    std::vector<uint32_t> top = order();
    ASSERT_EQ(top.size(), 3u);
    const auto at = std::find(top.begin(), top.end(), inGroup.front());
    ASSERT_NE(at, top.end());
    // Makes sure a second element exists before at + 1 is dereferenced; the two children must be
    // neighbours, in the order they had in the group.
    ASSERT_LT(at + 1, top.end());
    EXPECT_EQ(*(at + 1), inGroup.back());

    // One undo is enough because step() left the ungrouping redone as a single step. The group
    // returns with its old id, so gid can be used again.
    ws->Undo();  // the group back
    ASSERT_TRUE(ws->GetDocument()->FindLayerGroup(gid));
    step("Delete", [&] { ws->DeleteLayer(gid, true); });
    EXPECT_FALSE(ws->GetDocument()->FindLayer(2));
    EXPECT_FALSE(ws->GetDocument()->FindLayer(3));
    EXPECT_EQ(order(), std::vector<uint32_t>{1});
}

// Dissolving a group puts its children where it was, selected or not: the order after is the
// order before with the group replaced by its children.
TEST_F(LayerCommands, UngroupKeepsTheChildrenInTheGroupsPlace)
{
    struct Case
    {
        const char* name;
        int place;  // the group's index among the root's four layers, top first
        bool selected;
    };
    for (const Case c : {Case{"top, selected", 0, true}, Case{"middle", 1, false}, Case{"middle, selected", 1, true},
                         Case{"bottom", 3, false}, Case{"bottom, selected", 3, true}}) {
        SCOPED_TRACE(c.name);
        SetUp();
        ws->BeginTransaction("Add", "", TransactionSingleCommand);
        ws->AddLayer(Layer::ptr_t(rasterLayer("L4", 96, 80, 5)), false, 0, 0, 1);
        ws->CommitTransaction();
        const std::vector<uint32_t> start = order();  // four layers
        // The group takes two neighbours, starting at place. Place 3 has no layer below it, so the
        // pair starts one higher: indexes 2 and 3.
        const uint32_t members[2] = {start[size_t(c.place == 3 ? 2 : c.place)], start[size_t(c.place == 3 ? 3 : c.place + 1)]};
        uint32_t gid = 0;
        step("Group", [&] {
            gid = ws->AddLayer(Layer::ptr_t(new LayerGroup()), false, 0, members[0], 1);
            DocumentData::ptr_t& holder = ws->EditDocument();
            // Inserting the lower member first and then the upper one, both at index 0, keeps
            // their original order.
            for (uint32_t id : {members[1], members[0]}) {
                Layer::ptr_t moved = ws->EditRootGroup(2).RemoveChild(id);
                ws->EditLayerAs<LayerGroup>(holder, gid, 2)->InsertChild(moved, 0, 2);
            }
        });
        std::vector<uint32_t> expected = order();
        const auto at = std::find(expected.begin(), expected.end(), gid);
        ASSERT_NE(at, expected.end());
        const std::vector<uint32_t> children = order(gid);
        // erase returns the position after the removed group, which is where the children belong:
        // a, G, d with the children b, c becomes a, b, c, d.
        expected.insert(expected.erase(at), children.begin(), children.end());
        ActiveLayers pick;
        // For the unselected cases a layer outside the group is picked: the top one, or the bottom
        // one if the group itself starts at the top.
        pick.SelectLayer(c.selected ? gid : members[0] == start[0] ? start.back() : start[0]);
        ws->SelectLayers(pick);
        step("Ungroup", [&] { ws->DeleteLayer(gid, false); });
        EXPECT_EQ(order(), expected);
    }
}

// Deleting a group with the selected layer inside leaves no selection of a layer that is gone.
TEST_F(LayerCommands, DeletingAGroupTakesTheSelectionInsideIt)
{
    const uint32_t gid = addGroup({2, 3});
    ActiveLayers pick;
    // Layer 2 sits inside the group, so deleting the group removes the selected layer indirectly.
    pick.SelectLayer(2);
    ws->SelectLayers(pick);
    step("Delete", [&] { ws->DeleteLayer(gid, true); });
    EXPECT_TRUE(ws->GetActiveLayers().IsValidFor(*ws->GetDocument()));
    // Layer 1 is the one layer left, and the selection has to move to it instead of becoming
    // empty.
    EXPECT_EQ(ws->GetActiveLayers().layerIds, std::vector<uint32_t>{1});
}

TEST_F(LayerCommands, DeletingSeveralSelectsTheNearestSurvivor)
{
    const std::vector<uint32_t> start = order();
    ActiveLayers record;
    // The layers to delete come from this record, not from the workspace's current selection.
    record.layerIds = {start[0], start[1]};
    step("Delete", [&] { ws->DeleteLayers(record); });
    EXPECT_EQ(order(), std::vector<uint32_t>{start[2]});
    EXPECT_EQ(ws->GetActiveLayers().layerIds, std::vector<uint32_t>{start[2]});
}

TEST_F(LayerCommands, DeletingTheBaseReleasesItsClippedLayers)
{
    const std::vector<uint32_t> start = order();  // top first: start[0] clipped onto start[1]
    // Clipping is set in its own transaction before step(), so undoing the deletion must also
    // bring the clipped flag back.
    ws->BeginTransaction("Clip", "", TransactionSingleCommand);
    Layer* top = ws->EditLayer(start[0]).get();
    top->SetFlags(top->GetFlags() | Layer::FlagClipped);
    ws->CommitTransaction();
    step("Delete", [&] { ws->DeleteLayer(start[1], true); });
    EXPECT_FALSE(ws->GetDocument()->FindLayer(start[0])->IsClipped());
}

TEST_F(LayerCommands, InsertedCopiesGetNamesIdsAndOffsets)
{
    // Holds the version from before the command. It is also the workspace's own document, which is
    // why the copy gets a new name.
    const DocumentData::ptr_t source = ws->GetDocument();
    ActiveLayers record;
    record.layerIds = {1};
    std::vector<WorkSpace::sLayerIdMap> map;
    const DPoint oldPosition = source->FindLayer(1)->GetPosition();
    step("Duplicate", [&] { ws->InsertLayers(source, record, DPoint(5, -2), map, 1); });
    ASSERT_EQ(map.size(), 1u) << "redo installs the version, it does not run the command again";
    const uint32_t copy = map.back().newId;
    EXPECT_EQ(map.back().sourceId, 1u);
    EXPECT_EQ(copy, 4u);
    const Layer::ptr_t& c = ws->GetDocument()->FindLayer(copy);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->GetName(), "L1 copy");
    // The content moved by the offset (the plane refitted to the document's tile grid around it).
    const IRect b = c->GetBounds();
    // Refitting may shift the position and the bounds against each other, so their sum, the
    // content's place in the document, is compared.
    EXPECT_EQ(c->GetPosition().x + b.left, oldPosition.x + 5);
    EXPECT_EQ(c->GetPosition().y + b.top, oldPosition.y - 2);
    EXPECT_EQ(b.width(), 96);
    EXPECT_EQ(ws->GetActiveLayers().layerIds, std::vector<uint32_t>{copy});

    // A copy in place shares the pixels until one of them is painted.
    map.clear();
    ws->BeginTransaction("Duplicate", "", TransactionSingleCommand);
    ws->InsertLayers(ws->GetDocument(), record, DPoint(0, 0), map, 0);
    ws->CommitTransaction();
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(ws->GetDocument()->FindLayer(map[0].newId)->GetName(), "L1 copy 2");
    auto redTile = [&](uint32_t id) {
        return qobject_cast<RasterLayer*>(ws->GetDocument()->FindLayer(id).get())->GetPlane()->channel(ChannelIds::Red)->tileAt(0);
    };
    // Tile 0 of the red channel serves as a sample of the sharing; other tiles and channels are
    // not compared.
    EXPECT_EQ(redTile(map[0].newId), redTile(1));
    EXPECT_EQ(ws->GetActiveLayers().layerIds, std::vector<uint32_t>{copy}) << "select mode 0 keeps the selection";

    // The document now holds L1, L1 copy and L1 copy 2, so all three lead to 3. A number in the
    // given name counts even if no such layer exists, and "copyist" is not taken for the copy
    // suffix.
    const struct
    {
        const char* name;
        const char* next;
    } names[] = {{"L1", "L1 copy 3"}, {"L1 copy", "L1 copy 3"}, {"L1 copy 2", "L1 copy 3"}, {"Sky", "Sky copy"}, {"Sky copy 7", "Sky copy 8"}, {"Sky copyist", "Sky copyist copy"}};
    for (const auto& n : names)
        EXPECT_EQ(ws->UniqueCopyName(n.name), n.next) << n.name;
}

TEST_F(LayerCommands, CopiesFromAnotherDocumentKeepTheirNames)
{
    DocumentData::ptr_t other = makeDocument(40, 40, 2);
    ActiveLayers record;
    // These ids also exist in the workspace, so the pasted layers must be renumbered past its
    // greatest id, 3.
    record.layerIds = {1, 2};
    std::vector<WorkSpace::sLayerIdMap> map;
    ws->BeginTransaction("Paste", "", TransactionSingleCommand);
    ws->InsertLayers(other, record, DPoint(0, 0), map, 2);
    ws->CommitTransaction();
    ASSERT_EQ(map.size(), 2u);
    std::vector<uint32_t> ids;
    for (const auto& m : map) {
        const Layer::ptr_t& l = ws->GetDocument()->FindLayer(m.newId);
        ASSERT_TRUE(l);
        // Each pair is looked up by its own source id, so the check does not depend on the order
        // of the map.
        EXPECT_EQ(l->GetName(), other->FindLayer(m.sourceId)->GetName());
        EXPECT_GT(m.newId, 3u);
        ids.push_back(m.newId);
    }
    EXPECT_NE(ids[0], ids[1]);
    // Select mode 2 leaves both pasted layers selected.
    EXPECT_EQ(ws->GetActiveLayers().layerIds.size(), 2u);
}

} // namespace
