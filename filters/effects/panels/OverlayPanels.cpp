/*
 * Builds the panels of three layer effects and carries changes between their controls and the
 * effect's params. Each constructor creates its own controls first and connects their signals
 * last, so building the panel runs none of the slots here. showOwn copies params into the
 * controls; the slots go the other way, each handing modifyParams a test and a change for a single
 * field. The colour, and for the satin the contour, are not handled by these slots: fieldsOf gives
 * the base pointers to them. ColorOverlayUI has no controls of its own and therefore no slots.
 */
#include "filters/effects/panels/OverlayPanels.h"

#include "foundation/LengthUnits.h"
#include "gui/widgets/OrvexAngleParam.h"
#include "gui/widgets/Param.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace Orvex::Document {

namespace {

QString px()
{
    return unitShortName(QStringLiteral("px"));
}

} // namespace

ColorOverlayUI::ColorOverlayUI(const LayerEffectRef& ref, QWidget* parent)
    : EffectPanel(ref, "ColorOverlayUIClass",
                  QCoreApplication::translate("ColorOverlayUIClass", "Color Overlay"), false, parent)
{
    nameForm("groupBox_ColorOpacity", "overlayColor");
    groupBox()->setMinimumWidth(0);
    resize(250, 137);
    setMinimumWidth(250);
    defaultOnPress();
}

// The result points into the effect's own params and copies nothing, so it is valid only while
// that effect lives. The cast is unchecked: the effect must be a ColorOverlay. The null second
// pointer says that this effect has no contour.
EffectPanel::Fields ColorOverlayUI::fieldsOf(LayerEffect& effect) const
{
    auto& p = static_cast<ColorOverlay&>(effect).params;
    return {&p.colour, nullptr};
}

// Replaces the whole params struct in one assignment, so a field added to it later is reset too
// without a change here.
void ColorOverlayUI::assignDefaults(LayerEffect& target, const LayerEffect& defaults) const
{
    static_cast<ColorOverlay&>(target).params = static_cast<const ColorOverlay&>(defaults).params;
}

SatinUI::SatinUI(const LayerEffectRef& ref, QWidget* parent)
    : EffectPanel(ref, "SatinUIClass", QCoreApplication::translate("SatinUIClass", "Satin"), true, parent)
{
    nameForm("groupBox_DropShadow", "satinColor");
    groupBox()->setMinimumWidth(0);
    resize(250, 253);
    setMinimumWidth(250);
    slDistance_ = addSlider("slDistance", "Distance", 0, 250, px());
    slAngle_ = addAngle("slAngle");
    slSize_ = addSlider("slSize", "Size", 0, 250, px());
    chkInvert_ = addCheck("chkInvert", "Invert", tailRows());
    // The satin offers no noise.
    noiseSlider()->hide();
    // Connected after all four controls exist, since a slot may run as soon as its signal is
    // wired.
    connect(slDistance_, &GUI::Param::valueChanged, this, &SatinUI::OnDistanceChanged);
    connect(slAngle_, &GUI::OrvexAngleParam::valueChanged, this, &SatinUI::OnAngleChanged);
    connect(slSize_, &GUI::Param::valueChanged, this, &SatinUI::OnSizeChanged);
    connect(chkInvert_, &QCheckBox::toggled, this, &SatinUI::OnInvertChanged);
}

EffectPanel::Fields SatinUI::fieldsOf(LayerEffect& effect) const
{
    auto& p = static_cast<Satin&>(effect).params;
    return {&p.colour, &p.contour};
}

// Lists the same four controls that showOwn fills; a new control belongs in both, and in the
// connections of the constructor.
QList<QWidget*> SatinUI::ownInputs() const
{
    return {slDistance_, slAngle_, slSize_, chkInvert_};
}

void SatinUI::showOwn(const LayerEffect& effect)
{
    const auto& p = static_cast<const Satin&>(effect).params;
    slDistance_->setValue(p.distance);
    slAngle_->setValue(p.angle);
    slSize_->setValue(p.size);
    chkInvert_->setChecked(p.invert);
}

void SatinUI::assignDefaults(LayerEffect& target, const LayerEffect& defaults) const
{
    static_cast<Satin&>(target).params = static_cast<const Satin&>(defaults).params;
}

// The first lambda tells whether the params already hold the value, the second stores it. Both
// capture v by reference, so they may be used only during this call.
void SatinUI::OnDistanceChanged(int v)
{
    modifyParams<Satin>([&](const SatinParams& p) { return p.distance == v; }, [&](SatinParams& p) { p.distance = v; });
}

void SatinUI::OnAngleChanged(int v)
{
    modifyParams<Satin>([&](const SatinParams& p) { return p.angle == v; }, [&](SatinParams& p) { p.angle = v; });
}

void SatinUI::OnSizeChanged(int v)
{
    modifyParams<Satin>([&](const SatinParams& p) { return p.size == v; }, [&](SatinParams& p) { p.size = v; });
}

void SatinUI::OnInvertChanged(bool on)
{
    modifyParams<Satin>([&](const SatinParams& p) { return p.invert == on; }, [&](SatinParams& p) { p.invert = on; });
}

ColorStrokeUI::ColorStrokeUI(const LayerEffectRef& ref, QWidget* parent)
    : EffectPanel(ref, "ColorStrokeUIClass", QCoreApplication::translate("ColorStrokeUIClass", "Color Stroke"),
                  false, parent)
{
    nameForm("groupBox_ColorStroke", "satinColor");
    groupBox()->setMinimumWidth(0);
    resize(250, 195);
    defaultOnPress();
    // Size starts at 1, unlike the satin's 0; readColorStroke limits stored sizes to the same 1 to
    // 250.
    slSize_ = addSlider("slSize", "Size", 1, 250, px());
    slSmooth_ = addSlider("slSmooth", "Smooth", 0, 50, px());
    // The slider's parent widget also owns the combo box and its label, so slSize_ has to be
    // created before them.
    cbPosition_ = new QComboBox(slSize_->parentWidget());
    cbPosition_->setObjectName(QStringLiteral("cbPosition"));
    {
        // Adding the first item moves the current index from -1 to 0, which would emit
        // currentIndexChanged; the blocker holds that back until the list is complete.
        const QSignalBlocker block(cbPosition_);
        cbPosition_->clear();
        const char* names[] = {QT_TRANSLATE_NOOP("StrokeEffect", "Inner"), QT_TRANSLATE_NOOP("StrokeEffect", "Center"),
                               QT_TRANSLATE_NOOP("StrokeEffect", "Outer")};
        // Each item carries its position code as data: 0 Inner, 1 Center, 2 Outer.
        // QT_TRANSLATE_NOOP only marks the names for translation; the lookup happens here, in the
        // same "StrokeEffect" context.
        for (int code = 0; code < 3; ++code)
            cbPosition_->addItem(QCoreApplication::translate("StrokeEffect", names[code]), code);
    }
    auto* row = new QHBoxLayout();
    row->setSpacing(6);
    auto* positionLabel = new QLabel(tr2("Position"), slSize_->parentWidget());
    positionLabel->setObjectName(QStringLiteral("label_2"));
    row->addWidget(positionLabel);
    row->addWidget(cbPosition_, 1);
    ownRows()->addLayout(row);
    connect(slSize_, &GUI::Param::valueChanged, this, &ColorStrokeUI::OnSizeChanged);
    connect(slSmooth_, &GUI::Param::valueChanged, this, &ColorStrokeUI::OnSmoothChanged);
    connect(cbPosition_, qOverload<int>(&QComboBox::currentIndexChanged), this, &ColorStrokeUI::OnPositionChanged);
}

EffectPanel::Fields ColorStrokeUI::fieldsOf(LayerEffect& effect) const
{
    auto& p = static_cast<ColorStroke&>(effect).params;
    return {&p.colour, nullptr};
}

QList<QWidget*> ColorStrokeUI::ownInputs() const
{
    return {slSize_, slSmooth_, cbPosition_};
}

void ColorStrokeUI::showOwn(const LayerEffect& effect)
{
    const auto& p = static_cast<const ColorStroke&>(effect).params;
    slSize_->setValue(p.size);
    slSmooth_->setValue(p.smooth);
    // Looks the code up in the item data instead of using it as a row. A code that no item carries
    // gives -1, which clears the selection.
    cbPosition_->setCurrentIndex(cbPosition_->findData(p.position, Qt::UserRole, Qt::MatchExactly));
}

void ColorStrokeUI::assignDefaults(LayerEffect& target, const LayerEffect& defaults) const
{
    static_cast<ColorStroke&>(target).params = static_cast<const ColorStroke&>(defaults).params;
}

void ColorStrokeUI::OnSizeChanged(int v)
{
    modifyParams<ColorStroke>([&](const ColorStrokeParams& p) { return p.size == v; },
                              [&](ColorStrokeParams& p) { p.size = v; });
}

void ColorStrokeUI::OnSmoothChanged(int v)
{
    modifyParams<ColorStroke>([&](const ColorStrokeParams& p) { return p.smooth == v; },
                              [&](ColorStrokeParams& p) { p.smooth = v; });
}

void ColorStrokeUI::OnPositionChanged(int index)
{
    // An index of -1 means no selection, as showOwn produces for an unknown code; returning here
    // keeps the effect's stored position.
    if (index < 0)
        return;
    const int code = cbPosition_->itemData(index).toInt();
    modifyParams<ColorStroke>([&](const ColorStrokeParams& p) { return p.position == code; },
                              [&](ColorStrokeParams& p) { p.position = code; });
}

} // namespace Orvex::Document
