#pragma once

#include "document/workspace/WorkSpace.h"
#include "filters/retouch/Pentimore.h"
#include "formats/framework/FileFormatBase.h"
#include "formats/framework/FileSaveOptionsBase.h"
#include "algorithms/pyramid/DataPyramid.h"
#include "foundation/ProgressData.h"
#include "gui/docks/OrvexMainWindow.h"
#include "view/WorkSpaceFilterProxy.h"

#include "ui_PluginUI.h"

#include <cstdint>

#include <QPointer>
#include <QThread>

#include <memory>
#include <vector>

class QMenu;
class QMimeData;
class QToolButton;
class TPentimoreActionSet;

namespace Ui {
class pentimoreCombinedUI;
}

// The standalone editor's main window, built from its forms (PluginUI.ui, PentimoreCombinedUI.ui):
// the top bar of commands in a roll-up bar, the image window showing the workspace's composite,
// the retouching filter's tool palette docked on the left and a column on the right with the
// navigator, the side panel (the filter's panel and the correction tabs) and the hint box. It owns
// the workspace and the filter; images are loaded and saved on threads of their own through the
// format manager. Its layout (geometry, mode, top bar and navigator states) is kept in the
// settings from one run to the next. GUI thread.
//
// Files: PluginUI.cpp construction and the view of the composite, PluginUICommands.cpp modes,
// language, zoom and filters, PluginUIEvents.cpp Qt events, PluginUIFiles.cpp open and save,
// PluginUIRecent.cpp recent files, PluginUIPrint.cpp print and crop, OptionsUI.cpp preferences.

namespace Orvex {

namespace DataView {
class ImageWindow;
class Navigator;
} // namespace DataView
namespace Document {
class Adjustment;
class EvalProgressBar;
namespace FileFormat {
class FileFormatManager;
}
namespace Filters {
class CropEditor;
}
} // namespace Document
class PrintFilterCommon;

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

// The load thread flattens documents that are not one plain raster layer.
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

class PostCorrection;
class PostCorrectionSidePanel;
namespace GUI {
class NewsPanel;
}

class PluginUI : public GUI::OrvexMainWindow, public Ui::PluginUIClass
{
    Q_OBJECT

public:
#ifdef ORVEX_PLUGIN_BUILD
    // The plug-in build edits the host's image: the constructor reads it from the filter record
    // of the running entry call (throws the C string "getFromHost" when it cannot), and *result
    // becomes 0 once the result has been written back (-128 until then).
    PluginUI(QWidget* parent, void* filterRecord, int16_t* result);
    PluginUI() : PluginUI(nullptr, nullptr, nullptr) {}
    // The document's host plane read from the record (the rect clipped to the host's document).
    static bool loadHostImage(DataStorage::PixelPlane& plane, IRect rect, bool withTransparency);
#else
    PluginUI();
#endif
    ~PluginUI() override;

    // ---- Seams for further panels and commands
    // The side panel form (the filter's panel page and the corrections tabs).
    Ui::pentimoreCombinedUI* combinedForm() const { return combinedForm_.get(); }
    QWidget* combinedWidget() const { return combinedWidget_; }
    QWidget* toolPalette() const { return toolPalette_; }
    QMenu* recentFilesMenu();
    void addRecentFile(const QString& path);
    bool isExpress() const { return isExpress_; }
    void setExpressMode(bool express);
    void placeColorOverlayCheckBox();
    void applyStyleColors();
    // Makes a filter current and shows its panel; waits for the workspace first when asked.
    void setCurrentFilter(const Document::WorkSpaceFilter::ptr_t& filter, bool wait);
    void setControlsEnabled(bool enabled);
    void stepToolSize(int step);
    void endCrop();
    Document::Filters::CropEditor* cropEditor() const;
    PrintFilterCommon* printFilter() const { return printFilter_; }
    QWidget* printPanel() const { return printPanel_; }

    Document::WorkSpace& workSpace() { return *workspace_; }
    Document::Filters::Pentimore& retouchFilter() { return *filter_; }
    DataView::ImageWindow* imageWindow() const { return mainView_; }
    Document::EvalProgressBar* progressBar() const { return progressBar_; }
    TPentimoreActionSet* actions() const { return actions_; }
    FileLoadThread* loadThread() const { return loadThread_; }
    FileSaveThread* saveThread() const { return saveThread_; }
    Document::FileFormat::FileFormatManager* formatManager() const { return formatManager_; }
    const QString& currentFilePath() const { return currentFilePath_; }
    PostCorrection& postCorrection() { return *postCorrection_; }
    PostCorrectionSidePanel* combinedUI() const { return combinedUI_; }

    // The Open command: an existing path loads without a dialog, anything else asks for a file.
    void openImage(const QString& path);
    // The Save command: the save dialog, then the save thread.
    void saveImage();
    // Saves to `path` without the dialog (the format is the suffix's); false when nothing started.
    bool saveImageAs(const QString& path);
    // Returns when the workspace has no open transaction and is not busy, and the retouching
    // filter, when it is the workspace's, has no job queued or running.
    void waitWhileBusy();
    // True when the caller may drop the current document (after asking to save its changes).
    bool confirmCloseDocument();
    void updateTitle();
    // Where the image is shown, in screen pixels (empty without a document).
    QRect shownImageRect() const;
    bool isLoading() const { return loadBusy_; }
    bool isSaving() const { return saveBusy_; }

public slots:
    void setLang(const QString& lang);
    // The plug-in build writes the composite back into the host's image and closes; empty in the
    // standalone build.
    void saveChanges();
    void showOption();
    void zoomIn();
    void zoomOut();
    // The effects dialog for the selected layer, else the topmost one.
    void showLayerEffects();
    void showStroke(bool isShow);
    bool canUndo();
    bool canRedo();
    void doUndo();
    void doRedo();
    void runFilter();
    void hotBrushDec() { stepToolSize(-5); }
    void hotBrushInc() { stepToolSize(5); }
    void SetButtonModePalette(QToolButton* btn);
    void onCropToolClicked();
    void onPentimoreDefaults();
    void onPentimoreOldAlg() { placeColorOverlayCheckBox(); }

private slots:
    void my_btnStrokeSave_clicked();
    void my_btnStrokeLoad_clicked();
    void showBatch();
    // "Adjustments" in the top bar: new adjustment layers edited in their panels.
    void newLevelsLayer();
    void newCurvesLayer();
    void my_btnFileLoad_clicked();
    void my_btnFileSave_clicked();
    void my_btnPrint_clicked();
    void my_PrintDlg_called();
    void my_PrintDlg_closed();
    void loadFinishEvent();
    void saveFinishEvent();
    void zoomFitToView();
    void zoomScaleToOne();
    void OnWorkSpaceBusyChanged();
    void OnWorkSpaceChanges(int changes);
    void initSetTabTool();
    void initTooltipTools();
    void my_btnExpress_clicked() { setExpressMode(true); }
    void my_btnAdvanced_clicked() { setExpressMode(false); }
    void OnOpenRecentTriggered();
    void OnStopActionTriggered(bool);
    void OnShowAboutTriggered(bool);

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void setupTopBar(SettingsGroupRW& settings);
    void setTopBarUnlocked(bool unlocked);
    void setupSidePanel();
    void setupToolPalette();
    void setupShortcuts();
    void holdKeysToControls();
    void setupAdjustmentsMenu();
    void newAdjustmentLayer(Document::Adjustment* adjustment, const char* name);
    void bindButtonAction(QAction* action, QToolButton* button, const char* slot = nullptr);
    void retranslateCombinedUI();
    void saveLayout();
    void releaseWindow(bool keepLayout);
    void refreshUndoRedoButtons();
    struct UndoPosition
    {
        int node;
        int index;
    };
    std::vector<UndoPosition> isolationPositions() const;
    int currentIsolationIndex(const std::vector<UndoPosition>& list) const;
    bool isRetouchGroup(int nodeId) const;
    UndoPosition currentUndoPosition() const;
    // Whether the current step is the group of `position`, ended standing there: moving there
    // then undoes nothing.
    bool positionIsCurrentStep(const UndoPosition& position) const;
    void connectView();
    void disconnectView();
    // The current document flattened as the screen shows it: the scene graph's full-resolution
    // composite (with the adjustment layers) while it shows the plain composite at the document's
    // size, else the layer tree composited directly.
    const DataStorage::PixelPlane& currentComposite();
    void setControlsBusy(bool busy);
    void beginFileJob();
    // Returns once no save runs and the finish of the last one has been handled.
    void waitForSaveToEnd();
    // From the load thread's start until its finish is handled: the document in the workspace
    // is about to be replaced. Not while Open still asks its questions.
    bool loadInFlight() const;
    void reportNotOpened();
    void toggleRunBack();
    void startSave(const Document::FileFormat::SaveOptionsPtr& options);
    void showMessage(const QString& text);
    // Exactly one local file whose suffix a format loads.
    bool canOpenDroppedFile(const QMimeData* data) const;
    void traceShownImage();
#ifdef ORVEX_PLUGIN_BUILD
    void readHostDocument();
    // False when the host's pixels cannot be read; may throw what building the document throws.
    bool installHostDocument();
    void repaintViewsWhenExposed();
    void attachTestDriver();
    bool queryClose();
    int16_t* result_ = nullptr;
    int16_t ownResult_ = -128;
    void* filterRecord_ = nullptr;
#endif

    Document::Filters::Pentimore::ptr_t filter_;
    RefPtr<Document::Filters::CropEditor> cropEditor_;
    QWidget* toolPalette_ = nullptr;
    QWidget* currentPanel_ = nullptr;
    PrintFilterCommon* printFilter_ = nullptr;
    QWidget* printPanel_ = nullptr;
    DPoint rulerResolution_{0, 0};
    Document::WorkSpace::ptr_t workspace_;
    // the form's image window and navigator
    DataView::ImageWindow* mainView_ = nullptr;
    DataView::Navigator* mainNavigator_ = nullptr;
    std::unique_ptr<Ui::pentimoreCombinedUI> combinedForm_;
    QPointer<QWidget> combinedWidget_;
    QList<QPointer<QWidget>> zoomToolButtons_;
    QMenu* recentMenu_ = nullptr;
    int recentMenuCount_ = 0;
    bool recentMenuValid_ = false;
    bool isExpress_ = true;
    bool lastBusy_ = false;
    // Set while a change notification makes the retouching filter current (its own reports wait).
    bool inWorkSpaceChanges_ = false;
    bool scaleInitDone_ = false;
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
    QStringList notOpened_; // file-open requests that arrived during a load
    bool saveBusy_ = false;
    bool saveFailed_ = false; // the last save ended with an error (not cancelled)
    // The post-corrections with their side panel, and the news (PluginUIExtras.cpp).
    PostCorrection* postCorrection_ = nullptr;
    PostCorrectionSidePanel* combinedUI_ = nullptr;
    GUI::NewsPanel* news_ = nullptr;
};

} // namespace Orvex
