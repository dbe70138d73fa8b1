/*
 * Lets the user pick, import, export, delete and edit the 3D LUT of a layer. The list is filled
 * from LUTLibrary, and params_ carries the chosen name, its loaded table and the interpolation
 * method. Actions change params_ and emit DefferedUpdate, which start() connects to
 * OnLayerInvalidate(); that slot compares params_ with the adjustment on show and writes it only
 * when something differs. Whenever the set of files changes by import or by the editor, fillList()
 * must run before selectCurrent(), which finds the current name among the rows and reloads it. A
 * name with a leading dot marks a built-in LUT, which cannot be deleted here.
 */
#include "filters/adjustments/panels/Adj_LUT3D_UI.h"

#include "document/workspace/WorkSpace.h"
#include "document_ui/presets/PresetsUI.h"
#include "filters/adjustments/lut/LutLibrary.h"
#include "filters/adjustments/lutedit/Adj_LUTedit_UI.h"
#include "foundation/AtomicFileWriter.h"
#include "foundation/Locations.h"
#include "gui/styles/StyleIcons.h"
#include "gui/widgets/ApplicationServices.h"
#include "gui/docks/FloatingLUT.h"
#include "gui/widgets/PopupDialog.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace Orvex::Document {

namespace {

// Holds the full path of the last file imported or exported, not a folder; the readers cut the
// file name off.
const QString kLastPath = QStringLiteral("Filters/LastLUTsPath");
const QString kGeometry = QStringLiteral("Filters/LastLUTsGeometry");

QString trForm(const char* text)
{
    return QCoreApplication::translate("Adj_LUT3D_UIClass", text);
}

QString trFilters(const char* text)
{
    return QCoreApplication::translate("DocumentFilters", text);
}

// Builds a Qt filter such as "3D LUTs (*.cube *.3dl)"; the dialog takes its patterns from the
// brackets.
QString lutFilter(const QString& pattern)
{
    return QCoreApplication::translate("Adjustment_LUT3D", "3D LUTs") + QStringLiteral(" (%1)").arg(pattern);
}

QString messageTitle()
{
    return QGuiApplication::applicationDisplayName();
}

// One pair of dialog functions shared by all panels, made on first use. It is returned by
// reference so that setFileDialogs() can replace it for every panel at once.
Adj_LUT3D_UI::FileDialogs& dialogs()
{
    static Adj_LUT3D_UI::FileDialogs d{
        [](QWidget* parent, const QString& caption, const QString& folder, const QString& filter) {
            return QFileDialog::getOpenFileNames(parent, caption, folder, filter);
        },
        [](QWidget* parent, const QString& caption, const QString& file, const QString& filter) {
            return QFileDialog::getSaveFileName(parent, caption, file, filter);
        }};
    return d;
}

QString lastPath()
{
    return GUI::applicationSettingsGroup(QString()).value(kLastPath).toString();
}

// Taken by value because the separators are changed in place: the setting holds forward slashes
// whichever way the path came in.
void rememberPath(QString path)
{
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    GUI::applicationSettingsGroup(QString()).setValue(kLastPath, path);
}

QString documentsFolder()
{
    return Locations::locate(Locations::UserDocuments, QStringLiteral("/"));
}

// The user's LUT folder: where the library keeps a user file of that name.
QString userFileOf(const QString& fileName)
{
    // Only the name is filled in, as the library is asked for a path and no table is loaded.
    LutParams named;
    named.name = fileName;
    return LUTLibrary::instance().filePath(named);
}

// A LUT file copied over the target through a temporary, so that a failed copy leaves an
// existing target as it was.
bool copyLutFile(const QString& from, const QString& to)
{
    // A pipe would block the panel in its open until a writer came: only files are copied.
    if (!QFileInfo(from).isFile())
        return false;
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    // readAll() returns what it got even when reading breaks off, so the error state is checked
    // before a shortened file can replace the target.
    const QByteArray bytes = source.readAll();
    if (source.error() != QFileDevice::NoError)
        return false;
    AtomicFileWriter writer(to);
    QFile* file = writer.prepare() ? writer.file() : nullptr;
    // Each step runs only if the one before worked. A short write, or -1 from a failed one, does
    // not equal the size and so keeps commit() from being reached.
    return file && file->write(bytes) == bytes.size() && writer.commit();
}

QToolButton* toolButton(QWidget* parent, const char* name, const char* tip, const char* icon)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(trForm(tip));
    Style::setShapeAndIcon(b, icon, "None");
    return b;
}

} // namespace

void Adj_LUT3D_UI::setFileDialogs(FileDialogs d)
{
    dialogs() = std::move(d);
}

Adj_LUT3D_UI::Adj_LUT3D_UI(AdjustLayer* layer) : AdjustmentPanel(layer) {}

Adj_LUT3D_UI::~Adj_LUT3D_UI() = default;

// Leaves the table out, so OnLayerInvalidate() compares that separately. reloadPending takes part
// so that new file content under an old name still counts as a change.
bool Adj_LUT3D_UI::sameParams(const LutParams& a, const LutParams& b)
{
    return a.name == b.name && a.reloadPending == b.reloadPending && a.trilinear == b.trilinear;
}

// Touches every widget without a null test, so it may run only after buildForm() has created them
// all.
void Adj_LUT3D_UI::retranslate()
{
    label_->setText(trForm("LUTs"));
    bnExport_->setToolTip(trForm("Export LUT"));
    bnImport_->setToolTip(trForm("Import LUT"));
    bnDelete_->setToolTip(trForm("Delete LUT"));
    btnNewLUT_->setText(trForm("Create"));
    btnEditLUT_->setText(trForm("Edit"));
    methodBox_->setToolTip(trForm("Interpolation method"));
    label2_->setText(trForm("Method"));
    radioTrilinear_->setText(trForm("Trilinear"));
    radioTetrahedral_->setText(trForm("Tetrahedral"));
    cbLUTs_->setProperty("PlaceholderText", QCoreApplication::translate("LUT", "Choose 3DLUT file"));
}

void Adj_LUT3D_UI::buildForm(QVBoxLayout* column)
{
    auto* top = new QVBoxLayout();
    top->setSpacing(2);
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("label"));
    top->addWidget(label_);
    auto* row = new QHBoxLayout();
    row->setSpacing(4);
    cbLUTs_ = new QComboBox(this);
    cbLUTs_->setObjectName(QStringLiteral("cbLUTs"));
    cbLUTs_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    cbLUTs_->setIconSize(QSize(0, 0));
    // Rows come from fillList() alone; text typed by a user would have no library name as its
    // data.
    cbLUTs_->setInsertPolicy(QComboBox::NoInsert);
    row->addWidget(cbLUTs_);
    bnExport_ = toolButton(this, "bnExport", "Export LUT", "components/save");
    bnImport_ = toolButton(this, "bnImport", "Import LUT", "components/load");
    bnDelete_ = toolButton(this, "bnDelete", "Delete LUT", "components/delete");
    row->addWidget(bnExport_);
    row->addWidget(bnImport_);
    row->addWidget(bnDelete_);
    top->addLayout(row);
    column->addLayout(top);
    addPresetsLine(column);

    auto* lower = new QVBoxLayout();
    lower->setSpacing(2);
    sStatus_ = new QLabel(this);
    sStatus_->setObjectName(QStringLiteral("sStatus"));
    sStatus_->setMinimumHeight(30);
    sStatus_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    sStatus_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    sStatus_->setWordWrap(true);
    lower->addWidget(sStatus_);
    auto* editBox = new QWidget(this);
    editBox->setObjectName(QStringLiteral("boxEditLUT"));
    auto* editRow = new QHBoxLayout(editBox);
    editRow->setSpacing(0);
    editRow->setContentsMargins(7, 4, 7, 5);
    editRow->addStretch(1);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(6);
    btnNewLUT_ = new QPushButton(editBox);
    btnNewLUT_->setObjectName(QStringLiteral("btnNewLUT"));
    btnEditLUT_ = new QPushButton(editBox);
    btnEditLUT_->setObjectName(QStringLiteral("btnEditLUT"));
    buttons->addWidget(btnNewLUT_);
    buttons->addWidget(btnEditLUT_);
    editRow->addLayout(buttons);
    editRow->addStretch(1);
    lower->addWidget(editBox);
    methodBox_ = new QWidget(this);
    methodBox_->setObjectName(QStringLiteral("methodBox"));
    auto* method = new QHBoxLayout(methodBox_);
    method->setSpacing(6);
    method->setContentsMargins(2, 2, 2, 2);
    label2_ = new QLabel(methodBox_);
    label2_->setObjectName(QStringLiteral("label_2"));
    method->addWidget(label2_);
    method->addSpacing(8);
    radioTrilinear_ = new QRadioButton(methodBox_);
    radioTrilinear_->setObjectName(QStringLiteral("radioTrilinear"));
    radioTetrahedral_ = new QRadioButton(methodBox_);
    radioTetrahedral_->setObjectName(QStringLiteral("radioTetrahedral"));
    radioTetrahedral_->setChecked(true);
    method->addWidget(radioTrilinear_);
    method->addWidget(radioTetrahedral_);
    method->addStretch(1);
    lower->addWidget(methodBox_);
    column->addLayout(lower);
    // The keyboard order starts at the method buttons and then goes to the list, which differs
    // from the order on screen. setTabOrder() links pairs, so each call has to continue from the
    // widget that ended the last one.
    setTabOrder(radioTrilinear_, radioTetrahedral_);
    setTabOrder(radioTetrahedral_, cbLUTs_);
    setTabOrder(cbLUTs_, bnExport_);
    setTabOrder(bnExport_, bnImport_);
    setTabOrder(bnImport_, bnDelete_);
    setTabOrder(bnDelete_, btnNewLUT_);
    setTabOrder(btnNewLUT_, btnEditLUT_);
    retranslate();
}

void Adj_LUT3D_UI::start(WorkSpace* ws)
{
    QVBoxLayout* column = beginStart(ws, QCoreApplication::translate("Adjustments", "3D LUT"), nullptr);
    // This panel keeps no presets and has no defaults.
    presetsUI()->hide();
    buildForm(column);
    bnImport_->setEnabled(true);
    bnExport_->setEnabled(false);
    bnDelete_->setEnabled(false);
    btnEditLUT_->setEnabled(false);
    connect(bnImport_, &QToolButton::clicked, this, &Adj_LUT3D_UI::OnImport_clicked);
    connect(bnExport_, &QToolButton::clicked, this, &Adj_LUT3D_UI::OnExport_clicked);
    connect(bnDelete_, &QToolButton::clicked, this, &Adj_LUT3D_UI::OnBnDelete_clicked);
    fillList();
    // activated is sent only when the user picks a row. setCurrentIndex() in selectCurrent()
    // therefore does not come back through this slot.
    connect(cbLUTs_, QOverload<int>::of(&QComboBox::activated), this, &Adj_LUT3D_UI::OnCbLUTs_activated);
    sStatus_->hide();
    connect(btnEditLUT_, &QPushButton::clicked, this, &Adj_LUT3D_UI::On_btnEditLUT_clicked);
    connect(btnNewLUT_, &QPushButton::clicked, this, &Adj_LUT3D_UI::On_btnNewLUT_clicked);
    group_ = new QButtonGroup(this);
    group_->addButton(radioTrilinear_);
    group_->addButton(radioTetrahedral_);
    // buttonClicked likewise follows user clicks only, so setChecked() calls can bring the buttons
    // in line with params_ without recording an edit.
    connect(group_, QOverload<QAbstractButton*>::of(&QButtonGroup::buttonClicked), this,
            &Adj_LUT3D_UI::onInterpolation);
    // The layer's parameters must be in params_ before selectCurrent() looks for their name in the
    // list.
    if (const auto* own = qobject_cast<const Adjustment_LUT3D*>(layerAdjustment()))
        params_ = own->params;
    connect(this, &Adj_LUT3D_UI::DefferedUpdate, this, &Adj_LUT3D_UI::OnLayerInvalidate);
    selectCurrent();
    (params_.trilinear ? radioTrilinear_ : radioTetrahedral_)->setChecked(true);
    if (ws->GetSceneGraph()) {
        // The scene is validated before the plane is taken, with the same argument for both. The
        // plane is kept in preview_ and handed to the LUT editor later.
        ws->GetSceneGraph()->Validate(2);
        preview_ = ws->GetCompositePlane(2);
    }
}

// Rebuilds the rows from the library. Built-in names are shown without their dot, but the full
// name stays in the item data, which is what lookups use. With entries ".A", ".B" and "x.cube" the
// rows become A, B, a separator and x.cube.
void Adj_LUT3D_UI::fillList()
{
    // Filling an empty box makes its first row current, so the signals are held back; callers then
    // set the right row with selectCurrent().
    const QSignalBlocker block(cbLUTs_);
    cbLUTs_->clear();
    int row = 0;
    bool afterBuiltIn = false;
    for (const auto& entry : LUTLibrary::instance().entries()) {
        const QString& name = entry.first;
        QString text = name;
        if (name.startsWith(QLatin1Char('.'))) {
            text = name.mid(1);
            afterBuiltIn = true;
        } else if (afterBuiltIn) {
            // A separator takes up a row of its own, hence the extra step of row. It is added
            // where a user file follows a built-in one, so the grouping relies on the order of the
            // library's entries.
            cbLUTs_->insertSeparator(row++);
            afterBuiltIn = false;
        }
        cbLUTs_->insertItem(row++, text, name);
    }
}

// Puts the row for params_.name on show and loads its table. With an empty name, or one the list
// does not have, the row is -1 and params_ is cleared, the interpolation method included. It emits
// nothing; callers do that when the layer has to follow.
void Adj_LUT3D_UI::selectCurrent()
{
    const int row = params_.name.isEmpty() ? -1 : cbLUTs_->findData(params_.name, Qt::UserRole, Qt::MatchExactly);
    if (row != cbLUTs_->currentIndex())
        cbLUTs_->setCurrentIndex(row);
    if (row < 0)
        params_ = LutParams();
    else
        LUTLibrary::instance().load(params_);
    updateButtons();
}

// Derives the state of the buttons from params_, so it must run after each load or clear. Export
// and Edit need a table, and Delete also needs a name without a leading dot: ".Warm" can be
// exported but not deleted.
void Adj_LUT3D_UI::updateButtons()
{
    const bool table = bool(params_.table);
    bnExport_->setEnabled(table);
    bnDelete_->setEnabled(table && !params_.name.startsWith(QLatin1Char('.')));
    btnEditLUT_->setEnabled(table);
    bnImport_->setEnabled(true);
    btnNewLUT_->setEnabled(true);
    sStatus_->setText(table ? params_.table->errorText : trFilters("Empty LUT"));
}

void Adj_LUT3D_UI::OnCbLUTs_activated(int index)
{
    // A row without data, such as a separator, gives an invalid QVariant and so an empty name.
    const QVariant data = index < 0 ? QVariant() : cbLUTs_->itemData(index, Qt::UserRole);
    const QString name = data.isValid() ? data.toString() : QString();
    if (name == params_.name)
        return;
    params_.name = name;
    // The old table goes before the load, so that it cannot stay behind under the new name if
    // nothing is loaded.
    params_.table.reset();
    LUTLibrary::instance().load(params_);
    updateButtons();
    // Picking another LUT returns the method to tetrahedral, in params_ and on the buttons
    // together.
    params_.trilinear = false;
    radioTetrahedral_->setChecked(true);
    emit DefferedUpdate();
}

void Adj_LUT3D_UI::onInterpolation(QAbstractButton* button)
{
    const bool trilinear = button == radioTrilinear_;
    if (trilinear == params_.trilinear)
        return;
    params_.trilinear = trilinear;
    // Without a LUT the method has nothing to act on, so the choice is only remembered in params_
    // and goes out with the next update.
    if (!params_.name.isEmpty())
        emit DefferedUpdate();
}

// Runs op, which may open dialogs, while the enclosing popup carries the "IgnoreAll" property. The
// popup is found by walking up the parents; if there is none, op still runs. The class is matched
// by its full name as text, so renaming it must be repeated here.
void Adj_LUT3D_UI::keepPopupOpen(const std::function<void()>& op)
{
    QWidget* popup = parentWidget();
    while (popup && !popup->inherits("Orvex::GUI::PopupDialog"))
        popup = popup->parentWidget();
    if (popup)
        popup->setProperty("IgnoreAll", true);
    op();
    // The dialogs took the focus, so the window is made active again before the mark is taken off.
    activateWindow();
    // Setting an invalid QVariant removes a dynamic property altogether, rather than leaving it
    // there as false.
    if (popup)
        popup->setProperty("IgnoreAll", QVariant());
}

void Adj_LUT3D_UI::OnImport_clicked()
{
    keepPopupOpen([this] {
        const QString last = lastPath();
        const QString folder = last.isEmpty() ? documentsFolder() : QFileInfo(last).absolutePath();
        const QStringList files =
            dialogs().open(this, trFilters("Import LUT"), folder, lutFilter(QStringLiteral("*.cube *.3dl")));
        if (files.isEmpty())
            return;
        // The path is kept once files are chosen, so the next dialog opens in that folder even if
        // no file gets imported.
        rememberPath(files.first());
        // The name and revision are saved now because the loop and selectCurrent() both replace
        // parts of params_.
        const QString oldName = params_.name;
        const int oldRevision = params_.reloadPending;
        bool imported = false;
        for (const QString& file : files) {
            QString target = userFileOf(QFileInfo(file).fileName());
            target.replace(QLatin1Char('\\'), QLatin1Char('/'));
            if (target.isEmpty())
                continue;
            // A file picked from the user's folder is its own target: nothing to copy.
            const bool itself = QFileInfo(file).canonicalFilePath() == QFileInfo(target).canonicalFilePath() &&
                                QFileInfo::exists(target);
            // canonicalFilePath() is empty for a missing file, so two missing paths would compare
            // equal; the exists() test above rules that out.
            if (!itself) {
                if (QFileInfo::exists(target)) {
                    const auto answer = QMessageBox::question(
                        this, messageTitle(), trFilters("3D LUT \"%1\"\nalready exist, override ?").arg(target),
                        QMessageBox::Yes | QMessageBox::No);
                    // Refusing to replace one file skips that file only; the others are still
                    // imported.
                    if (answer != QMessageBox::Yes)
                        continue;
                } else {
                    // The user's LUT folder may not exist before the first import.
                    QDir().mkpath(QFileInfo(target).absolutePath());
                }
                if (!copyLutFile(file, target)) {
                    QMessageBox::critical(this, messageTitle(),
                                          trFilters("Error copy the LUT file to:\n\"%1\"")
                                              .arg(QFileInfo(target).absolutePath()),
                                          QMessageBox::Ok);
                    return;
                }
            }
            const QString name = QFileInfo(target).fileName();
            // The first file that gets through becomes the layer's LUT. If three are picked and
            // the first is declined, the second is selected and the third is only added to the
            // library.
            if (!imported) {
                params_.name = name;
                params_.table.reset();
            }
            LUTLibrary::instance().addUserFile(name);
            imported = true;
        }
        if (!imported)
            return;
        // New rows must exist before the selection looks for the name, which also loads the table.
        fillList();
        selectCurrent();
        // Importing over the LUT in use leaves its name as it was. Raising the revision, say from
        // 4 to 5, makes sameParams() report a difference, so the layer takes up the new content.
        if (params_.name == oldName)
            params_.reloadPending = oldRevision + 1;
        emit DefferedUpdate();
    });
}

void Adj_LUT3D_UI::OnExport_clicked()
{
    keepPopupOpen([this] {
        const QString current = LUTLibrary::instance().filePath(params_);
        // Without a file on disk there is nothing to copy, so the export ends before a dialog
        // opens.
        if (current.isEmpty() || !QFileInfo::exists(current))
            return;
        QString last = lastPath();
        if (last.isEmpty())
            last = documentsFolder();
        // path() cuts off what follows the last slash: "/a/b/x.cube" gives "/a/b". The slash added
        // below lets the file name be appended directly.
        QString folder = QFileInfo(last).path();
        folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        const QString ext = QFileInfo(current).suffix();
        const QString dotExt = QLatin1Char('.') + ext;
        QString chosen = dialogs().save(this, trFilters("Export LUT"), folder + QFileInfo(current).fileName(),
                                        lutFilter(QLatin1Char('*') + dotExt));
        if (chosen.isEmpty())
            return;
        // The bytes are copied without conversion, so the file must keep its source's extension.
        // For a .cube source "look" becomes "look.cube", "look.CUBE" stays, and "look.3dl" becomes
        // "look.3dl.cube".
        if (!chosen.endsWith(dotExt, Qt::CaseInsensitive))
            chosen += dotExt;
        chosen.replace(QLatin1Char('\\'), QLatin1Char('/'));
        rememberPath(chosen);
        // The save dialog has asked before a file is replaced.
        if (!copyLutFile(current, chosen))
            QMessageBox::critical(this, messageTitle(), trFilters("Error copy the LUT file to:\n\"%1\"").arg(chosen),
                                  QMessageBox::Ok);
    });
}

void Adj_LUT3D_UI::OnBnDelete_clicked()
{
    if (params_.name.isEmpty() || params_.name.startsWith(QLatin1Char('.'))) {
        bnDelete_->setEnabled(false);
        return;
    }
    {
        // Removing the current row moves the selection to a neighbour. Blocking the signals and
        // setting the index to -1 below leaves the box with no choice instead of another LUT.
        const QSignalBlocker block(cbLUTs_);
        const int row = cbLUTs_->currentIndex();
        // Must be worked out before the row is removed, as the count changes with it.
        const bool wasLast = row == cbLUTs_->count() - 1;
        if (row >= 0)
            cbLUTs_->removeItem(row);
        const int last = cbLUTs_->count() - 1;
        // If the last user file is gone, the separator above it would end the list, so it goes
        // too. It is recognised by having neither data nor text: A, separator, x.cube becomes just
        // A.
        if (wasLast && last >= 0 && !cbLUTs_->itemData(last, Qt::UserRole).isValid() && cbLUTs_->itemText(last).isEmpty())
            cbLUTs_->removeItem(last);
        if (cbLUTs_->currentIndex() >= 0)
            cbLUTs_->setCurrentIndex(-1);
    }
    // Uses the name that the next line clears, so the file has to be removed first.
    LUTLibrary::instance().removeUserFile(params_.name);
    params_ = LutParams();
    updateButtons();
    emit DefferedUpdate();
}

void Adj_LUT3D_UI::On_btnNewLUT_clicked()
{
    runEditor(true);
}

void Adj_LUT3D_UI::On_btnEditLUT_clicked()
{
    if (params_.name.isEmpty()) {
        btnEditLUT_->setEnabled(false);
        return;
    }
    runEditor(false);
}

// Opens the LUT editor in a floating frame and waits for it. The editor gets the address of
// params_ and works on it directly, so the old name is saved first; it is the only way to notice a
// rename afterwards.
void Adj_LUT3D_UI::runEditor(bool isNew)
{
    const QString oldName = params_.name;
    bool accepted = false;
    keepPopupOpen([&] {
        auto* editor = new Adj_LUTedit_UI(isNew, nullptr);
        editor->setWindowFlags(editor->windowFlags() | Qt::FramelessWindowHint);
        editor->init(&params_, &preview_);
        // The panel's own window: the adjustment dialog admits input only to what it holds.
        auto* frame = new GUI::FloatingLUT(window());
        frame->addPanel(editor);
        frame->setTitle(editor->windowTitle());
        frame->setWindowTitle(editor->windowTitle());
        frame->setMoving(false);
        const QByteArray geometry = GUI::applicationSettingsGroup(QString()).value(kGeometry).toByteArray();
        // With no saved geometry, or one Qt cannot restore, the frame is centred by its size hint:
        // 400 by 600 on an available 1920 by 1040 goes to 760, 220.
        if (geometry.isEmpty() || !frame->restoreGeometry(geometry)) {
            const QScreen* screen = frame->screen() ? frame->screen() : QGuiApplication::primaryScreen();
            const QSize avail = screen ? screen->availableSize() : QSize(1280, 1024);
            const QSize hint = frame->sizeHint();
            frame->move(qRound((avail.width() - hint.width()) / 2.0), qRound((avail.height() - hint.height()) / 2.0));
        }
        frame->raise();
        frame->show();
        // Connected only while the editor runs, so that each step of editing shows on the layer.
        const auto link = connect(editor, &Adj_LUTedit_UI::DefferedUpdate, this, &Adj_LUT3D_UI::OnLutEditUpdated);
        // exec() runs its own event loop, so code in the panel can be called before this line
        // returns.
        accepted = editor->exec() == QDialog::Accepted;
        disconnect(link);
        // Saved before the frame is hidden and handed over for deletion, after cancelling as well
        // as after accepting.
        GUI::applicationSettingsGroup(QString()).setValue(kGeometry, frame->saveGeometry());
        frame->hide();
        editor->deleteLater();
        frame->deleteLater();
        if (accepted)
            emit DefferedUpdate();
    });
    if (!accepted)
        return;
    // The list needs rebuilding only if a name was added or changed. After an edit saved under
    // another name, "a.cube" as "b.cube", the old entry is removed; a new LUT leaves the previous
    // one in place.
    if (isNew || params_.name != oldName) {
        if (!isNew)
            LUTLibrary::instance().removeUserFile(oldName);
        fillList();
        selectCurrent();
    }
}

void Adj_LUT3D_UI::OnLutEditUpdated()
{
    (params_.trilinear ? radioTrilinear_ : radioTetrahedral_)->setChecked(true);
    // The editor's table is shown at once.
    OnLayerInvalidate();
}

void Adj_LUT3D_UI::OnLayerInvalidate()
{
    const auto* shown =
        qobject_cast<const Adjustment_LUT3D*>(editedAdjustment() ? editedAdjustment() : layerAdjustment());
    // The table is compared by pointer, since the editor may put another table under the same
    // name, which sameParams() would not notice. Equal values end here, before an edit of the
    // layer is begun.
    if (!shown || (sameParams(shown->params, params_) && shown->params.table == params_.table))
        return;
    auto* edited = qobject_cast<Adjustment_LUT3D*>(editAdjustment());
    if (!edited)
        return;
    edited->setParams(params_);
    reportChange();
}

void Adj_LUT3D_UI::accept(bool ok)
{
    acceptEdit(ok);
}

} // namespace Orvex::Document
