#pragma once
// WorkSpaceFilterProxy: the image window's filter for a workspace. Installed on a window, it
// tells the workspace which window shows it (so the workspace's current filter learns its
// window) and forwards the window's notifications - cursor hand-overs, view index, deferred
// updates, zoom, move and size of the view and of the navigator - to whatever filter the
// workspace holds at that moment. It also shows the workspace's composite as the base image of
// the window's main viewport and of its navigator while it is installed: one given with
// showComposite, else the scene graph's view pyramid, which the graph keeps up to date itself
// and which follows the window's visible area and zoom (the proxy hands the graph the window's
// geometry and reports zoom, pan and size). A graph without a view pyramid has its composite
// plane shown instead, taken again whenever the workspace reports a change. Its guide tool (the one the
// window's rulers start) records guide edits as undo steps, and while it is installed the proxy is
// the workspace's way into the window's snapping context (guide lock, and the document's stored
// guides on install, undo and redo). It also draws the workspace's path overlay (the path being
// edited) over the main viewport and keeps it at the view's zoom and pan. GUI thread only.

#include "algorithms/pyramid/DataPyramid.h"
#include "document/workspace/WorkSpace.h"
#include "gpu/decoration/PathOutlineDecoration.h"
#include "view/AbstractTool.h"
#include "view/GuideToolWS.h"

#include <QPointer>

#include <memory>

namespace Orvex::GPU {
class FastViewport;
}

namespace Orvex::DataView {

class WorkSpaceFilterProxy : public AbstractFilter,
                             public Document::Detail::IGuideSnapping,
                             public Document::Detail::IPathOverlay
{
public:
    explicit WorkSpaceFilterProxy(Document::WorkSpace* workSpace);
    ~WorkSpaceFilterProxy() override;

    Document::WorkSpace* workSpace() const { return workSpace_.get(); }
    // The composite shown as the main viewport's base image (null: follow the workspace's scene
    // graph again); it must outlive its use.
    void showComposite(DataStorage::DataPyramid* composite);
    DataStorage::DataPyramid* composite() const { return composite_; }
    Document::GuideToolWS& guideTool() { return *guideTool_; }

    void attach(ImageWindow* window) override;
    void detach() override;
    void UpdateCursor(int state) override;
    void onViewIndexChanged(int index) override;
    void onDeferredUpdate() override;
    void onImageZoomed(double zoom) override;
    void onViewportMoved(const DPoint& pivot) override;
    void onViewportSized(const ISize& size) override;
    void onNavigatorSized(const ISize& size) override;

    void SetGuidesLocked(bool locked) override;
    void SetGuides(const std::vector<Document::sGuide>& guides) override;
    bool HasSnapBounds() const override;
    void SetSnapBounds(const std::vector<DRect>& bounds) override;

    bool HasImage() const override;
    DAffineTransform ImageTransform() const override;
    void Rebuild(const DataStorage::VPaths::ptr_t& paths, const DataStorage::PathPointSelection& points,
                 const DAffineTransform& m, bool force) override;
    void SetTransform(const DAffineTransform& m, bool force) override;
    GPU::PathOutlineDecoration& pathOutline() { return *pathOutline_; }

private:
    void bindComposite(bool bind);
    // The path outline on the main viewport and the workspace's overlay (bind false: both gone).
    void bindPathOutline(bool bind);
    // The scene graph that follows the window's main viewport (null: none).
    void followGraph(Document::Detail::ISceneGraph* graph);
    void setShown(DataStorage::DataPyramid* composite);
    // Takes the scene graph's composite of the current document (unless one was given).
    void followWorkSpace();
    // The workspace's current filter while it is connected to this workspace.
    Document::WorkSpaceFilter* current() const;

    Document::WorkSpace::ptr_t workSpace_;
    DataStorage::DataPyramid* composite_ = nullptr;
    bool given_ = false;
    std::unique_ptr<DataStorage::DataPyramid> own_;  // over the scene graph's composite plane
    const void* ownKey_ = nullptr;                     // the plane's first channel it shares
    QPointer<Document::Detail::ISceneGraph> graph_;
    QPointer<GPU::FastViewport> navigatorBound_;  // the navigator viewport the composite is bound to
    QMetaObject::Connection changes_;
    std::unique_ptr<Document::GuideToolWS> guideTool_;
    std::unique_ptr<GPU::PathOutlineDecoration> pathOutline_;
    QPointer<GPU::FastViewport> outlineBound_;  // the viewport the path outline is attached to
    QMetaObject::Connection baseImage_;
};

} // namespace Orvex::DataView
