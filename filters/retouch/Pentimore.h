#pragma once
// Pentimore: the retouching filter, the one object through which every retouching tool acts on
// the document. It owns the stroke map (the user's marks, one byte per layer pixel: values of
// restore/shared/RetouchValues.h) with its two overlay pyramids, the work plane that jobs write
// into, the pending pen events and a worker thread (its ThreadFilterUI base).
//
// The road of a retouch: a tool posts PenEvents (PostJob), each queued as a RetouchJob with the
// task kind and the tool options of that moment; the worker takes the oldest job with the events
// queued behind it under the same kind (HasWork) and runs that job's task (EvalJob: pen
// evaluation, area run, bucket, wand, line, local run, patch, spot, the Morvane run). The job reports -1 started, -2 done, -3 failed or
// cancelled, -4 partial result, each over a blocking queued connection; the GUI thread answers
// -1 with a workspace transaction, -4 by copying the dirty rectangles of the work plane into the
// layer, -2 with the commit (stroke map into the document's metadata, one undo step) and -3 with
// the rollback. A transaction that touched no tile leaves no undo step.
//
// The engines see the filter through its RestoreContext (engineContext): the work plane, the
// stroke map, the dirty rectangles, the last error and the worker's progress record.
//
// Threads: every operation runs on the GUI thread except HasWork (worker, under the worker's mutex)
// and EvalJob with what it calls (worker, without it; requeueAfterRun takes it to put a Morvane
// release's later events back behind the healing run the GUI thread has just queued). The worker
// writes planes, map and rectangle lists between -1 and the next report; the GUI thread reads them
// only inside its report handlers, while the worker waits. The pending list is the only container
// shared meanwhile. The worker reads the task kind and the tool options only from its job, never
// the GUI thread's taskKind() and toolOptions, which may change while the job runs.
//
// Nothing may wait for the job while the GUI thread answers one of its reports (the job waits for
// that answer): a tool switch, a connection, the waiting half of leaving the workspace and of a
// cancel that are asked for there run once the answer has returned, in the order asked.
//
// Files: Pentimore.cpp (object, connection, applicability), PentimoreJobs.cpp (jobs and reports),
// PentimoreTransactions.cpp (transactions and stroke map), AreaRun.cpp (the area run),
// PentimoreTools.cpp (palette entries, tool switching, the image window), PentimoreSettings.cpp
// (settings, panel slots, texts), PentimoreContextUI.cpp (the tool-options pop-up),
// PentimoreReports.cpp (what is asked for inside a report).

#include "algorithms/pyramid/DataPyramid.h"
#include "document_ui/ThreadFilterUI.h"
#include "filters/retouch/BrushStamp.h"
#include "filters/retouch/PenEvent.h"
#include "filters/retouch/PenMapHolder.h"
#include "filters/retouch/PenTool.h"
#include "filters/retouch/PentimoreForm.h"
#include "filters/retouch/PointTools.h"
#include "filters/retouch/RetouchJob.h"
#include "filters/retouch/ToolTable.h"
#include "view/tools/MoveTool.h"
#include "view/tools/ZoomTool.h"
#include "foundation/RectRegion.h"
#include "gui/docks/ToolPalette.h"
#include "restore/pens/PenStroke.h"
#include "restore/shared/HiddenColours.h"
#include "restore/shared/RestoreContext.h"
#include "restore/shared/RetouchValues.h"
#include "storage/DataChannel.h"
#include "storage/DataPalette.h"
#include "storage/PixelPlane.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QAction;

namespace Orvex::Document::Filters {

class Pentimore : public ThreadFilterUI
{
    Q_OBJECT
    Q_CLASSINFO("FilterName", "Pentimore")
    Q_CLASSINFO("FilterIcon", ":/filter/pentimore")
    Q_CLASSINFO("FilterDescription", "Pentimore_HINT")

public:
    using ptr_t = RefPtr<Pentimore>;
    // The stroke-map record this filter keeps in the document metadata.
    using MetaDataHolder = PenMapHolder;

    // The plug-in build makes the filter without its crop tool.
    explicit Pentimore(bool cropTool = true);
    ~Pentimore() override;

    // ---- Workspace filter operations.
    QString CheckApplicable(WorkSpace* ws) override;
    void OnConnectWorkSpace() override;
    void OnDisconnectWorkSpace() override;
    void OnWorkSpaceChanges(unsigned changes) override;

    // ---- Image window, tools and palette (PentimoreTools.cpp).
    // The workspace's image window (WorkSpaceFilterProxy on the window): attaching connects the
    // stroke overlays to the main viewport and attaches the checked entry's tool.
    void OnAttachImageWindow() override;
    void OnDetachImageWindow() override;
    DataView::ImageWindow* imageWindow() const { return window_; }
    QWidget* GetPanelUI() override { return CreatePanel(); }
    QWidget* GetToolPalette() override;
    QWidget* CreatePanel();
    Ui::PentimoreUIClass& form() { return form_; }
    const std::vector<ToolEntry>& toolEntries() const { return tools_; }
    ToolEntry* currentToolEntry();
    ToolEntry* toolEntryById(int id);
    QAction* cropAction() const { return cropAction_; }
    void ApplyToolOptions();
    bool currentToolHasSize();
    void attachWindow(DataView::ImageWindow* window);
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The tool-options pop-up (PentimoreContextUI.cpp).
    QWidget* MakeContextUI();
    QWidget* contextUi() const { return contextUi_; }
    void detachWindow();

    PenTool penTool;
    LineTool lineTool;
    PointTool pointTool;
    PatchTool patchTool;
    DataView::MoveTool handTool;
    DataView::ZoomTool zoomTool;

    // ---- Settings (PentimoreSettings.cpp).
    void LoadSettings(const SettingsGroupRO& group, bool full) override;
    void SaveSettings(SettingsGroupRW& group, bool full) override;
    void SetAlgorithm(int value);
    void SetToolMode(int mode);
    int panelMode() const { return panelMode_; }
    void UpdateFilterWidgets();
    void UpdateOptionWidgets();
    QVariant GetOption(int number) const;
    bool SetOption(int number, const QVariant& value);
    bool express = false;

    // ---- Jobs (PentimoreJobs.cpp).
    // Queues the event as a job of the current task kind with the current tool options (and the
    // line vertices); dropped without a worker, while another hand-over runs, or when the kind is
    // none or a run.
    void PostJob(const PenEvent& event);
    // The Run command: the area run over every selection mark.
    void OnCalcResult();
    // Restores every marked area of the stroke map in the work plane; in batch mode it reports
    // only to `progress` and sends nothing to the GUI thread. False with lastError() when refused.
    bool RunAreas(bool batch, DataStorage::ProgressData& progress);
    // Batch use by a filter of its own, not connected to a workspace (any thread): the marks of
    // `strokes` (8-bit, the plane's size) rebuilt in `plane` in place. On failure `plane` is
    // unchanged and lastError() tells why.
    bool RunBatch(DataStorage::PixelPlane& plane, const DataStorage::DataChannel& strokes,
                  DataStorage::ProgressData& progress);
    void AcceptJob(const void* item) override;
    bool HasWork() override;
    // Out of memory a job fails with the memory text: the exception would end the worker thread.
    void DoWork() override;
    virtual void EvalJob();
    virtual void EvalJobPen();

    // ---- Transactions and stroke map (PentimoreTransactions.cpp).
    virtual bool TransactionBegin(PenEvent* strokeEndOut, int busyMode);
    virtual void TransactionCommit(const PenEvent* strokeEnd);
    virtual void TransactionRollback();
    virtual void FlushDirtyRects();
    void SyncStrokeMap();
    // Installs marks read from a strokes file, centred on the layer, as one undo step.
    bool setStrokeMap(const DataStorage::DataChannel& map);

    // ---- State the tools, the panel and the tests read.
    // The task kind of the next job queued; the running job keeps its own.
    int taskKind() const { return taskKind_; }
    void setTaskKind(int kind) { taskKind_ = kind; }
    int strokeValue() const { return strokeValue_; }
    void setStrokeValue(int value) { strokeValue_ = value; }
    int algorithm() const { return algorithm_; }
    void setAlgorithm(int value) { algorithm_ = value; }
    bool inTransaction() const { return inTransaction_; }
    const QString& lastError() const { return restore_.errorText; }
    int isolationGroup() const { return isolationGroup_; }
    const DataStorage::DataChannel& strokeMap() const { return strokeMap_; }
    const DataStorage::DataPyramid* selectionOverlay() const { return selectionOverlay_.get(); }
    const DataStorage::DataPyramid* exclusionOverlay() const { return exclusionOverlay_.get(); }
    const DataStorage::PixelPlane& historyPlane() const { return historyPlane_; }
    const IPoint& layerOffset() const { return layerOffset_; }
    const IRect& layerRect() const { return layerRect_; }
    RestoreContext& engineContext() { return restore_; }
    // Stroke options: overlays shown, the selection overlay's opacity, the tool-options group shown.
    bool showStrokes = true;
    double strokeOpacity = 0.6;
    bool showToolPanel = false;
    // Shows warning boxes for a rolled-back transaction; off in batch use and tests.
    bool showErrors = true;

    // Pen options (Part of the tool options; the pen tool and the palette write them).
    int penSize = 20;
    float penHardness = 1.0f;
    float penAspect = 1.0f;
    int penAngle = 0;
    bool penEllipse = true;
    float strength = 1.0f;
    bool protectRed = false;
    bool protectBlue = false;
    bool useLastOffset = false;
    int flipFlags = 0;
    float cloneScale = 1.0f;
    bool restoreMode = false;
    bool sourceDefined = false;
    IPoint sourcePoint;
    bool offsetFixed = false;
    IPoint anchorPoint;
    // The workspace's restore data, the source of stamp brushes with Ctrl held; none: not defined.
    const DataStorage::PixelPlane* restoreData = nullptr;
    // The task kind of the checked palette entry: where the area run returns to.
    int checkedTaskKind = eTaskNone;
    // The vertices of the line task (the line tool's list); queued with each job.
    std::vector<IPoint> lineVertices;
    // The restoring tools' options the panel stored last; queued with each job.
    RetouchToolOptions toolOptions;

signals:
    void strokeVisibleChanged(bool isVisible);
    void CropToolClicked();
    void SetDefaultsClicked();
    void SetOldAlgClicked();

public slots:
    void OnCalcResultSlot() { OnCalcResult(); }
    void OnToolPaletteTriggered(QAction* action);
    void OnUseAlgChanged();
    void OnFilterValueChanged();
    void OnOptionValueChanged();
    void OnSetDefaults();
    void OnExitAccepted() {}
    void OnExitCanceled() {}
    void OnToolValueChanged();
    void OnToolDefaults();
    void my_LineTool_drawed_off();
    void my_PointSelected(QPoint point, bool pressed);
    void CancelEval() override;
    void Retranslate() override;
    void ExecContextUI();
    void AcceptContextUI(bool accepted);
    void ResetContextUI();
    void SignalFromWorkThread(int code, const void* userData) override;

private:
    friend bool RunArea(Pentimore& filter, bool batch, DataStorage::ProgressData& progress);

    bool runPointTask(const PenEvent& event);
    void failWithoutMemory();
    bool keptToShownPart(bool result);
    // Cancels and awaits the jobs of the workspace being left, rolling their transaction back.
    void abandonJobs();
    // The queue dropped, the running job cancelled and the worker told to take nothing more,
    // without waiting; the open transaction rolled back without a warning box.
    void dropJobs();
    // The planes, map, overlays and buffers of the workspace left.
    void releaseJobData();

    // ---- Inside a report (PentimoreReports.cpp).
    bool inReport() const { return reportDepth_ > 0; }
    // Inside a report, or after one whose kept steps have not run yet.
    bool keepsSteps() const { return inReport() || (!afterReport_.empty() && !runningKept_); }
    // Outside a report (and with no steps kept from one): false. Else keeps the step for after
    // the answer, behind the steps kept before it, and says true.
    bool deferPastReport(std::function<void()> step);
    void reportEnded();
    void runAfterReport();
    // Leaving the workspace from inside a report: the workspace's side now, the job's data once
    // the job has ended.
    void leaveInsideReport();
    // A job of the kind with the options as the GUI thread holds them now.
    RetouchJob liveJob(int kind) const;
    // Queues an event-less job (the area run, the Morvane run).
    void queueRun(int kind);
    void strokeSegment(const PenEvent& a, const PenEvent& b);
    void strokeSpaced(const PenEvent& a, const PenEvent& b);
    void stampFarSpan(double sx, double sy, double ux, double uy, double w, double r);
    void requeueAfterRun(int from);
    void penStamp(const DPoint& p);
    void preparePen();
    void resetOverlays(const ISize& size);
    void loadHistoryPlane();
    uint32_t activeLayerId() const;
    void applyStampBrush(const IRect& rect);

    void buildToolTable();
    void retranslateToolActions();
    QWidget* viewportWidget() const;
    void deleteContextUI();
    void wirePanelSettings();
    // The brush-shape texts of the aspect, angle and ellipse options (context "Brushes").
    void setBrushShapeTexts();
    void setToolValueTexts(int id);
    void applyOverlayOptions(bool visibility, bool opacity);
    // Says on the panel, and on the mode's item, when the neural engine cannot run here.
    void showEngineAvailability();
    void showToolOptionsGroup();
    void windowJobStarted(int progressMode);
    void windowJobEnded();
    void connectOverlays();
    void disconnectOverlays();

    std::vector<ToolEntry> tools_;
    bool cropTool_ = true;
    QAction* cropAction_ = nullptr;  // null without the crop tool
    Ui::PentimoreUIClass form_;
    QPointer<QWidget> panel_;
    QPointer<GUI::ToolPalette> palette_;
    DataView::ImageWindow* window_ = nullptr;
    QMetaObject::Connection workSpaceChanges_;
    QPointer<QWidget> contextUi_;

    int panelMode_ = 1;
    int isolationGroup_ = 0;
    int strokeValue_ = 0;
    int taskKind_ = eTaskNone;
    int savedUndoLimit_ = 0;
    int algorithm_ = AlgorithmGeneralProcessing;

    QList<RetouchJob> pending_;
    // The running job (its event in working_): written by HasWork, read by the job and, while the
    // worker waits for them, by the report handlers.
    RetouchJob job_;
    QList<PenEvent> working_;
    // The kind the transaction functions work for: the reporting job's, or setStrokeMap's own.
    int transactionKind_ = eTaskNone;
    // The pen options the transaction works with, from its begin to its commit: the reporting
    // job's, or setStrokeMap's live ones. The GUI's options may change meanwhile.
    RetouchJob transactionJob_;
    PenEvent lastPenEvent_;

    DataStorage::DataPalette::ptr_t exclusionPalette_;
    DataStorage::DataPalette::ptr_t selectionPalette_;
    std::unique_ptr<DataStorage::DataPyramid> exclusionOverlay_;
    std::unique_ptr<DataStorage::DataPyramid> selectionOverlay_;
    DataStorage::DataChannel strokeMap_;
    // A map without marks of the layer's size; strokeMap_ shares its untouched bands.
    DataStorage::DataChannel blankMap_;
    IPoint layerOffset_;
    IRect layerRect_;
    unsigned channelSet_ = 0;
    int sampleType_ = 0;
    int layerLocks_ = 0;
    bool hasTransparency_ = false;

    DataStorage::PixelPlane workPlane_;
    DataStorage::PixelPlane stampSource_;
    DataStorage::PixelPlane* targetPlane_ = nullptr;
    DataStorage::DataChannel penAccumulation_;
    BrushStamp brushStamp_;
    float stampCarry_ = 0.0f;
    DataStorage::PixelPlane historyPlane_;

    RestoreContext restore_;      // engines' view: work plane, map, dirty rectangles, last error
    // The transparent pixels' own colours while a run sees them covered (worker thread; read by
    // the live updates while the worker waits).
    DataStorage::HiddenColours hiddenColours_;
    PenStroke pen_;               // rasteriser: coverage, stroke rectangles, tile flags
    RectRegion transactionRects_;
    bool inTransaction_ = false;
    bool leaving_ = false;  // no warning box for a rollback on the way out
    int reportDepth_ = 0;   // report answers on the GUI thread's stack
    std::vector<std::function<void()>> afterReport_;
    bool afterReportPosted_ = false;
    bool runningKept_ = false;      // a kept step runs: what it asks for runs at once
    bool connectionKept_ = false;   // a connection waits in afterReport_
    // Saved shape of the built stamp: aspect percent, angle degrees, ellipse.
    int stampAspectPercent_ = -1;
    int stampAngleDegrees_ = 0;
    bool stampEllipse_ = true;
};

} // namespace Orvex::Document::Filters
