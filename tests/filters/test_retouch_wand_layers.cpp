// The Magic Wand through the filter's worker on layers of every sample kind and colour model,
// also moved off the canvas: the marks match a breadth-first flood over the installed layer's
// own samples where the canvas shows them, with the tolerance scaled to the samples and tested
// channel by channel, and undo takes them away again. The patch picked up on such a layer comes
// from under the pointer; after a crop's undo the fills reach the whole layer again.

#include "filter_test_support.h"

#include "document/layers/RasterLayer.h"
#include "document/metadata/MetaData.h"
#include "document/workspace/DocumentCrop.h"
#include "gui/widgets/OrvexParam.h"
#include "storage/ChannelId.h"
#include "storage/DataChannel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <random>
#include <vector>

using namespace FilterTest;

namespace {

constexpr int kCanvasW = 160, kCanvasH = 120;

struct LayerCase {
    const char* name;
    unsigned channels; // colour channel ids, as plane mask bits
    DataStorage::ChannelType type;
    ISize size;
    IPoint at;
};

int bytesPer(DataStorage::ChannelType t) { return t == DataStorage::ChannelU8 ? 1 : t == DataStorage::ChannelU16 ? 2 : 4; }

// Samples of one channel in its own type, row by row.
std::vector<uint8_t> raw(const std::vector<float>& s, DataStorage::ChannelType t)
{
    std::vector<uint8_t> out(s.size() * size_t(bytesPer(t)));
    for (size_t i = 0; i < s.size(); ++i) {
        if (t == DataStorage::ChannelU8)
            out[i] = uint8_t(s[i]);
        else if (t == DataStorage::ChannelU16)
            reinterpret_cast<uint16_t*>(out.data())[i] = uint16_t(s[i]);
        else
            reinterpret_cast<float*>(out.data())[i] = s[i];
    }
    return out;
}

float maxValueOf(DataStorage::ChannelType t)
{
    return t == DataStorage::ChannelU8 ? 255.0f : t == DataStorage::ChannelU16 ? 65535.0f : 1.0f;
}

// Blocks of a few levels per channel with noise, so regions are ragged and channels disagree.
void paint(DataStorage::PixelPlane& plane, const LayerCase& c)
{
    const float top = maxValueOf(c.type);
    const bool whole = c.type != DataStorage::ChannelF32;
    std::mt19937 rng(unsigned(c.size.width * 31 + c.at.x));
    for (int id = 1; id < 13; ++id) {
        if (!(c.channels & (1u << id)))
            continue;
        std::vector<float> s;
        for (int y = 0; y < c.size.height; ++y)
            for (int x = 0; x < c.size.width; ++x) {
                const float level = float((x / 9 + y / 7 + id) % 3) * top / 12;
                const float noise = float(rng() % 4096u) / 4096.0f * top / 8;
                const float v = std::min(top, level + noise);
                s.push_back(whole ? std::floor(v) : v);
            }
        DataStorage::setData(*plane.channelRW(DataStorage::ChannelId(id)), plane.rect(), raw(s, c.type).data(),
                             unsigned(c.size.width * bytesPer(c.type)));
    }
}

DocumentData::ptr_t documentWith(const LayerCase& c)
{
    const unsigned channels = c.channels | (1u << DataStorage::ChannelIds::Alpha);
    DataStorage::PixelPlane::ptr_t plane(new DataStorage::PixelPlane(channels, c.type, c.size));
    paint(*plane, c);
    plane->channelRW(DataStorage::ChannelIds::Alpha)->fillRectMax(plane->rect());
    RasterLayer::ptr_t layer(new RasterLayer());
    layer->SetName(QStringLiteral("Layer 1"));
    layer->SetPlane(plane);
    layer->SetChannels(channels);
    layer->SetPosition(c.at.x, c.at.y);
    DocumentData::ptr_t doc(new DocumentData());
    doc->SetSize(kCanvasW, kCanvasH);
    doc->SetChannelSet(channels);
    doc->SetSampleType(c.type);
    doc->SetMetaData(MetaData::ptr_t(new MetaData()));
    Layer::ptr_t l(layer);
    const uint32_t id = doc->AddLayer(l, 0, 0, 0);
    doc->ActiveLayersForEdit().layerIds = {id};
    return doc;
}

// The colour samples of the installed layer, one vector per channel.
std::vector<std::vector<float>> colourSamples(const DataStorage::PixelPlane& plane, unsigned channels)
{
    std::vector<std::vector<float>> out;
    const ISize size = plane.size();
    for (int id = 1; id < 13; ++id) {
        if (!(channels & (1u << id)))
            continue;
        const DataStorage::DataChannel& ch = *plane.channel(DataStorage::ChannelId(id));
        const int b = bytesPer(ch.type());
        std::vector<uint8_t> bytes(size_t(size.width) * size.height * b);
        DataStorage::getData(ch, plane.rect(), bytes.data(), unsigned(size.width * b));
        std::vector<float> s(size_t(size.width) * size.height);
        for (size_t i = 0; i < s.size(); ++i)
            s[i] = b == 1 ? bytes[i]
                   : b == 2 ? reinterpret_cast<const uint16_t*>(bytes.data())[i]
                            : reinterpret_cast<const float*>(bytes.data())[i];
        out.push_back(std::move(s));
    }
    return out;
}

// 4-connected flood from the seed over pixels of `within` that lie within `tol` of it in every
// channel, the difference taken in single precision.
std::vector<uint8_t> flood(const std::vector<std::vector<float>>& s, ISize size, IRect within, IPoint seed, float tol)
{
    const size_t at = size_t(seed.y) * size.width + seed.x;
    auto near = [&](size_t i) {
        for (const auto& ch : s)
            if ((ch[i] > ch[at] ? ch[i] - ch[at] : ch[at] - ch[i]) > tol)
                return false;
        return true;
    };
    std::vector<uint8_t> in(size_t(size.width) * size.height, 0);
    std::deque<IPoint> queue{seed};
    in[at] = 1;
    while (!queue.empty()) {
        const IPoint p = queue.front();
        queue.pop_front();
        const IPoint next[4] = {{p.x + 1, p.y}, {p.x - 1, p.y}, {p.x, p.y + 1}, {p.x, p.y - 1}};
        for (const IPoint& q : next) {
            if (!within.contains(q.x, q.y))
                continue;
            const size_t i = size_t(q.y) * size.width + q.x;
            if (!in[i] && near(i)) {
                in[i] = 1;
                queue.push_back(q);
            }
        }
    }
    return in;
}

// The marks as the selection overlay shows them.
std::vector<uint8_t> shownMarks(const Pentimore& f)
{
    const DataStorage::DataChannel* c = f.selectionOverlay()->channel(DataStorage::ChannelIds::Indexed);
    return c ? channelBytes(*c) : std::vector<uint8_t>();
}

PenEvent wandClick(IPoint canvas, int tolerance)
{
    PenEvent e;
    e.point = DPoint(canvas.x, canvas.y);
    e.data = QStringLiteral("%1;1;0;0").arg(tolerance);
    return e;
}

const LayerCase kLayers[] = {
    {"rgb8 larger, moved up left", 0x1Cu, DataStorage::ChannelU8, ISize(200, 150), IPoint(-30, -20)},
    {"rgb16", 0x1Cu, DataStorage::ChannelU16, ISize(kCanvasW, kCanvasH), IPoint(0, 0)},
    {"grey8", 0x2u, DataStorage::ChannelU8, ISize(kCanvasW, kCanvasH), IPoint(0, 0)},
    {"grey16 larger, moved left", 0x2u, DataStorage::ChannelU16, ISize(240, 120), IPoint(-70, 0)},
    {"cmyk8", 0x1E0u, DataStorage::ChannelU8, ISize(kCanvasW, kCanvasH), IPoint(0, 0)},
    {"cmyk16 larger, moved up", 0x1E0u, DataStorage::ChannelU16, ISize(160, 200), IPoint(0, -75)},
    {"rgb32f", 0x1Cu, DataStorage::ChannelF32, ISize(kCanvasW, kCanvasH), IPoint(0, 0)},
    {"grey32f larger, moved up left", 0x2u, DataStorage::ChannelF32, ISize(190, 150), IPoint(-20, -25)},
};

} // namespace

TEST(RetouchWandLayers, WandMarksTheFloodOfTheLayerUnderTheClick)
{
    ensureApp();
    const int tolerance = 20;
    // The canvas's first and last pixels and one inside.
    const IPoint clicks[] = {IPoint(0, 0), IPoint(kCanvasW - 1, kCanvasH - 1), IPoint(kCanvasW / 2, 3)};
    for (const LayerCase& c : kLayers) {
        for (const IPoint& click : clicks) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(click.x) + ", " + std::to_string(click.y));
            Bench b(documentWith(c));
            Pentimore& f = *b.filter;
            const DataStorage::PixelPlane& plane = *b.ws->GetLayerPlane(1);
            const DPoint at = b.ws->GetDocument()->FindLayer(1)->GetPosition();
            const IPoint seed(click.x - int(at.x), click.y - int(at.y));
            // What the canvas shows of the layer.
            const IRect shown(-int(at.x), -int(at.y), kCanvasW - int(at.x), kCanvasH - int(at.y));
            // The tolerance is on the 8-bit scale.
            const DataStorage::ChannelType t = plane.channelType(0);
            ASSERT_EQ(t, c.type);
            const float scaled = t == DataStorage::ChannelU8    ? float(tolerance)
                                 : t == DataStorage::ChannelU16 ? float(tolerance * 257)
                                                                : float(tolerance) / 255.0f;
            const std::vector<uint8_t> expected =
                flood(colourSamples(plane, c.channels), plane.size(), shown, seed, scaled);
            // Earlier marks: an exclusion band and a selected square.
            DataStorage::DataChannel earlier(plane.size(), DataStorage::ChannelU8);
            const uint8_t one = kStrokeSelection, two = kStrokeExclusion;
            earlier.fillRect(IRect(10, 0, 14, plane.height()), &two);
            earlier.fillRect(IRect(20, 20, 30, 30), &one);
            ASSERT_TRUE(f.setStrokeMap(earlier));
            const std::vector<uint8_t> before = channelBytes(f.strokeMap());
            ASSERT_EQ(before, channelBytes(earlier));
            f.setTaskKind(eTaskMagicWand);
            f.PostJob(wandClick(click, tolerance));
            ASSERT_TRUE(waitIdle(f));
            const std::vector<uint8_t> marks = channelBytes(f.strokeMap());
            ASSERT_EQ(marks.size(), expected.size());
            int wrong = 0;
            for (size_t i = 0; i < marks.size(); ++i)
                wrong += marks[i] != (expected[i] ? kStrokeSelection : before[i]);
            EXPECT_EQ(wrong, 0);
            EXPECT_EQ(shownMarks(f), marks);
            EXPECT_EQ(undoSteps(*b.ws), 2);
            b.ws->Undo();
            EXPECT_EQ(channelBytes(f.strokeMap()), before);
            EXPECT_EQ(shownMarks(f), before);
        }
    }
}

// The patch picked up under the press on a layer moved off the canvas shows the layer's pixels
// under the pointer, not those one layer offset away.
TEST(RetouchWandLayers, PatchPickedUpUnderThePressOnAMovedLayer)
{
    ensureApp();
    const LayerCase c = kLayers[0];
    Bench b(documentWith(c));
    Pentimore& f = *b.filter;
    const DataStorage::PixelPlane& plane = *b.ws->GetLayerPlane(1);
    const DPoint at = b.ws->GetDocument()->FindLayer(1)->GetPosition();
    ASSERT_LT(at.x, 0);
    const std::vector<std::vector<float>> layer = colourSamples(plane, c.channels);
    f.setTaskKind(eTaskPatch);
    f.form().toolsPatchSize->setValue(10);
    const int d = f.form().toolsPatchSize->value();
    ASSERT_GE(d, 5);
    const IPoint press(kCanvasW / 2, kCanvasH / 2);
    f.my_PointSelected(QPoint(press.x, press.y), true);
    ASSERT_TRUE(f.patchTool.hasPatch);
    const DataStorage::PixelPlane& patch = f.patchTool.patch;
    ASSERT_EQ(patch.size(), ISize(2 * d + 1, 2 * d + 1));
    const std::vector<std::vector<float>> picked = colourSamples(patch, c.channels);
    int wrong = 0;
    for (int y = 0; y < patch.height(); ++y)
        for (int x = 0; x < patch.width(); ++x) {
            const int lx = press.x - int(at.x) - d + x, ly = press.y - int(at.y) - d + y;
            for (size_t k = 0; k < picked.size(); ++k)
                wrong += picked[k][size_t(y) * patch.width() + x] != layer[k][size_t(ly) * plane.width() + lx];
        }
    EXPECT_EQ(wrong, 0);
}

namespace {

// The fills the canvas tests click with: the wands at full tolerance take the whole layer, the
// expanded one at none takes one level's region grown by 6 px.
struct Fill {
    const char* name;
    int task;
    const char* data;
};
const Fill kFills[] = {
    {"bucket", eTaskBucket, ""},
    {"contiguous wand", eTaskMagicWand, "255;1;0;0"},
    {"global wand", eTaskMagicWand, "255;0;0;0"},
    {"expanded wand", eTaskMagicWand, "0;1;0;6"},
};

} // namespace

// On a layer reaching past the canvas the fills mark only what the canvas shows, as the pens do:
// marks in the hidden part could be neither seen nor erased, yet a run would rebuild them.
TEST(RetouchWandLayers, FillsStayOnTheCanvas)
{
    ensureApp();
    for (const LayerCase& c : {kLayers[0], kLayers[3], kLayers[5]}) {
        for (const Fill& fill : kFills) {
            SCOPED_TRACE(std::string(c.name) + ", " + fill.name);
            Bench b(documentWith(c));
            Pentimore& f = *b.filter;
            const DataStorage::PixelPlane& plane = *b.ws->GetLayerPlane(1);
            const DPoint at = b.ws->GetDocument()->FindLayer(1)->GetPosition();
            const IRect shown(-int(at.x), -int(at.y), kCanvasW - int(at.x), kCanvasH - int(at.y));
            ASSERT_NE(shown, plane.rect());
            f.setTaskKind(fill.task);
            PenEvent e;
            e.point = DPoint(0, 0); // the canvas's first pixel, next to the hidden part
            e.data = QString::fromLatin1(fill.data);
            f.PostJob(e);
            ASSERT_TRUE(waitIdle(f));
            const std::vector<uint8_t> marks = channelBytes(f.strokeMap());
            long inside = 0, outside = 0;
            for (int y = 0; y < plane.height(); ++y)
                for (int x = 0; x < plane.width(); ++x)
                    if (marks[size_t(y) * plane.width() + x] == kStrokeSelection)
                        ++(shown.contains(x, y) ? inside : outside);
            EXPECT_EQ(outside, 0);
            EXPECT_GT(inside, 0);
            if (QLatin1String(fill.data).startsWith(QLatin1String("255")) || fill.task == eTaskBucket) {
                EXPECT_EQ(inside, long(kCanvasW) * kCanvasH);
            }
        }
    }
}

namespace {

// A crop to (20, 10)-(100, 70) and its undo, inside the filter's session.
void cropAndUndo(WorkSpace& ws, const Pentimore& f, ISize size)
{
    ws.BeginTransaction(QStringLiteral("Crop"), QString(), 0);
    const unsigned changes = CropDocument(nullptr, ws, IRect(20, 10, 100, 70), XFormUtils::XFormParams(), false);
    ASSERT_NE(changes, 0u);
    ws.NotifyChanges(changes);
    ws.CommitTransaction();
    ASSERT_EQ(ws.GetLayerPlane(1)->size(), ISize(80, 60));
    ASSERT_EQ(f.strokeMap().size(), ISize(80, 60));
    ws.Undo();
    ASSERT_EQ(ws.GetLayerPlane(1)->size(), size);
    ASSERT_EQ(f.strokeMap().size(), size);
}

} // namespace

// A layer the canvas shows whole (one as large, or smaller), also after a crop inside the session
// and its undo changed its size under the filter: the fills reach all of it, clicked at the far
// corner of what the layer painted.
TEST(RetouchWandLayers, FillsReachAllOfALayerTheCanvasShows)
{
    ensureApp();
    struct Scene {
        const char* name;
        LayerCase layer;
        bool crop;
    };
    const Scene scenes[] = {
        {"canvas-sized, cropped and back", kLayers[1], true},
        {"smaller, inside", {"rgb8 smaller", 0x1Cu, DataStorage::ChannelU8, ISize(100, 70), IPoint(25, 30)}, false},
        {"smaller, at the corner", {"grey8 smaller", 0x2u, DataStorage::ChannelU8, ISize(60, 50), IPoint(0, 0)}, false},
    };
    for (const Scene& scene : scenes)
        for (const Fill& fill : kFills) {
            SCOPED_TRACE(std::string(scene.name) + ", " + fill.name);
            const LayerCase& c = scene.layer;
            Bench b(documentWith(c));
            Pentimore& f = *b.filter;
            if (scene.crop)
                cropAndUndo(*b.ws, f, c.size);
            if (testing::Test::HasFatalFailure())
                return;
            // A smaller layer is installed grown to the canvas: all of it is shown.
            const ISize size = b.ws->GetLayerPlane(1)->size();
            const DPoint at = b.ws->GetDocument()->FindLayer(1)->GetPosition();
            const IRect placed(int(at.x), int(at.y), int(at.x) + size.width, int(at.y) + size.height);
            ASSERT_TRUE(IRect(0, 0, kCanvasW, kCanvasH).contains(placed));
            f.setTaskKind(fill.task);
            PenEvent e;
            e.point = DPoint(c.at.x + c.size.width - 1, c.at.y + c.size.height - 1);
            e.data = QString::fromLatin1(fill.data);
            f.PostJob(e);
            ASSERT_TRUE(waitIdle(f));
            const std::vector<uint8_t> marks = channelBytes(f.strokeMap());
            const long marked = long(std::count(marks.begin(), marks.end(), uint8_t(kStrokeSelection)));
            if (QLatin1String(fill.data).startsWith(QLatin1String("0;")))
                EXPECT_GT(marked, 0); // the expansion reaches the layer's edges, not past them
            else
                EXPECT_EQ(marked, long(size.width) * size.height);
        }
}
