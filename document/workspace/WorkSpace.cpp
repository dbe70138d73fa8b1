/*
 * Ties the document to its scene graph and to the one active filter. Change calls first mark the
 * layer or selection when asked to, then pass the change on to the scene graph, whose queued
 * Validated signal comes back to start waiting thumbnail work. SetFilter takes the old filter out
 * before it connects the new one, and a smart object under a filter is treated as raster until
 * that filter leaves. Nested busy codes are kept on a stack and reported as one combined state.
 */
#include "document/workspace/WorkSpace.h"

#include "document/layers/SmartObjectLayer.h"
#include "document/workspace/SmartFilterCache.h"

#include "document/DocumentLog.h"
#include "document/metadata/MetaData.h"

#include <QMetaType>

#include <algorithm>

namespace Orvex::Document {

WorkSpace::WorkSpace(int sceneGraphArgA, int sceneGraphArgB)
{
    // Comes before the connect below: a queued signal carrying a const DocumentData* needs that
    // type registered with Qt.
    registerMetaTypes();
    sceneGraph_ = Detail::CreateSceneGraph(sceneGraphArgA, sceneGraphArgB);
    connect(sceneGraph_, &Detail::ISceneGraph::Validated, this, &WorkSpace::SG_Validated, Qt::QueuedConnection);
    // The low byte of the second argument decides: 0x100 leaves thumbnails off, 0x101 turns them
    // on.
    thumbnailsWanted_ = (sceneGraphArgB & 0xFF) != 0;
    if (thumbnailsWanted_)
        EnableThumbnails(true);
}

WorkSpace::~WorkSpace()
{
    // Layers of the history may keep the cache; it no longer serves anyone.
    if (smartFilterCache_) {
        smartFilterCache_->retired = 1;
        dropSmartFilterCache();
    }
    EnableThumbnails(false);
    if (sceneGraph_) {
        sceneGraph_->StopWorker();
        sceneGraph_->disconnect(this);
        delete sceneGraph_;
        sceneGraph_ = nullptr;
    }
    if (filter_) {
        WorkSpaceFilter::ptr_t old = filter_;
        // filter_ is cleared before the filter is told, so a call back into this workspace finds
        // no active filter; old keeps the filter alive until then.
        filter_ = nullptr;
        old->proxy().SetWorkSpace(nullptr);
    }
}

// The document classes by name (the kinds of other areas register themselves there); a value's
// construct operation copies a source or builds the default.
void WorkSpace::registerMetaTypes()
{
    // The static initialiser runs the registrations once per process, however many workspaces are
    // made.
    static const bool once = [] {
        qRegisterMetaType<IPoint>("Orvex::IPoint");
        qRegisterMetaType<MetaData>("Orvex::Document::MetaData");
        qRegisterMetaType<MetaDataSection>("Orvex::Document::MetaDataSection");
        qRegisterMetaType<LayerGroup>("Orvex::Document::LayerGroup");
        qRegisterMetaType<RasterLayer>("Orvex::Document::RasterLayer");
        qRegisterMetaType<SmartObjectLayer>("Orvex::Document::SmartObjectLayer");
        qRegisterMetaType<Selection>("Orvex::Document::Selection");
        qRegisterMetaType<DocPath>("Orvex::Document::DocPath");
        qRegisterMetaType<DocumentData>("Orvex::Document::DocumentData");
        qRegisterMetaType<LayerCombiner>("Orvex::Document::LayerCombiner");
        qRegisterMetaType<VariantDataHolder::ptr_t>("Orvex::Document::VariantDataHolder::ptr_t");
        qRegisterMetaType<Selection::ptr_t>("Orvex::Document::Selection::ptr_t");
        qRegisterMetaType<DocPath::ptr_t>("Orvex::Document::DocPath::ptr_t");
        qRegisterMetaType<DocumentData::ptr_t>("Orvex::Document::DocumentData::ptr_t");
        qRegisterMetaType<const DocumentData*>("const DocumentData*");
        qRegisterMetaType<const DocumentData*>("const Orvex::Document::DocumentData*");
        return true;
    }();
    (void)once;
}

// ---- Busy state

unsigned WorkSpace::BusyStateOf(const std::vector<unsigned>& stack)
{
    // A single code is returned unchanged. With several, codes carrying 0x10 are left out and the
    // rest are merged under 0x4F; if neither of the two lowest bits results, the newest code
    // stands alone. Bit 0x8 suppresses 0x4: {0x5, 0x9} merges to 0xD and gives 0x9, while {0x4,
    // 0x40} gives 0x40.
    if (stack.empty())
        return 0;
    if (stack.size() == 1)
        return stack.front();
    unsigned combined = 0;
    for (unsigned code : stack)
        if (!(code & 0x10))
            combined |= code & 0x4F;
    if (!(combined & 0x3))
        return stack.back();
    if (combined & 0x8)
        combined &= ~0x4u;
    return combined;
}

unsigned WorkSpace::GetBusyState() const
{
    return BusyStateOf(busyStack_);
}

void WorkSpace::SetBusy(bool on, unsigned code)
{
    const unsigned before = GetBusyState();
    if (on) {
        busyStack_.push_back(code);
    } else {
        if (busyStack_.empty())
            return;
        if (code == 0 || code == busyStack_.back()) {
            busyStack_.pop_back();
        } else {
            // Codes may end out of order, so the newest matching one goes: ending 1 on {1, 2, 1,
            // 4} leaves {1, 2, 4}. std::next(it).base() is the forward iterator to the element
            // that the reverse iterator names. An unknown code removes the top instead, so each
            // end call shortens a non-empty stack by one.
            auto it = std::find(busyStack_.rbegin(), busyStack_.rend(), code);
            if (it != busyStack_.rend())
                busyStack_.erase(std::next(it).base());
            else
                busyStack_.pop_back();
        }
    }
    // Listeners hear of the combined state only: a second 1 pushed on {1} emits nothing.
    if (GetBusyState() != before)
        emit WorkSpaceBusyChanged();
}

// ---- Undo helpers

void WorkSpace::SetUndoLimit(int count)
{
    if (count != undoTree_.GetLimit())
        undoTree_.SetLimit(count);
}

int WorkSpace::CreateIsolationGroup(const QString& label, const QString& icon, const char* name, int kind)
{
    const int id = undoTree_.CreateIsolationGroup(label, icon, name, kind);
    NotifyChanges(Changes::UndoTree);
    return id;
}

void WorkSpace::DocumentSaved(const QString& path)
{
    const uint32_t id = document_ ? uint32_t(document_->tag()) : 0u;
    bool changed = false;
    // The document counts as saved only while its tag still equals saveCheckId_. With saveCheckId_
    // 12 and savedDocumentId_ 9, tag 12 moves the saved id to 12, but tag 13 leaves it at 9 and
    // only the path can change.
    if (id != savedDocumentId_ && id == saveCheckId_) {
        savedDocumentId_ = reportedDocumentId_ = id;
        changed = true;
    }
    if (path != filePath_) {
        filePath_ = path;
        changed = true;
    }
    if (changed)
        NotifyChanges(0x204000);
}

// ---- Invalidation

uint32_t WorkSpace::GetChangeState() const
{
    // Without a scene graph the mask is 0, so callers that pass it on to markLayer mark nothing.
    return sceneGraph_ ? sceneGraph_->Channels() : 0;
}

void WorkSpace::NotifyLayerReplaced(uint32_t layerId, Layer* layer, bool replaced, const DocumentData::ptr_t& holder,
                                    int how)
{
    if (sceneGraph_)
        sceneGraph_->LayerReplaced(layerId, layer, replaced, holder, how);
}

void WorkSpace::InvalidateLayerRects(uint32_t layerId, const std::vector<IRect>& rects, bool updateLayer)
{
    InvalidateLayerRectsFor(layerId, GetChangeState(), rects, updateLayer);
}

namespace {
void markLayer(const DocumentData::ptr_t& document, uint32_t layerId, uint32_t channels)
{
    if (!document)
        return;
    Layer* layer = document->FindLayer(layerId).get();
    if (!layer)
        return;
    // The two channels are independent, so one call may mark both; a mask with neither bit leaves
    // the layer unmarked.
    if (channels & Layer::ChannelMaskApplied)
        layer->MarkMaskChanged();
    if (channels & Layer::ChannelTransparency)
        layer->MarkChanged();
}
} // namespace

void WorkSpace::InvalidateLayerRectsFor(uint32_t layerId, uint32_t channels, const std::vector<IRect>& rects,
                                        bool updateLayer)
{
    if (updateLayer)
        markLayer(document_, layerId, channels);
    if (sceneGraph_)
        sceneGraph_->InvalidateLayerRects(layerId, channels, rects);
}

void WorkSpace::LayerChanged(uint32_t layerId, uint32_t channels, bool updateLayer)
{
    if (updateLayer)
        markLayer(document_, layerId, channels);
    if (sceneGraph_)
        sceneGraph_->InvalidateLayerChannels(layerId, channels);
}

void WorkSpace::LayerChangedAll(uint32_t layerId, bool updateLayer)
{
    LayerChanged(layerId, GetChangeState(), updateLayer);
}

void WorkSpace::InvalidateLayer(uint32_t layerId, int how)
{
    // A layer that is not found is still reported, with channel mask 0.
    const Layer* layer = document_ ? document_->FindLayer(layerId).get() : nullptr;
    if (sceneGraph_)
        sceneGraph_->InvalidateLayerNode(layerId, how, layer ? layer->GetChannels() : 0u);
}

void WorkSpace::InvalidateLayerNode(uint32_t layerId, int how, uint32_t channels)
{
    if (sceneGraph_)
        sceneGraph_->InvalidateLayerNode(layerId, how, channels);
}

void WorkSpace::SelectionChanged(int32_t selectionId, bool updateSelection)
{
    if (updateSelection && document_)
        if (Selection* s = document_->FindSelection(selectionId, false).get())
            s->MarkChanged();
    if (sceneGraph_)
        sceneGraph_->InvalidateSelection(selectionId);
}

// ---- Filters

void WorkSpace::SetFilter(const WorkSpaceFilter::ptr_t& filter)
{
    qCDebug(lcDocument) << "SetFilter( new:" << filter.get() << ", old:" << filter_.get();
    if (filter == filter_)
        return;
    filterOutcome_ = 0;
    // Filters can call back into SetFilter while they are switched. The earlier value is put back
    // at the end, so a nested call does not end the outer switch, and only the outermost call
    // prepares a smart object.
    const bool wasSwitching = switching_;
    switching_ = true;
    WorkSpaceFilter::ptr_t old = filter_;
    filter_ = filter;
    // A filter that goes without a transaction leaves the smart object it was given as it was.
    if (old && !InTransaction()) {
        // prepareSmartObject left this id on the filter. The lookup reaches the layer in the
        // current document, while endSmartObjectRaster resets the version that was actually handed
        // out, which may be a different object.
        const QVariant so = old->property("SO2RasterId");
        if (so.isValid())
            if (SmartObjectLayer* layer = FindSmartObject(so.toUInt())) {
                layer->SetTreatAsRaster(false);
                if (smartFilterCache_ && old->property("SOF_EditId").isValid())
                    SyncSmartFilterCache(0, false, -1);
            }
        endSmartObjectRaster();
    }
    // A filter connected to this workspace is always told when it leaves, window or not.
    if (old && old->GetWorkSpace() == this) {
        // It may end its undo group on the way out; that group belongs to it, not to the new one.
        const WorkSpaceFilter* outer = leavingFilter_;
        leavingFilter_ = old.get();
        old->proxy().SetWorkSpace(nullptr);
        leavingFilter_ = outer;
    }
    if (filter && filter->GetWorkSpace() != this) {
        // A filter serves one workspace at a time, so the other one runs its full leaving steps
        // first.
        if (WorkSpace* other = filter->GetWorkSpace())
            other->SetFilter(nullptr);
        // Done before the filter is connected, so that it already meets the smart object as raster
        // and, when an entry is edited again, showing that entry's input.
        if (!wasSwitching)
            prepareSmartObject(*filter);
        updatePathOverlay(true);
        filter->proxy().SetWorkSpace(this);
        filter->proxy().SetImageWindow(imageWindow_);
    }
    switching_ = wasSwitching;
}

void WorkSpace::SetImageWindow(DataView::ImageWindow* window)
{
    if (window == imageWindow_)
        return;
    // Kept even without a filter, because SetFilter hands it to the next one.
    imageWindow_ = window;
    if (filter_ && filter_->GetWorkSpace() == this)
        filter_->proxy().SetImageWindow(window);
}

void WorkSpace::RequestRemoveFilter(int code)
{
    if (!filter_ || filter_->property("_RemoveFilter_").toBool())
        return;
    // The mark on the filter lets only its first request through. The signal is queued so that the
    // caller can finish first; by then the filter may have gone, hence the second check.
    filter_->setProperty("_RemoveFilter_", true);
    QMetaObject::invokeMethod(
        this,
        [this, code] {
            if (filter_) {
                filterOutcome_ = code;
                emit WorkSpaceChanges(code | int(Changes::RemoveFilter));
            }
        },
        Qt::QueuedConnection);
}

void WorkSpace::EmitRemoveFilter(int result)
{
    if (!filter_)
        return;
    // Stored before the signal so that listeners can already read it; the next change of filter
    // resets it to 0.
    filterOutcome_ = result;
    emit WorkSpaceChanges(result | int(Changes::RemoveFilter));
}

void WorkSpace::SG_Validated(const DocumentData* forDoc)
{
    (void)forDoc;
    // Overlays belong to the image window; without one only the thumbnail work is left.
    deferredOverlays_ &= ~0x3u;
    if ((deferredOverlays_ & 0x10) && !InTransaction())
        updateThumbnailsNow();
}

void WorkSpace::updateThumbnailsNow()
{
    DispatchThumbnailRequests(document_.get());
}

void WorkSpace::prepareSmartObject(WorkSpaceFilter& filter)
{
    // Needs exactly one active layer. indexOfClassInfo also searches base classes, so a filter
    // inherits the NoSmartFilter opt-out.
    if (activeLayers_.layerIds.size() != 1 || filter.metaObject()->indexOfClassInfo("NoSmartFilter") >= 0)
        return;
    SmartObjectLayer* so = FindSmartObject(activeLayers_.layerIds.front());
    if (!so || so->GetLayerType() != Layer::TypeSmartObject)
        return;
    so->SetTreatAsRaster(true);
    rasterSmartObject_ = SmartObjectLayer::ptr_t(so);
    filter.setProperty("SO2RasterId", int(so->GetId()));
    // Re-editing an entry: the layer shows the entry's input. The layer is shared with the
    // history, so what it showed is kept to be given back when the edit ends.
    if (smartFilterCache_ && !activeLayers_.subItems.empty() && filter.property("SOF_EditId").isValid()) {
        // An earlier saved state is not overwritten, and a partly shown chain is not saved as if
        // it were whole. The cache must also be bound to this very layer object.
        if (!smartFilterCache_->HasSaved() && !smartFilterCache_->ShowsPart() && smartFilterCache_->GetLayer() == so)
            smartFilterCache_->SaveShown();
        // The input of entry k is the result of entry k - 1: editing entry 2 shows result 1, and
        // entry 0 gives -1, the source.
        showSmartFilters(activeLayers_.subItems.back() - 1);
    }
}

void WorkSpace::endSmartObjectRaster()
{
    // The version the filter was given may be in the history now, as an undo or redo target.
    if (rasterSmartObject_)
        rasterSmartObject_->SetTreatAsRaster(false);
    rasterSmartObject_ = SmartObjectLayer::ptr_t();
}

} // namespace Orvex::Document
