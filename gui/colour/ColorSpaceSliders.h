#pragma once

#include "cmm/manager/ColorExchange.h"

#include <QWidget>

#include <memory>

class QSpacerItem;
class QVBoxLayout;

// One colour as a column of component sliders in one colour model: one for grey, three for RGB
// and Lab, four for CMYK (each a SliderAndSpinBox whose groove names the component). Moving a
// slider rebuilds the colour (converted into the sliders' model through the colour manager) and
// emits it when its colour components changed; a colour set from outside moves the sliders
// without emitting. It holds the shared colour set for its lifetime. GUI thread only.

namespace Orvex::GUI {

class ColorSet;
class SliderAndSpinBox;

class ColorSpaceSliders : public QWidget
{
    Q_OBJECT
public:
    explicit ColorSpaceSliders(QWidget* parent = nullptr);
    ~ColorSpaceSliders() override;

    void SetColorSpace(int model);
    // The model of the stop panel's sliders, from the application settings.
    static int popupColorSpace();
    int componentCount() const { return componentCount_; }
    int colorSpace() const { return colorSpace_; }
    unsigned channelMask() const { return channelMask_; }
    const DataStorage::ColorExchange& storedColor() const { return color_; }
    SliderAndSpinBox* slider(int i) const { return sliders_[i]; }
    QVBoxLayout* sliderLayout() const { return layout_; }

signals:
    void colorChanged(Orvex::DataStorage::ColorExchange color);

public slots:
    void setColor(Orvex::DataStorage::ColorExchange color);
    void onSliderAndSpinBoxChanged(int);
    void onColorChanged(Orvex::DataStorage::ColorExchange color);
    void SetSlidersAccordingColorSpace();

private slots:
    void Retranslate();

private:
    int activeSliders(SliderAndSpinBox** out) const;
    DataStorage::ColorExchange inModel(const DataStorage::ColorExchange& c) const;
    void showValues(const DataStorage::ColorExchange& c, bool blockEach);

    int componentCount_ = 0;
    SliderAndSpinBox* sliders_[4];
    QVBoxLayout* layout_;
    QSpacerItem* spacers_[5] = {};
    DataStorage::ColorExchange color_{QColor(0, 0, 0)};
    int colorSpace_ = 2;
    unsigned channelMask_ = 0x1C;
    DataStorage::ColorExchange lastEmitted_{QColor(0, 0, 0)};
    std::shared_ptr<ColorSet> colorSet_;
};

} // namespace Orvex::GUI
