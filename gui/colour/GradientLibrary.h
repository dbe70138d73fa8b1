#pragma once

#include "gui/colour/GradientLibraryFile.h"

#include <QAbstractItemDelegate>
#include <QMap>
#include <QWidget>

#include <optional>

class QListWidget;
class QListWidgetItem;
class QLineEdit;
class QToolButton;

namespace Orvex {
class SettingsGroupRO;
class SettingsGroupRW;
}

// A list of named gradients: the built-in ones from "gradient.presets" (negative ids) and the
// user's own (ids from 0) kept in the settings group "Gradient/GradientLibrary". The user stores
// the owner's current gradient under a name, renames and deletes entries, and exchanges the whole
// library as ".gradlib" files (XML). Every library widget listens to one shared Signaller, so an
// entry added or deleted in one panel appears in the others. GUI thread only.

namespace Orvex::GUI {

class GradientLibrary;

// Tells every library widget of the process to reload.
class Signaller : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~Signaller() override;
signals:
    void notify();
};

// Draws a row of the library as its gradient strip.
class GradientsDelegate : public QAbstractItemDelegate
{
    Q_OBJECT
public:
    explicit GradientsDelegate(GradientLibrary* library);
    ~GradientsDelegate() override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    GradientLibrary* library_;
};

class GradientLibrary : public QWidget
{
    Q_OBJECT
public:
    using Entry = GradientLibraryEntry;

    explicit GradientLibrary(QWidget* parent = nullptr);
    ~GradientLibrary() override;

    void setGradient(const DataStorage::GradientData& gradient);
    DataStorage::GradientData gradientById(int id) const;
    // True when it read the group (the stored stamp was not the one last loaded or written).
    bool loadState(const SettingsGroupRO& group);
    void saveState(const SettingsGroupRW& group);
    void saveState();
    // Reads a library file (the built-in flag makes ids negative and suppresses the messages).
    void LoadFile(const QString& path, bool builtIn);
    // Writes the whole library as a file; the error text on failure (empty on success).
    QString WriteFile(const QString& path) const;
    // Replaces the user's gradients with those of a file; false when it cannot be read.
    bool ImportFile(const QString& path);

    const QMap<int, Entry>& items() const { return items_; }
    int nextId() const { return nextId_; }
    QString currentName() const { return currentName_; }
    QListWidget* list() const { return list_; }
    QLineEdit* nameEdit() const { return nameEdit_; }
    QToolButton* deleteButton() const { return btnDelete_; }
    QToolButton* newButton() const { return btnNew_; }
    static Signaller* signaller();

signals:
    void GradientSelected(int id);
    void LibraryChanged();

public slots:
    void Update();
    void OnGradientSelected(int id);

protected slots:
    void OnItemChanged(QListWidgetItem* item);
    void OnNewClicked();
    void OnDeleteClicked();
    void OnImportClicked();
    void OnExportClicked();
    void OnEditFinished();
    void OnNameChanged();
    void Retranslate();
    void ReloadLib();

private:
    void AddItem(const DataStorage::GradientData& gradient, const QString& name, bool select, int id);
    int takeFreeId();
    void UpdateDeleteButton();
    void catchUp();
    void LoadPresets();
    void clearAll();
    void addImported(const QList<Entry>& entries);
    static bool sameGradient(const DataStorage::GradientData& a, const DataStorage::GradientData& b);

    QListWidget* list_;
    QLineEdit* nameEdit_;
    QToolButton* btnNew_;
    QToolButton* btnDelete_;
    QToolButton* btnImport_;
    QToolButton* btnExport_;
    GradientsDelegate* delegate_;
    QMap<int, Entry> items_;
    DataStorage::GradientData currentGradient_;
    QString currentName_;
    int nextId_ = 0;
    std::optional<qint64> loadedStamp_; // unset: the first load always loads, whatever is stored
};

} // namespace Orvex::GUI
