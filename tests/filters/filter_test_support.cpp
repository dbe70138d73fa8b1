/*
 * Builds small RGB + alpha documents, connects a retouching filter to a workspace holding one, and
 * drives that filter as a user would while the test polls for its worker. A test usually makes a
 * document, wraps it in a Bench, takes a tool, sends pen events, waits, and then compares channel
 * bytes or undo steps. The waits handle events on the calling thread and give up after 60 seconds,
 * so their result tells a finished job from a hang.
 */
#include "filter_test_support.h"

#include "document/layers/RasterLayer.h"
#include "document/metadata/MetaData.h"
#include "storage/ChannelId.h"
#include "storage/ChannelType.h"
#include "storage/DataChannel.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QThread>

#include <cstdlib>

namespace FilterTest {

using namespace Orvex::DataStorage;

void ensureApp()
{
    if (QCoreApplication::instance())
        return;
    // QApplication keeps references to argc and argv, so both must live as long as the application
    // does.
    static int argc = 1;
    static char name[] = "test_filters";
    static char* argv[] = {name, nullptr};
    // The platform plugin is chosen while QApplication is constructed, so this has to be set
    // before.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Kept to the end of the process, never destroyed: run from the exit handlers, its destructor
    // would close the windows still open (a tool tip, a window awaiting deleteLater) after Qt's
    // per-thread data is gone, and crash now and then.
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\ndefault.debug=false"));
}

// The cast wraps modulo 256: on row 0 red climbs to 255 and starts again from 0 at x = 664. Blue
// runs from 60 to 139 and drops back to 60 at y = 240.
uint8_t background(int x, int y, int c)
{
    switch (c) {
    case 0: return uint8_t(90 + x / 4 + y / 8);
    case 1: return uint8_t(140 + (x + y) / 16);
    default: return uint8_t(60 + y / 3 % 80);
    }
}

DocumentData::ptr_t makePhoto(int width, int height, const std::vector<IPoint>& defects, int defect)
{
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                uint8_t v = background(x, y, c);
                // Doubling the distance keeps the test in integers: a defect of 5 covers offsets
                // -2 to 2, one of 4 covers -1 to 1, and the default 0 covers nothing.
                for (const IPoint& d : defects)
                    if (std::abs(x - d.x) * 2 < defect && std::abs(y - d.y) * 2 < defect)
                        v = uint8_t(10 + c);
                rgb[(size_t(y) * size_t(width) + size_t(x)) * 3 + size_t(c)] = v;
            }
    return makePhotoOf(width, height, rgb);
}

DocumentData::ptr_t makePhotoOf(int width, int height, const std::vector<uint8_t>& rgb,
                                const std::vector<uint8_t>& alpha)
{
    PixelPlane::ptr_t plane(new PixelPlane(0x201Cu, ChannelU8, ISize(width, height)));
    std::vector<uint8_t> samples(size_t(width) * size_t(height));
    const int ids[3] = {ChannelIds::Red, ChannelIds::Green, ChannelIds::Blue};
    for (int c = 0; c < 3; ++c) {
        // Picks one colour out of the interleaved samples: green of pixel 5 is rgb[16].
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = rgb[i * 3 + size_t(c)];
        setData(*plane->channelRW(ids[c]), IRect(0, 0, width, height), samples.data(), unsigned(width));
    }
    if (alpha.empty())
        plane->channelRW(ChannelIds::Alpha)->fillRectMax(IRect(0, 0, width, height));
    else
        setData(*plane->channelRW(ChannelIds::Alpha), IRect(0, 0, width, height), alpha.data(), unsigned(width));

    RasterLayer::ptr_t layer(new RasterLayer());
    layer->SetName(QStringLiteral("Background"));
    layer->SetPlane(plane);
    layer->SetChannels(0x201C);
    DocumentData::ptr_t doc(new DocumentData());
    doc->SetSize(width, height);
    doc->SetMetaData(MetaData::ptr_t(new MetaData()));
    Layer::ptr_t l(layer);
    const uint32_t id = doc->AddLayer(l, 0, 0, 0);
    // layerChannel reads whichever layer is active, so the new layer has to be selected here.
    doc->ActiveLayersForEdit().layerIds = {id};
    return doc;
}

// The comma expression creates the application before the workspace and the filter, since member
// initialisers run ahead of the body. A custom filter passes into the ownership of the bench.
Bench::Bench(const DocumentData::ptr_t& doc, Pentimore* custom)
    : ws((ensureApp(), new WorkSpace())), filter(custom ? custom : new Pentimore())
{
    ensureApp();
    sDocumentSnapshots s;
    s.entries.push_back({doc, QString()});
    ws->SetDocument(s, QString(), true);
    filter->showErrors = false;
    ws->SetFilter(WorkSpaceFilter::ptr_t(filter.get()));
}

// The worker gets its chance to finish before the filter is disconnected and the members are
// released.
Bench::~Bench()
{
    waitIdle(*filter);
    ws->SetFilter(nullptr);
}

PenEvent penEvent(int kind, double x, double y, const QVariant& data)
{
    PenEvent e;
    e.kind = kind;
    e.point = DPoint(x, y);
    e.data = data;
    return e;
}

bool waitIdle(Pentimore& filter)
{
    QElapsedTimer timer;
    timer.start();
    // A job is handed over and then taken by the worker: give it the chance to start first.
    QCoreApplication::processEvents();
    while (filter.IsRunning()) {
        if (timer.elapsed() > 60000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    // One last pass delivers what the worker posted just before it went idle.
    QCoreApplication::processEvents();
    return true;
}

// The condition is tested before any event is handled, so one that already holds returns at once,
// unlike waitIdle, which handles events in any case.
bool waitUntil(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 60000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

std::vector<uint8_t> channelBytes(const DataChannel& channel)
{
    std::vector<uint8_t> out(size_t(channel.width()) * size_t(channel.height()) * size_t(channel.elementSize()));
    if (!out.empty())
        getData(channel, channel.rect(), out.data(), unsigned(channel.width() * channel.elementSize()));
    return out;
}

std::vector<uint8_t> layerChannel(const WorkSpace& ws, int channelId)
{
    const PixelPlane::ptr_t& plane = ws.GetLayerPlane(ws.GetActiveLayers().ActiveLayerId());
    if (!plane || !plane->channel(ChannelId(channelId)))
        return {};
    return channelBytes(*plane->channel(ChannelId(channelId)));
}

// The node's index counts from 0, so an index of 2 means 3 steps and -1 means none.
int undoSteps(WorkSpace& ws)
{
    const UndoRedo* node = ws.GetUndoTree().CurrentNode();
    return node ? node->active + 1 : 0;
}

bool takeHealingBrush(Pentimore& f, int size, IPoint source, IPoint anchor)
{
    ToolEntry* e = f.toolEntryById(12);
    if (!e)
        return false;
    e->action->setChecked(true);
    // setChecked does not emit triggered, so the palette's handler is called by hand. The pen and
    // source are set after it, so nothing it does can replace them.
    f.OnToolPaletteTriggered(e->action);
    f.penSize = size;
    f.sourceDefined = true;
    f.sourcePoint = source;
    f.anchorPoint = anchor;
    f.offsetFixed = true;
    return f.taskKind() == eTaskMorvanePen;
}

} // namespace FilterTest
