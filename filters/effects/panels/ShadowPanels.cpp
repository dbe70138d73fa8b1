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
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    slDistance_ = bind(addSlider("slDistance", "Distance", 0, 3000, px()), &P::distance);
    slDistance_->setNonLinearRange(0, 3000, 50);
    slAngle_ = bind(addAngle("slAngle"), &P::angle);
    slSpread_ = bind(addSlider("slSpread", "Spread", 0, 100, QString()), &P::spread);
    slSize_ = bind(addSlider("slSize", "Size", 0, 250, px()), &P::size);
    chkKnocks_ = bind(addCheck("chkKnocks", "Layer Knocks Out", tailRows()), &P::layerKnocks);
}

InnerShadowUI::InnerShadowUI(const LayerEffectRef& ref, QWidget* parent)
    : EffectPanelOf(ref, "InnerShadowUIClass", QCoreApplication::translate("InnerShadowUIClass", "Inner Shadow"),
                    true, parent)
{
    using P = InnerShadowParams;
    resize(250, 266);
    slDistance_ = bind(addSlider("slDistance", "Distance", 0, 3000, px()), &P::distance);
    slDistance_->setNonLinearRange(0, 3000, 50);
    slAngle_ = bind(addAngle("slAngle"), &P::angle);
    slAngle_->setFrameShadow(QFrame::Raised);
    slChoke_ = bind(addSlider("slChoke", "Choke", 0, 100, QString()), &P::choke);
    slSize_ = bind(addSlider("slSize", "Size", 0, 250, px()), &P::size);
}

} // namespace Orvex::Document
