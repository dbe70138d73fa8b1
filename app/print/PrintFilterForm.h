#pragma once
// The print panel's form, named after its filter as a generated form would be: every control of
// the print filter's panel, by the object names that the filter and its tests look up. Built in
// code on a plain widget; the texts are set by retranslateUi in the translation context
// "PrintFilterCore". In the global Ui namespace with the other forms: an Orvex::Ui would hide
// theirs from code inside Orvex.

#include <QString>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;
class QWidget;

namespace Orvex::GUI {
class ColorWidget;
class OrvexSpinBox;
class OrvexSpinBoxDbl;
class RollupHeaderWidget;
} // namespace Orvex::GUI

namespace Ui {

struct PrintFilterCore
{
    Orvex::GUI::RollupHeaderWidget* headerWidget = nullptr;
    QLabel* lbPrintLabel = nullptr;
    QWidget* paramsWidget = nullptr;
    QComboBox* cbPrinters = nullptr;
    QLabel* lbResolution = nullptr;
    QComboBox* cbResolutions = nullptr;
    QLabel* lbPageCopies = nullptr;
    Orvex::GUI::OrvexSpinBox* spinPageCopies = nullptr;
    QLabel* orientLabel = nullptr;
    QToolButton* labelOrient = nullptr;
    QRadioButton* radioPortrait = nullptr;
    QRadioButton* radioAlbum = nullptr;
    QButtonGroup* orientationGroup = nullptr;
    QPushButton* btnSetup = nullptr;
    QPushButton* btnMargins = nullptr;
    QLabel* lbScale = nullptr;
    Orvex::GUI::OrvexSpinBoxDbl* spinBoxScale = nullptr;
    QLabel* lbWidth = nullptr;
    Orvex::GUI::OrvexSpinBoxDbl* spinBoxWidth = nullptr;
    QLabel* lbHeight = nullptr;
    Orvex::GUI::OrvexSpinBoxDbl* spinBoxHeight = nullptr;
    QComboBox* comboSizeUnits = nullptr;
    QCheckBox* checkFit = nullptr;
    QToolButton* btnMove[9] = {};
    QButtonGroup* positionRadioGroup = nullptr;
    QCheckBox* checkFrame = nullptr;
    QFrame* printFrameParams = nullptr;
    QLabel* lbFrameWidth = nullptr;
    Orvex::GUI::OrvexSpinBoxDbl* spinFrame = nullptr;
    Orvex::GUI::ColorWidget* colFrame = nullptr;
    QLabel* lbBgColor = nullptr;
    Orvex::GUI::ColorWidget* colBg = nullptr;
    QLabel* label_2 = nullptr;
    QComboBox* cbProfile = nullptr;
    QTabWidget* tabPrintMode = nullptr;
    QWidget* tab = nullptr;
    QLabel* label_6 = nullptr;
    Orvex::GUI::OrvexSpinBox* spinCopies = nullptr;
    QLabel* label_7 = nullptr;
    Orvex::GUI::OrvexSpinBox* spinHor = nullptr;
    QLabel* label_8 = nullptr;
    Orvex::GUI::OrvexSpinBox* spinVert = nullptr;
    QLabel* label = nullptr;
    Orvex::GUI::OrvexSpinBoxDbl* spinSpace = nullptr;
    QWidget* tab_2 = nullptr;
    QCheckBox* checkAllocate = nullptr;
    Orvex::GUI::OrvexSpinBox* spinBoxPosterPages = nullptr;
    QCheckBox* checkGlue = nullptr;
    Orvex::GUI::OrvexSpinBoxDbl* spinBoxGlue = nullptr;
    QCheckBox* checkPageNumbers = nullptr;
    QCheckBox* checkCutLines = nullptr;
    QPushButton* btnPrint = nullptr;
    QPushButton* btnPrintDlg = nullptr;
    QPushButton* btnCancel = nullptr;

    void setupUi(QWidget* form);
    void retranslateUi(QWidget* form);
};

} // namespace Ui
