// Cropping a whole document: a plain crop moves layers, masks, selections and guides by the
// crop's offset (pixels checked against the fixture's formula), a rotated frame gives the rounded
// side lengths and resamples, a degenerate frame fails, the progress ends at its counted total,
// smart objects, shapes and text follow the crop, and the visitor picks the layers to crop.

#include "document_test_support.h"

#include "document/layers/AdjustLayer.h"
#include "document/layers/DocPath.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/ShapesLayer.h"
#include "document/layers/SmartObjectLayer.h"
#include "document/layers/TextLayer.h"
#include "document/workspace/DocumentCrop.h"
#include "foundation/ProgressData.h"
#include "storage/ChannelId.h"

#include <gtest/gtest.h>

#include <QFontDatabase>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <sstream>
#include <utility>

using namespace DocTest;
using namespace Orvex::DataStorage;

namespace {

class Crop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureApp();
        ws = WorkSpace::ptr_t(new WorkSpace(3, 0));
        install(*ws, makeDocument(130, 90, 1));
    }
    // Inside an open transaction: a document path of the shape (id 1) and the same shape as layer
    // 1's vector mask; gives the layer, taken for change.
    Layer* addPathAndVectorMask(const std::vector<DPoint>& shape)
    {
        DocumentData::ptr_t& holder = ws->EditDocument();
        DocPath::ptr_t path = polygonPath(shape);
        path->SetId(1);
        holder->AddPath(path, 0, 0, false);
        Layer* layer = Layer::ptr_t::Detach(ws->EditLayer(holder, 1, 0));
        layer->SetVectorMask(polygonPath(shape));
        return layer;
    }
    // A fresh document of one raster layer with this layer added on top as one step; its id.
    uint32_t freshDocumentWith(Layer::ptr_t layer)
    {
        install(*ws, makeDocument(130, 90, 1));
        ws->BeginTransaction("Add", "", TransactionSingleCommand);
        const uint32_t id = ws->EditDocument()->AddLayer(layer, 0, 0, 0);
        ws->CommitTransaction();
        return id;
    }
    WorkSpace::ptr_t ws;
};

TEST_F(Crop, PlainCropMovesEverythingByTheOffset)
{
    ws->BeginTransaction("Guides", "", 5);
    ws->StoreGuides({{50, 60, 90}});
    DocumentData::ptr_t& holder = ws->EditDocument();
    Selection::ptr_t s(new Selection());
    s->SetMask(DataChannel::ptr_t(new DataChannel(ISize(40, 40), ChannelU8)));
    const uint8_t on = 255;
    s->GetMask()->fillRect(IRect(0, 0, 40, 40), &on);
    s->SetPosition(30, 30);
    const int32_t sid = int32_t(holder->AddSelection(s, 0, 0));
    ws->CommitTransaction();

    const std::vector<uint8_t> before = channelBytes(
        *qobject_cast<RasterLayer*>(ws->GetDocument()->FindLayer(1).get())->GetPlane()->channel(ChannelIds::Red));
    ws->BeginTransaction("Crop", "", TransactionSingleCommand);
    const unsigned word = CropDocument(nullptr, *ws, IRect(10, 20, 110, 70), XFormUtils::XFormParams(), true);
    ws->CommitTransaction();
    EXPECT_EQ(word, 0x11u | 0x40u | 0x200u | 0x2000000u);
    const DocumentData& d = *ws->GetDocument();
    EXPECT_EQ(d.GetSize(), ISize(100, 50));
    Selection& moved = *d.FindSelection(sid, false);
    EXPECT_EQ(moved.GetPosition().x + moved.GetBounds().left, 20) << "the mask refitted around its content";
    EXPECT_EQ(moved.GetPosition().y + moved.GetBounds().top, 10);
    std::vector<sGuide> guides;
    ws->LoadGuides(guides);
    EXPECT_EQ(guides, (std::vector<sGuide>{{40, 40, 90}}));

    auto* layer = qobject_cast<RasterLayer*>(d.FindLayer(1).get());
    const PixelPlane& p = *layer->GetPlane();
    const std::vector<uint8_t> red = channelBytes(*p.channel(ChannelIds::Red));
    const IPoint at = layer->GetPixelOffset();
    int wrong = 0;
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x) {
            const int px = x - at.x, py = y - at.y;
            ASSERT_TRUE(px >= 0 && py >= 0 && px < p.width() && py < p.height());
            wrong += red[size_t(py) * size_t(p.width()) + size_t(px)] != before[size_t(y + 20) * 130 + size_t(x + 10)];
        }
    EXPECT_EQ(wrong, 0);
    const int steps = int(ws->GetUndoTree().Current().root->steps.size());
    ws->Undo();
    EXPECT_EQ(ws->GetDocument()->GetSize(), ISize(130, 90)) << steps;
}

// "Delete Cropped Area" cuts a selection reaching past the new canvas to it, as it does the
// layers; "Hide Cropped Area" keeps the part outside.
TEST_F(Crop, DeletingTheCroppedAreaCutsSelectionsToTheCanvas)
{
    for (const bool hide : {false, true}) {
        install(*ws, makeDocument(130, 90, 1));
        ws->BeginTransaction("Selection", "", TransactionSingleCommand);
        Selection::ptr_t s(new Selection());
        s->SetMask(DataChannel::ptr_t(new DataChannel(ISize(40, 40), ChannelU8)));
        const uint8_t on = 255;
        s->GetMask()->fillRect(IRect(0, 0, 40, 40), &on);
        s->SetPosition(90, 40); // 20 columns past the crop's right edge, 10 rows past its bottom
        const int32_t sid = int32_t(ws->EditDocument()->AddSelection(s, 0, 0));
        ws->CommitTransaction();

        ws->BeginTransaction("Crop", "", TransactionSingleCommand);
        ASSERT_NE(CropDocument(nullptr, *ws, IRect(10, 20, 110, 70), XFormUtils::XFormParams(), hide), 0u);
        ws->CommitTransaction();
        Selection& cut = *ws->GetDocument()->FindSelection(sid, false);
        const std::vector<uint8_t> mask = channelBytes(*cut.GetMask());
        int marked = 0, outside = 0;
        const IPoint at = cut.GetPixelOffset();
        for (int y = 0; y < cut.GetMask()->height(); ++y)
            for (int x = 0; x < cut.GetMask()->width(); ++x)
                if (mask[size_t(y) * size_t(cut.GetMask()->width()) + size_t(x)]) {
                    ++marked;
                    const int dx = x + at.x, dy = y + at.y;
                    outside += dx < 0 || dy < 0 || dx >= 100 || dy >= 50;
                }
        EXPECT_EQ(marked, hide ? 40 * 40 : 20 * 30) << "hide " << hide;
        EXPECT_EQ(outside, hide ? 40 * 40 - 20 * 30 : 0) << "hide " << hide;
        EXPECT_EQ(cut.GetFlags() & Selection::FlagLive, 0u);
    }
}

TEST_F(Crop, RotatedFrameTakesTheSideLengthsAndDegenerateFramesFail)
{
    XFormUtils::XFormParams f;
    f.SetBox(DPoint(0, 0), DPoint(130, 90));
    f.angle = 30;
    f.Update();
    ws->BeginTransaction("Crop", "", TransactionSingleCommand);
    const unsigned word = CropDocument(nullptr, *ws, IRect(20, 20, 80, 60), f, true);
    ws->CommitTransaction();
    ASSERT_NE(word, 0u);
    // A rotation keeps lengths: the rectangle's own sides.
    EXPECT_EQ(ws->GetDocument()->GetSize(), ISize(60, 40));

    XFormUtils::XFormParams flat;
    flat.SetBox(DPoint(0, 0), DPoint(130, 90));
    flat.scaleY = 0.001;
    flat.Update();
    ws->BeginTransaction("Crop", "", TransactionSingleCommand);
    EXPECT_EQ(CropDocument(nullptr, *ws, IRect(0, 0, 100, 100), flat, true), 0u) << "a side under half a pixel";
    EXPECT_EQ(CropDocument(nullptr, *ws, IRect(), XFormUtils::XFormParams(), true), 0u);
    ws->EndTransaction(Changes::EndedWithoutStep);
}

// Frames whose mapped sides have no int length (past 2^31, or undefined through NaN) fail like
// a degenerate frame, in both the plain-frame and the perspective forms, and the document keeps
// its size.
TEST_F(Crop, FramesWithoutARepresentableSizeFail)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* name;
        double scaleX, scaleY, perspectiveX;
    };
    const Case cases[] = {
        {"wide 1e12", 1e12, 1, 0},
        {"tall 1e10", 1, 1e10, 0},
        {"just past the int range", 2147483648.0 / 60, 1, 0},
        {"scale NaN", nan, 1, 0},
        {"perspective, wide 1e12", 1e12, 1, 1e-4},
        {"perspective, scale NaN", 1, nan, 1e-4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XFormUtils::XFormParams f;
        f.SetBox(DPoint(0, 0), DPoint(130, 90));
        f.scaleX = c.scaleX;
        f.scaleY = c.scaleY;
        f.perspectiveX = c.perspectiveX;
        f.Update();
        ws->BeginTransaction("Crop", "", TransactionSingleCommand);
        EXPECT_EQ(CropDocument(nullptr, *ws, IRect(20, 20, 80, 60), f, true), 0u);
        ws->EndTransaction(Changes::EndedWithoutStep);
        EXPECT_EQ(ws->GetDocument()->GetSize(), ISize(130, 90));
    }
}

// A smart object holding a w x h fixture plane of the seed, placed at `at`.
Layer::ptr_t smartObject(int w, int h, int seed, const DPoint& at)
{
    SmartObjectLayer::ptr_t so(new SmartObjectLayer());
    so->SetContent(patternPlane(w, h, seed));
    so->SetSource(so->GetContent(), DPoint(0, 0), IRect(0, 0, w, h));
    so->SetChannels(0x201C);
    so->ResetToSource();
    so->originX = at.x;
    so->originY = at.y;
    return Layer::ptr_t(so);
}

// A 40 x 30 smart object at (35, 22).
Layer::ptr_t placedSmartObject()
{
    return smartObject(40, 30, 3, DPoint(35, 22));
}

// Samples of a plane or mask placed at `at` on a canvas of `size` whose pixel (u, v) shows the
// document point frame(u, v); each must be the vertical ramp y + base of the document there
// (bicubic keeps a ramp a ramp). Counts the canvas pixels checked and those wrong or missing.
struct RampCheck
{
    int checked = 0, wrong = 0;
    void run(const std::vector<uint8_t>& v, const ISize& plane, const IPoint& at, const ISize& size,
             const std::function<DPoint(int, int)>& frame, double base)
    {
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x) {
                const DPoint d = frame(x, y);
                if (d.x < 3 || d.y < 3 || d.x > 127 || d.y > 87)
                    continue;
                const int px = x - at.x, py = y - at.y;
                const bool inside = px >= 0 && py >= 0 && px < plane.width && py < plane.height;
                const double got = inside ? v[size_t(py) * size_t(plane.width) + size_t(px)] : -1000;
                ++checked;
                wrong += std::fabs(got - (base + d.y - 0.5)) > 1.0;
            }
    }
};

// A frame in perspective shows on the new canvas what lies inside it: the canvas rectangle maps
// onto the frame's four corners, so canvas pixel (u, v) takes the document point F(A(u, v)), with
// A the scaling of the canvas onto the crop rectangle (a homography is fixed by four corners).
// The layer's green ramp (7 seed + y), its mask and a selection (both y + 1), and a smart object
// of the document's size (green y) are read there, and
// the vertices of a document path and of the layer's vector mask, and the corners of a smart
// object's placement, must land on the canvas points that F(A(.)) carries back onto them.
// Perspectives of 1e-5 must also agree with the frame without one, and everything must show even
// where it reaches past the frame's vanishing line (whose far side maps to nowhere on the canvas).
TEST_F(Crop, PerspectiveFramesShowWhatLiesInsideThem)
{
    struct Case
    {
        const char* name;
        double px, py;
    };
    const Case cases[] = {
        {"none (1e-7)", 1e-7, 0}, {"x 1e-5", 1e-5, 0},   {"y 1e-5", 0, 1e-5},
        {"x 3e-3", 3e-3, 0},      {"y -3e-3", 0, -3e-3}, {"x and y 2e-3", 2e-3, 2e-3},
        // Strong enough that the frame's vanishing line crosses the layer.
        {"x 2e-2", 2e-2, 0},      {"y 3e-2", 0, 3e-2},   {"x -3e-2", -3e-2, 0},
    };
    const IRect cut(20, 20, 80, 60);
    DataChannel::ptr_t ramp(new DataChannel(ISize(130, 90), ChannelU8));
    for (int y = 0; y < 90; ++y) {
        const uint8_t v = uint8_t(y + 1);
        ramp->fillRect(IRect(0, y, 130, y + 1), &v);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        install(*ws, makeDocument(130, 90, 1));
        ws->BeginTransaction("Masks", "", TransactionSingleCommand);
        DocumentData& doc = *ws->EditDocument();
        doc.FindLayer(1)->SetMask(ramp);
        Selection::ptr_t chosen(new Selection());
        chosen->SetMask(ramp);
        const int32_t selection = int32_t(doc.AddSelection(chosen, 0, 0));
        const std::vector<DPoint> shape{{30, 25}, {70, 25}, {70, 55}, {30, 55}};
        addPathAndVectorMask(shape);
        Layer::ptr_t smart = placedSmartObject(), whole = smartObject(130, 90, 0, DPoint(0, 0));
        const uint32_t placed = ws->EditDocument()->AddLayer(smart, 0, 0, 0);
        const uint32_t covering = ws->EditDocument()->AddLayer(whole, 0, 0, 0);
        const XFormUtils::XFormParams placedBefore = ws->GetDocument()->FindLayer(placed)->GetXForm();
        ws->CommitTransaction();
        const int green0 = channelBytes(*qobject_cast<RasterLayer*>(ws->GetDocument()->FindLayer(1).get())
                                             ->GetPlane()
                                             ->channel(ChannelIds::Green))[0];
        XFormUtils::XFormParams f;
        f.SetBox(DPoint(0, 0), DPoint(130, 90));
        f.perspectiveX = c.px;
        f.perspectiveY = c.py;
        f.Update();
        // As the crop editor hands the frame over: fixed at the crop rectangle's centre.
        f.SetCentre(DPoint((cut.left + cut.right) / 2.0, (cut.top + cut.bottom) / 2.0));
        ws->BeginTransaction("Crop", "", TransactionSingleCommand);
        ASSERT_NE(CropDocument(nullptr, *ws, cut, f, true), 0u);
        ws->CommitTransaction();
        const ISize size = ws->GetDocument()->GetSize();
        auto onFrame = [&](const DPoint& q) {
            return f.Map(
                DPoint(cut.left + q.x * cut.width() / size.width, cut.top + q.y * cut.height() / size.height));
        };
        auto frame = [&](int u, int v) { return onFrame(DPoint(u + 0.5, v + 0.5)); };
        const auto* l = qobject_cast<RasterLayer*>(ws->GetDocument()->FindLayer(1).get());
        ASSERT_TRUE(l && l->GetMask());
        const Selection* s = ws->GetDocument()->FindSelection(selection, false).get();
        ASSERT_TRUE(s && s->GetMask());
        const PixelPlane& plane = *l->GetPlane();
        const Layer& wholeAfter = *ws->GetDocument()->FindLayer(covering);
        const PixelPlane& rendered = wholeAfter.GetPixelPlane();
        RampCheck colour, mask, selected, smartColour;
        smartColour.run(channelBytes(*rendered.channel(ChannelIds::Green)), rendered.size(),
                        wholeAfter.GetPixelOffset(), size, frame, 0);
        colour.run(channelBytes(*plane.channel(ChannelIds::Green)), plane.size(), l->GetPixelOffset(), size, frame,
                   green0);
        mask.run(channelBytes(*l->GetMask()), l->GetMask()->size(), l->GetMaskPixelOffset(), size, frame, 1);
        selected.run(channelBytes(*s->GetMask()), s->GetMask()->size(), s->GetPixelOffset(), size, frame, 1);
        const std::pair<const RampCheck*, const char*> checks[] = {
            {&colour, "colour"}, {&mask, "mask"}, {&selected, "selection"}, {&smartColour, "smart object"}};
        for (const auto& r : checks) {
            EXPECT_GT(r.first->checked, size.width * size.height / 2) << r.second;
            EXPECT_EQ(r.first->wrong, 0) << r.second;
        }
        const DocumentData& d = *ws->GetDocument();
        ASSERT_FALSE(d.Paths().empty());
        ASSERT_TRUE(l->GetVectorMask());
        const DocPath* paths[2] = {d.Paths().front().get(), l->GetVectorMask().get()};
        for (const DocPath* p : paths) {
            const VPath& v = *p->GetData()->paths->front();
            ASSERT_GE(v.points.size(), shape.size());
            for (size_t i = 0; i < shape.size(); ++i) {
                const DPoint back = onFrame(p->GetXForm().Map(v.points[i].pos()));
                EXPECT_NEAR(back.x, shape[i].x, 1e-4) << "vertex " << i;
                EXPECT_NEAR(back.y, shape[i].y, 1e-4) << "vertex " << i;
            }
        }
        const XFormUtils::XFormParams placedAfter = d.FindLayer(placed)->GetXForm();
        for (const DPoint& q : {DPoint(0, 0), DPoint(40, 0), DPoint(40, 30), DPoint(0, 30)}) {
            const DPoint back = onFrame(placedAfter.Map(q)), was = placedBefore.Map(q);
            EXPECT_NEAR(back.x, was.x, 1e-3) << "smart object corner " << q.x << "," << q.y;
            EXPECT_NEAR(back.y, was.y, 1e-3) << "smart object corner " << q.x << "," << q.y;
        }
    }
}

// Each layer's red samples on the document, by document pixel (0 outside the plane).
std::vector<uint8_t> onDocument(const RasterLayer& l, const ISize& d)
{
    const PixelPlane& p = *l.GetPlane();
    const std::vector<uint8_t> red = channelBytes(*p.channel(ChannelIds::Red));
    const IPoint at = l.GetPixelOffset();
    std::vector<uint8_t> out(size_t(d.width) * size_t(d.height), 0);
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x) {
            const int px = x - at.x, py = y - at.y;
            if (px >= 0 && py >= 0 && px < p.width() && py < p.height())
                out[size_t(y) * size_t(d.width) + size_t(x)] = red[size_t(py) * size_t(p.width()) + size_t(px)];
        }
    return out;
}

TEST_F(Crop, EveryLayerFollowsAPlainCropAndUndoGivesThemBack)
{
    install(*ws, makeDocument(130, 90, 3));
    std::vector<uint32_t> ids;
    std::vector<std::vector<uint8_t>> before;
    for (uint32_t id = 1; id < 10; ++id)
        if (auto* l = qobject_cast<RasterLayer*>(ws->GetDocument()->FindLayer(id).get())) {
            ids.push_back(id);
            before.push_back(onDocument(*l, ISize(130, 90)));
        }
    ASSERT_EQ(ids.size(), 3u);
    ws->BeginTransaction("Crop", "", TransactionSingleCommand);
    ASSERT_NE(CropDocument(nullptr, *ws, IRect(10, 20, 110, 70), XFormUtils::XFormParams(), true), 0u);
    ws->CommitTransaction();
    for (size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "layer " << ids[i]);
        const auto* l = qobject_cast<RasterLayer*>(ws->GetDocument()->FindLayer(ids[i]).get());
        ASSERT_TRUE(l);
        const std::vector<uint8_t> after = onDocument(*l, ISize(100, 50));
        int wrong = 0;
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 100; ++x)
                wrong += after[size_t(y) * 100 + size_t(x)] != before[i][size_t(y + 20) * 130 + size_t(x + 10)];
        EXPECT_EQ(wrong, 0);
    }
    ws->Undo();
    ASSERT_EQ(ws->GetDocument()->GetSize(), ISize(130, 90));
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(onDocument(*qobject_cast<RasterLayer*>(ws->GetDocument()->FindLayer(ids[i]).get()), ISize(130, 90)),
                  before[i]);
}

// The first vector path's vertices, placed on the document, are the shape's points taken where
// `where` puts them.
void expectVertices(const DocPath& p, const std::vector<DPoint>& shape, const std::function<DPoint(const DPoint&)>& where)
{
    const XFormUtils::XFormParams x = p.GetXForm();
    const VPath& v = *p.GetData()->paths->front();
    ASSERT_GE(v.points.size(), shape.size());
    for (size_t i = 0; i < shape.size(); ++i) {
        const DPoint want = where(shape[i]);
        const DPoint got = x.Map(v.points[i].pos());
        EXPECT_NEAR(got.x, want.x, 1e-6) << "vertex " << i;
        EXPECT_NEAR(got.y, want.y, 1e-6) << "vertex " << i;
    }
}

// A turned frame's box becomes the new canvas: with unit scales a document point lands where the
// frame's inverse placement puts it, for the document's paths and for a layer's vector mask.
TEST_F(Crop, RotatedFrameTakesPathsAndVectorMasksAlong)
{
    const std::vector<DPoint> shape{{30, 25}, {70, 25}, {70, 55}, {30, 55}};
    ws->BeginTransaction("Paths", "", TransactionSingleCommand);
    addPathAndVectorMask(shape);
    ws->CommitTransaction();

    for (const float angle : {30.0f, -90.0f, 12.5f}) {
        SCOPED_TRACE(testing::Message() << "angle " << angle);
        ws->BeginTransaction("Crop", "", TransactionSingleCommand);
        XFormUtils::XFormParams f;
        f.angle = angle;
        f.SetBox(DPoint(20, 15), DPoint(80, 50));
        ASSERT_NE(CropDocument(nullptr, *ws, IRect(0, 0, 80, 50), f, true), 0u);
        const DocumentData& d = *ws->GetDocument();
        ASSERT_EQ(d.GetSize(), ISize(80, 50));
        const DocPath* moved = d.Paths().empty() ? nullptr : d.Paths().front().get();
        ASSERT_TRUE(moved);
        const SharedPtr<DocPath>& mask = d.FindLayer(1)->GetVectorMask();
        ASSERT_TRUE(mask);
        for (const DocPath* p : {moved, static_cast<const DocPath*>(mask.get())})
            expectVertices(*p, shape, [&](const DPoint& q) { return f.MapInverse(q); });
        ws->EndTransaction(Changes::EndedWithoutStep);
    }
}

// One crop of the layer-kind tests: at angle 0 a plain cut of (10, 20)-(110, 70), else an
// 80 x 50 frame at (20, 15) turned by the angle about its centre.
struct Cut
{
    explicit Cut(float angle) : rect(10, 20, 110, 70)
    {
        if (angle == 0.0f)
            return;
        frame.angle = angle;
        frame.SetBox(DPoint(20, 15), DPoint(80, 50));
        rect = IRect(0, 0, 80, 50);
    }
    // Where the crop puts document point p.
    DPoint where(const DPoint& p) const
    {
        return frame.sizeX > 0 ? frame.MapInverse(p) : DPoint(p.x - rect.left, p.y - rect.top);
    }
    // Opens a transaction and crops in it; the caller ends it.
    bool apply(WorkSpace& ws) const
    {
        ws.BeginTransaction("Crop", "", TransactionSingleCommand);
        return CropDocument(nullptr, ws, rect, frame, true) != 0;
    }
    IRect rect;
    XFormUtils::XFormParams frame;
};

// A layer whose only content is its vector mask (an adjustment layer, an empty raster layer, a
// group) keeps the mask on what it outlines: plain crops move its vertices by the offset, turned
// frames place them where the frame's inverse placement puts them.
TEST_F(Crop, VectorMaskOnlyLayersFollowTheCrop)
{
    const std::vector<DPoint> shape{{30, 25}, {70, 25}, {70, 55}, {30, 55}};
    struct Case
    {
        const char* kind;
        std::function<Layer*()> make;
    };
    const std::vector<Case> kinds{{"adjustment", [] { return new AdjustLayer(); }},
                                  {"empty raster", [] { return new RasterLayer(); }},
                                  {"group", [] { return new LayerGroup(); }}};
    for (const Case& c : kinds)
        for (const float angle : {0.0f, 30.0f, -90.0f}) {
            SCOPED_TRACE(testing::Message() << c.kind << ", angle " << angle);
            Layer::ptr_t added(c.make());
            added->SetVectorMask(polygonPath(shape));
            const uint32_t id = freshDocumentWith(added);
            ASSERT_NE(id, 0u);

            const Cut cut(angle);
            ASSERT_TRUE(cut.apply(*ws));
            const Layer::ptr_t l = ws->GetDocument()->FindLayer(id);
            ASSERT_TRUE(l && l->GetVectorMask());
            expectVertices(*l->GetVectorMask(), shape, [&](const DPoint& q) { return cut.where(q); });
            ws->EndTransaction(Changes::EndedWithoutStep);
        }
}

// A mask that the crop moves or resamples, as it lies after the crop.
struct PlacedMask
{
    const DataChannel* channel = nullptr;
    IPoint at;
};

// A group's mask, a layer's mask without pixels under it, and a selection follow the crop: every
// mask sample of the new canvas is the one the crop took there (exact for plain crops and quarter
// and half turns about whole pixels).
TEST_F(Crop, MasksOfGroupsEmptyLayersAndSelectionsFollowTheCrop)
{
    // Each kind places the mask at (7, 4) and later finds it again.
    struct Case
    {
        const char* kind;
        std::function<uint32_t(WorkSpace&, const DataChannel::ptr_t&)> add;
        std::function<PlacedMask(const DocumentData&, uint32_t)> find;
    };
    auto addLayer = [](std::function<Layer*()> make) {
        return [make](WorkSpace& w, const DataChannel::ptr_t& mask) {
            Layer::ptr_t l(make());
            l->SetMask(mask);
            l->SetMaskOffset(7, 4);
            return w.EditDocument()->AddLayer(l, 0, 0, 0);
        };
    };
    auto findLayer = [](const DocumentData& d, uint32_t id) {
        const Layer& l = *d.FindLayer(id);
        return PlacedMask{l.GetMask().get(), l.GetMaskPixelOffset()};
    };
    const std::vector<Case> kinds{
        {"group", addLayer([] { return new LayerGroup(); }), findLayer},
        {"empty raster", addLayer([] { return new RasterLayer(); }), findLayer},
        {"selection",
         [](WorkSpace& w, const DataChannel::ptr_t& mask) {
             Selection::ptr_t s(new Selection());
             s->SetMask(mask);
             s->SetPosition(7, 4);
             return w.EditDocument()->AddSelection(s, 0, 0);
         },
         [](const DocumentData& d, uint32_t id) {
             const Selection& s = *d.FindSelection(int32_t(id), false);
             return PlacedMask{s.GetMask().get(), s.GetPixelOffset()};
         }}};
    for (const Case& c : kinds)
        for (const float angle : {0.0f, 90.0f, -90.0f, 180.0f}) {
            SCOPED_TRACE(testing::Message() << c.kind << ", angle " << angle);
            install(*ws, makeDocument(130, 90, 1));
            // Sample (x, y) of the mask is 2x + 3y + 1 (mod 256), never 0.
            auto sample = [](int x, int y) { return uint8_t(std::max(1, (2 * x + 3 * y + 1) % 256)); };
            DataChannel::ptr_t mask(new DataChannel(ISize(110, 80), ChannelU8));
            for (int y = 0; y < 80; ++y)
                for (int x = 0; x < 110; ++x) {
                    const uint8_t v = sample(x, y);
                    mask->fillRect(IRect(x, y, x + 1, y + 1), &v);
                }
            ws->BeginTransaction("Mask", "", TransactionSingleCommand);
            const uint32_t id = c.add(*ws, mask);
            ws->CommitTransaction();
            ASSERT_NE(id, 0u);

            const Cut cut(angle);
            ASSERT_TRUE(cut.apply(*ws));
            const PlacedMask placed = c.find(*ws->GetDocument(), id);
            ASSERT_TRUE(placed.channel);
            const DataChannel& m = *placed.channel;
            const std::vector<uint8_t> got = channelBytes(m);
            const ISize size = ws->GetDocument()->GetSize();
            int compared = 0, wrong = 0;
            for (int v = 0; v < size.height; ++v)
                for (int u = 0; u < size.width; ++u) {
                    // The document pixel whose centre the crop put on this one's.
                    const DPoint from = cut.frame.sizeX > 0 ? cut.frame.Map(DPoint(u + 0.5, v + 0.5))
                                                            : DPoint(u + cut.rect.left + 0.5, v + cut.rect.top + 0.5);
                    const int x = int(std::floor(from.x)) - 7, y = int(std::floor(from.y)) - 4;
                    const int mx = u - placed.at.x, my = v - placed.at.y;
                    if (x < 0 || y < 0 || x >= 110 || y >= 80)
                        continue;
                    ++compared;
                    const bool inside = mx >= 0 && my >= 0 && mx < m.width() && my < m.height();
                    wrong += !inside || got[size_t(my) * size_t(m.width()) + size_t(mx)] != sample(x, y);
                }
            EXPECT_GT(compared, size.width * size.height / 2);
            EXPECT_EQ(wrong, 0);
            ws->EndTransaction(Changes::EndedWithoutStep);
        }
}

// A smart object's placement follows the canvas: each corner of its content lands where the crop
// puts the document point it covered (moved by the offset, or through the frame's inverse).
TEST_F(Crop, SmartObjectPlacementFollowsTheCrop)
{
    for (const float angle : {0.0f, 30.0f, -90.0f, 12.5f}) {
        SCOPED_TRACE(testing::Message() << "angle " << angle);
        const uint32_t id = freshDocumentWith(placedSmartObject());
        ASSERT_NE(id, 0u);
        const XFormUtils::XFormParams before =
            qobject_cast<SmartObjectLayer*>(ws->GetDocument()->FindLayer(id).get())->GetXForm();

        const Cut cut(angle);
        ASSERT_TRUE(cut.apply(*ws));
        const auto* moved = qobject_cast<SmartObjectLayer*>(ws->GetDocument()->FindLayer(id).get());
        ASSERT_TRUE(moved);
        const XFormUtils::XFormParams after = moved->GetXForm();
        for (const DPoint& q : {DPoint(0, 0), DPoint(40, 0), DPoint(40, 30), DPoint(0, 30)}) {
            const DPoint was = before.Map(q);
            const DPoint want = cut.where(was);
            const DPoint got = after.Map(q);
            EXPECT_NEAR(got.x, want.x, 1e-6) << "corner " << q.x << "," << q.y;
            EXPECT_NEAR(got.y, want.y, 1e-6) << "corner " << q.x << "," << q.y;
        }
        ws->EndTransaction(Changes::EndedWithoutStep);
    }
}

// A smart object placed far beyond any plane's reach, as a damaged file or a giant scale leaves
// it, follows a rotated crop as one at ten times its size does: where its content lies in the
// cropped document that shows, in the content's one colour; elsewhere nothing. The placed box
// starts at the placement origin (35, 22). A placement that is not a number places nothing.
TEST_F(Crop, SmartObjectsPlacedBeyondAnyPlaneFollowARotatedCrop)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double far = 1e12;
    struct Case
    {
        const char* what;
        double sx, sy;
        double right, bottom;  // of the document area the content covers, from (35, 22)
    };
    const Case cases[] = {
        {"ten times larger", 10, 10, 435, 322},
        {"a hundred thousand times larger", 1e5, 1e5, far, far},
        {"a billion times wider", 1e9, 1, far, 52},
        {"scale not a number", nan, 1, -1, -1},
    };
    const uint8_t colour[3] = {200, 100, 50}, opaque = 255;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmartObjectLayer::ptr_t so(new SmartObjectLayer());
        PixelPlane::ptr_t content(new PixelPlane(0x201Cu, ChannelU8, ISize(40, 30)));
        const int ids[3] = {ChannelIds::Red, ChannelIds::Green, ChannelIds::Blue};
        for (int i = 0; i < 3; ++i)
            content->channelRW(ids[i])->fillRect(content->rect(), &colour[i]);
        content->channelRW(ChannelIds::Alpha)->fillRect(content->rect(), &opaque);
        so->SetContent(content);
        so->SetSource(content, DPoint(35, 22), IRect(0, 0, 40, 30));
        so->SetChannels(0x201C);
        so->ResetToSource();
        so->originX = 35;
        so->originY = 22;
        so->scaleX = c.sx;
        so->scaleY = c.sy;
        const uint32_t id = freshDocumentWith(Layer::ptr_t(so.get()));
        const Cut cut(30);
        bool cropped = false;
        ASSERT_NO_THROW(cropped = cut.apply(*ws));
        EXPECT_TRUE(cropped);
        ws->CommitTransaction();
        if (c.right < 0)
            continue;
        auto* l = qobject_cast<SmartObjectLayer*>(ws->GetDocument()->FindLayer(id).get());
        ASSERT_TRUE(l && l->GetPlane());
        const PixelPlane& p = *l->GetPlane();
        const IPoint at = l->GetPixelOffset();
        const std::vector<uint8_t> red = channelBytes(*p.channel(ChannelIds::Red));
        const std::vector<uint8_t> alpha = channelBytes(*p.channel(ChannelIds::Alpha));
        const ISize size = ws->GetDocument()->GetSize();
        int inside = 0, wrong = 0;
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x) {
                // The document point the canvas pixel shows, two pixels' margin for the resampling.
                const DPoint d = cut.frame.Map(DPoint(x + 0.5, y + 0.5));
                const bool in = d.x > 37 && d.y > 24 && d.x < c.right - 2 && d.y < c.bottom - 2;
                const bool out = d.x < 33 || d.y < 20 || d.x > c.right + 2 || d.y > c.bottom + 2;
                const int px = x - at.x, py = y - at.y;
                const bool held = px >= 0 && py >= 0 && px < p.width() && py < p.height();
                const size_t i = held ? size_t(py) * size_t(p.width()) + size_t(px) : 0;
                if (in) {
                    ++inside;
                    wrong += !held || alpha[i] != 255 || red[i] != colour[0];
                } else if (out) {
                    wrong += held && alpha[i] != 0;
                }
            }
        EXPECT_GT(inside, 0);
        EXPECT_EQ(wrong, 0);
    }
}

// The document rectangle that a layer's pixels cover at least half (alpha above 127).
DRect coveredRect(Layer& l)
{
    const PixelPlane& p = l.GetPixelPlane();
    const std::vector<uint8_t> a = channelBytes(*p.channel(ChannelIds::Alpha));
    const IPoint at = l.GetPixelOffset();
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x)
            if (a[size_t(y) * size_t(p.width()) + size_t(x)] > 127) {
                left = std::min(left, x), right = std::max(right, x + 1);
                top = std::min(top, y), bottom = std::max(bottom, y + 1);
            }
    return DRect(left + at.x, top + at.y, right + at.x, bottom + at.y);
}

// A filled 40 x 30 rectangle at (35, 22) as a shapes layer.
Layer::ptr_t rectangleShape()
{
    SharedPtr<ShapesLayer> shape(new ShapesLayer);
    ShapesLayer::sDataHolder::ptr_t d(new ShapesLayer::sDataHolder);
    VPath::ptr_t rect(new VPath);
    rect->MoveTo(0, 0);
    rect->LineTo(40, 0);
    rect->LineTo(40, 30);
    rect->LineTo(0, 30);
    rect->LineTo(0, 0);
    rect->SetWindingFill(true);
    d->paths->push_back(rect);
    d->plane = PixelPlane(0x201C, ChannelU8, ISize(0, 0));
    shape->SetDataHolder(d);
    XFormUtils::XFormParams none;
    none.Reset();
    d->UpdatePlacement(*shape, none);
    d->originX += 35;
    d->originY += 22;
    shape->SetPosition(d->originX - d->StrokeOutset(), d->originY - d->StrokeOutset());
    d->Render(ISize(130, 90), nullptr, nullptr);
    return Layer::ptr_t(shape);
}

// A line of bold text placed at (30, 30).
Layer::ptr_t caption()
{
    SharedPtr<TextLayer> text(new TextLayer);
    TextLayer::sDataHolder::ptr_t data(new TextLayer::sDataHolder());
    QFont font(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    font.setPixelSize(24);
    font.setWeight(QFont::Bold);
    data->document->setDefaultFont(font);
    data->document->setPlainText(QStringLiteral("HIHIH"));
    data->positionX = 30, data->positionY = 30;
    data->plane = PixelPlane::ptr_t(new PixelPlane(0x201Cu, ChannelU8, ISize(0, 0)));
    data->RenderText({}, QAbstractTextDocumentLayout::PaintContext(), nullptr);
    const DPoint origin = data->GetWarpedOrigin();
    text->SetPosition(origin.x, origin.y);
    text->SetDataHolder(data);
    return Layer::ptr_t(text);
}

// Vector layers are drawn where the crop puts what they covered: moved by the offset, or through
// the frame's inverse placement for quarter and half turns (text edges are drawn anew, so they may
// take the neighbouring pixel).
TEST_F(Crop, VectorLayersAreDrawnWhereTheCropPutsThem)
{
    struct Case
    {
        const char* kind;
        std::function<Layer::ptr_t()> make;
        double tolerance;
    };
    const std::vector<Case> kinds{{"shapes", rectangleShape, 1e-6}, {"text", caption, 1.0 + 1e-6}};
    for (const Case& c : kinds)
        for (const float angle : {0.0f, -90.0f, 90.0f, 180.0f}) {
            SCOPED_TRACE(testing::Message() << c.kind << ", angle " << angle);
            const uint32_t id = freshDocumentWith(c.make());
            ASSERT_NE(id, 0u);
            const DRect was = coveredRect(*ws->GetDocument()->FindLayer(id));
            ASSERT_GT(was.width(), 4) << "the fixture draws something";
            ASSERT_GT(was.height(), 4) << "the fixture draws something";

            const Cut cut(angle);
            ASSERT_TRUE(cut.apply(*ws));
            const DPoint a = cut.where(DPoint(was.left, was.top)), b = cut.where(DPoint(was.right, was.bottom));
            const DRect want(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
            const DRect got = coveredRect(*ws->GetDocument()->FindLayer(id));
            EXPECT_NEAR(got.left, want.left, c.tolerance);
            EXPECT_NEAR(got.top, want.top, c.tolerance);
            EXPECT_NEAR(got.right, want.right, c.tolerance);
            EXPECT_NEAR(got.bottom, want.bottom, c.tolerance);
            ws->EndTransaction(Changes::EndedWithoutStep);
        }
}

// Where a layer of a vector kind puts itself: its position, its record's placement, its vector
// mask's vertices and the extent of its drawn pixels.
std::string placementOf(Layer& l)
{
    std::ostringstream o;
    o.precision(17);
    o << "pos " << l.GetPosition().x << "," << l.GetPosition().y;
    if (auto* t = qobject_cast<TextLayer*>(&l); t && t->GetData())
        o << " text " << t->GetData()->positionX << "," << t->GetData()->positionY;
    if (auto* sh = qobject_cast<ShapesLayer*>(&l); sh && sh->GetData())
        o << " shape " << sh->GetData()->originX << "," << sh->GetData()->originY;
    if (auto* so = qobject_cast<SmartObjectLayer*>(&l)) {
        const DPoint c = so->GetXForm().Map(DPoint(40, 30));
        o << " placed " << so->originX << "," << so->originY << " corner " << c.x << "," << c.y;
    }
    if (const SharedPtr<DocPath>& v = l.GetVectorMask(); v && v->GetData())
        for (const VPathPoint& q : v->GetData()->paths->front()->points)
            o << " v " << v->GetXForm().Map(q.pos()).x << "," << v->GetXForm().Map(q.pos()).y;
    const PixelPlane& p = l.GetPixelPlane();
    if (p.width() > 0 && p.height() > 0 && p.channel(ChannelIds::Alpha)) {
        const DRect r = coveredRect(l);
        o << " drawn " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    }
    return o.str();
}

// Undo after a plain or turned crop gives every vector layer back where it was, redo where the
// crop put it: the crop must not change the records it shares with the version before it.
TEST_F(Crop, UndoAndRedoPutVectorLayersBack)
{
    const std::vector<std::pair<const char*, std::function<Layer::ptr_t()>>> kinds{
        {"shapes", rectangleShape},
        {"text", caption},
        {"smart object", placedSmartObject},
        {"vector mask only", [] {
             Layer::ptr_t a(new AdjustLayer());
             a->SetVectorMask(polygonPath({{30, 25}, {70, 25}, {70, 55}, {30, 55}}));
             return a;
         }}};
    for (const auto& [kind, make] : kinds)
        for (const float angle : {0.0f, 30.0f}) {
            SCOPED_TRACE(testing::Message() << kind << ", angle " << angle);
            const uint32_t id = freshDocumentWith(make());
            ASSERT_NE(id, 0u);
            auto now = [&] { return placementOf(*ws->GetDocument()->FindLayer(id)); };
            const std::string before = now();
            ASSERT_TRUE(Cut(angle).apply(*ws));
            ws->CommitTransaction();
            const std::string after = now();
            EXPECT_NE(after, before);
            ws->Undo();
            EXPECT_EQ(now(), before);
            ws->Redo();
            EXPECT_EQ(now(), after);
        }
}

// The crop's progress counts one step for each selection, path, layer content, layer mask and
// vector mask it moves, and takes every one of those steps, so the bar ends full.
TEST_F(Crop, ProgressTakesEveryCountedStep)
{
    const std::vector<DPoint> shape{{30, 25}, {70, 25}, {70, 55}, {30, 55}};
    ws->BeginTransaction("Masks", "", TransactionSingleCommand);
    Layer* layer = addPathAndVectorMask(shape);
    DataChannel::ptr_t mask(new DataChannel(ISize(40, 30), ChannelU8));
    const uint8_t on = 255;
    mask->fillRect(IRect(0, 0, 40, 30), &on);
    layer->SetMask(mask);
    ws->CommitTransaction();
    ASSERT_FALSE(ws->GetDocument()->FindLayer(1)->GetMaskBounds().isEmpty());

    // One path, and layer 1's content, mask and vector mask.
    const int expected = 4;
    for (const bool flat : {true, false}) {
        SCOPED_TRACE(flat ? "flat" : "staged");
        ProgressData progress;
        progress.setFlat(flat);
        ws->BeginTransaction("Crop", "", TransactionSingleCommand);
        ASSERT_NE(CropDocument(&progress, *ws, IRect(10, 20, 110, 70), XFormUtils::XFormParams(), true), 0u);
        ws->EndTransaction(Changes::EndedWithoutStep);
        EXPECT_EQ(progress.stepCount(), expected);
        EXPECT_EQ(progress.doneCount(), expected);
        EXPECT_DOUBLE_EQ(progress.value(), 1.0);
    }
}

// Everything a crop changes, down to the bytes: the deep record, every layer mask, every
// selection mask and every path's points, and the guides.
std::string snapshot(WorkSpace& ws)
{
    const DocumentData& d = *ws.GetDocument();
    std::ostringstream o;
    o << describe(d);
    for (uint32_t id = 1; id < 10; ++id)
        if (const Layer::ptr_t l = d.FindLayer(id); l && l->GetMask()) {
            const std::vector<uint8_t> m = channelBytes(*l->GetMask());
            o << "mask " << id << " " << std::string(m.begin(), m.end()) << "\n";
        }
    for (const Selection::ptr_t& sel : d.Selections())
        if (sel->GetMask()) {
            const std::vector<uint8_t> m = channelBytes(*sel->GetMask());
            o << "selection " << std::string(m.begin(), m.end()) << "\n";
        }
    for (const DocPath::ptr_t& path : d.Paths())
        for (const VPath::ptr_t& v : *path->GetData()->paths)
            for (const VPathPoint& q : v->points)
                o << q.x << "," << q.y << "," << q.kind << " ";
    std::vector<sGuide> guides;
    ws.LoadGuides(guides);
    for (const sGuide& g : guides)
        o << "guide " << g.x << "," << g.y << "\n";
    return o.str();
}

// Crops inside, across and wholly outside the canvas, of one pixel, turned and scaled, hiding or
// deleting the cropped area: undo gives back the document byte for byte, redo the cropped one.
TEST_F(Crop, UndoAndRedoGiveBackTheExactBytes)
{
    install(*ws, makeDocument(130, 90, 3));
    ws->BeginTransaction("Setup", "", TransactionSingleCommand);
    ws->StoreGuides({{50, 60, 90}});
    Layer* layer = addPathAndVectorMask({{30, 25}, {70, 25}, {70, 55}, {30, 55}});
    DataChannel::ptr_t mask(new DataChannel(ISize(70, 50), ChannelU8));
    std::vector<uint8_t> ramp(70 * 50);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = uint8_t(i * 7);
    setData(*mask, IRect(0, 0, 70, 50), ramp.data(), 70);
    layer->SetMask(mask);
    layer->SetMaskOffset(11, 7);
    Selection::ptr_t sel(new Selection());
    sel->SetMask(DataChannel::ptr_t(new DataChannel(ISize(40, 30), ChannelU8)));
    setData(*sel->GetMask(), IRect(0, 0, 40, 30), ramp.data(), 40);
    sel->SetPosition(30, 20);
    ws->EditDocument()->AddSelection(sel, 0, 0);
    ws->CommitTransaction();

    auto turned = [](float angle, double sx, double sy) {
        XFormUtils::XFormParams f;
        f.angle = angle;
        f.scaleX = sx;
        f.scaleY = sy;
        f.SetBox(DPoint(20, 15), DPoint(80, 50));
        return f;
    };
    struct Case
    {
        const char* name;
        IRect rect;
        XFormUtils::XFormParams frame;
    };
    const Case cases[] = {
        {"inside", IRect(10, 20, 110, 70), XFormUtils::XFormParams()},
        {"across the canvas", IRect(-30, -10, 100, 120), XFormUtils::XFormParams()},
        {"wholly outside", IRect(200, 150, 260, 190), XFormUtils::XFormParams()},
        {"one pixel", IRect(64, 63, 65, 64), XFormUtils::XFormParams()},
        {"one row", IRect(0, 45, 130, 46), XFormUtils::XFormParams()},
        {"turned 30", IRect(0, 0, 80, 50), turned(30, 1, 1)},
        {"turned 90", IRect(0, 0, 80, 50), turned(90, 1, 1)},
        {"turned 0.01", IRect(0, 0, 80, 50), turned(0.01f, 1, 1)},
        {"turned and scaled", IRect(0, 0, 80, 50), turned(-20, 0.5, 1.5)},
        {"mirrored", IRect(0, 0, 80, 50), turned(180, -1, 1)},
        {"turned, one pixel", IRect(40, 25, 41, 26), turned(45, 1, 1)},
        {"turned, outside", IRect(300, -200, 340, -180), turned(10, 1, 1)},
    };
    for (const bool hide : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (hide ? ", hiding" : ", deleting"));
            const std::string before = snapshot(*ws);
            ws->BeginTransaction("Crop", "", TransactionSingleCommand);
            ASSERT_NE(CropDocument(nullptr, *ws, c.rect, c.frame, hide), 0u);
            ws->CommitTransaction();
            const std::string cropped = snapshot(*ws);
            EXPECT_NE(cropped, before);
            ws->Undo();
            EXPECT_EQ(snapshot(*ws), before);
            ws->Redo();
            EXPECT_EQ(snapshot(*ws), cropped);
            ws->Undo();
            ASSERT_EQ(snapshot(*ws), before);
        }
    }
}

// A frame turned by a quarter or a half turn about its centre: the new canvas shows every layer
// pixel the frame covers, copied exactly to where the frame's placement maps it.
TEST_F(Crop, QuarterTurnedFramesCopyThePixels)
{
    install(*ws, makeDocument(130, 90, 2));
    std::vector<std::vector<uint8_t>> before;
    for (uint32_t id : {1u, 2u})
        before.push_back(onDocument(*qobject_cast<RasterLayer*>(ws->GetDocument()->FindLayer(id).get()),
                                    ISize(130, 90)));
    for (const float angle : {90.0f, 180.0f, -90.0f}) {
        SCOPED_TRACE(testing::Message() << "angle " << angle);
        XFormUtils::XFormParams f;
        f.angle = angle;
        f.SetBox(DPoint(0, 0), DPoint(130, 90));
        ws->BeginTransaction("Crop", "", TransactionSingleCommand);
        ASSERT_NE(CropDocument(nullptr, *ws, IRect(0, 0, 130, 90), f, true), 0u);
        ASSERT_EQ(ws->GetDocument()->GetSize(), ISize(130, 90));
        for (size_t k = 0; k < 2; ++k) {
            const auto* l = qobject_cast<RasterLayer*>(ws->GetDocument()->FindLayer(uint32_t(k + 1)).get());
            ASSERT_TRUE(l);
            const std::vector<uint8_t> after = onDocument(*l, ISize(130, 90));
            int compared = 0, wrong = 0;
            for (int y = 0; y < 90; ++y)
                for (int x = 0; x < 130; ++x) {
                    const DPoint q = f.Map(DPoint(x + 0.5, y + 0.5));
                    const int i = int(std::floor(q.x)), j = int(std::floor(q.y));
                    if (i < 0 || j < 0 || i >= 130 || j >= 90)
                        continue;
                    ++compared;
                    wrong += after[size_t(y) * 130 + size_t(x)] != before[k][size_t(j) * 130 + size_t(i)];
                }
            EXPECT_GT(compared, 90 * 90 - 1);
            EXPECT_EQ(wrong, 0) << "layer " << k + 1;
        }
        ws->EndTransaction(Changes::EndedWithoutStep);
    }
}

TEST(CropVisitor, CollectsGroupsAndLayersWithPixels)
{
    ensureApp();
    LayerGroup root;
    Layer::ptr_t empty(new RasterLayer());
    empty->SetId(1);
    Layer::ptr_t group(new LayerGroup());
    group->SetId(2);
    Layer::ptr_t full(rasterLayer("p", 8, 8, 1));
    full->SetId(3);
    Layer::ptr_t masked(new RasterLayer());
    masked->SetId(4);
    masked->SetMask(DataChannel::ptr_t(new DataChannel(ISize(8, 8), ChannelU8)));
    for (const Layer::ptr_t& l : {empty, group, full, masked})
        root.InsertChild(l, 0, 0);
    CollectValidateLayers v;
    root.Accept(v);
    std::vector<uint32_t> ids;
    for (Layer* l : v.layers)
        ids.push_back(l->GetId());
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<uint32_t>{2, 3, 4}));
}

} // namespace
