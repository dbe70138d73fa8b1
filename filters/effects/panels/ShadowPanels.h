#pragma once
// The panels of the two shadow effects: DropShadowUI (distance, angle, spread, size, "Layer
// Knocks Out") and InnerShadowUI (the same with choke in place of spread and no knock-out). Both
// add their rows to the shared effect panel (EffectPanel.h).

#include "filters/effects/Effect_DropShadow.h"
#include "filters/effects/Effect_InnerShadow.h"
#include "filters/effects/panels/EffectPanelOf.h"

namespace Orvex::Document {

class DropShadowUI : public EffectPanelOf<DropShadow>
{
    Q_OBJECT

public:
    explicit DropShadowUI(const LayerEffectRef& ref, QWidget* parent = nullptr);

    GUI::Param* distanceSlider() const { return slDistance_; }
    GUI::OrvexAngleParam* angleControl() const { return slAngle_; }
    GUI::Param* spreadSlider() const { return slSpread_; }
    GUI::Param* sizeSlider() const { return slSize_; }
    QCheckBox* knocksBox() const { return chkKnocks_; }

protected slots:
    void OnDistanceChanged(int value);
    void OnAngleChanged(int value);
    void OnSpreadChanged(int value);
    void OnSizeChanged(int value);
    void OnKnocksChanged(bool on);

private:
    GUI::Param* slDistance_;
    GUI::OrvexAngleParam* slAngle_;
    GUI::Param* slSpread_;
    GUI::Param* slSize_;
    QCheckBox* chkKnocks_;
};

class InnerShadowUI : public EffectPanelOf<InnerShadow>
{
    Q_OBJECT

public:
    explicit InnerShadowUI(const LayerEffectRef& ref, QWidget* parent = nullptr);

    GUI::Param* distanceSlider() const { return slDistance_; }
    GUI::OrvexAngleParam* angleControl() const { return slAngle_; }
    GUI::Param* chokeSlider() const { return slChoke_; }
    GUI::Param* sizeSlider() const { return slSize_; }

protected slots:
    void OnDistanceChanged(int value);
    void OnAngleChanged(int value);
    void OnChokeChanged(int value);
    void OnSizeChanged(int value);

private:
    GUI::Param* slDistance_;
    GUI::OrvexAngleParam* slAngle_;
    GUI::Param* slChoke_;
    GUI::Param* slSize_;
};

} // namespace Orvex::Document
