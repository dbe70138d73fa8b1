#pragma once
// CombinerUIClass: the form of the blend options panel (BlendOptionsPanel.h): mode box, opacity
// and fill sliders, the channel boxes and the two Blend If range sliders, with the object names
// and captions (translation context "CombinerUIClass") the panel and its tests look up.

class QCheckBox;
class QComboBox;
class QFrame;
class QGridLayout;
class QGroupBox;
class QLabel;
class QSpacerItem;
class QVBoxLayout;
class QWidget;

namespace Orvex::GUI {
class Param;
class RangeGradientSlider;
} // namespace Orvex::GUI

namespace Orvex::Document {

class CombinerUIClass
{
public:
    QVBoxLayout* verticalLayout = nullptr;
    QGroupBox* groupBox_General = nullptr;
    QGridLayout* gridLayout_2 = nullptr;
    QLabel* label = nullptr;
    QComboBox* cbBlendMode = nullptr;
    GUI::Param* slOpacity = nullptr;
    QFrame* line = nullptr;
    QGridLayout* gridLayout_3 = nullptr;
    GUI::Param* slFill = nullptr;
    QLabel* label_3 = nullptr;
    QCheckBox* checkBoxCh1 = nullptr;
    QCheckBox* checkBoxCh2 = nullptr;
    QCheckBox* checkBoxCh3 = nullptr;
    QCheckBox* checkBoxCh4 = nullptr;
    QSpacerItem* horizontalSpacer = nullptr;
    QGroupBox* groupBoxBlendIf = nullptr;
    QGridLayout* gridLayout = nullptr;
    QLabel* label_4 = nullptr;
    QLabel* vThisLayerMin = nullptr;
    QLabel* vThisLayerMax = nullptr;
    GUI::RangeGradientSlider* slThisLayer = nullptr;
    QLabel* label_5 = nullptr;
    QLabel* vUnderLayerMin = nullptr;
    QLabel* vUnderLayerMax = nullptr;
    GUI::RangeGradientSlider* slUnderLayer = nullptr;

    void setupUi(QWidget* form);
    void retranslateUi(QWidget* form);
};

} // namespace Orvex::Document
