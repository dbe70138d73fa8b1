/*
 * Installs a set of document versions into the workspace and keeps the user's current choice of
 * layers, selection and channels in step with it. SetDocument drops the old state, completes each
 * incoming version, hands the set to the undo tree and then takes the shown version from that
 * tree. Later choices live in activeLayers_, beside the document, and are passed to the scene
 * graph and announced through NotifyChanges. ExportDocuments brings that record back into the
 * version to be written. IsModified compares version tags, so code that changes savedDocumentId_
 * also changes its answer.
 */
#include "document/workspace/WorkSpace.h"

#include "cmm/manager/ManagerCMM_Profile.h"
#include "document/data/LayerVisitors.h"
#include "storage/ChannelId.h"

#include <QCoreApplication>

namespace Orvex::Document {

namespace {

// 0 none, 1 grey, 2 RGB, 3 CMYK, 4 Lab, 5 single channel: any subset of one model.
int colorModelOfChannels(uint32_t channels)
{
    return DataStorage::SubsetColorModel(channels);
}

int documentColorModel(uint32_t channels)
{
    return DataStorage::FormatColorModel(channels);
}

// The number after the last blank of a name (the whole name without a blank).
bool trailingNumber(const QString& name, int& n)
{
    bool ok = false;
    // "Layer 12" gives 12. "Layer" alone, or a number beyond the int range, fails and leaves n at
    // 0.
    n = name.mid(name.lastIndexOf(QLatin1Char(' ')) + 1).toInt(&ok, 10);
    return ok;
}

} // namespace

QString WorkSpace::NewLayerName(bool isLayer) const
{
    // The visitor counts layers or groups, not both together: with 7 as the highest layer number
    // the result is "Layer 8", whatever the groups are called.
    FindMaxLayerNameId v(isLayer);
    if (document_)
        document_->GetRoot().Accept(v);
    const char* text = isLayer ? "Layer %1" : "Group %1";
    // 64-bit: the next number after a name ending in INT_MAX must not wrap to a negative one.
    return QCoreApplication::translate("Document", text).arg(qint64(v.state.highest) + 1);
}

void WorkSpace::SetDocument(sDocumentSnapshots& snapshots, const QString& path, bool asSaved)
{
    if (document_) {
        // The scene graph lets go of its state before the document it was showing is released.
        if (sceneGraph_)
            sceneGraph_->Reset();
        document_ = nullptr;
        savedDocumentId_ = reportedDocumentId_ = 0;
        activeLayers_.Clear();
        filePath_.clear();
        // Swapping in a new tree drops the old history while the user's limit carries over.
        UndoRedoTree fresh;
        fresh.SetLimit(undoTree_.GetLimit());
        undoTree_.Swap(fresh);
        pendingChanges_ = deferredOverlays_ = 0;
        lastUndoNodeId_ = 0;
    }
    filePath_ = path;
    const int n = int(snapshots.entries.size());
    // An index out of range falls back to the last entry: with 3 entries, -1 or 3 becomes 2. With
    // no entries it is -1 and the loop does not run.
    const int current = snapshots.current >= 0 && snapshots.current < n ? snapshots.current : n - 1;
    for (int i = 0; i < n; ++i) {
        DocumentData::ptr_t& doc = snapshots.entries[size_t(i)].document;
        if (!doc)
            doc = DocumentData::ptr_t(new DocumentData());
        // The steps below modify the version, so the entry must first hold one that is not shared
        // with other owners.
        DocumentData::ptr_t::Detach(doc);
        if (!doc->GetColorInfo()) {
            const int model = documentColorModel(doc->GetChannelSet());
            DataStorage::cManagerCMM_Profile* profiles = DataStorage::cManagerCMM_Profile::instance();
            // The profile is filled in only for a recognized color model and with a profile
            // manager present; otherwise the version stays without color info.
            if (model != 0 && profiles)
                doc->SetColorInfo(profiles->profile(profiles->workingProfile(model)));
        }
        if (!doc->GetMetaData())
            doc->SetMetaData(MetaData::ptr_t(new MetaData()));
        InitValidations validations(*doc);
        doc->GetRoot().Accept(validations);
        validateSelectionsAndPaths(*doc);
        // Pictures are requested for the shown version alone; the other entries are only
        // validated.
        if (i == current) {
            hasLinkedSmartObjects_ = validations.linkedSmartObject;
            requestMissingPictures(*doc, validations.missing);
        }
        if (!validations.unnamed.empty()) {
            // The names count the entry's own names.
            const DocumentData::ptr_t keep = document_;
            // NewLayerName walks document_, so the entry takes its place for the naming and keep
            // restores the previous value afterwards.
            document_ = doc;
            // One walk per kind: after it the numbers only count up, as a walk per name would find
            // (a drawing of many thousand unnamed shapes would take minutes otherwise).
            int next[2] = {-1, -1};
            for (Layer* layer : validations.unnamed) {
                const bool isLayer = layer->GetLayerType() != Layer::TypeGroup;
                // Here n is the counter of one kind and hides the entry count. Below zero it means
                // that no walk was made yet. If the walk yields "Layer 8", n becomes 9 and the
                // next unnamed layer is "Layer 9".
                int& n = next[isLayer ? 1 : 0];
                if (n < 0) {
                    const QString first = NewLayerName(isLayer);
                    layer->SetName(first);
                    if (!trailingNumber(first, n))
                        n = -1;
                    else
                        ++n;
                    continue;
                }
                const char* text = isLayer ? "Layer %1" : "Group %1";
                layer->SetName(QCoreApplication::translate("Document", text).arg(n++));
            }
            document_ = keep;
        }
    }
    int greatest = 0;
    for (const sDocumentSnapshots::Entry& e : snapshots.entries) {
        int k = 0;
        if (!e.name.isEmpty() && trailingNumber(e.name, k))
            greatest = std::max(greatest, k);
    }
    uint8_t next = uint8_t(greatest);
    for (int i = 0; i < n - 1; ++i)
        if (snapshots.entries[size_t(i)].name.isEmpty())
            snapshots.entries[size_t(i)].name = QString::number(++next);
    // An empty set leaves the workspace without a document. The return is needed because the code
    // below dereferences the entry chosen by the undo tree.
    if (n == 0) {
        SyncSmartFilterCache(1, false, -1);
        activeLayers_.Clear();
        savedDocumentId_ = reportedDocumentId_ = 0;
        lastDeselectedSelectionId_ = 0;
        updatePathOverlay(true);
        return;
    }
    const sDocumentSnapshots::Entry* selected = undoTree_.InitFromSnapshots(snapshots);
    document_ = selected->document;
    reportedDocumentId_ = uint32_t(document_->tag());
    // Zero makes IsModified report true for a version with a nonzero tag, so a document not
    // installed as saved counts as changed from the start.
    savedDocumentId_ = asSaved ? reportedDocumentId_ : 0;
    // The stored choice must be in place before the overlay and cache updates, and the notice
    // comes last, when the new state is complete.
    activeLayers_ = document_->GetActiveLayers();
    lastDeselectedSelectionId_ = 0;
    updatePathOverlay(true);
    SyncSmartFilterCache(0, false, -1);
    UpdateGuideSnapping();
    UpdateSnapBounds();
    NotifyChanges(0x8015);
}

void WorkSpace::validateSelectionsAndPaths(DocumentData& doc)
{
    for (Selection::ptr_t& s : doc.SelectionsForEdit())
        if (s)
            Selection::ptr_t::Detach(s)->UpdateThumbnail(doc, 0);
    for (DocPath::ptr_t& p : doc.PathsForEdit())
        if (p)
            DocPath::ptr_t::Detach(p)->StampThumbnails(doc, false);
}

void WorkSpace::requestMissingPictures(DocumentData& doc,
                                       const std::vector<InitValidations::MissingPicture>& missing)
{
    // The shown version of a new document: what it brings no picture of is drawn once the
    // scene graph has validated it.
    if (!sceneGraph_ || !sceneGraph_->ThumbnailRequestsOn())
        return;
    for (const InitValidations::MissingPicture& m : missing)
        sceneGraph_->InvalidateLayer(&doc, m.id, m.bits);
    // Only a target for GetThumbnail; the code uses just its result, which tells whether a picture
    // exists.
    QImage picture;
    for (const Selection::ptr_t& s : doc.Selections())
        if (s && !s->GetThumbnail(picture, -1))
            sceneGraph_->RequestThumbnail(3, &doc, s->GetId());
    for (const DocPath::ptr_t& p : doc.Paths())
        if (p && p->GetData() && p->GetData()->paths && !p->GetData()->paths->empty() && !p->GetThumbnail(picture, -1))
            sceneGraph_->RequestThumbnail(4, &doc, p->GetId());
    // The deferred work is flagged only if the calls above, or earlier ones, left something in the
    // queue.
    if (!sceneGraph_->ThumbnailQueue().empty())
        deferredOverlays_ |= 0x10;
}

bool WorkSpace::IsModified() const
{
    // Without a document the id is 0, so an empty workspace whose saved id is also 0 is
    // unmodified.
    const uint32_t id = document_ ? uint32_t(document_->tag()) : 0u;
    return id != savedDocumentId_;
}

void WorkSpace::SelectLayers(const ActiveLayers& record)
{
    const unsigned outside = InTransaction() ? 0u : Changes::DeliverNow;
    // Choosing the same layers again still drops an active path; without one there is nothing to
    // do or announce.
    if (record == activeLayers_) {
        if (activeLayers_.activePathId == 0)
            return;
        activeLayers_.activePathId = 0;
        activeLayers_.pathPoints.points.clear();
        updatePathOverlay(false);
        SyncSmartFilterCache(0, true, -1);
        NotifyChanges(0x1000u | outside);
        return;
    }
    ClearUserTag();
    const ActiveLayers before = activeLayers_;
    activeLayers_ = record;
    unsigned bits = 0;
    if (activeLayers_.targetKind != before.targetKind) {
        Layer* single = nullptr;
        if (document_ && activeLayers_.layerIds.size() == 1)
            single = document_->FindLayer(activeLayers_.layerIds.front()).get();
        // Kind 1 needs exactly one chosen layer with a mask, kind 2 exactly one with a vector
        // mask. With two layers chosen, single stays null and the kind falls back to 0, which may
        // leave the choice as it was before.
        if ((activeLayers_.targetKind == 1 && !(single && single->GetMask())) ||
            (activeLayers_.targetKind == 2 && !(single && single->GetVectorMask()))) {
            activeLayers_.targetKind = 0;
            if (activeLayers_ == before)
                return;
        }
        if (sceneGraph_ && document_) {
            const uint32_t was = sceneGraph_->Channels();
            if (activeLayers_.targetKind == 1)
                sceneGraph_->SetChannels(Layer::ChannelMaskApplied);
            else if (!(sceneGraph_->Channels() & 0x1FFEu))
                sceneGraph_->SetChannels(document_->GetChannelSet());
            if (sceneGraph_->Channels() != was) {
                displayChannels_ = sceneGraph_->Channels();
                bits |= Changes::Overlays | 0xC0u;
            }
        }
    }
    activeLayers_.activePathId = 0;
    activeLayers_.pathPoints.points.clear();
    updatePathOverlay(false);
    SyncSmartFilterCache(0, true, -1);
    // With several layers chosen the scene graph gets the first as active, and 0 when none is
    // chosen.
    const uint32_t first = activeLayers_.layerIds.empty() ? 0u : activeLayers_.layerIds.front();
    if (sceneGraph_)
        bits |= unsigned(sceneGraph_->SetActiveLayer(first, activeLayers_.targetKind, 0));
    NotifyChanges(bits | outside);
}

void WorkSpace::SetActiveSelection(int32_t id)
{
    if (id == activeLayers_.activeSelectionId)
        return;
    // Deselecting selection 7 stores 7; choosing another one resets the memory to 0.
    lastDeselectedSelectionId_ = id == 0 ? activeLayers_.activeSelectionId : 0;
    activeLayers_.activeSelectionId = id;
    unsigned bits;
    if (InTransaction()) {
        DocumentData* doc = DetachDocument();
        doc->SetActiveSelection(id);
        bits = 0x600;
    } else {
        // Outside a transaction the document version is not touched, so its tag cannot show the
        // change. Clearing the saved id makes IsModified report it instead, and ExportDocuments
        // later writes the choice.
        savedDocumentId_ = 0;
        bits = 0x4600 | Changes::DeliverNow;
    }
    if (sceneGraph_ && document_)
        bits |= unsigned(sceneGraph_->SetActiveSelection(document_->FindSelection(id, false).get()));
    NotifyChanges(bits);
}

void WorkSpace::ExportDocuments(sDocumentSnapshots& snapshots)
{
    undoTree_.CollectSnapshots(snapshots);
    if (snapshots.entries.empty())
        return;
    const int n = int(snapshots.entries.size());
    sDocumentSnapshots::Entry& e = snapshots.entries[size_t(snapshots.current >= 0 ? snapshots.current : n - 1)];
    if (!e.document)
        return;
    // Read from the history's version, before Detach below can put a copy in its place.
    saveCheckId_ = uint32_t(e.document->tag());
    ActiveLayers stored = activeLayers_;
    // Only the written record loses the sub-selection; activeLayers_ keeps it for the user.
    if (stored.subKind != 0) {
        stored.subKind = 0;
        stored.subItems.clear();
    }
    const ActiveLayers& have = e.document->GetActiveLayers();
    if (have == stored && have.activeSelectionId == stored.activeSelectionId &&
        have.activePathId == stored.activePathId && have.pathPoints == stored.pathPoints)
        return;
    // The history keeps its version; the writer gets a copy that records the current choice.
    DocumentData::ptr_t::Detach(e.document)->ActiveLayersForEdit() = stored;
}

DataStorage::PixelPlane::ptr_t& WorkSpace::GetLayerPlane(uint32_t id) const
{
    // Stands in when there is no document, no such layer or a layer that is not a raster layer,
    // since the function must return a reference.
    static DataStorage::PixelPlane::ptr_t empty;
    if (document_)
        if (auto* raster = qobject_cast<RasterLayer*>(document_->FindLayer(id).get()))
            return raster->PlaneSlot();
    return empty;
}

void WorkSpace::UpdateDisplayChannels(bool force)
{
    if (!document_ || !sceneGraph_ || sceneGraph_->Mode() == Detail::ISceneGraph::ModeNotEvaluating)
        return;
    const uint32_t w = sceneGraph_->Channels();
    uint32_t& d = displayChannels_;
    if (w & 0x1FFEu) {
        // Starts over from the channels in view: w = 0x1C gives d = 0x201C.
        if (force || d == 0)
            d = (w & 0x3E000u) | (w & 0x1FFEu) | 0x2000u;
        else if (colorModelOfChannels(w) != colorModelOfChannels(d) || (d & 0x1FFEu))
            d = (w & 0x3E000u) | ((colorModelOfChannels(w) != colorModelOfChannels(d) ? w : d) & 0x1FFEu) | 0x2000u;
        return;
    }
    // No color channel is in view, as with a mask. The remembered color bits survive if they fit
    // the composite's model; otherwise the document's own set replaces them.
    if (colorModelOfChannels(sceneGraph_->CompositeChannels()) == colorModelOfChannels(d) && (d & 0x1FFEu)) {
        d = (w & 0x3E000u) | (d & 0x1FFEu) | 0x2000u;
        return;
    }
    d = (w & 0x3E000u) | (document_->GetChannelSet() & 0x1FFEu) | 0x2000u;
}

void WorkSpace::UpdateSnapBounds()
{
    UpdateSnapBounds(ActiveLayers());
}

void WorkSpace::UpdateSnapBounds(const ActiveLayers& leftOut)
{
    // The bounds go to the image window's snapping context; without a window nobody snaps.
    if (!guideSnapping_ || !document_)
        return;
    LayersBounds visitor(false, true, leftOut);
    document_->GetRoot().Accept(visitor);
    // The document's own edges snap anyway.
    const ISize size = document_->GetSize();
    const DRect whole(0, 0, size.width, size.height);
    std::vector<DRect> bounds;
    for (const DRect& r : visitor.rects)
        if (!(r == whole))
            bounds.push_back(r);
    // An empty list must still be sent when old bounds exist, or the window would go on snapping
    // to them.
    if (!bounds.empty() || guideSnapping_->HasSnapBounds())
        guideSnapping_->SetSnapBounds(bounds);
}

} // namespace Orvex::Document
