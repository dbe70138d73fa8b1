#pragma once
// Adj_CurvesUI: the property panel of a curves layer. One curve per colour channel, and a
// composite curve for RGB and CMYK documents, edited in the curve editor with points or with
// the pen ("Smooth" evens a drawn curve). Presets are "Curves"; a preset keeps the colour space
// it was taken in. Life as every adjustment panel: start opens the transaction, every change is
// pushed at once, accept(true) commits one undo step when the curves differ from the layer's
// own. GUI thread only.

#include "document_ui/presets/Presets.h"
#include "filters/adjustments/panels/ChannelMapPreset.h"
#include "filters/adjustments/Adjustment_Curves.h"
#include "filters/adjustments/panels/AdjustmentPanel.h"

class QComboBox;
class QLabel;
class QToolButton;

namespace Orvex::GUI {
class CurvesWidget;
}

namespace Orvex::Document {

// The colour of a channel's curve: red, green, blue, cyan, magenta, yellow; black otherwise.
QColor ChannelCurveColor(int channel, float alpha);

class Adj_CurvesUI : public AdjustmentPanel
{
    Q_OBJECT

public:
    using ChannelMap = Adjustment_Curves::ChannelMap;

    using sPreset = ChannelMapPreset<Adjustment_Curves>;

    explicit Adj_CurvesUI(AdjustLayer* layer);
    ~Adj_CurvesUI() override;

    static Presets* presetsList();
    static void NormalizeCurvesParams(uint32_t channels, ChannelMap& map);
    // The curve editor's index of a channel's curve, -1 for none.
    int CurveIndexOfChannel(int channel) const;

    const ChannelMap& params() const { return map_; }
    int currentChannel() const { return channel_; }
    QComboBox* channelBox() const { return cbChannel_; }
    GUI::CurvesWidget* curveBox() const { return curveBox_; }
    QToolButton* splineButton() const { return btnSplineMode_; }
    QToolButton* penButton() const { return btnPenMode_; }
    QToolButton* smoothButton() const { return btnSmooth_; }

signals:
    void DefferedUpdate();

public slots:
    void retranslate();
    void start(Orvex::Document::WorkSpace* ws);
    void accept(bool ok);
    void OnRestoreDefaults();

private slots:
    void OnLayerInvalidate();
    void OnChannelsChanged(int index);
    void OnCurvesBoxMode();
    void OnCurveBoxChanged(int index);
    void SetCustomPreset();
    void Preset_Activated(QString key);
    void Preset_GetParams(Orvex::Document::Presets::Preset::ptr_t& preset);
    void Preset_Validate(bool silence, const Orvex::Document::Presets::Preset* preset, bool& valid);

private:
    void buildForm();
    void paramsToUI();
    void activate(const QString& key);

    ChannelMap map_;
    int channel_ = 0;
    bool single_ = false;
    QComboBox* cbChannel_ = nullptr;
    GUI::CurvesWidget* curveBox_ = nullptr;
    QToolButton* btnSplineMode_ = nullptr;
    QToolButton* btnPenMode_ = nullptr;
    QToolButton* btnSmooth_ = nullptr;
    QLabel* label_ = nullptr;
};

} // namespace Orvex::Document
