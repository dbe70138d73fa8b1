/*
 * Keeps a combo box in step with a shared preset list, using item data as the untranslated key of
 * each entry and the index as its role: first is "Default", last is "Custom", separators have no
 * key. User picks, button clicks and outside calls all end in setMode, which derives the button
 * states from the current entry, so the selection has to be right before the mode is set. Changes
 * made here are bracketed by s_sourceUI, so the list's changed signal refreshes the other
 * selectors while this one updates itself directly. Programmatic index changes run under a signal
 * blocker.
 */
#include "document_ui/presets/PresetsUI.h"

#include "document_ui/presets/PresetsDialog.h"
#include "gui/docks/OrvexMessageBox.h"
#include "gui/styles/StyleIcons.h"
#include "gui/widgets/ApplicationServices.h"
#include "gui/widgets/PopupDialog.h"

#include <QComboBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace Orvex::Document {

namespace {

// Both words are stored untranslated as item data, so the end entries are recognised in every
// interface language; OnCustomEditingFinished refuses them as preset names for the same reason.
const QString kDefault = QStringLiteral("Default");
const QString kCustom = QStringLiteral("Custom");
constexpr int kMaxVisible = 50;

// The selector that is changing the shared list right now; it ignores the echo.
PresetsUI* s_sourceUI = nullptr;

QString trFilters(const char* text)
{
    return QCoreApplication::translate("DocumentFilters", text);
}

// A leading dot marks a built-in preset: ".Warm" is looked up as "Warm", and Qt returns that
// source text when there is no translation. Other keys are user names and are shown as typed.
QString shownName(const QString& key)
{
    if (!key.startsWith(QLatin1Char('.')))
        return key;
    return QCoreApplication::translate("CTX:PresetTexts", key.mid(1).toUtf8().constData());
}

QString messageTitle()
{
    return QGuiApplication::applicationDisplayName();
}

} // namespace

PresetsUI::PresetsUI(QWidget* parent) : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("Presets"));
    resize(265, 48);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(2);
    column->setContentsMargins(0, 0, 0, 0);
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("label"));
    column->addWidget(label_);
    auto* row = new QHBoxLayout();
    row->setSpacing(4);
    combo_ = new QComboBox(this);
    combo_->setObjectName(QStringLiteral("cbPresets"));
    combo_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    combo_->setIconSize(QSize(0, 0));
    row->addWidget(combo_);
    export_ = new QToolButton(this);
    export_->setObjectName(QStringLiteral("bnExport"));
    import_ = new QToolButton(this);
    import_->setObjectName(QStringLiteral("bnImport"));
    custom_ = new QToolButton(this);
    custom_->setObjectName(QStringLiteral("bnCustomAction"));
    row->addWidget(export_);
    row->addWidget(import_);
    row->addWidget(custom_);
    column->addLayout(row);
    // The combo box is still empty here, so this call sets only the label and the tool tips;
    // fillList supplies the entry texts later.
    Retranslate();
    GUI::connectLanguageChanged(this, SLOT(Retranslate()));
}

// Clears the marker so that no stale address stays behind; a later selector created at the same
// address would otherwise ignore changes of its list.
PresetsUI::~PresetsUI()
{
    if (s_sourceUI == this)
        s_sourceUI = nullptr;
}

// Needs a non-null list and is meant to be called once per selector: the connections add up, so a
// second call would make each handler run twice.
void PresetsUI::setPresets(Presets* list, QObject* owner, const char* activated, const char* getParamsSlot,
                           const char* validateSlot)
{
    list_ = list;
    connect(list_, SIGNAL(changed(QString, int)), this, SLOT(OnPresets_changed(QString, int)));
    connect(this, SIGNAL(activatedPreset(QString)), owner, activated, Qt::DirectConnection);
    // The owner answers by writing through the reference argument, so the connection must be
    // direct: the result is read right after the emit. The same holds for validate below. The type
    // names are fully qualified because string-based connections compare signatures as text.
    connect(this, SIGNAL(getParams(Orvex::Document::Presets::Preset::ptr_t&)), owner, getParamsSlot,
            Qt::DirectConnection);
    if (validateSlot && *validateSlot)
        connect(this, SIGNAL(validate(bool, const Orvex::Document::Presets::Preset*, bool&)), owner, validateSlot,
                Qt::DirectConnection);
    import_->setEnabled(true);
    export_->setEnabled(false);
    custom_->setEnabled(false);
    Style::setShapeAndIcon(import_, "components/load", "None");
    Style::setShapeAndIcon(export_, "components/save", "None");
    Style::setShapeAndIcon(custom_, "components/add", "None");
    connect(import_, &QToolButton::clicked, this, &PresetsUI::OnImport_clicked);
    connect(export_, &QToolButton::clicked, this, &PresetsUI::OnExport_clicked);
    connect(custom_, &QToolButton::clicked, this, &PresetsUI::OnBnCustomAction_clicked);
    combo_->setInsertPolicy(QComboBox::NoInsert);
    combo_->setDuplicatesEnabled(true);
    // Comes after the validate connection, since filling already asks the owner about each preset.
    fillList();
    connect(combo_, QOverload<int>::of(&QComboBox::activated), this, &PresetsUI::OnCbPresets_activated);
    combo_->installEventFilter(this);
}

QString PresetsUI::keyAt(int index) const
{
    return combo_->itemData(index).toString();
}

QString PresetsUI::currentKey() const
{
    return keyAt(combo_->currentIndex());
}

// Rebuilds all entries. Keys ".A", ".B" and "Mine" give Default, separator, A, B, separator, Mine,
// separator, Custom; an empty list gives just Default, separator, Custom. Qt makes the first entry
// current after a clear, so a caller that wants to keep a selection must remember its key and
// select it again.
void PresetsUI::fillList()
{
    const QSignalBlocker blocker(combo_);
    combo_->clear();
    combo_->addItem(trFilters("Default"), kDefault);
    combo_->insertSeparator(combo_->count());
    if (list_) {
        bool builtinBefore = false;
        for (const auto& [key, preset] : list_->presets()) {
            const bool builtin = key.startsWith(QLatin1Char('.'));
            // Only the step from a built-in to a user preset gets a separator, which relies on the
            // list handing out the dotted keys first.
            if (!builtin && builtinBefore) {
                combo_->insertSeparator(combo_->count());
                builtinBefore = false;
            }
            builtinBefore = builtinBefore || builtin;
            combo_->addItem(shownName(key), key);
            // Starts as true, so a preset counts as valid when the owner connected no validate
            // slot or leaves the flag alone. A refused entry is only greyed; it can still be
            // picked and is then asked about again with silence off.
            bool valid = true;
            emit validate(true, preset.get(), valid);
            if (!valid)
                combo_->setItemData(combo_->count() - 1, palette().color(QPalette::Disabled, QPalette::WindowText),
                                    Qt::ForegroundRole);
        }
        if (!list_->presets().empty())
            combo_->insertSeparator(combo_->count());
    }
    combo_->addItem(trFilters("Custom"), kCustom);
    combo_->setMaxVisibleItems(std::min(combo_->count(), kMaxVisible));
}

// Looks at the last preset only, which sits before the closing separator and "Custom": with 8
// entries that is index 5. Fewer than 4 entries means no presets at all. Built-ins must therefore
// precede user presets.
bool PresetsUI::hasUserPresets() const
{
    if (combo_->count() < 4)
        return false;
    const QString key = keyAt(combo_->count() - 3);
    return !key.isEmpty() && !key.startsWith(QLatin1Char('.'));
}

// An empty key means "Default", and a key that is not in the combo box falls back to "Custom".
// Callers block the combo box's signals around it.
void PresetsUI::selectKey(const QString& key)
{
    int target;
    if (key.isEmpty() || key == kDefault)
        target = 0;
    else if (key == kCustom)
        target = combo_->count() - 1;
    else {
        target = combo_->findData(key, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (target < 0)
            target = combo_->count() - 1;
    }
    if (target != combo_->currentIndex())
        combo_->setCurrentIndex(target);
}

void PresetsUI::insertGroupSeparator(int& index)
{
    if (index > 0 && keyAt(index - 1).startsWith(QLatin1Char('.'))) {
        combo_->insertSeparator(index);
        ++index;
    }
}

// Separators are recognised by their empty text. After the only user preset is removed from
// Default, separator, x, separator, Custom, two separators touch at index 2; the second follows an
// empty entry and goes, leaving the three entries of an empty list.
void PresetsUI::removeStraySeparator(int index)
{
    if (index < 0 || index >= combo_->count() || !combo_->itemText(index).isEmpty())
        return;
    const bool first = index == 0;
    const bool last = index == combo_->count() - 1;
    const bool afterEmpty = index > 0 && combo_->itemText(index - 1).isEmpty();
    if (first || last || afterEmpty)
        combo_->removeItem(index);
}

// The Delete case reads the current key to keep built-ins undeletable, so the entry must be
// selected before this runs.
void PresetsUI::setButton(int mode)
{
    switch (mode) {
    case Delete:
        custom_->setToolTip(trFilters("Delete custom preset"));
        Style::setShapeAndIcon(custom_, "components/delete", "None");
        custom_->setEnabled(!currentKey().startsWith(QLatin1Char('.')));
        break;
    case Save:
        custom_->setToolTip(trFilters("Save custom preset"));
        Style::setShapeAndIcon(custom_, "components/add", "None");
        custom_->setEnabled(true);
        break;
    case Naming:
        custom_->setToolTip(trFilters("Cancel save custom preset"));
        Style::setShapeAndIcon(custom_, "components/cancel", "None");
        custom_->setEnabled(true);
        break;
    default:
        custom_->setToolTip(QString());
        Style::setShapeAndIcon(custom_, "components/add", "None");
        custom_->setEnabled(false);
        break;
    }
}

void PresetsUI::setMode(int mode, bool selectCustom)
{
    // With the mode unchanged, only the selection and the export button can be out of date; the
    // latter depends on the list's content, not on the mode.
    if (mode == mode_) {
        if (selectCustom && combo_->currentIndex() != combo_->count() - 1) {
            const QSignalBlocker blocker(combo_);
            combo_->setCurrentIndex(combo_->count() - 1);
        }
        export_->setEnabled(hasUserPresets());
        return;
    }
    // Any real mode change ends naming, whether by cancel, by success or by an outside activation.
    // The keyboard handling that naming switched off in a surrounding popup is restored from the
    // event loop, after the current event is done.
    if (combo_->isEditable()) {
        combo_->setEditable(false);
        if (auto* popup = qobject_cast<GUI::PopupDialog*>(parentWidget()))
            QTimer::singleShot(0, popup, SLOT(SetEnabledKeyboard()));
    }
    mode_ = mode;
    import_->setEnabled(true);
    export_->setEnabled(hasUserPresets());
    setButton(mode);
    if (selectCustom) {
        const QSignalBlocker blocker(combo_);
        combo_->setCurrentIndex(combo_->count() - 1);
    }
}

// "Custom" keeps the present mode, because that entry alone does not tell whether there are
// parameters to save. Default and built-ins offer no action, a user preset offers Delete.
void PresetsUI::updateMode()
{
    const int index = combo_->currentIndex();
    int mode = mode_;
    if (index == combo_->count() - 1)
        mode = mode_;
    else if (index <= 0)
        mode = None;
    else
        mode = currentKey().startsWith(QLatin1Char('.')) ? None : Delete;
    setMode(mode, false);
}

// Moves the selector without emitting activatedPreset, so the owner can report its state without
// being asked to apply it again. The key "Custom" is what offers Save.
void PresetsUI::ActivatePreset(QString key)
{
    {
        const QSignalBlocker blocker(combo_);
        selectKey(key);
    }
    if (key == kDefault)
        setMode(None, false);
    else if (key == kCustom)
        setMode(Save, true);
    else
        updateMode();
}

void PresetsUI::OnCbPresets_activated(int index)
{
    // While a name is being typed, the combo box's own activation must not be taken for the choice
    // of a preset.
    if (combo_->isEditable())
        return;
    // Picking "Custom" by hand applies nothing; it keeps a pending Save but drops a Delete that
    // belonged to the previous entry.
    if (index == combo_->count() - 1) {
        if (mode_ != Save)
            setMode(None, false);
        return;
    }
    if (index == 0) {
        setMode(None, false);
        emit activatedPreset(kDefault);
        return;
    }
    const QString key = keyAt(index);
    const Presets::Preset::ptr_t preset = list_ ? list_->find(key) : Presets::Preset::ptr_t();
    // A preset that is no longer in the list counts as invalid, just like one the owner refuses;
    // both end on "Custom" with nothing applied.
    bool valid = false;
    if (preset) {
        valid = true;
        emit validate(false, preset.get(), valid);
    }
    if (!valid) {
        setMode(None, true);
        return;
    }
    setMode(key.startsWith(QLatin1Char('.')) ? None : Delete, false);
    emit activatedPreset(key);
}

void PresetsUI::OnBnCustomAction_clicked()
{
    switch (mode_) {
    case Naming:
        setMode(Save, false);
        break;
    case Save: {
        custom_->setFocus();
        // Set directly and not through setMode, which would enable import again; import and export
        // stay off until naming ends.
        mode_ = Naming;
        import_->setEnabled(false);
        export_->setEnabled(false);
        setButton(Naming);
        combo_->setEditable(true);
        if (auto* popup = qobject_cast<GUI::PopupDialog*>(parentWidget()))
            QMetaObject::invokeMethod(popup, "SetIgnoreKeyboard");
        QLineEdit* edit = combo_->lineEdit();
        // The combo box's default completer would extend a typed beginning to an existing entry,
        // turning a new name into an overwrite.
        edit->setCompleter(nullptr);
        edit->setText(list_ ? list_->newCustomName() : QString());
        edit->selectAll();
        combo_->setFocus();
        connect(edit, &QLineEdit::returnPressed, this, &PresetsUI::OnCustomEditingFinished, Qt::UniqueConnection);
        edit->installEventFilter(this);
        break;
    }
    case Delete: {
        // Read before the entry is removed, since the removal moves the current index to another
        // entry.
        const QString key = currentKey();
        {
            const QSignalBlocker blocker(combo_);
            const int index = combo_->currentIndex();
            combo_->removeItem(index);
            removeStraySeparator(index);
            if (index > 0)
                removeStraySeparator(index - 1);
        }
        // Lands on "Custom" with Save offered: the parameters are untouched by the deletion, so
        // they can be stored again.
        setMode(Save, true);
        s_sourceUI = this;
        if (list_)
            list_->remove(key);
        s_sourceUI = nullptr;
        export_->setEnabled(hasUserPresets());
        break;
    }
    default:
        break;
    }
}

bool PresetsUI::eventFilter(QObject* watched, QEvent* event)
{
    QLineEdit* edit = combo_->isEditable() ? combo_->lineEdit() : nullptr;
    if ((watched == combo_ || (edit && watched == edit)) && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The combo box (which holds the focus) sees a typed Return before its line edit does: the
        // line edit gets it here, once, to report it, and the key goes no further, so that a
        // dialog around does not take it for its default button.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && edit) {
            // Calling event() directly bypasses the event filters, so this filter is not entered a
            // second time for the same key.
            edit->event(event);
            event->accept();
            return true;
        }
        if (watched != combo_)
            return QWidget::eventFilter(watched, event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && combo_->isEditable() &&
            combo_->hasFocus()) {
            // In Naming mode the button's action is cancel. It is deferred because it removes the
            // line edit, which should not happen while the key is still being handled; consuming
            // the key keeps a surrounding dialog from closing on Escape.
            QTimer::singleShot(0, this, &PresetsUI::OnBnCustomAction_clicked);
            event->accept();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Stores first, so that the refill finds the entry, then selects it and announces action 0. The
// marker spans all of it, so this selector skips the announcement and the others refill.
void PresetsUI::insertStored(const QString& name, const Presets::Preset::ptr_t& preset)
{
    s_sourceUI = this;
    list_->store(name, preset);
    // The refill puts the entry in key order with the separators around the groups.
    fillList();
    {
        const QSignalBlocker blocker(combo_);
        selectKey(name);
    }
    emit list_->changed(name, 0);
    s_sourceUI = nullptr;
}

// Ends naming with a stored preset. An empty or reserved name, or a declined overwrite, leaves the
// editor open for another try.
void PresetsUI::OnCustomEditingFinished()
{
    auto* edit = qobject_cast<QLineEdit*>(sender());
    if (!edit)
        edit = combo_->lineEdit();
    if (!edit || !list_)
        return;
    const QString name = edit->text();
    if (name.isEmpty())
        return;
    if (name == kDefault || name == kCustom) {
        GUI::OrvexMessageBox::critical(this, messageTitle(), trFilters("Preset name \"%1\" reservied").arg(name),
                                       QDialogButtonBox::Ok);
        combo_->setFocus();
        return;
    }
    int existing = -1;
    // Compares the shown texts, not the keys, so that a translated built-in name also counts as
    // taken; separators and the two fixed entries are passed over.
    for (int i = 1; i < combo_->count(); ++i) {
        if (combo_->itemText(i) == name && !keyAt(i).isEmpty() && keyAt(i) != kCustom) {
            existing = i;
            break;
        }
    }
    if (existing >= 0 &&
        GUI::OrvexMessageBox::question(this, messageTitle(),
                                       trFilters("Preset name \"%1\" already exist, override ?").arg(name),
                                       QDialogButtonBox::Yes | QDialogButtonBox::No) != QDialogButtonBox::Yes) {
        combo_->setFocus();
        return;
    }
    Presets::Preset::ptr_t preset;
    emit getParams(preset);
    // A null or default preset means there is nothing worth storing, so naming ends without
    // touching the list.
    if (!preset || preset->isDefault()) {
        setMode(None, false);
        return;
    }
    if (existing < 0) {
        // A built-in is never overwritten: if "Warm" is the shown name of a built-in and "Warm1"
        // is taken, the preset is stored as "Warm2".
        insertStored(name, preset);
    } else if (!list_->find(name)) {
        // The entry shows a built-in preset under its translated name.
        QString free;
        // one pass: a "%1" or "%2" inside the name is text, not a place for the number
        for (int k = 1; free.isEmpty() || list_->find(free); ++k)
            free = QStringLiteral("%1%2").arg(name, QString::number(k));
        insertStored(free, preset);
    } else {
        {
            const QSignalBlocker blocker(combo_);
            combo_->setCurrentIndex(existing);
        }
        s_sourceUI = this;
        list_->store(name, preset);
        emit list_->changed(name, 1);
        s_sourceUI = nullptr;
    }
    // Each branch above has made the stored entry current, which setButton needs to enable Delete
    // for it.
    setMode(Delete, false);
}

// Follows changes made elsewhere. Action 2 removes one entry, 0 refills the list, and others, such
// as the 1 sent for an overwrite, need nothing because the entry's text stays the same.
void PresetsUI::OnPresets_changed(QString key, int action)
{
    if (s_sourceUI == this)
        return;
    if (action == 2) {
        const int index = combo_->findData(key, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index < 0)
            return;
        // Has to be determined before the removal, after which the index refers to another entry.
        const bool wasCurrent = index == combo_->currentIndex();
        {
            const QSignalBlocker blocker(combo_);
            combo_->removeItem(index);
            removeStraySeparator(index);
            if (index > 0)
                removeStraySeparator(index - 1);
        }
        if (wasCurrent)
            setMode(Save, true);
        export_->setEnabled(hasUserPresets());
        return;
    }
    if (action != 0)
        return;
    // True when the changed key is the one selected here. Then, or when an empty key reports no
    // single preset, the mode is worked out again; otherwise the selection is restored and only
    // export may change.
    const bool follow = !key.isEmpty() && combo_->currentIndex() > 0 && currentKey() == key;
    const QString remembered = follow ? key : currentKey();
    fillList();
    {
        const QSignalBlocker blocker(combo_);
        selectKey(remembered);
    }
    if (key.isEmpty() || follow)
        updateMode();
    else
        export_->setEnabled(hasUserPresets());
}

void PresetsUI::Retranslate()
{
    label_->setText(QCoreApplication::translate("Presets", "Presets"));
    export_->setToolTip(QCoreApplication::translate("Presets", "Export Preset"));
    import_->setToolTip(QCoreApplication::translate("Presets", "Import Preset"));
    if (combo_->count() == 0)
        return;
    combo_->setItemText(0, trFilters("Default"));
    combo_->setItemText(combo_->count() - 1, trFilters("Custom"));
    // The list's name serves as the disambiguation for the translation, so the same built-in text
    // can read differently in two lists.
    const QByteArray context = list_ ? list_->name().toUtf8() : QByteArray();
    for (int i = 1; i + 1 < combo_->count(); ++i) {
        const QString key = keyAt(i);
        if (key.startsWith(QLatin1Char('.')))
            combo_->setItemText(
                i, QCoreApplication::translate("CTX:PresetTexts", key.mid(1).toUtf8().constData(), context.constData()));
    }
}

void PresetsUI::OnExport_clicked()
{
    if (!list_)
        return;
    ExportPresetsDialog dialog(list_, this);
    dialog.run();
}

void PresetsUI::OnImport_clicked()
{
    if (!list_)
        return;
    // s_sourceUI stays unset during the dialog, so this selector handles the resulting changes
    // like any other one on the list.
    ImportPresetsDialog dialog(list_, this);
    dialog.run();
}

} // namespace Orvex::Document
