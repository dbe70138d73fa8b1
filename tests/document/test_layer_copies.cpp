// Copies and flattening of layers: a duplicated layer owns what it shows (editing it leaves the
// original alone, undo gives both back byte for byte), copy names, and the merges that keep the
// picture (Merge All, Merge Visible) held against the document's composite before them.

#include "document_test_support.h"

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

    ws->BeginTransaction("Paint", "", TransactionSingleCommand);
    DataChannel* r = ws->EditRasterPlane(copy)->channelRW(ChannelIds::Red);
    const uint8_t seven = 7;
    r->fillRect(r->rect(), &seven);
    ws->CommitTransaction();
    ws->BeginTransaction("Mask", "", TransactionSingleCommand);
    DataChannel::ptr_t m(new DataChannel(*ws->EditLayer(copy)->GetMask()));
    const uint8_t nine = 9;
    m->fillRect(m->rect(), &nine);
    ws->EditLayer(copy)->SetMask(m);
    ws->CommitTransaction();

    const Layer& l2 = *ws->GetDocument()->FindLayer(2);
    EXPECT_EQ(channelBytes(*qobject_cast<const RasterLayer*>(&l2)->GetPlane()->channel(ChannelIds::Red)), red);
    EXPECT_EQ(channelBytes(*l2.GetMask()), mask);
    ws->Undo();
    ws->Undo();
    EXPECT_EQ(describe(*ws->GetDocument()), duplicated);
    ws->Undo();
    EXPECT_EQ(describe(*ws->GetDocument()), original);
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
    };
    for (const Case& c : cases) {
        edit(1, [&](Layer& l) { l.SetName(c.existing); });
        for (uint32_t other : {2u, 3u})
            edit(other, [](Layer& l) { l.SetName("Other"); });
        EXPECT_EQ(ws->UniqueCopyName(c.copied), c.expectedCopy) << c.existing.toStdString();
        EXPECT_EQ(ws->NewLayerName(true), c.expectedNew) << c.existing.toStdString();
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

TEST_P(Flatten, KeepsTheComposite)
{
    const FlattenCase c = GetParam();
    DocumentData::ptr_t doc = makeDocument(90, 70, 3);
    Layer& top = *doc->FindLayer(3);
    LayerCombiner::ptr_t k(new LayerCombiner());
    k->SetMode(c.mode);
    k->SetOpacity(c.opacity);
    k->SetFillOpacity(c.fill);
    top.SetCombiner(k);
    if (c.maskTop) {
        DataChannel::ptr_t mask(new DataChannel(ISize(40, 30), ChannelU8));
        const uint8_t v = 90;
        mask->fillRect(mask->rect(), &v);
        top.SetMask(mask);
        top.SetMaskPosition(10, 12);
    }
    DataChannel* a = qobject_cast<RasterLayer*>(doc->FindLayer(1).get())->GetPlaneForEdit()->channelRW(ChannelIds::Alpha);
    const uint8_t part = 140;
    a->fillRect(IRect(0, 0, 45, 70), &part);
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

INSTANTIATE_TEST_SUITE_P(Modes, Flatten, ::testing::ValuesIn(flattenCases()));

} // namespace
