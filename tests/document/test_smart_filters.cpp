// Smart filters: a filter applied to a smart object becomes an editable entry; adding, hiding,
// reordering, removing and re-editing entries re-runs the chain through the cache, whose result
// must equal the filters applied directly to the source in this test; blend options over the
// entry's input; only the entries after the changed one run again; undo, redo and rollback give
// the recorded versions back bit for bit.

#include "document_test_support.h"

#include "document/layers/SmartObjectLayer.h"
#include "document/workspace/LayerCommands.h"
#include "document/workspace/SmartFilterCache.h"
#include "foundation/SettingsGroup.h"
#include "storage/ChannelId.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <tuple>

using namespace DocTest;
using namespace Orvex::DataStorage;
using Orvex::Document::XFormUtils::XFormParams;

namespace Orvex::Document::Filters {

// Op 0: every colour sample + amount (mod 256); op 1: sample * amount / 8. The two do not commute,
// so the order of a chain shows in its result. Works where the active selection is 128 or more.
class PixelOpFilter : public WorkSpaceFilter
{
    Q_OBJECT
    Q_CLASSINFO("FilterName", "Pixel Op")
    Q_CLASSINFO("FilterDescription", "Adds or scales")

public:
    int op = 0, amount = 40;
    static int runs;
    static WorkSpace* mainWorkSpace;
    static int privateRuns;

    void SaveSettings(SettingsGroupRW& group, bool) override
    {
        group.setValue(QStringLiteral("Op"), op);
        group.setValue(QStringLiteral("Amount"), amount);
    }
    void LoadSettings(const SettingsGroupRO& group, bool) override
    {
        op = group.value(QStringLiteral("Op"), 0).toInt();
        amount = group.value(QStringLiteral("Amount"), 0).toInt();
    }
    void OnConnectWorkSpace() override
    {
        if (autoRun)
            QMetaObject::invokeMethod(this, [this] { run(); }, Qt::QueuedConnection);
    }
    bool autoRun = true;

private:
    void run()
    {
        WorkSpace* ws = GetWorkSpace();
        if (!ws || ws->InTransaction())
            return;
        ++runs;
        if (ws != mainWorkSpace)
            ++privateRuns;
        const uint32_t id = ws->GetActiveLayers().ActiveLayerId();
        ws->BeginTransaction(QStringLiteral("Pixel Op"), QString(), TransactionSingleCommand);
        const Selection::ptr_t* found = ws->FindActiveSelection();
        const Selection* sel = found ? found->get() : nullptr;
        PixelPlane* p = ws->EditRasterPlane(id);
        const IRect r = p->rect();
        std::vector<uint8_t> mask(size_t(r.width()) * size_t(r.height()), 255);
        if (sel && sel->GetMask())
            getData(*sel->GetMask(), r, mask.data(), unsigned(r.width()));
        for (int c : {ChannelIds::Red, ChannelIds::Green, ChannelIds::Blue}) {
            std::vector<uint8_t> v(mask.size());
            DataChannel* ch = p->channelRW(c);
            getData(*ch, r, v.data(), unsigned(r.width()));
            for (size_t i = 0; i < v.size(); ++i)
                if (mask[i] >= 128)
                    v[i] = op == 0 ? uint8_t(v[i] + amount) : uint8_t(v[i] * amount / 8);
            setData(*ch, r, v.data(), unsigned(r.width()));
        }
        ws->LayerChangedAll(id, false);
        ws->CommitTransaction();
    }
};

// The same work inside an undo group of its own, as the retouching filter keeps its strokes: the
// group opens when the filter connects and ends when it leaves (with a transaction still open when
// `leaveOpen` is set).
class GroupedPixelOp : public PixelOpFilter
{
    Q_OBJECT
    Q_CLASSINFO("FilterName", "Grouped Op")

public:
    bool leaveOpen = false;
    int group = 0;

    void OnConnectWorkSpace() override
    {
        if (WorkSpace* ws = GetWorkSpace())
            group = ws->CreateIsolationGroup(QStringLiteral("Grouped Op"), QString(), metaObject()->className(), 4);
        PixelOpFilter::OnConnectWorkSpace();
    }
    void OnDisconnectWorkSpace() override
    {
        WorkSpace* ws = GetWorkSpace();
        if (!ws || group == 0)
            return;
        if (leaveOpen) {
            ws->BeginTransaction(QStringLiteral("Half done"), QString(), TransactionSingleCommand);
            ws->EditRasterPlane(ws->GetActiveLayers().ActiveLayerId());
        }
        ws->EndIsolationGroup(group, true, false);
        group = 0;
    }
};

int PixelOpFilter::runs = 0;
int PixelOpFilter::privateRuns = 0;
WorkSpace* PixelOpFilter::mainWorkSpace = nullptr;

} // namespace Orvex::Document::Filters

namespace {

using Orvex::Document::Filters::GroupedPixelOp;
using Orvex::Document::Filters::PixelOpFilter;
const char* const kClass = "Orvex::Document::Filters::PixelOpFilter";
constexpr int W = 70, H = 45;  // not on the tile grid

struct Op
{
    int op, amount;
};

// The independent reference: the chain applied to the fixture's samples of one channel.
std::vector<uint8_t> reference(std::vector<uint8_t> v, const std::vector<Op>& chain)
{
    for (const Op& o : chain)
        for (uint8_t& x : v)
            x = o.op == 0 ? uint8_t(x + o.amount) : uint8_t(x * o.amount / 8);
    return v;
}

class SmartFilters : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureApp();
        RegisterFilterClass(kClass, [] { return new PixelOpFilter(); });
        ws = WorkSpace::ptr_t(new WorkSpace(2, 0));
        PixelOpFilter::mainWorkSpace = ws.get();
        DocumentData::ptr_t doc(new DocumentData());
        doc->SetSize(W, H);
        doc->SetChannelSet(documentChannels());
        doc->SetMetaData(MetaData::ptr_t(new MetaData()));
        SmartObjectLayer::ptr_t s(new SmartObjectLayer());
        s->SetName(QStringLiteral("SO"));
        s->SetContent(patternPlane(W, H, 5));
        s->SetSource(s->GetContent(), DPoint(0, 0), IRect(0, 0, W, H));
        s->SetChannels(0x201C);
        s->ResetToSource();
        Layer::ptr_t l(s.get());
        doc->AddLayer(l, 0, 0, 0);
        install(*ws, doc);
        select(-1);
        for (int c : {ChannelIds::Red, ChannelIds::Green, ChannelIds::Blue})
            source.push_back(channelBytes(*s->GetSourcePlane()->channel(c)));
    }
    void TearDown() override
    {
        ws->SetFilter(nullptr);
        drainEvents();
        PixelOpFilter::mainWorkSpace = nullptr;
    }

    virtual uint32_t documentChannels() const { return 0x1C; }
    SmartObjectLayer* so() const { return ws->FindSmartObject(1); }
    // A selection over the left half becomes the active one.
    void selectLeftHalf()
    {
        ws->BeginTransaction(QStringLiteral("Select"), QString(), TransactionSingleCommand);
        Selection::ptr_t sel(new Selection());
        DataChannel::ptr_t m(new DataChannel(ISize(W, H), ChannelU8));
        const uint8_t full = 255;
        m->fillRect(IRect(0, 0, W / 2, H), &full);
        sel->SetMask(m);
        const uint32_t sid = ws->DetachDocument()->AddSelection(sel, 0, 0);
        ws->ActiveLayersForEdit().activeSelectionId = int32_t(sid);
        ws->CommitTransaction();
    }
    // The smart object selected; with filter >= 0 its smart filter `filter` as well.
    void select(int filter)
    {
        ActiveLayers a = ws->GetActiveLayers();
        a.layerIds = {1};
        a.subKind = filter >= 0 ? 2 : 0;
        a.subItems.clear();
        if (filter >= 0)
            a.subItems.push_back(filter);
        ws->SelectLayers(a);
    }
    void apply(Op o, const QVariant& editId = QVariant())
    {
        RefPtr<PixelOpFilter> f(new PixelOpFilter());
        f->op = o.op;
        f->amount = o.amount;
        if (editId.isValid())
            f->setProperty("SOF_EditId", editId);
        ws->SetFilter(WorkSpaceFilter::ptr_t(f.get()));
        drainEvents();
        ws->SetFilter(nullptr);
    }
    // A change of the entry list as one undo step.
    template <class Fn>
    void editEntries(Fn fn)
    {
        ws->BeginTransaction(QStringLiteral("Smart Filter"), QString(), TransactionSingleCommand);
        SmartObjectLayer* l = ws->EditLayerAs<SmartObjectLayer>(1, 2);
        ASSERT_NE(l, nullptr);
        fn(l->FiltersForEdit());
        l->MarkFiltersChanged();
        ws->CommitTransaction();
    }
    void expectShows(const std::vector<Op>& chain, const char* what, int type = Layer::TypeSmartObject)
    {
        const PixelPlane::ptr_t& shown = so()->GetPlane();
        ASSERT_TRUE(shown) << what;
        int i = 0;
        for (int c : {ChannelIds::Red, ChannelIds::Green, ChannelIds::Blue})
            EXPECT_EQ(channelBytes(*shown->channel(c)), reference(source[size_t(i++)], chain))
                << what << ", channel " << c;
        EXPECT_EQ(channelBytes(*so()->GetSourcePlane()->channel(ChannelIds::Red)), source[0])
            << what << ": the source stays untouched";
        EXPECT_EQ(so()->GetLayerType(), type) << what;
    }

    WorkSpace::ptr_t ws;
    std::vector<std::vector<uint8_t>> source;
};

TEST_F(SmartFilters, FilterOnSmartObjectBecomesEntry)
{
    apply({0, 40});
    ASSERT_EQ(so()->Filters().size(), 1u);
    const auto& e = so()->Filters()[0];
    EXPECT_EQ(e.className, kClass);
    EXPECT_EQ(e.label, "{FN}Pixel Op{FD}Adds or scales");
    EXPECT_GT(e.id, 0);
    EXPECT_FALSE(e.disabled);
    ASSERT_TRUE(e.blend);
    EXPECT_EQ(e.blend->GetMode(), ModeNormal);
    EXPECT_FALSE(e.mask);
    EXPECT_TRUE(e.settings.contains("Amount")) << e.settings.toStdString();
    expectShows({{0, 40}}, "after the filter");
    const std::string after = describe(*ws->GetDocument());

    ws->Undo();
    EXPECT_TRUE(so()->Filters().empty());
    expectShows({}, "undone");
    ws->Redo();
    EXPECT_EQ(describe(*ws->GetDocument()), after);
}

TEST_F(SmartFilters, ChainEditsReRunThroughTheCache)
{
    std::vector<std::string> versions{describe(*ws->GetDocument())};
    auto record = [&] { versions.push_back(describe(*ws->GetDocument())); };

    apply({0, 40});
    record();
    select(0);
    apply({1, 6});  // inserted after the selected entry
    ASSERT_EQ(so()->Filters().size(), 2u);
    EXPECT_EQ(ws->GetActiveLayers().subItems, std::vector<int32_t>{1});
    ASSERT_NE(ws->GetSmartFilterCache(), nullptr);
    expectShows({{0, 40}, {1, 6}}, "two entries");
    record();

    editEntries([](auto& f) { f[0].disabled = 1; });
    expectShows({{1, 6}}, "first hidden");
    record();
    editEntries([](auto& f) { f[0].disabled = 0; });
    expectShows({{0, 40}, {1, 6}}, "shown again");
    record();
    editEntries([](auto& f) { std::swap(f[0], f[1]); });
    expectShows({{1, 6}, {0, 40}}, "reordered");
    record();

    // Re-editing the last entry: the filter works on that entry's input.
    select(1);
    apply({0, 90}, so()->Filters()[1].id);
    ASSERT_EQ(so()->Filters().size(), 2u);
    expectShows({{1, 6}, {0, 90}}, "edited");
    record();
    editEntries([](auto& f) { f.erase(f.begin()); });
    select(0);
    expectShows({{0, 90}}, "first removed");
    record();

    // The history gives every version back, backwards and forwards.
    for (size_t i = versions.size() - 1; i-- > 0;) {
        ws->Undo();
        EXPECT_EQ(describe(*ws->GetDocument()), versions[i]) << "undo to version " << i;
    }
    for (size_t i = 1; i < versions.size(); ++i) {
        ws->Redo();
        EXPECT_EQ(describe(*ws->GetDocument()), versions[i]) << "redo to version " << i;
    }
}

TEST_F(SmartFilters, OnlyEntriesAfterTheChangeRunAgain)
{
    apply({0, 40});
    select(0);
    apply({1, 6});
    apply({0, 7});
    ASSERT_EQ(so()->Filters().size(), 3u);
    expectShows({{0, 40}, {1, 6}, {0, 7}}, "three entries");
    PixelOpFilter::privateRuns = 0;
    editEntries([](auto& f) { f[1].disabled = 1; });
    expectShows({{0, 40}, {0, 7}}, "middle hidden");
    EXPECT_EQ(PixelOpFilter::privateRuns, 1) << "entry 0 keeps its result, entry 2 runs on it";
    PixelOpFilter::privateRuns = 0;
    select(1);
    select(2);
    EXPECT_EQ(PixelOpFilter::privateRuns, 0) << "selecting shows cached results";
}

TEST_F(SmartFilters, HiddenOrSwitchedOffShowsSource)
{
    apply({0, 40});
    select(0);
    editEntries([](auto& f) { f[0].disabled = 1; });
    expectShows({}, "the only entry hidden");
    auto* cache = ws->GetSmartFilterCache();
    ASSERT_NE(cache, nullptr);
    EXPECT_FALSE(cache->Apply(0)) << "already shows the source";
    editEntries([](auto& f) { f[0].disabled = 0; });
    expectShows({{0, 40}}, "shown");
}

TEST_F(SmartFilters, BlendOptionsMixOverInput)
{
    apply({0, 40});
    select(0);
    apply({1, 4});
    editEntries([](auto& f) {
        LayerCombiner* b = LayerCombiner::ptr_t::Detach(f[1].blend);
        b->SetOpacity(0.5f);
    });
    const PixelPlane::ptr_t& shown = so()->GetPlane();
    const std::vector<uint8_t> in = reference(source[0], {{0, 40}});
    const std::vector<uint8_t> out = reference(in, {{1, 4}});
    const std::vector<uint8_t> got = channelBytes(*shown->channel(ChannelIds::Red));
    ASSERT_EQ(got.size(), in.size());
    int worst = 0;
    for (size_t i = 0; i < got.size(); ++i)
        worst = std::max(worst, std::abs(int(got[i]) - int(std::lround((in[i] + out[i]) / 2.0))));
    EXPECT_LE(worst, 1) << "half way between the entry's input and the filter's output " << int(got[0]) << " " << int(in[0]) << " " << int(out[0]) << " " << int(got[100]) << " " << int(in[100]) << " " << int(out[100]);
}

TEST_F(SmartFilters, MaskLimitsTheFilter)
{
    selectLeftHalf();
    apply({0, 40});
    ASSERT_EQ(so()->Filters().size(), 1u);
    const auto& e = so()->Filters()[0];
    ASSERT_TRUE(e.mask);
    EXPECT_EQ(e.mask->GetId(), (1u << 24) | 1u);
    EXPECT_FALSE(e.mask->IsVisible());
    EXPECT_EQ(e.mask->GetName(), "Smart Filter");

    // Hidden and shown again: the chain runs in the private workspace through the entry's mask.
    select(0);
    editEntries([](auto& f) { f[0].disabled = 1; });
    editEntries([](auto& f) { f[0].disabled = 0; });
    const std::vector<uint8_t> got = channelBytes(*so()->GetPlane()->channel(ChannelIds::Red));
    const std::vector<uint8_t> all = reference(source[0], {{0, 40}});
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const size_t i = size_t(y) * W + size_t(x);
            ASSERT_EQ(got[i], x < W / 2 ? all[i] : source[0][i]) << x << "," << y;
        }
}

class SmartFiltersWithTransparency : public SmartFilters
{
protected:
    uint32_t documentChannels() const override { return 0x201C; }
};

TEST_F(SmartFiltersWithTransparency, BlendThroughTheEntryMask)
{
    selectLeftHalf();
    apply({0, 40});
    select(0);
    apply({1, 4});
    ASSERT_EQ(so()->Filters().size(), 2u);
    ASSERT_TRUE(so()->Filters()[1].mask);
    EXPECT_EQ(so()->Filters()[1].mask->GetId(), (2u << 24) | 1u) << "the second mask of the layer";
    editEntries([](auto& f) { LayerCombiner::ptr_t::Detach(f[1].blend)->SetOpacity(0.5f); });
    const std::vector<uint8_t> got = channelBytes(*so()->GetPlane()->channel(ChannelIds::Red));
    const std::vector<uint8_t> a = reference(source[0], {{0, 40}});
    const std::vector<uint8_t> ab = reference(a, {{1, 4}});
    int worst = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const size_t i = size_t(y) * W + size_t(x);
            const int expected = x < W / 2 ? int(std::lround((a[i] + ab[i]) / 2.0)) : source[0][i];
            worst = std::max(worst, std::abs(int(got[i]) - expected));
        }
    EXPECT_LE(worst, 1) << "left half mixed half way, right half untouched";
    EXPECT_EQ(channelBytes(*so()->GetPlane()->channel(ChannelIds::Alpha)),
              channelBytes(*so()->GetSourcePlane()->channel(ChannelIds::Alpha)));
}

TEST_F(SmartFilters, RollbackRestoresTheVersion)
{
    apply({0, 40});
    select(0);
    apply({1, 6});
    const std::string before = describe(*ws->GetDocument());
    ws->BeginTransaction(QStringLiteral("Smart Filter"), QString(), TransactionSingleCommand);
    SmartObjectLayer* l = ws->EditLayerAs<SmartObjectLayer>(1, 2);
    l->FiltersForEdit().erase(l->FiltersForEdit().begin());
    l->MarkFiltersChanged();
    ws->EndTransaction(0x20000);
    EXPECT_EQ(describe(*ws->GetDocument()), before);
    expectShows({{0, 40}, {1, 6}}, "after the rollback");
}

TEST_F(SmartFilters, FiltersChangedWithoutSelectionStillRun)
{
    apply({0, 40});
    apply({1, 6});
    ASSERT_EQ(so()->Filters().size(), 2u);
    expectShows({{0, 40}, {1, 6}}, "appended");
    editEntries([](auto& f) { f[0].disabled = 1; });
    expectShows({{1, 6}}, "hidden with no smart filter selected");
}

TEST_F(SmartFilters, FilterRemovedUnusedLeavesTheSmartObject)
{
    apply({0, 40});
    select(0);
    const std::string before = describe(*ws->GetDocument());
    for (bool edit : {false, true}) {
        RefPtr<PixelOpFilter> f(new PixelOpFilter());
        f->autoRun = false;
        if (edit)
            f->setProperty("SOF_EditId", so()->Filters()[0].id);
        ws->SetFilter(WorkSpaceFilter::ptr_t(f.get()));
        EXPECT_EQ(so()->GetLayerType(), Layer::TypeRaster) << "the filter works on it as on a raster layer";
        if (edit)
            expectShows({}, "re-editing shows the entry's input", Layer::TypeRaster);
        ws->SetFilter(nullptr);
        EXPECT_EQ(so()->GetLayerType(), Layer::TypeSmartObject);
        expectShows({{0, 40}}, edit ? "edit abandoned" : "filter abandoned");
        EXPECT_EQ(describe(*ws->GetDocument()), before);
    }
}

TEST_F(SmartFilters, CopiesAndRasterisingSeeTheWholeChain)
{
    apply({0, 40});
    select(0);
    apply({1, 6});
    select(0);  // the smart object now shows the chain up to the first entry
    expectShows({{0, 40}}, "first selected");

    std::vector<WorkSpace::sLayerIdMap> map;
    ActiveLayers record;
    record.layerIds = {1};
    ws->BeginTransaction(QStringLiteral("Duplicate Layer"), QString(), TransactionSingleCommand);
    ws->InsertLayers(ws->GetDocument(), record, DPoint(0, 0), map, 0);
    ws->CommitTransaction();
    ASSERT_EQ(map.size(), 1u);
    const auto* copy = ws->FindSmartObject(map[0].newId);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(channelBytes(*copy->GetPlane()->channel(ChannelIds::Red)), reference(source[0], {{0, 40}, {1, 6}}))
        << "the copy shows all its filters";
    expectShows({{0, 40}}, "the original shows the selected stage again");

    RasterizeLayers(*ws, {1}, QString());
    const Layer* raster = ws->GetDocument()->FindLayer(1).get();
    ASSERT_NE(raster, nullptr);
    EXPECT_EQ(raster->GetLayerType(), Layer::TypeRaster);
    EXPECT_EQ(channelBytes(*raster->GetPixelPlane().channel(ChannelIds::Red)),
              reference(source[0], {{0, 40}, {1, 6}}))
        << "rasterised with all its filters";
}

TEST_F(SmartFilters, ACopyOfSomeSmartFiltersRunsJustThose)
{
    apply({0, 40});
    select(0);
    apply({1, 6});  // inserted after the selected entry
    ASSERT_EQ(so()->Filters().size(), 2u);
    const int second = so()->Filters()[1].id;
    struct Case
    {
        std::vector<int32_t> selected;
        std::vector<Op> chain;
    } cases[] = {{{1}, {{1, 6}}}, {{0}, {{0, 40}}}, {{0, 1}, {{0, 40}, {1, 6}}}};
    for (const Case& c : cases) {
        std::vector<WorkSpace::sLayerIdMap> map;
        ActiveLayers record;
        record.layerIds = {1};
        record.subKind = 2;
        record.subItems = c.selected;
        ws->BeginTransaction(QStringLiteral("Duplicate Layer"), QString(), TransactionSingleCommand);
        ws->InsertLayers(ws->GetDocument(), record, DPoint(0, 0), map, 0);
        ws->CommitTransaction();
        ASSERT_EQ(map.size(), 1u);
        const SmartObjectLayer* copy = ws->FindSmartObject(map[0].newId);
        ASSERT_NE(copy, nullptr);
        ASSERT_EQ(copy->Filters().size(), c.chain.size());
        if (c.selected == std::vector<int32_t>{1}) {
            EXPECT_EQ(copy->Filters()[0].id, second);
        }
        for (int i = 0; i < 3; ++i) {
            const int ch = ChannelIds::Red + i;
            EXPECT_EQ(channelBytes(*copy->GetPlane()->channel(ch)), reference(source[size_t(i)], c.chain))
                << "the copy shows the chain it kept, " << c.selected.size() << " selected, channel " << ch;
        }
        EXPECT_EQ(so()->Filters().size(), 2u) << "the original keeps all its filters";
    }
}

// A smart filter re-edited by a filter that keeps its work in an undo group of its own: the group
// becomes one step labelled as the edit of that smart filter; a filter that leaves with its
// transaction still open has it rolled back first, and the workspace is no longer busy.
TEST_F(SmartFilters, AReEditedFilterGroupIsOneEditSmartFilterStep)
{
    RegisterFilterClass("Orvex::Document::Filters::GroupedPixelOp", [] { return new GroupedPixelOp(); });
    apply({0, 40});
    select(0);
    const int id = so()->Filters()[0].id;
    auto run = [&](bool edit, bool leaveOpen) {
        RefPtr<GroupedPixelOp> f(new GroupedPixelOp());
        f->op = 1;
        f->amount = 6;
        f->leaveOpen = leaveOpen;
        if (edit)
            f->setProperty("SOF_EditId", id);
        ws->SetFilter(WorkSpaceFilter::ptr_t(f.get()));
        drainEvents();
        ws->SetFilter(nullptr);
        drainEvents();
    };
    const auto current = [&]() -> const sUndoStep& {
        const UndoRedo* node = ws->GetUndoTree().CurrentNode();
        return node->steps[size_t(node->active)];
    };

    run(true, false);
    EXPECT_EQ(ws->GetUndoTree().CurrentNode()->id, 0) << "back in the outer history";
    EXPECT_EQ(current().label, "Edit Smart Filter ( Grouped Op ){TT1}Grouped Op{/TT1}");
    EXPECT_FALSE(current().child) << "a smart object's filter run is flattened into its step";
    ASSERT_EQ(so()->Filters().size(), 1u);
    expectShows({{1, 6}}, "the entry re-edited");
    EXPECT_EQ(ws->GetBusyState(), 0u);

    run(true, true);
    EXPECT_EQ(so()->GetLayerType(), Layer::TypeSmartObject) << "no longer treated as a raster layer";
    EXPECT_EQ(ws->GetBusyState(), 0u) << "the rolled-back transaction leaves the workspace idle";
    EXPECT_FALSE(ws->InTransaction());
    EXPECT_EQ(ws->GetUndoTree().CurrentNode()->id, 0);
    EXPECT_EQ(current().label, "Grouped Op") << "a rolled-back edit leaves the label as it stands";
    expectShows({{1, 6}}, "after the rolled-back edit");

    // Applied anew (no edit): the group's step keeps its plain label.
    select(-1);
    run(false, false);
    EXPECT_EQ(current().label, "Grouped Op");
    EXPECT_EQ(so()->Filters().size(), 2u);
}

TEST_F(SmartFilters, MovedSourceRunsTheChainAgain)
{
    apply({0, 40});
    for (int selected : {-1, 0}) {
        select(selected);
        // Moved by whole pixels: the source plane is the same content at a new place.
        ws->BeginTransaction(QStringLiteral("Move"), QString(), TransactionSingleCommand);
        SmartObjectLayer* l = ws->EditLayerAs<SmartObjectLayer>(1, 2);
        XFormParams x;
        x.SetBox(DPoint(l->GetSourcePosition().x + 3, l->GetSourcePosition().y + 2), DPoint(W, H));
        l->Transform(*SmartObjectLayer::ptr_t(l->Clone()), x, ISize(W, H), nullptr, 0, nullptr);
        ws->CommitTransaction();
        ASSERT_TRUE(so()->GetPlane());
        const std::vector<uint8_t> now = channelBytes(*so()->GetSourcePlane()->channel(ChannelIds::Red));
        EXPECT_EQ(channelBytes(*so()->GetPlane()->channel(ChannelIds::Red)), reference(now, {{0, 40}}))
            << "the filter runs on the moved source, selected " << selected;
        EXPECT_FALSE(so()->GetSmartFlags() & SmartObjectLayer::RenderNeeded);
    }
}


// A model of the history: the chain each reachable version shows and its record when first
// reached. Random filter runs, entry edits, group runs, empty and rolled-back transactions and
// abandoned filters interleave with undo and redo (a new step after undo makes a branch); after
// every step the shown pixels must equal the chain applied to the source here, and the document
// the record of that version.
struct ChainEntry
{
    Op o;
    bool hidden = false;
};

struct ModelVersion
{
    std::vector<ChainEntry> chain;
    std::string record;
};

class SmartFilterHistory : public SmartFilters, public ::testing::WithParamInterface<std::tuple<unsigned, int>>
{
protected:
    void SetUp() override
    {
        SmartFilters::SetUp();
        // The chain runs its entries again without an undo group: a group that stays open keeps
        // the private workspace waiting for an outcome.
        RegisterFilterClass("Orvex::Document::Filters::GroupedPixelOp", [] { return new PixelOpFilter(); });
        rng.seed(std::get<0>(GetParam()));
        limit = std::get<1>(GetParam());
        ws->SetUndoLimit(limit);
        line.push_back({{}, describe(*ws->GetDocument())});
    }

    std::string where() const
    {
        std::string chainText;
        for (const ChainEntry& e : chain())
            chainText += " " + std::to_string(e.o.op) + "/" + std::to_string(e.o.amount) + (e.hidden ? "h" : "");
        return "seed " + std::to_string(std::get<0>(GetParam())) + ", step " + std::to_string(step) + " (" + trace +
               " ), chain" + chainText;
    }
    Op randomOp() { return {int(rng() % 2u), int(1 + rng() % 9u)}; }
    int randomEntry() { return chain().empty() ? -1 : int(rng() % chain().size()); }
    const std::vector<ChainEntry>& chain() const { return line[size_t(at)].chain; }

    // A new version: the redo part goes, the oldest steps beyond the limit as well.
    void recordNew(std::vector<ChainEntry> next)
    {
        showAll();
        line.resize(size_t(at) + 1);
        line.push_back({std::move(next), describe(*ws->GetDocument())});
        if (limit > 0 && int(line.size()) - 1 > limit)
            line.erase(line.begin() + 1);
        at = int(line.size()) - 1;
    }
    void runGrouped(Op o)
    {
        RefPtr<GroupedPixelOp> f(new GroupedPixelOp());
        f->op = o.op;
        f->amount = o.amount;
        ws->SetFilter(WorkSpaceFilter::ptr_t(f.get()));
        drainEvents();
        ws->SetFilter(nullptr);
        drainEvents();
    }
    void randomStep()
    {
        std::vector<ChainEntry> next = chain();
        const int k = randomEntry();
        const unsigned kind = unsigned(rng() % 12u);
        trace += " " + std::to_string(kind);
        switch (kind) {
        case 0: {  // a new entry after the selected one, or at the end
            const Op o = randomOp();
            select(k);
            apply(o);
            next.insert(next.begin() + (k < 0 ? long(next.size()) : long(k) + 1), ChainEntry{o});
            return recordNew(next);
        }
        case 1: {  // re-edit a shown entry
            if (k < 0 || next[size_t(k)].hidden)
                return;
            const Op o = randomOp();
            select(k);
            apply(o, so()->Filters()[size_t(k)].id);
            next[size_t(k)].o = o;
            return recordNew(next);
        }
        case 2:
            if (k < 0)
                return;
            editEntries([k](auto& f) { f[size_t(k)].disabled ^= 1; });
            next[size_t(k)].hidden = !next[size_t(k)].hidden;
            return recordNew(next);
        case 3:
            if (k < 0)
                return;
            select(-1);
            editEntries([k](auto& f) { f.erase(f.begin() + k); });
            next.erase(next.begin() + k);
            return recordNew(next);
        case 4:
            if (k < 0 || k + 1 >= int(next.size()))
                return;
            editEntries([k](auto& f) { std::swap(f[size_t(k)], f[size_t(k) + 1]); });
            std::swap(next[size_t(k)], next[size_t(k) + 1]);
            return recordNew(next);
        case 5: {  // a run in an undo group of its own, appended
            const Op o = randomOp();
            select(-1);
            runGrouped(o);
            next.push_back(ChainEntry{o});
            return recordNew(next);
        }
        case 6:  // a transaction that touched nothing leaves no step and keeps the redo part
            ws->BeginTransaction(QStringLiteral("Nothing"), QString(), TransactionSingleCommand);
            ws->CommitTransaction();
            return;
        case 7:  // rolled back
            if (k < 0)
                return;
            ws->BeginTransaction(QStringLiteral("Smart Filter"), QString(), TransactionSingleCommand);
            if (SmartObjectLayer* l = ws->EditLayerAs<SmartObjectLayer>(1, 2)) {
                l->FiltersForEdit().erase(l->FiltersForEdit().begin() + k);
                l->MarkFiltersChanged();
            }
            ws->EndTransaction(0x20000);
            return;
        case 8: {  // a filter connected and abandoned before it ran
            RefPtr<PixelOpFilter> f(new PixelOpFilter());
            f->autoRun = false;
            ws->SetFilter(WorkSpaceFilter::ptr_t(f.get()));
            ws->SetFilter(nullptr);
            drainEvents();
            return;
        }
        case 9:
        case 10: {
            int node = 0, index = 0;
            const bool can = ws->CanUndo(node, index);
            ASSERT_EQ(can, at > 0) << where() << ": undo offered";
            if (can) {
                ws->Undo();
                --at;
            }
            return;
        }
        default: {
            int node = 0, index = 0;
            const bool can = ws->CanRedo(node, index);
            ASSERT_EQ(can, at + 1 < int(line.size())) << where() << ": redo offered";
            if (can) {
                ws->Redo();
                ++at;
            }
            return;
        }
        }
    }
    // With an entry selected the smart object shows the chain up to it: the checks see all of it.
    void showAll() { select(-1); }
    void expectModel()
    {
        ASSERT_FALSE(ws->InTransaction()) << where();
        showAll();
        EXPECT_EQ(describe(*ws->GetDocument()), line[size_t(at)].record) << where();
        std::vector<Op> shown;
        for (const ChainEntry& e : chain())
            if (!e.hidden)
                shown.push_back(e.o);
        ASSERT_EQ(so()->Filters().size(), chain().size()) << where();
        expectShows(shown, where().c_str());
    }

    std::mt19937 rng;
    int limit = 0;
    std::vector<ModelVersion> line;
    int at = 0;
    int step = 0;
    std::string trace;
};

TEST_P(SmartFilterHistory, EveryVersionComesBackExactly)
{
    for (step = 0; step < 120; ++step) {
        randomStep();
        if (HasFatalFailure() || HasFailure())
            return;
        expectModel();
        if (HasFailure())
            return;
    }
    // Down to the bottom and back up.
    while (at > 0) {
        ws->Undo();
        --at;
        expectModel();
        if (HasFailure())
            return;
    }
    while (at + 1 < int(line.size())) {
        ws->Redo();
        ++at;
        expectModel();
        if (HasFailure())
            return;
    }
}

// Seeds with and without a step limit.
INSTANTIATE_TEST_SUITE_P(Seeds, SmartFilterHistory,
                         ::testing::Combine(::testing::Values(1u, 2u, 3u, 7u, 11u, 42u), ::testing::Values(0, 5)));


TEST_F(SmartFilters, RemovingTheLastEntryShowsTheSource)
{
    for (int selected : {-1, 0}) {
        apply({0, 4});
        select(selected);
        editEntries([](auto& f) { f.erase(f.begin()); });
        select(-1);
        expectShows({}, selected < 0 ? "removed with none selected" : "removed while selected");
        ws->Undo();
        expectShows({{0, 4}}, "undone");
        ws->Redo();
        expectShows({}, "redone");
    }
}

// Re-editing shows the entry's input while the filter runs; the version the edit began from
// must show its own result again once the edit is a step of its own, also when an earlier edit
// of the entry was undone (the cache then comes back without the shown state it kept).
struct ReEditCase
{
    std::vector<Op> before;
    int edited;
    Op edit;
    bool earlierEditUndone;
};

class SmartFilterReEdit : public SmartFilters, public ::testing::WithParamInterface<ReEditCase>
{
};

TEST_P(SmartFilterReEdit, UndoGivesTheEarlierResultBack)
{
    const ReEditCase& c = GetParam();
    for (const Op& o : c.before)
        apply(o);
    const std::string before = describe(*ws->GetDocument());
    select(c.edited);
    if (c.earlierEditUndone) {
        apply({1, 3}, so()->Filters()[size_t(c.edited)].id);
        ws->Undo();
        select(-1);
        expectShows(c.before, "earlier edit undone");
        select(c.edited);
    }
    apply(c.edit, so()->Filters()[size_t(c.edited)].id);
    std::vector<Op> after = c.before;
    after[size_t(c.edited)] = c.edit;
    select(-1);
    expectShows(after, "edited");
    ws->Undo();
    select(-1);
    EXPECT_EQ(describe(*ws->GetDocument()), before);
    expectShows(c.before, "undone");
    ws->Redo();
    select(-1);
    expectShows(after, "redone");
}

INSTANTIATE_TEST_SUITE_P(Cases, SmartFilterReEdit,
                         ::testing::Values(ReEditCase{{{0, 3}}, 0, {1, 5}, false},
                                           ReEditCase{{{0, 3}, {1, 6}}, 1, {0, 9}, false},
                                           ReEditCase{{{1, 7}, {0, 2}}, 0, {0, 9}, false},
                                           ReEditCase{{{0, 3}}, 0, {1, 5}, true},
                                           ReEditCase{{{1, 7}, {0, 2}}, 1, {0, 9}, true}));


// A filter is given the selected smart object as a raster layer; the user moves through the
// history before the filter leaves. Afterwards every version of the history shows a smart object
// again, also the one the filter was given, wherever undo or redo put it.
struct HeldVersionCase
{
    const char* name;
    int undos, redos;
    bool rollback;  // a transaction begun and ended on the version reached
};

std::ostream& operator<<(std::ostream& o, const HeldVersionCase& c)
{
    return o << c.name;
}

class SmartObjectHeldByFilter : public SmartFilters, public ::testing::WithParamInterface<HeldVersionCase>
{
};

TEST_P(SmartObjectHeldByFilter, EveryVersionIsASmartObjectAfterTheFilterLeft)
{
    const HeldVersionCase& c = GetParam();
    apply({0, 40});
    apply({1, 3});
    select(-1);
    RefPtr<PixelOpFilter> f(new PixelOpFilter());
    f->autoRun = false;
    ws->SetFilter(WorkSpaceFilter::ptr_t(f.get()));
    ASSERT_EQ(so()->GetLayerType(), Layer::TypeRaster);
    for (int i = 0; i < c.undos; ++i)
        ws->Undo();
    for (int i = 0; i < c.redos; ++i)
        ws->Redo();
    if (c.rollback) {
        ws->BeginTransaction(QStringLiteral("Nothing"), QString(), TransactionSingleCommand);
        ws->EditRasterPlane(1);
        ws->EndTransaction(0);
    }
    ws->SetFilter(nullptr);
    drainEvents();
    int node = 0, index = 0;
    while (ws->CanUndo(node, index))
        ws->Undo();
    int seen = 0;
    do {
        EXPECT_EQ(so()->GetLayerType(), Layer::TypeSmartObject) << c.name << ", version " << seen;
        ++seen;
        if (!ws->CanRedo(node, index))
            break;
        ws->Redo();
    } while (seen < 10);
    EXPECT_EQ(seen, 3) << c.name << ": the opening version and the two filter steps";
}

INSTANTIATE_TEST_SUITE_P(Moves, SmartObjectHeldByFilter,
                         ::testing::Values(HeldVersionCase{"undo", 1, 0, false},
                                           HeldVersionCase{"undo twice", 2, 0, false},
                                           HeldVersionCase{"undo and redo", 1, 1, false},
                                           HeldVersionCase{"undo, then a rollback", 1, 0, true},
                                           HeldVersionCase{"no move", 0, 0, false}));

} // namespace

#include "test_smart_filters.moc"

// Copies made while a filter holds the smart object as a raster layer (into this document or
// another one) are smart objects of their own: the filter's end switches back only the layer it
// was given, so a copy that took the held state along would stay a raster layer for good.
TEST_F(SmartFilters, CopiesMadeWhileAFilterHoldsTheSmartObjectStaySmartObjects)
{
    apply({0, 40});
    for (const bool elsewhere : {false, true}) {
        SCOPED_TRACE(elsewhere ? "into another document" : "into the same document");
        select(-1);
        RefPtr<PixelOpFilter> f(new PixelOpFilter());
        f->autoRun = false;
        ws->SetFilter(WorkSpaceFilter::ptr_t(f.get()));
        ASSERT_EQ(so()->GetLayerType(), Layer::TypeRaster) << "the filter holds it";
        WorkSpace::ptr_t target = ws;
        if (elsewhere) {
            target = WorkSpace::ptr_t(new WorkSpace(2, 0));
            install(*target, makeDocument(W, H, 1));
        }
        ActiveLayers record;
        record.layerIds = {1};
        std::vector<WorkSpace::sLayerIdMap> idMap;
        target->BeginTransaction(QStringLiteral("Paste"), QString(), TransactionSingleCommand);
        target->InsertLayers(ws->GetDocument(), record, DPoint(0, 0), idMap, 1);
        target->CommitTransaction();
        ASSERT_EQ(idMap.size(), 1u);
        const uint32_t copyId = idMap[0].newId;
        ws->SetFilter(nullptr);
        drainEvents();
        SmartObjectLayer* copy = target->FindSmartObject(copyId);
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->GetLayerType(), Layer::TypeSmartObject);
        EXPECT_FALSE(copy->GetSmartFlags() & SmartObjectLayer::Rasterising);
        EXPECT_EQ(so()->GetLayerType(), Layer::TypeSmartObject);
        target->Undo();
        target->Redo();
        ASSERT_TRUE(target->FindSmartObject(copyId));
        EXPECT_EQ(target->FindSmartObject(copyId)->GetLayerType(), Layer::TypeSmartObject) << "redone";
        if (!elsewhere)
            ws->Undo();
    }
}
