#pragma once
// The scene graph as the workspace sees it: the object that composites a document's layer tree
// for the views (on a worker thread of its own) and that the workspace keeps informed of every
// change. The compositing area provides the real graph through SetSceneGraphFactory; until it is
// registered a workspace gets a NullSceneGraph, which records what it is told, reports itself
// validated at once, queues thumbnail requests and composites the tree in one synchronous pass
// only when a merge asks for the composite.
//
// Change words: UpdateDocument, SetActiveLayer and SetActiveSelection answer with change bits that
// the workspace ORs into its report. Invalidation kinds ("how"): 2 group content or structure (id
// 0: the whole tree), 0x4 content, 0x8 mask, 0x10 vector mask, 0x20 path, 0 nothing.
//
// Threads: every operation is called on the GUI thread; Validated is delivered there through a
// queued connection.

#include "algorithms/pyramid/DataPyramid.h"
#include "document/data/DocumentData.h"
#include "document/workspace/ViewportGeometry.h"
#include "foundation/RectT.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

// The operations every scene graph implements, declared once: ISceneGraph with (virtual, = 0),
// each graph with (, override). Validate mode 2 runs to the end on the calling thread.
// LayerReplaced and SelectionReplaced follow a copy-on-write detach: the node follows the new
// objects. SetChannels masks with 0x3FFFE and answers false when unchanged or not acceptable.
// StopWorker ends the graph's worker before the workspace lets the graph go.
#define ORVEX_SCENEGRAPH_OPERATIONS(PREFIX, SUFFIX)                                                                    \
    PREFIX int UpdateDocument(const DocumentData::ptr_t& document, int32_t activeSelectionId,                         \
                              const ActiveLayers& active, int mode) SUFFIX;                                           \
    PREFIX void DocumentReplaced(const DocumentData* document) SUFFIX;                                                \
    PREFIX void Validate(int vmode) SUFFIX;                                                                           \
    PREFIX void InvalidateLayer(const DocumentData* document, uint32_t layerId, int how) SUFFIX;                      \
    PREFIX void InvalidateLayerChannels(uint32_t layerId, uint32_t channels) SUFFIX;                                  \
    PREFIX void InvalidateLayerRects(uint32_t layerId, uint32_t channels, const std::vector<IRect>& rects) SUFFIX;    \
    PREFIX void InvalidateLayerNode(uint32_t layerId, int how, uint32_t channels) SUFFIX;                             \
    PREFIX void InvalidateSelection(int32_t selectionId) SUFFIX;                                                      \
    PREFIX void InvalidateSelectionRects(int32_t selectionId, const std::vector<IRect>& rects) SUFFIX;                \
    PREFIX void LayerReplaced(uint32_t layerId, Layer* layer, bool replaced, const DocumentData::ptr_t& holder,       \
                              int how) SUFFIX;                                                                        \
    PREFIX void SelectionReplaced(int32_t selectionId, Selection* selection, bool replaced,                           \
                                  const DocumentData::ptr_t& holder, int how) SUFFIX;                                 \
    PREFIX int ReplaceLayerNode(uint32_t layerId, Layer* layer) SUFFIX;                                               \
    PREFIX void Reset() SUFFIX;                                                                                       \
    PREFIX void ResetPending() SUFFIX;                                                                                \
    PREFIX int SetActiveLayer(uint32_t layerId, int targetKind, int flags) SUFFIX;                                    \
    PREFIX int SetActiveSelection(Selection* selection) SUFFIX;                                                       \
    PREFIX bool SetChannels(uint32_t channels) SUFFIX;                                                                \
    PREFIX void UndoStateChanged() SUFFIX;                                                                            \
    PREFIX void StopWorker() SUFFIX;

namespace Orvex::Document::Detail {

class ISceneGraph : public QObject
{
    Q_OBJECT

public:
    // Validation states and update modes.
    static constexpr int StateValidated = 4;
    static constexpr int ModeNotEvaluating = 1;

    ~ISceneGraph() override;

    ORVEX_SCENEGRAPH_OPERATIONS(virtual, = 0)

    // The channel set shown (0x8000 marks the selection channel).
    virtual uint32_t Channels() const = 0;
    // 1 normal composite, 3 no selection overlay, others the channel overlay.
    virtual int OverlayState() const = 0;
    virtual int ValidationState() const = 0;
    virtual int Mode() const = 0;
    virtual bool ThumbnailRequestsOn() const = 0;
    // The colour model of the first composite level's channels (0 before the first evaluation).
    virtual uint32_t CompositeChannels() const = 0;

    // ---- What the views draw (null while nothing composites): the composite, the selection
    // overlay (one 8-bit channel, id 15) and the working-channel view (one 8-bit channel, id 13).
    virtual DataStorage::DataPyramid* ViewPyramid();
    virtual DataStorage::DataPyramid* SelectionPyramid();
    virtual DataStorage::DataPyramid* WorkingPyramid();
    // The finished full-resolution composite, validated with vmode first when it is above 1.
    virtual const DataStorage::PixelPlane& CompositePlane(int vmode);
    // The finished composite of everything below the current layer (validated synchronously).
    virtual const DataStorage::PixelPlane& BackgroundPlane();
    // The viewports the graph follows (null to forget); not owned.
    virtual void SetMainViewport(IViewportGeometry* viewport);
    virtual void SetNavigatorViewport(IViewportGeometry* viewport);
    // The main viewport's zoom or position changed.
    virtual void ViewportZoomed(double imageZoom);
    virtual void ViewportPanned();

    // ---- Thumbnail requests: (kind, document, id), queued while ThumbnailRequestsOn() and taken
    // by the workspace's dispatcher. Kinds: 0 content (the document for id 0), 1 mask, 2 vector
    // mask, 3 selection, 4 path, 5 text-on-path path.
    struct sThumbnailRef
    {
        int kind = 0;
        // A reference, not a watcher: dropped versions are destroyed on the release worker, and a
        // QPointer cannot follow an object destroyed on another thread.
        DocumentData::ptr_t object;
        uint32_t id = 0;
    };
    // Bits exactly 2 ask for the document's picture; otherwise 4 content, 8 mask, 0x10 vector
    // mask and 0x20 path of the object id. Nothing for 0.
    virtual void RequestThumbnails(const DocumentData* document, uint32_t id, int bits);
    // A request of a kind 0 to 2 brings the document's own picture first; one already queued is
    // not queued again.
    virtual void RequestThumbnail(int kind, const DocumentData* document, uint32_t id);
    std::vector<sThumbnailRef>& ThumbnailQueue() { return thumbnailQueue_; }
    // The smallest finished pyramid level that shows an object of the document just validated:
    // kind 0 id 0 the composite, 3 the selection shown, 0 and 1 a layer node's content and mask.
    // Null when the graph holds none; the dispatcher then draws the object's own pixels.
    virtual const DataStorage::PixelPlane* ThumbnailLevel(int kind, uint32_t id);
    // The selection the graph shows (0 none).
    virtual int32_t ShownSelectionId() const;

signals:
    void Validated(const Orvex::Document::DocumentData* forDoc);

protected:
    std::vector<sThumbnailRef> thumbnailQueue_;
};

// Composites nothing; keeps the document and channel set and counts what it is told.
class NullSceneGraph : public ISceneGraph
{
    Q_OBJECT

public:
    NullSceneGraph(int a, int b);

    ORVEX_SCENEGRAPH_OPERATIONS(, override)
    uint32_t Channels() const override { return channels_; }
    int OverlayState() const override { return 1; }
    int ValidationState() const override { return validation_; }
    int Mode() const override { return 4; }
    bool ThumbnailRequestsOn() const override { return thumbnails_; }
    uint32_t CompositeChannels() const override { return document_ ? document_->GetChannelSet() : 0; }
    // The layer tree composited straight into one plane (Detail::CompositeDocument), kept until
    // the document changes.
    const DataStorage::PixelPlane& CompositePlane(int vmode) override;
    // The composite for the document's own picture; nothing for the other objects.
    const DataStorage::PixelPlane* ThumbnailLevel(int kind, uint32_t id) override;
    int32_t ShownSelectionId() const override { return shownSelection_; }

    const DocumentData* document() const { return document_.get(); }
    int updates = 0;
    int lastUpdateMode = 0;
    int invalidations = 0;
    int layerReplacements = 0;
    int undoStateChanges = 0;
    uint32_t lastActiveLayer = 0;

private:
    DocumentData::ptr_t document_;
    uint32_t channels_ = 0;
    int validation_ = 0;
    bool thumbnails_ = false;
    int32_t shownSelection_ = 0;
    DataStorage::PixelPlane composite_;
    uint32_t compositeOf_ = 0;  // tag of the document composited, 0 none
};

using SceneGraphFactory = std::function<ISceneGraph*(int a, int b)>;
// The factory every new workspace uses; an empty one restores the NullSceneGraph.
void SetSceneGraphFactory(SceneGraphFactory factory);
ISceneGraph* CreateSceneGraph(int a, int b);

} // namespace Orvex::Document::Detail
