#pragma once
// EffectPanelOf: the part of a panel that follows from its effect's record alone: where the
// shared fields sit, the defaults, and the panel's own controls bound to members of the record
// (shown from it, each change written to it by the panel's slot through the base's change path).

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

    // The control shows the member; its changes reach the panel's slot, which sets the member.
    template <class Control, class Panel>
    Control* bind(Control* control, int Params::*member, void (Panel::*slot)(int))
    {
        connect(control, &Control::valueChanged, static_cast<Panel*>(this), slot);
        bound_.push_back({control, [control, member](const Params& p) { control->setValue(p.*member); }});
        return control;
    }
    template <class Panel>
    QCheckBox* bind(QCheckBox* box, bool Params::*member, void (Panel::*slot)(bool))
    {
        connect(box, &QCheckBox::toggled, static_cast<Panel*>(this), slot);
        bound_.push_back({box, [box, member](const Params& p) { box->setChecked(p.*member); }});
        return box;
    }

    // The change path for one member of the record.
    template <class T>
    void setMember(T Params::*member, T v)
    {
        modifyParams<Effect>([&](const Params& p) { return p.*member == v; }, [&](Params& p) { p.*member = v; });
    }

private:
    struct Bound
    {
        QWidget* input;
        std::function<void(const Params&)> show;
    };
    std::vector<Bound> bound_;
};

} // namespace Orvex::Document
