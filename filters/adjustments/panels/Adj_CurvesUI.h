#pragma once
// Adj_CurvesUI: the property panel of a curves layer. One curve per colour channel, and a
// composite curve for RGB and CMYK documents, edited in the curve editor with points or with
// the pen ("Smooth" evens a drawn curve). Four eyedroppers sample the image window: the black,
// white and grey points rewrite channel curves, add-point puts a point on the current curve at
// the sampled input, which a vertical drag then moves. Presets are "Curves"; a preset keeps the colour space
// it was taken in. Life as every adjustment panel: start opens the transaction, every change is
// pushed at once, accept(true) commits one undo step when the curves differ from the layer's
// own. GUI thread only.

#include "document_ui/presets/Presets.h"
#include "filters/adjustments/Adjustment_Curves.h"
#include "filters/adjustments/panels/AutoLevels.h"
#include "filters/adjustments/panels/HistogramImage.h"
#include "filters/adjustments/panels/ChannelMapPanel.h"
#include "cmm/manager/ColorExchange.h"
#include "foundation/PointT.h"

#include <QImage>

#include <map>
#include <memory>
#include <vector>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;

namespace Orvex::GUI {
class CurvesWidget;
class GradientWidget;
class RangeGradientSlider;
} // namespace Orvex::GUI

namespace Orvex::Document {

class PanelEyeDropper;

// The colour of a channel's curve: red, green, blue, cyan, magenta, yellow; black otherwise.
QColor ChannelCurveColor(int channel, float alpha);

class Adj_CurvesUI : public ChannelMapPanel<Adj_CurvesUI, Adjustment_Curves>
{
    Q_OBJECT

public:
    explicit Adj_CurvesUI(AdjustLayer* layer);
    ~Adj_CurvesUI() override;

    static Presets* presetsList();
    static void NormalizeCurvesParams(uint32_t channels, ChannelMap& map);
    // The same normalisation, and the histogram picture behind the curves, under the names the
    // LUT editor uses.
    static void normalizeCurves(uint32_t channels, ChannelMap& map) { NormalizeCurvesParams(channels, map); }
    static QImage drawHistogram(const DataStorage::ChannelHistogram& histogram, QSize size, const QColor& bars)
    {
        return MakeHistogramImage(histogram, size, bars);
    }
    // The lowest channel whose curve is not the identity, else the lowest in the map; 31 for an
    // empty map.
    static int FirstEditedChannel(const ChannelMap& map);
    // The curve editor's index of a channel's curve, -1 for none.
    int CurveIndexOfChannel(int channel) const;

    int currentChannel() const { return channel_; }
    QComboBox* channelBox() const { return cbChannel_; }
    GUI::CurvesWidget* curveBox() const { return curveBox_; }
    QToolButton* splineButton() const { return btnSplineMode_; }
    QToolButton* penButton() const { return btnPenMode_; }
    QToolButton* smoothButton() const { return btnSmooth_; }
    GUI::RangeGradientSlider* rangeSlider() const { return slRange_; }
    enum Sampler { BlackPoint, GrayPoint, WhitePoint, AddPoint };
    QToolButton* samplerButton(Sampler s) const { return samplers_[s]; }
    PanelEyeDropper* eyeDropper() const { return dropper_.get(); }
    QPushButton* autoButton() const { return btnAuto_; }
    QPushButton* autoOptionsButton() const { return btnAutoOptions_; }
    const std::vector<DataStorage::ChannelHistogram>& histograms() const { return histograms_; }
    // A curve reset by the black or white point of the value v (0..1); `usable` when its
    // points count.
    static void pointRule(Adjustment_Curves::sCurve& curve, float v, bool black, bool usable);
    // A curve through the grey point of the value v, D the grey of the whole sample.
    static void grayRule(Adjustment_Curves::sCurve& curve, float v, double D);

signals:
    void DefferedUpdate();
    // After a change of channel or of mode; for a host that redraws clipping warnings.
    void DefferedUpdateIfClipped();
    // At the end of every update of the current channel's controls.
    void ParamsToUICalled();

public slots:
    void retranslate();
    void start(Orvex::Document::WorkSpace* ws);
    void accept(bool ok);

private slots:
    void OnChannelsChanged(int index);
    void OnCurvesBoxMode();
    void OnCurveBoxChanged(int index);
    void OnEyeDropperBtns();
    void OnClickColor(Orvex::DataStorage::ColorExchange colour, Orvex::IPoint point);
    void OnSelectColor(Orvex::DataStorage::ColorExchange colour, Orvex::IPoint point);
    void OnReleaseColor();
    void OnCurveBoxUpdateBackground();
    // The input range of the current curve: stop 0 moves its first point, stop 1 its last.
    void OnCurvesSliderChanged(int stop, float position);
    // "Auto" sets the curves from the histograms at once; "Options..." first asks for the
    // options and recomputes at every change in the dialog.
    void OnAutoBtns();
    void OnGetAutoLevelsParams();

private:
    void showParams() override { ParamsToUI(); }
    void takePreset(const QString& key) override;
    // The first edited channel becomes the current one (none edited: it stays).
    void showFirstEdited();
    void pushRecord() override;
    void buildSamplers(QHBoxLayout* row);
    void updateSamplers();
    // The range slider's stops at the current curve's end points (none in pen mode) and the
    // ramps, reversed for CMYK.
    void updateRangeSlider();
    void pointSample(const std::map<int, float>& v, bool black);
    void graySample(const std::map<int, float>& v);
    void addPointSample(const std::map<int, float>& v, int y);
    void sampled();
    void buildForm();
    // The form, the presets list, the channels and the connections of the controls.
    void InitControls();
    // Every curve into the curve box, then the controls of the current channel.
    void ParamsToUI();
    void UpdateChannelControls();
    // The histograms of the composite, counted once per start, and the current channel's one
    // drawn behind its curve (cached per channel until the box is resized).
    void UpdateHistograms(const DataStorage::PixelPlane& plane);
    void UpdateBackground();

    int channel_ = 0;
    bool single_ = false;
    QComboBox* cbChannel_ = nullptr;
    GUI::CurvesWidget* curveBox_ = nullptr;
    GUI::GradientWidget* frame_ = nullptr;
    GUI::RangeGradientSlider* slRange_ = nullptr;
    QToolButton* btnSplineMode_ = nullptr;
    QToolButton* btnPenMode_ = nullptr;
    QToolButton* btnSmooth_ = nullptr;
    QLabel* label_ = nullptr;
    QToolButton* samplers_[4] = {};
    QPushButton* btnAuto_ = nullptr;
    QPushButton* btnAutoOptions_ = nullptr;
    ACCOptions options_;
    std::unique_ptr<PanelEyeDropper> dropper_;
    std::vector<DataStorage::ChannelHistogram> histograms_;
    std::map<int, QImage> backgrounds_;
    int pressY_ = 0;
    float sampleX_ = 0, sampleY_ = 0;
};

ORVEX_PANEL_PRESETS(Adj_CurvesUI, "Curves")

} // namespace Orvex::Document
