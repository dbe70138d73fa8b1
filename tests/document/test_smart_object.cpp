// Smart objects: defaults, the rasterising switch, filters on and off, the linked file's state,
// showing the rendered result, mask ids of smart filters, and the placement transforms (moved
// content against the fixture's pixels, angles composed); copies arriving in a workspace and the
// linked-object flag.

#include "document_test_support.h"

#include "document/core/BufferMgr.h"
#include "document/layers/SmartObjectLayer.h"
#include "document/workspace/LayerCommands.h"
#include "storage/ChannelId.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

using namespace DocTest;
using namespace Orvex::DataStorage;

namespace {

// Builds smart objects in memory and checks their state, placement and pixels. This helper feeds
// nearly every test a pattern plane as content and as a source at (0, 0) with bounds over the
// whole box. The content is stored first because SetSource is given it back through GetContent.
// Tests then set the placement fields, clone the object and call Transform or Translate on it,
// reading the result from the source plane, the layer plane and their positions. Turned objects go
// through expectTurnedExactly, which compares each output pixel with the content pixel under its
// centre.
SmartObjectLayer::ptr_t smartObject(int w, int h, int seed)
{
    SmartObjectLayer::ptr_t s(new SmartObjectLayer());
    s->SetContent(patternPlane(w, h, seed));
    s->SetSource(s->GetContent(), DPoint(0, 0), IRect(0, 0, w, h));
    s->SetChannels(0x201C);
    s->ResetToSource();
    return s;
}

TEST(SmartObject, DefaultsAndSwitches)
{
    SmartObjectLayer s;
    EXPECT_EQ(s.GetLayerType(), Layer::TypeSmartObject);
    EXPECT_EQ(s.objectName(), "SmartObjectLayer");
    EXPECT_EQ(s.GetXForm().sizeX, 0.0) << "no content, identity placement";
    EXPECT_TRUE(s.GetXForm().matrix.isIdentity());
    EXPECT_FALSE(s.HasActiveFilters());

    // A quarter turn swaps the sides, so the 40 x 30 box maps to a width of 30. While rasterising
    // is on, the layer reports the raster type and the width is 40 again, although angle still
    // holds 90.
    SmartObjectLayer::ptr_t c = smartObject(40, 30, 1);
    c->originX = 5;
    c->angle = 90;
    EXPECT_NEAR(c->GetXForm().MapRect(DRect(0, 0, 40, 30)).width(), 30, 1e-9) << "turned by the placement";
    c->SetRasterising(true);
    EXPECT_EQ(c->GetLayerType(), Layer::TypeRaster);
    EXPECT_NEAR(c->GetXForm().MapRect(DRect(0, 0, 40, 30)).width(), 40, 1e-9) << "the plain raster placement";
    c->SetRasterising(false);

    // A filter counts as active when at least one entry is enabled, so two disabled ones give
    // false and enabling the second gives true. SetFiltersOff then overrides the entries without
    // changing their disabled fields.
    c->FiltersForEdit().resize(2);
    for (auto& f : c->FiltersForEdit())
        f.disabled = 1;
    EXPECT_FALSE(c->HasActiveFilters());
    c->FiltersForEdit()[1].disabled = 0;
    EXPECT_TRUE(c->HasActiveFilters());
    c->SetFiltersOff(true);
    EXPECT_FALSE(c->HasActiveFilters());

    // Clearing the flags first lets the equality check prove that MarkRenderNeeded sets the stale
    // thumbnail bit and no other layer flag. The need to render is kept in the separate smart
    // flags.
    c->SetFlags(0);
    c->MarkRenderNeeded();
    EXPECT_EQ(c->GetFlags(), Layer::FlagThumbnailStale);
    EXPECT_TRUE(c->GetSmartFlags() & SmartObjectLayer::RenderNeeded);

    // The two initialisers run in order, so the ids must be consecutive. The check is relative
    // because other code in the process may already have drawn ids.
    const int a = SmartObjectLayer::NextSmartFilterId(), b = SmartObjectLayer::NextSmartFilterId();
    EXPECT_EQ(b, a + 1);
}

// The link state is 0 for an embedded object or an unchanged file, 2 for a file that differs from
// the recorded size or time, and 1 for a file that is gone.
TEST(SmartObject, LinkedFileState)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("linked.png");
    {
        // The inner scope closes the file, so its five bytes are on disk before the size and the
        // modification time are read below.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("12345");
    }
    SmartObjectLayer s;
    EXPECT_EQ(s.GetLinkState(), 0) << "embedded";
    s.linkPath = path;
    s.linkSize = QFileInfo(path).size();
    s.linkTime = QFileInfo(path).lastModified();
    EXPECT_EQ(s.GetLinkState(), 0);
    s.linkTime = s.linkTime.addSecs(-10);  // same size, another time
    EXPECT_EQ(s.GetLinkState(), 2);
    QFile::remove(path);
    EXPECT_EQ(s.GetLinkState(), 1);
}

TEST(SmartObject, RenderedResultShownWithItsBounds)
{
    SmartObjectLayer::ptr_t s = smartObject(70, 70, 2);
    s->originX = 3;
    s->originY = 4;
    // With no rendered plane, UseRenderedPlane must leave the layer without a plane and with empty
    // bounds, rather than go on showing the plane the helper set up.
    s->SetRenderedPlane(PixelPlane::ptr_t());
    s->UseRenderedPlane();
    EXPECT_FALSE(s->GetPlane());
    EXPECT_TRUE(s->GetCachedBounds().isEmpty());

    PixelPlane::ptr_t rendered(new PixelPlane(0x201C, ChannelU8, ISize(100, 80)));
    const uint8_t on = 255;
    // Only a 20 x 5 part of the alpha channel is opaque. The expected bounds are that part in
    // plane coordinates, not the 100 x 80 plane and not shifted by the origin (3, 4), which goes
    // into the layer position instead.
    rendered->channelRW(ChannelIds::Alpha)->fillRect(IRect(10, 20, 30, 25), &on);
    s->SetRenderedPlane(rendered);
    s->SetRenderedBoundsStale(true);
    s->UseRenderedPlane();
    EXPECT_EQ(s->GetPlane(), rendered);
    EXPECT_EQ(s->GetPosition(), DPoint(3, 4));
    EXPECT_EQ(s->GetCachedBounds(), IRect(10, 20, 30, 25));
}

// A mask id holds the layer id in the low 24 bits and a number from 1 up in the top byte. Layer 7
// without filters therefore gets 0x1000007. With 1 and 3 taken, the next id fills the gap with 2
// instead of going on to 4.
TEST(SmartObject, MaskIdsOfSmartFilters)
{
    SmartObjectLayer s;
    s.SetId(7);
    EXPECT_EQ(DocumentData::NextSmartFilterId(s), 0x1000007u);
    for (uint32_t top : {1u, 3u}) {
        SmartObjectLayer::sSmartFilter f;
        f.mask = Selection::ptr_t(new Selection());
        f.mask->SetId((top << 24) | 7u);
        s.FiltersForEdit().push_back(f);
    }
    SmartObjectLayer::sSmartFilter other;  // a mask of another layer does not count
    other.mask = Selection::ptr_t(new Selection());
    other.mask->SetId((2u << 24) | 9u);
    s.FiltersForEdit().push_back(other);
    EXPECT_EQ(DocumentData::NextSmartFilterId(s), 0x2000007u);
}

TEST(SmartObject, TranslateMovesLayerSourceAndMasks)
{
    SmartObjectLayer::ptr_t s = smartObject(20, 20, 3);
    SmartObjectLayer::sSmartFilter f;
    f.mask = Selection::ptr_t(new Selection());
    s->FiltersForEdit().push_back(f);
    // The local filter f still holds a reference to this mask, which makes it shared and keeps the
    // raw pointer valid for the checks after the move.
    const Selection* shared = f.mask.get();
    s->SetFlags(0);
    s->Translate(DPoint(0, 0), ISize(100, 100), nullptr);
    EXPECT_EQ(s->GetFlags(), 0u) << "a move by nothing changes nothing";
    // The fractional offset must arrive unrounded in the layer position, the source position, the
    // origin and the filter's mask. A move that updated just some of them would pull the mask away
    // from the pixels.
    s->Translate(DPoint(2.5, -1), ISize(100, 100), nullptr);
    EXPECT_EQ(s->GetPosition(), DPoint(2.5, -1));
    EXPECT_EQ(s->GetSourcePosition(), DPoint(2.5, -1));
    EXPECT_EQ(s->originX, 2.5);
    EXPECT_NE(s->Filters()[0].mask.get(), shared) << "the shared mask was copied before the move";
    EXPECT_EQ(s->Filters()[0].mask->GetPosition(), DPoint(2.5, -1));
    EXPECT_EQ(shared->GetPosition(), DPoint(0, 0));
    EXPECT_TRUE(s->GetFlags() & Layer::FlagThumbnailStale);
}

TEST(SmartObject, TransformComposesThePlacementAndResamplesTheContent)
{
    SmartObjectLayer::ptr_t source = smartObject(40, 30, 5);
    source->angle = 15;
    source->originX = source->originY = 0;
    {
        SmartObjectLayer::ptr_t target(source->Clone());
        // The transform starts from the source's own placement and has its angle replaced by 30.
        // Transform adds that to the stored 15 and gives 45. Update follows the edit so that the
        // values derived from the angle are current when Transform reads them.
        XFormUtils::XFormParams t = source->GetXForm();
        t.angle = 30;
        t.Update();
        target->Transform(*source, t, ISize(200, 200), nullptr, 0, nullptr);
        EXPECT_FLOAT_EQ(target->angle, 45.0f);
        EXPECT_EQ(target->scaleX, 1.0);
        EXPECT_EQ(target->shearY, 0.0);
        EXPECT_EQ(target->GetContent(), source->GetContent()) << "the content itself is never resampled";
    }
    // An unrotated object moved by whole pixels: its pixels land exactly there.
    SmartObjectLayer::ptr_t flat = smartObject(40, 30, 5);
    SmartObjectLayer::ptr_t moved(flat->Clone());
    XFormUtils::XFormParams t = flat->GetXForm();
    // Moving the pivot by (70, 3) moves the whole box by that much. As the offset is whole and
    // nothing is turned, the red bytes must equal the content's exactly, and the plane must stay
    // 40 x 30 without a border from resampling.
    t.pivotX += 70;
    t.pivotY += 3;
    t.Update();
    moved->Transform(*flat, t, ISize(200, 200), nullptr, 0x1, nullptr);
    EXPECT_EQ(moved->GetSourcePosition(), DPoint(70, 3));
    EXPECT_EQ(moved->GetPosition(), DPoint(70, 3));
    EXPECT_EQ(moved->originX, 70);
    ASSERT_TRUE(moved->GetPlane());
    EXPECT_EQ(moved->GetPlane()->size(), ISize(40, 30));
    EXPECT_EQ(channelBytes(*moved->GetPlane()->channel(ChannelIds::Red)),
              channelBytes(*flat->GetContent()->channel(ChannelIds::Red)));
    EXPECT_EQ(moved->GetCachedBounds(), IRect(0, 0, 40, 30));
}

namespace {

// The placement's corners of a w × h box: whole pixels up to the rounding error of the turn.
IRect turnedBox(const XFormUtils::XFormParams& t, int w, int h, const Turn& turn)
{
    // A quarter turn swaps the sides. A 40 x 30 box at (0, 0) turned by 90 degrees about its
    // centre (20, 15) becomes 30 x 40 with its corner at (5, -5).
    const int W = turn.quarter() ? h : w, H = turn.quarter() ? w : h;
    double left = 1e300, top = 1e300;
    for (const DPoint& c : {DPoint(0, 0), DPoint(w, 0), DPoint(0, h), DPoint(w, h)}) {
        const DPoint q = t.matrix.map(c);
        left = std::min(left, q.x);
        top = std::min(top, q.y);
    }
    // Only the left and top edges are taken from the mapped corners, and they must be whole to
    // within 1e-9 before rounding. Right and bottom come from the known sides, so a rounding error
    // cannot widen the expected box.
    EXPECT_NEAR(left, std::round(left), 1e-9);
    EXPECT_NEAR(top, std::round(top), 1e-9);
    const int L = int(std::round(left)), T = int(std::round(top));
    return IRect(L, T, L + W, T + H);
}

// A smart object of w × h at `at`, turned, composed with its placement or placed directly.
void expectTurnedExactly(int w, int h, const IPoint& at, const Turn& turn, int direct, uint32_t mode)
{
    const int seed = 9;
    SmartObjectLayer::ptr_t source = smartObject(w, h, seed);
    source->originX = at.x;
    source->originY = at.y;
    const XFormUtils::XFormParams t = turn.applied(source->GetXForm());
    SmartObjectLayer::ptr_t target(source->Clone());
    BufferMgr buffers;
    // The option is stored in the buffer manager before Transform gets it, so one call covers the
    // composed path with 0 and the direct path with 1.
    GetOptionBlock(buffers.Options(), QStringLiteral("DirectXForm"), 1, true)[0] = direct;
    target->Transform(*source, t, ISize(500, 500), &buffers, mode, nullptr);

    const IRect box = turnedBox(t, w, h, turn);
    const DPoint corner(box.left, box.top);
    EXPECT_EQ(target->GetSourcePosition(), corner);
    EXPECT_EQ(target->GetPosition(), corner);
    EXPECT_EQ(DPoint(target->originX, target->originY), corner);
    // bounds from the transparency, in the plane: all of it
    EXPECT_EQ(target->GetSourceBounds(), IRect(0, 0, box.width(), box.height()));
    ASSERT_TRUE(target->GetSourcePlane());
    const PixelPlane& out = *target->GetSourcePlane();
    ASSERT_EQ(out.size(), ISize(box.width(), box.height()));
    const std::vector<uint8_t> red = channelBytes(*out.channel(ChannelIds::Red));
    const std::vector<uint8_t> alpha = channelBytes(*out.channel(ChannelIds::Alpha));
    // Mismatches are counted and checked once, so a broken transform gives one failure for each
    // combination instead of one for each pixel.
    int wrong = 0;
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            // The output pixel's centre is mapped back and floored. The half pixel keeps the point
            // away from pixel edges, where a tiny rounding error would choose the neighbour. The
            // expected red wraps as a byte: content pixel (63, 63) with seed 9 gives 9 + 63 + 189
            // = 261, stored as 5.
            const DPoint q = t.MapInverse(DPoint(box.left + x + 0.5, box.top + y + 0.5));
            const int sx = int(std::floor(q.x)), sy = int(std::floor(q.y));
            const size_t i = size_t(y) * size_t(out.width()) + size_t(x);
            wrong += alpha[i] != 255 || red[i] != uint8_t(seed + sx + 3 * sy);
        }
    EXPECT_EQ(wrong, 0);
}

} // namespace

// Quarter and half turns and mirrors about the box centre at odd and tile-edge positions, composed
// with the placement or placed directly: the source plane is exactly the turned box (no extra
// clear row or column from a rounding error of the turn) and every pixel is the content pixel
// under its centre.
TEST(SmartObject, TurnsAndMirrorsGiveExactlyTheTurnedBox)
{
    const Turn turns[] = {{90, 1, 1}, {180, 1, 1}, {270, 1, 1}, {-90, 1, 1}, {-180, 1, 1},
                          {0, -1, 1}, {0, 1, -1}, {90, -1, 1}, {180, 1, -1}};
    const IPoint positions[] = {IPoint(0, 0), IPoint(11, 7), IPoint(-70, -129), IPoint(63, 64), IPoint(128, -64),
                                IPoint(37, -3), IPoint(-1, 65)};
    for (const ISize& size : {ISize(40, 30), ISize(41, 29), ISize(1, 9), ISize(64, 64)})
        for (const Turn& turn : turns) {
            // A quarter turn of a box such as 41 x 30 about its centre (20.5, 15) would put the
            // left edge at 5.5. Such a result has no exact pixel counterpart, so it is left out of
            // this comparison.
            if (turn.onHalfPixels(size.width, size.height))
                continue;
            for (const IPoint& at : positions)
                for (int direct : {0, 1})
                    for (uint32_t mode : {0x1u, 0x0u}) {
                        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << " at " << at.x << ","
                                                        << at.y << " " << turn << " mode " << mode
                                                        << (direct ? " direct" : ""));
                        expectTurnedExactly(size.width, size.height, at, turn, direct, mode);
                    }
        }
}

TEST(SmartObject, CopiesIntoAWorkspaceFollowTheLinkRules)
{
    ensureApp();
    WorkSpace::ptr_t ws(new WorkSpace(3, 0));
    install(*ws, makeDocument(64, 64, 1));
    EXPECT_FALSE(ws->HasLinkedSmartObjects());

    DocumentData::ptr_t other = makeDocument(64, 64, 0);
    SmartObjectLayer::ptr_t embedded = smartObject(10, 10, 1);
    // This object has both a path and an embedded source. The embedded source decides: the copy
    // loses its path on insertion, and the workspace still reports no linked objects.
    embedded->linkPath = "/nowhere/a.png";
    embedded->embeddedSource = "embedded";
    embedded->SetId(1);
    SmartObjectLayer::ptr_t linked = smartObject(10, 10, 2);
    linked->linkPath = "/nowhere/b.png";
    linked->SetId(2);
    for (Layer::ptr_t l : {Layer::ptr_t(embedded), Layer::ptr_t(linked)})
        other->AddLayer(l, 0, 0, 0);

    ActiveLayers record;
    record.layerIds = {1};
    std::vector<WorkSpace::sLayerIdMap> map;
    ws->BeginTransaction("Paste", "", TransactionSingleCommand);
    ws->InsertLayers(other, record, DPoint(0, 0), map, 1);
    ws->CommitTransaction();
    ASSERT_EQ(map.size(), 1u);
    // The inserted layer is looked up by the new id from the map, because the id 1 it had in the
    // other document need not be its id here.
    auto* copy = qobject_cast<SmartObjectLayer*>(ws->GetDocument()->FindLayer(map[0].newId).get());
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->linkPath.isEmpty()) << "an embedded copy no longer follows the file";
    EXPECT_FALSE(ws->HasLinkedSmartObjects());

    record.layerIds = {2};
    ws->BeginTransaction("Paste", "", TransactionSingleCommand);
    ws->InsertLayers(other, record, DPoint(0, 0), map, 1);
    ws->CommitTransaction();
    EXPECT_TRUE(ws->HasLinkedSmartObjects());
}

// Each expected word is built from separate bits, so a failure shows which group changed. The
// embedded object gives 0x37E, the linked one with its file missing loses 0x4, 0x20 and 0x240, and
// an ordinary layer keeps just 0x2 and 0x100.
TEST(SmartObject, CommandStateWord)
{
    DocumentData::ptr_t doc = makeDocument(64, 64, 1);
    SmartObjectLayer::ptr_t e = smartObject(10, 10, 1);
    e->embeddedSource = "embedded";
    e->SetId(2);
    SmartObjectLayer::ptr_t l = smartObject(10, 10, 2);
    l->linkPath = "/nowhere/missing.png";
    l->SetId(3);
    for (Layer::ptr_t x : {Layer::ptr_t(e), Layer::ptr_t(l)})
        doc->AddLayer(x, 0, 0, 0);
    ActiveLayers sel;
    EXPECT_EQ(GetSmartObjectCommandState(*doc, sel), 0u);
    sel.layerIds = {2};
    EXPECT_EQ(GetSmartObjectCommandState(*doc, sel), 0x2u | 0x4u | 0x18u | 0x20u | 0x240u | 0x100u);
    sel.layerIds = {3};  // the linked one, its file missing
    EXPECT_EQ(GetSmartObjectCommandState(*doc, sel), 0x2u | 0x18u | 0x100u);
    sel.layerIds = {1};
    EXPECT_EQ(GetSmartObjectCommandState(*doc, sel), 0x2u | 0x100u);
    // Locking the embedded object removes 0x2, 0x18 and 0x240 from its earlier word and leaves
    // 0x124.
    doc->FindLayer(2)->SetLocks(Layer::LockAll);
    sel.layerIds = {2};
    EXPECT_EQ(GetSmartObjectCommandState(*doc, sel), 0x4u | 0x20u | 0x100u) << "a locked one offers no edits";
}

} // namespace
