// The crop editor's panel and settings: the aspect list and its fields, the orientation button,
// crop mode, shield switch, colour and opacity, and the settings group "CropEditor".

#include "filters/crop/CropEditor.h"
#include "filters/crop/CropEditorForm.h"

#include "document/workspace/WorkSpace.h"
#include "filters/adjustments/detail/SettingsValues.h"
#include "foundation/SettingsGroup.h"
#include "gui/colour/ColorWidget.h"
#include "gui/styles/StyleIcons.h"
#include "gui/widgets/PopupSlider.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Orvex::Document::Filters {

namespace {

QString trCrop(const char* t) { return QCoreApplication::translate("CropEditor", t); }
// The mode names live in another translation context than the labels; a text looked up in the
// wrong context comes back untranslated.
QString trFilters(const char* t) { return QCoreApplication::translate("DocumentFilters", t); }

// The parent owns the widget, so the form's pointers are good only as long as the panel lives.
template <class W>
W* named(QWidget* parent, const char* name)
{
    W* w = new W(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

// The ratio is the short side over the long one (portrait); width and height are the whole numbers
// shown in the fields, which have no decimals. 8.5:11 is therefore shown as 85 and 110.
struct Preset
{
    const char* text;
    double ratio;
    int width, height;
};

// The entries go into the aspect list in this order, and showPresetSize finds them again by
// position, so the table and the list must stay in step.
const Preset kPresets[] = {
    {"1:1", 1.0, 10, 10},          {"6:7", 6.0 / 7.0, 6, 7},          {"4:5", 0.8, 8, 10},
    {"8.5:11 (Letter)", 8.5 / 11, 85, 110}, {"3:4", 0.75, 6, 8},       {"1:\u221a2 (A/B/C)", 1 / std::sqrt(2.0), 70, 99},
    {"2:3", 2.0 / 3.0, 6, 9},      {"11:17 (Tabloid)", 11.0 / 17.0, 11, 17}, {"8.5:14 (Legal)", 8.5 / 14, 85, 140},
    {"9:16", 0.5625, 9, 16},       {"1:2", 0.5, 3, 6},                {"1:3", 1.0 / 3.0, 3, 9},
    {"1:4", 0.25, 2, 8},
};
// List index of the first preset, after three fixed entries (0 to 2) and the separator (3): index
// 6 is kPresets[2], 4:5. It changes with the entries added ahead of the presets in CreatePanel.
constexpr int kFirstPreset = 4;

// A ratio field as narrow as its largest value allows: the style's width for parameter fields
// left the ratio's name too little room. Kept through changes of the font and the style.
class RatioFieldWidth : public QObject
{
public:
    // The box is the parent, so the filter is deleted together with the box it watches.
    explicit RatioFieldWidth(QDoubleSpinBox* box) : QObject(box), box_(box) { fit(); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == box_ && (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange))
            fit();
        // The event is only observed: the box must still handle its own font or style change.
        return false;
    }

private:
    // Asks the style how much of the box is frame and buttons, and adds the width of the text.
    // With a size hint of 120 and an edit field of 90, a text of 34 gives a minimum of 30 + 34 =
    // 64.
    void fit()
    {
        QStyleOptionSpinBox opt;
        opt.initFrom(box_);
        // The size hint stands in for the real geometry, because the box may not have been laid
        // out yet.
        opt.rect = QRect(QPoint(0, 0), box_->sizeHint());
        opt.buttonSymbols = box_->buttonSymbols();
        opt.frame = box_->hasFrame();
        opt.subControls = QStyle::SC_All;
        const QRect field = box_->style()->subControlRect(QStyle::CC_SpinBox, &opt, QStyle::SC_SpinBoxEditField, box_);
        // the line edit's own margins and cursor on both sides
        const int text = box_->fontMetrics().horizontalAdvance(box_->textFromValue(box_->maximum())) + 6;
        // The size hint is the upper limit, so a wide text cannot make the box demand more than
        // its normal width.
        box_->setMinimumWidth(std::min(box_->sizeHint().width(), opt.rect.width() - field.width() + text));
    }

    QDoubleSpinBox* box_;
};

} // namespace

// Builds the widgets and their layout only. The list entries, ranges, connections and state are
// added by CreatePanel.
void CropEditorForm::setupUi(QWidget* panel)
{
    if (panel->objectName().isEmpty())
        panel->setObjectName(QStringLiteral("CropEditor"));
    panel->resize(290, 287);
    auto* root = new QVBoxLayout(panel);
    root->setObjectName(QStringLiteral("verticalLayout"));
    root->setSpacing(2);
    root->setContentsMargins(2, 2, 2, 2);
    auto* sizeRow = new QHBoxLayout;
    sizeRow->setObjectName(QStringLiteral("horizontalLayout_5"));
    sizeRow->addStretch(1);
    valueCropSize = named<QLabel>(panel, "valueCropSize");
    sizeRow->addWidget(valueCropSize);
    sizeRow->addStretch(1);
    root->addLayout(sizeRow);
    auto* grid = new QGridLayout;
    grid->setObjectName(QStringLiteral("gridLayout_2"));
    cropLabelRatio = named<QLabel>(panel, "cropLabelRatio");
    labelWidth = named<QLabel>(panel, "labelWidth");
    labelHeight = named<QLabel>(panel, "labelHeight");
    comboAspList = named<QComboBox>(panel, "comboAspList");
    boxAspWidth = named<QDoubleSpinBox>(panel, "boxAspWidth");
    boxAspHeight = named<QDoubleSpinBox>(panel, "boxAspHeight");
    btnAspRotate = named<QToolButton>(panel, "btnAspRotate");
    grid->addWidget(cropLabelRatio, 0, 0);
    grid->addWidget(labelWidth, 0, 1);
    grid->addWidget(labelHeight, 0, 2);
    grid->addWidget(comboAspList, 1, 0);
    grid->addWidget(boxAspWidth, 1, 1);
    grid->addWidget(boxAspHeight, 1, 2);
    grid->addWidget(btnAspRotate, 1, 3);
    // The ratio's name takes the room the fields do not need.
    grid->setColumnStretch(0, 1);
    comboAspList->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (QDoubleSpinBox* box : {boxAspWidth, boxAspHeight}) {
        // Preferred lets the layout squeeze a field below its size hint, down to the minimum width
        // that RatioFieldWidth sets.
        box->setSizePolicy(QSizePolicy::Preferred, box->sizePolicy().verticalPolicy());
        box->installEventFilter(new RatioFieldWidth(box));
    }
    root->addLayout(grid);
    gbTrim = named<QGroupBox>(panel, "gbTrim");
    auto* trimLayout = new QVBoxLayout(gbTrim);
    trimLayout->setObjectName(QStringLiteral("verticalLayout_2"));
    cbTrimMode = named<QComboBox>(gbTrim, "cbTrimMode");
    // The four side boxes share one container, so that syncPanel can enable or disable them
    // together.
    trimSides = named<QWidget>(gbTrim, "trimSides");
    auto* sides = new QGridLayout(trimSides);
    sides->setObjectName(QStringLiteral("gridLayout"));
    sides->setSpacing(0);
    sides->setContentsMargins(0, 0, 0, 0);
    cbTrimTop = named<QCheckBox>(trimSides, "cbTrimTop");
    cbTrimLeft = named<QCheckBox>(trimSides, "cbTrimLeft");
    cbTrimBottom = named<QCheckBox>(trimSides, "cbTrimBottom");
    cbTrimRight = named<QCheckBox>(trimSides, "cbTrimRight");
    sides->addWidget(cbTrimTop, 0, 0);
    sides->addWidget(cbTrimLeft, 0, 1);
    sides->addWidget(cbTrimBottom, 1, 0);
    sides->addWidget(cbTrimRight, 1, 1);
    trimLayout->addWidget(cbTrimMode);
    trimLayout->addWidget(trimSides);
    root->addWidget(gbTrim);
    cbCropMode = named<QComboBox>(panel, "cbCropMode");
    root->addWidget(cbCropMode);
    chShieldColor = named<QGroupBox>(panel, "chShieldColor");
    // The group's own check mark is the shield switch.
    chShieldColor->setCheckable(true);
    auto* shieldRow = new QHBoxLayout(chShieldColor);
    shieldRow->setObjectName(QStringLiteral("horizontalLayout"));
    bnShieldColor = named<GUI::ColorWidget>(chShieldColor, "bnShieldColor");
    bnShieldColor->setMinimumSize(32, 26);
    label = named<QLabel>(chShieldColor, "label");
    vOpacity = named<GUI::PopupSlider>(chShieldColor, "vOpacity");
    vOpacity->setMinimumWidth(50);
    shieldRow->addWidget(bnShieldColor);
    shieldRow->addStretch(1);
    shieldRow->addWidget(label);
    shieldRow->addWidget(vOpacity);
    root->addWidget(chShieldColor);
    buttonBox = named<QDialogButtonBox>(panel, "buttonBox");
    buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Reset);
    root->addWidget(buttonBox);
    // Must come last, since it writes to labels and boxes created above.
    retranslateUi();
}

// Sets the fixed texts. The entries of the lists belong to CropEditor::Retranslate, which calls
// this first.
void CropEditorForm::retranslateUi()
{
    labelHeight->setText(trCrop("Height"));
    labelWidth->setText(trCrop("Width"));
    cropLabelRatio->setText(trCrop("Ratio"));
    gbTrim->setTitle(trCrop("Trim"));
    cbTrimRight->setText(trCrop("Right"));
    cbTrimLeft->setText(trCrop("Left"));
    cbTrimBottom->setText(trCrop("Bottom"));
    cbTrimTop->setText(trCrop("Top"));
    chShieldColor->setTitle(trCrop("Shield Color"));
    bnShieldColor->setToolTip(trCrop("Font Color"));
    bnShieldColor->setStatusTip(trCrop("ComponentCurrentColor_HINT"));
    label->setText(trCrop("Opacity:"));
}

// Builds the panel at the first call and returns the same one afterwards. panel_ is a QPointer and
// turns null when the widget is deleted, while form_ would still hold its old pointers; that is
// why the other methods test panel_ before they use the form.
QWidget* CropEditor::CreatePanel()
{
    if (panel_)
        return panel_;
    panel_ = new QWidget();
    form_ = std::make_unique<CropEditorForm>();
    CropEditorForm& f = *form_;
    f.setupUi(panel_);
    // Entries are added without text but with their mode number as data; Retranslate finds them by
    // that number and fills in the text.
    f.cbCropMode->addItem(QString(), 0);
    f.cbCropMode->addItem(QString(), 1);
    for (int i = 0; i < 5; ++i)
        f.cbTrimMode->addItem(QString(), i);
    // Each side is one bit of trimSides: 5 is top and left, 15 all four. syncPanel reads the bit
    // back from this property.
    f.cbTrimTop->setProperty("TrimSide", 1);
    f.cbTrimBottom->setProperty("TrimSide", 2);
    f.cbTrimLeft->setProperty("TrimSide", 4);
    f.cbTrimRight->setProperty("TrimSide", 8);
    f.comboAspList->clear();
    const ISize d = documentSize();
    // Stored as short side over long side like the presets, so currentRatio can turn it the same
    // way: 6000 x 4000 gives 0.667, or 1.5 when swapped. Without a size it is 1.
    const double original = d.width > 0 && d.height > 0
                                ? double(std::min(d.width, d.height)) / double(std::max(d.width, d.height))
                                : 1.0;
    // The data tells currentRatio what to do: 0 is no restriction, a negative value means the two
    // fields, a positive one is a portrait ratio.
    f.comboAspList->addItem(QString(), 0.0);
    f.comboAspList->addItem(QString(), -1.0);
    f.comboAspList->addItem(QString(), original);
    f.comboAspList->insertSeparator(3);
    for (const Preset& p : kPresets)
        f.comboAspList->addItem(QString::fromUtf8(p.text), p.ratio);
    Style::setShapeAndIcon(f.btnAspRotate, "tools/rotate_crop", "ToolType", QSize(22, 22));
    // Done before the fields are connected, so the initial 10 does not overwrite custom ratios
    // already loaded from the settings. The minimum of 1 also keeps the divisor in currentRatio
    // above zero.
    for (QDoubleSpinBox* box : {f.boxAspWidth, f.boxAspHeight}) {
        box->setRange(1, 1000);
        box->setDecimals(0);
        box->setValue(10);
        box->setEnabled(false);
    }
    f.comboAspList->setCurrentIndex(0);
    connect(f.btnAspRotate, &QToolButton::clicked, this, &CropEditor::OnAspRotateClicked);
    // activated reports only the user's own choice; code that sets the index, as OnReset does, has
    // to update the fields and the frame itself.
    connect(f.comboAspList, qOverload<int>(&QComboBox::activated), this, &CropEditor::OnAspItemSelected);
    connect(f.boxAspWidth, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &CropEditor::OnAspWidthChanged);
    connect(f.boxAspHeight, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &CropEditor::OnAspHeightChanged);
    Retranslate();
    for (QCheckBox* box : {f.cbTrimTop, f.cbTrimLeft, f.cbTrimBottom, f.cbTrimRight})
        connect(box, &QCheckBox::stateChanged, this, &CropEditor::OnTrimSideChanged);
    // Connected after the entries exist: the first entry added to an empty list becomes current
    // and would otherwise arrive as a change of mode.
    connect(f.cbTrimMode, qOverload<int>(&QComboBox::currentIndexChanged), this, &CropEditor::OnTrimModeChanged);
    connect(f.cbCropMode, qOverload<int>(&QComboBox::currentIndexChanged), this, &CropEditor::OnCropModeChanged);
    connect(f.chShieldColor, &QGroupBox::clicked, this, &CropEditor::on_chShieldColor_clicked);
    connect(f.bnShieldColor, &GUI::ColorWidget::colorChanged, this, &CropEditor::on_bnShieldColor_colorChanged);
    f.vOpacity->setRange(1, 100);
    f.vOpacity->setPopupWidth(150);
    connect(f.vOpacity, &GUI::PopupSlider::finalizedValue, this, &CropEditor::OnOpacityChanged);
    connect(f.vOpacity, &GUI::PopupSlider::beginPopup, this, &CropEditor::OnOpacityBeginPopup);
    connect(f.vOpacity, &GUI::PopupSlider::endPopup, this, &CropEditor::OnOpacityEndPopup);
    connect(f.buttonBox, &QDialogButtonBox::accepted, this, &CropEditor::OnOk);
    connect(f.buttonBox, &QDialogButtonBox::rejected, this, &CropEditor::OnCancel);
    connect(f.buttonBox->button(QDialogButtonBox::Reset), &QPushButton::clicked, this, &CropEditor::OnReset);
    // Settings may have been loaded and a workspace connected before there was a panel, so the
    // state held in the editor is shown now.
    syncPanel();
    updateSizeLabel();
    return panel_;
}

void CropEditor::Retranslate()
{
    if (!panel_)
        return;
    CropEditorForm& f = *form_;
    f.retranslateUi();
    const char* modes[2] = {"Delete Cropped Area", "Hide Cropped Area"};
    for (int i = 0; i < 2; ++i)
        f.cbCropMode->setItemText(f.cbCropMode->findData(i), trFilters(modes[i]));
    const char* trims[5] = {"Manual", "Trim Alpha", "Trim Selection", "Top Left Color", "Right Bottom Color"};
    for (int i = 0; i < 5; ++i)
        f.cbTrimMode->setItemText(f.cbTrimMode->findData(i), trFilters(trims[i]));
    // Found by position, because the data of "Original" depends on the document. The presets after
    // them keep the text of the table.
    const char* asp[3] = {"Without restriction", "Custom", "Original"};
    for (int i = 0; i < 3; ++i)
        f.comboAspList->setItemText(i, QCoreApplication::translate("CropToolUIClass", asp[i]));
}

// Copies the editor's state into the widgets, one way only. Signals are blocked so that the
// handlers do not take the update for user input. The aspect list and its fields are not covered;
// syncRatioFields and showPresetSize handle the fields.
void CropEditor::syncPanel()
{
    if (!panel_)
        return;
    CropEditorForm& f = *form_;
    {
        QSignalBlocker a(f.cbCropMode), b(f.cbTrimMode);
        f.cbCropMode->setCurrentIndex(f.cbCropMode->findData(cropMode));
        f.cbTrimMode->setCurrentIndex(f.cbTrimMode->findData(trimMode_));
    }
    for (QCheckBox* box : {f.cbTrimTop, f.cbTrimBottom, f.cbTrimLeft, f.cbTrimRight}) {
        QSignalBlocker block(box);
        box->setChecked(trimSides & box->property("TrimSide").toInt());
    }
    // Mode 0 is manual, where there are no sides to choose.
    f.trimSides->setEnabled(trimMode_ != 0);
    // Trimming to the selection needs one the workspace showed when the editor connected.
    if (auto* model = qobject_cast<QStandardItemModel*>(f.cbTrimMode->model()))
        if (QStandardItem* item = model->item(f.cbTrimMode->findData(2))) {
            // selectionId_ is 0 until OnConnectWorkSpace has stored it, and that method calls
            // syncPanel afterwards, so the entry becomes available then.
            item->setSelectable(selectionId_ != 0);
            item->setEnabled(selectionId_ != 0);
        }
    QSignalBlocker a(f.chShieldColor), b(f.bnShieldColor), c(f.vOpacity);
    f.chShieldColor->setChecked(shieldOn);
    // The button shows the colour on a copy without transparency; the alpha is shown by the slider
    // alone.
    DataStorage::ColorExchange opaque(shieldColor);
    opaque.setComponent(3, 1.0f);
    f.bnShieldColor->setColor(opaque);
    f.bnShieldColor->setEnabled(shieldOn);
    // Rounded to the nearest percent: an alpha of 170/255 = 0.667 shows as 67, where truncation
    // would give 66.
    f.vOpacity->setValue(int(std::floor(shieldColor.component(3) * 100 + 0.5)));
    f.vOpacity->setEnabled(shieldOn);
}

// Returns width over height for the frame, 0 for no restriction or when there is no panel. Presets
// and "Original" are turned by aspectSwapped: 8.5:11 gives 0.773, or 1.294 when swapped.
double CropEditor::currentRatio() const
{
    if (!panel_)
        return 0;
    const double v = form_->comboAspList->currentData().toDouble();
    if (v > 0)
        return aspectSwapped ? 1 / v : v;
    // A custom ratio is not turned here, since the rotate button exchanges the fields themselves.
    if (v < 0)
        return form_->boxAspWidth->value() / form_->boxAspHeight->value();
    return 0;
}

// Opens the fields for "Custom" alone and loads the remembered numbers into them; the other two
// fixed entries show 10 and 10. For a preset the numbers are left to showPresetSize, which is
// called later.
void CropEditor::syncRatioFields()
{
    if (!panel_)
        return;
    CropEditorForm& f = *form_;
    const int index = f.comboAspList->currentIndex();
    f.boxAspWidth->setEnabled(index == 1);
    f.boxAspHeight->setEnabled(index == 1);
    if (index >= 0 && index <= 2) {
        // Without the blockers the neutral 10 would reach OnAspWidthChanged and replace the
        // remembered custom ratio.
        QSignalBlocker a(f.boxAspWidth), b(f.boxAspHeight);
        f.boxAspWidth->setValue(index == 1 ? customRatioX : 10);
        f.boxAspHeight->setValue(index == 1 ? customRatioY : 10);
    }
}

void CropEditor::showPresetSize()
{
    if (!panel_)
        return;
    const int index = form_->comboAspList->currentIndex();
    if (index < kFirstPreset)
        return;
    const Preset& p = kPresets[index - kFirstPreset];
    // Blocked for the same reason as in syncRatioFields: a preset's numbers must not be stored as
    // the custom ratio.
    QSignalBlocker a(form_->boxAspWidth), b(form_->boxAspHeight);
    // Letter is shown as 85 and 110, or as 110 and 85 when swapped.
    form_->boxAspWidth->setValue(aspectSwapped ? p.height : p.width);
    form_->boxAspHeight->setValue(aspectSwapped ? p.width : p.height);
}

void CropEditor::OnAspItemSelected()
{
    // Choosing an aspect returns to manual trimming. syncPanel blocks the list's signal, so
    // OnTrimModeChanged does not run.
    if (trimMode_ != 0) {
        trimMode_ = 0;
        syncPanel();
    }
    // Must precede currentRatio, which reads the fields for "Custom": they would otherwise still
    // hold the numbers of the previous entry.
    syncRatioFields();
    if (frame_)
        frame_->setAspectRatio(currentRatio());
    showPresetSize();
}

// Runs for edits of the field only, because the code that fills it after the connection blocks its
// signals.
void CropEditor::OnAspWidthChanged()
{
    customRatioX = int(form_->boxAspWidth->value());
    if (frame_)
        frame_->setAspectRatio(currentRatio());
}

void CropEditor::OnAspHeightChanged()
{
    customRatioY = int(form_->boxAspHeight->value());
    if (frame_)
        frame_->setAspectRatio(currentRatio());
}

void CropEditor::OnAspRotateClicked()
{
    if (!panel_)
        return;
    aspectSwapped = !aspectSwapped;
    CropEditorForm& f = *form_;
    const int index = f.comboAspList->currentIndex();
    if (index == 1) {
        // Both values are read before either is written, and the signals are blocked so the frame
        // does not pass through a half-done ratio: turning 3:2 would otherwise apply 2:2 first.
        QSignalBlocker a(f.boxAspWidth), b(f.boxAspHeight);
        const int w = int(f.boxAspWidth->value()), h = int(f.boxAspHeight->value());
        f.boxAspWidth->setValue(h);
        f.boxAspHeight->setValue(w);
    }
    // With no restriction chosen, the frame is given the inverse of its present ratio, 200/300 =
    // 0.667 for 300 x 200. The call below then lifts the restriction again, as currentRatio is 0
    // for this entry.
    if (index == 0 && frame_) {
        const CropTransform& t = *frame_;
        const double w = (t.x1 - t.x0) * t.placement.scaleX, h = (t.y1 - t.y0) * t.placement.scaleY;
        // A frame without width has no ratio to invert.
        if (w != 0)
            frame_->setAspectRatio(h / w);
    }
    if (frame_)
        frame_->setAspectRatio(currentRatio());
    showPresetSize();
}

void CropEditor::on_chShieldColor_clicked()
{
    if (!panel_ || form_->chShieldColor->isChecked() == shieldOn)
        return;
    shieldOn = form_->chShieldColor->isChecked();
    form_->bnShieldColor->setEnabled(shieldOn);
    form_->vOpacity->setEnabled(shieldOn);
    redrawShield();
}

void CropEditor::on_bnShieldColor_colorChanged(DataStorage::ColorExchange c)
{
    if (c.sameAs(shieldColor, true))
        return;
    // The button was given an opaque colour by syncPanel, so the shield's own alpha is carried
    // over; otherwise picking a colour would change the opacity too.
    c.setComponent(3, shieldColor.component(3));
    shieldColor = c;
    redrawShield();
}

// Keeps the value from before the popup, so that OnOpacityEndPopup can put it back when the popup
// is dismissed.
void CropEditor::OnOpacityBeginPopup()
{
    opacityPopup_ = true;
    savedOpacity_ = form_->vOpacity->value();
}

void CropEditor::OnOpacityChanged(int value)
{
    // The slider's maximum is 100, so 67 becomes an alpha of 0.67.
    const float a = std::clamp(float(value) / float(form_->vOpacity->maximum()), 0.0f, 1.0f);
    if (shieldColor.component(3) != a) {
        shieldColor.setComponent(3, a);
        redrawShield();
    }
}

void CropEditor::OnOpacityEndPopup(bool accepted)
{
    opacityPopup_ = false;
    if (!accepted) {
        // Restoring the old value is no new choice, hence the blocker. An accepted value goes
        // through OnOpacityChanged, which skips the redraw if that alpha is already set.
        QSignalBlocker block(form_->vOpacity);
        form_->vOpacity->setValue(savedOpacity_);
    } else {
        OnOpacityChanged(form_->vOpacity->value());
    }
}

void CropEditor::OnCropModeChanged(int index)
{
    // An index of -1 means the list has no current entry; the mode is then kept.
    if (index >= 0 && panel_)
        cropMode = form_->cbCropMode->itemData(index).toInt();
}

// A stored double that is no finite number reads as the default (toInt's conversion of it, or of a
// giant, is undefined).
void CropEditor::LoadSettings(const SettingsGroupRO& group, bool allKeys)
{
    cropMode = Document::detail::readStoredInt(group, QStringLiteral("cropMode"), 0);
    // Without allKeys the trim mode and sides keep their present values, here and in SaveSettings.
    if (allKeys) {
        trimMode_ = Document::detail::readStoredInt(group, QStringLiteral("trimMode"), 0);
        trimSides = Document::detail::readStoredInt(group, QStringLiteral("trimSides"), 15);
    }
    customRatioX = Document::detail::readStoredInt(group, QStringLiteral("customRatioX"), 10);
    customRatioY = Document::detail::readStoredInt(group, QStringLiteral("customRatioY"), 10);
    shieldOn = group.value(QStringLiteral("isShieldColor"), true).toBool();
    // The same default as the member's initial value, used when no colour is stored.
    DataStorage::ColorExchange black(QColor(0, 0, 0, 170));
    shieldColor = DataStorage::ColorExchange::readSettings(group, QStringLiteral("shieldColor"), black);
    syncPanel();
}

// The keys must match those in LoadSettings. The orientation is not stored: OnConnectWorkSpace
// derives it from the document's shape.
void CropEditor::SaveSettings(SettingsGroupRW& group, bool allKeys)
{
    group.setValue(QStringLiteral("cropMode"), cropMode);
    if (allKeys) {
        group.setValue(QStringLiteral("trimMode"), trimMode_);
        group.setValue(QStringLiteral("trimSides"), trimSides);
    }
    group.setValue(QStringLiteral("customRatioX"), customRatioX);
    group.setValue(QStringLiteral("customRatioY"), customRatioY);
    group.setValue(QStringLiteral("isShieldColor"), shieldOn);
    DataStorage::ColorExchange::writeSettings(group, QStringLiteral("shieldColor"), shieldColor);
}

// Before the frame exists this does nothing; the values stay in the fields, and attachWindow
// passes them on once there is a frame.
void CropEditor::redrawShield()
{
    if (frame_)
        frame_->updateShield(shieldOn, shieldColor.toQColor());
}

// The panel can be built before a workspace is connected; the size given to setDocumentSize is
// used until then.
ISize CropEditor::documentSize() const
{
    WorkSpace* ws = GetWorkSpace();
    return ws && ws->GetDocument() ? ws->GetDocument()->GetSize() : documentSize_;
}

} // namespace Orvex::Document::Filters
