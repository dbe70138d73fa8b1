#pragma once
// The retouching filter's side panel form: the algorithm selector, one parameter group per
// restoration engine, the tool-options group whose widgets carry the tools' values (their object
// names are also the settings keys), and the inner control area (stroke options, Run, OK, Cancel).
// setupUi builds the widget tree on a root and sets the texts; the filter wires the widgets
// (Pentimore::CreatePanel). GUI thread only; every widget is owned by its Qt parent.

#include <QtGlobal>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QToolButton;
class QWidget;

namespace Orvex::GUI {
class OrvexParam;
class PowerParam;
} // namespace Orvex::GUI

namespace Ui {

class PentimoreUIClass
{
public:
    void setupUi(QWidget* root);
    void retranslateUi(QWidget* root);

    QWidget* widgetStyleMode = nullptr;
    QLabel* labelStyleMode = nullptr;
    QComboBox* comboStyleMode = nullptr;

    QGroupBox* grpAI_Style = nullptr;
    QFrame* grpCoreOption_3 = nullptr;
    // Why the neural engine cannot run here; shown above its parameters while it cannot.
    QLabel* aiUnavailable = nullptr;
    Orvex::GUI::PowerParam* vBoundExpand = nullptr;
    Orvex::GUI::OrvexParam* vMaskBluring = nullptr;
    QLabel* NN_label = nullptr;
    QComboBox* vScaleMethod = nullptr;
    QPushButton* btnDefaults_3 = nullptr;

    QGroupBox* grpOldStyle = nullptr;
    QFrame* grpCoreOption_2 = nullptr;
    Orvex::GUI::OrvexParam* trkSearch = nullptr;
    Orvex::GUI::OrvexParam* trkCompare = nullptr;
    Orvex::GUI::OrvexParam* trkEpsilon = nullptr;
    QPushButton* btnDefaults_2 = nullptr;

    QGroupBox* grpNewStyle = nullptr;
    QFrame* grpCoreOption = nullptr;
    Orvex::GUI::OrvexParam* ns_PatchSize = nullptr;
    Orvex::GUI::OrvexParam* ns_NumPoints = nullptr;
    Orvex::GUI::OrvexParam* ns_SRegion = nullptr;
    QCheckBox* ns_levinten = nullptr;
    QCheckBox* chkCoarsening = nullptr;
    QPushButton* btnDefaults = nullptr;

    QGroupBox* grpToolsOption = nullptr;
    Orvex::GUI::PowerParam* toolsPenSize = nullptr;
    Orvex::GUI::OrvexParam* toolsHardness = nullptr;
    Orvex::GUI::OrvexParam* toolsOpacity = nullptr;
    Orvex::GUI::OrvexParam* toolsAspect = nullptr;
    Orvex::GUI::OrvexParam* toolsRotate = nullptr;
    QCheckBox* toolsEllipse = nullptr;
    QCheckBox* toolsUselast = nullptr;
    QCheckBox* toolsFlipH = nullptr;
    QCheckBox* toolsFlipV = nullptr;
    Orvex::GUI::OrvexParam* toolsPenScale = nullptr;
    QCheckBox* toolsProtectRed = nullptr;
    QCheckBox* toolsProtectBlue = nullptr;
    QWidget* toolsEraseMode = nullptr;
    QLabel* labelEraseMode = nullptr;
    QComboBox* comboEraseMode = nullptr;
    Orvex::GUI::OrvexParam* toolsWandRange = nullptr;
    QCheckBox* toolsContiguous = nullptr;
    QCheckBox* toolsSubtract = nullptr;
    Orvex::GUI::OrvexParam* toolsExpansion = nullptr;
    QCheckBox* toolsProduceLine = nullptr;
    Orvex::GUI::OrvexParam* toolsZoneSize = nullptr;
    Orvex::GUI::OrvexParam* toolsPatchSize = nullptr;
    Orvex::GUI::OrvexParam* toolsSearchSize = nullptr;
    Orvex::GUI::OrvexParam* toolsSpotSize = nullptr;
    QCheckBox* toolsSpotEllipse = nullptr;
    QWidget* widgetFlip = nullptr;
    QPushButton* toolDefaults = nullptr;

    QWidget* widgetInnerCtrl = nullptr;
    QCheckBox* btnShowStroke = nullptr;
    Orvex::GUI::OrvexParam* toolsPenAlpha = nullptr;
    QCheckBox* chkToolPanel = nullptr;
    QToolButton* btnRun = nullptr;
    QDialogButtonBox* buttonBox = nullptr;
};

} // namespace Ui
