#pragma once
// The crop editor's panel form: the crop size, the aspect list with its width and height fields
// and the orientation button, the trim controls, the crop mode, the shield switch with its colour
// and opacity, and the OK, Cancel and Reset buttons. GUI thread only; widgets owned by the panel.

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QToolButton;
class QWidget;

namespace Orvex::GUI {
class ColorWidget;
class PopupSlider;
} // namespace Orvex::GUI

namespace Orvex::Document::Filters {

struct CropEditorForm
{
    void setupUi(QWidget* panel);
    void retranslateUi();

    QLabel* valueCropSize = nullptr;
    QLabel* cropLabelRatio = nullptr;
    QLabel* labelWidth = nullptr;
    QLabel* labelHeight = nullptr;
    QComboBox* comboAspList = nullptr;
    QDoubleSpinBox* boxAspWidth = nullptr;
    QDoubleSpinBox* boxAspHeight = nullptr;
    QToolButton* btnAspRotate = nullptr;
    QGroupBox* gbTrim = nullptr;
    QComboBox* cbTrimMode = nullptr;
    QWidget* trimSides = nullptr;
    QCheckBox* cbTrimTop = nullptr;
    QCheckBox* cbTrimLeft = nullptr;
    QCheckBox* cbTrimBottom = nullptr;
    QCheckBox* cbTrimRight = nullptr;
    QComboBox* cbCropMode = nullptr;
    QGroupBox* chShieldColor = nullptr;
    GUI::ColorWidget* bnShieldColor = nullptr;
    QLabel* label = nullptr;
    GUI::PopupSlider* vOpacity = nullptr;
    QDialogButtonBox* buttonBox = nullptr;
};

} // namespace Orvex::Document::Filters
