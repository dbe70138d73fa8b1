// Copies and flattening of layers: a duplicated layer owns what it shows (editing it leaves the
// original alone, undo gives both back byte for byte), copy names, and the merges that keep the
// picture (Merge All, Merge Visible) held against the document's composite before them.

#include "document_test_support.h"

#include "document/compositing/LayerCombinerFilter.h"
#include "document/compositing/BlendModes.h"
#include "document/compositing/LayerCombiner.h"
#include "document/workspace/DocumentCompositor.h"
#include "document/workspace/SceneGraph.h"
#include "storage/ChannelId.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using namespace DocTest;
using namespace Orvex::DataStorage;

namespace {

// The left half of a layer at 140 of 255.
void partlyTransparent(DocumentData& doc, uint32_t id)
{
    DataChannel* a = qobject_cast<RasterLayer*>(doc.FindLayer(id).get())->GetPlaneForEdit()->channelRW(ChannelIds::Alpha);
    const uint8_t part = 140;
    a->fillRect(IRect(0, 0, 45, 70), &part);
}

class LayerCopies : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureApp();
        ws = WorkSpace::ptr_t(new WorkSpace(3, 0));
        install(*ws, makeDocument(90, 70, 3));  // root, top first: L3, L2, L1
    }
    void edit(uint32_t id, const std::function<void(Layer&)>& change)
    {
        ws->BeginTransaction("Change", "", TransactionSingleCommand);
        change(*ws->EditLayer(id));
        ws->NotifyChanges(Changes::Content | Changes::BlendOptions);
        ws->CommitTransaction();
    }
    uint32_t duplicate(uint32_t id)
    {
        ActiveLayers record;
        record.layerIds = {id};
        std::vector<WorkSpace::sLayerIdMap> map;
        ws->BeginTransaction("Duplicate Layer", "", TransactionSingleCommand);
        ws->InsertLayers(ws->GetDocument(), record, DPoint(0, 0), map, 1);
        ws->CommitTransaction();
        return map.empty() ? 0 : map.front().newId;
    }
    // Two undo steps as a brush and a mask brush make them: one channel filled with value, then
    // the mask (copied first, as a mask editor does) filled with value too.
    void paintAndRemask(uint32_t id, int channel, uint8_t value)
    {
        ws->BeginTransaction("Paint", "", TransactionSingleCommand);
        DataChannel* c = ws->EditRasterPlane(id)->channelRW(channel);
        c->fillRect(c->rect(), &value);
        ws->CommitTransaction();
        ws->BeginTransaction("Mask", "", TransactionSingleCommand);
        DataChannel::ptr_t m(new DataChannel(*ws->EditLayer(id)->GetMask()));
        m->fillRect(m->rect(), &value);
        ws->EditLayer(id)->SetMask(m);
        ws->CommitTransaction();
    }
    // Undoes the two edits of paintAndRemask and the duplicate, then redoes the duplicate.
    void undoesBackTo(const std::string& duplicated, const std::string& original)
    {
        ws->Undo();
        ws->Undo();
        EXPECT_EQ(describe(*ws->GetDocument()), duplicated);
        ws->Undo();
        EXPECT_EQ(describe(*ws->GetDocument()), original);
        ws->Redo();
        EXPECT_EQ(describe(*ws->GetDocument()), duplicated);
    }
    // Installs the document, merges the two layers and holds the composite against the one
    // before, within a rounding step; undo gives it back exactly.
    void mergeKeepsTheComposite(const DocumentData::ptr_t& doc, std::vector<uint32_t> ids)
    {
        install(*ws, doc);
        const std::vector<uint8_t> before = composite();
        ActiveLayers record;
        record.layerIds = std::move(ids);
        ws->BeginTransaction("Merge Layers", "", 9);
        ws->MergeLayers(record, true, false);
        ws->CommitTransaction();
        EXPECT_EQ(ws->GetDocument()->GetRoot().childCount(), doc->GetRoot().childCount() - 1);
        EXPECT_LE(worst(composite(), before), 1);
        ws->Undo();
        EXPECT_EQ(worst(composite(), before), 0) << "undone";
    }
    std::vector<uint8_t> composite() const
    {
        PixelPlane out;
        EXPECT_TRUE(Orvex::Document::Detail::CompositeDocument(*ws->GetDocument(), out, nullptr));
        std::vector<uint8_t> all;
        for (int id : {ChannelIds::Red, ChannelIds::Green, ChannelIds::Blue, ChannelIds::Alpha}) {
            const std::vector<uint8_t> c = channelBytes(*out.channel(id));
            all.insert(all.end(), c.begin(), c.end());
        }
        return all;
    }
    static int worst(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
    {
        if (a.size() != b.size())
            return 256;
        int w = 0;
        for (size_t i = 0; i < a.size(); ++i)
            w = std::max(w, std::abs(int(a[i]) - int(b[i])));
        return w;
    }

    WorkSpace::ptr_t ws;
};

TEST_F(LayerCopies, EditingADuplicateLeavesTheOriginal)
{
    edit(2, [](Layer& l) {
        DataChannel::ptr_t mask(new DataChannel(ISize(90, 70), ChannelU8));
        const uint8_t v = 200;
        mask->fillRect(mask->rect(), &v);
        l.SetMask(mask);
    });
    const std::string original = describe(*ws->GetDocument());
    const uint32_t copy = duplicate(2);
    ASSERT_NE(copy, 0u);
    const std::string duplicated = describe(*ws->GetDocument());
    const std::vector<uint8_t> red = channelBytes(*qobject_cast<RasterLayer*>(ws->GetDocument()->FindLayer(2).get())
                                                       ->GetPlane()->channel(ChannelIds::Red));
    const std::vector<uint8_t> mask = channelBytes(*ws->GetDocument()->FindLayer(2)->GetMask());

    paintAndRemask(copy, ChannelIds::Red, 7);

    const Layer& l2 = *ws->GetDocument()->FindLayer(2);
    EXPECT_EQ(channelBytes(*qobject_cast<const RasterLayer*>(&l2)->GetPlane()->channel(ChannelIds::Red)), red);
    EXPECT_EQ(channelBytes(*l2.GetMask()), mask);
    undoesBackTo(duplicated, original);
}

TEST_F(LayerCopies, CopyNamesAndNewNames)
{
    // The numbers count on past the greatest one in the document, 32-bit names included.
    struct Case
    {
        QString existing, copied, expectedCopy, expectedNew;
    };
    const Case cases[] = {
        {"Sky", "Sky", "Sky copy", "Layer 1"},
        {"Sky copy", "Sky", "Sky copy 2", "Layer 1"},
        {"Sky copy 5", "Sky", "Sky copy 6", "Layer 1"},
        {"Sky copy 2", "Sky copy 2", "Sky copy 3", "Layer 1"},
        {"Layer 7", "Layer 7", "Layer 7 copy", "Layer 8"},
        {QString::fromUtf8("Небо ☁ copy"), QString::fromUtf8("Небо ☁"), QString::fromUtf8("Небо ☁ copy 2"), "Layer 1"},
        {QString(300, QChar(0x6C34)), QString(300, QChar(0x6C34)), QString(300, QChar(0x6C34)) + " copy", "Layer 1"},
        {"Sky copy 2147483647", "Sky", "Sky copy 2147483648", "Layer 1"},
        {"Layer 2147483647", "Layer 2147483647", "Layer 2147483647 copy", "Layer 2147483648"},
        {"Sky copy 99999999999", "Sky", "Sky copy 2", "Layer 1"},  // too long a number counts as 1
        // placeholders in a name are text, not places for the number
        {"Sky %1 copy", "Sky %1", "Sky %1 copy 2", "Layer 1"},
        {"n %2 copy", "n %2", "n %2 copy 2", "Layer 1"},
        {"%1%2 copy 3", "%1%2", "%1%2 copy 4", "Layer 1"},
    };
    for (const Case& c : cases) {
        edit(1, [&](Layer& l) { l.SetName(c.existing); });
        for (uint32_t other : {2u, 3u})
            edit(other, [](Layer& l) { l.SetName("Other"); });
        EXPECT_EQ(ws->UniqueCopyName(c.copied), c.expectedCopy) << c.existing.toStdString();
        EXPECT_EQ(ws->NewLayerName(true), c.expectedNew) << c.existing.toStdString();
    }
}

TEST_F(LayerCopies, EditingInsideADuplicatedGroupLeavesTheOriginalGroup)
{
    // A group holding L2 (with a mask) is duplicated; the copy's child is painted.
    DocumentData::ptr_t doc = makeDocument(90, 70, 3);
    Layer::ptr_t group(new LayerGroup());
    group->SetChannels(doc->GetChannelSet());
    const uint32_t gid = doc->AddLayer(group, 0, 3, 2);
    Layer::ptr_t moved = doc->GetRoot().RemoveChild(2);
    DataChannel::ptr_t mask(new DataChannel(ISize(90, 70), ChannelU8));
    const uint8_t m = 120;
    mask->fillRect(mask->rect(), &m);
    moved->SetMask(mask);
    doc->FindLayerGroup(gid)->InsertChild(moved, 0, 1);
    install(*ws, doc);
    const std::string original = describe(*ws->GetDocument());

    const uint32_t copy = duplicate(gid);
    ASSERT_NE(copy, 0u);
    const LayerGroup* copied = ws->GetDocument()->FindLayerGroup(copy);
    ASSERT_TRUE(copied);
    ASSERT_EQ(copied->childCount(), 1);
    const uint32_t child = copied->children()[0]->GetId();
    EXPECT_NE(child, 2u);
    EXPECT_EQ(copied->children()[0]->GetName(), "L2 copy");
    const std::string duplicated = describe(*ws->GetDocument());

    paintAndRemask(child, ChannelIds::Green, 3);

    const Layer& l2 = *ws->GetDocument()->FindLayer(2);
    EXPECT_EQ(channelBytes(*qobject_cast<const RasterLayer*>(&l2)->GetPlane()->channel(ChannelIds::Green)),
              channelBytes(*qobject_cast<const RasterLayer*>(doc->FindLayer(2).get())->GetPlane()->channel(ChannelIds::Green)));
    EXPECT_EQ(channelBytes(*l2.GetMask()), channelBytes(*mask));
    undoesBackTo(duplicated, original);
}

// Where copies go and what clipping they keep. The document, top first: L3, group G {L2}, L1;
// a case may lock G, clip L3 onto G, and picks the selected layer and the layers copied.
TEST_F(LayerCopies, WhereCopiesGoAndTheirClipping)
{
    struct Case
    {
        const char* name;
        uint32_t groupLocks;
        bool clipTop;
        uint32_t selected;  // 100 stands for G
        std::vector<uint32_t> copied;
        std::vector<std::string> rootAfter, groupAfter;  // names, top first
        std::vector<bool> rootClipped;
    };
    const Case cases[] = {
        {"into the selected group", 0, false, 100, {1}, {"L3", "G", "L1"}, {"L1 copy", "L2"}, {false, false, false}},
        {"above a layer in a group", 0, false, 2, {1}, {"L3", "G", "L1"}, {"L1 copy", "L2"}, {false, false, false}},
        {"locked group: beside it", Layer::LockAll, false, 100, {1}, {"L3", "L1 copy", "G", "L1"}, {"L2"},
         {false, false, false, false}},
        {"inside a locked group: top of the root", Layer::LockAll, false, 2, {1}, {"L1 copy", "L3", "G", "L1"}, {"L2"},
         {false, false, false, false}},
        {"below a clipped layer joins its clipping", 0, true, 1, {1}, {"L3", "G", "L1 copy", "L1"}, {"L2"},
         {true, false, false, false}},
        {"the clipped layer alone is no longer clipped", 0, true, 1, {3}, {"L3", "G", "L3 copy", "L1"}, {"L2"},
         {true, false, false, false}},
        {"with its base it stays clipped", 0, true, 1, {3, 100}, {"L3", "G", "L3 copy", "G copy", "L1"}, {"L2"},
         {true, false, true, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentData::ptr_t doc = makeDocument(90, 70, 3);
        Layer::ptr_t group(new LayerGroup());
        group->SetName("G");
        group->SetChannels(doc->GetChannelSet());
        group->SetLocks(c.groupLocks);
        const uint32_t gid = doc->AddLayer(group, 0, 3, 2);
        Layer::ptr_t moved = doc->GetRoot().RemoveChild(2);
        doc->FindLayerGroup(gid)->InsertChild(moved, 0, 1);
        if (c.clipTop)
            doc->FindLayer(3)->SetFlags(doc->FindLayer(3)->GetFlags() | Layer::FlagClipped);
        install(*ws, doc);
        ActiveLayers pick;
        pick.SelectLayer(c.selected == 100 ? gid : c.selected);
        ws->SelectLayers(pick);
        ActiveLayers record;
        for (uint32_t id : c.copied)
            record.layerIds.push_back(id == 100 ? gid : id);
        std::vector<WorkSpace::sLayerIdMap> map;
        ws->BeginTransaction("Duplicate Layer", "", TransactionSingleCommand);
        ws->InsertLayers(ws->GetDocument(), record, DPoint(0, 0), map, 2);
        ws->CommitTransaction();
        std::vector<std::string> root, inner;
        std::vector<bool> clipped;
        for (const Layer::ptr_t& l : ws->GetDocument()->GetRoot().children()) {
            root.push_back(l->GetName().toStdString());
            clipped.push_back(l->IsClipped());
        }
        for (const Layer::ptr_t& l : ws->GetDocument()->FindLayerGroup(gid)->children())
            inner.push_back(l->GetName().toStdString());
        EXPECT_EQ(root, c.rootAfter);
        EXPECT_EQ(inner, c.groupAfter);
        EXPECT_EQ(clipped, c.rootClipped);
    }
}

// Records as a script or a stale panel may hand them over: repeated, unknown and zero ids.
// Merge and delete act on the distinct layers that exist, and undo takes each back exactly.
TEST_F(LayerCopies, RecordsWithRepeatedOrUnknownIds)
{
    struct Case
    {
        const char* name;
        std::vector<uint32_t> ids;
        int afterMerge;   // root layers left by a merge; -1 when nothing of it exists
        int afterDelete;  // root layers left by a delete
    };
    const Case cases[] = {
        {"repeated", {2, 2}, 3, 2},
        {"unknown", {99}, -1, 3},
        {"zero", {0}, -1, 3},
        {"known and unknown", {2, 99}, 3, 2},
        {"a pair, one twice", {3, 2, 3}, 2, 1},
        {"all, one twice", {3, 2, 1, 3}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const std::string start = describe(*ws->GetDocument());
        ActiveLayers record;
        record.layerIds = c.ids;
        if (c.afterMerge >= 0) {
            ws->BeginTransaction("Merge Layers", "", 9);
            ws->MergeLayers(record, true, false);
            ws->CommitTransaction();
            EXPECT_EQ(ws->GetDocument()->GetRoot().childCount(), c.afterMerge);
            ws->Undo();
            EXPECT_EQ(describe(*ws->GetDocument()), start) << "merge undone";
        }
        ws->BeginTransaction("Delete Layers", "", TransactionSingleCommand);
        ws->DeleteLayers(record);
        ws->CommitTransaction();
        EXPECT_EQ(ws->GetDocument()->GetRoot().childCount(), c.afterDelete);
        if (c.afterDelete != 3)
            ws->Undo();
        EXPECT_EQ(describe(*ws->GetDocument()), start) << "delete undone";
    }
}

// A whole clipping group merged: the result takes the base's blend options, so the pixels it
// holds must be the group's before those options apply, and the picture stays.
TEST_F(LayerCopies, MergingAWholeClippingGroupKeepsTheComposite)
{
    struct Case
    {
        int baseMode;
        float baseOpacity, baseFill;
    };
    for (const Case& c : {Case{ModeNormal, 0.5f, 1.0f}, Case{ModeMultiply, 1.0f, 0.6f}, Case{ModeScreen, 0.7f, 0.8f}}) {
        SCOPED_TRACE(c.baseMode);
        DocumentData::ptr_t doc = makeDocument(90, 70, 3);
        LayerCombiner::ptr_t base(new LayerCombiner());
        base->SetMode(c.baseMode);
        base->SetOpacity(c.baseOpacity);
        base->SetFillOpacity(c.baseFill);
        doc->FindLayer(2)->SetCombiner(base);
        partlyTransparent(*doc, 2);
        Layer& clipped = *doc->FindLayer(3);
        clipped.SetFlags(clipped.GetFlags() | Layer::FlagClipped);
        mergeKeepsTheComposite(doc, {3, 2});
    }
}

// The same with "Blend If" ranges on the base, of its own pixels and of those below.
TEST_F(LayerCopies, MergingAWholeClippingGroupKeepsTheBasesBlendIf)
{
    struct Case
    {
        const char* what;
        LayerCombinerFilter::sRange own, below;
    };
    for (const Case& c : {Case{"own", {60, 110, 200, 240}, {}}, Case{"below", {}, {30, 90, 160, 230}},
                          Case{"both", {40, 40, 220, 220}, {70, 70, 180, 180}}}) {
        SCOPED_TRACE(c.what);
        DocumentData::ptr_t doc = makeDocument(90, 70, 3);
        LayerCombinerFilter::ptr_t ranges(new LayerCombinerFilter());
        ranges->ThisLayer = c.own;
        ranges->UnderlyingLayer = c.below;
        doc->FindLayer(2)->SetCombinerFilter(ranges);
        Layer& clipped = *doc->FindLayer(3);
        clipped.SetFlags(clipped.GetFlags() | Layer::FlagClipped);
        mergeKeepsTheComposite(doc, {3, 2});
    }
}

struct FlattenCase
{
    int mode;
    float opacity, fill;
    bool hideMiddle, maskTop, visibleOnly;
};

std::ostream& operator<<(std::ostream& o, const FlattenCase& c)
{
    return o << "mode " << c.mode << " opacity " << c.opacity << " fill " << c.fill << (c.hideMiddle ? " hidden" : "")
             << (c.maskTop ? " mask" : "") << (c.visibleOnly ? " visible" : " all");
}

class Flatten : public LayerCopies, public ::testing::WithParamInterface<FlattenCase>
{
protected:
    void SetUp() override
    {
        ensureApp();
        // The one-pass composite of the document stands in for the view's pyramid.
        Orvex::Document::Detail::SetSceneGraphFactory({});
        ws = WorkSpace::ptr_t(new WorkSpace(3, 0));
    }
    void TearDown() override
    {
        ws.reset();
        Orvex::Document::Detail::SetSceneGraphFactory({});
    }
};

// The case's blend options, and its mask over part of the layer.
void styled(Layer& layer, const FlattenCase& c)
{
    LayerCombiner::ptr_t k(new LayerCombiner());
    k->SetMode(c.mode);
    k->SetOpacity(c.opacity);
    k->SetFillOpacity(c.fill);
    layer.SetCombiner(k);
    if (c.maskTop) {
        DataChannel::ptr_t mask(new DataChannel(ISize(40, 30), ChannelU8));
        const uint8_t v = 90;
        mask->fillRect(mask->rect(), &v);
        layer.SetMask(mask);
        layer.SetMaskPosition(10, 12);
    }
}

TEST_P(Flatten, KeepsTheComposite)
{
    const FlattenCase c = GetParam();
    DocumentData::ptr_t doc = makeDocument(90, 70, 3);
    styled(*doc->FindLayer(3), c);
    partlyTransparent(*doc, 1);
    if (c.hideMiddle)
        doc->FindLayer(2)->SetVisible(false);
    install(*ws, doc);
    const std::vector<uint8_t> before = composite();
    ws->BeginTransaction(c.visibleOnly ? "Merge Visible" : "Merge All", "", 9);
    ws->MergeLayers(ActiveLayers(), false, c.visibleOnly);
    ws->CommitTransaction();
    EXPECT_LE(worst(composite(), before), 1);
    ws->Undo();
    EXPECT_EQ(worst(composite(), before), 0) << "undone";
}

std::vector<FlattenCase> flattenCases()
{
    std::vector<FlattenCase> all;
    for (const BlendModeEntry& e : BlendModeTable()) {
        if (!e.function)
            continue;
        all.push_back({e.id, 1.0f, 1.0f, false, false, false});
        all.push_back({e.id, 0.6f, 0.5f, true, true, true});
        all.push_back({e.id, 0.6f, 0.5f, true, false, false});
    }
    return all;
}

// Merging the two lowest layers: the pair composites alone exactly as it does in place.
TEST_P(Flatten, MergingTheLowestPairKeepsTheComposite)
{
    const FlattenCase c = GetParam();
    DocumentData::ptr_t doc = makeDocument(90, 70, 3);
    styled(*doc->FindLayer(2), c);
    LayerCombiner::ptr_t lower(new LayerCombiner());
    lower->SetOpacity(0.7f);
    doc->FindLayer(1)->SetCombiner(lower);
    LayerCombiner::ptr_t over(new LayerCombiner());
    over->SetOpacity(0.5f);
    doc->FindLayer(3)->SetCombiner(over);
    partlyTransparent(*doc, 1);
    if (c.hideMiddle)
        doc->FindLayer(3)->SetVisible(false);
    mergeKeepsTheComposite(doc, {2, 1});
}

INSTANTIATE_TEST_SUITE_P(Modes, Flatten, ::testing::ValuesIn(flattenCases()));

} // namespace
