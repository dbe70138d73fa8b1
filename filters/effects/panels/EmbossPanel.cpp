/*
 * Edits the shared record of the emboss kinds through one panel whose title and defaults follow
 * the kind found at construction. The base panel's mode, opacity and colour controls serve the
 * highlight, and rows built here serve the rest. Values flow from the record to the controls in
 * showOwn; a control's signal flows back through a slot to applyChange, which compares before it
 * writes. The rows must exist before the constructor connects them.
 */
#include "filters/effects/panels/EmbossPanel.h"

#include "foundation/LengthUnits.h"
#include "gui/colour/ColorWidget.h"
#include "gui/widgets/OrvexAngleParam.h"
#include "gui/widgets/Param.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

namespace Orvex::Document {

namespace {

using Params = BaseEmboss::EffectParams;

// Runs while the constructor initialises its members, so it must cope with a reference that has no
// layer or an index outside the list; both count as plain Emboss.
int typeAt(const LayerEffectRef& ref)
{
    if (!ref.layer || ref.index < 0 || ref.index >= int(ref.layer->GetEffects().size()))
        return LayerEffect::TypeEmboss;
    return ref.layer->GetEffects()[size_t(ref.index)]->GetEffectType();
}

QString titleOf(int type)
{
    switch (type) {
    case LayerEffect::TypeBevel:
        return QCoreApplication::translate("EmbossEffect", "Bevel");
    case LayerEffect::TypeScarf:
        return QCoreApplication::translate("EmbossEffect", "Scarf");
    default:
        return QCoreApplication::translate("EmbossEffect", "BaseEmboss");
    }
}

// A record without a combiner reads as mode 2. Display and comparison both use this fallback, so
// they cannot disagree about a missing combiner.
int modeOf(const LayerCombiner::ptr_t& c)
{
    return c ? c->GetMode() : 2;
}

// Rounds instead of truncating: 0.29 held as a float is slightly less than 0.29, so times 100 it
// would truncate to 28, while rounding gives 29. A missing combiner counts as 100.
int percentOf(const LayerCombiner::ptr_t& c)
{
    return c ? int(std::lround(double(c->GetOpacity()) * 100.0)) : 100;
}

// Gives the writers a combiner to change, creating one where the record has none. It is called
// from the apply steps and not from the checks, so comparing a value never creates a combiner.
LayerCombiner& privateCombiner(LayerCombiner::ptr_t& c)
{
    if (!c)
        c = LayerCombiner::ptr_t(new LayerCombiner());
    return *LayerCombiner::ptr_t::Detach(c);
}

} // namespace

EmbossUI::EmbossUI(const LayerEffectRef& ref, QWidget* parent)
    : EffectPanel(ref, "EmbossUIClass", QCoreApplication::translate("EmbossUIClass", "Emboss"), false, parent),
      type_(typeAt(ref))
{
    renameShared("Highlight Mode", "slHighlightOpacity", "Highlight Opacity", "highlightColor");
    nameForm("groupBox", "highlightColor");
    // Fills the control pointers, which are null until now; the connections below depend on it.
    buildOwnRows();
    setTitle(titleOf(type_));
    resize(250, 362);
    setMinimumWidth(250);
    connect(cbShadowMode_, qOverload<int>(&QComboBox::currentIndexChanged), this, &EmbossUI::OnShadowModeChanged);
    // The highlight's opacity and colour compare as the shadow's do (opacity in whole percent).
    disconnect(opacitySlider(), &GUI::Param::valueChanged, this, &EmbossUI::OnOpacityChanged);
    // The base's connections go before the new ones are made; otherwise one change of the
    // highlight would run both the base's slot and this panel's.
    disconnect(colorSwatch(), &GUI::ColorWidget::colorChanged, this, &EmbossUI::OnColorChanged);
    connect(opacitySlider(), &GUI::Param::valueChanged, this, &EmbossUI::OnHlOpacityChanged);
    connect(slShadowOpacity_, &GUI::Param::valueChanged, this, &EmbossUI::OnShOpacityChanged);
    connect(colorSwatch(), &GUI::ColorWidget::colorChanged, this, &EmbossUI::OnHlColorChanged);
    connect(shadowColor_, &GUI::ColorWidget::colorChanged, this, &EmbossUI::OnShColorChanged);
    // Uses clicked because Qt does not emit it for setChecked: showing a record moves the buttons
    // without entering the slot.
    connect(btnUp_, &QRadioButton::clicked, this, &EmbossUI::OnUpDownClicked);
    connect(btnDown_, &QRadioButton::clicked, this, &EmbossUI::OnUpDownClicked);
    connect(slSize_, &GUI::Param::valueChanged, this, &EmbossUI::OnSizeChanged);
    connect(slSmooth_, &GUI::Param::valueChanged, this, &EmbossUI::OnSmoothChanged);
    connect(slAngle_, &GUI::OrvexAngleParam::valueChanged, this, &EmbossUI::OnAngleChanged);
    connect(slAltitude_, &GUI::Param::valueChanged, this, &EmbossUI::OnAltitudeChanged);
    connect(slDepth_, &GUI::Param::valueChanged, this, &EmbossUI::OnDepthChanged);
    connect(slBorder_, &GUI::Param::valueChanged, this, &EmbossUI::OnBorderChanged);
    connect(cbPosition_, qOverload<int>(&QComboBox::currentIndexChanged), this, &EmbossUI::OnPositionChanged);
}

void EmbossUI::buildOwnRows()
{
    const QString px = unitShortName(QStringLiteral("px"));
    cbShadowMode_ = addModeBox("cbShadowMode", "Shadow Mode");
    slShadowOpacity_ = addSlider("slShadowOpacity", "Shadow Opacity", 0, 100, QStringLiteral("%"));
    shadowColor_ = makeSwatch("shadowColor");
    putBeside(slShadowOpacity_, shadowColor_);

    auto* direction = new QWidget(this);
    direction->setObjectName(QStringLiteral("horizontalWidget"));
    auto* row = new QHBoxLayout(direction);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(tr2("Direction"), direction));
    btnUp_ = new QRadioButton(tr2("Up"), direction);
    btnUp_->setObjectName(QStringLiteral("btnUp"));
    btnUp_->setToolTip(tr2("Layer appears to extrude"));
    btnUp_->setChecked(true);
    // Both buttons have the same parent, so Qt makes them exclusive: checking one clears the
    // other, and showOwn needs to check just one.
    btnDown_ = new QRadioButton(tr2("Down"), direction);
    btnDown_->setObjectName(QStringLiteral("btnDown"));
    btnDown_->setToolTip(tr2("Layer appears to recede"));
    row->addWidget(btnUp_);
    row->addWidget(btnDown_);
    row->addStretch(1);
    ownRows()->addWidget(direction);

    slSmooth_ = addSlider("slSmooth", "Smooth", 0, 50, px);
    slSize_ = addSlider("slSize", "Size", 1, 250, px);
    slAngle_ = addAngle("slAngle");
    slAngle_->setFrameShape(QFrame::NoFrame);
    slAltitude_ = addSlider("slAltitude", "Altitude", 0, 90, QString());
    slDepth_ = addSlider("slDepth", "Depth", 1, 150, QStringLiteral("%"));
    slBorder_ = addSlider("slBorder", "Border", 1, 99, QString());

    // The position follows the kind; it is kept and shown but not offered.
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("framePosition"));
    auto* positionRow = new QHBoxLayout(frame);
    positionRow->setContentsMargins(0, 0, 0, 0);
    positionRow->addWidget(new QLabel(tr2("Position"), frame));
    cbPosition_ = new QComboBox(frame);
    cbPosition_->setObjectName(QStringLiteral("cbPosition"));
    {
        // The first item added to an empty combo box becomes current and emits
        // currentIndexChanged; the block keeps filling the box from looking like a choice.
        const QSignalBlocker block(cbPosition_);
        // Each item's data equals its row. This must stay so, because showOwn uses the stored
        // position as a row while OnPositionChanged stores the item's data.
        cbPosition_->addItem(QCoreApplication::translate("EmbossEffect", "Bevel"), 0);
        cbPosition_->addItem(QCoreApplication::translate("EmbossEffect", "BaseEmboss"), 1);
        cbPosition_->addItem(QCoreApplication::translate("EmbossEffect", "Scarf"), 2);
    }
    positionRow->addWidget(cbPosition_);
    ownRows()->addWidget(frame);
    frame->hide();
}

// Hands the base pointers into the effect's own record, with the highlight's colour as the shared
// colour. The cast requires an effect derived from BaseEmboss.
EffectPanel::Fields EmbossUI::fieldsOf(LayerEffect& effect) const
{
    auto& p = static_cast<BaseEmboss&>(effect).params;
    return {&p.highlightColor, &p.contour};
}

// Lists the controls made in buildOwnRows; the highlight's controls belong to the base and are
// left out.
QList<QWidget*> EmbossUI::ownInputs() const
{
    return {cbShadowMode_, slShadowOpacity_, shadowColor_, btnUp_,  btnDown_,  slSmooth_,
            slSize_,       slAngle_,         slAltitude_,  slDepth_, slBorder_, cbPosition_};
}

void EmbossUI::showOwn(const LayerEffect& effect)
{
    const Params& p = static_cast<const BaseEmboss&>(effect).params;
    // Looks the mode up by item data, not by row. A mode the box lacks gives -1, which clears the
    // selection, and OnShadowModeChanged ignores that index.
    cbShadowMode_->setCurrentIndex(cbShadowMode_->findData(modeOf(p.ShadowCombiner), Qt::UserRole, Qt::MatchExactly));
    slShadowOpacity_->setValue(percentOf(p.ShadowCombiner));
    shadowColor_->setColor(p.shadowColor);
    (p.isUp ? btnUp_ : btnDown_)->setChecked(true);
    slSize_->setValue(p.size);
    slSmooth_->setValue(p.smooth);
    slAngle_->setValue(p.angle);
    slAltitude_->setValue(p.altitude);
    slDepth_->setValue(p.depth);
    slBorder_->setValue(p.border);
    // A negative position is shown as row 0.
    cbPosition_->setCurrentIndex(std::max(0, p.position));
}

// Uses the kind remembered at construction, so defaults for a Bevel panel come from a fresh Bevel
// and not from a plain Emboss.
LayerEffect* EmbossUI::makeDefault() const
{
    switch (type_) {
    case LayerEffect::TypeBevel:
        return new Bevel();
    case LayerEffect::TypeScarf:
        return new Scarf();
    default:
        return new Emboss();
    }
}

// Replaces the whole record, so members without a visible control, such as the position, are reset
// too.
void EmbossUI::assignDefaults(LayerEffect& target, const LayerEffect& defaults) const
{
    static_cast<BaseEmboss&>(target).params = static_cast<const BaseEmboss&>(defaults).params;
}

void EmbossUI::applyChange(const std::function<bool(const Params&)>& check,
                           const std::function<void(Params&)>& apply)
{
    modifyParams<BaseEmboss>(check, apply);
}

// Stores the value as it arrives, with no clamping here; the ranges given to the sliders in
// buildOwnRows are what bounds it. With a size of 5, a report of 5 changes nothing and 6 is
// written.
void EmbossUI::setInt(int Params::*field, int value)
{
    applyChange([&](const Params& p) { return p.*field == value; },
                [&](Params& p) { p.*field = value; });
}

// An index of -1 means no selection and carries no mode. Choosing mode 2 on a record without a
// combiner already compares equal, so none is created.
void EmbossUI::OnShadowModeChanged(int index)
{
    if (index < 0)
        return;
    const int mode = cbShadowMode_->itemData(index, Qt::UserRole).toInt();
    applyChange([&](const Params& p) { return modeOf(p.ShadowCombiner) == mode; },
                [&](Params& p) { privateCombiner(p.ShadowCombiner).SetMode(mode); });
}

// A value of 45 is stored as 0.45 and reads back as 45. A finer stored opacity such as 0.503 shows
// as 50, and a report of 50 leaves it untouched instead of rounding the record.
void EmbossUI::setPercent(LayerCombiner::ptr_t Params::*combiner, int value)
{
    applyChange([&](const Params& p) { return percentOf(p.*combiner) == value; },
                [&](Params& p) { privateCombiner(p.*combiner).SetOpacity(float(value) / 100.0f); });
}

void EmbossUI::setColour(DataStorage::ColorExchange Params::*colour, const DataStorage::ColorExchange& color)
{
    applyChange([&](const Params& p) { return (p.*colour).sameAs(color, false); },
                [&](Params& p) { p.*colour = color; });
}

void EmbossUI::OnHlOpacityChanged(int value)
{
    setPercent(&Params::HighlightCombiner, value);
}

void EmbossUI::OnShOpacityChanged(int value)
{
    setPercent(&Params::ShadowCombiner, value);
}

void EmbossUI::OnHlColorChanged(DataStorage::ColorExchange color)
{
    setColour(&Params::highlightColor, color);
}

void EmbossUI::OnShColorChanged(DataStorage::ColorExchange color)
{
    setColour(&Params::shadowColor, color);
}

// Serves both buttons and reads just btnUp_, since the pair is exclusive. Clicking the button that
// is already checked finds the same direction in the record and changes nothing.
void EmbossUI::OnUpDownClicked()
{
    const bool up = btnUp_->isChecked();
    applyChange([&](const Params& p) { return p.isUp == up; }, [&](Params& p) { p.isUp = up; });
}

void EmbossUI::OnSizeChanged(int v)
{
    setInt(&Params::size, v);
}

void EmbossUI::OnSmoothChanged(int v)
{
    setInt(&Params::smooth, v);
}

void EmbossUI::OnAngleChanged(int v)
{
    setInt(&Params::angle, v);
}

void EmbossUI::OnAltitudeChanged(int v)
{
    setInt(&Params::altitude, v);
}

void EmbossUI::OnDepthChanged(int v)
{
    setInt(&Params::depth, v);
}

void EmbossUI::OnBorderChanged(int v)
{
    setInt(&Params::border, v);
}

// Skips the cleared state, whose missing item data would convert to 0 and be stored as a real
// position.
void EmbossUI::OnPositionChanged(int index)
{
    if (index < 0)
        return;
    setInt(&Params::position, cbPosition_->itemData(index).toInt());
}

} // namespace Orvex::Document
