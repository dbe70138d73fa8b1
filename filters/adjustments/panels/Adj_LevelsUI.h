#pragma once
// Adj_LevelsUI: the property panel of a levels layer. Per colour channel, and for the composite
// of an RGB or CMYK document (id 0, "RGB" or "CMYK"), it edits the input black point, the
// midtone (gamma) and the input white point, and the output dark and light levels, with the
// chosen channel's histogram above the input slider, black, gray and white sample colours and
// the automatic correction ("Auto", "Options..."). Presets are "Levels"; a preset keeps the
// colour space it was taken in and applies only to documents of that space.
//
// Life: start(ws) opens the transaction, every change is pushed at once, accept(true) commits
// one undo step when the levels differ from the layer's own, else rolls back. GUI thread only.

#include "document_ui/presets/Presets.h"
#include "filters/adjustments/Adjustment_Levels.h"
#include "filters/adjustments/panels/ChannelMapPanel.h"
#include "filters/adjustments/panels/AutoLevels.h"

#include <QImage>
#include <QPointer>

#include <map>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QToolButton;
class QPushButton;

namespace Orvex::DataStorage {
class ColorExchange;
}

namespace Orvex::GUI {
class OrvexSpinBox;
class OrvexSpinBoxDbl;
class RangeGradientSlider;
} // namespace Orvex::GUI

namespace Orvex::Document {

class PanelEyeDropper;

class Adj_LevelsUI : public ChannelMapPanel<Adj_LevelsUI, Adjustment_Levels>
{
    Q_OBJECT

public:
    explicit Adj_LevelsUI(AdjustLayer* layer);
    ~Adj_LevelsUI() override;

    static Presets* presetsList();

    // Into the form handed on: with a non-identity composite every channel of the set gets an
    // entry; otherwise identity entries (the composite's too) go.
    static void NormalizeLevelsParams(ChannelMap& map, uint32_t channels);

    int currentChannel() const { return channel_; }
    QComboBox* channelBox() const { return cbChannel_; }
    GUI::OrvexSpinBox* srcDark() const { return srcDark_; }
    GUI::OrvexSpinBoxDbl* srcGamma() const { return srcGamma_; }
    GUI::OrvexSpinBox* srcLight() const { return srcLight_; }
    GUI::OrvexSpinBox* dstDark() const { return dstDark_; }
    GUI::OrvexSpinBox* dstLight() const { return dstLight_; }
    GUI::RangeGradientSlider* sliderIn() const { return sliderIn_; }
    GUI::RangeGradientSlider* sliderOut() const { return sliderOut_; }
    QToolButton* blackPoint() const { return btnBlackPoint_; }
    QToolButton* grayPoint() const { return btnGrayPoint_; }
    QToolButton* whitePoint() const { return btnWhitePoint_; }
    QPushButton* autoButton() const { return btnAuto_; }
    QLabel* histogramLabel() const { return lblHistView_; }
    const std::vector<DataStorage::ChannelHistogram>& histograms() const { return histograms_; }
    // Which sample button is down: 0 none, 1 black, 2 gray, 3 white.
    int checkedSampler() const;
    PanelEyeDropper* eyeDropper() const { return dropper_.get(); }

signals:
    void DefferedUpdate();

public slots:
    void retranslate();
    void start(Orvex::Document::WorkSpace* ws);
    void accept(bool ok);
    // A colour sampled in the image (of the document's channels, 0..1 each, id order).
    void OnSampledValues(const std::map<int, float>& values);

private slots:
    void OnParameterChanged();
    void OnChannelsChanged(int index);
    void OnSliderChanged(int stop, float position);
    void OnEyeDropperBtns();
    void OnAutoBtns();
    void OnGetColor(Orvex::DataStorage::ColorExchange colour);
    void OnGetAutoLevelsParams();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void takePreset(const QString& key) override;
    void showParams() override { refreshControls(); }
    void pushRecord() override;
    void buildForm(QWidget* host);
    void refreshControls();
    void refreshSpinBoxes();
    void showHistogram();
    void computeHistograms();
    int firstChangedChannel() const;
    Adjustment_Levels::sChannelParams& entry();

    int channel_ = 0;
    std::unique_ptr<PanelEyeDropper> dropper_;
    ACCOptions options_;
    std::vector<DataStorage::ChannelHistogram> histograms_;
    std::map<int, QImage> images_;
    QComboBox* cbChannel_ = nullptr;
    QLabel* lblHistView_ = nullptr;
    GUI::RangeGradientSlider* sliderIn_ = nullptr;
    GUI::RangeGradientSlider* sliderOut_ = nullptr;
    GUI::OrvexSpinBox* srcDark_ = nullptr;
    GUI::OrvexSpinBoxDbl* srcGamma_ = nullptr;
    GUI::OrvexSpinBox* srcLight_ = nullptr;
    GUI::OrvexSpinBox* dstDark_ = nullptr;
    GUI::OrvexSpinBox* dstLight_ = nullptr;
    QToolButton* btnWhitePoint_ = nullptr;
    QToolButton* btnGrayPoint_ = nullptr;
    QToolButton* btnBlackPoint_ = nullptr;
    QPushButton* btnAuto_ = nullptr;
    QPushButton* btnAutoOptions_ = nullptr;
    QLabel* label2_ = nullptr;
    QLabel* label3_ = nullptr;
    QLabel* label4_ = nullptr;
};

ORVEX_PANEL_PRESETS(Adj_LevelsUI, "Levels")

} // namespace Orvex::Document
