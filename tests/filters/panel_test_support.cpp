/*
 * Builds a document with a ramp-filled raster layer and an adjustment layer, puts it in a
 * workspace that has a scene graph, and flattens the composite into bytes for comparison.
 * documentOf feeds workspaceOf, whose result goes to compositeBytes. isolateUserFolders stands
 * apart and has to run before the code under test looks up its data or config folder.
 */
#include "panel_test_support.h"

#include "document/compositing/LayerCombiner.h"
#include "document/layers/RasterLayer.h"
#include "document/metadata/MetaData.h"
#include "document/scenegraph/SceneGraph.h"
#include "document/workspace/SceneGraph.h"
#include "filter_test_support.h"
#include "storage/ChannelId.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

namespace PanelTest {

using namespace Orvex::DataStorage;

namespace {

// The 5 * c term sets the channels apart, and the clamp keeps the product within T. For c = 2, x =
// 10, y = 0 the ramp is 70 / 300, stored as 59 with a top of 255; from a sum of 300 on it stays at
// the top.
template <class T>
void fillRamp(DataStorage::DataChannel& ch, int c, double top)
{
    std::vector<T> row(size_t(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            row[size_t(y) * W + size_t(x)] = T(std::min(double(x * 6 + c * 5 + y) / 300.0, 1.0) * top);
    setData(ch, IRect(0, 0, W, H), row.data(), unsigned(W * sizeof(T)));
}

} // namespace

DocumentData::ptr_t documentOf(uint32_t colours, int type, Adjustment* adjustment, uint32_t& levelsId)
{
    const uint32_t mask = colours | (1u << ChannelIds::Alpha);
    PixelPlane::ptr_t plane(new PixelPlane(mask, DataStorage::ChannelType(type), ISize(W, H)));
    // Alpha is channel 13 and lies outside this loop; it is filled to its maximum below, so the
    // photo is opaque even when colours already has that bit.
    for (int c = 1; c <= 12; ++c) {
        if (!(colours & (1u << c)))
            continue;
        DataStorage::DataChannel& ch = *plane->channelRW(c);
        if (type == DataStorage::ChannelU8)
            fillRamp<uint8_t>(ch, c, 255);
        else if (type == DataStorage::ChannelU16)
            fillRamp<uint16_t>(ch, c, 65535);
        else
            fillRamp<float>(ch, c, 1);
    }
    plane->channelRW(ChannelIds::Alpha)->fillRectMax(IRect(0, 0, W, H));
    RasterLayer::ptr_t raster(new RasterLayer());
    raster->SetName(QStringLiteral("Background"));
    raster->SetPlane(plane);
    raster->SetChannels(mask);
    raster->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
    DocumentData::ptr_t doc(new DocumentData());
    doc->SetSize(W, H);
    doc->SetChannelSet(mask);
    doc->SetSampleType(type);
    doc->SetMetaData(MetaData::ptr_t(new MetaData()));
    Layer::ptr_t holder(raster);
    doc->AddLayer(holder, 0, 0, 0);
    holder->CalcBounds(nullptr);
    AdjustLayer::ptr_t layer(new AdjustLayer());
    // The smart pointer takes the raw adjustment over, so the caller must not delete it.
    layer->SetAdjustment(Adjustment::ptr_t(adjustment));
    layer->SetName(QStringLiteral("Adjustment"));
    layer->SetChannels(mask);
    layer->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
    Layer::ptr_t l(layer);
    levelsId = doc->AddLayer(l, 0, 0, 1);
    return doc;
}

// Channels are joined in ascending order with no marks between them, so two results compare
// meaningfully only for the same size, channel set and sample type. The workspace needs a scene
// graph, as workspaceOf gives it.
std::vector<uint8_t> compositeBytes(WorkSpace& ws)
{
    ws.GetSceneGraph()->Validate(2);
    QCoreApplication::processEvents();
    const PixelPlane& plane = ws.GetSceneGraph()->CompositePlane(2);
    std::vector<uint8_t> all;
    for (int c = 1; c <= 13; ++c) {
        if (!plane.channel(c))
            continue;
        const std::vector<uint8_t> b = FilterTest::channelBytes(*plane.channel(c));
        all.insert(all.end(), b.begin(), b.end());
    }
    return all;
}


void isolateUserFolders()
{
    // Static, so the folder outlives every test and is removed at exit; it comes before done,
    // whose initialiser uses its path and runs once however often this is called.
    static QTemporaryDir folder;
    static const bool done = [] {
        qputenv("XDG_DATA_HOME", QFile::encodeName(folder.path() + QStringLiteral("/data")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.path() + QStringLiteral("/config")));
        return true;
    }();
    (void)done;
}

WorkSpace::ptr_t workspaceOf(const DocumentData::ptr_t& doc)
{
    // Registration has to come before the constructor. The factory is emptied right after it, so
    // it does not carry over to workspaces made later elsewhere.
    Orvex::Document::Detail::RegisterCompositingSceneGraph();
    WorkSpace::ptr_t ws = new WorkSpace();
    Orvex::Document::Detail::SetSceneGraphFactory({});
    sDocumentSnapshots s;
    s.entries.push_back({doc, QString()});
    ws->SetDocument(s, QString(), true);
    return ws;
}

} // namespace PanelTest
