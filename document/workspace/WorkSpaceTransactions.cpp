/*
 * Runs the workspace's transactions, edits, change reports and undo navigation around one shared
 * document pointer. Beginning a transaction records the current version in the undo tree; edit
 * methods then detach whatever they touch, so the recorded version stays as it was. Commit hands
 * the new version to the tree, while ending without commit puts the recorded one back. Both then
 * report through NotifyChanges, which either gathers change bits or updates the scene graph, the
 * filter and listeners at once. Undo, redo and jumps move the tree's position and adopt its
 * document in UseUndoPosition. Comparing document pointers is how the code tells whether a version
 * changed.
 */
#include "document/workspace/WorkSpace.h"

#include "document/DocumentLog.h"
#include "document/core/DeferredRelease.h"
#include "document/data/LayerVisitors.h"
#include "document/layers/AdjustLayer.h"
#include "document/workspace/SmartFilterCache.h"

#include <QCoreApplication>

#include <cmath>
#include <cstdlib>

namespace Orvex::Document {

namespace {

// The abort keeps the noreturn promise should qFatal come back.
[[noreturn]] void outsideTransaction()
{
    qFatal("Attempt change document outside transaction\n");
    std::abort();
}

// Both documents must be non-null. The axes are compared separately, so 72 and 72.0000005 count as
// equal.
bool resolutionDiffers(const DocumentData* a, const DocumentData* b)
{
    double ra[2], rb[2];
    a->GetResolution(ra);
    b->GetResolution(rb);
    constexpr double eps = 1e-6;
    return std::fabs(ra[0] - rb[0]) > eps || std::fabs(ra[1] - rb[1]) > eps;
}

// Compares section objects, not their content: a section that was detached counts as different
// even if its values are the same.
bool orvexSectionDiffers(const DocumentData* a, const DocumentData* b)
{
    return a->GetMetaSection("/ORVEX").get() != b->GetMetaSection("/ORVEX").get();
}

// The label of a step made while a smart filter is re-edited; the plain label stays as the
// alternative text.
QString editSmartFilterLabel(const QString& label)
{
    // Both texts are filled in by one arg() call, so a percent sign in the label is not taken for
    // a placeholder. Untranslated, "Blur" gives "Edit Smart Filter ( Blur ){TT1}Blur{/TT1}".
    return QStringLiteral("%1{TT1}%2{/TT1}")
        .arg(QCoreApplication::translate("UndoRedo", "Edit Smart Filter ( %1 )").arg(label), label);
}

} // namespace

// ---- Transactions

void WorkSpace::BeginTransaction(const QString& label, const QString& icon, int flags)
{
    if (InTransaction()) {
        // Nesting would lose the version recorded by the open transaction.
        qCCritical(lcDocument).noquote() << "BeginTransaction(" << label << ") while a transaction is open; ignored";
        return;
    }
    qCDebug(lcDocument) << "TransactionBegin().+";
    QString text = label;
    if (filter_ && undoTree_.CurrentNode()->id == 0 && filter_->property("SOF_EditId").isValid())
        text = editSmartFilterLabel(label);
    sUndoStep step;
    // The step shares the version from before the edit. Until commit or rollback, document_
    // pointing elsewhere than this pending document means that the transaction has made a version
    // of its own.
    step.document = document_;
    step.label = text;
    step.icon = icon;
    undoTree_.Begin(step, flags & TransactionMerge);
    // The merge bit is meant for the undo tree and is masked out of the busy flags.
    SetBusy(true, unsigned(flags) & ~unsigned(TransactionMerge));
}

// Filter, cache and smart object work comes before the tree's Commit, while the transaction is
// still open, because EditDocument() aborts once it is closed. Reports follow Commit, so receivers
// see the finished history.
void WorkSpace::CommitTransaction()
{
    if (!InTransaction()) {
        qCCritical(lcDocument) << "CommitTransaction() without an open transaction";
        return;
    }
    // The cache follows every committed version (a new smart filter has synchronised it already).
    bool skipCacheSync = false;
    unsigned word = Changes::FilterCommitted | Changes::UndoTree;
    if (smartFilterCache_ && smartFilterCache_->InEditMode() && document_ &&
        document_.get() != undoTree_.Pending().document.get())
        smartFilterCache_->Settle(*document_);
    if (filter_) {
        if (document_)
            commitSmartFilter(skipCacheSync, word);
        // The filter is asked to leave only at the root or a negative node id; inside a group with
        // a positive id it stays for further steps. While filters are being switched no request is
        // made.
        if (!switching_ && undoTree_.CurrentNode()->id <= 0)
            RequestRemoveFilter(int(Changes::FilterCommitted));
    }
    if (!skipCacheSync)
        SyncSmartFilterCache(0, false, -1);
    // Tested after the filter has finished, since its commit may have made the version. An
    // unchanged document needs no rendering.
    if (document_ && document_.get() != undoTree_.Pending().document.get())
        renderStaleSmartObjects();
    // The version made in this transaction is still the workspace's own: it records the user's
    // current choice before the history shares it.
    if (document_ && document_.get() != undoTree_.Pending().document.get())
        document_->ActiveLayersForEdit() = activeLayers_;
    undoTree_.Commit(document_);
    // Has to be read before NotifyChanges: the UndoTree bit in word forces delivery there, which
    // resets pendingChanges_ to zero.
    if (pendingChanges_ & (0x20 | 0x800 | 0x1000))
        updatePathOverlay(false);
    NotifyChanges(word);
    // Thumbnails are updated now if the graph is validated; otherwise the flag leaves them for
    // later.
    if (sceneGraph_ && sceneGraph_->ValidationState() == Detail::ISceneGraph::StateValidated)
        updateThumbnailsNow();
    else
        deferredOverlays_ |= 0x10;
    SetBusy(false, 0);
}

void WorkSpace::EndTransaction(int changes)
{
    if (!InTransaction()) {
        qCCritical(lcDocument) << "EndTransaction() without an open transaction";
        return;
    }
    // Keeps the abandoned version alive across the rollback, so that it can be compared with the
    // restored one below.
    DocumentData::ptr_t held = document_;
    undoTree_.Rollback(document_);
    bool smartFilterRun = false;
    if (filter_) {
        if (filter_->property("SO2RasterId").isValid() && document_) {
            // The layer the user has active may differ from the one recorded in the restored
            // document, so the flag is taken off both.
            if (SmartObjectLayer* so = FindSmartObject(activeLayers_.ActiveLayerId()))
                so->SetTreatAsRaster(false);
            if (SmartObjectLayer* so = FindSmartObject(document_->GetActiveLayers().ActiveLayerId()))
                so->SetTreatAsRaster(false);
            endSmartObjectRaster();
            smartFilterRun = true;
        }
        if (!switching_ && undoTree_.CurrentNode()->id <= 0)
            RequestRemoveFilter(changes);
    }
    // The same pointer means the transaction never copied the document, so there is no rollback to
    // report.
    if (document_.get() == held.get()) {
        // A smart filter being re-edited showed its input; the whole chain comes back.
        if (smartFilterRun && smartFilterCache_)
            SyncSmartFilterCache(0, false, -1);
        if (deferredOverlays_ & 0x10)
            updateThumbnailsNow();
    } else {
        rolledBack(held, unsigned(changes) | 0x8011u);
    }
    // The abandoned version may hold much private storage.
    Detail::ReleaseLater(std::move(held));
    SetBusy(false, 0);
}

// Shared by EndTransaction and EndIsolationGroup once document_ is the restored version and held
// the abandoned one. The user's choice is restored before the report, because NotifyChanges hands
// activeLayers_ to the scene graph.
void WorkSpace::rolledBack(const DocumentData::ptr_t& held, unsigned word)
{
    if (imageWindow_ && held && document_) {
        if (resolutionDiffers(held.get(), document_.get()))
            word |= Changes::Resolution;
        if (orvexSectionDiffers(held.get(), document_.get()))
            word |= Changes::OrvexSection;
    }
    if (document_)
        restoreUserChoice(*document_);
    lastDeselectedSelectionId_ = 0;
    updatePathOverlay(false);
    SyncSmartFilterCache(0, false, -1);
    NotifyChanges(word);
}

void WorkSpace::EndIsolationGroup(int id, bool commit, bool flatten)
{
    // The filter that ends its group is the one leaving the workspace, else the current one.
    const WorkSpaceFilter* filter = leavingFilter_ ? leavingFilter_ : filter_.get();
    const QVariant so2Raster = filter ? filter->property("SO2RasterId") : QVariant();
    // The kind is read now, because the node may be gone once the tree has ended the group.
    const UndoRedo* group = undoTree_.FindNode(id);
    const int groupKind = group ? group->kind : 0;
    const bool inTransaction = InTransaction();
    bool changed = false;
    // An open transaction is rolled back before its group ends, so that no half-made version
    // enters the history.
    if (inTransaction) {
        DocumentData::ptr_t held = document_;
        undoTree_.Rollback(document_);
        if (so2Raster.isValid()) {
            if (SmartObjectLayer* so = FindSmartObject(so2Raster.toUInt()))
                so->SetTreatAsRaster(false);
            endSmartObjectRaster();
        }
        if (document_.get() != held.get()) {
            changed = true;
            // Without 0x8000 the report waits for the new position's.
            rolledBack(held, Changes::EndedWithoutStep | Changes::Content);
        }
        Detail::ReleaseLater(std::move(held));
    }
    if (!changed) {
        if (sceneGraph_ && sceneGraph_->ValidationState() != Detail::ISceneGraph::StateValidated)
            sceneGraph_->Validate(2);
        if (thumbnailThread_)
            thumbnailThread_->StopJob();
    }
    // A re-edited smart filter's step is named as the edit; after a rollback the restored
    // position keeps its own label.
    const bool editing = !changed && filter && filter->property("SOF_EditId").isValid();
    // A smart object's filter run collapses into the one step that the entry records.
    undoTree_.EndIsolationGroup(id, commit, flatten || so2Raster.isValid());
    if (editing) {
        // The label is wrapped once: a step named during BeginTransaction already holds the marker
        // and is left alone.
        UndoRedo* node = undoTree_.CurrentNode();
        if (node && node->active >= 0 && node->active < int(node->steps.size())) {
            QString& label = node->steps[size_t(node->active)].label;
            if (!label.contains(QLatin1String("{TT1}")))
                label = editSmartFilterLabel(label);
        }
    }
    // After a group of kind 3 ends, the saved id follows the document now current in the tree, or
    // becomes 0 when there is none.
    if (groupKind == 3) {
        const DocumentData::ptr_t& saved = undoTree_.GetCurrentDocument();
        savedDocumentId_ = saved ? uint32_t(saved->tag()) : 0u;
    }
    // Adopts the position the tree has moved to, and its report also carries the bits that
    // rolledBack left pending.
    UseUndoPosition();
    // Releases the busy state taken by BeginTransaction. With no transaction there is nothing to
    // release, and just the signal is sent.
    if (inTransaction)
        SetBusy(false, 0);
    else
        emit WorkSpaceBusyChanged();
}

void WorkSpace::restoreUserChoice(const DocumentData& restored)
{
    // Starts from the choice stored in the restored version, then puts back the parts of the
    // user's own that still resolve there. If selection 5 was active and the restored version
    // lacks it, the stored selection stays.
    const ActiveLayers mine = activeLayers_;
    activeLayers_ = restored.GetActiveLayers();
    if (mine.activeSelectionId != 0 && restored.FindSelection(mine.activeSelectionId, false))
        activeLayers_.activeSelectionId = mine.activeSelectionId;
    const uint32_t path = uint32_t(mine.activePathId);
    // 0 and 0xFFFFFFFF are not looked up as path ids; for them the stored path stays.
    if (path != 0 && path != 0xFFFFFFFFu && restored.FindPath(path))
        activeLayers_.activePathId = mine.activePathId;
    if (mine.pathPoints != activeLayers_.pathPoints &&
        restored.ResolvePath(uint32_t(activeLayers_.activePathId), activeLayers_).path)
        activeLayers_.pathPoints = mine.pathPoints;
    // Layer ids, target and sub-items go back together or not at all, because the target and
    // sub-items refer to those layers.
    if (!(mine == activeLayers_) && mine.IsValidFor(restored)) {
        activeLayers_.layerIds = mine.layerIds;
        activeLayers_.targetKind = mine.targetKind;
        activeLayers_.subKind = mine.subKind;
        activeLayers_.subItems = mine.subItems;
    }
}

// ---- Edits

DocumentData::ptr_t& WorkSpace::EditDocument()
{
    // The gate for edits of the workspace's own document. It returns the member itself, so a later
    // detach replaces document_; overloads that take a holder do not make this check.
    if (!InTransaction())
        outsideTransaction();
    return document_;
}

// Gives the holder a version of its own and tells whether a copy was made. The scene graph hears
// of it only when the holder is document_ itself, judged by address, so edits to another holder do
// not disturb the display.
bool WorkSpace::detachDocument(DocumentData::ptr_t& holder)
{
    DocumentData* before = holder.get();
    DocumentData::ptr_t::Detach(holder);
    const bool copied = holder.get() != before;
    if (copied && &holder == &document_ && sceneGraph_)
        sceneGraph_->DocumentReplaced(holder.get());
    return copied;
}

DocumentData* WorkSpace::DetachDocument()
{
    DocumentData::ptr_t& holder = EditDocument();
    detachDocument(holder);
    return holder.get();
}

Layer::ptr_t& WorkSpace::EditLayer(DocumentData::ptr_t& holder, uint32_t layerId, int how)
{
    // Checked before any detach, so an unknown id costs no copy. Callers get the shared empty
    // holder and must test for it.
    if (!holder || layerId == 0 || !holder->FindLayer(layerId))
        return Layer::EmptyEditHolder();
    detachDocument(holder);
    // Detaching goes from the top down: document, root, then the layer. The slot must be looked up
    // in the detached root, or the edit would reach into a tree still shared with the history.
    Layer::ptr_t::Detach(holder->RootSlot());
    Layer::ptr_t& slot = holder->GetRoot().FindLayerForEdit(layerId);
    Layer* before = slot.get();
    Layer::ptr_t::Detach(slot);
    // Reported even when nothing was copied; the third argument tells the two cases apart.
    if (sceneGraph_)
        sceneGraph_->LayerReplaced(layerId, slot.get(), slot.get() != before, holder, how);
    return slot;
}

Layer::ptr_t& WorkSpace::EditLayer(uint32_t layerId, int how)
{
    return EditLayer(EditDocument(), layerId, how);
}

AdjustLayer* WorkSpace::EditAdjustLayer(DocumentData::ptr_t& holder, uint32_t layerId, int how)
{
    return EditLayerAs<AdjustLayer>(holder, layerId, how);
}

const DataStorage::PixelPlane& WorkSpace::GetCompositePlane(int mode) const
{
    // Lets the method return a reference when there is no scene graph; the empty plane lives as
    // long as the program.
    static const DataStorage::PixelPlane kNone;
    return sceneGraph_ ? sceneGraph_->CompositePlane(mode) : kNone;
}

Layer::ptr_t& WorkSpace::EditLayerParent(DocumentData::ptr_t& holder, uint32_t layerId, int how)
{
    if (!holder || layerId == 0)
        return Layer::EmptyEditHolder();
    Helpers::FindParentVisitor v(layerId);
    holder->GetRoot().Accept(v);
    // The visitor stops once it has found the layer, so a full walk means the id is unknown.
    // Parent id 0 stands for the root, which has its own edit method.
    if (!v.stop)
        return Layer::EmptyEditHolder();
    return v.parentId == 0 ? EditRootGroup(holder, how) : EditLayer(holder, v.parentId, how);
}

Layer::ptr_t& WorkSpace::EditRootGroup(DocumentData::ptr_t& holder, int how)
{
    detachDocument(holder);
    if (how && sceneGraph_) {
        sceneGraph_->ResetPending();
        sceneGraph_->InvalidateLayer(holder.get(), 0, how);
    }
    Layer::ptr_t& root = holder->RootSlot();
    Layer::ptr_t::Detach(root);
    return root;
}

LayerGroup& WorkSpace::EditRootGroup(int how)
{
    return static_cast<LayerGroup&>(*EditRootGroup(EditDocument(), how));
}

LayerEffect* WorkSpace::EditLayerEffect(uint32_t layerId, int index)
{
    DocumentData::ptr_t& doc = EditDocument();
    // The index is tested on the shared layer first, so a bad one makes no copy, and again on the
    // editable list before use.
    const Layer* current = doc ? doc->FindLayer(layerId).get() : nullptr;
    if (!current || index < 0 || index >= int(current->GetEffects().size()) || !current->GetEffects()[size_t(index)])
        return nullptr;
    Layer::ptr_t& slot = EditLayer(doc, layerId, 2);
    std::vector<LayerEffect::ptr_t>& effects = slot->EffectsForEdit();
    if (index < 0 || index >= int(effects.size()) || !effects[size_t(index)])
        return nullptr;
    // The effect is detached on its own, since a copied layer may still share its effects with the
    // earlier version.
    return LayerEffect::ptr_t::Detach(effects[size_t(index)]);
}

DataStorage::PixelPlane* WorkSpace::EditRasterPlane(uint32_t layerId, int how)
{
    RasterLayer* layer = EditLayerAs<RasterLayer>(EditDocument(), layerId, how);
    // The plane is detached after its layer, so pixel edits do not reach the version kept for
    // undo.
    return layer ? DetachPixelPlane(layer->GetPlaneForEdit()) : nullptr;
}

MetaDataSection* WorkSpace::EditMetaData(const QByteArray& path)
{
    DocumentData* doc = DetachDocument();
    // Metadata is created after the detach, so the version in the history stays without it.
    if (!doc->GetMetaData())
        doc->SetMetaData(MetaData::ptr_t(new MetaData()));
    return doc->GetMetaSectionForEdit(path).get();
}

// ---- Change reports

void WorkSpace::NotifyChanges(unsigned changes)
{
    if (changes & Changes::Resolution)
        changes &= ~Changes::Resolution;  // consumed by the rulers of an image window
    if (changes & Changes::OrvexSection) {
        changes &= ~Changes::OrvexSection;
        UpdateGuideSnapping();
    }
    // A document whose tag differs from the last one reported adds the DocumentObject bit; no
    // document counts as tag 0.
    const uint32_t id = document_ ? uint32_t(document_->tag()) : 0u;
    if (id != reportedDocumentId_) {
        reportedDocumentId_ = id;
        changes |= Changes::DocumentObject;
    }
    if (changes == 0)
        return;
    // Undo tree changes are always delivered at once, and PositionMoved is added when the current
    // node is not the one last seen.
    if (changes & Changes::UndoTree) {
        if (changes & Changes::UndoState)
            changes |= 0x7E0;
        changes |= Changes::DeliverNow;
        const int node = undoTree_.CurrentNode()->id;
        if (node != lastUndoNodeId_) {
            lastUndoNodeId_ = node;
            changes |= Changes::PositionMoved;
        }
    }
    // Without DeliverNow the bits merely pile up. ApplyOnly brings the scene graph up to date
    // without a signal, then removes the bits it has dealt with, so that the next delivery does
    // not repeat that work; the others stay pending.
    if (!(changes & Changes::DeliverNow)) {
        pendingChanges_ |= changes;
        if (!(pendingChanges_ & Changes::ApplyOnly))
            return;
        if (sceneGraph_ && (pendingChanges_ & (Changes::Content | Changes::Structure))) {
            // Structure takes precedence: with Structure and Thumbnails both set the mode is 10,
            // with Content and Thumbnails 12, with Content alone 9.
            const int mode = (pendingChanges_ & Changes::Structure) ? 10 : (pendingChanges_ & Changes::Thumbnails) ? 12 : 9;
            pendingChanges_ |= unsigned(sceneGraph_->UpdateDocument(document_, activeLayers_.activeSelectionId,
                                                                    activeLayers_, mode));
        }
        if (pendingChanges_ & (Changes::Overlays | Changes::SelectionOverlay))
            UpdateDisplayChannels(true);
        pendingChanges_ &= ~(Changes::Content | Changes::Structure | Changes::Thumbnails | Changes::ApplyOnly);
        return;
    }
    changes |= pendingChanges_;
    // Cleared before the calls below, so bits queued by a nested report are kept for the next
    // delivery.
    pendingChanges_ = 0;
    if (sceneGraph_ && (changes & (Changes::Content | Changes::Structure))) {
        const int mode = (changes & Changes::Structure) ? 2 : (changes & Changes::Thumbnails) ? 4 : 1;
        changes |= unsigned(sceneGraph_->UpdateDocument(document_, activeLayers_.activeSelectionId, activeLayers_, mode));
    }
    if ((changes & Changes::UndoTree) && sceneGraph_)
        sceneGraph_->UndoStateChanged();
    if (changes & (Changes::Overlays | Changes::SelectionOverlay)) {
        UpdateDisplayChannels(true);
        // Overlays that a graph not yet validated cannot take are noted for later.
        if (!sceneGraph_ || sceneGraph_->ValidationState() != Detail::ISceneGraph::StateValidated)
            deferredOverlays_ |= ((changes & Changes::Overlays) ? 0x1u : 0u) |
                                 ((changes & Changes::SelectionOverlay) ? 0x2u : 0u);
    }
    if (filter_) {
        // The filter is told only of the bits in its mask, which is wider in an image window.
        const unsigned mask = imageWindow_ ? 0x840010u : 0x40000u;
        if (changes & mask)
            filter_->OnWorkSpaceChanges(changes & mask);
        // A node change settles the filter's outcome: 2 if it ended without a step, otherwise 1.
        if (!switching_ && (changes & Changes::PositionMoved))
            filterOutcome_ = (changes & Changes::EndedWithoutStep) ? 2 : 1;
    }
    // Sent last, when the graph, channels and filter are already up to date for the listeners.
    emit WorkSpaceChanges(int(changes));
}

// ---- Undo navigation

void WorkSpace::Undo()
{
    if (InTransaction()) {
        // Moving the position now would lose the version the open transaction began with.
        NotifyChanges(0x8001);
        return;
    }
    SetBusy(true, 5);
    int node = 0, index = -1;
    // CanUndo supplies the target position. If there is none or the tree refuses it, the document
    // stays and a report still goes out.
    if (undoTree_.CanUndo(node, index) && undoTree_.SetPosition(node, index, true))
        UseUndoPosition();
    else
        NotifyChanges(0x8001);
    SetBusy(false, 0);
}

void WorkSpace::RestoreHistory(const sUndoPosition& kept)
{
    if (!InTransaction() && undoTree_.RestoreHistory(kept))
        UseUndoPosition();
    else
        NotifyChanges(0x8001);
}

void WorkSpace::Redo()
{
    if (InTransaction()) {
        // Moving the position now would lose the version the open transaction began with.
        NotifyChanges(0x8001);
        return;
    }
    SetBusy(true, 5);
    int node = 0, index = -1;
    // Mirrors Undo() with the position that CanRedo supplies.
    if (undoTree_.CanRedo(node, index) && undoTree_.SetPosition(node, index, true))
        UseUndoPosition();
    else
        NotifyChanges(0x8001);
    SetBusy(false, 0);
}

void WorkSpace::GoToUndoPosition(int nodeId, int index)
{
    // A jump during a transaction is refused in the same way as undo, but no busy state is set
    // around it.
    if (!InTransaction() && undoTree_.SetPosition(nodeId, index, true))
        UseUndoPosition();
    else
        NotifyChanges(0x8001);
}

void WorkSpace::UseUndoPosition()
{
    unsigned word = 0x8010;
    // Held by value, so the target lives on while document_ is replaced. If it is null or already
    // current, the document is kept and the method goes straight to the report.
    const DocumentData::ptr_t target = undoTree_.GetCurrentDocument();
    if (target.get() != document_.get() && target) {
        if (document_) {
            // Has to be compared before document_ is overwritten below.
            if (resolutionDiffers(document_.get(), target.get()))
                word |= Changes::Resolution;
            if (orvexSectionDiffers(document_.get(), target.get()))
                word |= Changes::OrvexSection;
        }
        document_ = target;
        bool targetChanged = false;
        // While a Thumbnails change is pending, the user's active layers are left alone; otherwise
        // the target's stored choice replaces them.
        if (!(pendingChanges_ & Changes::Thumbnails)) {
            const ActiveLayers& a = document_->GetActiveLayers();
            // Read before the assignment below, which would make the two kinds equal.
            targetChanged = a.targetKind != activeLayers_.targetKind;
            activeLayers_ = a;
            lastDeselectedSelectionId_ = 0;
            updatePathOverlay(false);
            SyncSmartFilterCache(0, activeLayers_.activeSelectionId >= 0x1000000, -1);
        }
        word |= Changes::Content;
        if (targetChanged && sceneGraph_) {
            // The mask is shown only for target kind 1 with exactly one layer; any other choice
            // gets the document's own channel set.
            const bool maskTarget = activeLayers_.targetKind == 1 && activeLayers_.layerIds.size() == 1;
            const uint32_t channels = maskTarget ? Layer::ChannelMaskApplied : document_->GetChannelSet();
            if (maskTarget && activeLayers_.layerIds.front() != 0)
                sceneGraph_->SetActiveLayer(activeLayers_.layerIds.front(), activeLayers_.targetKind, 0);
            sceneGraph_->SetChannels(channels);
            displayChannels_ = sceneGraph_->Channels();
            word |= 0xC4;
        }
        // Recomputed at the root node only; inside a group the earlier answer stays.
        if (undoTree_.CurrentNode()->id == 0) {
            HasLinkedSmartObject check;
            if (document_)
                document_->GetRoot().Accept(check);
            hasLinkedSmartObjects_ = check.found;
        }
    }
    // An empty key means the root has no thumbnail yet, so its layer is invalidated and the
    // picture is requested later.
    if (document_ && sceneGraph_ && document_->GetRoot().GetThumbnailKey(false).isEmpty()) {
        sceneGraph_->InvalidateLayer(document_.get(), 0, 2);
        deferredOverlays_ |= 0x10;
    }
    NotifyChanges(word);
}

} // namespace Orvex::Document
