#pragma once
// The panels of the two glow effects: OuterGlowUI (range, spread, size) and InnerGlowUI (range,
// choke, size). Both add their rows to the shared effect panel (EffectPanel.h).

#include "filters/effects/Effect_InnerGlow.h"
#include "filters/effects/Effect_OuterGlow.h"
#include "filters/effects/panels/EffectPanelOf.h"

namespace Orvex::Document {

class OuterGlowUI : public EffectPanelOf<OuterGlow>
{
    Q_OBJECT

public:
    explicit OuterGlowUI(const LayerEffectRef& ref, QWidget* parent = nullptr);

    GUI::Param* rangeSlider() const { return slRange_; }
    GUI::Param* spreadSlider() const { return slSpread_; }
    GUI::Param* sizeSlider() const { return slSize_; }

protected slots:
    void OnRangeChanged(int value);
    void OnSpreadChanged(int value);
    void OnSizeChanged(int value);

private:
    GUI::Param* slRange_;
    GUI::Param* slSpread_;
    GUI::Param* slSize_;
};

class InnerGlowUI : public EffectPanelOf<InnerGlow>
{
    Q_OBJECT

public:
    explicit InnerGlowUI(const LayerEffectRef& ref, QWidget* parent = nullptr);

    GUI::Param* rangeSlider() const { return slRange_; }
    GUI::Param* chokeSlider() const { return slChoke_; }
    GUI::Param* sizeSlider() const { return slSize_; }

protected slots:
    void OnRangeChanged(int value);
    void OnChokeChanged(int value);
    void OnSizeChanged(int value);

private:
    GUI::Param* slRange_;
    GUI::Param* slChoke_;
    GUI::Param* slSize_;
};

} // namespace Orvex::Document
