#include "filters/effects/panels/GlowPanels.h"

#include "foundation/LengthUnits.h"
#include "gui/widgets/Param.h"

#include <QCoreApplication>

namespace Orvex::Document {

OuterGlowUI::OuterGlowUI(const LayerEffectRef& ref, QWidget* parent)
    : EffectPanel(ref, "OuterGlowUIClass", QCoreApplication::translate("OuterGlowUIClass", "Outer Glow"), true,
                  parent)
{
    slRange_ = addSlider("slRange", "Range", 1, 100, QStringLiteral("%"));
    slSpread_ = addSlider("slSpread", "Spread", 0, 100, QStringLiteral("%"));
    slSize_ = addSlider("slSize", "Size", 0, 250, unitShortName(QStringLiteral("px")));
    connect(slRange_, &GUI::Param::valueChanged, this, &OuterGlowUI::OnRangeChanged);
    connect(slSpread_, &GUI::Param::valueChanged, this, &OuterGlowUI::OnSpreadChanged);
    connect(slSize_, &GUI::Param::valueChanged, this, &OuterGlowUI::OnSizeChanged);
}

EffectPanel::Fields OuterGlowUI::fieldsOf(LayerEffect& effect) const
{
    auto& p = static_cast<OuterGlow&>(effect).params;
    return {&p.combiner, &p.colour, &p.contour};
}

QList<QWidget*> OuterGlowUI::ownInputs() const
{
    return {slRange_, slSpread_, slSize_};
}

void OuterGlowUI::showOwn(const LayerEffect& effect)
{
    const auto& p = static_cast<const OuterGlow&>(effect).params;
    slRange_->setValue(p.range);
    slSpread_->setValue(p.spread);
    slSize_->setValue(p.size);
}

void OuterGlowUI::assignDefaults(LayerEffect& target, const LayerEffect& defaults) const
{
    static_cast<OuterGlow&>(target).params = static_cast<const OuterGlow&>(defaults).params;
}

void OuterGlowUI::OnRangeChanged(int v)
{
    modifyParams<OuterGlow>([&](const OuterGlowParams& p) { return p.range == v; },
                            [&](OuterGlowParams& p) { p.range = v; });
}

void OuterGlowUI::OnSpreadChanged(int v)
{
    modifyParams<OuterGlow>([&](const OuterGlowParams& p) { return p.spread == v; },
                            [&](OuterGlowParams& p) { p.spread = v; });
}

void OuterGlowUI::OnSizeChanged(int v)
{
    modifyParams<OuterGlow>([&](const OuterGlowParams& p) { return p.size == v; },
                            [&](OuterGlowParams& p) { p.size = v; });
}

InnerGlowUI::InnerGlowUI(const LayerEffectRef& ref, QWidget* parent)
    : EffectPanel(ref, "InnerGlowUIClass", QCoreApplication::translate("InnerGlowUIClass", "Inner Glow"), true,
                  parent)
{
    slRange_ = addSlider("slRange", "Range", 1, 100, QStringLiteral("%"));
    slChoke_ = addSlider("slChoke", "Choke", 0, 100, QStringLiteral("%"));
    slSize_ = addSlider("slSize", "Size", 0, 250, unitShortName(QStringLiteral("px")));
    connect(slRange_, &GUI::Param::valueChanged, this, &InnerGlowUI::OnRangeChanged);
    connect(slChoke_, &GUI::Param::valueChanged, this, &InnerGlowUI::OnChokeChanged);
    connect(slSize_, &GUI::Param::valueChanged, this, &InnerGlowUI::OnSizeChanged);
}

EffectPanel::Fields InnerGlowUI::fieldsOf(LayerEffect& effect) const
{
    auto& p = static_cast<InnerGlow&>(effect).params;
    return {&p.combiner, &p.colour, &p.contour};
}

QList<QWidget*> InnerGlowUI::ownInputs() const
{
    return {slRange_, slChoke_, slSize_};
}

void InnerGlowUI::showOwn(const LayerEffect& effect)
{
    const auto& p = static_cast<const InnerGlow&>(effect).params;
    slRange_->setValue(p.range);
    slChoke_->setValue(p.choke);
    slSize_->setValue(p.size);
}

void InnerGlowUI::assignDefaults(LayerEffect& target, const LayerEffect& defaults) const
{
    static_cast<InnerGlow&>(target).params = static_cast<const InnerGlow&>(defaults).params;
}

void InnerGlowUI::OnRangeChanged(int v)
{
    modifyParams<InnerGlow>([&](const InnerGlowParams& p) { return p.range == v; },
                            [&](InnerGlowParams& p) { p.range = v; });
}

void InnerGlowUI::OnChokeChanged(int v)
{
    modifyParams<InnerGlow>([&](const InnerGlowParams& p) { return p.choke == v; },
                            [&](InnerGlowParams& p) { p.choke = v; });
}

void InnerGlowUI::OnSizeChanged(int v)
{
    modifyParams<InnerGlow>([&](const InnerGlowParams& p) { return p.size == v; },
                            [&](InnerGlowParams& p) { p.size = v; });
}

} // namespace Orvex::Document
