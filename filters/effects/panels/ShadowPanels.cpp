/*
 * Builds the two shadow panels by binding each control to one member of the params struct and to
 * the slot that handles its change. The slots pass the new value to setMember with the same member
 * pointer. Unlike the overlay panels, these classes define no showOwn or ownInputs, so bind is the
 * one place where they tie a control to its field.
 */
#include "filters/effects/panels/ShadowPanels.h"

#include "foundation/LengthUnits.h"

#include <QCoreApplication>

namespace Orvex::Document {

namespace {

const QString px()
{
    return unitShortName(QStringLiteral("px"));
}

} // namespace

DropShadowUI::DropShadowUI(const LayerEffectRef& ref, QWidget* parent)
    : EffectPanelOf(ref, "DropShadowUIClass", QCoreApplication::translate("DropShadowUIClass", "Drop Shadow"), true,
                    parent)
{
    using P = DropShadowParams;
    resize(250, 287);
    // With a Maximum vertical policy the size hint is the upper limit: a layout may make the panel
    // lower but does not stretch it.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // bind returns the control it was given, so creating, binding and storing it is one statement.
    // The member named here must be the one that OnDistanceChanged sets, or the slider would show
    // one field and change another.
    slDistance_ = bind(addSlider("slDistance", "Distance", 0, 3000, px()),
                       &P::distance, &DropShadowUI::OnDistanceChanged);
    slDistance_->setNonLinearRange(0, 3000, 50);
    slAngle_ = bind(addAngle("slAngle"), &P::angle, &DropShadowUI::OnAngleChanged);
    slSpread_ = bind(addSlider("slSpread", "Spread", 0, 100, QString()), &P::spread, &DropShadowUI::OnSpreadChanged);
    slSize_ = bind(addSlider("slSize", "Size", 0, 250, px()), &P::size, &DropShadowUI::OnSizeChanged);
    chkKnocks_ = bind(addCheck("chkKnocks", "Layer Knocks Out", tailRows()),
                      &P::layerKnocks, &DropShadowUI::OnKnocksChanged);
}

InnerShadowUI::InnerShadowUI(const LayerEffectRef& ref, QWidget* parent)
    : EffectPanelOf(ref, "InnerShadowUIClass", QCoreApplication::translate("InnerShadowUIClass", "Inner Shadow"),
                    true, parent)
{
    using P = InnerShadowParams;
    resize(250, 266);
    slDistance_ = bind(addSlider("slDistance", "Distance", 0, 3000, px()),
                       &P::distance, &InnerShadowUI::OnDistanceChanged);
    slDistance_->setNonLinearRange(0, 3000, 50);
    slAngle_ = bind(addAngle("slAngle"), &P::angle, &InnerShadowUI::OnAngleChanged);
    slAngle_->setFrameShadow(QFrame::Raised);
    // Choke takes the place of the drop shadow's spread, with the same range of 0 to 100.
    slChoke_ = bind(addSlider("slChoke", "Choke", 0, 100, QString()), &P::choke, &InnerShadowUI::OnChokeChanged);
    slSize_ = bind(addSlider("slSize", "Size", 0, 250, px()), &P::size, &InnerShadowUI::OnSizeChanged);
}

void DropShadowUI::OnDistanceChanged(int value)
{
    setMember(&DropShadowParams::distance, value);
}

void DropShadowUI::OnAngleChanged(int value)
{
    setMember(&DropShadowParams::angle, value);
}

void DropShadowUI::OnSpreadChanged(int value)
{
    setMember(&DropShadowParams::spread, value);
}

void DropShadowUI::OnSizeChanged(int value)
{
    setMember(&DropShadowParams::size, value);
}

// The member pointer also selects the value type: layerKnocks takes the check box's bool where the
// sliders pass an int.
void DropShadowUI::OnKnocksChanged(bool on)
{
    setMember(&DropShadowParams::layerKnocks, on);
}

void InnerShadowUI::OnDistanceChanged(int value)
{
    setMember(&InnerShadowParams::distance, value);
}

void InnerShadowUI::OnAngleChanged(int value)
{
    setMember(&InnerShadowParams::angle, value);
}

void InnerShadowUI::OnChokeChanged(int value)
{
    setMember(&InnerShadowParams::choke, value);
}

void InnerShadowUI::OnSizeChanged(int value)
{
    setMember(&InnerShadowParams::size, value);
}

} // namespace Orvex::Document
