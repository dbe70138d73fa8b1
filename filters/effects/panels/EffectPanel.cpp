/*
 * Builds the form that the effect panels share and turns each control change into an edit of the
 * effect's record. The handlers for single controls pass ModifyParams a check and an apply
 * function; it tests the shown effect and fetches an editable copy only when the value differs.
 * Values travel the other way through ShowParams, which fills the controls with their signals
 * blocked. The effect is looked up afresh through shownLayer_ and effectIndex_, because an edit
 * can move shownLayer_ to another copy of the layer. start must come first, since edits need a
 * workspace with an open transaction, and accept closes that transaction.
 */
#include "filters/effects/panels/EffectPanel.h"

#include "document/workspace/WorkSpace.h"
#include "document_ui/BlendModeList.h"
#include "foundation/LengthUnits.h"
#include "gui/colour/ColorWidget.h"
#include "gui/styles/ExtendedPalette.h"
#include "gui/styles/StyleRegistry.h"
#include "gui/widgets/OrvexAngleParam.h"
#include "gui/widgets/Param.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Orvex::Document {

namespace {

// The label lands at index 0 and the field at index 1, which buildForm relies on when it inserts a
// stretch between them. The row has no parent until addLayout hands it to the enclosing layout.
QHBoxLayout* labelledRow(QVBoxLayout* into, const char* name, QLabel* label, QWidget* field, int spacing)
{
    auto* row = new QHBoxLayout();
    row->setObjectName(QString::fromLatin1(name));
    row->setSpacing(spacing);
    row->addWidget(label);
    row->addWidget(field);
    into->addLayout(row);
    return row;
}

// An effect may hold no combiner and then reads as mode 2. Choosing mode 2 for such an effect
// therefore counts as no change, and no combiner is created for it.
int modeOf(const LayerCombiner::ptr_t& c)
{
    return c ? c->GetMode() : 2;
}

float opacityOf(const LayerCombiner::ptr_t& c)
{
    return c ? c->GetOpacity() : 1.0f;
}

// The writing counterpart of modeOf and opacityOf: where they substitute a value for a null
// pointer, this fills it. The pointer is taken by reference so that a new combiner ends up in the
// effect's own record.
LayerCombiner& privateCombiner(LayerCombiner::ptr_t& c)
{
    if (!c)
        c = LayerCombiner::ptr_t(new LayerCombiner());
    return *LayerCombiner::ptr_t::Detach(c);
}

} // namespace

// formName is kept as a bare pointer for later translations, so it must outlive the panel; a
// string literal does. No effect values are read here, because the virtual functions that reach
// them belong to the derived class, which is not yet constructed. start fills the form later.
EffectPanel::EffectPanel(const LayerEffectRef& ref, const char* formName, const QString& title, bool hasContour,
                         QWidget* parent)
    : BaseAutomationUI(parent), context_(formName), layer_(ref.layer), effectIndex_(ref.index),
      shownLayer_(ref.layer), hasContour_(hasContour)
{
    // Qt can carry the colour type in a queued signal only once it is registered.
    qRegisterMetaType<DataStorage::ColorExchange>();
    if (objectName().isEmpty())
        setObjectName(QString::fromLatin1(formName));
    // The widgets must exist before they are connected, and signals raised while ranges and lists
    // are being set up reach no handler yet.
    buildForm(title, hasContour);
    connect(cbBlendMode_, qOverload<int>(&QComboBox::currentIndexChanged), this, &EffectPanel::OnBlendModeChanged);
    connect(slOpacity_, &GUI::Param::valueChanged, this, &EffectPanel::OnOpacityChanged);
    connect(color_, &GUI::ColorWidget::colorChanged, this, &EffectPanel::OnColorChanged);
    // For effects without a contour, fieldsOf gives a null contour pointer, which these three
    // handlers would dereference, so they stay unconnected.
    if (hasContour) {
        connect(cbContour_, qOverload<int>(&QComboBox::currentIndexChanged), this, &EffectPanel::OnContourChanged);
        connect(chkAntialias_, &QCheckBox::toggled, this, &EffectPanel::OnAntialiasChanged);
        connect(slNoise_, &GUI::Param::valueChanged, this, &EffectPanel::OnNoiseChanged);
    }
    connect(btnDefault_, &QPushButton::clicked, this, &EffectPanel::OnDefaultPressed);
}

EffectPanel::~EffectPanel() = default;

// Looks the text up under the form's name rather than the class name, so captions that a derived
// panel passes to the add functions are translated in that panel's own context.
QString EffectPanel::tr2(const char* text) const
{
    return QCoreApplication::translate(context_, text);
}

void EffectPanel::buildForm(const QString& title, bool hasContour)
{
    auto* top = new QVBoxLayout(this);
    top->setObjectName(QStringLiteral("verticalLayout"));
    top->setSpacing(4);
    top->setContentsMargins(0, 4, 0, 4);
    group_ = new QGroupBox(title, this);
    group_->setObjectName(QStringLiteral("groupBox_DropShadow"));
    group_->setFlat(true);
    group_->setMinimumWidth(220);
    top->addWidget(group_);
    auto* outer = new QVBoxLayout(group_);
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* rows = new QVBoxLayout();
    rows->setSpacing(4);
    rows->setContentsMargins(4, 4, 4, 4);
    outer->addLayout(rows);

    cbBlendMode_ = new QComboBox(group_);
    cbBlendMode_->setObjectName(QStringLiteral("cbBlendMode"));
    cbBlendMode_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    lbBlendMode_ = new QLabel(tr2("Blend Mode"), group_);
    lbBlendMode_->setObjectName(QStringLiteral("label"));
    labelledRow(rows, "horizontalLayout_2", lbBlendMode_, cbBlendMode_, 6);
    FillBlendModeList(cbBlendMode_, false, true, 2);

    color_ = makeSwatch("shadowColor");
    lbColor_ = new QLabel(tr2("Color"), group_);
    lbColor_->setObjectName(QStringLiteral("label_Color"));
    colorRow_ = labelledRow(rows, "horizontalLayout_8", lbColor_, color_, 4);
    // The order becomes label, stretch, swatch, which pushes the fixed-size swatch to the right
    // edge.
    colorRow_->insertStretch(1);

    slOpacity_ = new GUI::Param(group_);
    slOpacity_->setObjectName(QStringLiteral("slOpacity"));
    slOpacity_->setText(tr2("Opacity"));
    slOpacity_->setRange(0, 100);
    slOpacity_->setSuffix(QStringLiteral("%"));
    rows->addWidget(slOpacity_);

    // An empty layout that reserves the position: derived panels can fill it only after this
    // constructor has run, when the contour and noise rows below are already in place.
    ownRows_ = new QVBoxLayout();
    ownRows_->setSpacing(4);
    rows->addLayout(ownRows_);

    // The contour row and its anti-alias flag, shown or hidden together.
    auto* contourBox = new QWidget(group_);
    contourBox->setObjectName(QStringLiteral("wContour"));
    auto* contourRows = new QVBoxLayout(contourBox);
    contourRows->setSpacing(4);
    contourRows->setContentsMargins(0, 0, 0, 0);
    rows->addWidget(contourBox);
    cbContour_ = new QComboBox(contourBox);
    cbContour_->setObjectName(QStringLiteral("cbContour"));
    cbContour_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* contourLabel = new QLabel(tr2("Contour"), contourBox);
    labelledRow(contourRows, "horizontalLayout_3", contourLabel, cbContour_, 6);
    fillContourList(*cbContour_);
    chkAntialias_ = new QCheckBox(tr2("Anti-aliased"), contourBox);
    chkAntialias_->setObjectName(QStringLiteral("chkAntialias"));
    contourRows->addWidget(chkAntialias_);
    // The flag is kept and shown but not offered.
    chkAntialias_->hide();
    slNoise_ = new GUI::Param(group_);
    slNoise_->setObjectName(QStringLiteral("slNoise"));
    slNoise_->setText(tr2("Noise"));
    slNoise_->setRange(0, 100);
    slNoise_->setSuffix(QStringLiteral("%"));
    rows->addWidget(slNoise_);
    // The contour and noise widgets are created in both cases and merely hidden when unused, so
    // ShowParams and the accessors need no null checks for them.
    if (hasContour) {
        contourLabel->setObjectName(QStringLiteral("label_2"));
    } else {
        contourBox->hide();
        slNoise_->hide();
    }
    tailRows_ = new QVBoxLayout();
    tailRows_->setSpacing(4);
    rows->addLayout(tailRows_);

    line_ = new QFrame(this);
    line_->setObjectName(QStringLiteral("line"));
    line_->setFrameShape(QFrame::HLine);
    line_->setFrameShadow(Style::isModernStyle() ? QFrame::Plain : QFrame::Sunken);
    top->addWidget(line_);
    auto* buttons = new QHBoxLayout();
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    buttons->setSpacing(4);
    buttons->setContentsMargins(0, 0, 4, 0);
    buttons->addStretch(1);
    btnDefault_ = new QPushButton(tr2("Default"), this);
    btnDefault_->setObjectName(QStringLiteral("btnDefault"));
    buttons->addWidget(btnDefault_);
    top->addLayout(buttons);
}

// Nothing is connected here. The derived panel connects the slider itself and should list it in
// ownInputs, otherwise filling the form would come back as an edit.
GUI::Param* EffectPanel::addSlider(const char* name, const char* caption, int min, int max, const QString& suffix,
                                   QVBoxLayout* where)
{
    auto* p = new GUI::Param(group_);
    p->setObjectName(QString::fromLatin1(name));
    p->setText(tr2(caption));
    p->setRange(min, max);
    p->setSuffix(suffix);
    (where ? where : ownRows_)->addWidget(p);
    return p;
}

GUI::OrvexAngleParam* EffectPanel::addAngle(const char* name)
{
    auto* a = new GUI::OrvexAngleParam(group_);
    a->setObjectName(QString::fromLatin1(name));
    a->setText(tr2("Angle"));
    a->setHalfCircle(false);
    a->setClockwise(false);
    a->setMinimumAngle(0);
    ownRows_->addWidget(a);
    return a;
}

// The swatch is parented to the group but placed in no layout; the caller does that, through
// labelledRow or putBeside.
GUI::ColorWidget* EffectPanel::makeSwatch(const char* name)
{
    auto* swatch = new GUI::ColorWidget(group_);
    swatch->setObjectName(QString::fromLatin1(name));
    swatch->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    swatch->setMinimumSize(48, 22);
    swatch->setCursor(Qt::PointingHandCursor);
    swatch->setStatusTip(tr2("ComponentCurrentColor_HINT"));
    swatch->clickMode = 0;
    swatch->clearable = false;
    swatch->setFrameOptions(Style::extendedColor(Style::ExtendedRole::SpinBoxFrameColor, Qt::black), 2, 5, false, true);
    return swatch;
}

// The insert position is capped by the number of items: a header with one item takes the swatch at
// index 1, a longer one at index 2. The caption's minimum width is measured from its present text,
// so the text must be set before this call, as renameShared does.
void EffectPanel::putBeside(GUI::Param* slider, GUI::ColorWidget* swatch)
{
    QHBoxLayout* header = slider->headerLayout();
    header->insertWidget(std::min(2, header->count()), swatch);
    header->setSpacing(6);
    // The caption keeps its whole text beside the swatch: the panel grows instead.
    if (QWidget* caption = header->count() ? header->itemAt(0)->widget() : nullptr)
        caption->setMinimumWidth(caption->sizeHint().width());
}

QComboBox* EffectPanel::addModeBox(const char* name, const char* caption)
{
    auto* box = new QComboBox(group_);
    box->setObjectName(QString::fromLatin1(name));
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout();
    row->setSpacing(6);
    row->addWidget(new QLabel(tr2(caption), group_));
    row->addWidget(box);
    ownRows_->addLayout(row);
    FillBlendModeList(box, false, true, 2);
    return box;
}

void EffectPanel::renameShared(const char* modeCaption, const char* opacityName, const char* opacityCaption,
                               const char* colourName)
{
    lbBlendMode_->setText(tr2(modeCaption));
    slOpacity_->setObjectName(QString::fromLatin1(opacityName));
    slOpacity_->setText(tr2(opacityCaption));
    color_->setObjectName(QString::fromLatin1(colourName));
    lbColor_->hide();
    // Takes the swatch out of its old row without deleting it, so that it is managed by one layout
    // when putBeside inserts it into the slider's header.
    colorRow_->removeWidget(color_);
    putBeside(slOpacity_, color_);
}

void EffectPanel::setTitle(const QString& title)
{
    group_->setTitle(title);
}

void EffectPanel::nameForm(const char* groupName, const char* colourName)
{
    group_->setObjectName(QString::fromLatin1(groupName));
    color_->setObjectName(QString::fromLatin1(colourName));
}

// The clicked connection is removed first; otherwise one press and release would run the handler
// twice.
void EffectPanel::defaultOnPress()
{
    disconnect(btnDefault_, &QPushButton::clicked, this, &EffectPanel::OnDefaultPressed);
    connect(btnDefault_, &QPushButton::pressed, this, &EffectPanel::OnDefaultPressed);
}

// Unlike addSlider, this has no fallback to the panel's own rows, so the layout passed in must not
// be null.
QCheckBox* EffectPanel::addCheck(const char* name, const char* text, QVBoxLayout* where)
{
    auto* c = new QCheckBox(tr2(text), group_);
    c->setObjectName(QString::fromLatin1(name));
    where->addWidget(c);
    return c;
}

// False before start, for a panel without a layer, and once the transaction is closed. The
// handlers stay connected throughout, so this test is what makes them ignore late signals.
bool EffectPanel::editing() const
{
    return workSpace_ && layer_ && workSpace_->InTransaction();
}

// Gives null for an index outside the list, including the default of -1. The layer itself is not
// tested, so callers check layer_ first. The result is not owned and should be fetched again after
// EditEffectLayer, which may switch to another copy.
LayerEffect* EffectPanel::shownEffect() const
{
    const auto& list = shownLayer_->GetEffects();
    return effectIndex_ >= 0 && effectIndex_ < int(list.size()) ? list[size_t(effectIndex_)].get() : nullptr;
}

void EffectPanel::start(WorkSpace* ws)
{
    workSpace_ = ws;
    if (!ws || !layer_)
        return;
    // A transaction the caller opened (the effects dialog, which may have added the effect in it
    // or merges its session into one step) is the panel's own from here on.
    if (!ws->InTransaction())
        ws->BeginTransaction(QStringLiteral("Layer Effect Options"), QString(), TransactionSingleCommand);
    // Without an effect at the index the form stays unfilled, and the transaction remains open
    // until accept ends it.
    LayerEffect* effect = shownEffect();
    if (!effect)
        return;
    // Copied by value before any edit, so picking a preset, which overwrites the contour in the
    // effect, leaves this one intact.
    if (hasContour_)
        customContour_ = *fieldsOf(*effect).contour;
    ShowParams(*effect);
}

// The blockers live until the function returns. Without them, filling the form would edit the
// effect: an opacity of 0.333 is shown as 33, and the slider's signal would write back 0.33.
void EffectPanel::ShowParams(const LayerEffect& effect)
{
    QList<QWidget*> inputs{cbBlendMode_, slOpacity_, color_, cbContour_, chkAntialias_, slNoise_};
    inputs += ownInputs();
    std::vector<std::unique_ptr<QSignalBlocker>> blockers;
    for (QWidget* w : inputs)
        blockers.emplace_back(new QSignalBlocker(w));
    // The cast is needed because fieldsOf and GetCombinerRef hand out writable access; this
    // function only reads through them.
    LayerEffect& shown = const_cast<LayerEffect&>(effect);
    const Fields f = fieldsOf(shown);
    const LayerCombiner::ptr_t& combiner = *shown.GetCombinerRef();
    // A mode that is not in the list gives index -1, which leaves the box without a selection.
    cbBlendMode_->setCurrentIndex(cbBlendMode_->findData(modeOf(combiner), Qt::UserRole, Qt::MatchExactly));
    // Rounded rather than truncated: 0.29 stored as a float times 100 is slightly below 29, and
    // truncation would show 28.
    slOpacity_->setValue(int(std::lround(double(opacityOf(combiner)) * slOpacity_->maximum())));
    color_->setColor(*f.colour);
    showOwn(effect);
    if (f.contour) {
        cbContour_->setCurrentIndex(cbContour_->findData(contourPresetIndex(f.contour->name)));
        chkAntialias_->setChecked(f.contour->antialias);
        slNoise_->setValue(f.contour->noise);
    }
}

// The layer is found by its id, which serves for each copy of it. When no editable effect is
// returned, the shown layer stays as it was and the callers drop the change.
LayerEffect* EffectPanel::EditEffectLayer()
{
    LayerEffect* edited = workSpace_->EditEffect(layer_->GetId(), effectIndex_);
    // Every edit asks for the layer again: once the scene graph has taken up the transaction's
    // version, that version is shared and the edit works on a fresh copy.
    if (edited)
        editedLayer_ = shownLayer_ = workSpace_->GetDocument()->FindLayer(layer_->GetId()).get();
    return edited;
}

// check sees the shown effect and apply the edited one, which may be different objects, so the
// functions must look their fields up in the argument they are given. Testing first means that
// setting a value already held makes no copy and no redraw.
void EffectPanel::ModifyParams(const std::function<bool(LayerEffect&)>& check,
                               const std::function<void(LayerEffect&)>& apply)
{
    if (!editing())
        return;
    LayerEffect* shown = shownEffect();
    if (!shown || check(*shown))
        return;
    LayerEffect* edited = EditEffectLayer();
    if (!edited)
        return;
    apply(*edited);
    showEdit();
}

void EffectPanel::showEdit()
{
    // The area is marked before the notification, because the scene graph acts on the notification
    // at once.
    workSpace_->InvalidateLayer(layer_->GetId(), effectIndex_);
    // The scene graph takes up the transaction's document at once, so the image shows the edit.
    workSpace_->NotifyChanges(Changes::Content | Changes::ApplyOnly);
}

void EffectPanel::OnBlendModeChanged(int index)
{
    if (index < 0)
        return;
    const int mode = cbBlendMode_->itemData(index, Qt::UserRole).toInt();
    ModifyParams([&](LayerEffect& e) { return modeOf(*e.GetCombinerRef()) == mode; },
                 [&](LayerEffect& e) { privateCombiner(*e.GetCombinerRef()).SetMode(mode); });
}

void EffectPanel::OnOpacityChanged(int value)
{
    // Position 45 of 100 becomes 0.45. The exact float comparison below works for values set by
    // this slider, since the same position gives the same quotient.
    const float x = std::clamp(float(value) / float(slOpacity_->maximum()), 0.0f, 1.0f);
    ModifyParams([&](LayerEffect& e) { return opacityOf(*e.GetCombinerRef()) == x; },
                 [&](LayerEffect& e) { privateCombiner(*e.GetCombinerRef()).SetOpacity(x); });
}

void EffectPanel::OnColorChanged(DataStorage::ColorExchange color)
{
    ModifyParams([&](LayerEffect& e) { return fieldsOf(e).colour->sameAs(color, false); },
                 [&](LayerEffect& e) { *fieldsOf(e).colour = color; });
}

void EffectPanel::OnContourChanged(int index)
{
    // The contour's name decides whether anything changed, and ShowParams selects the entry by the
    // same name, so picking the entry already shown edits nothing.
    const int preset = cbContour_->itemData(index, Qt::UserRole).toInt();
    const QString name = contourPresetName(preset);
    ModifyParams([&](LayerEffect& e) { return fieldsOf(e).contour->name == name; },
                 [&](LayerEffect& e) {
                     EffectContour& c = *fieldsOf(e).contour;
                     // Negative item data marks the entry that restores the contour kept by start;
                     // zero and above are preset numbers.
                     if (preset < 0)
                         c.assignCurve(customContour_);
                     else
                         setContourPreset(preset, c);
                 });
}

void EffectPanel::OnAntialiasChanged(bool on)
{
    ModifyParams([&](LayerEffect& e) { return fieldsOf(e).contour->antialias == on; },
                 [&](LayerEffect& e) { fieldsOf(e).contour->antialias = on; });
}

void EffectPanel::OnNoiseChanged(int value)
{
    ModifyParams([&](LayerEffect& e) { return fieldsOf(e).contour->noise == value; },
                 [&](LayerEffect& e) { fieldsOf(e).contour->noise = value; });
}

void EffectPanel::OnDefaultPressed()
{
    if (!editing())
        return;
    LayerEffect* shown = shownEffect();
    // makeDefault returns a new object, and this pointer takes ownership of it, so it is released
    // on the early returns too.
    const LayerEffect::ptr_t defaults(makeDefault());
    if (!shown || shown->IsEqual(*defaults))
        return;
    LayerEffect* edited = EditEffectLayer();
    if (!edited)
        return;
    assignDefaults(*edited, *defaults);
    // The form is filled from the default object, which matches the edited effect only if
    // assignDefaults copies every parameter.
    ShowParams(*defaults);
    workSpace_->InvalidateLayer(layer_->GetId(), effectIndex_);
}

// Null when there is no starting document, when the layer was not in it, or when the index lies
// beyond the effects it had then. accept treats each of these as a change.
const LayerEffect* EffectPanel::effectAtBegin() const
{
    const DocumentData::ptr_t& begun = workSpace_->GetUndoTree().Pending().document;
    const Layer* layer = begun ? begun->FindLayer(layer_->GetId()).get() : nullptr;
    if (!layer)
        return nullptr;
    const auto& list = layer->GetEffects();
    return effectIndex_ >= 0 && effectIndex_ < int(list.size()) ? list[size_t(effectIndex_)].get() : nullptr;
}

// Does nothing if start never ran or the transaction is already closed, so a second call has no
// effect.
void EffectPanel::accept(bool accepted)
{
    if (!workSpace_ || !workSpace_->InTransaction())
        return;
    // Against the version the transaction began with: an effect added in it counts as a change.
    LayerEffect* now = layer_ ? shownEffect() : nullptr;
    const LayerEffect* was = now ? effectAtBegin() : nullptr;
    // Compares values, not whether edits took place: moving the opacity from 50 to 70 and back
    // leaves the effect equal, and no undo step is made.
    const bool differs = now && (!was || !now->IsEqual(*was));
    if (accepted && differs) {
        // Sent while the transaction is still open, because the effect being passed belongs to the
        // transaction's document.
        SendCommand(now, "SetLayerEffectParams", workSpace_);
        workSpace_->CommitTransaction();
        return;
    }
    workSpace_->EndTransaction(0x20000);
}

} // namespace Orvex::Document
