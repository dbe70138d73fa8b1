#pragma once
// WorkSpaceFilterProxy: the image window's filter for a workspace. Installed on a window, it
// tells the workspace which window shows it (so the workspace's current filter learns its
// window) and forwards the window's notifications - cursor hand-overs, view index, deferred
// updates, zoom, move and size of the view and of the navigator - to whatever filter the
// workspace holds at that moment. It also shows the workspace's composite (the view pyramid the
// scene graph fills) as the window's base image while it is installed. GUI thread only.

#include "algorithms/pyramid/DataPyramid.h"
#include "document/workspace/WorkSpace.h"
#include "view/AbstractTool.h"

namespace Orvex::DataView {

class WorkSpaceFilterProxy : public AbstractFilter
{
public:
    explicit WorkSpaceFilterProxy(Document::WorkSpace* workSpace) : workSpace_(workSpace) {}
    ~WorkSpaceFilterProxy() override;

    Document::WorkSpace* workSpace() const { return workSpace_.get(); }
    // The composite shown as the main viewport's base image (null: none); it must outlive its use.
    void showComposite(DataStorage::DataPyramid* composite);
    DataStorage::DataPyramid* composite() const { return composite_; }

    void attach(ImageWindow* window) override;
    void detach() override;
    void UpdateCursor(int state) override;
    void onViewIndexChanged(int index) override;
    void onDeferredUpdate() override;
    void onImageZoomed(double zoom) override;
    void onViewportMoved(const DPoint& pivot) override;
    void onViewportSized(const ISize& size) override;
    void onNavigatorSized(const ISize& size) override;

private:
    void bindComposite(bool bind);
    // The workspace's current filter while it is connected to this workspace.
    Document::WorkSpaceFilter* current() const;

    Document::WorkSpace::ptr_t workSpace_;
    DataStorage::DataPyramid* composite_ = nullptr;
};

} // namespace Orvex::DataView
