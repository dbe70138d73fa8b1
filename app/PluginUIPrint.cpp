// Handing the image window to the print layout and to the crop editor, and taking it back.
#include "app/PluginUI.h"

#include "app/ShortcutList.h"
#include "app/detail/MainWindowSettings.h"
#include "app/PrintFilterCommon.h"
#include "filters/crop/CropEditor.h"
#include "algorithms/pyramid/DataPyramid.h"
#include "storage/PixelPlane.h"
#include "view/ImageWindow.h"
#include "view/SnapContext.h"

#include <QComboBox>
#include <QGroupBox>
#include <QShortcut>
#include <QStatusTipEvent>
#include <QTimer>

namespace Orvex {

using namespace MainWindowDetail;

namespace {

// The hint line tells what the image window's tool does: its status tip, shown at once.
void setViewHint(QWidget* view, const char* key)
{
    const QString tip = QCoreApplication::translate("PluginUIClass", key);
    view->setStatusTip(tip);
    QStatusTipEvent event(tip);
    QCoreApplication::sendEvent(view, &event);
}

} // namespace

void PluginUI::my_btnPrint_clicked()
{
#ifdef ORVEX_PLUGIN_BUILD
    return;  // the host prints: the plug-in build has no print layout
#endif
    // The Print keys stay live while a file loads: the page would show the picture being
    // replaced, and its top bar would stay off after the load.
    if (!workspace_->GetDocument() || loadInFlight()) {
        if (loadInFlight())
            trace("PluginUI::my_btnPrint_clicked() : load in progress");
        return;
    }
    waitWhileBusy();
    QTimer::singleShot(0, this, &PluginUI::my_PrintDlg_called);
}

void PluginUI::my_PrintDlg_called()
{
#ifdef ORVEX_PLUGIN_BUILD
    return;  // the host prints: the plug-in build has no print layout
#endif
    if (!workspace_->GetDocument() || loadInFlight())
        return;
    const DataStorage::PixelPlane& composite = currentComposite();
    if (composite.width() < 1 || composite.height() < 1)
        return;
    setAcceptDrops(false);
    serviceTopPanel->setEnabled(false);
    if (toolPalette_)
        toolPalette_->hide();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    filter_->OnDetachImageWindow();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    shortcutList().enableShortcuts(false, {QStringLiteral("Help"), QStringLiteral("About"), QStringLiteral("Zoom In"),
                                           QStringLiteral("Zoom Out")});
    if (!printFilter_) {
        printFilter_ = new PrintFilterCommon(this);
        printPanel_ = printFilter_->CreatePanel(true, true);
        printPanel_->setFixedHeight(printPanel_->sizeHint().height());
        connect(printFilter_, &PrintFilterCommon::CloseClicked, this, &PluginUI::my_PrintDlg_closed);
        // Escape leaves the layout as its Close button does; the shortcut lives only while the
        // panel is shown.
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), printPanel_);
        escape->setContext(Qt::WindowShortcut);
        connect(escape, &QShortcut::activated, this, &PluginUI::my_PrintDlg_closed);
    }
    // the rulers measure the paper while the print view is up
    if (DataView::SnapContext* snap = mainView->snapContext())
        snap->setRulersVisible(true);
    printFilter_->AttachViews(DataStorage::DataPyramid(composite), mainView, mainNavigator);
    stackedParams->addWidget(printPanel_);
    stackedParams->setCurrentWidget(printPanel_);
    setViewHint(mainView, "PRINTVIEW_HINT");
    QTimer::singleShot(0, this, &PluginUI::zoomFitToView);
}

void PluginUI::my_PrintDlg_closed()
{
#ifdef ORVEX_PLUGIN_BUILD
    return;  // the host prints: the plug-in build has no print layout
#endif
    if (printFilter_)
        printFilter_->DetachViews();
    if (DataView::SnapContext* snap = mainView->snapContext())
        snap->setRulersVisible(false);
    setViewHint(mainView, "MAINVIEW_HINT");
    if (currentPanel_)
        stackedParams->setCurrentWidget(currentPanel_);
    if (printPanel_) {
        stackedParams->removeWidget(printPanel_);
        printPanel_->setParent(nullptr);
    }
    shortcutList().enableShortcuts(true);
    filter_->OnAttachImageWindow();
    if (toolPalette_)
        toolPalette_->show();
    serviceTopPanel->setEnabled(true);
    setAcceptDrops(true);
}

Document::Filters::CropEditor* PluginUI::cropEditor() const
{
    return cropEditor_.get();
}

void PluginUI::onCropToolClicked()
{
    const Document::DocumentData::ptr_t& doc = workspace_->GetDocument();
    if (!doc)
        return;
    cropEditor_ = RefPtr<Document::Filters::CropEditor>(
        new Document::Filters::CropEditor(Document::Filters::CropEditor::initialRect(doc->GetSize()), 0));
    {
        SettingsGroupRW root = rootSettings();
        // the trim keys stay out: this editor shows no trim controls
        cropEditor_->LoadSettings(SettingsGroupRW(root, QStringLiteral("CropEditor")), false);
    }
    setCurrentFilter(Document::WorkSpaceFilter::ptr_t(cropEditor_.get()), true);
    if (QWidget* panel = cropEditor_->GetPanelUI()) {
        if (auto* trim = panel->findChild<QGroupBox*>(QStringLiteral("gbTrim")))
            trim->hide();
        if (auto* mode = panel->findChild<QComboBox*>(QStringLiteral("cbCropMode")))
            mode->hide();
    }
    serviceTopPanel->setEnabled(false);
}

void PluginUI::endCrop()
{
    if (!workspace_->GetDocument())
        return;
    // Further retouching goes on inside the last retouching group, as long as returning there
    // undoes nothing (after a confirmed crop the crop stands after that group).
    const std::vector<UndoPosition> list = isolationPositions();
    if (!list.empty() && !workspace_->InTransaction()) {
        const UndoPosition last = list.back();
        if (last.node != 0 && isRetouchGroup(last.node) && positionIsCurrentStep(last))
            workspace_->GoToUndoPosition(last.node, last.index);
    }
    if (cropEditor_) {
        SettingsGroupRW root = rootSettings();
        SettingsGroupRW group(root, QStringLiteral("CropEditor"));
        cropEditor_->SaveSettings(group, false);
    }
    setCurrentFilter(Document::WorkSpaceFilter::ptr_t(filter_.get()), false);
    cropEditor_.reset();
    serviceTopPanel->setEnabled(true);
}

} // namespace Orvex
