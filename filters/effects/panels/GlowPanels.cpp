/*
 * Builds the two glow panels by pairing each slider with an integer member of the effect's record.
 * bind sets up both directions: a function that shows the member, and a connection to a slot that
 * writes it through setMember. The slots live in these concrete classes because Qt's moc does not
 * support signals and slots in class templates.
 */
#include "filters/effects/panels/GlowPanels.h"

#include "foundation/LengthUnits.h"

#include <QCoreApplication>

namespace Orvex::Document {

OuterGlowUI::OuterGlowUI(const LayerEffectRef& ref, QWidget* parent)
    : EffectPanelOf(ref, "OuterGlowUIClass", QCoreApplication::translate("OuterGlowUIClass", "Outer Glow"), true,
                    parent)
{
    using P = OuterGlowParams;
    nameForm("groupBox_DropShadow", "glowColor");
    resize(250, 249);
    setMinimumSize(220, 0);
    // Range goes into tailRows(), whereas Spread and Size use addSlider's default place, so the
    // order of these calls alone does not give the layout.
    slRange_ = bind(addSlider("slRange", "Range", 1, 100, QStringLiteral("%"), tailRows()),
                    &P::range, &OuterGlowUI::OnRangeChanged);
    slSpread_ = bind(addSlider("slSpread", "Spread", 0, 100, QStringLiteral("%")),
                     &P::spread, &OuterGlowUI::OnSpreadChanged);
    slSize_ = bind(addSlider("slSize", "Size", 0, 250, unitShortName(QStringLiteral("px"))),
                   &P::size, &OuterGlowUI::OnSizeChanged);
}

InnerGlowUI::InnerGlowUI(const LayerEffectRef& ref, QWidget* parent)
    : EffectPanelOf(ref, "InnerGlowUIClass", QCoreApplication::translate("InnerGlowUIClass", "Inner Glow"), true,
                    parent)
{
    using P = InnerGlowParams;
    nameForm("groupBox_DropShadow", "glowColor");
    resize(250, 249);
    slRange_ = bind(addSlider("slRange", "Range", 1, 100, QStringLiteral("%"), tailRows()),
                    &P::range, &InnerGlowUI::OnRangeChanged);
    // Choke takes the place that Spread has in the outer glow's panel, with the same 0 to 100
    // range but its own record member.
    slChoke_ = bind(addSlider("slChoke", "Choke", 0, 100, QStringLiteral("%")),
                    &P::choke, &InnerGlowUI::OnChokeChanged);
    slSize_ = bind(addSlider("slSize", "Size", 0, 250, unitShortName(QStringLiteral("px"))),
                   &P::size, &InnerGlowUI::OnSizeChanged);
}

// setMember compares first: with a range of 50, a report of 50 leaves the record alone and 51 is
// written.
void OuterGlowUI::OnRangeChanged(int value)
{
    setMember(&OuterGlowParams::range, value);
}

void OuterGlowUI::OnSpreadChanged(int value)
{
    setMember(&OuterGlowParams::spread, value);
}

void OuterGlowUI::OnSizeChanged(int value)
{
    setMember(&OuterGlowParams::size, value);
}

void InnerGlowUI::OnRangeChanged(int value)
{
    setMember(&InnerGlowParams::range, value);
}

void InnerGlowUI::OnChokeChanged(int value)
{
    setMember(&InnerGlowParams::choke, value);
}

void InnerGlowUI::OnSizeChanged(int value)
{
    setMember(&InnerGlowParams::size, value);
}

} // namespace Orvex::Document
