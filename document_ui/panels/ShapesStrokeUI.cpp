/*
 * Connects the stroke page's controls to the sStrokeParams that stroke_ points to. Setup builds
 * and connects the form, and UpdateControls fills it from the parameters. Slots for colour,
 * opacity, width and the line styles first call switchOn, since touching such a setting implies
 * that a stroke is wanted, then compare, store and emit DefferedUpdate. The parameters belong to
 * the caller and must outlive the page.
 */
#include "document_ui/panels/ShapesStrokeUI.h"

#include "gui/colour/ColorPalette.h"
#include "gui/colour/ColorWidget.h"
#include "gui/colour/RecentColors.h"
#include "gui/widgets/ApplicationServices.h"
#include "gui/widgets/Param.h"

#include <QAction>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>

namespace Orvex::Document {

using DataStorage::ColorExchange;

// stroke is read at once for the snapshot and must not be null. Retranslate may arrive from here
// on, before Setup has built the form.
ShapesStrokeUI::ShapesStrokeUI(sStrokeParams* stroke, BufferMgr* buffers, QWidget* parent)
    : BaseAutomationUI(parent), buffers_(buffers), stroke_(stroke), snapshot_(*stroke)
{
    GUI::connectLanguageChanged(this, SLOT(Retranslate()));
}

ShapesStrokeUI::~ShapesStrokeUI() = default;

void ShapesStrokeUI::Setup()
{
    snapshot_ = *stroke_;
    ui_.setupUi(this);
    setMinimumWidth(235);
    connect(ui_.rbStrokeNone, &QToolButton::clicked, this, &ShapesStrokeUI::OnModeClicked);
    connect(ui_.rbStrokeSolidColor, &QToolButton::clicked, this, &ShapesStrokeUI::OnModeClicked);
    connect(ui_.vSolidOpacity, &GUI::Param::valueChanged, this, &ShapesStrokeUI::OnOpacity);
    connect(ui_.solidColorPalette, &GUI::ColorPalette::colorSelected, this, &ShapesStrokeUI::OnColorChanged);
    connect(ui_.solidColorPalette, &GUI::ColorPalette::colorFinished, this, &ShapesStrokeUI::OnColorFinished);
    connect(ui_.bnSolidColor, &GUI::ColorWidget::colorSelected, this, &ShapesStrokeUI::OnColorFinished);
    connect(ui_.solidRecentColors, &GUI::RecentColors::ColorSelected, this, &ShapesStrokeUI::OnColorFinished);
    connect(ui_.solidEditHex, &QLineEdit::textChanged, this, &ShapesStrokeUI::onTextChanged);
    // The pen styles are separate buttons, so their slot finds the value through sender(); cap and
    // join styles are actions passed as an argument.
    for (QToolButton* b : ui_.styleButtons)
        connect(b, &QToolButton::clicked, this, &ShapesStrokeUI::OnStrokeStyleChanged);
    connect(ui_.bnStrokeCapStyle, &QToolButton::triggered, this, &ShapesStrokeUI::OnStrokeCapStyleChanged);
    connect(ui_.bnStrokeJoinStyle, &QToolButton::triggered, this, &ShapesStrokeUI::OnStrokeJoinStyleChanged);
    connect(ui_.vStrokeWidth, &GUI::Param::valueChanged, this, &ShapesStrokeUI::OnStrokeWidthChanged);
    connect(ui_.bnDefaultsStroke, &QPushButton::clicked, this, &ShapesStrokeUI::OnStrokeDefaults);
    Retranslate();
    UpdateControls();
}

// Mode 0 is no stroke and mode 1 a solid colour; another value would leave both buttons unchecked.
// The blockers keep this refresh from sending the buttons' own signals.
void ShapesStrokeUI::updateModeButtons()
{
    const QSignalBlocker a(ui_.rbStrokeNone), b(ui_.rbStrokeSolidColor);
    ui_.rbStrokeNone->setChecked(stroke_->mode == 0);
    ui_.rbStrokeSolidColor->setChecked(stroke_->mode == 1);
}

// Turns a disabled stroke on as solid colour and leaves an enabled one as it is. It emits nothing
// itself; notifying is up to the calling slot.
void ShapesStrokeUI::switchOn()
{
    if (stroke_->mode != 0)
        return;
    stroke_->mode = 1;
    updateModeButtons();
}

void ShapesStrokeUI::UpdateControls()
{
    // The form's pointers are null until Setup has run, and showEvent can come earlier.
    if (!ui_.rbStrokeNone)
        return;
    const sStrokeParams& s = *stroke_;
    updateModeButtons();
    showColour(ui_.bnSolidColor, ui_.solidEditHex, s.color);
    {
        // Blocked because OnOpacity and OnStrokeWidthChanged call switchOn: merely displaying the
        // values of a disabled stroke would otherwise enable it.
        const QSignalBlocker a(ui_.vSolidOpacity), b(ui_.vStrokeWidth);
        ui_.vSolidOpacity->setValue(s.opacity);
        ui_.vStrokeWidth->setValue(s.width);
    }
    selectTypedButton(ui_.bnStrokeStyle, ui_.styleButtons, int(s.penStyle));
    selectTypedAction(ui_.bnStrokeCapStyle, ui_.capActions, s.capStyle);
    selectTypedAction(ui_.bnStrokeJoinStyle, ui_.joinActions, s.joinStyle);
}

void ShapesStrokeUI::Retranslate()
{
    if (ui_.label)
        ui_.retranslateUi(this);
}

// Replaces the values in the caller's object and refreshes the controls from them. The snapshot
// keeps the earlier state, so the reset can still be recognised as a change.
void ShapesStrokeUI::OnStrokeDefaults()
{
    *stroke_ = sStrokeParams();
    UpdateControls();
    emit DefferedUpdate();
}

void ShapesStrokeUI::OnModeClicked()
{
    stroke_->mode = sender() == ui_.rbStrokeSolidColor ? 1 : 0;
    updateModeButtons();
    emit DefferedUpdate();
}

// Preview while a colour is being picked: stroke_->color stays as it was until OnColorFinished
// stores the choice.
void ShapesStrokeUI::OnColorChanged(ColorExchange color)
{
    previewColour(ui_.bnSolidColor, ui_.solidEditHex, color);
    emit DefferedUpdate();
}

void ShapesStrokeUI::OnColorFinished(ColorExchange color)
{
    switchOn();
    if (SameColor(color, stroke_->color))
        return;
    // sender() tells whether the hex field started the change. It also holds for typed text,
    // because onTextChanged calls this slot directly.
    showColour(ui_.bnSolidColor, ui_.solidEditHex, color, sender() != ui_.solidEditHex);
    stroke_->color = color;
    // Reached after the SameColor test, so choosing the current colour again does not push it to
    // the recent list.
    ui_.solidRecentColors->PushColor(color);
    emit DefferedUpdate();
}

void ShapesStrokeUI::onTextChanged(const QString& text)
{
    OnColorFinished(colourFromHex(text));
}

void ShapesStrokeUI::OnOpacity(int value)
{
    switchOn();
    if (value == stroke_->opacity)
        return;
    stroke_->opacity = value;
    emit DefferedUpdate();
}

void ShapesStrokeUI::OnStrokeStyleChanged()
{
    switchOn();
    // Needs a signal sender: the type property of the clicked button is the pen style, and a
    // direct call would dereference null.
    const uint32_t type = uint32_t(sender()->property("type").toInt());
    selectTypedButton(ui_.bnStrokeStyle, ui_.styleButtons, int(type));
    if (type == stroke_->penStyle)
        return;
    stroke_->penStyle = type;
    emit DefferedUpdate();
}

void ShapesStrokeUI::OnStrokeCapStyleChanged(QAction* action)
{
    switchOn();
    const int type = action->property("type").toInt();
    // Marks the chosen action before the comparison, so the button is refreshed even when the cap
    // style stays the same. The join style slot works alike.
    selectTypedAction(ui_.bnStrokeCapStyle, ui_.capActions, type);
    if (type == stroke_->capStyle)
        return;
    stroke_->capStyle = type;
    emit DefferedUpdate();
}

void ShapesStrokeUI::OnStrokeJoinStyleChanged(QAction* action)
{
    switchOn();
    const int type = action->property("type").toInt();
    selectTypedAction(ui_.bnStrokeJoinStyle, ui_.joinActions, type);
    if (type == stroke_->joinStyle)
        return;
    stroke_->joinStyle = type;
    emit DefferedUpdate();
}

void ShapesStrokeUI::OnStrokeWidthChanged(int value)
{
    switchOn();
    if (value == stroke_->width)
        return;
    stroke_->width = value;
    emit DefferedUpdate();
}

// Reloads the recent colours and the controls on show, so parameters changed while the page was
// hidden appear. The null test allows a show before Setup.
void ShapesStrokeUI::showEvent(QShowEvent* event)
{
    BaseAutomationUI::showEvent(event);
    if (ui_.solidRecentColors)
        loadRecentColours(ui_.solidRecentColors);
    UpdateControls();
}

// Saves the recent colours, including those pushed by OnColorFinished, for the next showEvent to
// load.
void ShapesStrokeUI::hideEvent(QHideEvent* event)
{
    BaseAutomationUI::hideEvent(event);
    if (ui_.solidRecentColors)
        saveRecentColours(ui_.solidRecentColors);
}

} // namespace Orvex::Document
