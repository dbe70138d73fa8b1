// A slider change in the levels panel on a 12 MP 8-bit RGB layer: the panel's push and the scene
// graph's recomposite of the whole image at full resolution (what a view at 100 % over the whole
// image needs), beside the levels engine alone on the same pixels. items_processed counts the
// pixels on both sides; the panel's overhead is the ratio of the two times.
//
// The visible-area pair: a main viewport at 100 % shows 1920 x 1088 pixels (whole 64-pixel
// tiles) of the same layer; a change is timed until the scene graph's worker has handed the
// visible part to the view pyramid (its first pass), the rest of the image being finished with
// the clock stopped. Beside it the scene graph given the same change without the panel, and the
// levels kernel alone on that rectangle.

#include "document/compositing/LayerCombiner.h"
#include "document/layers/AdjustLayer.h"
#include "document/layers/RasterLayer.h"
#include "document/metadata/MetaData.h"
#include "document/scenegraph/SceneGraph.h"
#include "document/workspace/SceneGraph.h"
#include "document/workspace/ViewportGeometry.h"
#include "document/workspace/WorkSpace.h"
#include "filters/adjustments/Adjustment_Levels.h"
#include "filters/adjustments/panels/Adj_LevelsUI.h"
#include "gui/widgets/OrvexSpinBox.h"
#include "storage/ChannelRegions.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"

#include <QApplication>
#include <QSpinBox>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <vector>

using namespace Orvex;
using namespace Orvex::Document;
using namespace Orvex::DataStorage;

namespace {

constexpr int kWidth = 4000, kHeight = 3000; // 12 MP
const IRect kVisible(1024, 960, 2944, 2048);      // a full-HD view at 100 %, on tile edges

void ensureApp()
{
    static int argc = 1;
    static char name[] = "bench_panels";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static QApplication app(argc, argv);
    }
}

PixelPlane::ptr_t photo()
{
    PixelPlane::ptr_t p(new PixelPlane(0x201Cu, ChannelU8, ISize(kWidth, kHeight)));
    std::vector<uint8_t> row(size_t(kWidth) * kHeight);
    for (int c = 0; c < 3; ++c) {
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = uint8_t((i * (7 + c * 5) + i / kWidth * 3) & 0xFF);
        setData(*p->channelRW(ChannelId(2 + c)), p->rect(), row.data(), unsigned(kWidth));
    }
    p->channelRW(13)->fillRectMax(p->rect());
    return p;
}

// A main viewport that shows kVisible at zoom 1.
class VisibleArea : public IViewportGeometry
{
public:
    DRect visibleImageRect(bool) const override
    {
        return DRect(kVisible.left, kVisible.top, kVisible.right, kVisible.bottom);
    }
    double zoomFactor() const override { return 1.0; }
};

struct PanelCase
{
    WorkSpace::ptr_t ws;
    std::unique_ptr<Adj_LevelsUI> panel;
    PanelCase()
    {
        ensureApp();
        RasterLayer::ptr_t raster(new RasterLayer());
        raster->SetName(QStringLiteral("Photo"));
        raster->SetPlane(photo());
        raster->SetChannels(0x201Cu);
        raster->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
        DocumentData::ptr_t doc(new DocumentData());
        doc->SetSize(kWidth, kHeight);
        doc->SetChannelSet(0x201Cu);
        doc->SetSampleType(ChannelU8);
        doc->SetMetaData(MetaData::ptr_t(new MetaData()));
        Layer::ptr_t holder(raster);
        doc->AddLayer(holder, 0, 0, 0);
        holder->CalcBounds(nullptr);
        AdjustLayer::ptr_t layer(new AdjustLayer());
        layer->SetAdjustment(Adjustment::ptr_t(new Adjustment_Levels()));
        layer->SetChannels(0x201Cu);
        layer->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
        Layer::ptr_t l(layer);
        const uint32_t id = doc->AddLayer(l, 0, 0, 1);
        Orvex::Document::Detail::RegisterCompositingSceneGraph();
        ws = new WorkSpace();
        Orvex::Document::Detail::SetSceneGraphFactory({});
        sDocumentSnapshots s;
        s.entries.push_back({doc, QString()});
        ws->SetDocument(s, QString(), true);
        ws->GetSceneGraph()->Validate(2);
        panel = std::make_unique<Adj_LevelsUI>(qobject_cast<AdjustLayer*>(ws->GetDocument()->FindLayer(id).get()));
        panel->start(ws.get());
        panel->show();
    }
    ~PanelCase() { panel->accept(false); }
};

void BM_LevelsPanelChange(benchmark::State& state)
{
    PanelCase c;
    QSpinBox* light = c.panel->srcLight()->spinBox();
    int v = 200;
    for (auto _ : state) {
        v = v == 200 ? 201 : 200;
        light->setValue(v);
        c.ws->GetSceneGraph()->Validate(2);
        QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_LevelsPanelChange)->Name("levels_slider_change_12mp/panel")->Iterations(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LevelsEngineChange(benchmark::State& state)
{
    PixelPlane::ptr_t source = photo();
    PixelPlane destination(0x201Cu, ChannelU8, ISize(kWidth, kHeight));
    Adjustment_Levels levels;
    ChannelRegions regions;
    regions.add(0x1Cu, source->rect());
    PrecalcHolder context;
    float light = 200.0f / 255.0f;
    for (auto _ : state) {
        light = light == 200.0f / 255.0f ? 201.0f / 255.0f : 200.0f / 255.0f;
        levels.channels[0].SrcLight = light;
        levels.Apply(destination, *source, regions, 0, nullptr, context);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_LevelsEngineChange)->Name("levels_slider_change_12mp/engine")->Iterations(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// Sleeps in the event loop, as the editor's GUI thread does, until flag is set.
void waitFor(const bool& flag)
{
    while (!flag)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Times `change` until the view pyramid got the visible area; the rest is finished untimed.
void timeVisibleUpdates(benchmark::State& state, PanelCase& c, const std::function<void()>& change)
{
    VisibleArea view;
    auto* graph = c.ws->GetSceneGraph();
    graph->SetMainViewport(&view);
    bool shown = false, validated = false;
    QObject listening; // ends the connections with this function
    QObject::connect(graph->ViewPyramid(), &DataPyramid::Updated, &listening, [&] { shown = true; });
    QObject::connect(graph, &Orvex::Document::Detail::ISceneGraph::Validated, &listening, [&] { validated = true; });
    for (auto _ : state) {
        shown = validated = false;
        change();
        waitFor(shown);
        state.PauseTiming();
        waitFor(validated);
        state.ResumeTiming();
    }
    graph->SetMainViewport(nullptr);
    state.SetItemsProcessed(state.iterations() * int64_t(kVisible.width()) * kVisible.height());
}

void BM_LevelsPanelChangeVisible(benchmark::State& state)
{
    PanelCase c;
    QSpinBox* light = c.panel->srcLight()->spinBox();
    int v = 200;
    // the push asks for the deferred validation the editor's views wait for
    timeVisibleUpdates(state, c, [&] { light->setValue(v = v == 200 ? 201 : 200); });
}
BENCHMARK(BM_LevelsPanelChangeVisible)->Name("levels_slider_change_visible_1920x1088/panel")->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same change written straight into the layer's adjustment and the scene graph told, with
// no panel: the compositing engine's own time for the visible area.
void BM_GraphChangeVisible(benchmark::State& state)
{
    PanelCase c;
    const uint32_t id = c.panel->layer()->GetId();
    auto* layer = qobject_cast<AdjustLayer*>(c.ws->GetDocument()->FindLayer(id).get());
    auto* levels = qobject_cast<Adjustment_Levels*>(const_cast<Adjustment*>(layer->GetAdjustment().get()));
    float light = 200.0f / 255.0f;
    timeVisibleUpdates(state, c, [&] {
        light = light == 200.0f / 255.0f ? 201.0f / 255.0f : 200.0f / 255.0f;
        levels->channels[0].SrcLight = light;
        c.ws->GetSceneGraph()->InvalidateLayerRects(id, 0x1Cu, {IRect(0, 0, kWidth, kHeight)});
    });
}
BENCHMARK(BM_GraphChangeVisible)->Name("levels_slider_change_visible_1920x1088/graph")->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LevelsEngineChangeVisible(benchmark::State& state)
{
    PixelPlane::ptr_t source = photo();
    PixelPlane destination(0x201Cu, ChannelU8, ISize(kWidth, kHeight));
    Adjustment_Levels levels;
    ChannelRegions regions;
    regions.add(0x1Cu, kVisible);
    PrecalcHolder context;
    float light = 200.0f / 255.0f;
    for (auto _ : state) {
        light = light == 200.0f / 255.0f ? 201.0f / 255.0f : 200.0f / 255.0f;
        levels.channels[0].SrcLight = light;
        levels.Apply(destination, *source, regions, 0, nullptr, context);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kVisible.width()) * kVisible.height());
}
BENCHMARK(BM_LevelsEngineChangeVisible)->Name("levels_slider_change_visible_1920x1088/engine")->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
