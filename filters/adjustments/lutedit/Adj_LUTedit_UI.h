#pragma once
// Adj_LUTedit_UI: the modal LUT editor of a 3D LUT layer. It edits the 1D part as three tone
// curves and the 3D part as the offsets of a polar colour grid from which the cube is built, and
// publishes every edit (at most once per 50 ms of quiet) by putting a copy of its working LUT into
// the panel's record with a raised change counter and emitting DefferedUpdate. "OK" stores the
// LUT in the LUT library under the file name and writes name and texts into the record; Cancel
// and closing put the original LUT and interpolation back. "Export LUT" writes a .3dl or .cube
// file, "Write to file" the cube as a Hald image. The record stays the panel's. The sample view
// shows the image through the published LUT, computed for the visible area by a worker thread
// (LutPreviewThread.h); its eyedropper marks the colour under the pointer on the polar grid. GUI
// thread only, the worker aside.

#include "filters/adjustments/Adjustment_Curves.h"
#include "filters/adjustments/lut/LutTable.h"
#include "filters/adjustments/lutedit/PolarGrid.h"
#include "filters/adjustments/stats/HistogramData.h"
#include "cmm/manager/ColorExchange.h"
#include "foundation/PointT.h"
#include "storage/PixelPlane.h"

#include <QDialog>
#include <QPixmap>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QToolButton;

namespace Orvex::GUI {
class CurvesWidget;
class RangeGradientSlider;
}

namespace Orvex::DataStorage {
class DataPyramid;
}
namespace Orvex::DataView {
class EyeDropperTool;
class ImageWindow;
class MoveTool;
}

namespace Orvex::Document {

class PolarView;

class Adj_LUTedit_UI : public QDialog
{
    Q_OBJECT

public:
    class PreviewThread;

    // The save-file dialog, replaceable (tests): the chosen path or empty.
    using FileChooser = std::function<QString(QWidget*, const QString& caption, const QString& file, const QString& filter)>;
    static void setFileChooser(FileChooser chooser);

    Adj_LUTedit_UI(bool isNew, QWidget* parent = nullptr);
    ~Adj_LUTedit_UI() override;

    void init(LutParams* params, const DataStorage::PixelPlane* plane);

    bool initialised() const { return initialised_; }
    const cLUT_1D3_3D& editedLut() const { return *editedLut_; }
    PolarView* polarView() const { return polarView_; }
    GUI::CurvesWidget* curveBox() const { return curveBox_; }
    GUI::RangeGradientSlider* rangeSlider() const { return slRange_; }
    QComboBox* formatBox() const { return cboxFormat_; }
    QCheckBox* check1D() const { return radio1D_; }
    QCheckBox* check3D() const { return radio3D_; }
    QLineEdit* nameField() const { return lineFName_; }
    QSpinBox* curveSizeBox() const { return sboxCurveSize_; }
    QSpinBox* cubeSizeBox() const { return sboxCubeSize_; }
    QComboBox* cubeListBox() const { return cboxCubeList_; }
    QComboBox* haldLevelBox() const { return cboxHaldLevel_; }
    QLabel* haldSizeLabel() const { return labelHaldSize_; }
    QComboBox* colorSpaceBox() const { return cboxCSpace_; }
    QComboBox* gridSizeBox() const { return cboxGridSize_; }
    QSpinBox* zOffsetBox() const { return sboxZOff_; }
    QRadioButton* trilinearButton() const { return radioTrilinear_; }
    QPushButton* saveButton() const { return btnSave_; }
    QPushButton* cancelButton() const { return btnCancel_; }
    QPushButton* exportButton() const { return btnSaveAs_; }
    QPushButton* haldButton() const { return btnSaveHald_; }
    QPushButton* restore3DButton() const { return btnRestore3D_; }
    QTabWidget* tabs() const { return tabWidget_; }
    const std::vector<DataStorage::ChannelHistogram>& histograms() const { return histograms_; }
    DataView::ImageWindow* sampleView() const { return sampleView_; }
    DataStorage::DataPyramid* originalPyramid() const { return originalPyramid_.get(); }
    DataStorage::DataPyramid* resultPyramid() const { return resultPyramid_.get(); }
    QComboBox* sampleZoomBox() const { return cbSampleZoom_; }
    QToolButton* eyeDropperButton() const { return btnEyeDropper_; }
    QToolButton* handButton() const { return btnHand_; }
    QLabel* originLabel() const { return labelOrigin_; }
    QLabel* resultLabel() const { return labelRColor_; }
    DataView::EyeDropperTool* eyeDropper() const { return eyeDropper_.get(); }
    // No edit or view change waits, and the preview shows the record's LUT for the visible area.
    bool previewSettled() const;
    bool previewWorkerRunning() const;

    // The file-name field's text without characters a file name cannot hold and without a LUT
    // extension; empty when nothing usable is left.
    static QString cleanName(const QString& text);

signals:
    void DefferedUpdate();

public slots:
    void OnFormatChanged(int idx, bool doEmit = true);
    void OnDatasetChanged(bool btn1D, bool doEmit = true);
    void on_btnReset1D_clicked();
    void on_btnRestore1D_clicked();
    void on_btnReset3D_clicked();
    void on_btnRestore3D_clicked();
    void on_btnSave_clicked();
    void on_btnCancel_clicked();
    void on_btnSaveAs_clicked();
    void on_btnSaveHald_clicked();
    void OnChannelsChanged(int index);
    void OnCurveBoxChanged(int curve);
    void OnCurveBoxResized();
    void OnCurvesSliderChanged(int stop, float x);
    void OnCubeGridChanged();
    void OnCurrNodeChanged();
    void OnDefferedUpdate();
    void zoomSample(int zoomVal = -1);
    void OnEyeDropMoved(Orvex::DataStorage::ColorExchange color, Orvex::IPoint pt, bool mousePressed);
    void viewAreaChanged();
    void previewFinishEvent();

    // Escape and Cancel: the original LUT and interpolation go back into the record.
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildForm();
    QWidget* buildCurvesPage();
    QWidget* buildCubePage();
    QWidget* buildTextPage();
    QWidget* buildQuality();
    QWidget* buildSamplePanel();
    void prepareSampleView();
    void attachSample();
    void releaseSample();
    // The pyramid level shown at the view's zoom.
    int previewLevel() const;
    void sampleColorAt(const IPoint& point, DataStorage::DataPyramid& pyramid, QLabel* swatch, QLabel* label,
                       QColor* shown);
    void connectControls();
    void completeInit();
    void loadCurvesFromLut();
    void showCurves();
    void curvesToTables();
    void onCubeSizeChanged(int n);
    void computeChannelHistograms();
    void updateCurveBackground();
    // The range slider's two stops at the current curve's first and last point.
    void updateChannelControls();
    void restoreOriginal();
    void publishPendingEdits();
    void startTimer();
    void syncGridCombos();
    int curveIndexOf(int channel) const;
    bool hasNoData() const;
    LutParams recordToWrite(const QString& name) const;
    QString formatExtension() const;
    QString suggestedFile(const QString& name) const;

    bool isNew_ = false;
    bool canSavePreset_ = false;
    bool closed_ = false;
    LutParams* params_ = nullptr;
    std::shared_ptr<cLUT_1D3_3D> originalLut_, editedLut_, previewLut_;
    bool originalTrilinear_ = false;
    int originalRevision_ = 0;
    bool initialised_ = false;
    bool curvesDirty_ = false, gridDirty_ = false;
    Adjustment_Curves::ChannelMap curveRecords;
    int currentChannel_ = 2;
    std::map<int, int> curveOfChannel;
    int gridColorSpace_ = 0;
    OffsetGrid storedGrid_;
    QTimer updateTimer;
    DataStorage::PixelPlane plane_;
    std::vector<DataStorage::ChannelHistogram> histograms_;
    std::map<int, QPixmap> curveBackgrounds;
    bool savedOverscroll_ = false;
    std::unique_ptr<DataStorage::DataPyramid> originalPyramid_, resultPyramid_;
    std::unique_ptr<DataView::EyeDropperTool> eyeDropper_;
    std::unique_ptr<DataView::MoveTool> handTool_;
    bool updateRetryPending_ = false;
    std::unique_ptr<PreviewThread> previewThread_;

    QComboBox* cboxFormat_ = nullptr;
    QCheckBox* radio1D_ = nullptr;
    QCheckBox* radio3D_ = nullptr;
    QLineEdit* lineFName_ = nullptr;
    QLineEdit* lineTitle_ = nullptr;
    QTabWidget* tabWidget_ = nullptr;
    GUI::CurvesWidget* curveBox_ = nullptr;
    GUI::RangeGradientSlider* slRange_ = nullptr;
    QCheckBox* chkAllChs_ = nullptr;
    QComboBox* cbChannel_ = nullptr;
    QPushButton* btnReset1D_ = nullptr;
    QPushButton* btnRestore1D_ = nullptr;
    PolarView* polarView_ = nullptr;
    QLabel* labelZOffNum_ = nullptr;
    QSpinBox* sboxZOff_ = nullptr;
    QSlider* sldrZOff_ = nullptr;
    QComboBox* cboxCSpace_ = nullptr;
    QComboBox* cboxGridSize_ = nullptr;
    QPushButton* btnDeselect_ = nullptr;
    QPushButton* btnSelectAll_ = nullptr;
    QRadioButton* radioTrilinear_ = nullptr;
    QRadioButton* radioTetrahedral_ = nullptr;
    QButtonGroup* methodGroup_ = nullptr;
    QComboBox* cboxHaldLevel_ = nullptr;
    QLabel* labelHaldSize_ = nullptr;
    QPushButton* btnSaveHald_ = nullptr;
    QPushButton* btnReset3D_ = nullptr;
    QPushButton* btnRestore3D_ = nullptr;
    QPlainTextEdit* textComment_ = nullptr;
    QLineEdit* lineCopyrt_ = nullptr;
    QLineEdit* lineCreated_ = nullptr;
    QSpinBox* sboxCurveSize_ = nullptr;
    QSlider* sldrCurveSize_ = nullptr;
    QSpinBox* sboxCubeSize_ = nullptr;
    QSlider* sldrCubeSize_ = nullptr;
    QComboBox* cboxCubeList_ = nullptr;
    QPushButton* btnSaveAs_ = nullptr;
    QPushButton* btnCancel_ = nullptr;
    QPushButton* btnSave_ = nullptr;
    DataView::ImageWindow* sampleView_ = nullptr;
    QToolButton* btnEyeDropper_ = nullptr;
    QToolButton* btnHand_ = nullptr;
    QComboBox* cbSampleZoom_ = nullptr;
    QCheckBox* checkBefore_ = nullptr;
    QLabel* currentOrigin_ = nullptr;
    QLabel* currentRColor_ = nullptr;
    QLabel* labelOrigin_ = nullptr;
    QLabel* labelRColor_ = nullptr;
};

} // namespace Orvex::Document
