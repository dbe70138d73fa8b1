// Document data and the tree visitors: defaults and the shallow copy, numbering and insertion of
// layers, selections and paths, parents, locks, visibility and clipping groups, hidden layers,
// layer bounds, the edit state and its normalisation, metadata access and the resolution.

#include "document_test_support.h"

#include "document/data/LayerVisitors.h"
#include "document/layers/AdjustLayer.h"
#include "document/layers/ShapesLayer.h"
#include "document/layers/SmartObjectLayer.h"
#include "document/layers/TextLayer.h"
#include "document/layers/TextOnPathLayer.h"

#include <gtest/gtest.h>

using namespace DocTest;
using namespace Orvex::DataStorage;

namespace {

// With id 0 the layer stays unnumbered, so AddLayer picks a number for it. Any other id is kept,
// which lets a test build gaps and fixed trees.
Layer::ptr_t raster(uint32_t id = 0, const char* name = "")
{
    Layer::ptr_t l(rasterLayer(name, 64, 64, int(id)));
    l->SetId(id);
    return l;
}

Layer::ptr_t group(uint32_t id = 0)
{
    Layer::ptr_t g(new LayerGroup());
    g->SetId(id);
    // The same channel set a new DocumentData reports by default, so groups and document agree.
    g->SetChannels(0x201C);
    return g;
}

TEST(DocumentData, DefaultsAndCopy)
{
    DocumentData d;
    EXPECT_EQ(d.GetChannelSet(), 0x201Cu);
    EXPECT_EQ(d.GetSampleType(), -1);
    EXPECT_EQ(d.GetSize(), ISize(0, 0));
    EXPECT_FALSE(d.GetMetaData());
    EXPECT_EQ(d.GetRoot().childCount(), 0);
    EXPECT_EQ(d.objectName(), "DocumentData");
    d.SetChannelSet(0xFFFFFFFF);
    // The setter masks its input: of the 32 bits given, only bits 1 to 17 survive; bit 0 and
    // everything from bit 18 up are dropped.
    EXPECT_EQ(d.GetChannelSet(), 0x3FFFEu);
    // Taken before cloning, because the clone holds the same root object and adds one reference to
    // it. A change to the layer tree through either document is therefore seen by both; only the
    // tag tells them apart.
    const int rootRefs = d.RootSlot()->refCount();
    DocumentData::ptr_t copy(d.Clone());
    EXPECT_EQ(copy->RootSlot(), d.RootSlot());
    EXPECT_EQ(d.RootSlot()->refCount(), rootRefs + 1);
    EXPECT_NE(copy->tag(), d.tag());
}

TEST(DocumentData, AddingAndNumberingLayers)
{
    DocumentData d;
    std::vector<uint32_t> ids;
    for (int i = 0; i < 3; ++i) {
        Layer::ptr_t l = raster();
        // Parent 0 means the root. With no reference layer and code 0 the new layer goes on top,
        // and the call returns the number it was given.
        ids.push_back(d.AddLayer(l, 0, 0, 0));
    }
    EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(d.GetRoot().children().front()->GetId(), 3u) << "the last one is on top";
    // The first layer added became the active one, and the two later additions did not move the
    // selection.
    EXPECT_EQ(d.GetActiveLayers().layerIds, std::vector<uint32_t>{1});

    Layer::ptr_t below = raster();
    // Reference 2 with code 2 places the layer directly below layer 2. Children are stored top
    // first, so below means one index higher: [3, 2, 1] becomes [3, 2, 4, 1].
    d.AddLayer(below, 0, 2, 2);
    EXPECT_EQ(d.GetRoot().childIndex(below->GetId()), d.GetRoot().childIndex(2) + 1);
    Layer::ptr_t above = raster();
    // Code 0 with a reference means directly above it, giving [3, 5, 2, 4, 1].
    d.AddLayer(above, 0, 2, 0);
    EXPECT_EQ(d.GetRoot().childIndex(above->GetId()) + 1, d.GetRoot().childIndex(2));

    DocumentData gaps;
    for (uint32_t id : {1u, 2u, 4u}) {
        Layer::ptr_t l = raster(id);
        gaps.AddLayer(l, 0, 0, 0);
    }
    // The hole between 2 and 4 is filled before the numbering goes past the highest id, which
    // would have given 5.
    EXPECT_EQ(gaps.NextLayerId(), 3u);
    DocumentData high;
    for (uint32_t id : {2u, 3u}) {
        Layer::ptr_t l = raster(id);
        high.AddLayer(l, 0, 0, 0);
    }
    EXPECT_EQ(high.NextLayerId(), 1u);

    // A text snapshot of the document, compared after the two refused additions to show that a
    // failed AddLayer changes nothing and reports 0.
    const std::string before = describe(d);
    Layer::ptr_t orphan = raster();
    EXPECT_EQ(d.AddLayer(orphan, 2, 0, 0), 0u) << "a raster layer is no parent";
    EXPECT_EQ(d.AddLayer(orphan, 77, 0, 0), 0u) << "an unknown parent";
    EXPECT_EQ(describe(d), before);
    EXPECT_EQ(orphan->GetId(), 0u) << "nothing was numbered";
}

// root -> [G9 -> [G5 -> [L1], L2], L3]; G9 locks 0x4, L1 locks 0x1, root locks 0x10.
DocumentData::ptr_t nested()
{
    DocumentData::ptr_t d(new DocumentData());
    d->GetRoot().SetLocks(0x10);
    Layer::ptr_t g9 = group(9), g5 = group(5), l1 = raster(1), l2 = raster(2), l3 = raster(3);
    g9->SetLocks(0x4);
    l1->SetLocks(0x1);
    // Each new layer lands on top, so siblings are added bottom first. A group must also be in the
    // tree before its children, since AddLayer refuses an unknown parent id.
    d->AddLayer(l3, 0, 0, 0);
    d->AddLayer(g9, 0, 0, 0);
    d->AddLayer(l2, 9, 0, 0);
    d->AddLayer(g5, 9, 0, 0);
    d->AddLayer(l1, 5, 0, 0);
    return d;
}

TEST(DocumentData, ParentsLocksAndVisibility)
{
    const DocumentData::ptr_t d = nested();
    EXPECT_EQ(d->FindParent(1)->GetId(), 5u);
    // A top-level layer has the root as its parent, while id 0 and an unknown id give null.
    // Callers have to tell these two results apart.
    EXPECT_EQ(d->FindParent(3).get(), d->RootSlot().get());
    EXPECT_FALSE(d->FindParent(0));
    EXPECT_FALSE(d->FindParent(42));
    std::vector<LayerGroup*> parents;
    // With true the list runs from the nearest group out to the root; with false it starts at the
    // root. The root is included in both.
    d->GetParents(1, parents, true);
    ASSERT_EQ(parents.size(), 3u);
    EXPECT_EQ(parents[0]->GetId(), 5u);
    EXPECT_EQ(parents[1]->GetId(), 9u);
    EXPECT_EQ(parents[2], &d->GetRoot());
    d->GetParents(1, parents, false);
    EXPECT_EQ(parents.front(), &d->GetRoot());
    // The vector still holds three entries from the call before, so this also checks that an
    // unknown id clears the output instead of leaving old parents in it.
    d->GetParents(42, parents, true);
    EXPECT_TRUE(parents.empty());

    uint32_t ancestors = 0, own = 0;
    // Returns the direct parent and splits the locks in two: 0x4 comes from G9, two levels up, and
    // 0x1 from the layer itself. GetTotalLocks joins them to 0x5, without the root's 0x10.
    EXPECT_EQ(d->GetLockInfo(1, ancestors, own)->GetId(), 5u);
    EXPECT_EQ(ancestors, 0x4u) << "the root's locks do not count";
    EXPECT_EQ(own, 0x1u);
    EXPECT_EQ(d->GetTotalLocks(1), 0x5u);
    // For an unknown id the root's locks are the answer, although they are left out for a layer
    // that exists.
    EXPECT_EQ(d->GetTotalLocks(42), 0x10u);
    EXPECT_EQ(d->GetLockInfo(42, ancestors, own), nullptr);
    EXPECT_EQ(ancestors, 0x10u);

    EXPECT_TRUE(d->IsLayerVisible(1));
    d->FindLayer(9)->SetVisible(false);
    EXPECT_FALSE(d->IsLayerVisible(1)) << "inside a hidden group";
    EXPECT_FALSE(d->IsLayerVisible(9));
    EXPECT_TRUE(d->IsLayerVisible(3));
    EXPECT_FALSE(d->IsLayerVisible(42));
}

TEST(DocumentData, ClippingGroupsAndHiddenLayers)
{
    // Children top first: A(clipped), B(clipped), C, D.
    DocumentData d;
    std::vector<Layer::ptr_t> l;
    for (uint32_t id : {4u, 3u, 2u, 1u}) {
        l.push_back(raster(id));
        d.AddLayer(l.back(), 0, 0, 0);
    }
    // The flag is OR-ed into the present flags so that visibility and the rest stay as they were.
    for (uint32_t id : {1u, 2u})
        d.FindLayer(id)->SetFlags(d.FindLayer(id)->GetFlags() | Layer::FlagClipped);
    for (uint32_t id : {1u, 2u, 3u}) {
        std::vector<uint32_t> ids;
        // Any member gives the whole group, top first and including the unclipped base 3. Layer 4
        // lies below the base and belongs to no clipping group, so its list is empty.
        d.GetClippingGroupIds(id, ids);
        EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2, 3})) << id;
    }
    std::vector<uint32_t> none;
    d.GetClippingGroupIds(4, none);
    EXPECT_TRUE(none.empty());

    // root -> [G hidden -> [A], B hidden, C (clipped), D hidden]
    DocumentData h;
    Layer::ptr_t d4 = raster(4), c3 = raster(3), b2 = raster(2), g = group(10), a1 = raster(1);
    h.AddLayer(d4, 0, 0, 0);
    h.AddLayer(c3, 0, 0, 0);
    h.AddLayer(b2, 0, 0, 0);
    h.AddLayer(g, 0, 0, 0);
    h.AddLayer(a1, 10, 0, 0);
    for (uint32_t id : {10u, 2u, 4u})
        h.FindLayer(id)->SetVisible(false);
    h.FindLayer(3)->SetFlags(h.FindLayer(3)->GetFlags() | Layer::FlagClipped);
    Helpers::CollectHiddenLayers v(h);
    h.GetRoot().Accept(v);
    // Layer 1 is missing because its hidden group 10 already stands for it. Layer 3 is listed
    // though its own visibility was not switched off: it is clipped to layer 4, which is hidden.
    EXPECT_EQ(v.ids, (std::vector<uint32_t>{10, 2, 3, 4}));
}

TEST(DocumentData, SelectionsAndPaths)
{
    DocumentData d;
    Selection::ptr_t five(new Selection());
    five->SetId(5);
    d.AddSelection(five, 0, 0);
    Selection::ptr_t next(new Selection());
    // Beside a lone 5 a selection gets 4, whereas NextPathId(false) gives 1 in the same situation.
    // Selections and paths do not share one numbering rule.
    EXPECT_EQ(d.AddSelection(next, 0, 0), 4u);
    DocumentData e;
    Selection::ptr_t one(new Selection());
    one->SetId(1);
    e.AddSelection(one, 0, 0);
    Selection::ptr_t two(new Selection());
    EXPECT_EQ(e.AddSelection(two, 1, 0), 2u);
    EXPECT_EQ(e.Selections().back()->GetId(), 2u) << "after the reference by default";
    Selection::ptr_t before(new Selection());
    // Code 1 inserts before the reference, so the new selection sits at index 1 and selection 2
    // moves to index 2.
    e.AddSelection(before, 2, 1);
    EXPECT_EQ(e.Selections()[1], before);

    EXPECT_FALSE(d.FindSelection(5, true)) << "no mask: not a non-empty selection";
    DataChannel::ptr_t mask(new DataChannel(ISize(64, 64), ChannelU8));
    writeTile(*mask, 0, 0, 1);
    d.FindSelection(5, false)->SetMask(mask);
    EXPECT_TRUE(d.FindSelection(5, true));
    d.SetActiveSelection(5);
    EXPECT_EQ(d.GetActiveLayers().activeSelectionId, 5);
    // An unknown selection id clears the active selection, so the earlier 5 is lost.
    d.SetActiveSelection(99);
    EXPECT_EQ(d.GetActiveLayers().activeSelectionId, 0);

    DocumentData p;
    // With true the result is one past the highest id but at least 2, even in an empty document: 2
    // here, 6 after a lone 5. With false the first free number is used: 1 here, 2 between 1 and 3.
    EXPECT_EQ(p.NextPathId(true), 2u);
    EXPECT_EQ(p.NextPathId(false), 1u);
    for (uint32_t id : {1u, 3u}) {
        DocPath::ptr_t path(new DocPath());
        path->SetId(id);
        p.AddPath(path, 0, 0, false);
    }
    EXPECT_EQ(p.NextPathId(false), 2u);
    DocumentData q;
    DocPath::ptr_t fifth(new DocPath());
    fifth->SetId(5);
    q.AddPath(fifth, 0, 0, false);
    EXPECT_EQ(q.NextPathId(true), 6u);
    EXPECT_EQ(q.NextPathId(false), 1u);
    q.SetActivePath(7);
    EXPECT_EQ(q.GetActiveLayers().activePathId, 0) << "a valid id without a path is ignored";
    q.SetActivePath(5);
    EXPECT_EQ(q.GetActiveLayers().activePathId, 5);
    q.SetActivePath(-1);  // 0xFFFFFFFF: stored without a check
    EXPECT_EQ(q.GetActiveLayers().activePathId, -1);
    EXPECT_FALSE(q.FindPath(0));
    // This id can be stored as the active path, as shown above, yet it finds no path. Code that
    // reads activePathId must expect null from FindPath.
    EXPECT_FALSE(q.FindPath(0xFFFFFFFFu));
}

TEST(DocumentData, EditStateValidityAndNormalisation)
{
    const DocumentData::ptr_t d = nested();
    ActiveLayers a;
    a.layerIds = {9, 1};
    d->NormalizeActiveLayers(a, 0, false);
    EXPECT_EQ(a.layerIds, std::vector<uint32_t>{9}) << "a layer inside a selected group goes";
    a.layerIds = {9, 1};
    // The second argument is the anchor. G9 contains layer 1 through G5, so it is dropped before
    // the rule about layers inside selected groups runs; in the other order layer 1 would go and
    // the anchor would be lost.
    d->NormalizeActiveLayers(a, 1, false);
    EXPECT_EQ(a.layerIds, std::vector<uint32_t>{1}) << "the anchor's groups go first";
    a.layerIds = {3, 2};
    a.subKind = 1;
    a.subItems = {0};
    d->NormalizeActiveLayers(a, 0, false);
    // Layer 2 lies inside G9, which is above layer 3, so it comes first although it was selected
    // second. The sub-item kind is also reset, as two layers are selected.
    EXPECT_EQ(a.layerIds, (std::vector<uint32_t>{2, 3})) << "tree order, top to bottom";
    EXPECT_EQ(a.subKind, 0);

    ActiveLayers v;
    v.layerIds = {1};
    EXPECT_TRUE(v.IsValidFor(*d));
    v.targetKind = 1;
    EXPECT_FALSE(v.IsValidFor(*d)) << "no mask";
    // Back to 0 so that the next check can fail only because of the unknown layer 42.
    v.targetKind = 0;
    v.layerIds = {1, 42};
    EXPECT_FALSE(v.IsValidFor(*d));
    v.layerIds = {1, 2};
    v.targetKind = 1;
    EXPECT_FALSE(v.IsValidFor(*d));

    ActiveLayers x, y;
    x.layerIds = {1};
    y.layerIds = {1};
    y.activeSelectionId = 4;
    EXPECT_TRUE(x == y) << "equality ignores selection and path";
}

// Records every visit with the kind it reached: "G" groups (with "<" on entering and ">" on
// leaving), "A" adjustment, "R" raster, "S" shapes, "T" text, "P" text on a path, "O" smart object.
class RecordingVisitor : public LayerVisitor
{
public:
    using LayerVisitor::LayerVisitor;
    // The base call runs after the "<" mark here and before the ">" mark in LeaveGroup, so
    // anything the base class visits in these calls is recorded between the two marks.
    void EnterGroup(LayerGroup& g) override { note("<", g); LayerVisitor::EnterGroup(g); }
    void LeaveGroup(LayerGroup& g) override { LayerVisitor::LeaveGroup(g); note(">", g); }
    void VisitGroup(LayerGroup& g) override { note("G", g); }
    void VisitAdjustLayer(AdjustLayer& l) override { note("A", reinterpret_cast<Layer&>(l)); }
    void VisitRasterLayer(RasterLayer& l) override { note("R", l); }
    void VisitShapesLayer(ShapesLayer& l) override { note("S", reinterpret_cast<Layer&>(l)); }
    void VisitTextLayer(TextLayer& l) override { note("T", reinterpret_cast<Layer&>(l)); }
    void VisitTextOnPathLayer(TextOnPathLayer& l) override { note("P", reinterpret_cast<Layer&>(l)); }
    void VisitSmartObjectLayer(SmartObjectLayer& l) override { note("O", l); }
    std::string seen;

private:
    void note(const char* what, Layer& l) { seen += what + std::to_string(l.GetId()) + " "; }
};

// root (top first) -> [R1, G10 -> [A2, G11 (empty), G12 -> [G13 -> [S3]]], T4, P5, O6]. Hidden,
// clipped and locked layers are walked like the others: the walk itself filters nothing.
TEST(LayerVisitors, EveryKindIsVisitedOnceInTheWalkOrder)
{
    DocumentData d;
    // Takes ownership of the raw layer at once and returns the slot, so the caller can still set
    // flags or locks after insertion. Parents must be added before their children.
    auto add = [&](Layer* l, uint32_t id, uint32_t parent) {
        Layer::ptr_t slot(l);
        slot->SetId(id);
        slot->SetChannels(0x201C);
        d.AddLayer(slot, parent, 0, 2);
        return slot;
    };
    // Code 2 without a reference still puts each new layer on top: add bottom first.
    add(new SmartObjectLayer(), 6, 0);
    add(new TextOnPathLayer(), 5, 0);
    add(new TextLayer(), 4, 0)->SetVisible(false);
    add(new LayerGroup(), 10, 0);
    add(new LayerGroup(), 12, 10);
    add(new LayerGroup(), 13, 12);
    add(new ShapesLayer(), 3, 13)->SetLocks(Layer::LockAll);
    add(new LayerGroup(), 11, 10);
    add(new AdjustLayer(), 2, 10)->SetFlags(Layer::FlagClipped | Layer::FlagVisible);
    add(new RasterLayer(), 1, 0);
    struct Case
    {
        // The first flag decides whether a group is visited before or after its children, the
        // second whether children go top to bottom or bottom to top. Enter and leave marks enclose
        // the children in every case, even for the empty G11.
        bool groupsFirst, forward;
        const char* walk;
    };
    const Case cases[] = {
        {true, true, "<0 G0 R1 <10 G10 A2 <11 G11 >11 <12 G12 <13 G13 S3 >13 >12 >10 T4 P5 O6 >0 "},
        {false, true, "<0 R1 <10 A2 <11 G11 >11 <12 <13 S3 G13 >13 G12 >12 G10 >10 T4 P5 O6 G0 >0 "},
        {true, false, "<0 G0 O6 P5 T4 <10 G10 <12 G12 <13 G13 S3 >13 >12 <11 G11 >11 A2 >10 R1 >0 "},
    };
    for (const Case& c : cases) {
        RecordingVisitor v(c.groupsFirst, c.forward);
        d.GetRoot().Accept(v);
        EXPECT_EQ(v.seen, c.walk) << c.groupsFirst << c.forward;
    }
}

// The sub-items of a single selected layer: effect indices below its effect count, smart-filter
// indices below its number of entries (and only on a smart object).
struct SubItemCase
{
    const char* name;
    bool smartObject;
    // 0 selects no sub-item, 1 effects and 2 smart filters; the indices in items are read
    // according to this kind.
    int subKind;
    std::vector<int32_t> items;
    bool valid;
};

// GoogleTest uses this operator to print the parameter, so a failing case shows its name instead
// of raw bytes.
std::ostream& operator<<(std::ostream& o, const SubItemCase& c)
{
    return o << c.name;
}

class SubItemValidity : public ::testing::TestWithParam<SubItemCase>
{
};

TEST_P(SubItemValidity, IndicesMustNameEntriesOfTheLayer)
{
    const SubItemCase& c = GetParam();
    DocumentData d;
    Layer::ptr_t l;
    if (c.smartObject) {
        SmartObjectLayer::ptr_t so(new SmartObjectLayer());
        so->SetChannels(0x201C);
        so->FiltersForEdit().resize(2);  // two smart-filter entries, no effects
        // The reference count lives in the object, so this second pointer shares it and keeps the
        // layer alive when the first one goes out of scope.
        l = Layer::ptr_t(so.get());
    } else {
        l = raster(0);
    }
    l->SetId(7);
    d.AddLayer(l, 0, 0, 0);
    ActiveLayers a;
    a.layerIds = {7};
    a.subKind = c.subKind;
    a.subItems = c.items;
    EXPECT_EQ(a.IsValidFor(d), c.valid) << c.name;
}

// With two entries, indices 0 and 1 are valid and 2 is the first bad one. A single bad index
// spoils the whole list, as in {0, 40}, while an empty list has nothing to reject and passes.
INSTANTIATE_TEST_SUITE_P(
    Cases, SubItemValidity,
    ::testing::Values(SubItemCase{"both smart filters", true, 2, {0, 1}, true},
                      SubItemCase{"no index", true, 2, {}, true},
                      SubItemCase{"one past the entries", true, 2, {2}, false},
                      SubItemCase{"far past the entries", true, 2, {0, 40}, false},
                      SubItemCase{"negative", true, 2, {-1}, false},
                      SubItemCase{"smart filters of a raster layer", false, 2, {0}, false},
                      SubItemCase{"an effect of a layer without effects", true, 1, {0}, false},
                      SubItemCase{"no sub-item", true, 0, {}, true}));

TEST(DocumentData, LayerBoundsForSnapping)
{
    DocumentData d;
    Layer::ptr_t a = raster(1), b = raster(2);
    // The fraction shows how the left edge is formed: 100.7 is cut to 100, not rounded to 101, and
    // the 64-pixel width then ends at 164.
    b->SetPosition(100.7, 20);
    d.AddLayer(a, 0, 0, 0);
    d.AddLayer(b, 0, 0, 0);
    ActiveLayers leftOut;
    // Layers named here are skipped, as a dragged layer should not snap to itself; only layer 2 is
    // left to report.
    leftOut.layerIds = {1};
    LayersBounds v(false, true, leftOut);
    d.GetRoot().Accept(v);
    ASSERT_EQ(v.rects.size(), 1u);
    EXPECT_EQ(v.rects[0], DRect(100, 20, 164, 84));

    // Content entirely outside its mask's bounds contributes nothing.
    DataChannel::ptr_t mask(new DataChannel(ISize(64, 64), ChannelU8));
    writeTile(*mask, 0, 0, 255);
    b->SetMask(mask);
    // The mask now covers 400 to 464 on both axes and the content ends at 164 and 84, so the two
    // do not meet.
    b->SetMaskPosition(400, 400);
    // A fresh visitor is needed because rects of the first one still holds its earlier result.
    LayersBounds w(false, true, leftOut);
    d.GetRoot().Accept(w);
    EXPECT_TRUE(w.rects.empty());
}

TEST(DocumentData, MetadataAndResolution)
{
    DocumentData d;
    EXPECT_FALSE(d.GetMetaSectionForEdit("/STD")) << "no metadata";
    EXPECT_FALSE(d.RemoveMetaSection("/STD"));
    double r[2];
    d.GetResolution(r);
    EXPECT_EQ(r[0], 72.0);
    d.SetMetaData(MetaData::ptr_t(new MetaData()));
    // On an empty MetaData the edit getter still yields a section. The reference stays connected
    // to the document, so each value set below affects the next GetResolution.
    MetaDataSection& std = *d.GetMetaSectionForEdit("/STD");
    std.SetValue("XResolution", 118.11);
    std.SetValue("YResolution", 118.11);
    d.GetResolution(r);
    EXPECT_EQ(r[0], 72.0) << "without a unit";
    // Unit 3 is centimetres, as in TIFF and Exif, so the value is converted to dots per inch:
    // 118.11 * 2.54 = 299.9994.
    std.SetValue("ResolutionUnit", 3);
    d.GetResolution(r);
    EXPECT_NEAR(r[0], 299.9994, 1e-9);
    EXPECT_NEAR(r[1], 299.9994, 1e-9);
    // Unit 2 is inches, a valid unit, so only the negative value can cause the fallback to 72.
    std.SetValue("ResolutionUnit", 2);
    std.SetValue("XResolution", -5);
    d.GetResolution(r);
    EXPECT_EQ(r[0], 72.0) << "a damaged value";
}

TEST(DocumentData, LayerNames)
{
    ensureApp();
    WorkSpace ws(2, 0);
    DocumentData::ptr_t d(new DocumentData());
    // "Background 7" counts toward the layer numbers too: the highest is 7, not 3, which is why
    // the unnamed layer becomes Layer 8. "x" has no number and adds nothing.
    for (const char* name : {"Layer 3", "Background 7", "x"}) {
        Layer::ptr_t l = raster(0, name);
        d->AddLayer(l, 0, 0, 0);
    }
    Layer::ptr_t g = group();
    // Groups are counted apart from layers. The 9 leads to Group 10 but does not push the next
    // layer name past Layer 9.
    g->SetName("Group 9");
    d->AddLayer(g, 0, 0, 0);
    Layer::ptr_t unnamed = raster();
    d->AddLayer(unnamed, 0, 0, 0);
    install(ws, d);
    EXPECT_EQ(ws.NewLayerName(true), "Layer 9") << "the installer named the unnamed layer Layer 8";
    EXPECT_EQ(ws.NewLayerName(false), "Group 10");
    LayerNameState s;
    // Prepares the state that ParseNameNumber takes, so it has to run before the first name is
    // parsed.
    InitMaxNameIdState(s);
    int highest = 0;
    for (const char* name : {"Layer 2", "Layer 7 copy", "Layer x"})
        ParseNameNumber(&highest, name, s);
    EXPECT_EQ(highest, 7);
}

} // namespace
