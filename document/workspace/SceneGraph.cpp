#include "document/workspace/SceneGraph.h"

#include <QMutex>

namespace Orvex::Document {
IViewportGeometry::~IViewportGeometry() = default;
} // namespace Orvex::Document

namespace Orvex::Document::Detail {

namespace {
QMutex g_factoryLock;
SceneGraphFactory& factory()
{
    static SceneGraphFactory f;
    return f;
}
} // namespace

ISceneGraph::~ISceneGraph() = default;

DataStorage::DataPyramid* ISceneGraph::ViewPyramid()
{
    return nullptr;
}

DataStorage::DataPyramid* ISceneGraph::SelectionPyramid()
{
    return nullptr;
}

DataStorage::DataPyramid* ISceneGraph::WorkingPyramid()
{
    return nullptr;
}

const DataStorage::PixelPlane& ISceneGraph::CompositePlane(int)
{
    static const DataStorage::PixelPlane empty;
    return empty;
}

const DataStorage::PixelPlane& ISceneGraph::BackgroundPlane()
{
    return CompositePlane(0);
}

void ISceneGraph::SetMainViewport(IViewportGeometry*) {}
void ISceneGraph::SetNavigatorViewport(IViewportGeometry*) {}
void ISceneGraph::ViewportZoomed(double) {}
void ISceneGraph::ViewportPanned() {}

void SetSceneGraphFactory(SceneGraphFactory f)
{
    QMutexLocker lock(&g_factoryLock);
    factory() = std::move(f);
}

ISceneGraph* CreateSceneGraph(int a, int b)
{
    SceneGraphFactory f;
    {
        QMutexLocker lock(&g_factoryLock);
        f = factory();
    }
    return f ? f(a, b) : new NullSceneGraph(a, b);
}

NullSceneGraph::NullSceneGraph(int, int) {}

int NullSceneGraph::UpdateDocument(const DocumentData::ptr_t& document, int32_t, const ActiveLayers&, int mode)
{
    ++updates;
    lastUpdateMode = mode;
    const bool changedChannels = !document_ || !document || document_->GetChannelSet() != document->GetChannelSet();
    document_ = document;
    if (changedChannels)
        channels_ = document ? document->GetChannelSet() : 0;
    validation_ = StateValidated;
    return 0;
}

void NullSceneGraph::DocumentReplaced(const DocumentData*) {}

void NullSceneGraph::Validate(int)
{
    validation_ = StateValidated;
}

void NullSceneGraph::InvalidateLayer(const DocumentData*, uint32_t, int how)
{
    if (how)
        ++invalidations;
}

void NullSceneGraph::InvalidateLayerChannels(uint32_t, uint32_t channels)
{
    if (channels)
        ++invalidations;
}

void NullSceneGraph::InvalidateLayerRects(uint32_t, uint32_t channels, const std::vector<IRect>& rects)
{
    if (channels && !rects.empty())
        ++invalidations;
}

void NullSceneGraph::InvalidateLayerNode(uint32_t, int how, uint32_t channels)
{
    if (how && channels)
        ++invalidations;
}

void NullSceneGraph::InvalidateSelection(int32_t)
{
    ++invalidations;
}

void NullSceneGraph::InvalidateSelectionRects(int32_t, const std::vector<IRect>& rects)
{
    if (!rects.empty())
        ++invalidations;
}

void NullSceneGraph::LayerReplaced(uint32_t, Layer*, bool replaced, const DocumentData::ptr_t&, int how)
{
    if (replaced)
        ++layerReplacements;
    if (how)
        ++invalidations;
}

void NullSceneGraph::SelectionReplaced(int32_t, Selection*, bool, const DocumentData::ptr_t&, int how)
{
    if (how)
        ++invalidations;
}

int NullSceneGraph::ReplaceLayerNode(uint32_t, Layer*)
{
    return 0;
}

void NullSceneGraph::Reset()
{
    document_ = nullptr;
    validation_ = 0;
}

void NullSceneGraph::ResetPending() {}

int NullSceneGraph::SetActiveLayer(uint32_t layerId, int, int)
{
    if (layerId == lastActiveLayer)
        return 0;
    lastActiveLayer = layerId;
    return 0x40;
}

int NullSceneGraph::SetActiveSelection(Selection*)
{
    return 0;
}

bool NullSceneGraph::SetChannels(uint32_t channels)
{
    channels &= 0x3FFFE;
    if (channels == channels_ || channels == 0)
        return false;
    channels_ = channels;
    return true;
}

void NullSceneGraph::UndoStateChanged()
{
    ++undoStateChanges;
}

void NullSceneGraph::StopWorker() {}

} // namespace Orvex::Document::Detail
