/*
 * Tracks where a filter is attached and supplies the behavior it has unless its class overrides
 * it. The proxy's setters record the workspace and the image window, then call back into the
 * owning filter, which reads its attachment through the same proxy. Texts come from the Qt
 * class-info of the object's real class, and the short class name feeds the settings path.
 * CheckApplicable returns its refusal as translated text, a null string meaning that the filter
 * may run.
 */
#include "document/workspace/WorkSpaceFilter.h"

#include "document/undo/UndoRedoTree.h"
#include "document/workspace/WorkSpace.h"

#include <QCoreApplication>
#include <QMetaClassInfo>

namespace Orvex::Document {

void Detail::ProxyWorkSpaceFilter::SetWorkSpace(WorkSpace* ws)
{
    if (ws == workSpace_)
        return;
    // A filter that was connected is always told that it leaves, with or without a window, so
    // that a worker it runs for the workspace ends with the connection.
    if (workSpace_) {
        // The window pointer goes first and workSpace_ changes last: inside OnDisconnectWorkSpace
        // the owner still gets the old workspace from GetWorkSpace(), but no window from
        // GetImageWindow().
        imageWindow_ = nullptr;
        owner_->OnDisconnectWorkSpace();
    }
    workSpace_ = ws;
    if (!ws)
        return;
    owner_->OnConnectWorkSpace();
}

void Detail::ProxyWorkSpaceFilter::SetImageWindow(DataView::ImageWindow* window)
{
    if (window == imageWindow_)
        return;
    if (imageWindow_) {
        // Cleared before the call, so GetImageWindow() is already null in OnDetachImageWindow; the
        // new window is stored before OnAttachImageWindow.
        imageWindow_ = nullptr;
        owner_->OnDetachImageWindow();
    }
    imageWindow_ = window;
    if (window)
        owner_->OnAttachImageWindow();
}

WorkSpaceFilter::WorkSpaceFilter() : proxy_(this) {}

WorkSpaceFilter::~WorkSpaceFilter() = default;

QString WorkSpaceFilter::ClassInfo(const char* name) const
{
    const QMetaObject* mo = metaObject();
    // The lookup includes base classes, so a filter class without its own entry inherits the one
    // of its base.
    const int i = mo->indexOfClassInfo(name);
    return i < 0 ? QString() : QString::fromUtf8(mo->classInfo(i).value());
}

QString WorkSpaceFilter::GetClassName() const
{
    return QString::fromUtf8(metaObject()->className());
}

QString WorkSpaceFilter::GetShortName() const
{
    const QString name = GetClassName();
    // "A::B::Crop" gives "Crop". Without a colon lastIndexOf returns -1, so mid(0) keeps the whole
    // name.
    return name.mid(name.lastIndexOf(QLatin1Char(':')) + 1);
}

QString WorkSpaceFilter::GetSettingsPath() const
{
    // The path follows the class name: renaming a filter class moves its settings, and equal short
    // names in two namespaces share one path.
    return QStringLiteral("Filters/Parameters/%1").arg(GetShortName());
}

QString WorkSpaceFilter::GetFilterName() const
{
    const QString name = ClassInfo("FilterName");
    // This one class stands for many filters, so its name comes from the object's dynamic property
    // and is not translated here.
    if (name == QLatin1String("PhotoshopFilter"))
        return property("PhotoshopFilterName").toString();
    QString context, text;
    UndoRedoTree::ParseLabel(name, 0, context, text);
    return QCoreApplication::translate(context.toUtf8().constData(), text.toUtf8().constData());
}

QString WorkSpaceFilter::GetFilterIcon() const
{
    const QString icon = ClassInfo("FilterIcon");
    return icon.isNull() ? QString(QLatin1String("")) : icon;
}

QString WorkSpaceFilter::GetFilterDescription() const
{
    const QString d = ClassInfo("FilterDescription");
    return d.isEmpty() ? d : QCoreApplication::translate("DocumentFilters", d.toUtf8().constData());
}

QString WorkSpaceFilter::CheckApplicable(WorkSpace* ws)
{
    const char* const context = "DocumentFilters";
    if (!ws)
        return QCoreApplication::translate(context, "Work Space not defined");
    if (ws->InTransaction())
        return QCoreApplication::translate(context, "Work Space in transaction");
    const QVariant so = property("SO2RasterId");
    // An unset or zero property skips the channel test.
    if (so.isValid() && so.toUInt() != 0) {
        // Bits 1 to 12 must equal one complete group. 0x201C masks to 28 and passes; 0x200C masks
        // to 12, part of that group, and is refused, as is 0.
        const uint32_t c = ws->GetChangeState() & 0x1FFEu;
        if (c != 2 && c != 28 && c != 480 && c != 3584 && c != 4096)
            return QCoreApplication::translate(context, "Smart Filters only work on the full set of color channels.");
    }
    return QString();
}

void WorkSpaceFilter::SaveSettings(SettingsGroupRW&, bool) {}
void WorkSpaceFilter::LoadSettings(const SettingsGroupRO&, bool) {}
void WorkSpaceFilter::OnConnectWorkSpace() {}
void WorkSpaceFilter::OnDisconnectWorkSpace() {}
void WorkSpaceFilter::OnAttachImageWindow() {}
void WorkSpaceFilter::OnDetachImageWindow() {}
void WorkSpaceFilter::UpdateCursor(int) {}
void WorkSpaceFilter::OnSplitTabbedIndexChanged(int) {}
void WorkSpaceFilter::OnDefferedUpdate() {}
void WorkSpaceFilter::OnWorkSpaceChanges(unsigned) {}
bool WorkSpaceFilter::ShowsPathOutline() const
{
    return false;
}
bool WorkSpaceFilter::WorksOnSmartObject() const
{
    return true;
}
QWidget* WorkSpaceFilter::GetPanelUI()
{
    return nullptr;
}
QWidget* WorkSpaceFilter::GetAltPanelUI()
{
    return nullptr;
}
QWidget* WorkSpaceFilter::GetToolPalette()
{
    return nullptr;
}
const std::vector<QWidget*>& WorkSpaceFilter::GetAddonsUI() const
{
    // Static because the function returns a reference, which must outlive the call.
    static const std::vector<QWidget*> none;
    return none;
}
int WorkSpaceFilter::QueryFinish(int)
{
    return 0;
}
bool WorkSpaceFilter::Finish(int)
{
    return false;
}
void WorkSpaceFilter::OnImageZoomed(double) {}
void WorkSpaceFilter::OnViewportMoved(const DPoint&) {}
void WorkSpaceFilter::OnViewportSized(const ISize&) {}
void WorkSpaceFilter::OnNavigatorSized(const ISize&) {}
void WorkSpaceFilter::OnSetBaseImage(const IRect&) {}

} // namespace Orvex::Document
