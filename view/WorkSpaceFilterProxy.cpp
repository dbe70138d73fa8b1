/*
 * Ties one workspace to one image window for as long as the filter is installed, and takes each
 * tie apart again in detach or the destructor. followWorkSpace decides which pyramid to show,
 * setShown swaps it and bindComposite does the connecting, so composite_ changes only while the
 * viewports are disconnected from the old one. Viewports are remembered in guarded pointers, so
 * unbinding works on the ones that were bound. Zoom, pan and size notices go to the scene graph
 * first, then to the path overlay, and last to the workspace's current filter.
 */
#include "view/WorkSpaceFilterProxy.h"

#include "gpu/viewport/FastViewport.h"
#include "storage/ChannelId.h"
#include "storage/PixelPlane.h"
#include "view/ImageWindow.h"
#include "view/MultiViewport.h"
#include "view/Navigator.h"
#include "view/SnapContext.h"

namespace Orvex::DataView {

WorkSpaceFilterProxy::WorkSpaceFilterProxy(Document::WorkSpace* workSpace)
    : workSpace_(workSpace), guideTool_(std::make_unique<Document::GuideToolWS>(workSpace)),
      pathOutline_(std::make_unique<GPU::PathOutlineDecoration>())
{
}

WorkSpaceFilterProxy::~WorkSpaceFilterProxy()
{
    // The change handler captures this, while its context object is the window, which can outlive
    // the proxy. Cutting the connection first keeps a late change from calling into a proxy that
    // is being destroyed.
    QObject::disconnect(changes_);
    bindComposite(false);
    followGraph(nullptr);
    bindPathOutline(false);
    // Another proxy may have registered itself since; the comparison leaves its registration
    // alone.
    if (workSpace_ && workSpace_->GetGuideSnapping() == this)
        workSpace_->SetGuideSnapping(nullptr);
    if (workSpace_ && window_ && workSpace_->GetImageWindow() == window_)
        workSpace_->SetImageWindow(nullptr);
}

Document::WorkSpaceFilter* WorkSpaceFilterProxy::current() const
{
    if (!workSpace_)
        return nullptr;
    // A filter whose own workspace pointer is null or names another workspace counts as none, so
    // the forwarding methods need just one null test.
    Document::WorkSpaceFilter* f = workSpace_->GetFilter().get();
    return f && f->GetWorkSpace() == workSpace_.get() ? f : nullptr;
}

void WorkSpaceFilterProxy::bindComposite(bool bind)
{
    if (!composite_)
        return;
    // Testing IsConnected both ways makes binding repeatable: attach, setShown and detach may ask
    // for a state that already holds without connecting twice.
    auto bindTo = [this](GPU::FastViewport* v, bool on) {
        if (!v)
            return;
        if (on && !v->IsConnected(composite_))
            v->connectSource(composite_, DPoint(0, 0), 0);
        else if (!on && v->IsConnected(composite_))
            v->disconnectSource(composite_);
    };
    // The navigator's viewport is released through the remembered pointer and before the window
    // test, because the window may have none by now, or a different one. A destroyed viewport
    // reads as null and is skipped.
    if (!bind) {
        bindTo(navigatorBound_.data(), false);
        navigatorBound_ = nullptr;
    }
    if (!window_)
        return;
    bindTo(window_->mainViewport(), bind);
    if (bind && window_->navigator()) {
        navigatorBound_ = window_->navigator()->viewport();
        bindTo(navigatorBound_.data(), true);
    }
}

void WorkSpaceFilterProxy::followGraph(Document::Detail::ISceneGraph* graph)
{
    // The same graph is not handed the geometry twice. A new window therefore depends on detach
    // having cleared graph_ first.
    if (graph_ == graph)
        return;
    if (graph_)
        graph_->SetMainViewport(nullptr);
    graph_ = graph;
    MultiViewport* views = window_ ? window_->multiViewport() : nullptr;
    // Without a multi-viewport graph_ stays null, so zoom and pan are not reported to a graph that
    // has no geometry, and the next call tries again.
    if (graph_ && views)
        graph_->SetMainViewport(views->viewGeometry());
    else
        graph_ = nullptr;
}

void WorkSpaceFilterProxy::setShown(DataStorage::DataPyramid* composite)
{
    if (composite == composite_)
        return;
    // Disconnecting works on composite_, so it has to run while the old pyramid is still named
    // there and still exists.
    bindComposite(false);
    composite_ = composite;
    bindComposite(true);
}

void WorkSpaceFilterProxy::showComposite(DataStorage::DataPyramid* composite)
{
    // given_ is set before anything else because followWorkSpace returns at once while it is true.
    given_ = composite != nullptr;
    if (given_) {
        setShown(composite);
        own_.reset();
    } else {
        followWorkSpace();
    }
}

void WorkSpaceFilterProxy::followWorkSpace()
{
    if (given_ || !window_)
        return;
    Document::Detail::ISceneGraph* graph = workSpace_ ? workSpace_->GetSceneGraph() : nullptr;
    if (DataStorage::DataPyramid* view = graph ? graph->ViewPyramid() : nullptr) {
        // The graph feeds this pyramid itself, the visible area first and only what changed.
        followGraph(graph);
        // With no document nothing is shown, though the graph is still followed. own_ goes last,
        // since the viewports may read from it until setShown has swapped it out.
        setShown(workSpace_->GetDocument() ? view : nullptr);
        own_.reset();
        return;
    }
    followGraph(nullptr);
    const DataStorage::PixelPlane* plane = graph && workSpace_->GetDocument() ? &graph->CompositePlane(2) : nullptr;
    if (!plane || plane->size().isEmpty()) {
        setShown(nullptr);
        own_.reset();
        return;
    }
    // The graph keeps one composite until the document changes: a new one has new channels.
    const DataStorage::ChannelIdIterator first(plane->channelMask(0x1fffe));
    // The channel's address serves as the identity of the composite and is only compared, not read
    // through. No matching channel gives a null key.
    const void* key = first.atEnd() ? nullptr : plane->channel(*first);
    // A workspace change need not touch the composite. If pyramid, first channel and size all
    // match, the pyramid and its connections stay as they are.
    if (own_ && composite_ == own_.get() && key == ownKey_ && plane->size() == own_->level(0).size())
        return;
    ownKey_ = key;
    // The new pyramid is built beside the old one: setShown must still disconnect the old, and the
    // move into own_ then destroys it.
    auto next = std::make_unique<DataStorage::DataPyramid>(*plane);
    setShown(next.get());
    own_ = std::move(next);
}

void WorkSpaceFilterProxy::attach(ImageWindow* window)
{
    AbstractFilter::attach(window);
    // Connects a composite that was given before the window was known; a followed one is found
    // further down by followWorkSpace.
    bindComposite(true);
    if (!workSpace_ || !window)
        return;
    workSpace_->SetImageWindow(window);
    if (DataView::SnapContext* c = window->snapContext())
        c->setGuideTool(guideTool_.get());
    changes_ = QObject::connect(workSpace_.get(), &Document::WorkSpace::WorkSpaceChanges, window,
                                [this](int) { followWorkSpace(); });
    followWorkSpace();
    // The workspace reaches the window's snapping context through this registration, so it comes
    // before the two updates.
    workSpace_->SetGuideSnapping(this);
    workSpace_->UpdateGuideSnapping();
    workSpace_->UpdateSnapBounds();
    bindPathOutline(true);
}

void WorkSpaceFilterProxy::bindPathOutline(bool bind)
{
    if (!bind) {
        // Both callbacks, the window's signal and the workspace's overlay pointer, are cut before
        // the decoration is detached and emptied, so neither can refill it halfway.
        QObject::disconnect(baseImage_);
        if (workSpace_ && workSpace_->GetPathOverlay() == this)
            workSpace_->SetPathOverlay(nullptr);
        if (outlineBound_)
            pathOutline_->Detach(outlineBound_.data());
        outlineBound_ = nullptr;
        // The next window starts from an empty overlay.
        pathOutline_->SetPaths(DataStorage::VPaths::ptr_t(), DataStorage::PathPointSelection(), nullptr, false);
        return;
    }
    if (!window_ || !workSpace_)
        return;
    if (GPU::FastViewport* v = window_->mainViewport()) {
        outlineBound_ = v;
        pathOutline_->Attach(v);
    }
    baseImage_ = QObject::connect(window_, &ImageWindow::SetBaseImage, window_, [this] {
        if (!workSpace_)
            return;
        workSpace_->UpdatePathOverlay(false);
        if (const Document::WorkSpaceFilter::ptr_t& filter = workSpace_->GetFilter())
            filter->OnSetBaseImage(window_->imageRect());
    });
    // Comes last because HasImage and ImageTransform answer from outlineBound_, which must be set
    // before the workspace can ask.
    workSpace_->SetPathOverlay(this);
}

bool WorkSpaceFilterProxy::HasImage() const
{
    return window_ && outlineBound_ && !window_->imageSize().isEmpty();
}

DAffineTransform WorkSpaceFilterProxy::ImageTransform() const
{
    return outlineBound_ ? outlineBound_->imageTransform() : DAffineTransform();
}

void WorkSpaceFilterProxy::Rebuild(const DataStorage::VPaths::ptr_t& paths,
                                   const DataStorage::PathPointSelection& points, const DAffineTransform& m,
                                   bool force)
{
    // An empty set shows nothing, like none at all.
    const bool any = paths && !paths->empty();
    pathOutline_->SetPaths(any ? paths : DataStorage::VPaths::ptr_t(), points, &m, !force);
}

void WorkSpaceFilterProxy::SetTransform(const DAffineTransform& m, bool force)
{
    // Without paths there is nothing to move; the next Rebuild brings its own transform.
    if (pathOutline_->paths())
        pathOutline_->SetTransform(m, !force);
}

void WorkSpaceFilterProxy::SetGuidesLocked(bool locked)
{
    if (SnapContext* c = window_ ? window_->snapContext() : nullptr)
        c->setGuidesLocked(locked);
}

void WorkSpaceFilterProxy::SetGuides(const std::vector<Document::sGuide>& guides)
{
    if (SnapContext* c = window_ ? window_->snapContext() : nullptr)
        c->setGuides(Document::viewGuides(guides));
}

bool WorkSpaceFilterProxy::HasSnapBounds() const
{
    const SnapContext* c = window_ ? window_->snapContext() : nullptr;
    return c && !c->snapRects().empty();
}

void WorkSpaceFilterProxy::SetSnapBounds(const std::vector<DRect>& bounds)
{
    SnapContext* c = window_ ? window_->snapContext() : nullptr;
    if (!c)
        return;
    std::vector<SnapRect> rects;
    rects.reserve(bounds.size());
    for (const DRect& b : bounds)
        rects.push_back({b.left, b.top, b.right, b.bottom});
    c->setSnapRects(rects);
}

void WorkSpaceFilterProxy::detach()
{
    // Cut first, as a change reported during the steps below would bring the composite back
    // through followWorkSpace.
    QObject::disconnect(changes_);
    bindPathOutline(false);
    if (workSpace_ && workSpace_->GetGuideSnapping() == this)
        workSpace_->SetGuideSnapping(nullptr);
    // The window and its snapping context hold plain pointers to the guide tool, which dies with
    // this proxy. Each is cleared only if it still names this tool.
    if (window_ && window_->secondaryTool() == guideTool_.get())
        window_->setSecondaryTool(nullptr);
    if (SnapContext* c = window_ ? window_->snapContext() : nullptr)
        if (c->guideTool() == guideTool_.get())
            c->setGuideTool(nullptr);
    if (workSpace_)
        workSpace_->SetImageWindow(nullptr);
    bindComposite(false);
    followGraph(nullptr);
    // A given composite is kept and shown again by the next attach. A followed one is forgotten,
    // and own_ can be destroyed since bindComposite has already disconnected it.
    if (!given_) {
        composite_ = nullptr;
        own_.reset();
    }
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
    if (graph_)
        graph_->ViewportZoomed(zoom);
    if (workSpace_)
        workSpace_->RepositionPathOverlay();
    if (auto* f = current())
        f->OnImageZoomed(zoom);
}

void WorkSpaceFilterProxy::onViewportMoved(const DPoint& pivot)
{
    if (graph_)
        graph_->ViewportPanned();
    if (workSpace_)
        workSpace_->RepositionPathOverlay();
    if (auto* f = current())
        f->OnViewportMoved(pivot);
}

void WorkSpaceFilterProxy::onViewportSized(const ISize& size)
{
    if (graph_)
        graph_->ViewportPanned();  // a larger view may uncover areas still to compute
    if (workSpace_)
        workSpace_->RepositionPathOverlay();
    if (auto* f = current())
        f->OnViewportSized(size);
}

void WorkSpaceFilterProxy::onNavigatorSized(const ISize& size)
{
    if (auto* f = current())
        f->OnNavigatorSized(size);
}

} // namespace Orvex::DataView
