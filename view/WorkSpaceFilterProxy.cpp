#include "view/WorkSpaceFilterProxy.h"

namespace Orvex::DataView {

WorkSpaceFilterProxy::~WorkSpaceFilterProxy()
{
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

void WorkSpaceFilterProxy::attach(ImageWindow* window)
{
    AbstractFilter::attach(window);
    if (workSpace_)
        workSpace_->SetImageWindow(window);
}

void WorkSpaceFilterProxy::detach()
{
    if (workSpace_)
        workSpace_->SetImageWindow(nullptr);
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
