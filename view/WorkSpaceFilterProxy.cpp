#include "view/WorkSpaceFilterProxy.h"

#include "gpu/viewport/FastViewport.h"
#include "view/ImageWindow.h"

namespace Orvex::DataView {

WorkSpaceFilterProxy::~WorkSpaceFilterProxy()
{
    bindComposite(false);
    if (workSpace_ && window_ && workSpace_->GetImageWindow() == window_)
        workSpace_->SetImageWindow(nullptr);
}

Document::WorkSpaceFilter* WorkSpaceFilterProxy::current() const
{
    if (!workSpace_)
        return nullptr;
    Document::WorkSpaceFilter* f = workSpace_->GetFilter().get();
    return f && f->GetWorkSpace() == workSpace_.get() ? f : nullptr;
}

void WorkSpaceFilterProxy::bindComposite(bool bind)
{
    GPU::FastViewport* v = window_ ? window_->mainViewport() : nullptr;
    if (!v || !composite_)
        return;
    if (bind && !v->IsConnected(composite_))
        v->connectSource(composite_, DPoint(0, 0), 0);
    else if (!bind && v->IsConnected(composite_))
        v->disconnectSource(composite_);
}

void WorkSpaceFilterProxy::showComposite(DataStorage::DataPyramid* composite)
{
    if (composite == composite_)
        return;
    bindComposite(false);
    composite_ = composite;
    bindComposite(true);
}

void WorkSpaceFilterProxy::attach(ImageWindow* window)
{
    AbstractFilter::attach(window);
    bindComposite(true);
    if (workSpace_)
        workSpace_->SetImageWindow(window);
}

void WorkSpaceFilterProxy::detach()
{
    if (workSpace_)
        workSpace_->SetImageWindow(nullptr);
    bindComposite(false);
    AbstractFilter::detach();
}

void WorkSpaceFilterProxy::UpdateCursor(int state)
{
    if (auto* f = current())
        f->UpdateCursor(state);
}

void WorkSpaceFilterProxy::onViewIndexChanged(int index)
{
    if (auto* f = current())
        f->OnSplitTabbedIndexChanged(index);
}

void WorkSpaceFilterProxy::onDeferredUpdate()
{
    if (auto* f = current())
        f->OnDefferedUpdate();
}

void WorkSpaceFilterProxy::onImageZoomed(double zoom)
{
    if (auto* f = current())
        f->OnImageZoomed(zoom);
}

void WorkSpaceFilterProxy::onViewportMoved(const DPoint& pivot)
{
    if (auto* f = current())
        f->OnViewportMoved(pivot);
}

void WorkSpaceFilterProxy::onViewportSized(const ISize& size)
{
    if (auto* f = current())
        f->OnViewportSized(size);
}

void WorkSpaceFilterProxy::onNavigatorSized(const ISize& size)
{
    if (auto* f = current())
        f->OnNavigatorSized(size);
}

} // namespace Orvex::DataView
