#pragma once

#include "cmm/manager/ColorExchange.h"
#include "gui/widgets/FileOptionsDialog.h"

#include <QColor>
#include <QCursor>
#include <QMenu>
#include <QVector>

class QAction;
class QDialogButtonBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The system's colour picker in the frameless frame: a hue/saturation field and a value strip,
// a hexadecimal field, the current and the last two accepted colours, four component sliders in
// the mode chosen from the title-bar menu (RGB, Lab, HSL, Gray, CMYK), a screen eyedropper, 16
// custom cells. OK emits colorSelected. While it runs it filters the whole application: input
// outside the dialog is consumed (widgets named "Navigator" and their children excepted), and a
// press on a colour exchanger takes that widget's colour. The last colours and the custom cells
// persist in the settings group "ColorDialog". Run by showColorDialog; installColorDialog makes
// it the dialog of every colour button and swatch. GUI thread only.

namespace Orvex::GUI {

class ColorCell;
class ColorLabel;
class ColorLuminancePicker;
class ColorPicker;
class SliderAndSpinBox;

class ColorDialog : public FileOptionsDialog
{
    Q_OBJECT
public:
    explicit ColorDialog(QWidget* parent = nullptr);
    ~ColorDialog() override;

    void setColor(const DataStorage::ColorExchange& c);
    const DataStorage::ColorExchange& color() const { return color_; }
    const DataStorage::ColorExchange& selectedColor() const { return selectedColor_; }
    int colorMode() const { return colorMode_; }
    int targetCell() const { return targetCell_; }
    void updateSliders();
    void updateHexEdit();
    void updatePickers();
    void updateCurrentSwatch();
    void done(int r) override;

    SliderAndSpinBox* slider(int i) const { return sliders_[i]; }
    ColorCell* cell(int i) const { return cells_[i]; }
    ColorPicker* colorPicker() const { return colorPicker_; }
    ColorLuminancePicker* luminancePicker() const { return luminancePicker_; }
    QLineEdit* hexEdit() const { return lineEditHex_; }
    ColorLabel* currentLabel() const { return colorLabel_; }
    ColorLabel* lastLabel() const { return colorLabelLast_; }
    ColorLabel* prelastLabel() const { return colorLabelPrelast_; }
    QPushButton* eyedropButton() const { return btnSampleEyedrop_; }
    QPushButton* addCustomButton() const { return btAddToCustomColors_; }
    QDialogButtonBox* buttonBox() const { return buttonBox_; }
    QMenu* modeMenu() { return &modeMenu_; }
    bool eyedropperActive() const { return eyedropperActive_; }

signals:
    void colorSelected(Orvex::DataStorage::ColorExchange color);

private slots:
    void setNewHsv(int h, int s, int v);
    void onColorValueChanged();
    void setColorModeRGB(bool checked);
    void setColorModeLAB(bool checked);
    void setColorModeHSL(bool checked);
    void setColorModeGRAY(bool checked);
    void setColorModeCMYK(bool checked);
    void onTextChanged(QString text);
    void onColorSelected(Orvex::DataStorage::ColorExchange color);
    void onActiveCell();
    void on_btAddToCustomColors_clicked(bool used);
    void onColorLabelDoubleClick(Orvex::DataStorage::ColorExchange color);
    void doRGB();
    void doLab();
    void doHSL();
    void doGray();
    void doCMYK();

public slots:
    void onEyedropperClicked(bool checked);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setupForm();
    void enterMode(int mode);
    bool passesFilter(QObject* watched) const;
    void takeScreenColor();
    void stopEyedropper();

    DataStorage::ColorExchange selectedColor_{QColor(0, 0, 0)};
    DataStorage::ColorExchange color_{QColor(Qt::white)};
    int colorMode_ = 0;
    int targetCell_ = 0;
    QVector<ColorCell*> cells_;
    QCursor eyedropCursor_;
    QAction* rgbAction_;
    QAction* labAction_;
    QAction* hslAction_;
    QAction* grayAction_;
    QAction* cmykAction_;
    SliderAndSpinBox* sliders_[4];
    QColor hueRamp_[11];
    QMenu modeMenu_;
    bool eyedropperActive_ = false;

    ColorPicker* colorPicker_;
    ColorLuminancePicker* luminancePicker_;
    QLineEdit* lineEditHex_;
    ColorLabel* colorLabel_;
    ColorLabel* colorLabelLast_;
    ColorLabel* colorLabelPrelast_;
    QVBoxLayout* slidersLayout_;
    QPushButton* btnSampleEyedrop_;
    QPushButton* btAddToCustomColors_;
    QGridLayout* gridLayout_;
    QDialogButtonBox* buttonBox_;
    QLayout* mainLayout_;
};

// Runs the colour dialog modally for the receiver (which has the slot onColorSelected).
void showColorDialog(const DataStorage::ColorExchange& start, QObject* receiver, const QString& title);
// Makes showColorDialog the dialog of colour buttons and swatches.
void installColorDialog();

} // namespace Orvex::GUI
