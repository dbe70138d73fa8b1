// The layer model: defaults, the copy rules (what copies share), the flag protocol of the
// setters, the bounds caches with their update rules, thumbnails, effects, the group's search,
// edit path and walk, and the raster layer's plane and mask baking.

#include "document_test_support.h"

#include "document/layers/LayerVisitor.h"
#include "document/layers/Selection.h"
#include "storage/ChannelId.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace DocTest;
using namespace Orvex::DataStorage;

namespace {

// A minimal effect for the insertion, counting and sharing tests. The kind comes from the
// constructor so that one class can stand for several kinds, while the type is fixed. It has no
// measurements of its own, so scaling leaves it as it is.
class Shadow : public LayerEffect
{
public:
    explicit Shadow(int kind) : kind_(kind) {}
    // The implicit copy constructor copies the pointer in combiner_, so a clone refers to the same
    // combiner object as its source.
    Shadow* Clone() const override { return new Shadow(*this); }
    int GetEffectKind() const override { return kind_; }
    int GetEffectType() const override { return TypeDropShadow; }
    LayerCombiner::ptr_t GetCombiner() const override { return combiner_; }
    LayerCombiner::ptr_t* GetCombinerRef() override { return &combiner_; }
    void ScaleParams(float) override {}

private:
    int kind_;
    LayerCombiner::ptr_t combiner_;
};

// Pins the state of a freshly built layer. The flag word is compared whole, so a change to a
// single default bit shows up here.
TEST(Layers, Defaults)
{
    RasterLayer r;
    EXPECT_EQ(r.GetFlags(), 0x96Bu);
    EXPECT_EQ(r.GetLocks(), 0u);
    EXPECT_EQ(r.GetId(), 0u);
    EXPECT_EQ(r.GetChannels(), 0u);
    EXPECT_FALSE(r.GetMask());
    EXPECT_TRUE(r.GetEffects().empty());
    EXPECT_EQ(r.objectName(), "RasterLayer");
    EXPECT_FALSE(r.IsDisplayed()) << "no channel set yet";
    r.SetChannels(0x201C);
    EXPECT_TRUE(r.IsDisplayed());
    EXPECT_EQ(LayerGroup().objectName(), "LayerGroup");
    // Starts at a value neither class reports, so a call that left the argument untouched would
    // fail. The group then has to replace the 11 with 0, which shows that the value is assigned
    // and not merged into what was there.
    uint32_t caps = 99;
    r.GetCapabilities(caps);
    EXPECT_EQ(caps, 11u);
    LayerGroup().GetCapabilities(caps);
    EXPECT_EQ(caps, 0u);
}

// Compares pointers rather than contents: a clone is a new object with its own tag but the same
// id, and its plane, mask, combiner and effects are the very objects of the source. Code that
// changes one of them in place would therefore change it for both layers.
TEST(Layers, CopiesShareTheirHeavyMembers)
{
    RasterLayer::ptr_t a = rasterLayer("a", 70, 40, 1);
    DataChannel::ptr_t mask(new DataChannel(ISize(70, 40), ChannelU8));
    a->SetMask(mask);
    LayerCombiner::ptr_t c(new LayerCombiner());
    a->SetCombiner(c);
    LayerEffect::ptr_t e1(new Shadow(0)), e2(new Shadow(2)), e3(new Shadow(0));
    for (const auto& e : {e1, e2, e3})
        a->InsertEffect(e, -1);
    // The kinds are 0 and 2 here, so the kind plays no part in this comparison.
    EXPECT_TRUE(e1->IsEqual(*e2)) << "an effect class without parameters of its own compares equal";
    // Taken after the insertions, so the references of e1 and of the list in a are already in the
    // baseline. The copy below may add exactly one, and must give it back when its scope ends.
    const int effectRefs = e1->refCount();
    {
        RasterLayer::ptr_t b(a->Clone());
        EXPECT_NE(b->tag(), a->tag());
        EXPECT_EQ(b->GetId(), a->GetId());
        EXPECT_EQ(b->GetPlane(), a->GetPlane());
        EXPECT_EQ(b->GetMask(), mask);
        EXPECT_EQ(b->GetCombiner(), c);
        ASSERT_EQ(b->GetEffects().size(), 3u);
        EXPECT_EQ(b->GetEffects()[0], e1);
        EXPECT_EQ(e1->refCount(), effectRefs + 1);
    }
    EXPECT_EQ(e1->refCount(), effectRefs);
    // The inserted kinds are 0, 2 and 0. No effect has kind 3, yet the count is 3, so this
    // argument asks for the total; 0 and 2 count just their own kind.
    EXPECT_EQ(a->GetEffectCount(3), 3);
    EXPECT_EQ(a->GetEffectCount(0), 2);
    EXPECT_EQ(a->GetEffectCount(2), 1);

    LayerGroup g;
    Layer::ptr_t child(rasterLayer("c", 8, 8, 2));
    g.InsertChild(child, 0, 0);
    // The baseline is read after the insertion, so it includes the reference held by g.
    const int refs = child->refCount();
    LayerGroup::ptr_t h(g.Clone());
    EXPECT_EQ(h->children().front(), child);
    EXPECT_EQ(child->refCount(), refs + 1) << "a group copy shares its children";
}

// The return value is the index where the effect ended up. With one effect present, index 5 is
// past the end and becomes 1; index 1 then pushes the later effect back; -1 appends, giving 3.
TEST(Layers, InsertEffectIndices)
{
    RasterLayer r;
    EXPECT_EQ(r.InsertEffect(LayerEffect::ptr_t(new Shadow(0)), 0), 0);
    EXPECT_EQ(r.InsertEffect(LayerEffect::ptr_t(new Shadow(1)), 5), 1);
    LayerEffect::ptr_t second(new Shadow(2));
    EXPECT_EQ(r.InsertEffect(second, 1), 1);
    EXPECT_EQ(r.GetEffects()[1], second);
    EXPECT_EQ(r.InsertEffect(LayerEffect::ptr_t(new Shadow(1)), -1), 3);
}

// The pixel setter compares its argument with the floor of the held position and raises flags when
// they differ. Content changes raise 0x180 and mask changes 0x30, so each part can be refreshed
// without the other.
TEST(Layers, PlacementSettersMarkWhatChanged)
{
    struct Case
    {
        double x, y;
        int px, py;
        bool changes;
    };
    // 10.4, 20.9 already lies in pixel 10, 20, so nothing changes; 9.9 lies in pixel 9, so moving
    // to 10 does. -0.5 belongs to pixel -1, which tells floor from truncation, since truncation
    // would give 0.
    for (const Case& c : {Case{10.4, 20.9, 10, 20, false}, Case{9.9, 20, 10, 20, true}, Case{-0.5, 0, -1, 0, false}}) {
        RasterLayer r;
        r.SetPosition(c.x, c.y);
        // Positioning the layer may itself raise flags, so they are cleared to leave just the
        // effect of the next call.
        r.SetFlags(0);
        r.SetPixelOffset(c.px, c.py);
        EXPECT_EQ(r.GetFlags(), c.changes ? 0x180u : 0u) << c.x << "," << c.y;
    }
    RasterLayer r;
    r.SetFlags(0);
    // A new layer already sits at the origin, so this is no change.
    r.SetPosition(0, 0);
    EXPECT_EQ(r.GetFlags(), 0u);
    r.SetMaskOffset(3, 4);
    EXPECT_EQ(r.GetFlags(), 0x30u);
    r.SetFlags(0);
    r.SetMask(DataChannel::ptr_t(new DataChannel(ISize(0, 10), ChannelU8)));
    EXPECT_FALSE(r.GetMask()) << "a mask without area is dropped";
    EXPECT_EQ(r.GetFlags(), 0x30u) << "and still marks the mask changed";
    r.SetFlags(0);
    // A plane with zero height is treated like the mask above: nothing is stored, but the content
    // bits are raised, because an earlier plane would have been replaced.
    r.SetPlane(PixelPlane::ptr_t(new PixelPlane(0x201C, ChannelU8, ISize(5, 0))));
    EXPECT_FALSE(r.GetPlane());
    EXPECT_EQ(r.GetFlags(), 0x180u);
}

TEST(Layers, PositionsBeyondAnyPixelAreHeldAtTheLimit)
{
    // A file may place content anywhere; every user rounds the position to int pixels and adds
    // a plane's size, so positions are held within 2^28 pixels (sign kept; NaN counts as 0).
    const double limit = double(1 << 28);
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double x, y;
        double wantX, wantY;
    };
    // The last case brackets the limit: half a pixel beyond it is pulled back to -2^28, while half
    // a pixel inside keeps its fraction, with 2^28 - 1 as its pixel. Infinities keep their sign
    // like other large values.
    for (const Case& c : {Case{-1e300, 5.5, -limit, 5.5}, Case{3e9, -3e9, limit, -limit}, Case{inf, -inf, limit, -limit},
                          Case{std::nan(""), 7, 0, 7}, Case{-limit - 0.5, limit - 0.5, -limit, limit - 0.5}}) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        RasterLayer r;
        r.SetPosition(c.x, c.y);
        EXPECT_EQ(r.GetPosition(), DPoint(c.wantX, c.wantY));
        // The cast to int is defined because the expected values are already within the limit; 3e9
        // itself would not fit an int.
        EXPECT_EQ(r.GetPixelOffset(), IPoint(int(std::floor(c.wantX)), int(std::floor(c.wantY))));
        r.SetFlags(0);
        // This holds only if the setter limits the input before comparing it. A raw 3e9 differs
        // from the held 2^28, and a NaN compares unequal even to itself, so a comparison with the
        // raw input would report a change.
        r.SetPosition(c.x, c.y);
        EXPECT_EQ(r.GetFlags(), 0u) << "the same far position again changes nothing";
        r.SetMaskPosition(c.x, c.y);
        EXPECT_EQ(r.GetMaskPixelOffset(), r.GetPixelOffset());
        Selection s;
        s.SetPosition(c.x, c.y);
        EXPECT_EQ(s.GetPixelOffset(), r.GetPixelOffset());
    }
    // Moves add up to the limit and no further.
    RasterLayer r;
    // Starts off the origin so that the moves add to an existing offset. The first move already
    // reaches the limit on both axes, and the two after it must leave the value there.
    r.SetPixelOffset(-5, 0);
    for (int i = 0; i < 3; ++i) {
        r.Translate(DPoint(-3e9, 1e300), ISize(10, 10), nullptr);
        r.TranslateMask(DPoint(-3e9, 1e300));
    }
    EXPECT_EQ(r.GetPixelOffset(), IPoint(-(1 << 28), 1 << 28));
    EXPECT_EQ(r.GetMaskPixelOffset(), IPoint(-(1 << 28), 1 << 28));
    Selection s;
    s.Translate(DPoint(-3e9, -3e9));
    EXPECT_EQ(s.GetPixelOffset(), IPoint(-(1 << 28), -(1 << 28)));
    // The integer setter has the same limit, so the extremes of int end up at -2^28 and 2^28 too.
    r.SetPixelOffset(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    EXPECT_EQ(r.GetPixelOffset(), IPoint(-(1 << 28), 1 << 28));
}

// Follows the cached content bounds through partial updates. The caller passes the area it
// changed, and how that area lies relative to the cached bounds decides how much is scanned.
// Rectangles exclude their right and bottom edges.
TEST(Layers, ContentBoundsUpdateRules)
{
    RasterLayer::ptr_t r(new RasterLayer());
    PixelPlane::ptr_t plane(new PixelPlane(0x201C, ChannelU8, ISize(200, 200)));
    r->SetPlane(plane);
    DataChannel& alpha = *plane->channelRW(ChannelIds::Alpha);
    const uint8_t full = 255;
    alpha.fillRect(IRect(20, 20, 100, 100), &full);
    // Asking for the bounds computes them from the non-zero alpha and clears both update bits,
    // 0x40 and 0x80. The steps below depend on this clean starting state.
    EXPECT_EQ(r->GetBounds(), IRect(20, 20, 100, 100));
    EXPECT_EQ(r->GetFlags() & 0xC0u, 0u);

    // Strictly inside: nothing is scanned and only the stale bit goes.
    alpha.fillRect(IRect(40, 40, 50, 50), nullptr);
    // Content that defines the edges of the bounds lies outside this area, so clearing a hole at
    // 40 to 50 cannot move an edge of 20 to 100.
    const IRect inside(40, 40, 50, 50);
    r->SetFlags(r->GetFlags() | 0x80);
    r->CalcBounds(&inside);
    EXPECT_EQ(r->GetCachedBounds(), IRect(20, 20, 100, 100));
    EXPECT_EQ(r->GetFlags() & 0xC0u, 0u);
    // Touching an edge: the union is scanned again.
    alpha.fillRect(IRect(20, 20, 100, 30), nullptr);
    // The cleared strip covers the top ten rows of the content over its full width, so the top
    // edge moves from 20 to 30 and the other three stay.
    const IRect edge(20, 20, 100, 30);
    r->CalcBounds(&edge);
    EXPECT_EQ(r->GetCachedBounds(), IRect(20, 30, 100, 100));
    // Disjoint with content: the union of both.
    alpha.fillRect(IRect(150, 150, 160, 170), &full);
    // The scan finds content at 150,150 to 160,170 inside the larger area passed in. Joined with
    // 20,30 to 100,100 this gives 20,30 to 160,170, so the empty margin of the area does not widen
    // the bounds.
    const IRect far(140, 140, 180, 180);
    r->CalcBounds(&far);
    EXPECT_EQ(r->GetCachedBounds(), IRect(20, 30, 160, 170));
    // No plane: empty bounds, the rescan bit set.
    RasterLayer empty;
    empty.SetFlags(0);
    empty.CalcBounds(nullptr);
    EXPECT_EQ(empty.GetCachedBounds(), IRect());
    EXPECT_EQ(empty.GetFlags() & 0xC0u, 0x40u);
}

// The mask has its own cache and its own bits: 0x8 asks for a full scan and 0x10 marks the bounds
// as stale. The rules resemble those for content, except for the disjoint area without mask
// values.
TEST(Layers, MaskBoundsUpdateRules)
{
    RasterLayer r;
    EXPECT_EQ(r.GetMaskBounds(), IRect());
    EXPECT_TRUE(r.GetFlags() & 0x8u) << "kept set while there is no mask";
    DataChannel::ptr_t mask(new DataChannel(ISize(100, 100), ChannelU8));
    const uint8_t v = 200;
    mask->fillRect(IRect(10, 10, 50, 50), &v);
    r.SetMask(mask);
    EXPECT_EQ(r.GetMaskBounds(), IRect(10, 10, 50, 50));
    EXPECT_EQ(r.GetFlags() & 0x18u, 0u);

    // Sets the stale bit by hand, as a mask edit would leave it, without asking for a full scan.
    r.SetFlags(r.GetFlags() | 0x10);
    const IRect inner(20, 20, 30, 30);
    r.UpdateMaskBounds(&inner);
    EXPECT_EQ(r.GetCachedMaskBounds(), IRect(10, 10, 50, 50));
    EXPECT_EQ(r.GetFlags() & 0x18u, 0u);

    r.SetFlags(r.GetFlags() | 0x10);
    const IRect emptyFar(60, 60, 70, 70);
    r.UpdateMaskBounds(&emptyFar);
    EXPECT_EQ(r.GetCachedMaskBounds(), IRect(10, 10, 50, 50));
    EXPECT_EQ(r.GetFlags() & 0x18u, 0x10u) << "a disjoint empty area leaves bounds and flags";

    // The same area now holds mask values, so the update joins 10 to 50 with 60 to 70 into 10 to
    // 70 on both axes.
    mask->fillRect(IRect(60, 60, 70, 70), &v);
    r.UpdateMaskBounds(&emptyFar);
    EXPECT_EQ(r.GetCachedMaskBounds(), IRect(10, 10, 70, 70));
    // The transform takes its size from the mask channel, which is 100 wide, and not from the
    // bounds, which are 60 wide.
    const XFormUtils::XFormParams x = r.GetMaskXForm(false);
    EXPECT_EQ(x.sizeX, 100.0);
}

// The stored image is reduced to at most 256 on its longer side, keeping the proportions: 512 by
// 256 becomes 256 by 128. A request for 64 derives a second image, 64 by 32, that carries the key
// along and is kept beside the first; -1 returns the stored one.
TEST(Layers, Thumbnails)
{
    RasterLayer r;
    QImage big(512, 256, QImage::Format_ARGB32);
    big.fill(Qt::red);
    r.SetThumbnail(big, false, "key-1");
    QImage out;
    ASSERT_TRUE(r.GetThumbnail(out, false, -1));
    EXPECT_EQ(out.size(), QSize(256, 128));
    EXPECT_EQ(r.GetThumbnailKey(false), "key-1");
    ASSERT_TRUE(r.GetThumbnail(out, false, 64));
    EXPECT_EQ(out.size(), QSize(64, 32));
    EXPECT_EQ(out.text("Thumbnail"), "key-1");
    EXPECT_EQ(r.Thumbnails(false).size(), 2u);
    ASSERT_TRUE(r.GetThumbnail(out, false, 64));
    EXPECT_EQ(r.Thumbnails(false).size(), 2u) << "a size is made once";
    r.SetThumbnail(big, true, "mask");
    EXPECT_TRUE(r.Thumbnails(true).empty()) << "no mask, no mask thumbnail";
    EXPECT_FALSE(r.GetThumbnail(out, true, -1));
}

// Records the order of visits.
struct Trace : LayerVisitor
{
    Trace(bool groupsFirst, bool forward) : LayerVisitor(groupsFirst, forward) {}
    void VisitGroup(LayerGroup& g) override { order.push_back(int(g.GetId()) + 100); }
    void VisitLayer(Layer& l) override
    {
        order.push_back(int(l.GetId()));
        if (int(l.GetId()) == stopAt)
            stop = true;
    }
    void LeaveGroup(LayerGroup& g) override
    {
        // The base handling still runs, so recording the departure does not replace it.
        LayerVisitor::LeaveGroup(g);
        left.push_back(int(g.GetId()));
    }
    std::vector<int> order, left;
    // Matches none of the ids 0 to 5 in the test tree, so a walk runs to its end unless a test
    // sets it.
    int stopAt = -1;
};

// root(0) -> [1, group 5 -> [2, 3], 4]
LayerGroup::ptr_t tree()
{
    LayerGroup::ptr_t root(new LayerGroup());
    LayerGroup::ptr_t g(new LayerGroup());
    g->SetId(5);
    // Inserting without a sibling puts a layer at the top, so the ids go in from the bottom up: 3,
    // then 2, gives [2, 3]. The root below is filled the same way.
    for (uint32_t id : {3u, 2u}) {
        Layer::ptr_t l(rasterLayer("", 4, 4, int(id)));
        l->SetId(id);
        g->InsertChild(l, 0, 0);
    }
    for (uint32_t id : {4u, 1u}) {
        Layer::ptr_t l(rasterLayer("", 4, 4, int(id)));
        l->SetId(id);
        root->InsertChild(l, 0, 0);
    }
    // Place 2 means behind the named sibling, so the group lands between 1 and 4.
    root->InsertChild(Layer::ptr_t(g), 1, 2);
    return root;
}

// Covers lookup by id, copying on the way to an edit, and the orders of a walk. The search
// descends into nested groups but does not report the group it starts from, whereas removal looks
// at direct children.
TEST(Layers, GroupSearchEditPathAndWalk)
{
    LayerGroup::ptr_t root = tree();
    EXPECT_FALSE(root->FindLayer(0));
    EXPECT_EQ(root->FindLayer(3)->GetId(), 3u);
    EXPECT_FALSE(root->FindLayer(42));
    EXPECT_FALSE(root->RemoveChild(3)) << "a grandchild is not a child";

    // The copy starts out sharing its children with root. Root stays alive to the end of the test,
    // so the raw pointers taken from it below remain valid.
    LayerGroup::ptr_t copy(root->Clone());
    Layer* g0 = root->FindLayer(5).get();
    Layer* l3 = root->FindLayer(3).get();
    // The call replaces group 5 in the copy with a private one, so the returned slot belongs to
    // the copy alone. The layer in it is still shared, and a caller that wants to change it must
    // detach it through this reference.
    Layer::ptr_t& slot = copy->FindLayerForEdit(3);
    EXPECT_EQ(slot.get(), l3) << "the found layer itself is not detached";
    EXPECT_NE(copy->FindLayer(5).get(), g0) << "the group on the path is";
    EXPECT_EQ(root->FindLayer(5).get(), g0);
    // Layer 4 is not on the path to layer 3, so both trees go on sharing it.
    EXPECT_EQ(copy->FindLayer(4).get(), root->FindLayer(4).get());

    // The first argument decides whether a group comes before or after its children, the second
    // whether children run top to bottom. Walking backwards still visits the group first: 105
    // comes before 3 and 2.
    Trace pre(true, true), post(false, true), back(true, false);
    root->Accept(pre);
    root->Accept(post);
    root->Accept(back);
    EXPECT_EQ(pre.order, (std::vector<int>{100, 1, 105, 2, 3, 4}));
    EXPECT_EQ(post.order, (std::vector<int>{1, 2, 3, 105, 4, 100}));
    EXPECT_EQ(back.order, (std::vector<int>{100, 4, 105, 3, 2, 1}));
    Trace stopping(true, true);
    // Stopping inside the nested group must skip 3 and also 4 in the root, while the departures
    // still run from the inner group outwards, 5 and then 0.
    stopping.stopAt = 2;
    root->Accept(stopping);
    EXPECT_EQ(stopping.order, (std::vector<int>{100, 1, 105, 2}));
    EXPECT_EQ(stopping.left, (std::vector<int>{5, 0})) << "every entered group is left";

    LayerGroup g;
    Layer::ptr_t a(rasterLayer("", 4, 4, 1)), b(rasterLayer("", 4, 4, 2)), c(rasterLayer("", 4, 4, 3));
    a->SetId(1), b->SetId(2), c->SetId(3);
    g.InsertChild(a, 0, 0);
    EXPECT_EQ(g.InsertChild(b, 1, 2), 1) << "after the last child appends";
    EXPECT_EQ(g.InsertChild(c, 77, 2), 0) << "an unknown sibling inserts at the top";
}

// A group is displayed when its own flag is set and at least one child is displayed. Hiding both
// children hides it, showing one brings it back, and its own flag overrides a visible child.
TEST(Layers, GroupVisibilityNeedsADisplayedChild)
{
    LayerGroup::ptr_t root = tree();
    auto& g = static_cast<LayerGroup&>(*root->FindLayer(5));
    // Without channels a layer does not count as displayed, so they are set first to make the
    // children the deciding factor.
    g.SetChannels(0x201C);
    for (const Layer::ptr_t& c : g.children())
        c->SetVisible(false);
    EXPECT_FALSE(g.IsDisplayed());
    g.children().front()->SetVisible(true);
    EXPECT_TRUE(g.IsDisplayed());
    g.SetVisible(false);
    EXPECT_FALSE(g.IsDisplayed());
}

// Applying a mask multiplies it into the alpha. Since planes are shared between copies of a layer,
// the result has to go into a new plane and leave other holders of the old one unaffected.
TEST(Layers, ApplyMaskBakesIntoAPrivatePlane)
{
    RasterLayer::ptr_t r = rasterLayer("r", 130, 70, 3);
    r->SetPosition(10, 5);
    DataChannel::ptr_t mask(new DataChannel(ISize(130, 70), ChannelU8));
    const uint8_t half = 128;
    mask->fillRect(IRect(0, 0, 130, 70), &half);
    r->SetMask(mask);
    r->SetMaskPosition(20, 5);  // 10 pixels right of the layer
    const PixelPlane::ptr_t snapshot = r->GetPlane();  // what an undo step would hold
    // The bytes are copied out as well, because a pointer comparison alone would not notice the
    // old plane being written to.
    const std::vector<uint8_t> before = channelBytes(*snapshot->channel(ChannelIds::Alpha));
    r->ApplyMask();
    EXPECT_NE(r->GetPlane(), snapshot);
    EXPECT_EQ(channelBytes(*snapshot->channel(ChannelIds::Alpha)), before);
    const std::vector<uint8_t> after = channelBytes(*r->GetPlane()->channel(ChannelIds::Alpha));
    // The layer covers document columns 10 to 139 and the mask 20 to 149, so layer columns 0 to 9
    // lie outside the mask. Both start at row 5, so the rows match.
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 130; ++x) {
            const size_t i = size_t(y) * 130 + size_t(x);
            // Where the mask covers the layer pixel the alpha is halved (255·128/255 = 128); where
            // the mask does not reach, it stays.
            if (x >= 10) {
                ASSERT_EQ(after[i], 128) << x << "," << y;
            } else {
                ASSERT_EQ(after[i], 255) << x << "," << y;
            }
        }
    EXPECT_TRUE(r->GetMask()) << "the mask stays attached";
}

} // namespace
