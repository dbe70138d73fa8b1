#pragma once
// OneValuePanel: the property panels of the adjustments with one whole number, threshold and
// posterize: one value control under the presets list. A kind record tells the names, the
// control's range, the default and how the value is read from and written into the adjustment;
// presets store the adjustment's own key and compare exactly. Values from presets or the layer
// pass unclamped. A kind may show the histogram of the composite above the control, counted once
// when the panel starts. Life as every adjustment panel. GUI thread only.

#include "document_ui/presets/Presets.h"
#include "filters/adjustments/panels/AdjustmentPanel.h"

#include <cstdint>
#include <vector>

namespace Orvex::GUI {
class Param;
}

class QLabel;

namespace Orvex::Document {

struct OneValueKind
{
    const char* title;   // context "Adjustments"
    const char* context; // of the caption
    const char* caption;
    const char* control; // the control's object name
    const char* slot;    // the panel's slot of the control (SLOT name)
    int low, high;
    int32_t standard; // the default
    Presets* (*list)();
    int32_t (*get)(const Adjustment& a);
    void (*set)(Adjustment& a, int32_t value);
    bool histogram;
};

struct OneValuePresetBase : public Presets::Preset
{
    explicit OneValuePresetBase(int32_t standard) : value(standard), standard(standard) {}
    int32_t value;
    int32_t standard;
    bool isDefault() const override { return value == standard; }
    bool isEqual(const Presets::Preset* other) const override
    {
        const auto* o = dynamic_cast<const OneValuePresetBase*>(other);
        return o && o->value == value;
    }
};

class OneValuePanel : public AdjustmentPanel
{
    Q_OBJECT

public:
    OneValuePanel(AdjustLayer* layer, const OneValueKind& kind, OneValuePresetBase* (*make)());
    ~OneValuePanel() override;

    int32_t value() const { return value_; }
    GUI::Param* valueControl() const { return control_; }
    QLabel* histogramLabel() const { return image_; }

signals:
    void DefferedUpdate();

public slots:
    void retranslate();
    void start(Orvex::Document::WorkSpace* ws);

protected:
    // The body of the panel's value slot.
    void changeValue(int v);

private:
    Presets* panelPresets() const override { return kind_.list(); }
    bool paramsAtDefaults() const override { return value_ == kind_.standard; }
    void resetParams() override { value_ = kind_.standard; }
    void takePreset(const QString& key) override;
    Presets::Preset::ptr_t presetOfParams() const override { return made(value_); }
    void showParams() override { showValue(); }
    void pushRecord() override;
    void emitUpdate() override { emit DefferedUpdate(); }
    void showValue();
    void showHistogram();
    void drawHistogram(const DataStorage::PixelPlane& plane);
    Presets::Preset::ptr_t made(int32_t v) const;

    const OneValueKind& kind_;
    OneValuePresetBase* (*make_)();
    int32_t value_ = 0;
    GUI::Param* control_ = nullptr;
    QLabel* image_ = nullptr;
    // The counted channels of the threshold picture, made by start.
    std::vector<DataStorage::ChannelHistogram> histograms_;
};

} // namespace Orvex::Document
