#include "document/workspace/SceneGraph.h"

#include "document/workspace/DocumentCompositor.h"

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
    // The returned reference has to outlive the call, so graphs without a composite share this one
    // empty plane.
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
void ISceneGraph::RequestThumbnails(const DocumentData* document, uint32_t id, int bits)
{
    if (bits == 0 || !ThumbnailRequestsOn())
        return;
    // Tested for equality and not as a bit: 0x6 goes on to the single tests below, where the 2 has
    // no effect.
    if (bits == 2) {
        RequestThumbnail(0, document, 0);
        return;
    }
    if (bits & 0x4)
        RequestThumbnail(0, document, id);
    if (bits & 0x8)
        RequestThumbnail(1, document, id);
    if (bits & 0x10)
        RequestThumbnail(2, document, id);
    if (bits & 0x20)
        RequestThumbnail(4, document, id);
}

void ISceneGraph::RequestThumbnail(int kind, const DocumentData* document, uint32_t id)
{
    if (!ThumbnailRequestsOn() || !document)
        return;
    auto queued = [&](int k, uint32_t i) {
        // Kind, document pointer and id must all match, so the same layer in a newer document
        // version is a separate request.
        for (const sThumbnailRef& r : thumbnailQueue_)
            if (r.kind == k && r.object.get() == document && r.id == i)
                return true;
        return false;
    };
    if (queued(kind, id))
        return;
    // The queue entry shares ownership, which keeps this version alive until the request is taken
    // or cleared.
    const DocumentData::ptr_t guard(const_cast<DocumentData*>(document));
    // On an empty queue (1, doc, 7) leaves {0, doc, 0} and {1, doc, 7}; a following (0, doc, 7)
    // adds only its own entry.
    if (kind <= 2) {
        if (!queued(0, 0))
            thumbnailQueue_.push_back({0, guard, 0});
        // The document's own picture was queued just above; going on would add it twice.
        if (kind == 0 && id == 0)
            return;
    }
    thumbnailQueue_.push_back({kind, guard, id});
}

const DataStorage::PixelPlane* ISceneGraph::ThumbnailLevel(int, uint32_t)
{
    return nullptr;
}

int32_t ISceneGraph::ShownSelectionId() const
{
    return 0;
}

void SetSceneGraphFactory(SceneGraphFactory f)
{
    QMutexLocker lock(&g_factoryLock);
    factory() = std::move(f);
}

ISceneGraph* CreateSceneGraph(int a, int b)
{
    SceneGraphFactory f;
    {
        // Copied under the lock and called after its release: a factory that itself registers
        // another one would otherwise deadlock on this non-recursive mutex.
        QMutexLocker lock(&g_factoryLock);
        f = factory();
    }
    return f ? f(a, b) : new NullSceneGraph(a, b);
}

// Only the low byte of b counts: 0 and 0x100 switch thumbnail requests off, 1 switches them on.
NullSceneGraph::NullSceneGraph(int, int b) : thumbnails_((b & 0xFF) != 0) {}

const DataStorage::PixelPlane& NullSceneGraph::CompositePlane(int)
{
    const uint32_t tag = document_ ? uint32_t(document_->tag()) : 0u;
    if (tag != compositeOf_) {
        composite_ = DataStorage::PixelPlane();
        if (document_)
            CompositeDocument(*document_, composite_, nullptr);
        compositeOf_ = tag;
    }
    return composite_;
}

const DataStorage::PixelPlane* NullSceneGraph::ThumbnailLevel(int kind, uint32_t id)
{
    // Without pyramids the document's own composite stands in for its picture.
    if (kind != 0 || id != 0 || !document_)
        return nullptr;
    return &CompositePlane(0);
}

int NullSceneGraph::UpdateDocument(const DocumentData::ptr_t& document, int32_t, const ActiveLayers&, int mode)
{
    ++updates;
    lastUpdateMode = mode;
    // Compared before document_ is overwritten. A choice made through SetChannels survives an
    // update to a version with the same channel set and is lost when the set differs.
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

void NullSceneGraph::InvalidateLayer(const DocumentData* document, uint32_t layerId, int how)
{
    if (how)
        ++invalidations;
    // The tag does not show a change made inside the same document, so it is forgotten here, even
    // when how is 0.
    compositeOf_ = 0;
    RequestThumbnails(document, layerId, how);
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

void NullSceneGraph::LayerReplaced(uint32_t layerId, Layer*, bool replaced, const DocumentData::ptr_t& holder, int how)
{
    if (replaced)
        ++layerReplacements;
    if (how)
        ++invalidations;
    RequestThumbnails(holder.get(), layerId, how);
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
    compositeOf_ = 0;
    composite_ = DataStorage::PixelPlane();
    // Queued requests hold references to document versions, so clearing the queue lets go of those
    // too.
    thumbnailQueue_.clear();
}

void NullSceneGraph::ResetPending() {}

int NullSceneGraph::SetActiveLayer(uint32_t layerId, int, int)
{
    if (layerId == lastActiveLayer)
        return 0;
    lastActiveLayer = layerId;
    return 0x40;
}

int NullSceneGraph::SetActiveSelection(Selection* selection)
{
    shownSelection_ = selection ? int32_t(selection->GetId()) : 0;
    return 0;
}

bool NullSceneGraph::SetChannels(uint32_t channels)
{
    // Bits outside 1 to 17 are dropped before the comparison: 0x1 becomes 0 and is refused, 0x7 is
    // kept as 0x6.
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
