#pragma once
// ACCOptionsDlg: "Auto Color Correction Options", the options of the automatic correction with
// a live preview: every change of the algorithm or of a clip emits parametersChanged, once more
// as soon as the dialog shows, and the caller recomputes from options(). "Save as defaults"
// asks the caller to keep the options. GUI thread only.

#include "filters/adjustments/panels/AutoLevels.h"

#include <QDialog>

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QGroupBox;
class QPushButton;
class QRadioButton;

namespace Orvex::GUI {
class OrvexSpinBoxDbl;
}

namespace Orvex::Document {

class ACCOptionsDlg : public QDialog
{
    Q_OBJECT

public:
    ACCOptionsDlg(const ACCOptions* options, QWidget* parent, bool allowAlgorithmChoice);
    ~ACCOptionsDlg() override;

    // Runs the dialog modally on the options; each change in it reaches the receiver's slot
    // (whose sender is the dialog). Accepted with "Save as defaults", the options become the
    // dialog's and are stored in "Auto" of the settings group. False when it was cancelled.
    static bool Ask(ACCOptions& options, const QString& settingsGroup, QWidget* parent, const char* slot);

    const ACCOptions& options() const { return options_; }
    bool saveAsDefaults() const { return saveAsDefaults_; }

    QRadioButton* monochromatic() const { return rbMonochromatic_; }
    QRadioButton* perChannel() const { return rbPerChannel_; }
    GUI::OrvexSpinBoxDbl* shadows() const { return dsbShadows_; }
    GUI::OrvexSpinBoxDbl* highlights() const { return dsbHighlights_; }

signals:
    void parametersChanged();

public slots:
    void OnRestoreDefaults();
    void OnParamChanged_Private();
    void OnRbAlgParamChanged(bool checked);
    void OnSaveAsDefaults();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void showOptions();
    void retranslate();

    ACCOptions options_;
    bool allowAlgorithmChoice_;
    bool saveAsDefaults_ = false;
    QGroupBox* gbAlgorithms_ = nullptr;
    QGroupBox* groupBox2_ = nullptr;
    QRadioButton* rbMonochromatic_ = nullptr;
    QRadioButton* rbPerChannel_ = nullptr;
    GUI::OrvexSpinBoxDbl* dsbShadows_ = nullptr;
    GUI::OrvexSpinBoxDbl* dsbHighlights_ = nullptr;
    QCheckBox* cbSaveAsDefaults_ = nullptr;
    QPushButton* btnRestoreDefaults_ = nullptr;
    QLabel* label4_ = nullptr;
    QLabel* label5_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
};

} // namespace Orvex::Document
