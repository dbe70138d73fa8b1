#pragma once
// The forms of the fill and stroke panels of vector layers: the tabbed frame, the fill page and
// the stroke page. Built in code with the object names the styles and connectSlotsByName rely
// on; texts are set by retranslateUi in each form's translation context.

class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class QVBoxLayout;
class QWidget;

#include "cmm/manager/ColorExchange.h"

#include <QList>

namespace Orvex::GUI {
class ColorPalette;
class ColorWidget;
class GradientEdit;
class OrvexAngleParam;
class Param;
class RecentColors;
} // namespace Orvex::GUI

namespace Orvex::Document {

struct ShapesFS_UIClass
{
    QVBoxLayout* verticalLayout_2 = nullptr;
    QTabWidget* tblMode = nullptr;
    QWidget* Fill = nullptr;
    QVBoxLayout* mainLayout1 = nullptr;
    QWidget* Stroke = nullptr;
    QVBoxLayout* mainLayout2 = nullptr;

    void setupUi(QWidget* form);
    void retranslateUi(QWidget* form);
};

struct ShapesFillUIClass
{
    QToolButton* rbFillNone = nullptr;
    QToolButton* rbFillSolidColor = nullptr;
    QToolButton* rbFillGradient = nullptr;
    QStackedWidget* swFillMode = nullptr;
    QWidget* pageSolidColor = nullptr;
    QLabel* label = nullptr;
    GUI::RecentColors* solidRecentColors = nullptr;
    GUI::Param* vSolidlOpacity = nullptr;
    GUI::ColorWidget* bnSolidColor = nullptr;
    GUI::ColorPalette* solidColorPalette = nullptr;
    QLineEdit* solidEditHex = nullptr;
    QWidget* pageGradient = nullptr;
    QToolButton* bnGrType = nullptr;
    QList<QAction*> grTypeActions;  // "type" 0..4
    QToolButton* bnGrReverse = nullptr;
    QCheckBox* chGrLayerAlign = nullptr;
    QCheckBox* chGrDither = nullptr;
    GUI::GradientEdit* gradientEdit = nullptr;
    GUI::Param* vGrScale = nullptr;
    GUI::OrvexAngleParam* vGrRotate = nullptr;
    GUI::Param* vGrSmooth = nullptr;
    GUI::Param* vGrOpacity = nullptr;
    QPushButton* bnDefaultsFill = nullptr;

    void setupUi(QWidget* form);
    void retranslateUi(QWidget* form);
};

struct ShapesStrokeUIClass
{
    QToolButton* rbStrokeNone = nullptr;
    QToolButton* rbStrokeSolidColor = nullptr;
    QLabel* label = nullptr;
    GUI::RecentColors* solidRecentColors = nullptr;
    GUI::Param* vSolidOpacity = nullptr;
    GUI::ColorWidget* bnSolidColor = nullptr;
    GUI::ColorPalette* solidColorPalette = nullptr;
    QLineEdit* solidEditHex = nullptr;
    GUI::Param* vStrokeWidth = nullptr;
    QToolButton* bnStrokeCapStyle = nullptr;
    QList<QAction*> capActions;  // "type" 0, 16, 32
    QToolButton* bnStrokeJoinStyle = nullptr;
    QList<QAction*> joinActions;  // "type" 0, 64, 128
    QToolButton* bnStrokeStyle = nullptr;
    QList<QToolButton*> styleButtons;  // "type" 1..5
    QPushButton* bnDefaultsStroke = nullptr;

    void setupUi(QWidget* form);
    void retranslateUi(QWidget* form);
};

// Checks the action whose "type" equals type (the others unchecked) and lends its "orvexIcon"
// property, icon, tool tip and status tip to the button.
void selectTypedAction(QToolButton* button, const QList<QAction*>& actions, int type);
void selectTypedButton(QToolButton* button, const QList<QToolButton*>& buttons, int type);

// The hex field's colour: a leading "#" dropped, the rest read as a hexadecimal RGB value, fully
// opaque; an invalid (default) colour when it does not read.
DataStorage::ColorExchange colourFromHex(const QString& text);
// The swatch shows the colour and the hex field its name (rewritten only when it differs, and
// never while the user types into it), both with their signals blocked.
void showColour(GUI::ColorWidget* swatch, QLineEdit* hex, const DataStorage::ColorExchange& colour,
                bool rewriteHex = true);
// The live preview of a colour being picked: swatch and hex field only.
void previewColour(GUI::ColorWidget* swatch, QLineEdit* hex, const DataStorage::ColorExchange& colour);
// The recent colours kept in the application's root settings group.
void loadRecentColours(GUI::RecentColors* row);
void saveRecentColours(GUI::RecentColors* row);

} // namespace Orvex::Document
