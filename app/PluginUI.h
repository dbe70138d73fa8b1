#pragma once

#include "document/workspace/WorkSpace.h"
#include "filters/retouch/Pentimore.h"
#include "formats/framework/FileFormatBase.h"
#include "formats/framework/FileSaveOptionsBase.h"
#include "algorithms/pyramid/DataPyramid.h"
#include "foundation/ProgressData.h"
#include "gui/docks/OrvexMainWindow.h"
#include "view/WorkSpaceFilterProxy.h"

#include <QPointer>
#include <QThread>

#include <memory>

class QLabel;
class QMimeData;
class QToolButton;
class QStackedWidget;
class TPentimoreActionSet;

// The standalone editor's main window: the top bar of commands, the image window showing the
// workspace's composite, the retouching filter's tool palette on the left and a column on the
// right with the navigator, the filter's panel and the hint box. It owns the workspace and the
// filter; images are loaded and saved on threads of their own through the format manager.
// GUI thread.

namespace Orvex {

namespace DataView {
class ImageWindow;
class Navigator;
} // namespace DataView
namespace Document {
class EvalProgressBar;
namespace FileFormat {
class FileFormatManager;
}
} // namespace Document

// The progress record the file threads report to; the progress bar's Canceled() sets its flag.
class progressObject : public QObject, public DataStorage::ProgressData
{
    Q_OBJECT
public:
    explicit progressObject(QObject* parent) : QObject(parent) {}
    ~progressObject() override;
public slots:
    void setCanceled() { ProgressData::setCanceled(true); }
};

class FileLoadThread : public QThread
{
    Q_OBJECT
public:
    using QThread::QThread;
    void run() override;

    QString path;
    Document::FileFormat::FileFormatManager* formatManager = nullptr;
    DataStorage::ProgressData* progress = nullptr;
    Document::FileFormat::DocumentList documents;
    bool result = false;
};

class FileSaveThread : public QThread
{
    Q_OBJECT
public:
    using QThread::QThread;
    void run() override;

    Document::FileFormat::FileFormatManager* formatManager = nullptr;
    Document::FileFormat::SaveOptionsPtr options;
    DataStorage::ProgressData* progress = nullptr;
    bool result = false;
};

class PluginUI : public GUI::OrvexMainWindow
{
    Q_OBJECT

public:
    PluginUI();
    ~PluginUI() override;

    Document::WorkSpace& workSpace() { return *workspace_; }
    Document::Filters::Pentimore& retouchFilter() { return *filter_; }
    DataView::ImageWindow* imageWindow() const { return mainView_; }
    TPentimoreActionSet* actions() const { return actions_; }
    FileLoadThread* loadThread() const { return loadThread_; }
    FileSaveThread* saveThread() const { return saveThread_; }
    Document::FileFormat::FileFormatManager* formatManager() const { return formatManager_; }
    const QString& currentFilePath() const { return currentFilePath_; }

    // The Open command: an existing path loads without a dialog, anything else asks for a file.
    void openImage(const QString& path);
    // The Save command: the save dialog, then the save thread.
    void saveImage();
    // Saves to `path` without the dialog (the format is the suffix's); false when nothing started.
    bool saveImageAs(const QString& path);
    // Returns when the workspace has no open transaction and is not busy.
    void waitWhileBusy();
    // True when the caller may drop the current document (after asking to save its changes).
    bool confirmCloseDocument();
    void updateTitle();
    // Where the image is shown, in screen pixels (empty without a document).
    QRect shownImageRect() const;
    bool isLoading() const { return loadBusy_; }
    bool isSaving() const { return saveBusy_; }

public slots:
    void zoomIn();
    void zoomOut();
    void showStroke(bool isShow);
    bool canUndo();
    bool canRedo();
    void doUndo();
    void doRedo();
    void runFilter();

private slots:
    void my_btnFileLoad_clicked();
    void my_btnFileSave_clicked();
    void loadFinishEvent();
    void saveFinishEvent();
    void zoomFitToView();
    void zoomScaleToOne();
    void OnWorkSpaceBusyChanged();
    void OnWorkSpaceChanges(int changes);

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    void buildForm();
    QToolButton* topButton(const char* name, const QString& text, const QString& tip);
    void bindButtonAction(QToolButton* button, QAction* action, const char* slot);
    void refreshUndoRedoButtons();
    void connectView();
    void disconnectView();
    // The current document flattened (the stand-in scene graph keeps a composite after pixel edits).
    const DataStorage::PixelPlane& currentComposite();
    void setControlsBusy(bool busy);
    void beginFileJob();
    void startSave(const Document::FileFormat::SaveOptionsPtr& options);
    void showMessage(const QString& text);
    // Exactly one local file whose suffix a format loads.
    bool canOpenDropped(const QMimeData* data) const;
    void traceShownImage();

    Document::Filters::Pentimore::ptr_t filter_;
    Document::WorkSpace::ptr_t workspace_;
    QWidget* central_ = nullptr;
    QWidget* toolPalette_ = nullptr;
    QWidget* serviceTopPanel_ = nullptr;
    QStackedWidget* stackedParams_ = nullptr;
    QLabel* textInfo_ = nullptr;
    DataView::ImageWindow* mainView_ = nullptr;
    DataView::Navigator* mainNavigator_ = nullptr;
    QToolButton* btnUndo_ = nullptr;
    QToolButton* btnRedo_ = nullptr;
    QToolButton* btnShowStroke_ = nullptr;
    progressObject* progress_ = nullptr;
    Document::EvalProgressBar* progressBar_ = nullptr;
    FileLoadThread* loadThread_ = nullptr;
    FileSaveThread* saveThread_ = nullptr;
    Document::FileFormat::FileFormatManager* formatManager_ = nullptr;
    TPentimoreActionSet* actions_ = nullptr;
    // The window's route to the workspace's filter; it shows the scene graph's view pyramid.
    std::unique_ptr<DataView::WorkSpaceFilterProxy> filterProxy_;
    DataStorage::PixelPlane composite_;
    QString currentFilePath_;
    bool loadBusy_ = false;
    bool saveBusy_ = false;
};

} // namespace Orvex
