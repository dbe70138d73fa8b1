#pragma once

class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace Orvex::GUI {
class GeneralSlider;
}

namespace Orvex::GUI::Detail {

// The form of the scaled parameter widgets: a caption row (caption, an expanding spacer label,
// the spin box) above a full-width general slider.
struct ScaledParamForm {
    QVBoxLayout* verticalLayout = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QLabel* label = nullptr;
    QLabel* labelSuffix = nullptr;
    GeneralSlider* slider = nullptr;

    // spinBox is created by the caller (its class differs) and put at the end of the row.
    void setup(QWidget* widget, const char* objectName, bool labelMinimum, QWidget* spinBox);
};

} // namespace Orvex::GUI::Detail
