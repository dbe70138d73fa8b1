// The main window's Open and Save commands: a dialog (or a given path), the file's thread, and
// the finish on the GUI thread.
#include "app/PluginUI.h"

#include "app/BoxNameList.h"
#include "app/OrvexApplication.h"
#include "app/PentimoreActionSet.h"
#include "app/detail/MainWindowSettings.h"
#include "app/detail/PlainPath.h"
#include "filters/crop/CropEditor.h"
#include "document/data/LayerVisitors.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/LayerVisitor.h"
#include "document/layers/RasterLayer.h"
#include "app/PostCorrection.h"
#include "app/ProductTexts.h"
#include "document/data/DocumentData.h"
#include "document/metadata/MetaData.h"
#include "document/workspace/SceneGraph.h"
#include "formats/manager/FileFormatManager.h"
#include "view/ImageWindow.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QStackedWidget>

namespace Orvex {

using namespace MainWindowDetail;

namespace {

// The reader completed the image from a file that ended early.
bool loadedIncomplete(const Document::DocumentData& doc)
{
    const Document::MetaData::ptr_t& meta = doc.GetMetaData();
    if (!meta)
        return false;
    const Document::MetaDataSection::ptr_t& hints = meta->GetSection("/TMP/FileHints");
    return hints && hints->GetValue("Incomplete").toBool();
}

// Counts the layers that are not groups, and those of them that are not plain raster layers.
class EnumerateLayers : public Document::LayerVisitor
{
public:
    EnumerateLayers() : LayerVisitor(false, true) {}
    void VisitGroup(Document::LayerGroup&) override {}
    void VisitRasterLayer(Document::RasterLayer&) override { ++layers; }
    void VisitLayer(Document::Layer&) override
    {
        ++layers;
        ++nonRaster;
    }
    int layers = 0;
    int nonRaster = 0;
};

// The id of the document's one layer when it stands alone at the top, else 0: inside a group it
// needs the group's mask and blending, which only a merge of everything keeps.
uint32_t soleTopLayer(const Document::LayerGroup& root)
{
    if (root.childCount() != 1 || root.children().front()->GetLayerType() == Document::Layer::TypeGroup)
        return 0;
    return root.children().front()->GetId();
}

// A format that failed without giving a reason still gets a message: an empty one showed no box
// at all, and the user saw nothing happen.
QString failureReport(const QString& reason, const char* fallback, const QString& path)
{
    if (!reason.isEmpty())
        return reason;
    return QCoreApplication::translate("Batching", fallback) + QLatin1Char('\n') + path;
}

} // namespace

void FileLoadThread::run()
{
    result = formatManager->LoadDocument(path, documents, progress);
    if (!result || documents.entries.empty())
        return;
    trace("PUI.load.4");
    const int index = documents.current < 0 || documents.current >= int(documents.entries.size())
                          ? int(documents.entries.size()) - 1
                          : documents.current;
    const Document::FileFormat::DocumentList::Entry loaded = documents.entries[std::size_t(index)];
    if (!loaded.document)
        return;
    EnumerateLayers count;
    loaded.document->GetRoot().Accept(count);
    const uint32_t sole = count.layers == 1 ? soleTopLayer(loaded.document->GetRoot()) : 0;
    // A raster layer alone at the top is what the retouching filter edits; inside a group it is
    // merged like any other, or the filter finds the group in its place and refuses the file.
    if (sole != 0 && count.nonRaster == 0)
        return;
    trace("PUI.load.5");
    // one raster layer is what the retouching filter edits
    Document::WorkSpace::ptr_t flat(new Document::WorkSpace(3, 1));
    flat->EnableThumbnails(false);
    flat->SetDocument(documents, QString(), true);
    // The file's selected layer may be a group or none: the layer rasterised is the one there is.
    if (sole != 0) {
        Document::ActiveLayers only;
        only.layerIds = {sole};
        flat->BeginTransaction(QStringLiteral("Rasterize Layer"), QString(), Document::TransactionSingleCommand);
        flat->RasterizeLayer(only);
    } else {
        flat->BeginTransaction(QStringLiteral("Merge All"), QString(), Document::TransactionSingleCommand);
        flat->MergeLayers(flat->GetActiveLayers(), false, false);
    }
    flat->CommitTransaction();
    Document::FileFormat::DocumentList one;
    one.entries.push_back({flat->GetDocument(), loaded.name});
    documents = one;
}

// Controls off and the progress bar bound while a file thread runs.
void PluginUI::beginFileJob()
{
    setControlsBusy(true);
    progress_->Reset();
    progress_->ProgressData::setCanceled(false);
    mainView_->setProgressSource(progressBar_, 1000);
}

bool PluginUI::loadInFlight() const
{
    return loadThread_ && loadThread_->progress;
}

void PluginUI::waitForSaveToEnd()
{
    if (!saveThread_->isRunning())
        return;
    while (!saveThread_->wait(50))
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // the finish handler is queued: run it before the document is judged
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void PluginUI::my_btnFileLoad_clicked()
{
    openImage(QString());
}

void PluginUI::my_btnFileSave_clicked()
{
    saveImage();
}

void PluginUI::openImage(const QString& given)
{
#ifdef ORVEX_PLUGIN_BUILD
    // the host's image is the only one
    Q_UNUSED(given);
    return;
#endif
    if (topRollup->popupWindow() && topRollup->popupWindow()->isVisible()) {
        topRollup->hidePopup();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    trace("PUI.load.0");
    if (loadBusy_)
        return;
    loadBusy_ = true;
    // A drop can come while a save runs: the load would share the format manager and the
    // progress record with it, so it starts once the save is over.
    waitForSaveToEnd();
    if (workspace_->GetDocument()) {
        trace("PUI.load.1");
        if (!confirmCloseDocument()) {
            loadBusy_ = false;
            reportNotOpened();
            return;
        }
    }
    QString path = given;
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        trace("PUI.load.2");
        QString start = setting(QStringLiteral("currentLoadPath")).toString();
        if (!start.isEmpty() && !path.isEmpty())
            start = QFileInfo(start).absolutePath() + QLatin1Char('/') + QFileInfo(path).fileName();
        const QStringList chosen = formatManager_->GetOpenFileName(this, start, true, QString());
        path = chosen.size() == 1 ? chosen.front() : QString();
        activateWindow();
    }
    if (path.isEmpty()) {
        loadBusy_ = false;
        trace("load dialog canceled.");
        reportNotOpened();
        return;
    }
    // A name given relative to the working folder (a command-line argument) is kept as a full
    // path: the recent list and the next start must not read it against another folder.
    if (QFileInfo(path).isRelative())
        path = plainFullPath(path);
    // A file that arrives while cropping or printing (a drop, the system's open request) must not
    // meet the old document's crop frame or page: both give the view back first.
    if (printPanel_ && stackedParams->currentWidget() == printPanel_)
        my_PrintDlg_closed();
    if (cropEditor_) {
        workspace_->SetFilter(Document::WorkSpaceFilter::ptr_t());
        endCrop();
    }
    addRecentFile(path);
    trace("PUI.load.3");
    storeSetting(QStringLiteral("currentLoadPath"), path);
    beginFileJob();
    loadThread_->path = path;
    loadThread_->formatManager = formatManager_;
    loadThread_->progress = progress_;
    loadThread_->result = false;
    loadThread_->documents = Document::FileFormat::DocumentList();
    loadThread_->start(QThread::InheritPriority);
    trace("load thread run");
}

void PluginUI::loadFinishEvent()
{
#ifdef ORVEX_PLUGIN_BUILD
    return;  // no file thread finishes here
#endif
    mainView_->setProgressSource(nullptr, 1000);
    const bool ok = loadThread_->result && !progress_->IsCanceled() && !loadThread_->documents.entries.empty();
    QString report, incomplete;
    if (ok) {
        trace("PUI.load.6");
        disconnectView();
        currentFilePath_ = loadThread_->path;
        Document::WorkSpaceFilter::ptr_t kept = workspace_->GetFilter();
        workspace_->SetFilter(Document::WorkSpaceFilter::ptr_t());
        {
            auto& entries = loadThread_->documents.entries;
            const int current = loadThread_->documents.current;
            auto& installed = entries[current >= 0 && current < int(entries.size()) ? size_t(current) : 0].document;
            if (installed)
                postCorrection_->createPostCorrectionLayers(*installed);
        }
        workspace_->SetDocument(loadThread_->documents, QFileInfo(currentFilePath_).fileName(), true);
        postCorrection_->documentInstalled();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        connectView();
        Document::WorkSpaceFilter::ptr_t restore = kept ? kept : Document::WorkSpaceFilter::ptr_t(filter_.get());
        report = restore->CheckApplicable(workspace_.get());
        const bool applies = report.isEmpty();
        if (applies) {
            trace("PUI.load.7");
            workspace_->SetFilter(restore);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        if (toolPalette_)
            toolPalette_->setEnabled(applies);
        for (QAction* a : {actions_->saveAction(), actions_->printAction(), actions_->runAction()})
            a->setEnabled(applies);
        btnStrokeLoad->setEnabled(applies);
        btnStrokeSave->setEnabled(applies);
        updateTitle();
        const ISize size = workspace_->GetDocument()->GetSize();
        const QSize view = mainView_->size();
        if (setting(QStringLiteral("InitZoom")).toBool())
            mainView_->SetImageZoom(1.0);
        else if (size.width > view.width() || size.height > view.height())
            mainView_->Fit2Viewport(false);
        else
            mainView_->SetImagePivotZoom(DPoint(size.width / 2.0, size.height / 2.0), 1.0);
        refreshUndoRedoButtons();
        traceShownImage();
        if (loadedIncomplete(*workspace_->GetDocument()))
            incomplete = QFileInfo(currentFilePath_).fileName();
    } else {
        if (!progress_->IsCanceled())
            report = failureReport(formatManager_->GetLastError(), QT_TRANSLATE_NOOP("Batching", "Error loading from file"),
                                   loadThread_->path);
        trace("PUI.load.6");
    }
    if (!report.isEmpty())
        showMessage(report);
    if (!incomplete.isEmpty())
        QMessageBox::warning(this, productTitle(),
                             tr("\"%1\" is incomplete: the file ends early, and the missing part of the image "
                                "was filled in. Saving over the file would replace the original for good; save "
                                "under a new name to keep it.")
                                 .arg(incomplete),
                             QMessageBox::Ok);
    loadThread_->progress = nullptr;
    loadThread_->documents = Document::FileFormat::DocumentList();
    setControlsBusy(false);
    trace(ok ? "load thread completed." : "load thread failed.");
    loadBusy_ = false;
    reportNotOpened();
}

// Open requests that came while this Open ran are named when it ends, however it ends: kept
// past a cancelled Open they would be named by a later load they have nothing to do with.
void PluginUI::reportNotOpened()
{
    if (notOpened_.isEmpty())
        return;
    const QString list = boxNameList(notOpened_);
    notOpened_.clear();
    showMessage(tr("Only one image can be open at a time. These files were not opened:\n%1").arg(list));
}

void PluginUI::saveImage()
{
#ifdef ORVEX_PLUGIN_BUILD
    return;
#endif
    // The Save keys stay live while a file loads (its progress record is set until the load's
    // finish is handled): a save then would share that record and the format manager with the
    // load, and save the picture the load is about to replace. As Open then, it does nothing.
    if (saveBusy_ || loadInFlight())
        return;
    saveBusy_ = true;
    if (!workspace_->GetDocument()) {
        saveBusy_ = false;
        return;
    }
    waitWhileBusy();
    const DataStorage::PixelPlane& plane = currentComposite();
    const QString saved = setting(QStringLiteral("currentSavePath")).toString();
    const QString proposed = saved.isEmpty()
                                 ? currentFilePath_
                                 : QFileInfo(saved).absolutePath() + QLatin1Char('/') + QFileInfo(currentFilePath_).fileName();
    Document::FileFormat::DocumentList list;
    workspace_->ExportDocuments(list);
    Document::FileFormat::SaveOptionsPtr options =
        formatManager_->RunSaveDialog(this, proposed, &list, plane, QString());
    activateWindow();
    if (!options) {
        progress_->ProgressData::setCanceled(true);
        saveBusy_ = false;
        trace("save dialog canceled.");
        return;
    }
    startSave(options);
}

bool PluginUI::saveImageAs(const QString& path)
{
#ifdef ORVEX_PLUGIN_BUILD
    Q_UNUSED(path);
    return false;
#endif
    // during a load it would write the picture being replaced under a name the user then
    // takes for the new file's
    if (saveBusy_ || loadInFlight() || !workspace_->GetDocument())
        return false;
    saveBusy_ = true;
    waitWhileBusy();
    Document::FileFormat::DocumentList list;
    workspace_->ExportDocuments(list);
    Document::FileFormat::SaveOptionsPtr options =
        formatManager_->PrepareSaveDocument(path, list, currentComposite(), QString());
    if (!options) {
        saveBusy_ = false;
        return false;
    }
    startSave(options);
    return true;
}

void PluginUI::startSave(const Document::FileFormat::SaveOptionsPtr& options)
{
    storeSetting(QStringLiteral("currentSavePath"), options->targetPath);
    beginFileJob();
    saveThread_->formatManager = formatManager_;
    saveThread_->options = options;
    saveThread_->progress = progress_;
    saveThread_->result = false;
    saveThread_->start(QThread::InheritPriority);
    trace("save thread run");
}

void PluginUI::saveFinishEvent()
{
#ifdef ORVEX_PLUGIN_BUILD
    return;  // no file thread finishes here
#endif
    mainView_->setProgressSource(nullptr, 1000);
    const bool ok = saveThread_->result && !progress_->IsCanceled();
    saveFailed_ = !ok && !progress_->IsCanceled();
    if (saveFailed_)
        showMessage(failureReport(formatManager_->GetLastError(), QT_TRANSLATE_NOOP("Batching", "Error saving to file"),
                                  saveThread_->options ? saveThread_->options->targetPath : currentFilePath_));
    if (ok)
        workspace_->DocumentSaved(QFileInfo(currentFilePath_).fileName());
    saveThread_->options = Document::FileFormat::SaveOptionsPtr();
    saveThread_->progress = nullptr;
    setControlsBusy(false);
    trace(ok ? "save thread completed." : "save thread failed.");
    saveBusy_ = false;
}

} // namespace Orvex
