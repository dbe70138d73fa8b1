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
    slRange_ = bind(addSlider("slRange", "Range", 1, 100, QStringLiteral("%"), tailRows()), &P::range);
    slSpread_ = bind(addSlider("slSpread", "Spread", 0, 100, QStringLiteral("%")), &P::spread);
    slSize_ = bind(addSlider("slSize", "Size", 0, 250, unitShortName(QStringLiteral("px"))), &P::size);
}

InnerGlowUI::InnerGlowUI(const LayerEffectRef& ref, QWidget* parent)
    : EffectPanelOf(ref, "InnerGlowUIClass", QCoreApplication::translate("InnerGlowUIClass", "Inner Glow"), true,
                    parent)
{
    using P = InnerGlowParams;
    nameForm("groupBox_DropShadow", "glowColor");
    resize(250, 249);
    slRange_ = bind(addSlider("slRange", "Range", 1, 100, QStringLiteral("%"), tailRows()), &P::range);
    slChoke_ = bind(addSlider("slChoke", "Choke", 0, 100, QStringLiteral("%")), &P::choke);
    slSize_ = bind(addSlider("slSize", "Size", 0, 250, unitShortName(QStringLiteral("px"))), &P::size);
}

} // namespace Orvex::Document
