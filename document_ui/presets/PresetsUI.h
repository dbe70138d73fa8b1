#pragma once
// PresetsUI: the preset selector at the top of an adjustment panel. A combo box framed by
// "Default" and "Custom" shows one Presets list; one button saves the current parameters under
// a new name (typed into the combo box), cancels that naming, or deletes the chosen user preset;
// two more import and export presets files. It never touches parameters: the owning panel
// answers getParams with its current parameters, applies what activatedPreset names, and may
// refuse presets through validate. Selectors on one list follow each other through the list's
// changed signal. GUI thread only.

#include "document_ui/presets/Presets.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QToolButton;

namespace Orvex::Document {

class PresetsUI : public QWidget
{
    Q_OBJECT

public:
    enum Mode
    {
        None = 0,
        Delete = 1,
        Save = 2,
        Naming = 3
    };

    explicit PresetsUI(QWidget* parent = nullptr);
    ~PresetsUI() override;

    // Binds the list and the owner's slots (SLOT() strings; validate may be null).
    void setPresets(Presets* list, QObject* owner, const char* activated, const char* getParams,
                    const char* validate);
    // The panel's call: picks the entry without emitting anything.
    static void SetupPresets(PresetsUI* ui, Presets* list, QObject* owner, const char* activated,
                             const char* getParams, const char* validate)
    {
        if (ui && list)
            ui->setPresets(list, owner, activated, getParams, validate);
    }

    int mode() const { return mode_; }
    Presets* list() const { return list_; }
    QComboBox* combo() const { return combo_; }
    QToolButton* customButton() const { return custom_; }
    QToolButton* importButton() const { return import_; }
    QToolButton* exportButton() const { return export_; }
    // The key of the current entry ("Default", a preset key or "Custom").
    QString currentKey() const;

signals:
    void activatedPreset(QString key);
    void getParams(Orvex::Document::Presets::Preset::ptr_t& preset);
    void validate(bool silence, const Orvex::Document::Presets::Preset* preset, bool& valid);

public slots:
    void ActivatePreset(QString key);

private slots:
    void Retranslate();
    void OnPresets_changed(QString key, int action);
    void OnCbPresets_activated(int index);
    void OnBnCustomAction_clicked();
    void OnCustomEditingFinished();
    void OnExport_clicked();
    void OnImport_clicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fillList();
    void setMode(int mode, bool selectCustom);
    void updateMode();
    bool hasUserPresets() const;
    void selectKey(const QString& key);
    void insertGroupSeparator(int& index);
    void removeStraySeparator(int index);
    void insertStored(const QString& name, const Presets::Preset::ptr_t& preset);
    QString keyAt(int index) const;
    void setButton(int mode);

    QLabel* label_ = nullptr;
    QComboBox* combo_ = nullptr;
    QToolButton* export_ = nullptr;
    QToolButton* import_ = nullptr;
    QToolButton* custom_ = nullptr;
    int mode_ = None;
    Presets* list_ = nullptr;
};

} // namespace Orvex::Document
