#pragma once
// The two post-correction panels of the side panel. Adj_PostUI edits brightness, contrast and the
// master hue and saturation of the main window's values (hue is hidden) and emits one deferred
// update per change; Adj_VignetteUI edits the vignette's colour, amount, size, shape, smoothness
// and centre shift. Both set their controls with the controls' signals blocked. Texts of the
// contexts "Adj_PostUIClass" and "Adj_VignetteUIClass". GUI thread only.

#include "app/PostCorrection.h"

#include <QPointF>
#include <QWidget>

class QDoubleSpinBox;
class QLabel;

namespace Orvex::GUI {
class Param;
class OrvexParam;
class OrvexShift;
class colorButton;
} // namespace Orvex::GUI

namespace Orvex::Document {

class Adj_PostUI : public QWidget
{
    Q_OBJECT

public:
    Adj_PostUI(Adjustment_HueSaturation::sParams* hueSaturation, BrightnessContrast* brightnessContrast,
               QWidget* parent = nullptr);
    ~Adj_PostUI() override;

    void updateControls();
    void setColorControlsEnabled(bool enabled);

    GUI::Param* vBrightness = nullptr;
    GUI::Param* vContrast = nullptr;
    GUI::Param* vHue = nullptr;
    GUI::Param* vSaturation = nullptr;

signals:
    void DefferedUpdateBC();
    void DefferedUpdateHS();

public slots:
    void retranslate();
    void OnRestoreDefaults();
    void OnParamChanged(int value);

private:
    Adjustment_HueSaturation::sParams* hs_;
    BrightnessContrast* bc_;
};

class Adj_VignetteUI : public QWidget
{
    Q_OBJECT

public:
    explicit Adj_VignetteUI(VignetteParams* params, QWidget* parent = nullptr);
    ~Adj_VignetteUI() override;

    void updateControls();

    GUI::colorButton* vintageColor = nullptr;
    GUI::OrvexParam* vintageAmount = nullptr;
    GUI::OrvexParam* vintageMidp = nullptr;
    GUI::OrvexParam* vintageRndss = nullptr;
    GUI::OrvexParam* vintageFeather = nullptr;
    GUI::OrvexShift* vintageShiftFrame = nullptr;
    QDoubleSpinBox* vintageShift_X = nullptr;
    QDoubleSpinBox* vintageShift_Y = nullptr;

signals:
    void DefferedUpdate();

public slots:
    void retranslate();
    void OnRestoreDefaults();
    void OnParameterChanged();
    void OnShiftChanged(QPointF point);

private:
    VignetteParams* params_;
    QLabel* labelX_ = nullptr;
    QLabel* labelY_ = nullptr;
};

} // namespace Orvex::Document
