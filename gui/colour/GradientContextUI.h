#pragma once

#include "algorithms/gradient/GradientData.h"

#include <QWidget>

class QCheckBox;
class QLabel;

// The panel that edits one gradient stop in the gradient editor's pop-up: a colour field, the
// colour and opacity flags, recent colours, opacity and position boxes, a large swatch and the
// colour-space sliders. Every change updates its copy of the stop and emits ParamsChanged.
// GUI thread only.

namespace Orvex::GUI {

class ColorPalette;
class ColorSpaceSliders;
class ColorWidget;
class OrvexSpinBox;
class RecentColors;

class GradientContextUI : public QWidget
{
    Q_OBJECT
public:
    explicit GradientContextUI(QWidget* parent = nullptr);
    ~GradientContextUI() override;

    DataStorage::GradientStop stop;
    bool isEndStop = false;
    void UpdateControls();

    QCheckBox* colorCheck() const { return colorCheck_; }
    QCheckBox* opacityCheck() const { return opacityCheck_; }
    OrvexSpinBox* opacityBox() const { return opacityBox_; }
    OrvexSpinBox* positionBox() const { return positionBox_; }
    ColorPalette* colorPalette() const { return palette_; }
    ColorWidget* swatch() const { return swatch_; }
    RecentColors* recentColors() const { return recentColors_; }
    ColorSpaceSliders* sliders() const { return sliders_; }

signals:
    void ParamsChanged();

protected slots:
    void OnParamsChanged();
    void OnColorSelected(Orvex::DataStorage::ColorExchange color);
    void OnColorFinished(Orvex::DataStorage::ColorExchange color);
    void OnColorChanged(Orvex::DataStorage::ColorExchange color);
    void Retranslate();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QCheckBox* colorCheck_;
    ColorPalette* palette_;
    ColorWidget* swatch_;
    RecentColors* recentColors_;
    QCheckBox* opacityCheck_;
    OrvexSpinBox* opacityBox_;
    OrvexSpinBox* positionBox_;
    QLabel* positionLabel_;
    ColorSpaceSliders* sliders_;
};

} // namespace Orvex::GUI
