#pragma once
// WorkSpace: the editing context of one open document. It holds the current DocumentData (copy on
// write), the undo/redo tree, what the user is editing (ActiveLayers), the scene graph that
// composites the tree for the views and the current filter, and reports every change through one
// word of change bits (NotifyChanges, signal WorkSpaceChanges).
//
// Every change of the document runs in a transaction:
//   BeginTransaction(label, icon, flags)   // flags 18 one command, 50 a property changed again
//   EditDocument / EditLayer / EditLayerAs<T> / EditRootGroup / EditRasterPlane / EditMetaData ...
//   CommitTransaction()  -> one undo step     or   EndTransaction(0x20000) -> the begin version back
// The edit operations detach the document, the groups on the path and the object they return
// whenever those are shared, so versions held by the undo history never change. Editing the
// workspace's document outside a transaction ends the process with the fatal message
// "Attempt change document outside transaction\n". Undo, Redo and GoToUndoPosition install the
// version of the new position the same way (UseUndoPosition).
//
// Threads: GUI thread for everything; the scene graph and filters run their jobs on their own
// workers and report through queued signals.
//
// Methods by file: WorkSpace.cpp (construction, busy state, invalidation, filters),
// WorkSpaceTransactions.cpp (transactions, edits, change reports, undo navigation),
// WorkSpaceInstall.cpp (installing documents and document queries), WorkSpaceSupport.cpp (names,
// clipping release, labels, option blocks), WorkSpacePathOverlay.cpp (the path overlay).

#include "algorithms/paths/PathPointSelection.h"
#include "algorithms/paths/VPaths.h"
#include "document/data/DocumentData.h"
#include "document/data/Guides.h"
#include "document/data/LayerVisitors.h"
#include "document/layers/RasterLayer.h"
#include "document/layers/SmartObjectLayer.h"
#include "document/layers/XFormParams.h"
#include "document/undo/UndoRedoTree.h"
#include "document/workspace/SceneGraph.h"
#include "document/workspace/ThumbnailThread.h"
#include "document/workspace/WorkSpaceFilter.h"
#include "foundation/AffineTransform.h"
#include "foundation/DRect.h"
#include "foundation/RefCounted.h"
#include "foundation/Tagged.h"

#include <QObject>

#include <atomic>
#include <map>
#include <vector>

namespace Orvex::Document {

class AdjustLayer;

// Change bits (the word of NotifyChanges and WorkSpaceChanges).
namespace Changes {
constexpr unsigned Content = 0x1;
constexpr unsigned Structure = 0x2;
constexpr unsigned Overlays = 0x4;
constexpr unsigned SelectionOverlay = 0x8;
constexpr unsigned UndoState = 0x10;
constexpr unsigned LayerProperties = 0x40;
constexpr unsigned BlendOptions = 0x80;
constexpr unsigned DocumentObject = 0x4000;
constexpr unsigned UndoTree = 0x8000;
constexpr unsigned FilterCommitted = 0x10000;
constexpr unsigned EndedWithoutStep = 0x20000;
constexpr unsigned PositionMoved = 0x40000;
constexpr unsigned RemoveFilter = 0x80000;
constexpr unsigned Thumbnails = 0x100000;
constexpr unsigned DeliverNow = 0x200000;
constexpr unsigned ApplyOnly = 0x400000;
constexpr unsigned Resolution = 0x1000000;
constexpr unsigned OrvexSection = 0x2000000;
} // namespace Changes

namespace Detail {
// What the workspace needs of the snapping context of the image window that shows it; the view
// installs it with the window (SetGuideSnapping) and removes it before the window goes.
class IGuideSnapping
{
public:
    virtual ~IGuideSnapping() = default;
    virtual void SetGuidesLocked(bool locked) = 0;
    // Copies the list, drops its hover and selection state and redraws.
    virtual void SetGuides(const std::vector<sGuide>& guides) = 0;
    // The layer rectangles (document coordinates) that moved objects snap to.
    virtual bool HasSnapBounds() const = 0;
    virtual void SetSnapBounds(const std::vector<DRect>& bounds) = 0;
};

// What the workspace needs of the display of the path being edited over the image window's
// main viewport; installed and removed with the window like the snapping context.
class IPathOverlay
{
public:
    virtual ~IPathOverlay() = default;
    // A viewport that shows a non-empty image.
    virtual bool HasImage() const = 0;
    // Image pixels to viewport pixels.
    virtual DAffineTransform ImageTransform() const = 0;
    // Shows the set (null or empty: nothing) with its selected points through m; force rebuilds
    // the outline even when the set is the one shown.
    virtual void Rebuild(const DataStorage::VPaths::ptr_t& paths, const DataStorage::PathPointSelection& points,
                         const DAffineTransform& m, bool force) = 0;
    virtual void SetTransform(const DAffineTransform& m, bool force) = 0;
};
} // namespace Detail

// The paths of the target the user edits (ResolvePath) and how they are placed in the document;
// false when the target has no path set.
bool PathTargetGeometry(const DocumentData::ResolvedPath& target, DataStorage::VPaths::ptr_t& paths,
                        XFormUtils::XFormParams& place);

// Transaction flags.
constexpr int TransactionSingleCommand = 18;
constexpr int TransactionMergedProperty = 50;
constexpr int TransactionMerge = 0x20;

class WorkSpace : public QObject, public RefCounted<MultiThreadedLocks>, public Tagged
{
    Q_OBJECT

public:
    using ptr_t = RefPtr<WorkSpace>;

    // The main window passes (3, 1); private workspaces of merges (2, 0) have no thumbnail worker.
    WorkSpace(int sceneGraphArgA = 3, int sceneGraphArgB = 1);
    ~WorkSpace() override;

    // ---- The document and its state.
    const DocumentData::ptr_t& GetDocument() const { return document_; }
    const ActiveLayers& GetActiveLayers() const { return activeLayers_; }
    ActiveLayers& ActiveLayersForEdit() { return activeLayers_; }
    UndoRedoTree& GetUndoTree() { return undoTree_; }
    const UndoRedoTree& GetUndoTree() const { return undoTree_; }
    Detail::ISceneGraph* GetSceneGraph() const { return sceneGraph_; }
    // The scene graph's composite (mode 2 validates the graph first); an empty plane without a
    // scene graph.
    const DataStorage::PixelPlane& GetCompositePlane(int mode) const;
    const QString& GetFilePath() const { return filePath_; }
    uint32_t GetDisplayChannels() const { return displayChannels_; }
    unsigned GetPendingChanges() const { return pendingChanges_; }
    unsigned GetDeferredOverlays() const { return deferredOverlays_; }
    int32_t GetLastDeselectedSelectionId() const { return lastDeselectedSelectionId_; }

    // ---- Busy state: a stack of codes.
    void SetBusy(bool on, unsigned code);
    unsigned GetBusyState() const;
    // A smart object of the document is linked to a file (refreshed at the history's root and
    // whenever such a layer arrives).
    bool HasLinkedSmartObjects() const { return hasLinkedSmartObjects_; }
    static unsigned BusyStateOf(const std::vector<unsigned>& stack);

    // ---- Transactions (WorkSpaceTransactions.cpp).
    void BeginTransaction(const QString& label, const QString& icon, int flags);
    void CommitTransaction();
    void EndTransaction(int changes);
    bool InTransaction() const { return undoTree_.InTransaction(); }
    // The workspace's document holder for change (fatal outside a transaction).
    DocumentData::ptr_t& EditDocument();
    // EditDocument, detached (the scene graph follows a new object).
    DocumentData* DetachDocument();
    // The layer's holder for change in `holder`'s document, or the empty holder.
    Layer::ptr_t& EditLayer(DocumentData::ptr_t& holder, uint32_t layerId, int how);
    // The same in the workspace's document, inside a transaction.
    Layer::ptr_t& EditLayer(uint32_t layerId, int how = 2);
    template <class T>
    T* EditLayerAs(DocumentData::ptr_t& holder, uint32_t layerId, int how);
    template <class T>
    T* EditLayerAs(uint32_t layerId, int how = 2);
    // The adjust layer of `holder`'s document for change, or null when the id names no adjust layer.
    AdjustLayer* EditAdjustLayer(DocumentData::ptr_t& holder, uint32_t layerId, int how);
    Layer::ptr_t& EditLayerParent(DocumentData::ptr_t& holder, uint32_t layerId, int how);
    Layer::ptr_t& EditRootGroup(DocumentData::ptr_t& holder, int how);
    LayerGroup& EditRootGroup(int how = 2);
    LayerEffect* EditLayerEffect(uint32_t layerId, int index);
    LayerEffect* EditEffect(uint32_t layerId, int index) { return EditLayerEffect(layerId, index); }
    DataStorage::PixelPlane* EditRasterPlane(uint32_t layerId, int how = 4);
    MetaDataSection* EditMetaData(const QByteArray& path);
    void NotifyChanges(unsigned changes);
    void Undo();
    void Redo();
    // The history as it stands, and the same history put back with its document: a cancelled
    // dialog takes its steps back without dropping what the user could redo before it.
    sUndoPosition KeepHistory() const { return undoTree_.KeepHistory(); }
    void RestoreHistory(const sUndoPosition& kept);
    void GoToUndoPosition(int nodeId, int index);
    void UseUndoPosition();
    void RequestRemoveFilter(int code);
    // Keeps the smart-filter cache in step with the active smart object (WorkSpaceSmartFilters.cpp):
    // mode 1 retires it; filterIndex 0 or more: a new entry there holds the layer's content.
    void SyncSmartFilterCache(int mode, bool keepSelection, int filterIndex);

    // ---- Smart filters (SmartFilterCache.h, WorkSpaceSmartFilters.cpp).
    struct sSOFsCache;
    sSOFsCache* GetSmartFilterCache() const { return smartFilterCache_.get(); }
    // The layer with the id when it is a smart object, else null.
    SmartObjectLayer* FindSmartObject(uint32_t id) const;
    // The active selection with a mask; a smart-filter mask (id 0x1000000 or more) is found in
    // the entry of its smart object that owns it. Null when there is none.
    const Selection::ptr_t* FindActiveSelection() const;

    // ---- Undo helpers.
    bool CanUndo(int& nodeId, int& index) const { return undoTree_.CanUndo(nodeId, index); }
    bool CanRedo(int& nodeId, int& index) const { return undoTree_.CanRedo(nodeId, index); }
    void SetUndoLimit(int count);
    int CreateIsolationGroup(const QString& label, const QString& icon, const char* name, int kind);
    // Called by a filter as it leaves: an open transaction is rolled back first; the group ends
    // (flattened as well when the filter worked on a smart object) and the position's document
    // is installed. A re-edited smart filter's step is relabelled "Edit Smart Filter ( %1 )".
    void EndIsolationGroup(int id, bool commit, bool flatten);
    void DocumentSaved(const QString& path);
    void ClearUserTag();

    // ---- Scene-graph invalidation.
    uint32_t GetChangeState() const;
    void NotifyLayerReplaced(uint32_t layerId, Layer* layer, bool replaced, const DocumentData::ptr_t& holder,
                             int how);
    void InvalidateLayerRects(uint32_t layerId, const std::vector<IRect>& rects, bool updateLayer);
    void InvalidateLayerRectsFor(uint32_t layerId, uint32_t channels, const std::vector<IRect>& rects,
                                 bool updateLayer);
    void LayerChanged(uint32_t layerId, uint32_t channels, bool updateLayer);
    void LayerChangedAll(uint32_t layerId, bool updateLayer);
    void InvalidateLayer(uint32_t layerId, int how);
    void InvalidateLayerNode(uint32_t layerId, int how, uint32_t channels);
    void SelectionChanged(int32_t selectionId, bool updateSelection);

    // ---- Installation and queries (WorkSpaceInstall.cpp).
    void SetDocument(sDocumentSnapshots& snapshots, const QString& path, bool asSaved);
    bool IsModified() const;
    void SelectLayers(const ActiveLayers& record);
    void SetActiveSelection(int32_t id);
    void ExportDocuments(sDocumentSnapshots& snapshots);
    DataStorage::PixelPlane::ptr_t& GetLayerPlane(uint32_t id) const;
    void UpdateDisplayChannels(bool force);
    void UpdateSnapBounds();
    void UpdateSnapBounds(const ActiveLayers& record);
    // "Layer %1" / "Group %1" after the greatest number that ends a layer (or group) name.
    QString NewLayerName(bool isLayer) const;

    // ---- Layer-tree commands (WorkSpaceCommands.cpp). Each needs an open transaction (the
    // contract check of EditDocument), tells the scene graph what changed, keeps clipping groups
    // whole and ends with NotifyChanges.
    struct sLayerIdMap
    {
        int32_t type = 0;
        uint32_t sourceId = 0;
        uint32_t newId = 0;
    };
    // Parent-group id (0 the root) to the record's ids directly inside it, in record order.
    using ParentMap = std::map<uint32_t, std::vector<uint32_t>>;

    // Copies of the record's layers of `source` (this document or another) go next to the active
    // layer, ids above the greatest one; selectMode 0 keeps the selection, 1 selects the last
    // copy, 2 all copies.
    void InsertLayers(const DocumentData::ptr_t& source, const ActiveLayers& record, const DPoint& offset,
                      std::vector<sLayerIdMap>& idMap, int selectMode);
    // Into group parentId (0 the root) above relativeId (position 1) or below it (2), at the top
    // without one. Returns the id, 0 when the parent is no group or the layer would contain it.
    uint32_t AddLayer(Layer::ptr_t layer, bool select, uint32_t parentId, uint32_t relativeId, int position);
    void DeleteLayers(const ActiveLayers& record);
    // deleteContent false dissolves a group: its children take its place.
    void DeleteLayer(uint32_t id, bool deleteContent);
    // "Sky copy", "Sky copy 2", ... after the greatest copy number in the document.
    QString UniqueCopyName(const QString& name) const;
    static ParentMap GroupByParent(const DocumentData& document, const ActiveLayers& record);

    // ---- Guides, stored in the document's "/ORVEX" section (WorkSpaceGuides.cpp).
    // Appends the stored guides; nothing without a document or stored guides.
    void LoadGuides(std::vector<sGuide>& guides) const;
    bool HasGuides() const;
    // Inside a transaction: the list as the stored value; an empty list removes the value and
    // then a section "/ORVEX" left empty.
    void StoreGuides(const std::vector<sGuide>& guides);
    // "Clear Guidelines" as one undo step, reporting 0x2000000; nothing without stored guides.
    void ClearGuides();
    // The lock of the window's guides; nothing without a window.
    void LockGuides(bool locked);
    // The stored guides into the window's snapping context: when a document is installed and
    // whenever a change carries 0x2000000 (undo and redo included).
    void UpdateGuideSnapping();
    void SetGuideSnapping(Detail::IGuideSnapping* snapping) { guideSnapping_ = snapping; }
    Detail::IGuideSnapping* GetGuideSnapping() const { return guideSnapping_; }

    // ---- The path overlay (WorkSpacePathOverlay.cpp): the path being edited drawn over the image.
    // A new overlay starts empty and is filled at once.
    void SetPathOverlay(Detail::IPathOverlay* overlay);
    Detail::IPathOverlay* GetPathOverlay() const { return pathOverlay_; }
    // While suppressed the overlay is neither rebuilt nor moved.
    void SuppressPathOverlay(bool on) { pathOverlaySuppressed_ = on; }
    bool PathOverlaySuppressed() const { return pathOverlaySuppressed_; }
    // Shows the target when it is a document path of no layer, or a layer's path while the filter
    // asks for its outline; otherwise empties the overlay. onlyIfChanged skips an unchanged one.
    void UpdatePathOverlay(bool onlyIfChanged) { updatePathOverlay(onlyIfChanged); }
    // After zoom, pan or resize: the shown path follows the view without a rebuild.
    void RepositionPathOverlay();
    // The set the overlay shows (null: none).
    const DataStorage::VPaths::ptr_t& PathOverlayPaths() const { return overlayPaths_; }

    // ---- Merging and rasterising (WorkSpaceMerge.cpp), inside a transaction. mergeSet: the
    // record's layers into one raster layer at the shallowest one's place; otherwise the root's
    // layers, all of them or (visibleOnly) the displayed ones.
    void MergeLayers(const ActiveLayers& record, bool mergeSet, bool visibleOnly);
    // The record's single layer replaced by a raster layer of its pixels and properties.
    void RasterizeLayer(const ActiveLayers& record);
    // The document composited by a workspace of its own, as its view shows it in the composite
    // state (adjustment layers, effects, masks): for a composite while this workspace's view
    // shows a layer mask, a channel or the selection.
    static DataStorage::PixelPlane CompositeAlone(const DocumentData::ptr_t& document);

    // ---- Thumbnails (WorkSpaceThumbnails.cpp). Kinds: 0 layer content (the document for id 0),
    // 1 layer mask, 2 vector mask, 3 selection, 4 document path, 5 path of a text-on-path layer.
    // Starts (on) or stops and deletes (off) the thumbnail worker.
    void EnableThumbnails(bool on);
    bool ThumbnailsEnabled() const { return thumbnailThread_ != nullptr; }
    Detail::ThumbnailThread* GetThumbnailThread() const { return thumbnailThread_; }
    // Turns the scene graph's queued thumbnail requests into jobs of the worker.
    void DispatchThumbnailRequests(const DocumentData* document);
    // The picture of an object, falling back on earlier versions of the history while a new one
    // is being drawn; size -1 the stored one. An object with nothing to show gives a 1 x 1 image
    // carrying a fresh key.
    void GetThumbnail(int kind, uint32_t id, QImage& image, int size);

    // ---- Support (WorkSpaceSupport.cpp).
    // Clears the clipping flag of the layers clipped onto `layerId`; 0x40 when any was released.
    int ReleaseClippedLayers(unsigned& changes, DocumentData::ptr_t& holder, LayerGroup& group, uint32_t layerId);

    // ---- Filters.
    void SetFilter(const WorkSpaceFilter::ptr_t& filter);
    const WorkSpaceFilter::ptr_t& GetFilter() const { return filter_; }
    // True while SetFilter runs (the leaving and the arriving filter move the undo position).
    bool IsSwitchingFilter() const { return switching_; }
    int FilterOutcome() const { return filterOutcome_.load(); }
    bool HasImageWindow() const { return imageWindow_ != nullptr; }
    DataView::ImageWindow* GetImageWindow() const { return imageWindow_; }
    // Set by the view area when a window shows this workspace; the current filter follows.
    void SetImageWindow(DataView::ImageWindow* window);

signals:
    void WorkSpaceBusyChanged();
    void ThumbnailReady(int type, int id);
    void WorkSpaceChanges(int changes);

private slots:
    void EmitRemoveFilter(int result);
    void SG_Validated(const Orvex::Document::DocumentData* forDoc);
    void SignalFromThumbnailThread(int tag, const void* userData);

private:
    void registerMetaTypes();
    // A layer copied into the document: a smart object's cache slot emptied and its link kept
    // only when it names a file.
    void PrepareLayerCopy(Layer& copy);
    // A linked smart object arriving in the document sets hasLinkedSmartObjects.
    void NoteLinkedSmartObject(const Layer& layer);
    // Stores a finished picture into its object and the later versions of the history.
    void storeThumbnail(int kind, uint32_t id, const DocumentData* from, QObject* owner, const QImage& image,
                        const QString& key);
    bool detachDocument(DocumentData::ptr_t& holder);
    // Installation: selections fitted to the document and keyed, paths keyed; the scene graph
    // asked for the pictures the shown version brings none of.
    static void validateSelectionsAndPaths(DocumentData& doc);
    void requestMissingPictures(DocumentData& doc, const std::vector<InitValidations::MissingPicture>& missing);
    void restoreUserChoice(const DocumentData& restored);
    // After a rollback replaced `held`: the user's choice kept where valid, overlays and the
    // smart-filter cache follow, and the word is reported (with the resolution and guide bits).
    void rolledBack(const DocumentData::ptr_t& held, unsigned word);
    void updateThumbnailsNow();
    void updatePathOverlay(bool onlyIfChanged);
    // Commit of a filter that worked on a smart object: a new smart-filter entry, or the edited
    // one updated. False when the cache still has to follow the document.
    bool commitSmartFilter(bool& skipCacheSync, unsigned& word);
    // Shows the cache's chain up to k and tells the scene graph.
    void showSmartFilters(int k);
    // The workspace lets its cache go (the layer may keep it, without its private workspace).
    void dropSmartFilterCache();
    // Smart objects of the document whose filters have to run again (after a move or a
    // transform of their source) show their chain's result again.
    void renderStaleSmartObjects();
    // A filter installed on a selected smart object works on it as on a raster layer.
    void prepareSmartObject(WorkSpaceFilter& filter);
    // The smart object that prepareSmartObject switched leaves the raster state, wherever undo
    // or redo has put the version that holds it.
    void endSmartObjectRaster();
    // The pieces of MergeLayers: where the merged layer goes (its parent, the layer it goes
    // next to and on which side), the mask target following the scene graph, the merge of the
    // selected layers and the merges of the whole root (every layer, or the visible ones only).
    struct MergePlace;
    void followMergeMaskTarget(const DocumentData& document);
    void mergeSelectedLayers(DocumentData::ptr_t& holder, const ActiveLayers& s, RasterLayer& r, MergePlace& place);
    void mergeAllLayers(DocumentData::ptr_t& d, RasterLayer& r);
    void mergeVisibleLayers(DocumentData::ptr_t& d, RasterLayer& r, MergePlace& place);

    DocumentData::ptr_t document_;
    uint32_t savedDocumentId_ = 0;
    uint32_t reportedDocumentId_ = 0;
    uint32_t saveCheckId_ = 0;
    QString filePath_;
    bool hasLinkedSmartObjects_ = false;
    ActiveLayers activeLayers_;
    int32_t lastDeselectedSelectionId_ = 0;
    UndoRedoTree undoTree_;
    int32_t lastUndoNodeId_ = 0;
    std::vector<unsigned> busyStack_;
    bool switching_ = false;
    unsigned pendingChanges_ = 0;
    unsigned deferredOverlays_ = 0;
    DataView::ImageWindow* imageWindow_ = nullptr;  // attached by the view area
    Detail::IGuideSnapping* guideSnapping_ = nullptr;  // the window's snapping context
    Detail::IPathOverlay* pathOverlay_ = nullptr;      // the window's path display
    bool pathOverlaySuppressed_ = false;
    DataStorage::VPaths::ptr_t overlayPaths_;          // what the overlay shows
    ActiveLayers::PathPoints overlayPoints_;
    DAffineTransform overlayPlace_;                    // the shown target's own placement
    uint32_t displayChannels_ = 0;
    WorkSpaceFilter::ptr_t filter_;
    const WorkSpaceFilter* leavingFilter_ = nullptr;  // while SetFilter tells the old one it goes
    RefPtr<sSOFsCache> smartFilterCache_;
    SmartObjectLayer::ptr_t rasterSmartObject_;  // switched to the raster state for the filter
    std::atomic<int> filterOutcome_{0};
    Detail::ISceneGraph* sceneGraph_ = nullptr;
    bool thumbnailsWanted_ = false;
    Detail::ThumbnailThread* thumbnailThread_ = nullptr;
};

// ---- Support operations of the workspace family (WorkSpaceSupport.cpp).

// Both coordinates within tolerance of value.
bool IsNear(const double point[2], int value, double tolerance);
// The seven placement values within 1e-6 of the identity.
bool IsIdentityXForm(const XFormUtils::XFormParams& xform);

template <class T>
T* WorkSpace::EditLayerAs(DocumentData::ptr_t& holder, uint32_t layerId, int how)
{
    if (!holder || !qobject_cast<T*>(holder->FindLayer(layerId).get()))
        return nullptr;
    return qobject_cast<T*>(EditLayer(holder, layerId, how).get());
}

template <class T>
T* WorkSpace::EditLayerAs(uint32_t layerId, int how)
{
    return EditLayerAs<T>(EditDocument(), layerId, how);
}

} // namespace Orvex::Document

Q_DECLARE_METATYPE(Orvex::Document::DocumentData::ptr_t)
Q_DECLARE_METATYPE(Orvex::Document::Selection::ptr_t)
Q_DECLARE_METATYPE(Orvex::Document::DocPath::ptr_t)
