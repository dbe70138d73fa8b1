#pragma once
// PtmBatchUI: the batch dialog that collects and remembers (settings group "Batching") the source
// and target folders, the recursion, the strokes file, the naming of the results and their
// format. Start checks the folders and the strokes file and builds the naming template. Texts of
// the context "BatchUIClass". GUI thread only.

#include "gui/widgets/FileOptionsDialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace Orvex {

class PtmBatchUI : public GUI::FileOptionsDialog
{
    Q_OBJECT

public:
    explicit PtmBatchUI(QWidget* parent = nullptr);
    ~PtmBatchUI() override;

    QString sourceDir;
    QString targetDir;
    QString targetName;
    bool recursive = false;
    int saveFormat = 0;
    int fallbackFormat = 3;
    QString maskFile;

    // The template of a naming mode (0 original, 1 suffix, 2 numbered) and its text, and back.
    static QString templateFor(int mode, const QString& text);
    static void modeOf(const QString& nameTemplate, int& mode, QString& text);

    QLabel* labelSource = nullptr;
    QLineEdit* editSource = nullptr;
    QPushButton* btnSource = nullptr;
    QLabel* labelTarget = nullptr;
    QLineEdit* editTarget = nullptr;
    QPushButton* btnTarget = nullptr;
    QCheckBox* checkScan = nullptr;
    QLabel* labelPreset = nullptr;
    QLineEdit* editMask = nullptr;
    QPushButton* btnMask = nullptr;
    QLabel* labelSaveAs = nullptr;
    QComboBox* comboSaveAs = nullptr;
    QToolButton* btSaveOption = nullptr;
    QLabel* labelFilename = nullptr;
    QComboBox* cbTrgName = nullptr;
    QLineEdit* editTrgName = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

public slots:
    void on_btnSource_clicked();
    void on_btnTarget_clicked();
    void on_btnMask_clicked();
    void on_checkScan_clicked(bool checked);
    void on_comboSaveAs_currentIndexChanged(int index);
    void on_btSaveOption_clicked();
    void on_btnOk_clicked();
    void on_btnCancel_clicked();
    void on_cbTrgName_currentIndexChanged(int index);
};

} // namespace Orvex
