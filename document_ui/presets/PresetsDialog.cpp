/*
 * Lets the user tick presets by name and then exports or imports the ticked ones. The base dialog
 * owns the list, the check boxes and the buttons, while the two derived dialogs supply the names
 * through presetNames and do the work in apply. Showing the dialog asks for the names, and OK
 * passes the ticked ones to apply and closes. Import asks for its file before the list appears and
 * keeps the path for apply; export asks only after OK. Both remember the last path in the
 * application settings.
 */
#include "document_ui/presets/PresetsDialog.h"

#include "document_ui/presets/Presets.h"
#include "foundation/Locations.h"
#include "foundation/SettingsXML.h"
#include "gui/docks/OrvexMessageBox.h"
#include "gui/widgets/ApplicationServices.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

namespace Orvex::Document {

namespace {

// One chooser shared by all dialogs. While it is empty, the Qt file dialogs are used.
PresetsDialog::FileChooser& chooser()
{
    static PresetsDialog::FileChooser c;
    return c;
}

// The context is part of the translation key. Other texts here are looked up under
// "PresetsDialog", so moving a text from one context to the other loses its translation.
QString trDialog(const char* text)
{
    return QCoreApplication::translate("PresetsDialogUIClass", text);
}

QFrame* plainLine(QWidget* parent, const char* name)
{
    auto* line = new QFrame(parent);
    line->setObjectName(QLatin1String(name));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setMaximumHeight(1);
    return line;
}

const QString kLastPath = QStringLiteral("Filters/LastPresetsPath");

// The setting holds a whole file path, so "D:/sets/a.presets" gives "D:/sets". Before the first
// import or export it is empty, and the user presets folder is used.
QString lastPresetsFolder()
{
    const QString last = GUI::applicationSettingsGroup(QString()).value(kLastPath).toString();
    if (last.isEmpty())
        return Locations::writable(Locations::UserPresets);
    return QFileInfo(last).absolutePath();
}

void rememberPath(QString path)
{
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    GUI::applicationSettingsGroup(QString()).setValue(kLastPath, path);
}

} // namespace

// The import flag changes only the caption of OK and what is visible. The import options are
// created for export too, because on_btnOk_clicked reads them in both cases.
PresetsDialog::PresetsDialog(Presets* list, bool import, QWidget* parent) : QDialog(parent), presets_(list)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("PresetsDialog"));
    resize(320, 240);
    setMinimumSize(320, 240);
    auto* column = new QVBoxLayout(this);
    lsPresets_ = new QListWidget(this);
    lsPresets_->setObjectName(QStringLiteral("lsPresets"));
    column->addWidget(lsPresets_);
    ckGlobal_ = new QCheckBox(QCoreApplication::translate("PresetsDialog", "Select all"), this);
    ckGlobal_->setObjectName(QStringLiteral("ckGlobal"));
    column->addWidget(ckGlobal_);
    QFrame* line2 = plainLine(this, "line_2");
    column->addWidget(line2);
    chkDeleteAll_ = new QCheckBox(QCoreApplication::translate("PresetsDialog", "Delete all before import"), this);
    chkDeleteAll_->setObjectName(QStringLiteral("chkDeleteAll"));
    column->addWidget(chkDeleteAll_);
    grpAction_ = new QGroupBox(QCoreApplication::translate("PresetsDialog", "If preset name already used, then"), this);
    grpAction_->setObjectName(QStringLiteral("grpAction"));
    auto* actions = new QHBoxLayout(grpAction_);
    btnRename_ = new QRadioButton(QCoreApplication::translate("PresetsDialog", "Rename And Add"), grpAction_);
    btnRename_->setObjectName(QStringLiteral("btnRename"));
    btnRename_->setChecked(true);
    btnReplace_ = new QRadioButton(QCoreApplication::translate("PresetsDialog", "Replace"), grpAction_);
    btnReplace_->setObjectName(QStringLiteral("btnReplace"));
    actions->addWidget(btnRename_);
    actions->addWidget(btnReplace_);
    column->addWidget(grpAction_);
    column->addWidget(plainLine(this, "line"));
    auto* row = new QHBoxLayout();
    row->addStretch();
    btnOk_ = new QPushButton(trDialog(import ? "Import" : "Export"), this);
    btnOk_->setObjectName(QStringLiteral("btnOk"));
    btnOk_->setEnabled(false);
    btnCancel_ = new QPushButton(QCoreApplication::translate("PresetsDialog", "Cancel"), this);
    btnCancel_->setObjectName(QStringLiteral("btnCancel"));
    // Enter cancels unless another button has the focus.
    btnCancel_->setDefault(true);
    row->addWidget(btnOk_);
    row->addWidget(btnCancel_);
    column->addLayout(row);
    chkDeleteAll_->setVisible(import);
    grpAction_->setVisible(import);
    line2->setVisible(import);
    // The clash choice is greyed out but keeps its value, which still reaches importFrom and
    // counts there when the file itself holds a name twice.
    connect(chkDeleteAll_, &QCheckBox::toggled, grpAction_, &QGroupBox::setDisabled);
    connect(btnCancel_, &QPushButton::clicked, this, &QDialog::reject);
    setWindowTitle(trDialog("User presets"));
    // Must follow the creation of the children: it finds them by object name and links them to the
    // on_<name>_<signal> slots. Renaming an object without its slot breaks the link with no
    // compile error.
    QMetaObject::connectSlotsByName(this);
}

PresetsDialog::~PresetsDialog() = default;

void PresetsDialog::setFileChooser(FileChooser c)
{
    chooser() = std::move(c);
}

QString PresetsDialog::filterText()
{
    return QCoreApplication::translate("Presets", "presets") + QStringLiteral(" (*.presets)");
}

void PresetsDialog::offerNames()
{
    {
        // Each setCheckState would otherwise emit itemChanged and make updateCheckAll count the
        // whole list again for every row.
        const QSignalBlocker blocker(lsPresets_);
        lsPresets_->clear();
        for (const QString& name : presetNames()) {
            auto* item = new QListWidgetItem(name, lsPresets_);
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
            item->setCheckState(Qt::Checked);
        }
    }
    updateCheckAll();
}

// The names are fetched here and not in the constructor, where a virtual call would not reach the
// derived class. An empty list (file choice cancelled, file refused, nothing to export) closes the
// dialog through a zero timer, so that reject runs from the event loop and not in the middle of
// being shown.
void PresetsDialog::showEvent(QShowEvent* event)
{
    offerNames();
    QDialog::showEvent(event);
    if (lsPresets_->count() == 0)
        QTimer::singleShot(0, this, &QDialog::reject);
}

// Derives "Select all" and OK from the rows: with 3 rows, 2 ticked give the partial state, 3 the
// checked and 0 the unchecked one. Setting the state in code does not emit clicked, so
// on_ckGlobal_clicked is not triggered from here.
void PresetsDialog::updateCheckAll()
{
    int checked = 0;
    for (int i = 0; i < lsPresets_->count(); ++i)
        checked += lsPresets_->item(i)->checkState() == Qt::Checked;
    const int n = lsPresets_->count();
    if (n == 0 || checked == 0 || checked == n) {
        ckGlobal_->setTristate(false);
        ckGlobal_->setCheckState(n > 0 && checked == n ? Qt::Checked : Qt::Unchecked);
    } else {
        ckGlobal_->setCheckState(Qt::PartiallyChecked);
    }
    btnOk_->setEnabled(checked > 0);
}

void PresetsDialog::on_lsPresets_itemChanged(QListWidgetItem*)
{
    updateCheckAll();
}

void PresetsDialog::on_ckGlobal_clicked()
{
    Qt::CheckState state = ckGlobal_->checkState();
    // Setting the partial state turns tristate on, and a click then steps from unchecked to
    // partial. From partial, the first click checks, the second unchecks and the third would land
    // on partial again; it is turned into checked here.
    if (state == Qt::PartiallyChecked) {
        state = Qt::Checked;
        ckGlobal_->setTristate(false);
        ckGlobal_->setCheckState(state);
    }
    // Set directly, because the blocked itemChanged below does not reach updateCheckAll.
    btnOk_->setEnabled(state != Qt::Unchecked);
    const QSignalBlocker blocker(lsPresets_);
    for (int i = 0; i < lsPresets_->count(); ++i)
        lsPresets_->item(i)->setCheckState(state);
}

void PresetsDialog::on_btnOk_clicked()
{
    QStringList names;
    for (int i = 0; i < lsPresets_->count(); ++i) {
        if (lsPresets_->item(i)->checkState() == Qt::Checked)
            names << lsPresets_->item(i)->text();
    }
    apply(names, btnReplace_->isChecked(), chkDeleteAll_->isChecked());
    accept();
}

QString PresetsDialog::askImportFileName(QWidget* parent, const QString& filter)
{
    QString path = chooser() ? chooser()(true, QString())
                             : QFileDialog::getOpenFileName(parent, trDialog("Import presets"), lastPresetsFolder(), filter);
    if (!path.isEmpty()) {
        // rememberPath converts only its own copy, so the returned path needs the same change.
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        rememberPath(path);
    }
    return path;
}

// Returns the path with forward slashes and the suffix, or an empty string when cancelled. The
// suffix must be lower case, as it is compared with the lowered path. "D:\sets\Mine. " is trimmed,
// loses its dot and becomes "D:/sets/Mine.presets", while "A.PRESETS" keeps its ending.
QString PresetsDialog::askExportFileName(QWidget* parent, const QString& proposed, const QString& filter,
                                         const QString& suffix)
{
    QString start = lastPresetsFolder();
    if (!start.endsWith(QLatin1Char('/')) && !start.endsWith(QLatin1Char('\\')))
        start += QLatin1Char('/');
    start += proposed;
    QString path = chooser() ? chooser()(false, start)
                             : QFileDialog::getSaveFileName(parent, trDialog("Export presets"), start, filter);
    path = path.trimmed();
    while (path.endsWith(QLatin1Char('.')))
        path.chop(1);
    // Also reached by a name of nothing but blanks and dots; nothing is remembered then.
    if (path.isEmpty())
        return {};
    if (!path.toLower().endsWith(suffix))
        path += suffix;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    rememberPath(path);
    return path;
}

// Built-in presets are left out by the leading "." that loadFrom gives their keys. The names come
// in the key order of the map.
QStringList ExportPresetsDialog::presetNames()
{
    QStringList names;
    for (const auto& entry : presets_->presets()) {
        if (!entry.first.startsWith(QLatin1Char('.')))
            names << entry.first;
    }
    return names;
}

void ExportPresetsDialog::apply(const QStringList& names, bool, bool)
{
    const QString path = askExportFileName(this, QStringLiteral("%1_exported").arg(presets_->name()), filterText(),
                                           QStringLiteral(".presets"));
    if (path.isEmpty())
        return;
    SettingsXML store(path, false);
    presets_->exportTo(store, names);
    // Comes before the status check, so that a failed write is seen there.
    store.sync();
    // The store only logs a failed save: the user must not take the presets for exported.
    if (store.status() != 0)
        GUI::OrvexMessageBox::critical(this, QGuiApplication::applicationDisplayName(),
                                       QCoreApplication::translate("Adj_LUTedit_UIClass", "Error during saving of file") +
                                           QLatin1Char('\n') + path,
                                       QDialogButtonBox::Ok);
}

QStringList ImportPresetsDialog::presetNames()
{
    fileName_ = askImportFileName(this, filterText());
    if (fileName_.isEmpty())
        return {};
    QStringList names;
    std::unique_ptr<SettingsXML> store = Presets::openFile(fileName_);
    // listNames is also false when the file has no elements for this list's group. A file with
    // elements but no names passes without a message, and the empty list then closes the dialog.
    if (!store || !presets_->listNames(*store, names)) {
        GUI::OrvexMessageBox::critical(
            this, QGuiApplication::applicationDisplayName(),
            QCoreApplication::translate("DocumentFilters", "The presets file is designed for another effect"),
            QDialogButtonBox::Ok);
        return {};
    }
    return names;
}

// Opens the chosen file a second time, as the store used for the names is gone by now. If it no
// longer opens, the list stays untouched even with deleteAll, because the deleting is done inside
// importFrom.
void ImportPresetsDialog::apply(const QStringList& names, bool replace, bool deleteAll)
{
    if (std::unique_ptr<SettingsXML> store = Presets::openFile(fileName_))
        presets_->importFrom(*store, names, replace, deleteAll);
}

} // namespace Orvex::Document
