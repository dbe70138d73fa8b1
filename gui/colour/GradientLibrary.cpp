/*
 * Keeps named gradients in step in three places: the rows of a list widget, the map items_ and a
 * stored settings group. A row carries only its id, and painting, selecting and editing look the
 * gradient up in items_ by that id. Adding, deleting and renaming first call catchUp, which
 * reloads if the stored stamp differs from loadedStamp_, then change the entry and save under a
 * new stamp. Adding and deleting also notify the shared Signaller, on which the libraries run
 * loadState. A reload rebuilds the rows from the presets and then the stored entries, so an item
 * pointer must not be kept across one.
 */
#include "gui/colour/GradientLibrary.h"

#include "gui/colour/GradientEdit.h"
#include "gui/colour/GradientLibraryFile.h"
#include "gui/docks/OrvexMessageBox.h"
#include "gui/styles/StyleIcons.h"
#include "gui/styles/UiScale.h"
#include "gui/widgets/ApplicationServices.h"
#include "gui/widgets/SignalsBlocker.h"

#include "foundation/AtomicFileWriter.h"
#include "foundation/Locations.h"
#include "foundation/SettingsGroup.h"
#include "foundation/SettingsNumbers.h"
#include "foundation/XmlText.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Orvex::GUI {

using DataStorage::ColorExchange;
using DataStorage::GradientData;
using DataStorage::GradientStop;

namespace {
// Passed to AddItem it asks for an unused id; in catchUp and Update it stands for "no row is
// current".
constexpr int kNextFree = -1001;
// Created by the first library and deleted by the last, so it is null while no library exists, and
// signaller() then returns null.
Signaller* g_signaller = nullptr;
int g_libraries = 0;

// The context is part of Qt's lookup key: a text moved from trg to trl, or back, no longer finds
// its translation.
QString trg(const char* text) { return QCoreApplication::translate("Gradient", text); }
QString trl(const char* text) { return QCoreApplication::translate("GradientLibrary", text); }

SettingsGroupRW gradientGroup() { return applicationSettingsGroup(QStringLiteral("Gradient")); }

void showCritical(QWidget* parent, const QString& text)
{
    OrvexMessageBox::critical(parent, trl("Gradients Library"), text, QDialogButtonBox::Ok);
}
} // namespace

Signaller::~Signaller() = default;

GradientsDelegate::GradientsDelegate(GradientLibrary* library) : QAbstractItemDelegate(library), library_(library) {}
GradientsDelegate::~GradientsDelegate() = default;

void GradientsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    const bool enabled = option.state & QStyle::State_Enabled;
    const QPalette::ColorGroup group = enabled ? QPalette::Active : QPalette::Disabled;
    const QPalette::ColorRole role = (option.state & QStyle::State_Selected) ? QPalette::Highlight : QPalette::Base;
    painter->fillRect(option.rect, option.palette.brush(group, role));
    // Only the id comes from the row. An id that items_ does not hold draws the owner's current
    // gradient, because gradientById falls back to it.
    const GradientData g = library_->gradientById(index.data(Qt::UserRole).toInt());
    const int m = qRound(2 * Style::uiScale());
    // The margin leaves the highlight visible around the strip. At scale 1 a row 100 wide starting
    // at 0 gives a strip from 2 to 97, as QRect::right() is the last pixel inside.
    const QRect r = option.rect.adjusted(m, m, -m, -m);
    drawGradientStrip(painter, library_, g, r.left(), r.top(), r.right(), r.bottom(), enabled);
    painter->restore();
}

QSize GradientsDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    // A hint set on the item wins. AddItem sets none, so its rows take the default below, for
    // example 150 by 30 at scale 1.5.
    const QVariant hint = index.data(Qt::SizeHintRole);
    if (hint.isValid())
        return hint.toSize();
    return QSize(qRound(100 * Style::uiScale()), qRound(20 * Style::uiScale()));
}

Signaller* GradientLibrary::signaller() { return g_signaller; }

// Builds the widgets but loads nothing: the list stays empty until the first loadState, which
// Update, ReloadLib or catchUp can bring about.
GradientLibrary::GradientLibrary(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("GradientLibrary"));
    resize(642, 428);
    auto* vertical = new QVBoxLayout(this);
    vertical->setSpacing(2);
    vertical->setContentsMargins(0, 2, 0, 2);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("gradientList"));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    nameEdit_ = new QLineEdit(this);
    nameEdit_->setObjectName(QStringLiteral("nameEdit"));
    vertical->addWidget(list_);
    vertical->addWidget(nameEdit_);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(5);
    btnNew_ = new QToolButton(this);
    btnDelete_ = new QToolButton(this);
    btnImport_ = new QToolButton(this);
    btnExport_ = new QToolButton(this);
    buttons->addWidget(btnNew_);
    buttons->addWidget(btnDelete_);
    buttons->addItem(new QSpacerItem(0, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    buttons->addWidget(btnImport_);
    buttons->addWidget(btnExport_);
    vertical->addLayout(buttons);
    // A click is what emits GradientSelected. Rows made current from code do not pass through
    // here, so setGradient cannot echo back to the owner as a new choice.
    connect(list_, &QListWidget::itemClicked, this, &GradientLibrary::OnItemChanged);
    connect(btnNew_, &QToolButton::clicked, this, &GradientLibrary::OnNewClicked);
    connect(btnDelete_, &QToolButton::clicked, this, &GradientLibrary::OnDeleteClicked);
    connect(btnImport_, &QToolButton::clicked, this, &GradientLibrary::OnImportClicked);
    connect(btnExport_, &QToolButton::clicked, this, &GradientLibrary::OnExportClicked);
    connect(nameEdit_, &QLineEdit::textChanged, this, &GradientLibrary::OnEditFinished);
    connect(nameEdit_, &QLineEdit::returnPressed, this, &GradientLibrary::OnNameChanged);
    Style::setButtonShape(list_->verticalScrollBar(), "ScrollMini");
    delegate_ = new GradientsDelegate(this);
    list_->setItemDelegate(delegate_);
    // Throughout the class currentName_ is set before the edit's text, so that OnEditFinished,
    // which runs on every text change, finds them equal and does nothing.
    currentName_ = trg("New Gradient");
    nameEdit_->setText(currentName_);
    Style::setShapeAndIcon(btnNew_, "components/add", "None");
    Style::setShapeAndIcon(btnDelete_, "components/delete", "None");
    Style::setShapeAndIcon(btnImport_, "components/load", "None");
    Style::setShapeAndIcon(btnExport_, "components/save", "None");
    connectLanguageChanged(this, SLOT(Retranslate()));
    // Called once directly because the tooltips and the title are set nowhere else, and the
    // connection above only serves later language changes.
    Retranslate();
    if (!g_signaller)
        g_signaller = new Signaller();
    // Paired with the decrement in the destructor; the count decides when the shared signaller
    // goes.
    ++g_libraries;
    connect(g_signaller, &Signaller::notify, this, &GradientLibrary::ReloadLib);
    UpdateDeleteButton();
}

GradientLibrary::~GradientLibrary()
{
    if (--g_libraries == 0) {
        delete g_signaller;
        g_signaller = nullptr;
    }
}

void GradientLibrary::Retranslate()
{
    btnNew_->setToolTip(trl("New Gradient"));
    btnDelete_->setToolTip(trl("Delete Gradient"));
    btnImport_->setToolTip(trl("Import Library"));
    btnExport_->setToolTip(trl("Export Library"));
    setWindowTitle(trl("Form"));
}

// Adds a row and its entry under the same id. The id is either given or, for kNextFree, taken from
// takeFreeId. An empty name is replaced by currentName_, numbered if the current row already has
// that name. It neither saves nor tells anyone; the callers do that after their last change.
void GradientLibrary::AddItem(const GradientData& gradient, const QString& name, bool select, int id)
{
    auto* row = new QListWidgetItem(list_);
    QString currentRowName;
    if (QListWidgetItem* current = list_->currentItem())
        currentRowName = items_.value(current->data(Qt::UserRole).toInt()).name;
    if (id == kNextFree)
        id = takeFreeId();
    else if (id >= 0 && nextId_ <= id)
        nextId_ = nextIdAfter(id);
    row->setData(Qt::UserRole, id);
    QString chosen = name;
    if (chosen.isEmpty()) {
        chosen = currentName_;
        // Only the current row's name is compared, so an equal name elsewhere in the list is kept
        // as it is. "Red" becomes "Red (1)", and "Red (1)" becomes "Red (2)", with only the digits
        // replaced.
        if (currentName_ == currentRowName) {
            static const QRegularExpression numbered(QStringLiteral("\\((\\d+)\\)$"));
            const QRegularExpressionMatch m = numbered.match(chosen);
            if (!m.hasMatch())
                chosen += QStringLiteral(" (1)");
            else
                chosen.replace(m.capturedStart(1), m.capturedLength(1), QString::number(m.captured(1).toInt() + 1));
        }
    }
    row->setData(Qt::ToolTipRole, chosen);
    // The entry must go in under the id the row carries, since the delegate and the slots reach
    // the gradient through it.
    items_.insert(id, Entry{id, chosen, gradient});
    if (select) {
        list_->setCurrentItem(row);
        currentName_ = chosen;
        nameEdit_->setText(chosen);
        UpdateDeleteButton();
    }
}

// Normally nextId_ is free and is handed out. At INT_MAX nextIdAfter cannot move on, so once that
// id is taken each further call searches for a gap.
int GradientLibrary::takeFreeId()
{
    if (!items_.contains(nextId_)) {
        const int id = nextId_;
        nextId_ = nextIdAfter(id);
        return id;
    }
    // a file's ids have reached the top of the range: the lowest unused id serves
    int id = 0;
    // The keys are sorted, so the walk from 0 stops at the first gap: with 0, 1, 3 and INT_MAX in
    // use it returns 2. lowerBound(0) skips the negative ids.
    for (auto it = items_.lowerBound(0); it != items_.end() && it.key() == id; ++it)
        ++id;
    return id;
}

// Must run after each change of the current row or of items_. Built-in gradients have negative ids
// and cannot be deleted.
void GradientLibrary::UpdateDeleteButton()
{
    QListWidgetItem* current = list_->currentItem();
    btnDelete_->setEnabled(!items_.isEmpty() && current && current->data(Qt::UserRole).toInt() >= 0);
}

// Drops rows, entries and the id counter together; one left behind would refer to ids the others
// no longer know. The current row is lost as well, while currentName_ and currentGradient_ stay.
void GradientLibrary::clearAll()
{
    {
        SignalsBlocker block(list_);
        list_->clear();
    }
    items_.clear();
    nextId_ = 0;
}

void GradientLibrary::LoadPresets()
{
    LoadFile(Locations::locate(Locations::OrvexPresets, QStringLiteral("gradient.presets")), true);
}

// Rebuilds the list only when the stored stamp differs from the last one loaded or written here.
// The current row is not restored, so callers that need it keep its id and select it again.
bool GradientLibrary::loadState(const SettingsGroupRO& parent)
{
    const SettingsGroupRO group(parent, QStringLiteral("GradientLibrary"));
    const qint64 stamp = storedInt64(group.value(QStringLiteral("Timestamp"), 0), 0);
    // An unset loadedStamp_ equals no number, not even the 0 read when nothing is stored, so the
    // first call goes on and brings in the presets.
    if (loadedStamp_ == stamp)
        return false;
    loadedStamp_ = stamp;
    clearAll();
    // The presets are stored nowhere in the group, so each rebuild reads them again from their
    // file.
    LoadPresets();
    static const QRegularExpression itemName(QStringLiteral("Item_(\\d+)$"));
    for (const QString& child : group.childGroups()) {
        const QRegularExpressionMatch m = itemName.match(child);
        bool isId = false;
        // Leading zeros do not matter: "Item_00012" gives 12.
        const int id = m.hasMatch() ? m.captured(1).toInt(&isId) : 0;
        // digits beyond int would read as 0 and take the place of the entry stored under it
        if (!isId)
            continue;
        const SettingsGroupRO item(group, child);
        GradientData g;
        g.readSettings(item);
        AddItem(g, item.value(QStringLiteral("Name"), QString()).toString(), false, id);
    }
    return true;
}

// A rename or an import in another library tells no one, so the stored library may have moved on
// under this one: an edit starts from what is stored, or its save would drop those changes. The
// row and the name being typed stay.
void GradientLibrary::catchUp()
{
    QListWidgetItem* current = list_->currentItem();
    // The id is kept instead of the pointer, since a reload destroys the rows.
    const int id = current ? current->data(Qt::UserRole).toInt() : kNextFree;
    const QString typed = currentName_;
    if (!loadState(gradientGroup()))
        return;
    // This also sets currentName_ to the stored name, which is why the typed one is put back after
    // it. If the entry is gone, no row becomes current.
    if (id != kNextFree)
        OnGradientSelected(id);
    currentName_ = typed;
    nameEdit_->setText(typed);
    UpdateDeleteButton();
}

// Writes the whole user library anew from items_, so entries missing there disappear from the
// settings. Anything stored by another library and not yet loaded would go too, hence catchUp
// before an edit.
void GradientLibrary::saveState(const SettingsGroupRW& parent)
{
    SettingsGroupRW group(parent, QStringLiteral("GradientLibrary"));
    // Every save writes a stamp past the stored one: two saves within a second would write the
    // same, the other libraries would take the second for the one they loaded and keep a list
    // without its gradient, and their next save would drop it.
    const qint64 stored = storedInt64(group.value(QStringLiteral("Timestamp"), 0), 0);
    const qint64 now = QDateTime::currentDateTime().toSecsSinceEpoch();
    // Comes after the old stamp is read and before the new content is written; either order
    // reversed would lose one of them.
    group.remove(QString());
    // With 100 stored, a clock at 250 gives 250 and a clock at 100 or 90 gives 101. The largest
    // value cannot be raised without overflow, so the clock is taken there. Remembering the stamp
    // makes this library's own next loadState return early.
    loadedStamp_ = stored < now ? now : (stored < std::numeric_limits<qint64>::max() ? stored + 1 : now);
    group.setValue(QStringLiteral("Timestamp"), *loadedStamp_);
    for (const Entry& e : items_) {
        // Built-in entries come from the presets file on each load; stored, they would be a second
        // source for the same gradients.
        if (e.id < 0)
            continue;
        // Id 7 becomes "Item_00007". Five digits is a minimum width: a longer id is written in
        // full, and loadState accepts any number of digits.
        SettingsGroupRW item(group, QStringLiteral("Item_%1").arg(e.id, 5, 10, QLatin1Char('0')));
        item.setValue(QStringLiteral("Name"), e.name);
        e.gradient.writeSettings(item);
    }
}

void GradientLibrary::saveState() { saveState(gradientGroup()); }

// Adds the file's gradients to those already listed, without clearing or saving. For the built-in
// file an unreadable path is passed over silently and the list simply has no presets.
void GradientLibrary::LoadFile(const QString& path, bool builtIn)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        if (!builtIn)
            showCritical(this, trg("Cannot read file %1:\n%2.").arg(path, file.errorString()));
        return;
    }
    const GradientLibraryRead read = readGradientLibrary(file);
    int id = 0;
    for (const Entry& e : read.entries) {
        // Built-in ids move down by 1000, so file id 5 becomes -995; an id that the shift would
        // take out of range is skipped.
        if (libraryId(e.id, builtIn, id))
            AddItem(e.gradient, e.name, false, id);
    }
}

bool GradientLibrary::ImportFile(const QString& given)
{
    // The extension is matched in any case: "a.GRADLIB" stays, while "a.xml" becomes
    // "a.xml.gradlib".
    QString path = given;
    if (!path.endsWith(QLatin1String(".gradlib"), Qt::CaseInsensitive))
        path += QStringLiteral(".gradlib");
    // A pipe would block the window in its open until a writer came: only files are read.
    if (const QFileInfo info(path); info.exists() && !info.isFile()) {
        showCritical(this, trg("Cannot read file %1:\n%2.").arg(path, trg("not a regular file")));
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        showCritical(this, trg("Cannot read file %1:\n%2.").arg(path, file.errorString()));
        return false;
    }
    // The file is read completely before anything is cleared, so that the failure path below still
    // has the old library to keep.
    const GradientLibraryRead read = readGradientLibrary(file);
    if (!read.error.isEmpty()) {
        // a damaged file changes nothing: the user's gradients stay
        showCritical(this, trg("Cannot read file %1:\n%2.").arg(path, read.error));
        return false;
    }
    clearAll();
    // Set before the entries are added, because AddItem gives currentName_ to an entry without a
    // name.
    currentName_ = trg("New Gradient");
    nameEdit_->setText(currentName_);
    UpdateDeleteButton();
    // The presets must be in items_ before addImported runs, as it compares the file's negative
    // ids with them.
    LoadPresets();
    addImported(read.entries);
    gradientGroup().setValue(QStringLiteral("lastGradientsLibraryFile"), path);
    saveState();
    emit LibraryChanged();
    return true;
}

// A file's own ids first, so that a gradient given a new id cannot take one a later entry
// brings; of entries sharing an id (a hand-made file, or digits beyond int read as 0) the first
// keeps it, the others take new ones, or the later would replace the earlier and leave its row.
// Negative ids are the built-in gradients of the library that exported the file: one equal to
// ours is already in the list; any other becomes a user gradient, which is stored (negative ids
// never are) and can be deleted.
void GradientLibrary::addImported(const QList<Entry>& entries)
{
    // The pointers refer into the caller's list, which stays unchanged during the call.
    QList<const Entry*> later;
    for (const Entry& e : entries) {
        if (e.id >= 0 && !items_.contains(e.id))
            AddItem(e.gradient, e.name, false, e.id);
        else
            later.append(&e);
    }
    // For file ids 3, 3 and 0 the first pass keeps 3 and 0 and leaves nextId_ at 4, so the second
    // 3 is added as 4.
    for (const Entry* e : later) {
        const auto builtIn = items_.constFind(e->id);
        // Id, name and gradient must all agree: a preset that differs in any of them is kept as a
        // user gradient instead of being lost.
        const bool ours = e->id < 0 && builtIn != items_.constEnd() && builtIn->name == e->name &&
                          sameGradient(builtIn->gradient, e->gradient);
        if (!ours)
            AddItem(e->gradient, e->name, false, kNextFree);
    }
}

// Builds the document in memory first, so the target is opened only once the content is complete.
// Built-in entries are written too, with their shifted negative ids, which addImported later
// recognises.
QString GradientLibrary::WriteFile(const QString& path) const
{
    QByteArray data;
    {
        QXmlStreamWriter xml(&data);
        xml.setAutoFormatting(true);
        xml.setAutoFormattingIndent(4);
        xml.writeStartDocument();
        xml.writeStartElement(QStringLiteral("GradientLibrary"));
        for (const Entry& e : items_) {
            xml.writeStartElement(QStringLiteral("Gradient"));
            // a name XML cannot carry would make the whole file unreadable
            xml.writeAttribute(QStringLiteral("Name"), xmlText(e.name));
            xml.writeAttribute(QStringLiteral("Id"), QString::number(e.id));
            xml.writeAttribute(QStringLiteral("Smooth"), QString::number(e.gradient.smooth));
            for (const GradientStop& s : e.gradient.stops) {
                xml.writeEmptyElement(QStringLiteral("Point"));
                // Six significant digits: a position of one third is written as 0.333333.
                xml.writeAttribute(QStringLiteral("Position"), QString::number(double(s.position), 'g', 6));
                xml.writeAttribute(QStringLiteral("ColorEnabled"), s.colorEnabled ? QStringLiteral("1") : QStringLiteral("0"));
                xml.writeAttribute(QStringLiteral("OpacityEnabled"), s.opacityEnabled ? QStringLiteral("1") : QStringLiteral("0"));
                xml.writeAttribute(QStringLiteral("Opacity"), QString::number(s.opacity));
                // The colour goes out as three numbers without alpha, for example "255;0;0";
                // opacity has its own attribute.
                const QColor c = s.color.toQColor();
                xml.writeAttribute(QStringLiteral("Color"), QStringLiteral("%1;%2;%3").arg(c.red()).arg(c.green()).arg(c.blue()));
            }
            xml.writeEndElement();
        }
        xml.writeEndElement();
        xml.writeEndDocument();
    }
    while (data.endsWith('\n'))
        data.chop(1);
    AtomicFileWriter writer(path);
    QFile* file = writer.prepare() ? writer.file() : nullptr;
    if (!file)
        return writer.errorString();
    // A failed write returns -1 and a short one a smaller count; both differ from the size and end
    // the export before the commit.
    if (file->write(data) != data.size())
        return file->errorString();
    if (!writer.commit())
        return writer.errorString();
    return QString();
}

void GradientLibrary::OnExportClicked()
{
    SettingsGroupRW group = gradientGroup();
    const QString last = group.value(QStringLiteral("lastGradientsLibraryFile"), QString()).toString();
    QFileDialog dialog(this, trg("Export Gradients Library"), last,
                       trg("Gradients Library Files") + QStringLiteral(" (*.gradlib)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without the extension gets it, as the import expects (and the dialog asks
    // before replacing the file of that full name).
    dialog.setDefaultSuffix(QStringLiteral("gradlib"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().constFirst();
    if (path.isEmpty())
        return;
    // Remembered before writing, so the next dialog starts from this path even if the write fails.
    group.setValue(QStringLiteral("lastGradientsLibraryFile"), path);
    const QString error = WriteFile(path);
    if (!error.isEmpty())
        showCritical(this, trg("Cannot write file %1:\n%2.").arg(path, error));
}

void GradientLibrary::OnImportClicked()
{
    const QString last = gradientGroup().value(QStringLiteral("lastGradientsLibraryFile"), QString()).toString();
    const QString path = QFileDialog::getOpenFileName(this, trg("Import Gradients Library"), last,
                                                      trg("Gradients Library Files") + QStringLiteral(" (*.gradlib)"));
    if (!path.isEmpty())
        ImportFile(path);
}

// Stores the owner's current gradient as a user entry. The empty name makes AddItem use the typed
// name: with "Red" selected and left unchanged, the new entry is "Red (1)".
void GradientLibrary::OnNewClicked()
{
    catchUp();
    AddItem(currentGradient_, QString(), true, kNextFree);
    saveState();
    emit LibraryChanged();
    // Sent after the save, since the receivers read the settings. This library receives it too,
    // but its stamp already matches and it does not reload.
    if (g_signaller)
        emit g_signaller->notify();
}

void GradientLibrary::OnDeleteClicked()
{
    catchUp();
    // Fetched only after catchUp, which may have replaced the rows.
    QListWidgetItem* current = list_->currentItem();
    if (!current)
        return;
    const int id = current->data(Qt::UserRole).toInt();
    if (!items_.contains(id))
        return;
    const int answer = OrvexMessageBox::question(this, trg("Warning"), trg("Do you want to delete %1?").arg(items_[id].name),
                                                 QDialogButtonBox::Yes | QDialogButtonBox::No);
    if (answer == int(QDialogButtonBox::No))
        return;
    items_.remove(id);
    // Deleting a QListWidgetItem also takes it out of its list; the button is updated afterwards
    // because the current row has changed.
    delete current;
    UpdateDeleteButton();
    saveState();
    emit LibraryChanged();
    if (g_signaller)
        emit g_signaller->notify();
}

// Runs on Return in the name edit. A user entry is renamed in place and keeps its id and gradient.
// With no current row nothing is stored and the edit just loses focus.
void GradientLibrary::OnNameChanged()
{
    catchUp();
    if (QListWidgetItem* current = list_->currentItem()) {
        const int id = current->data(Qt::UserRole).toInt();
        if (id < 0) {
            // A built-in entry cannot be renamed, so the current gradient is added as a user entry
            // under the typed name and becomes the current row.
            AddItem(currentGradient_, currentName_, true, kNextFree);
        } else if (items_.contains(id)) {
            items_[id].name = currentName_;
            current->setData(Qt::ToolTipRole, currentName_);
        }
        UpdateDeleteButton();
        saveState();
        emit LibraryChanged();
    }
    nameEdit_->clearFocus();
}

void GradientLibrary::OnEditFinished()
{
    if (nameEdit_->text() != currentName_) {
        currentName_ = nameEdit_->text();
        UpdateDeleteButton();
    }
}

void GradientLibrary::OnItemChanged(QListWidgetItem* item)
{
    if (item) {
        const int id = item->data(Qt::UserRole).toInt();
        currentName_ = items_.value(id).name;
        // Set before the signal, so a slot that calls back into this library finds the clicked
        // gradient already current.
        currentGradient_ = items_.value(id).gradient;
        emit GradientSelected(id);
    } else {
        currentName_ = trg("New Gradient");
    }
    nameEdit_->setText(currentName_);
    UpdateDeleteButton();
}

// Makes the row with this id current and shows its name, without emitting GradientSelected or
// touching currentGradient_. An unknown id changes nothing.
void GradientLibrary::OnGradientSelected(int id)
{
    for (int i = 0; i < list_->count(); ++i) {
        QListWidgetItem* row = list_->item(i);
        if (row->data(Qt::UserRole).toInt() != id)
            continue;
        withSignalsBlocked(list_, [&] { list_->setCurrentItem(row); });
        currentName_ = items_.value(id).name;
        nameEdit_->setText(currentName_);
        UpdateDeleteButton();
        return;
    }
}

bool GradientLibrary::sameGradient(const GradientData& a, const GradientData& b)
{
    return a.smooth == b.smooth && GradientData::sameStops(a.stops, b.stops);
}

void GradientLibrary::setGradient(const GradientData& gradient)
{
    currentGradient_ = gradient;
    bool found = false;
    // The map runs in ascending id order, so a built-in gradient is chosen before an equal user
    // gradient.
    for (const Entry& e : items_) {
        if (sameGradient(e.gradient, gradient)) {
            OnGradientSelected(e.id);
            found = true;
            break;
        }
    }
    if (!found) {
        currentName_ = trg("New Gradient");
        // Clears the current row as well as the selection. AddItem then has no row name to compare
        // with, so the next new entry is called "New Gradient" without a number.
        withSignalsBlocked(list_->selectionModel(), [&] { list_->selectionModel()->clear(); });
    }
    nameEdit_->setText(currentName_);
    UpdateDeleteButton();
}

GradientData GradientLibrary::gradientById(int id) const
{
    return items_.contains(id) ? items_[id].gradient : currentGradient_;
}

// Brings the library up to date with the settings. Unlike catchUp it does not keep a typed name:
// the edit gets the stored name of the current row, or the default name if there is none.
void GradientLibrary::Update()
{
    QListWidgetItem* current = list_->currentItem();
    const int id = current ? current->data(Qt::UserRole).toInt() : kNextFree;
    loadState(gradientGroup());
    if (id == kNextFree) {
        currentName_ = trg("New Gradient");
        nameEdit_->setText(currentName_);
    } else {
        OnGradientSelected(id);
    }
}

void GradientLibrary::ReloadLib() { loadState(gradientGroup()); }

} // namespace Orvex::GUI
