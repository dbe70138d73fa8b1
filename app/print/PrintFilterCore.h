#pragma once
// The print filter of the standalone editor: it owns the page layout and its settings, the
// printer, and the print job, which runs on the filter's own worker thread and has every drawing
// step done on the GUI thread with one painter open on the printer from the first report to the
// last. The panel (its form Ui::PrintFilterCore) edits the layout; PrintFilterCommon binds the
// filter to the main window's views. GUI thread, except PrepareJob/EvalJob.

#include "algorithms/pyramid/DataPyramid.h"
#include "app/print/PrintJob.h"
#include "app/print/PrintParams.h"
#include "document/jobs/WorkJobContext.h"
#include "foundation/SettingsGroup.h"

#include <QObject>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <memory>

class QPrinter;
class QWidget;

namespace Ui {
struct PrintFilterCore;
}

namespace Orvex {

class PrintFilterCore : public QObject, public Document::WorkJobContext
{
    Q_OBJECT
public:
    explicit PrintFilterCore(QObject* parent);
    ~PrintFilterCore() override;

    virtual void SaveSettings(SettingsGroupRW& group);
    virtual void LoadSettings(const SettingsGroupRO& group);
    virtual QWidget* CreatePanel(bool withCancel, bool withHeader);
    virtual void RefreshControls();
    // The document to print; a pyramid without colour channels prints its first mask as grey.
    virtual void SetDocument(const DataStorage::DataPyramid& pyramid);
    virtual void ReleaseDocument();

    tPrintParams& params() { return params_; }
    const tPrintParams& params() const { return params_; }
    QPrinter* printer() const { return printer_.get(); }
    // Puts a printer of the caller's in place of the system's (a PDF file printer, say); the
    // layout is read from it.
    void setPrinter(std::unique_ptr<QPrinter> printer);
    const DataStorage::DataPyramid& sourcePyramid() const { return sourcePyramid_; }
    QWidget* panel() const { return panel_; }
    Ui::PrintFilterCore* form() const { return ui_.get(); }
    int unitType() const { return unitType_; }
    int copyCount() const { return copyCount_; }
    // the most printed copies the panel's box takes
    static constexpr int kMaxCopyCount = 50;
    double savedScale() const { return savedScale_; }
    int lastAnchor() const { return lastAnchor_; }
    void setDocumentDpi(double x, double y) { documentDpi_ = DPoint(x, y); }
    const DPoint& documentDpi() const { return documentDpi_; }
    // imageSize from the source pyramid at documentDpi, defaultPageRect from pageRect.
    void takeDocumentGeometry();

    void ReadPrinterGeometry();
    void ChooseResolution();
    void FillResolutionCombo();
    void UpdateLayout(bool posterOnly, bool keepView);
    void ShowScale(double scale, bool showScale, bool showWidth, bool showHeight);
    void UpdateUnitRanges(int unit);
    // Sets the printer's margins from a device rectangle of the current paper.
    void setPageMargins(const IRect& page);
    // Starts the job (cancelling a running one first).
    void startPrint();
    // The parameters of the drawing command being executed (read while the job waits).
    const PrintDrawRecord& drawRecord() const { return drawRecord_; }
    bool isPrinting() const { return IsRunning() || painter_.isActive(); }

signals:
    void CloseClicked();
    void EndPrinting();
    // After the layout changed (the preview follows it).
    void LayoutChanged(bool keepView);
    // A print was handed to the worker (the preview shows its animation).
    void PrintStarting();

public slots:
    void SetMode(int mode);
    void SetUiMode(int mode);
    void Retranslate();

protected slots:
    virtual void SignalFromWorkThread(int tag, const void* userData);
    virtual void OnPrintClicked();
    virtual void OnPrintDialogClicked();
    void OnPageSetupClicked();
    void OnMarginsResetClicked();
    void OnBgColorChanged(Orvex::DataStorage::ColorExchange color);
    void OnUserMove(Orvex::DPoint offset);
    void OnScaleChanged(double scale);
    void OnPageChanged(Orvex::IRect pageRect);
    void OnComboPrinterActivated(int index);
    void OnComboResolutionActivated(int index);
    void OnAlbumRadioToggled(bool);
    void OnPortraitRadioToggled(bool);
    void OnComboSizeUnitsActivated(int index);
    void OnSpinBoxScaleChanged(double value);
    void OnSpinBoxWidthChanged(double value);
    void OnSpinBoxHeightChanged(double value);
    void OnFitChecked(int state);
    void OnTabChanged(int index);
    void OnPosterPagesChanged(int value);
    void OnGlueChecked(int state);
    void OnPosterGlueChanged(double value);
    void OnPageNumbersChecked(int state);
    void OnCutLinesChecked(int state);
    void OnFrameChecked(int state);
    void OnFrameColorChanged(Orvex::DataStorage::ColorExchange color);
    void OnFrameSizeChanged(double value);
    void OnSpinBoxCopiesChanged(int value);
    void OnSpinBoxHorChanged(int value);
    void OnSpinBoxVertChanged(int value);
    void OnSpinBoxSpaceChanged(double value);
    void OnSpinPageCopiesChanged(int value);
    void on_btnMove_clicked();

protected:
    // Cancels the job and ends the worker. Every destructor of a class below this one calls it
    // first: the worker makes virtual calls, which must not meet a half-destroyed object.
    void stopWorker();
    // WorkJobContext: the job is taken on the GUI thread and run on the worker.
    void AcceptJob(const void* item) override;
    // The profile of the printed pixels when the dialog names none.
    DataStorage::ProfilePtr sheetProfileOfDocument() const;
    bool HasWork() override;
    void DoWork() override;
    bool PrepareJobData();
    void EvalJob();
    virtual void warnNoPrinter();
    // The printing library's page-setup dialog on the printer; true when the user accepted it.
    virtual bool runPageSetup();
    // The system's printers (Qt's list, CUPS on Linux): their names in the list's order, the
    // default one's name, and a high-resolution printer on a name (null when there is none).
    virtual QStringList printerNames() const;
    virtual QString defaultPrinterName() const;
    virtual std::unique_ptr<QPrinter> makePrinter(const QString& name) const;
    // The name of the filter's printer as the printer list has it.
    QString currentPrinterName() const;

    void ReserveMarkMargin();
    // The "Printer" group of the application's settings.
    void loadSettingsFromApplication();
    void saveSettingsToApplication();
    // defaultPageRect after the paper changed in the printing library's dialog.
    void turnDefaultPage(const IRect& oldPaper, int oldOrientation);
    // Tells the preview (placement tool) that the layout changed.
    void tellTool(bool redraw, bool rebuildItems);
    void openPrinter(const QString& name);
    QString printerName_;
    void leaveFit(bool showSaved);
    void enterFit();
    void connectControls();
    void applyOrientation(int orientation);
    void refreshProfileCombo();

    std::unique_ptr<Ui::PrintFilterCore> ui_;
    QPointer<QWidget> panel_;
    double savedScale_ = 1.0;
    DataStorage::DataPyramid sourcePyramid_;
    DataStorage::ProfilePtr outputProfile_;
    DataStorage::ProfilePtr jobProfile_;
    int jobCopies_ = 1;
    int unitType_ = 0;
    tPrintParams params_;
    tPrintParams jobParams_;
    std::unique_ptr<QPrinter> printer_;
    QPainter painter_;
    PrintDrawRecord drawRecord_;
    int copyCount_ = 1;
    QImage tileImage_;
    DPoint screenDpi_{72.0, 72.0};
    DPoint documentDpi_{72.0, 72.0};
    int lastAnchor_ = tPrintParams::Center;
    bool jobPending_ = false;
    bool cancelRequested_ = false;
};

} // namespace Orvex
