#pragma once

class QFrame;
class QHBoxLayout;
class QLabel;
class QSpinBox;
class QVBoxLayout;

namespace Orvex::GUI {
class OrvexSlider;
}

namespace Orvex::GUI::Detail {

// The form of the integer and power parameter widgets: a caption row (caption, an expanding
// spacer label, the spin box) above a full-width slider.
struct IntParamForm {
    QVBoxLayout* layout = nullptr;
    QHBoxLayout* hboxLayout = nullptr;
    QLabel* label = nullptr;
    QLabel* labelSuffix = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QSpinBox* paramBox = nullptr;
    OrvexSlider* paramSlider = nullptr;

    // objectName for an unnamed widget, layoutName for the vertical layout.
    void setup(QFrame* widget, const char* objectName, const char* layoutName);
};

// The spin box takes the style's parameter width, the caption its buddy, the spacer no text.
void finishIntParamForm(QFrame* widget, IntParamForm& form);

} // namespace Orvex::GUI::Detail
