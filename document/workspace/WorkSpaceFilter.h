#pragma once
// WorkSpaceFilter: the object that owns the user's current work on a document (the retouching
// filter with its tools, the crop editor). It describes itself through Qt class-info entries
// ("FilterName", "FilterIcon", "FilterDescription", "NoSmartFilter"), decides whether it may run
// on a workspace, and receives the workspace's and the image window's notifications through
// virtual operations whose defaults do nothing. Dynamic properties steer it: "SO2RasterId",
// "SOF_EditId", "PhotoshopFilterName", "_RemoveFilter_".
//
// A workspace holds at most one current filter (WorkSpace::SetFilter); the filter's proxy records
// which workspace (and image window) it is attached to. A finished filter asks for its removal
// with WorkSpace::RequestRemoveFilter. Reference counted; GUI thread only.

#include "foundation/PointT.h"
#include "foundation/RectT.h"
#include "foundation/RefCounted.h"
#include "foundation/SizeT.h"

#include <QObject>
#include <QString>

#include <vector>

class QWidget;

namespace Orvex {
class SettingsGroupRO;
class SettingsGroupRW;
} // namespace Orvex

namespace Orvex::DataView {
class ImageWindow;
}

namespace Orvex::Document {

class WorkSpace;
class WorkSpaceFilter;

namespace Detail {
// Presents a filter to the image window and remembers where it is attached. The view area adds
// the image window's filter interface to it; without a window only the workspace side exists.
class ProxyWorkSpaceFilter
{
public:
    explicit ProxyWorkSpaceFilter(WorkSpaceFilter* owner) : owner_(owner) {}
    WorkSpace* workSpace() const { return workSpace_; }
    DataView::ImageWindow* imageWindow() const { return imageWindow_; }
    WorkSpaceFilter* owner() const { return owner_; }
    // Attaches to ws (none detaches): the filter is told that it leaves the old workspace (whose
    // window drops it), then connected to the new one.
    void SetWorkSpace(WorkSpace* ws);
    // The image window showing the workspace (none: detached); the filter is told both ways.
    void SetImageWindow(DataView::ImageWindow* window);

private:
    WorkSpace* workSpace_ = nullptr;
    DataView::ImageWindow* imageWindow_ = nullptr;
    WorkSpaceFilter* owner_;
};
} // namespace Detail

class WorkSpaceFilter : public QObject, public RefCounted<MultiThreadedLocks>
{
    Q_OBJECT

public:
    using ptr_t = RefPtr<WorkSpaceFilter>;

    WorkSpaceFilter();
    ~WorkSpaceFilter() override;

    virtual QString GetClassName() const;
    virtual QString GetShortName() const;
    virtual QString GetSettingsPath() const;
    virtual QString GetFilterName() const;
    virtual QString GetFilterIcon() const;
    virtual QString GetFilterDescription() const;
    // Why the filter cannot run on the workspace; empty when it can.
    virtual QString CheckApplicable(WorkSpace* ws);
    virtual void SaveSettings(SettingsGroupRW& group, bool full);
    virtual void LoadSettings(const SettingsGroupRO& group, bool full);
    virtual void OnConnectWorkSpace();
    virtual void OnDisconnectWorkSpace();
    virtual void OnAttachImageWindow();
    virtual void OnDetachImageWindow();
    virtual void UpdateCursor(int state);
    virtual void OnSplitTabbedIndexChanged(int index);
    virtual void OnDefferedUpdate();
    virtual void OnWorkSpaceChanges(unsigned changes);
    virtual bool ShowsPathOutline() const;
    virtual bool WorksOnSmartObject() const;
    virtual QWidget* GetPanelUI();
    virtual QWidget* GetAltPanelUI();
    virtual QWidget* GetToolPalette();
    virtual const std::vector<QWidget*>& GetAddonsUI() const;
    // 0 nothing pending; 1 discard, 2 apply (reason 10: the document is about to be closed).
    virtual int QueryFinish(int reason);
    virtual bool Finish(int reason);
    virtual void OnImageZoomed(double zoom);
    virtual void OnViewportMoved(const DPoint& pivot);
    virtual void OnViewportSized(const ISize& size);
    virtual void OnNavigatorSized(const ISize& size);
    // The window got a new base image; its rectangle in image pixels (empty without one).
    virtual void OnSetBaseImage(const IRect& imageRect);

    WorkSpace* GetWorkSpace() const { return proxy_.workSpace(); }
    DataView::ImageWindow* GetImageWindow() const { return proxy_.imageWindow(); }
    Detail::ProxyWorkSpaceFilter& proxy() { return proxy_; }

    // Stored by the filter factory; read by nothing here.
    int silentFlag = 0;

    // The value of a class-info entry of the most derived class, or a null string.
    QString ClassInfo(const char* name) const;

signals:
    void ChangedName();
    void MenuActionStateChanged(int state);
    void ChangedAddonsUI();

private:
    Detail::ProxyWorkSpaceFilter proxy_;
};

} // namespace Orvex::Document
