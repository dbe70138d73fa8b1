#pragma once
// Adj_LUT3D_UI: the property panel of a 3D LUT layer. The user picks a LUT of the LUT library
// (built-in ones first, a separator, then the user's own), imports .cube and .3dl files into the
// user's LUT folder, exports the current file, deletes a LUT of their own, creates or edits a LUT
// in the LUT editor and chooses trilinear or tetrahedral interpolation. No presets, no defaults.
// Records are equal by name, revision and interpolation; the table is not compared. Life as
// every adjustment panel. GUI thread only.

#include "filters/adjustments/Adjustment_LUT3D.h"
#include "filters/adjustments/panels/AdjustmentPanel.h"
#include "storage/PixelPlane.h"

#include <functional>

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QToolButton;
class QWidget;

namespace Orvex::Document {

class Adj_LUT3D_UI : public AdjustmentPanel
{
    Q_OBJECT

public:
    // The file dialogs, replaceable (tests): open gives the chosen files, save the chosen file.
    struct FileDialogs
    {
        std::function<QStringList(QWidget*, const QString& caption, const QString& folder, const QString& filter)> open;
        std::function<QString(QWidget*, const QString& caption, const QString& file, const QString& filter)> save;
    };
    static void setFileDialogs(FileDialogs dialogs);

    explicit Adj_LUT3D_UI(AdjustLayer* layer);
    ~Adj_LUT3D_UI() override;

    static bool sameParams(const LutParams& a, const LutParams& b);

    const LutParams& params() const { return params_; }
    QComboBox* lutBox() const { return cbLUTs_; }
    QToolButton* exportButton() const { return bnExport_; }
    QToolButton* importButton() const { return bnImport_; }
    QToolButton* deleteButton() const { return bnDelete_; }
    QPushButton* newButton() const { return btnNewLUT_; }
    QPushButton* editButton() const { return btnEditLUT_; }
    QRadioButton* trilinearButton() const { return radioTrilinear_; }
    QRadioButton* tetrahedralButton() const { return radioTetrahedral_; }
    QLabel* statusLabel() const { return sStatus_; }
    const DataStorage::PixelPlane& previewPlane() const { return preview_; }

signals:
    void DefferedUpdate();

public slots:
    void retranslate();
    void start(Orvex::Document::WorkSpace* ws);
    void accept(bool ok);

private slots:
    void OnLayerInvalidate();
    void OnCbLUTs_activated(int index);
    void OnImport_clicked();
    void OnExport_clicked();
    void OnBnDelete_clicked();
    void On_btnEditLUT_clicked();
    void On_btnNewLUT_clicked();
    void OnLutEditUpdated();

private:
    void buildForm(QVBoxLayout* column);
    void fillList();
    void selectCurrent();
    void updateButtons();
    void onInterpolation(QAbstractButton* button);
    void runEditor(bool isNew);
    // Runs op with a pop-up ancestor kept open, then activates the panel's window again.
    void keepPopupOpen(const std::function<void()>& op);

    LutParams params_;
    DataStorage::PixelPlane preview_;
    QLabel* label_ = nullptr;
    QComboBox* cbLUTs_ = nullptr;
    QToolButton* bnExport_ = nullptr;
    QToolButton* bnImport_ = nullptr;
    QToolButton* bnDelete_ = nullptr;
    QLabel* sStatus_ = nullptr;
    QPushButton* btnNewLUT_ = nullptr;
    QPushButton* btnEditLUT_ = nullptr;
    QWidget* methodBox_ = nullptr;
    QLabel* label2_ = nullptr;
    QRadioButton* radioTrilinear_ = nullptr;
    QRadioButton* radioTetrahedral_ = nullptr;
    QButtonGroup* group_ = nullptr;
};

} // namespace Orvex::Document
