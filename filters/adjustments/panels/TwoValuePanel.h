#pragma once
// TwoValuePanel: the property panels of the adjustments with two numbers, brightness/contrast
// and vibrance/saturation: two value controls with one decimal under the presets list. A kind
// record tells the names, the range and how the values are read from and written into the
// adjustment; presets store the adjustment's own two keys and compare exactly. Values from
// presets or the layer pass unclamped. Life as every adjustment panel. GUI thread only.

#include "document_ui/presets/Presets.h"
#include "filters/adjustments/panels/AdjustmentPanel.h"

namespace Orvex::GUI {
class ParamDbl;
}

namespace Orvex::Document {

struct TwoValueKind
{
    const char* title;   // context "Adjustments"
    const char* context; // of the captions
    const char* first;
    const char* second;
    // The panel's slots of the two controls (SLOT names).
    const char* firstSlot;
    const char* secondSlot;
    double low, high;
    Presets* (*list)();
    void (*get)(const Adjustment& a, double& first, double& second);
    void (*set)(Adjustment& a, double first, double second);
};

struct TwoValuePresetBase : public Presets::Preset
{
    double first = 0, second = 0;
    bool isDefault() const override { return first == 0 && second == 0; }
    bool isEqual(const Presets::Preset* other) const override
    {
        const auto* o = dynamic_cast<const TwoValuePresetBase*>(other);
        return o && o->first == first && o->second == second;
    }
};

// The preset of a two-value adjustment, through its own parameter reader and writer.
template <class AdjustmentT>
struct TwoValuePreset : public TwoValuePresetBase
{
    void save(SettingsGroupRW& group) const override { AdjustmentT::writeParams(first, second, group); }
    void load(const SettingsGroupRO& group) override { AdjustmentT::readParams(first, second, group); }
};

class TwoValuePanel : public AdjustmentPanel
{
    Q_OBJECT

public:
    TwoValuePanel(AdjustLayer* layer, const TwoValueKind& kind, TwoValuePresetBase* (*make)());
    ~TwoValuePanel() override;

    double first() const { return first_; }
    double second() const { return second_; }
    GUI::ParamDbl* firstControl() const { return vFirst_; }
    GUI::ParamDbl* secondControl() const { return vSecond_; }

signals:
    void DefferedUpdate();

public slots:
    void retranslate();
    void start(Orvex::Document::WorkSpace* ws);

protected:
    // The bodies of the panel's two value slots.
    void changeFirst(double v);
    void changeSecond(double v);

private:
    Presets* panelPresets() const override { return kind_.list(); }
    bool paramsAtDefaults() const override { return first_ == 0 && second_ == 0; }
    void resetParams() override { first_ = second_ = 0; }
    void takePreset(const QString& key) override;
    Presets::Preset::ptr_t presetOfParams() const override { return made(first_, second_); }
    void showParams() override { showValues(); }
    void pushRecord() override;
    void emitUpdate() override { emit DefferedUpdate(); }
    void showValues();
    Presets::Preset::ptr_t made(double a, double b) const;

    const TwoValueKind& kind_;
    TwoValuePresetBase* (*make_)();
    double first_ = 0, second_ = 0;
    GUI::ParamDbl* vFirst_ = nullptr;
    GUI::ParamDbl* vSecond_ = nullptr;
};

} // namespace Orvex::Document
