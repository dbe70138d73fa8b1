#pragma once
// cSceneGraph: the render graph of one workspace's document. It turns the layer tree into render
// nodes (SceneGraphBuilder.h), keeps a multi-resolution composite in a LevelSet, computes only the
// areas that changed, and hands finished areas to the pyramids the views draw: the composite
// (viewPyramid), the selection overlay and the working-channel view.
//
// Validation (Validate) runs synchronously on the GUI thread at full resolution (eSGFullSync, or
// whenever there is no main viewport or the view pyramid does not fit), or on the graph's own
// worker thread at the level for the main viewport's zoom, the visible part first when it covers
// at most half of the image. The worker reports each finished pass to the GUI thread over a
// blocking connection (SignalFromWorkThread); the view pyramid takes the level plane's channels by
// reference from those reports, and the last report marks the graph valid and emits Validated.
//
// The workspace reports every change (SceneGraphChanges.cpp): Update with a document, selection
// and selected layers rebuilds or refreshes the nodes, the invalidation operations mark layers,
// selections and working channels stale; none of them computes pixels, they ask for a deferred
// validation. Methods by file: SceneGraph.cpp (validation and the job), SceneGraphChanges.cpp
// (change tracking, working channels, anchors, thumbnail requests), ViewFeed.cpp (pyramids, zoom
// and pan).
//
// Threads: everything runs on the GUI thread except DoWork of an asynchronous job (and HasWork
// when the worker asks). Nodes are changed only while no job runs: operations that change the
// node lists wait for the worker and hold its mutex. Cancellation is the atomic jobFlags word
// (bit 0 cancel, bit 1 restart) that the job and every node poll. The document, layers and
// selection are held by weak references only; a document that goes away makes Validated carry
// null. Nothing here throws or reports an error to the user.

#include "algorithms/pyramid/DataPyramid.h"
#include "algorithms/pyramid/LevelSet.h"
#include "document/jobs/WorkJobContext.h"
#include "document/scenegraph/RenderNode.h"
#include "document/workspace/SceneGraph.h"

#include <QPointer>

#include <atomic>
#include <vector>

namespace Orvex::Document {
class RasterLayer;
}

namespace Orvex::Document::Detail {

enum eSGValidationMode : int32_t {
    eSGFullAsync = 0,
    eSGViewLevel = 1,
    eSGFullSync = 2,
};

class cSceneGraph : public ISceneGraph, public WorkJobContext
{
    Q_OBJECT

public:
    // One validation request.
    struct sValidationJob
    {
        int passCount = -1;  // 0 nothing, 1 one pass, 2 visible rectangle first; -1 no job
        int level = 0;
        IRect visibleRect;
        QPointer<DocumentData> document;
        // The first node that must evaluate (-1: from the bottom), as the validation that queued
        // the job found it: the next validation recomputes firstNode_ while this job may run.
        int firstNode = -1;
    };
    // Where an anchor node stands: kind 0 the document composite, 1 the layer's own content, 2 the
    // composite below the layer, 3 the composite up to and including it.
    struct sAnchorSlot
    {
        int kind = 1;
        uint32_t layerId = 0;
        cBaseNodeSG::ptr_t node;
    };

    enum State : int { StateReset = 0, StateNoNodes = 1, StateBuilt = 2, StateStale = 3, StateValid = 4 };

    cSceneGraph(int priority, bool thumbnailsEnabled);
    ~cSceneGraph() override;

    // ---- ISceneGraph (the workspace's view of the graph).
    ORVEX_SCENEGRAPH_OPERATIONS(, override)
    uint32_t Channels() const override { return workingChannels_; }
    int OverlayState() const override { return workingKind_; }
    int ValidationState() const override { return state_; }
    int Mode() const override { return state_ <= StateNoNodes ? 1 : 4; }
    bool ThumbnailRequestsOn() const override { return thumbnailsEnabled_; }
    uint32_t CompositeChannels() const override;
    DataStorage::DataPyramid* ViewPyramid() override { return &viewPyramid_; }
    DataStorage::DataPyramid* SelectionPyramid() override { return &selectionPyramid_; }
    DataStorage::DataPyramid* WorkingPyramid() override { return &workingPyramid_; }
    const PixelPlane& CompositePlane(int vmode) override;
    const PixelPlane& BackgroundPlane() override;
    void SetMainViewport(IViewportGeometry* viewport) override { viewport_ = viewport; }
    void SetNavigatorViewport(IViewportGeometry* viewport) override { navigatorViewport_ = viewport; }

    // ---- Change tracking (SceneGraphChanges.cpp).
    // Modes: 1 rebuild the nodes, 2 cancel a running job first, 4 rebind every top-level node; +8
    // forces the full path. Returns change bits (4 the views re-bind their source, 8 the
    // selection overlay appeared or disappeared).
    int Update(const DocumentData* document, int32_t selectionId, const std::vector<uint32_t>& selectedIds, int mode);
    void InvalidateStructure() { rootStamp_ = 0; }
    void SetDocumentReference(const DocumentData* document);
    bool SetWorkingChannels(uint32_t mask);
    int WorkingDisplayMode() const;
    int SetCurrentLayer(Layer* layer, int mode, bool moveAnchor);
    int SetSelection(Selection* selection);
    void InvalidateSelectionRegion(int32_t selectionId, const RectRegion& region);
    void InvalidateLayerById(uint32_t layerId, uint32_t channels);
    void InvalidateLayerRegion(uint32_t layerId, uint32_t channels, const RectRegion& region);
    void SetLayerChanged(uint32_t layerId, int target, uint32_t channels);
    cBaseNodeSG* FindNode(uint32_t layerId) const;
    void CommitLayers();
    int RasterizeNode(uint32_t layerId, RasterLayer* raster);
    const PixelPlane* ThumbnailLevel(int kind, uint32_t id) override;
    int32_t ShownSelectionId() const override;
    // A plane of the graph (composite, a layer's content, or an anchor's snapshot); a shared empty
    // plane when there is none. Valid until the next change of the graph.
    const PixelPlane& GetPlane(uint32_t layerId, int kind, eSGValidationMode vmode);

    // ---- State read by the workspace, the thumbnail code and the tests.
    int GraphState() const { return state_; }
    const LevelSet& Levels() const { return levels_; }
    const cBaseNodeSG::List& Nodes() const { return nodes_; }
    int WorkingKind() const { return workingKind_; }
    int RequestedLevel() const { return requestedLevel_; }
    bool MorePasses() const { return morePasses_.load(); }
    int JobFlags() const { return jobFlags_.load(); }
    const sAnchorSlot& Anchor(int i) const { return anchors_[i]; }
    int32_t ValidatedDocumentId() const { return validatedDocumentId_; }
    int32_t ValidatedRootId() const { return validatedRootId_; }

    // 1 when the pyramid's size or format (ids 1-17) differs from level 0 of the levels, -1 when
    // only the profile does, 0 when they match.
    static int PyramidMismatch(const DataStorage::DataPyramid& pyramid, const LevelSet& levels);

signals:
    void DeferredValidate();

public slots:
    void Validate(Orvex::Document::Detail::eSGValidationMode vmode) { Validate(int(vmode)); }
    void Validate() { Validate(int(eSGViewLevel)); }
    void ViewportZoomed(double imageZoom) override;
    void ViewportPanned() override;
    virtual void SignalFromWorkThread(int pass, const void* userData);

protected:
    void Stop(bool enable) override;
    void AcceptJob(const void* item) override;
    bool HasWork() override;
    void DoWork() override;

private:
    void prepareJob();
    void countPasses(sValidationJob& job);
    void requestDeferredValidate();
    void finishValidation(const DocumentData* forDocument);
    bool jobBusy();
    DocumentData* documentObject() const { return document_.data(); }
    int levelCount() const { return levels_.count(); }

    // SceneGraphChanges.cpp
    int updateLevels(const PixelFormat& format, const ISize& size, const ProfilePtr& profile,
                     const cBaseNodeSG::List* previous);
    int setSelectionOverlay(const ISize& size, Selection* old);
    void collectSelectionChanges(Selection* old);
    bool applyWorkingChannels(uint32_t mask);
    void prepareWorkingPyramid();
    void placeAnchor(int slot, uint32_t layerId, int kind, cBaseNodeSG::List* list);
    void releaseNodes();

    // ViewFeed.cpp
    void feedReport(const ChannelRegions& regions, int level);
    void switchLevel(int level);
    void refreshSelectionOverlay();
    void refreshWorkingView();

    int32_t rootStamp_ = 0;
    cBaseNodeSG::List nodes_;
    uint32_t currentLayerId_ = 0;
    QPointer<Layer> currentLayer_;
    uint32_t workingChannels_ = 0;
    int workingKind_ = 1;
    QPointer<DocumentData> document_;
    int state_ = StateReset;
    bool deferredPending_ = false;
    LevelSet levels_;
    // What a rebuild made stale beyond what the nodes report (a layer added, removed or moved in
    // the stack): handed to the nodes at the next validation as changed beneath them, so that
    // caches that depend on their backdrop are recomputed as well.
    ChannelRegions structureChanges_;
    std::vector<IRect> contentBounds_;
    int firstNode_ = -1;
    DataStorage::DataPyramid viewPyramid_;
    IViewportGeometry* viewport_ = nullptr;
    IViewportGeometry* navigatorViewport_ = nullptr;
    int32_t selectionId_ = 0;
    QPointer<Selection> selection_;
    RectRegion selectionDirty_;
    IRect selectionBounds_;
    DataStorage::DataPyramid selectionPyramid_;
    int32_t validatedDocumentId_ = 0;
    int32_t validatedRootId_ = 0;
    int displayModes_[3] = {4, 0, 1};  // transparency, layer mask, selection
    RectRegion workingDirty_;
    IRect workingBounds_;
    DataStorage::DataPyramid workingPyramid_;
    std::atomic<int> jobFlags_{0};
    bool asyncJob_ = false;
    std::atomic<bool> morePasses_{false};
    std::atomic<int> revalidateCount_{0};
    int requestedLevel_ = -1;
    sValidationJob pendingJob_;
    sValidationJob runningJob_;
    AuxStore auxStore_;
    bool thumbnailsEnabled_ = false;
    sAnchorSlot anchors_[2];
};

// Makes every new workspace composite with a cSceneGraph (the application calls it once at
// start-up; tests call it before creating workspaces).
void RegisterCompositingSceneGraph();

} // namespace Orvex::Document::Detail

Q_DECLARE_METATYPE(Orvex::Document::Detail::eSGValidationMode)
