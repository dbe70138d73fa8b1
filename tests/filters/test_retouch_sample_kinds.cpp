// The spot, patch, line, clone and Morvane tools through the filter's worker on layers of every
// sample kind and colour model, with a layer mask: each changes every colour channel near its mark
// and nothing beyond its reach, keeps the transparency and the mask, writes deep samples at their
// own precision rather than in 8-bit steps, and its one undo step gives back the exact bytes of
// every channel.

#include "engine_test_support.h"
#include "filter_test_support.h"

#include "document/layers/RasterLayer.h"
#include "document/metadata/MetaData.h"
#include "storage/ChannelId.h"
#include "storage/DataChannel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace FilterTest;

namespace {

constexpr int kW = 160, kH = 120;

struct Kind {
    const char* name;
    unsigned colours; // colour channel ids, as plane mask bits
    DataStorage::ChannelType type;
};

const Kind kKinds[] = {
    {"rgb8", 0x1Cu, DataStorage::ChannelU8},     {"rgb16", 0x1Cu, DataStorage::ChannelU16},
    {"rgb32f", 0x1Cu, DataStorage::ChannelF32},  {"grey16", 0x2u, DataStorage::ChannelU16},
    {"grey32f", 0x2u, DataStorage::ChannelF32},  {"cmyk8", 0x1E0u, DataStorage::ChannelU8},
    {"cmyk16", 0x1E0u, DataStorage::ChannelU16}, {"cmyk32f", 0x1E0u, DataStorage::ChannelF32},
};

const IRect kBlot(76, 56, 84, 64);

// A fine ramp per channel, each with its own slope, so that deep samples use their low bits, with
// a dark square blot for the tools to remove.
double sampleAt(int x, int y, int id, DataStorage::ChannelType t)
{
    if (id == DataStorage::ChannelIds::Alpha)
        return EngineTest::topOf(t);
    if (kBlot.contains(x, y))
        return std::floor(EngineTest::topOf(t) * 0.05);
    const double v = EngineTest::topOf(t) * (0.25 + 0.5 * double(x * (id % 3 + 1) + y * (id % 2 + 1)) / (3 * kW + 2 * kH));
    return t == DataStorage::ChannelF32 ? double(float(v)) : std::floor(v);
}

// A mask hiding the left quarter and half showing a band through the middle.
DataStorage::DataChannel::ptr_t maskOf()
{
    DataStorage::DataChannel::ptr_t mask(new DataStorage::DataChannel(ISize(kW, kH), DataStorage::ChannelU8));
    const uint8_t shown = 255, half = 128, hidden = 0;
    mask->fillRect(IRect(0, 0, kW, kH), &shown);
    mask->fillRect(IRect(0, 0, kW / 4, kH), &hidden);
    mask->fillRect(IRect(0, 50, kW, 70), &half);
    return mask;
}

std::vector<uint8_t> maskBytes(const WorkSpace& ws)
{
    const DataStorage::DataChannel::ptr_t& mask = ws.GetDocument()->FindLayer(1)->GetMask();
    return mask ? channelBytes(*mask) : std::vector<uint8_t>();
}

DocumentData::ptr_t documentOf(const Kind& k)
{
    const unsigned channels = k.colours | (1u << DataStorage::ChannelIds::Alpha);
    DataStorage::PixelPlane::ptr_t plane(new DataStorage::PixelPlane(EngineTest::planeOf(
        channels, k.type, kW, kH, [&](DataStorage::ChannelId id, int x, int y) { return sampleAt(x, y, id, k.type); })));
    RasterLayer::ptr_t layer(new RasterLayer());
    layer->SetName(QStringLiteral("Layer 1"));
    layer->SetPlane(plane);
    layer->SetChannels(channels);
    layer->SetMask(maskOf());
    DocumentData::ptr_t doc(new DocumentData());
    doc->SetSize(kW, kH);
    doc->SetChannelSet(channels);
    doc->SetSampleType(k.type);
    doc->SetMetaData(MetaData::ptr_t(new MetaData()));
    Layer::ptr_t l(layer);
    doc->ActiveLayersForEdit().layerIds = {doc->AddLayer(l, 0, 0, 0)};
    return doc;
}

// Every channel of the layer (colours and transparency), as its own type's samples.
std::vector<std::vector<double>> samples(const DataStorage::PixelPlane& plane, unsigned channels)
{
    std::vector<std::vector<double>> out;
    for (DataStorage::ChannelIdIterator it(channels); !it.atEnd(); ++it)
        out.push_back(EngineTest::samplesOf(plane, *it));
    return out;
}

void post(Pentimore& f, int kind, DPoint at, const QVariant& data = QVariant())
{
    PenEvent e;
    e.kind = kind;
    e.point = at;
    e.data = data;
    f.PostJob(e);
}

void markBlot(Pentimore& f)
{
    DataStorage::DataChannel marks(f.strokeMap().size(), DataStorage::ChannelU8);
    const uint8_t one = kStrokeSelection;
    marks.fillRect(kBlot, &one);
    ASSERT_TRUE(f.setStrokeMap(marks));
}

struct Tool {
    const char* name;
    IRect reach;    // nothing outside may change
    bool deep;      // works at the samples' own depth (the patch and line engines rebuild in 8-bit RGB)
    int markSteps;  // undo steps of the marks the tool needs
    std::function<void(Pentimore&)> run;
};

// A stroke of a stamp brush across the blot, copying from up and left of it, the source scaled
// and flipped as given.
std::function<void(Pentimore&)> brushStroke(int task, float scale = 1.0f, int flips = 0)
{
    return [=](Pentimore& f) {
        f.setTaskKind(task);
        f.penSize = 12;
        f.penHardness = 0.8f;
        f.strength = 1.0f;
        f.cloneScale = scale;
        f.flipFlags = flips;
        f.sourceDefined = true;
        f.sourcePoint = IPoint(40, 30);
        f.anchorPoint = IPoint(76, 60);
        post(f, PenPress, DPoint(76, 60), QPointF(76, 60));
        post(f, PenMove, DPoint(80, 60), QPointF(76, 60));
        post(f, PenRelease, DPoint(84, 60), QPointF(80, 60));
    };
}

const Tool kTools[] = {
    {"spot", IRect(80 - 24, 60 - 24, 80 + 25, 60 + 25), true, 0,
     [](Pentimore& f) {
         f.toolOptions.spotSize = 11;
         f.setTaskKind(eTaskSpot);
         post(f, 0, DPoint(80, 60));
     }},
    {"patch", IRect(80 - 6, 60 - 6, 80 + 7, 60 + 7), false, 1,
     [](Pentimore& f) {
         markBlot(f);
         f.toolOptions.patchSize = 6;
         f.setTaskKind(eTaskPatch);
         post(f, 0, DPoint(80, 60), QPoint(40, 60));
     }},
    {"line", IRect(60 - 20, 60 - 20, 100 + 21, 60 + 21), false, 1,
     [](Pentimore& f) {
         markBlot(f);
         f.toolOptions.zone = 4;
         f.setTaskKind(eTaskLine);
         f.lineVertices = {IPoint(60, 60), IPoint(100, 60)};
         post(f, 0, DPoint(100, 60));
     }},
    {"clone stamp", IRect(76 - 6, 60 - 6, 84 + 7, 60 + 7), true, 0, brushStroke(eTaskClonePen)},
    {"clone stamp, scaled and flipped", IRect(76 - 6, 60 - 6, 84 + 7, 60 + 7), true, 0,
     brushStroke(eTaskClonePen, 1.7f, 3)},
    {"Morvane brush", IRect(76 - 6, 60 - 6, 84 + 7, 60 + 7), true, 0, brushStroke(eTaskMorvanePen)},
    {"history brush over a spot", IRect(80 - 24, 60 - 24, 80 + 25, 60 + 25), true, 1,
     [](Pentimore& f) {
         f.toolOptions.spotSize = 11;
         f.setTaskKind(eTaskSpot);
         post(f, 0, DPoint(80, 60));
         ASSERT_TRUE(waitIdle(f));
         f.setTaskKind(eTaskHistoryPen);
         f.penSize = 6; // across part of the spot only
         f.strength = 0.7f;
         post(f, PenPress, DPoint(78, 60), QPointF(78, 60));
         post(f, PenRelease, DPoint(82, 60), QPointF(78, 60));
     }},
};

// A deep sample that is a whole multiple of the 8-bit step.
bool onEightBitStep(double v, DataStorage::ChannelType t)
{
    if (t == DataStorage::ChannelU16)
        return std::fmod(v, 257.0) == 0.0;
    const double k = v * 255.0;
    return std::fabs(k - std::round(k)) < 1e-4;
}

} // namespace

TEST(RetouchSampleKinds, ToolsWorkEveryChannelAtItsOwnDepthAndUndoExactly)
{
    ensureApp();
    for (const Tool& tool : kTools)
        for (const Kind& k : kKinds) {
            SCOPED_TRACE(std::string(tool.name) + ", " + k.name);
            Bench b(documentOf(k));
            Pentimore& f = *b.filter;
            const unsigned all = k.colours | (1u << DataStorage::ChannelIds::Alpha);
            const std::vector<std::vector<double>> before = samples(*b.ws->GetLayerPlane(1), all);
            const std::vector<uint8_t> mask = maskBytes(*b.ws);
            ASSERT_EQ(mask.size(), size_t(kW) * kH);
            const int steps = undoSteps(*b.ws);
            tool.run(f);
            ASSERT_TRUE(waitIdle(f));
            ASSERT_EQ(f.lastError(), QString());
            const std::vector<std::vector<double>> after = samples(*b.ws->GetLayerPlane(1), all);
            ASSERT_EQ(after.size(), before.size());
            const size_t alpha = after.size() - 1;
            EXPECT_EQ(after[alpha], before[alpha]);
            EXPECT_EQ(maskBytes(*b.ws), mask);
            long beyond = 0, deepChanged = 0, deepOnStep = 0;
            for (size_t c = 0; c < alpha; ++c) {
                long changed = 0;
                for (int y = 0; y < kH; ++y)
                    for (int x = 0; x < kW; ++x) {
                        const size_t i = size_t(y) * kW + x;
                        if (after[c][i] == before[c][i])
                            continue;
                        ++changed;
                        beyond += !tool.reach.contains(x, y);
                        if (tool.deep && k.type != DataStorage::ChannelU8) {
                            ++deepChanged;
                            deepOnStep += onEightBitStep(after[c][i], k.type);
                        }
                    }
                EXPECT_GT(changed, 0) << "channel " << c;
            }
            EXPECT_EQ(beyond, 0);
            // The ramp's own samples seldom fall on an 8-bit step: a tool working in 8 bits puts them all there.
            if (tool.deep && k.type != DataStorage::ChannelU8) {
                EXPECT_GT(deepChanged, 20);
                EXPECT_LT(deepOnStep, deepChanged / 2) << deepOnStep << " of " << deepChanged;
            }
            EXPECT_EQ(undoSteps(*b.ws), steps + tool.markSteps + 1);
            for (int i = undoSteps(*b.ws); i > steps; --i)
                b.ws->Undo();
            EXPECT_EQ(samples(*b.ws->GetLayerPlane(1), all), before);
            EXPECT_EQ(maskBytes(*b.ws), mask);
        }
}
