#include "filters/effects/panels/ShadowPanels.h"

#include "foundation/LengthUnits.h"
#include "gui/widgets/OrvexAngleParam.h"
#include "gui/widgets/Param.h"

#include <QCheckBox>
#include <QCoreApplication>

namespace Orvex::Document {

namespace {

const QString px()
{
    return unitShortName(QStringLiteral("px"));
}

template <class P>
EffectPanel::Fields fieldsOfRecord(P& p)
{
    return {&p.combiner, &p.colour, &p.contour};
}

// Distance, angle, the fifth slider and size, shown alike by both panels.
template <class P>
void showRows(const P& p, int fifth, GUI::Param* distance, GUI::OrvexAngleParam* angle, GUI::Param* fifthSlider,
              GUI::Param* size)
{
    distance->setValue(p.distance);
    angle->setValue(p.angle);
    fifthSlider->setValue(fifth);
    size->setValue(p.size);
}

} // namespace

DropShadowUI::DropShadowUI(const LayerEffectRef& ref, QWidget* parent)
    : EffectPanel(ref, "DropShadowUIClass",
                  QCoreApplication::translate("DropShadowUIClass", "Drop Shadow"), true, parent)
{
    resize(250, 287);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    slDistance_ = addSlider("slDistance", "Distance", 0, 3000, px());
    slDistance_->setRange(0, 3000, 50);
    slAngle_ = addAngle("slAngle");
    slSpread_ = addSlider("slSpread", "Spread", 0, 100, QString());
    slSize_ = addSlider("slSize", "Size", 0, 250, px());
    chkKnocks_ = addCheck("chkKnocks", "Layer Knocks Out", tailRows());
    connect(slDistance_, &GUI::Param::valueChanged, this, &DropShadowUI::OnDistanceChanged);
    connect(slAngle_, &GUI::OrvexAngleParam::valueChanged, this, &DropShadowUI::OnAngleChanged);
    connect(slSpread_, &GUI::Param::valueChanged, this, &DropShadowUI::OnSpreadChanged);
    connect(slSize_, &GUI::Param::valueChanged, this, &DropShadowUI::OnSizeChanged);
    connect(chkKnocks_, &QCheckBox::toggled, this, &DropShadowUI::OnKnocksChanged);
}

EffectPanel::Fields DropShadowUI::fieldsOf(LayerEffect& effect) const
{
    return fieldsOfRecord(static_cast<DropShadow&>(effect).params);
}

QList<QWidget*> DropShadowUI::ownInputs() const
{
    return {slDistance_, slAngle_, slSpread_, slSize_, chkKnocks_};
}

void DropShadowUI::showOwn(const LayerEffect& effect)
{
    const auto& p = static_cast<const DropShadow&>(effect).params;
    showRows(p, p.spread, slDistance_, slAngle_, slSpread_, slSize_);
    chkKnocks_->setChecked(p.layerKnocks);
}

void DropShadowUI::assignDefaults(LayerEffect& target, const LayerEffect& defaults) const
{
    static_cast<DropShadow&>(target).params = static_cast<const DropShadow&>(defaults).params;
}

void DropShadowUI::OnDistanceChanged(int v)
{
    modifyParams<DropShadow>([&](const DropShadowParams& p) { return p.distance == v; },
                             [&](DropShadowParams& p) { p.distance = v; });
}

void DropShadowUI::OnAngleChanged(int v)
{
    modifyParams<DropShadow>([&](const DropShadowParams& p) { return p.angle == v; },
                             [&](DropShadowParams& p) { p.angle = v; });
}

void DropShadowUI::OnSpreadChanged(int v)
{
    modifyParams<DropShadow>([&](const DropShadowParams& p) { return p.spread == v; },
                             [&](DropShadowParams& p) { p.spread = v; });
}

void DropShadowUI::OnSizeChanged(int v)
{
    modifyParams<DropShadow>([&](const DropShadowParams& p) { return p.size == v; },
                             [&](DropShadowParams& p) { p.size = v; });
}

void DropShadowUI::OnKnocksChanged(bool on)
{
    modifyParams<DropShadow>([&](const DropShadowParams& p) { return p.layerKnocks == on; },
                             [&](DropShadowParams& p) { p.layerKnocks = on; });
}

InnerShadowUI::InnerShadowUI(const LayerEffectRef& ref, QWidget* parent)
    : EffectPanel(ref, "InnerShadowUIClass",
                  QCoreApplication::translate("InnerShadowUIClass", "Inner Shadow"), true, parent)
{
    resize(250, 266);
    slDistance_ = addSlider("slDistance", "Distance", 0, 3000, px());
    slDistance_->setRange(0, 3000, 50);
    slAngle_ = addAngle("slAngle");
    slAngle_->setFrameShadow(QFrame::Raised);
    slChoke_ = addSlider("slChoke", "Choke", 0, 100, QString());
    slSize_ = addSlider("slSize", "Size", 0, 250, px());
    connect(slDistance_, &GUI::Param::valueChanged, this, &InnerShadowUI::OnDistanceChanged);
    connect(slAngle_, &GUI::OrvexAngleParam::valueChanged, this, &InnerShadowUI::OnAngleChanged);
    connect(slChoke_, &GUI::Param::valueChanged, this, &InnerShadowUI::OnChokeChanged);
    connect(slSize_, &GUI::Param::valueChanged, this, &InnerShadowUI::OnSizeChanged);
}

EffectPanel::Fields InnerShadowUI::fieldsOf(LayerEffect& effect) const
{
    return fieldsOfRecord(static_cast<InnerShadow&>(effect).params);
}

QList<QWidget*> InnerShadowUI::ownInputs() const
{
    return {slDistance_, slAngle_, slChoke_, slSize_};
}

void InnerShadowUI::showOwn(const LayerEffect& effect)
{
    const auto& p = static_cast<const InnerShadow&>(effect).params;
    showRows(p, p.choke, slDistance_, slAngle_, slChoke_, slSize_);
}

void InnerShadowUI::assignDefaults(LayerEffect& target, const LayerEffect& defaults) const
{
    static_cast<InnerShadow&>(target).params = static_cast<const InnerShadow&>(defaults).params;
}

void InnerShadowUI::OnDistanceChanged(int v)
{
    modifyParams<InnerShadow>([&](const InnerShadowParams& p) { return p.distance == v; },
                              [&](InnerShadowParams& p) { p.distance = v; });
}

void InnerShadowUI::OnAngleChanged(int v)
{
    modifyParams<InnerShadow>([&](const InnerShadowParams& p) { return p.angle == v; },
                              [&](InnerShadowParams& p) { p.angle = v; });
}

void InnerShadowUI::OnChokeChanged(int v)
{
    modifyParams<InnerShadow>([&](const InnerShadowParams& p) { return p.choke == v; },
                              [&](InnerShadowParams& p) { p.choke = v; });
}

void InnerShadowUI::OnSizeChanged(int v)
{
    modifyParams<InnerShadow>([&](const InnerShadowParams& p) { return p.size == v; },
                              [&](InnerShadowParams& p) { p.size = v; });
}

} // namespace Orvex::Document
