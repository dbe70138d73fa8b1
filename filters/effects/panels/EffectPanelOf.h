#pragma once
// EffectPanelOf: the part of a panel that follows from its effect's record alone: where the
// shared fields sit, the defaults, and the panel's own controls bound to members of the record
// (shown from it, each change written to it through the base's change path).

#include "filters/effects/panels/EffectPanel.h"
#include "gui/widgets/OrvexAngleParam.h"
#include "gui/widgets/Param.h"

#include <QCheckBox>

#include <functional>
#include <vector>

namespace Orvex::Document {

template <class Effect>
class EffectPanelOf : public EffectPanel
{
protected:
    using Params = typename Effect::EffectParams;
    using EffectPanel::EffectPanel;

    Fields fieldsOf(LayerEffect& effect) const override
    {
        auto& p = static_cast<Effect&>(effect).params;
        return {&p.colour, &p.contour};
    }
    LayerEffect* makeDefault() const override { return new Effect(); }
    void assignDefaults(LayerEffect& target, const LayerEffect& defaults) const override
    {
        static_cast<Effect&>(target).params = static_cast<const Effect&>(defaults).params;
    }
    void showOwn(const LayerEffect& effect) override
    {
        for (const Bound& b : bound_)
            b.show(static_cast<const Effect&>(effect).params);
    }
    QList<QWidget*> ownInputs() const override
    {
        QList<QWidget*> inputs;
        for (const Bound& b : bound_)
            inputs.push_back(b.input);
        return inputs;
    }

    template <class Control>
    Control* bind(Control* control, int Params::*member)
    {
        connect(control, &Control::valueChanged, this, [this, member](int v) { setMember(member, v); });
        bound_.push_back({control, [control, member](const Params& p) { control->setValue(p.*member); }});
        return control;
    }
    QCheckBox* bind(QCheckBox* box, bool Params::*member)
    {
        connect(box, &QCheckBox::toggled, this, [this, member](bool on) { setMember(member, on); });
        bound_.push_back({box, [box, member](const Params& p) { box->setChecked(p.*member); }});
        return box;
    }

private:
    template <class T>
    void setMember(T Params::*member, T v)
    {
        modifyParams<Effect>([&](const Params& p) { return p.*member == v; }, [&](Params& p) { p.*member = v; });
    }

    struct Bound
    {
        QWidget* input;
        std::function<void(const Params&)> show;
    };
    std::vector<Bound> bound_;
};

} // namespace Orvex::Document
