#pragma once

#include "gui/widgets/GeneralSlider.h"

// A general slider drawn as a colour strip with a position marker (the style's colour-strip
// primitive); its handle margin is 5 pixels times the interface scale.

namespace Orvex::GUI {

class ColorSliderNew : public GeneralSlider
{
    Q_OBJECT
public:
    explicit ColorSliderNew(QWidget* parent = nullptr);
    ~ColorSliderNew() override;
    // The marker's distance from the strip's start for the current value.
    int handleOffset() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace Orvex::GUI
