/*
 * Lets the user choose folders, a strokes file, an output format and a naming rule, and leaves
 * them in fields that prepareBatch reads. The constructor loads the fields from the "Batching"
 * settings, fills the widgets from them and connects the signals last. Typed text is copied back
 * only by the browse buttons and Start, while the format list and the recursion box update their
 * fields at once. The naming rule is one template string, which templateFor builds and modeOf
 * takes apart.
 */
#include "app/BatchUI.h"

#include "app/OrvexApplication.h"
#include "app/ProductTexts.h"
#include "app/StrokesFile.h"
#include "formats/batch/BatchThread.h"
#include "formats/framework/FileFormatBase.h"
#include "formats/framework/FileSaveOptionsBase.h"
#include "formats/manager/FileFormatManager.h"
#include "foundation/SettingsNumbers.h"
#include "gui/styles/StyleIcons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

namespace Orvex {

using namespace Document::FileFormat;

namespace {

QString trBatch(const char* text)
{
    return QCoreApplication::translate("BatchUIClass", text);
}

// Under another application class the group gets a null store; the destructor tests for that
// before it writes.
SettingsGroupRW batchSettings()
{
    auto* app = qobject_cast<OrvexApplication*>(QCoreApplication::instance());
    return app ? app->settingsGroup(QStringLiteral("Batching")) : SettingsGroupRW(nullptr, QString());
}

} // namespace

// The modes follow the entries of cbTrgName: 0 keeps the name, 1 adds a suffix, 2 numbers the
// files. With the text "trip" they give [N], [N]_trip and trip_[#]. Mode 1 without text falls
// through to [N], so modeOf later reads it as mode 0; mode 2 without text gives a bare [#].
QString PtmBatchUI::templateFor(int mode, const QString& text)
{
    if (mode == 1 && !text.isEmpty())
        return QStringLiteral("[N]_") + text;
    if (mode == 2)
        return text.isEmpty() ? QStringLiteral("[#]") : text + QStringLiteral("_[#]");
    return QStringLiteral("[N]");
}

// Reverses templateFor to fill the name widgets from the stored template. A string of no known
// shape, the empty one included, gives mode 0 and no text.
void PtmBatchUI::modeOf(const QString& t, int& mode, QString& text)
{
    text.clear();
    mode = 0;
    if (t == QLatin1String("[N]"))
        return;
    if (t.contains(QLatin1String("[#]"))) {
        mode = 2;
        // Cuts the four characters of "_[#]": "trip_[#]" has 8, so left(4) gives "trip". A bare
        // "[#]" has 3 and leaves the text empty.
        text = t.size() > 4 ? t.left(t.size() - 4) : QString();
        return;
    }
    if (t.startsWith(QLatin1String("[N]_"))) {
        mode = 1;
        text = QString(t).remove(QStringLiteral("[N]_"));
    }
}

PtmBatchUI::PtmBatchUI(QWidget* parent) : GUI::FileOptionsDialog(parent, 29)
{
    setObjectName(QStringLiteral("PtmBatchUIClass"));
    setWindowTitle(trBatch("Batch processing"));
    auto* grid = new QGridLayout(this);
    addTitleMargin(grid, 29);
    // Makes a widget of the member's own pointer type as a child of the dialog. Qt's default Tab
    // order follows creation, so the order of these calls is also the keyboard order.
    auto add = [this](auto*& w, const char* name) {
        using W = std::remove_pointer_t<std::remove_reference_t<decltype(w)>>;
        w = new W(this);
        w->setObjectName(QString::fromLatin1(name));
    };
    add(labelSource, "labelSource");
    add(editSource, "editSource");
    add(btnSource, "btnSource");
    add(labelTarget, "labelTarget");
    add(editTarget, "editTarget");
    add(btnTarget, "btnTarget");
    add(checkScan, "checkScan");
    add(labelPreset, "labelPreset");
    add(editMask, "editMask");
    add(btnMask, "btnMask");
    add(labelSaveAs, "labelSaveAs");
    add(comboSaveAs, "comboSaveAs");
    add(btSaveOption, "btSaveOption");
    add(labelFilename, "labelFilename");
    add(cbTrgName, "cbTrgName");
    add(editTrgName, "editTrgName");
    add(btnOk, "btnOk");
    add(btnCancel, "btnCancel");
    auto* line = new QFrame(this);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);

    grid->addWidget(labelSource, 0, 0);
    grid->addWidget(editSource, 0, 1);
    grid->addWidget(btnSource, 0, 2);
    grid->addWidget(labelTarget, 1, 0);
    grid->addWidget(editTarget, 1, 1);
    grid->addWidget(btnTarget, 1, 2);
    grid->addWidget(checkScan, 2, 1);
    grid->addWidget(labelPreset, 3, 0);
    grid->addWidget(editMask, 3, 1);
    grid->addWidget(btnMask, 3, 2);
    grid->addWidget(labelSaveAs, 4, 0);
    grid->addWidget(comboSaveAs, 4, 1);
    grid->addWidget(btSaveOption, 4, 2);
    grid->addWidget(labelFilename, 5, 0);
    grid->addWidget(cbTrgName, 5, 1);
    grid->addWidget(editTrgName, 6, 1);
    grid->addWidget(line, 7, 0, 1, 3);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    grid->addLayout(buttons, 8, 0, 1, 3);

    labelSource->setText(trBatch("Source Folder"));
    labelTarget->setText(trBatch("Target Folder"));
    btnSource->setText(QStringLiteral("..."));
    btnTarget->setText(QStringLiteral("..."));
    btnMask->setText(QStringLiteral("..."));
    checkScan->setText(trBatch("Recursive scanning of folders"));
    labelPreset->setText(QCoreApplication::translate("PtmBatchUIClass", "Selection"));
    labelSaveAs->setText(trBatch("Save As"));
    labelFilename->setText(trBatch("Target Filename"));
    btnOk->setText(trBatch("Start"));
    btnOk->setDefault(true);
    btnCancel->setText(trBatch("Cancel"));
    btSaveOption->setIcon(Style::styleIcon(QStringLiteral("std/settings")));
    // a tool button asks for the button-icon size, which no interface scale enlarges: the gear
    // stayed at its 100 % size beside the scaled fields
    const int gear = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, btSaveOption);
    btSaveOption->setIconSize(QSize(gear, gear));
    btSaveOption->setStatusTip(trBatch("SaveAsOptions_HINT"));

    cbTrgName->clear();
    // The index of an entry is the mode number in templateFor and modeOf, so reordering the
    // entries means changing both.
    cbTrgName->addItems({trBatch("Original filename"), trBatch("Add suffix"), trBatch("New name (with numbering)")});
    comboSaveAs->clear();
    comboSaveAs->addItem(trBatch("Original Format"), 0);
    {
        FileFormatManager manager;
        // The key is kept as item data because formats that cannot be saved are left out: if only
        // key 2 is missing, key 3 sits at index 2. Look up the data; the index is not the key.
        for (int key = 1; key <= 7; ++key) {
            const QString suffix = BatchThread::formatSuffix(key);
            if (manager.CanHandle(suffix, FileFormatManager::ModeSave))
                comboSaveAs->addItem(suffix.toLower(), key);
        }
    }

    const SettingsGroupRW settings = batchSettings();
    sourceDir = settings.value(QStringLiteral("batchSourceDir"), sourceDir).toString();
    targetDir = settings.value(QStringLiteral("batchTargetDir"), targetDir).toString();
    targetName = settings.value(QStringLiteral("batchTargetName"), targetName).toString();
    recursive = settings.value(QStringLiteral("batchSubdirScan"), recursive).toBool();
    saveFormat = storedInt(settings.value(QStringLiteral("batchSaveMode"), saveFormat), saveFormat);
    maskFile = settings.value(QStringLiteral("batchMaskFile"), maskFile).toString();

    // A stored format that is not in the list gives -1; the dialog then falls back to the first
    // entry, Original Format, whose data is 0.
    const int formatIndex = comboSaveAs->findData(saveFormat);
    if (formatIndex < 0)
        saveFormat = comboSaveAs->itemData(0).toInt();
    comboSaveAs->setCurrentIndex(formatIndex < 0 ? 0 : formatIndex);
    btSaveOption->setEnabled(saveFormat != 0);
    editSource->setText(sourceDir);
    editTarget->setText(targetDir);
    editMask->setText(maskFile);
    checkScan->setChecked(recursive);
    int mode = 0;
    QString text;
    modeOf(targetName, mode, text);
    cbTrgName->setCurrentIndex(mode);
    editTrgName->setText(text);
    editTrgName->setVisible(mode != 0);

    // Connected only after the widgets are filled: adding the first format or setting an index can
    // emit currentIndexChanged, and the slot would overwrite saveFormat before its stored value is
    // read.
    connect(btnSource, &QPushButton::clicked, this, &PtmBatchUI::on_btnSource_clicked);
    connect(btnTarget, &QPushButton::clicked, this, &PtmBatchUI::on_btnTarget_clicked);
    connect(btnMask, &QPushButton::clicked, this, &PtmBatchUI::on_btnMask_clicked);
    connect(checkScan, &QCheckBox::clicked, this, &PtmBatchUI::on_checkScan_clicked);
    connect(comboSaveAs, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &PtmBatchUI::on_comboSaveAs_currentIndexChanged);
    connect(btSaveOption, &QToolButton::clicked, this, &PtmBatchUI::on_btSaveOption_clicked);
    connect(btnOk, &QPushButton::clicked, this, &PtmBatchUI::on_btnOk_clicked);
    connect(btnCancel, &QPushButton::clicked, this, &PtmBatchUI::on_btnCancel_clicked);
    connect(cbTrgName, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &PtmBatchUI::on_cbTrgName_currentIndexChanged);
}

// Runs after Cancel too. The child widgets still exist here, since the base destructors delete
// them later, so editMask can be read. The folders and the name template come from the fields, so
// text merely typed there and then cancelled is not stored.
PtmBatchUI::~PtmBatchUI()
{
    SettingsGroupRW settings = batchSettings();
    if (!settings.store())
        return;
    settings.setValue(QStringLiteral("batchSourceDir"), sourceDir);
    settings.setValue(QStringLiteral("batchTargetDir"), targetDir);
    settings.setValue(QStringLiteral("batchTargetName"), targetName);
    settings.setValue(QStringLiteral("batchSubdirScan"), recursive);
    settings.setValue(QStringLiteral("batchSaveMode"), saveFormat);
    settings.setValue(QStringLiteral("batchMaskFile"), editMask->text());
}

// The typed path becomes the picker's start folder and stays in the field when the picker is
// cancelled, which returns an empty string.
void PtmBatchUI::on_btnSource_clicked()
{
    sourceDir = editSource->text();
    const QString chosen = QFileDialog::getExistingDirectory(this, labelSource->text(), sourceDir,
                                                             QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    if (chosen.isEmpty())
        return;
    sourceDir = chosen;
    editSource->setText(chosen);
    // An empty target follows the source; a path already entered is left alone.
    if (editTarget->text().isEmpty()) {
        targetDir = chosen;
        editTarget->setText(chosen);
    }
}

void PtmBatchUI::on_btnTarget_clicked()
{
    targetDir = editTarget->text();
    const QString chosen = QFileDialog::getExistingDirectory(this, labelTarget->text(), targetDir,
                                                             QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    if (chosen.isEmpty())
        return;
    targetDir = chosen;
    editTarget->setText(chosen);
}

void PtmBatchUI::on_btnMask_clicked()
{
    maskFile = editMask->text();
    const QString chosen =
        QFileDialog::getOpenFileName(this, QCoreApplication::translate("Pentimore", "Import Strokes"), maskFile,
                                     strokesFileFilter());
    if (chosen.isEmpty())
        return;
    maskFile = chosen;
    editMask->setText(chosen);
}

// setChecked does not emit clicked, so loading the settings does not pass through here.
void PtmBatchUI::on_checkScan_clicked(bool checked)
{
    recursive = checked;
}

// Without a current entry (index -1) itemData is invalid and toInt gives 0, the same as Original
// Format, so the options button is disabled.
void PtmBatchUI::on_comboSaveAs_currentIndexChanged(int index)
{
    saveFormat = comboSaveAs->itemData(index).toInt();
    btSaveOption->setEnabled(saveFormat != 0);
}

void PtmBatchUI::on_cbTrgName_currentIndexChanged(int index)
{
    editTrgName->setVisible(index == 1 || index == 2);
}

// Goes from the chosen key to its suffix, the format and that format's own options page. If one of
// these is missing, or the page has no child widgets, it returns without opening a dialog.
void PtmBatchUI::on_btSaveOption_clicked()
{
    const QString suffix = BatchThread::formatSuffix(saveFormat);
    if (suffix.isEmpty())
        return;
    FileFormatManager manager;
    FileFormatBase* format = manager.FindFormat(suffix, FileFormatManager::ModeSave, 0, false);
    if (!format)
        return;
    SaveOptionsPtr options =
        format->CreateSaveOptionsPage(2, -1, ISize(1, 1), 0, 0, QStringLiteral("Batching/FileOptions"));
    QWidget* page = options ? options->page.data() : nullptr;
    if (!page || page->findChildren<QWidget*>().isEmpty())
        return;
    GUI::FileOptionsDialog dialog(this, GUI::FileOptionsDialog::StandardFlags);
    dialog.setWindowTitle(ProductName());
    auto* grid = new QGridLayout(&dialog);
    grid->setContentsMargins(0, 0, 0, 5);
    grid->setSpacing(5);
    GUI::FileOptionsDialog::addTitleMargin(grid, GUI::FileOptionsDialog::StandardFlags);
    grid->addWidget(page, 0, 0);
    auto* separator = new QFrame(&dialog);
    separator->setFixedHeight(20);
    grid->addWidget(separator, 1, 0);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    grid->addWidget(box, 2, 0);
    // Both buttons keep what the page stored.
    connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::accept);
    dialog.exec();
    // Unparented, the page goes with the options.
    QPointer<QWidget> held(page);
    // The page leaves the dialog first, then the options are released. If that deletes the page,
    // the QPointer turns null and the last delete does nothing; otherwise the delete frees it.
    page->setParent(nullptr);
    options = SaveOptionsPtr();
    delete held.data();
}

// The first check that fails warns and leaves the dialog open. The fields are set before the
// checks, so the destructor stores the folders even when they were refused.
void PtmBatchUI::on_btnOk_clicked()
{
    sourceDir = editSource->text();
    targetDir = editTarget->text();
    maskFile = editMask->text();
    auto warn = [this](const QString& text) { QMessageBox::warning(this, trBatch("Warning"), text, QMessageBox::Ok); };
    if (sourceDir.isEmpty() || !QFileInfo(sourceDir).isDir()) {
        warn(trBatch("Invalid source folder name"));
        return;
    }
    // mkpath creates the target here, with any missing parents, so the folder stays even if the
    // mask check below fails.
    if (targetDir.isEmpty() || (!QFileInfo(targetDir).isDir() && !QDir().mkpath(targetDir))) {
        warn(trBatch("Invalid target folder name"));
        return;
    }
    // Only existence is tested; a file that cannot be read as strokes is reported later by
    // prepareBatch.
    if (maskFile.isEmpty() || !QFileInfo::exists(maskFile)) {
        warn(QCoreApplication::translate("Pentimore", "Invalid mask file name"));
        return;
    }
    // Set only when all checks have passed, and before accept() ends the dialog: index 2 with the
    // text "trip" stores "trip_[#]".
    targetName = templateFor(cbTrgName->currentIndex(), editTrgName->text());
    accept();
}

void PtmBatchUI::on_btnCancel_clicked()
{
    reject();
}

} // namespace Orvex
