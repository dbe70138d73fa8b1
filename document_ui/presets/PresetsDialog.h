#pragma once
// The import and export dialogs of a Presets list. Both show the offered names as a check list
// with "Select all"; export offers the user presets and writes the ticked ones to a ".presets"
// file chosen by the user; import asks for a file first, offers the presets it holds for the
// list (or says "The presets file is designed for another effect") and adds the ticked ones,
// renaming or replacing on clashes, optionally after deleting every user preset. An empty offer
// closes the dialog at once. GUI thread only.

#include <QDialog>

#include <functional>

class QCheckBox;
class QGroupBox;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;

namespace Orvex::Document {

class Presets;

class PresetsDialog : public QDialog
{
    Q_OBJECT

public:
    PresetsDialog(Presets* list, bool import, QWidget* parent);
    ~PresetsDialog() override;

    // Runs the dialog modally; the outcome reaches the selectors through the list.
    int run() { return exec(); }

    // The file dialogs ask this instead when set (tests, hosts): (import, proposed name) gives
    // the chosen path or an empty one for cancel.
    using FileChooser = std::function<QString(bool import, const QString& proposed)>;
    static void setFileChooser(FileChooser chooser);

    QListWidget* list() const { return lsPresets_; }
    QCheckBox* selectAll() const { return ckGlobal_; }
    QCheckBox* deleteAll() const { return chkDeleteAll_; }
    QRadioButton* replaceButton() const { return btnReplace_; }
    QPushButton* okButton() const { return btnOk_; }

    // Fills the check list from presetNames (what the show event does).
    void offerNames();

public slots:
    void on_btnOk_clicked();
    void on_ckGlobal_clicked();
    void on_lsPresets_itemChanged(QListWidgetItem* item);

protected:
    virtual QStringList presetNames() = 0;
    virtual void apply(const QStringList& names, bool replace, bool deleteAll) = 0;
    void showEvent(QShowEvent* event) override;

    static QString askImportFileName(QWidget* parent, const QString& filter);
    static QString askExportFileName(QWidget* parent, const QString& proposed, const QString& filter,
                                     const QString& suffix);
    static QString filterText();

    Presets* presets_;

private:
    void updateCheckAll();

    QListWidget* lsPresets_ = nullptr;
    QCheckBox* ckGlobal_ = nullptr;
    QCheckBox* chkDeleteAll_ = nullptr;
    QGroupBox* grpAction_ = nullptr;
    QRadioButton* btnRename_ = nullptr;
    QRadioButton* btnReplace_ = nullptr;
    QPushButton* btnOk_ = nullptr;
    QPushButton* btnCancel_ = nullptr;
};

class ExportPresetsDialog : public PresetsDialog
{
public:
    ExportPresetsDialog(Presets* list, QWidget* parent) : PresetsDialog(list, false, parent) {}

protected:
    QStringList presetNames() override;
    void apply(const QStringList& names, bool replace, bool deleteAll) override;
};

class ImportPresetsDialog : public PresetsDialog
{
public:
    ImportPresetsDialog(Presets* list, QWidget* parent) : PresetsDialog(list, true, parent) {}
    const QString& fileName() const { return fileName_; }

protected:
    QStringList presetNames() override;
    void apply(const QStringList& names, bool replace, bool deleteAll) override;

private:
    QString fileName_;
};

} // namespace Orvex::Document
