// The Magic Wand through the filter's worker on layers of every sample kind and colour model,
// also moved off the canvas: the marks match a breadth-first flood over the installed layer's
// own samples where the canvas shows them, with the tolerance scaled to the samples and tested
// channel by channel, and undo takes them away again. The patch picked up on such a layer comes
// from under the pointer; the other tools and runs there match the same work at the canvas
// origin and leave the hidden part alone; after a crop's undo the fills reach the whole layer again.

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
#include <functional>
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

void postClick(Pentimore& f, DPoint at, const QVariant& data = QVariant())
{
    PenEvent e;
    e.point = at;
    e.data = data;
    f.PostJob(e);
}

// A press at the first point, moves through the middle ones and the release at the last.
void postStroke(Pentimore& f, const std::vector<DPoint>& points)
{
    for (size_t i = 0; i < points.size(); ++i) {
        PenEvent e;
        e.kind = i == 0 ? PenPress : i + 1 == points.size() ? PenRelease : PenMove;
        e.point = points[i];
        const DPoint& from = points[i == 0 ? 0 : i - 1];
        e.data = QPointF(from.x, from.y);
        f.PostJob(e);
    }
}

// A smooth layer reaching past the canvas's top left, with a dark blot astride the canvas's corner.
DocumentData::ptr_t blotDocument(ISize size, IPoint at, IRect blotOnCanvas)
{
    LayerCase c{"rgb8", 0x1Cu, DataStorage::ChannelU8, size, at};
    DocumentData::ptr_t doc = documentWith(c);
    RasterLayer* layer = qobject_cast<RasterLayer*>(doc->FindLayer(1).get());
    DataStorage::PixelPlane& plane = *layer->GetPlane();
    const IRect blot = blotOnCanvas.translated(-at.x, -at.y);
    for (int id = 2; id <= 4; ++id) {
        std::vector<uint8_t> s;
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x)
                s.push_back(blot.contains(x, y) ? uint8_t(10) : uint8_t(60 + id * 30 + (x + y) / 8));
        DataStorage::setData(*plane.channelRW(DataStorage::ChannelId(id)), plane.rect(), s.data(),
                             unsigned(size.width));
    }
    return doc;
}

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

// The point tools rebuild what the canvas shows: beside the canvas the layer's pixels stay as they
// were, as under the pens, and undo brings the shown ones back.
TEST(RetouchWandLayers, PointToolsKeepTheLayerBesideTheCanvas)
{
    ensureApp();
    struct Tool {
        const char* name;
        int task;
        std::function<void(Pentimore&)> post;
    };
    const IPoint corner(2, 2);
    const Tool tools[] = {
        {"spot", eTaskSpot,
         [&](Pentimore& f) {
             f.toolOptions.spotSize = 0;
             f.setTaskKind(eTaskSpot);
             postClick(f, DPoint(corner.x, corner.y));
         }},
        {"patch", eTaskPatch,
         [&](Pentimore& f) {
             f.toolOptions.patchSize = 12; // wide enough for its seam to run beside the canvas
             f.setTaskKind(eTaskPatch);
             postClick(f, DPoint(corner.x, corner.y), QPoint(80, 60));
         }},
        {"line", eTaskLine,
         [&](Pentimore& f) {
             f.toolOptions.zone = 4;
             f.setTaskKind(eTaskLine);
             f.lineVertices = {IPoint(3, 14), IPoint(3, 0)};
             postClick(f, DPoint(3, 0));
         }},
    };
    for (const Tool& tool : tools) {
        SCOPED_TRACE(tool.name);
        Bench b(blotDocument(ISize(220, 170), IPoint(-40, -30), IRect(-3, -3, 6, 6)));
        Pentimore& f = *b.filter;
        const DataStorage::PixelPlane& plane = *b.ws->GetLayerPlane(1);
        // The workspace may widen the plane to its tiles: the layer's position says where it lies.
        const DPoint position = b.ws->GetDocument()->FindLayer(1)->GetPosition();
        const IPoint at(int(std::floor(position.x)), int(std::floor(position.y)));
        const IRect shown(-at.x, -at.y, kCanvasW - at.x, kCanvasH - at.y);
        const std::vector<std::vector<float>> before = colourSamples(plane, 0x1Cu);
        // The blot's shown part marked, as the pens would mark it.
        DataStorage::DataChannel marks(plane.size(), DataStorage::ChannelU8);
        const uint8_t one = kStrokeSelection;
        marks.fillRect(IRect(0, 0, 6, 6).translated(-at.x, -at.y), &one);
        ASSERT_TRUE(f.setStrokeMap(marks));
        tool.post(f);
        ASSERT_TRUE(waitIdle(f));
        ASSERT_EQ(f.lastError(), QString());
        const std::vector<std::vector<float>> after = colourSamples(*b.ws->GetLayerPlane(1), 0x1Cu);
        long inside = 0, beside = 0;
        for (size_t k = 0; k < after.size(); ++k)
            for (int y = 0; y < plane.height(); ++y)
                for (int x = 0; x < plane.width(); ++x) {
                    const size_t i = size_t(y) * plane.width() + x;
                    if (after[k][i] != before[k][i])
                        ++(shown.contains(x, y) ? inside : beside);
                }
        EXPECT_GT(inside, 0);
        EXPECT_EQ(beside, 0);
        b.ws->Undo();
        EXPECT_EQ(colourSamples(*b.ws->GetLayerPlane(1), 0x1Cu), before);
    }
}

namespace {

// A layer with a busy texture that is a function of the canvas position, so that any shift shows.
DocumentData::ptr_t texturedDocument(ISize size, IPoint at)
{
    LayerCase c{"rgb8", 0x1Cu, DataStorage::ChannelU8, size, at};
    DocumentData::ptr_t doc = documentWith(c);
    DataStorage::PixelPlane& plane = *qobject_cast<RasterLayer*>(doc->FindLayer(1).get())->GetPlane();
    for (int id = 2; id <= 4; ++id) {
        std::vector<uint8_t> s;
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x) {
                const int cx = x + at.x, cy = y + at.y;
                s.push_back(uint8_t(40 + (cx * 7 * id + cy * 13 + (cx / 5) * (cy / 3)) % 150));
            }
        DataStorage::setData(*plane.channelRW(DataStorage::ChannelId(id)), plane.rect(), s.data(),
                             unsigned(size.width));
    }
    return doc;
}

struct CanvasResult {
    std::vector<std::vector<float>> samples; // the layer's colours at canvas positions, IRect-wise
    std::vector<uint8_t> marks;
};

// The layer's colours and marks over `area` of the canvas.
CanvasResult onCanvas(Bench& b, const Pentimore& f, const IRect& area)
{
    const DataStorage::PixelPlane& plane = *b.ws->GetLayerPlane(1);
    const DPoint position = b.ws->GetDocument()->FindLayer(1)->GetPosition();
    const IPoint at(int(std::floor(position.x)), int(std::floor(position.y)));
    const std::vector<std::vector<float>> all = colourSamples(plane, 0x1Cu);
    const std::vector<uint8_t> map = channelBytes(f.strokeMap());
    CanvasResult r;
    r.samples.resize(all.size());
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) {
            const size_t i = size_t(y - at.y) * plane.width() + size_t(x - at.x);
            for (size_t k = 0; k < all.size(); ++k)
                r.samples[k].push_back(all[k][i]);
            r.marks.push_back(map[i]);
        }
    return r;
}

float largestDifference(const std::vector<std::vector<float>>& a, const std::vector<std::vector<float>>& b)
{
    if (a.size() != b.size())
        return 1e9f;
    float most = 0;
    for (size_t k = 0; k < a.size(); ++k) {
        if (a[k].size() != b[k].size())
            return 1e9f;
        for (size_t i = 0; i < a[k].size(); ++i)
            most = std::max(most, std::fabs(a[k][i] - b[k][i]));
    }
    return most;
}

// Selects a rectangle given on the canvas.
void marked(Pentimore& f, IPoint at, const IRect& onCanvas)
{
    DataStorage::DataChannel marks(f.strokeMap().size(), DataStorage::ChannelU8);
    const uint8_t one = kStrokeSelection;
    marks.fillRect(onCanvas.translated(-at.x, -at.y), &one);
    ASSERT_TRUE(f.setStrokeMap(marks));
}

IPoint layerPosition(Bench& b)
{
    const DPoint p = b.ws->GetDocument()->FindLayer(1)->GetPosition();
    return IPoint(int(std::floor(p.x)), int(std::floor(p.y)));
}

} // namespace

// Each brush and job on a moved layer gives, where the layer shows, what it gives on a layer at the
// canvas's origin holding the same pixels at the same canvas positions; undo takes it back.
TEST(RetouchWandLayers, ToolsOnAMovedLayerMatchTheSameToolsAtTheOrigin)
{
    ensureApp();
    struct Tool {
        const char* name;
        int task;
        // Canvas points; the filter's source and anchor are in layer coordinates.
        std::function<void(Pentimore&, IPoint at)> post;
        int steps = 1;
    };
    auto stroke = [](Pentimore& f, DPoint a, DPoint c) {
        postStroke(f, {a, DPoint((a.x + c.x) / 2, (a.y + c.y) / 2 + 3), c});
    };
    auto clone = [stroke](float scale, int flip, int task) {
        return [=](Pentimore& f, IPoint at) {
            f.setTaskKind(task);
            f.penSize = 12;
            f.penHardness = 0.6f;
            f.strength = 0.8f;
            f.cloneScale = scale;
            f.flipFlags = flip;
            f.sourceDefined = true;
            f.sourcePoint = IPoint(100 - at.x, 80 - at.y);
            f.anchorPoint = IPoint(130 - at.x, 86 - at.y);
            stroke(f, DPoint(130, 86), DPoint(144, 92));
        };
    };
    const Tool tools[] = {
        {"clone stamp", eTaskClonePen, clone(1.0f, 0, eTaskClonePen)},
        {"clone stamp, flipped", eTaskClonePen, clone(1.0f, 3, eTaskClonePen)},
        {"clone stamp, scaled", eTaskClonePen, clone(1.5f, 0, eTaskClonePen)},
        {"Morvane brush", eTaskMorvanePen, clone(1.0f, 0, eTaskMorvanePen)},
        {"selection pen", eTaskStrokePen,
         [stroke](Pentimore& f, IPoint) {
             f.setTaskKind(eTaskStrokePen);
             f.setStrokeValue(kStrokeSelection);
             f.penSize = 9;
             stroke(f, DPoint(110, 70), DPoint(140, 90));
         }},
        {"spot", eTaskSpot,
         [](Pentimore& f, IPoint) {
             f.toolOptions.spotSize = 0;
             f.setTaskKind(eTaskSpot);
             postClick(f, DPoint(120, 90));
         }},
        {"line across a selected band", eTaskLine,
         [](Pentimore& f, IPoint at) {
             marked(f, at, IRect(118, 82, 124, 98));
             f.toolOptions.zone = 4;
             f.setTaskKind(eTaskLine);
             f.lineVertices = {IPoint(104, 90), IPoint(138, 90)};
             postClick(f, DPoint(138, 90));
         }},
        {"history brush over a spot", eTaskHistoryPen,
         [stroke](Pentimore& f, IPoint) {
             f.toolOptions.spotSize = 0;
             f.setTaskKind(eTaskSpot);
             postClick(f, DPoint(120, 90));
             ASSERT_TRUE(waitIdle(f));
             f.setTaskKind(eTaskHistoryPen);
             f.penSize = 4; // across part of the spot only
             f.strength = 1.0f;
             stroke(f, DPoint(116, 90), DPoint(121, 90));
         },
         2},
    };
    const IRect compared(90, 66, 160, 114); // inside every layer below
    struct Placement {
        const char* name;
        ISize size;
        IPoint at;
    };
    const Placement placements[] = {
        {"larger, moved up left", ISize(220, 170), IPoint(-40, -30)},
        {"moved down right", ISize(140, 110), IPoint(24, 16)},
        {"smaller, moved far down right", ISize(100, 60), IPoint(70, 66)},
    };
    for (const Tool& tool : tools) {
        Bench origin(texturedDocument(ISize(kCanvasW, kCanvasH), IPoint(0, 0)));
        ASSERT_EQ(layerPosition(origin), IPoint(0, 0));
        const CanvasResult untouched = onCanvas(origin, *origin.filter, compared);
        tool.post(*origin.filter, IPoint(0, 0));
        ASSERT_TRUE(waitIdle(*origin.filter));
        const CanvasResult expected = onCanvas(origin, *origin.filter, compared);
        ASSERT_TRUE(expected.samples != untouched.samples || expected.marks != untouched.marks) << tool.name;
        for (const Placement& p : placements) {
            SCOPED_TRACE(std::string(tool.name) + ", " + p.name);
            Bench b(texturedDocument(p.size, p.at));
            Pentimore& f = *b.filter;
            const CanvasResult before = onCanvas(b, f, compared);
            ASSERT_EQ(before.samples, untouched.samples);
            tool.post(f, layerPosition(b));
            ASSERT_TRUE(waitIdle(f));
            ASSERT_EQ(f.lastError(), QString());
            const CanvasResult got = onCanvas(b, f, compared);
            // A layer with transparent pixels blends the part strength through its transparency, which may
            // round one level apart; a shifted source or stamp is many levels off in this texture.
            EXPECT_LE(largestDifference(got.samples, expected.samples), 1.0f);
            EXPECT_TRUE(got.marks == expected.marks);
            for (int i = 0; i < tool.steps; ++i)
                b.ws->Undo();
            EXPECT_TRUE(onCanvas(b, f, compared).samples == before.samples);
        }
    }
}

// The Local Run rebuilds the selected region under the click and the area run every one, on a
// moved layer as at the origin: the other region keeps its pixels and its marks.
TEST(RetouchWandLayers, RunsRebuildTheRegionsUnderTheirClickOnAMovedLayer)
{
    ensureApp();
    const IRect a(40, 40, 48, 48), other(100, 70, 108, 78); // on the canvas
    struct Run {
        const char* name;
        bool local;
    };
    const Run runs[] = {{"local run", true}, {"area run", false}};
    struct Placement {
        const char* name;
        ISize size;
        IPoint at;
    };
    const Placement placements[] = {
        {"at the origin", ISize(kCanvasW, kCanvasH), IPoint(0, 0)},
        {"larger, moved up left", ISize(220, 170), IPoint(-40, -30)},
        {"smaller, moved down right", ISize(110, 90), IPoint(24, 16)},
    };
    for (const Run& run : runs)
        for (const Placement& p : placements) {
            SCOPED_TRACE(std::string(run.name) + ", " + p.name);
            Bench b(texturedDocument(p.size, p.at));
            Pentimore& f = *b.filter;
            const IPoint at = layerPosition(b);
            DataStorage::DataChannel marks(f.strokeMap().size(), DataStorage::ChannelU8);
            const uint8_t one = kStrokeSelection;
            marks.fillRect(a.translated(-at.x, -at.y), &one);
            marks.fillRect(other.translated(-at.x, -at.y), &one);
            ASSERT_TRUE(f.setStrokeMap(marks));
            const CanvasResult beforeA = onCanvas(b, f, a), beforeOther = onCanvas(b, f, other);
            if (run.local) {
                f.setTaskKind(eTaskLocalRun);
                postClick(f, DPoint(a.left + 3, a.top + 4));
            } else {
                f.OnCalcResult();
            }
            ASSERT_TRUE(waitIdle(f));
            ASSERT_EQ(f.lastError(), QString());
            const CanvasResult afterA = onCanvas(b, f, a), afterOther = onCanvas(b, f, other);
            EXPECT_GT(largestDifference(afterA.samples, beforeA.samples), 20.0f);
            EXPECT_EQ(std::count(afterA.marks.begin(), afterA.marks.end(), kStrokeSelection), 0);
            if (run.local) {
                EXPECT_TRUE(afterOther.samples == beforeOther.samples);
                EXPECT_TRUE(afterOther.marks == beforeOther.marks);
            } else {
                EXPECT_GT(largestDifference(afterOther.samples, beforeOther.samples), 20.0f);
            }
            b.ws->Undo();
            EXPECT_TRUE(onCanvas(b, f, a).samples == beforeA.samples);
            EXPECT_TRUE(onCanvas(b, f, a).marks == beforeA.marks);
        }
}

// A stroke along the canvas's corner on a layer reaching past it marks, erases and paints only what
// the canvas shows.
TEST(RetouchWandLayers, StrokesAtTheCornerKeepTheLayerBesideTheCanvas)
{
    ensureApp();
    struct Brush {
        const char* name;
        int task;
        int value; // the pen's stroke value, or -1 for the stamp brushes
        uint8_t marksBefore;
    };
    const Brush brushes[] = {
        {"selection brush", eTaskStrokePen, kStrokeSelection, kStrokeUnmarked},
        {"exclusion tool", eTaskStrokePen, kStrokeExclusion, kStrokeUnmarked},
        {"eraser", eTaskStrokePen, kStrokeUnmarked, kStrokeSelection},
        {"clone stamp", eTaskClonePen, -1, kStrokeUnmarked},
        {"Morvane brush", eTaskMorvanePen, -1, kStrokeUnmarked},
    };
    for (const Brush& brush : brushes) {
        SCOPED_TRACE(brush.name);
        Bench b(texturedDocument(ISize(220, 170), IPoint(-40, -30)));
        Pentimore& f = *b.filter;
        const IPoint at = layerPosition(b);
        const DataStorage::PixelPlane& plane = *b.ws->GetLayerPlane(1);
        const IRect shown(-at.x, -at.y, kCanvasW - at.x, kCanvasH - at.y);
        ASSERT_NE(shown, plane.rect());
        DataStorage::DataChannel marks(plane.size(), DataStorage::ChannelU8);
        marks.fillRect(marks.rect(), &brush.marksBefore);
        ASSERT_TRUE(f.setStrokeMap(marks));
        const std::vector<std::vector<float>> pixelsBefore = colourSamples(plane, 0x1Cu);
        const std::vector<uint8_t> marksBefore = channelBytes(f.strokeMap());
        f.setTaskKind(brush.task);
        f.penSize = 16;
        f.penHardness = 1.0f;
        f.strength = 1.0f;
        if (brush.value >= 0)
            f.setStrokeValue(brush.value);
        f.sourceDefined = true;
        f.sourcePoint = IPoint(60 - at.x, 50 - at.y);
        f.anchorPoint = IPoint(0 - at.x, 3 - at.y);
        postStroke(f, {DPoint(0, 3), DPoint(20, 1)});
        ASSERT_TRUE(waitIdle(f));
        ASSERT_EQ(f.lastError(), QString());
        const std::vector<std::vector<float>> pixels = colourSamples(*b.ws->GetLayerPlane(1), 0x1Cu);
        const std::vector<uint8_t> after = channelBytes(f.strokeMap());
        long shownChanges = 0, besideChanges = 0;
        for (int y = 0; y < plane.height(); ++y)
            for (int x = 0; x < plane.width(); ++x) {
                const size_t i = size_t(y) * plane.width() + x;
                bool changed = after[i] != marksBefore[i];
                for (size_t k = 0; k < pixels.size(); ++k)
                    changed = changed || pixels[k][i] != pixelsBefore[k][i];
                if (changed)
                    ++(shown.contains(x, y) ? shownChanges : besideChanges);
            }
        EXPECT_GT(shownChanges, 0);
        EXPECT_EQ(besideChanges, 0);
    }
}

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

// A layer moved wholly off the canvas shows nothing: a point tool at the canvas's edge beside it
// leaves every one of its pixels as it was.
TEST(RetouchWandLayers, PointToolsLeaveALayerOffTheCanvas)
{
    ensureApp();
    struct Placement {
        const char* name;
        IPoint at;      // the layer's top left on the canvas
        IPoint click;   // on the canvas, next to the layer
    };
    const ISize size(60, 50);
    const Placement placements[] = {
        {"right", IPoint(kCanvasW, 20), IPoint(kCanvasW - 1, 30)},
        {"below", IPoint(30, kCanvasH), IPoint(40, kCanvasH - 1)},
        {"left", IPoint(-size.width, 20), IPoint(0, 30)},
        {"above", IPoint(30, -size.height), IPoint(40, 0)},
    };
    for (const Placement& c : placements)
        for (int task : {int(eTaskSpot), int(eTaskPatch)}) {
            SCOPED_TRACE(std::string(c.name) + (task == eTaskSpot ? " spot" : " patch"));
            // The blot lies on the layer right beside the click.
            const IRect blot = IRect(-3, -3, 4, 4).translated(c.click.x, c.click.y);
            Bench b(blotDocument(size, c.at, blot));
            Pentimore& f = *b.filter;
            const std::vector<std::vector<float>> before = colourSamples(*b.ws->GetLayerPlane(1), 0x1Cu);
            f.toolOptions.spotSize = 0;
            f.toolOptions.patchSize = 6;
            f.setTaskKind(task);
            PenEvent e;
            e.point = DPoint(c.click.x, c.click.y);
            if (task == eTaskPatch)
                e.data = QPoint(c.click.x, c.click.y + 8);
            f.PostJob(e);
            ASSERT_TRUE(waitIdle(f));
            EXPECT_EQ(colourSamples(*b.ws->GetLayerPlane(1), 0x1Cu), before);
        }
}
