/*
 * Connects the fill page's controls to the sFillParams that fill_ points to. Setup takes the
 * snapshot, builds the form and connects it; after that a slot typically compares the control's
 * value with the stored one, writes it and emits DefferedUpdate. UpdateControls goes the other
 * way, from the settings to the controls, with signals blocked where it sets values itself. The
 * parameters belong to the caller and must outlive the page.
 */
#include "document_ui/panels/ShapesFillUI.h"

#include "gui/colour/ColorPalette.h"
#include "gui/colour/ColorWidget.h"
#include "gui/colour/GradientEdit.h"
#include "gui/colour/RecentColors.h"
#include "gui/widgets/ApplicationServices.h"
#include "gui/widgets/OrvexAngleParam.h"
#include "gui/widgets/Param.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace Orvex::Document {

using DataStorage::ColorExchange;

// Connects the language signal before the form exists, which is why Retranslate tests a form
// pointer first. fill is dereferenced here and must not be null.
ShapesFillUI::ShapesFillUI(sFillParams* fill, BufferMgr* buffers, QWidget* parent)
    : BaseAutomationUI(parent), buffers_(buffers), fill_(fill), snapshot_(*fill)
{
    GUI::connectLanguageChanged(this, SLOT(Retranslate()));
}

ShapesFillUI::~ShapesFillUI() = default;

void ShapesFillUI::Setup()
{
    // Taken again here, so changes made to the parameters between construction and Setup belong to
    // the starting state.
    snapshot_ = *fill_;
    ui_.setupUi(this);
    setMinimumWidth(235);
    for (QToolButton* b : {ui_.rbFillNone, ui_.rbFillSolidColor, ui_.rbFillGradient})
        connect(b, &QToolButton::clicked, this, &ShapesFillUI::OnModeClicked);
    connect(ui_.vSolidlOpacity, &GUI::Param::valueChanged, this, &ShapesFillUI::OnOpacity);
    connect(ui_.vGrOpacity, &GUI::Param::valueChanged, this, &ShapesFillUI::OnOpacity);
    connect(ui_.solidColorPalette, &GUI::ColorPalette::colorSelected, this, &ShapesFillUI::OnColorChanged);
    connect(ui_.solidColorPalette, &GUI::ColorPalette::colorFinished, this, &ShapesFillUI::OnColorFinished);
    connect(ui_.bnSolidColor, &GUI::ColorWidget::colorSelected, this, &ShapesFillUI::OnColorFinished);
    connect(ui_.solidRecentColors, &GUI::RecentColors::ColorSelected, this, &ShapesFillUI::OnColorFinished);
    connect(ui_.solidEditHex, &QLineEdit::textChanged, this, &ShapesFillUI::onTextChanged);
    // The type button reports the chosen QAction, whose type property carries the value to store.
    connect(ui_.bnGrType, &QToolButton::triggered, this, &ShapesFillUI::OnGrTypeChanged);
    connect(ui_.bnGrReverse, &QToolButton::toggled, this, &ShapesFillUI::OnGrReverseChanged);
    connect(ui_.chGrLayerAlign, &QCheckBox::toggled, this, &ShapesFillUI::OnGrLayerAlignChanged);
    connect(ui_.chGrDither, &QCheckBox::toggled, this, &ShapesFillUI::OnGrDitherChanged);
    connect(ui_.gradientEdit, &GUI::GradientEdit::dataChanged, this, &ShapesFillUI::OnGrEditChanged);
    connect(ui_.vGrScale, &GUI::Param::valueChanged, this, &ShapesFillUI::OnGrScale);
    connect(ui_.vGrRotate, &GUI::OrvexAngleParam::valueChanged, this, &ShapesFillUI::OnGrRotate);
    connect(ui_.vGrSmooth, &GUI::Param::valueChanged, this, &ShapesFillUI::OnGrSmooth);
    connect(ui_.bnDefaultsFill, &QPushButton::clicked, this, &ShapesFillUI::OnFillDefaults);
    UpdateControls();
}

// The mode doubles as the button index: 0 none, 1 solid colour, 2 gradient. The stack has two
// pages in use, so modes 0 and 1 share page 0 and mode 2 shows page 1.
void ShapesFillUI::updateModeButtons()
{
    const uint32_t mode = fill_->mode;
    const QToolButton* on[3] = {ui_.rbFillNone, ui_.rbFillSolidColor, ui_.rbFillGradient};
    for (int i = 0; i < 3; ++i) {
        QToolButton* b = const_cast<QToolButton*>(on[i]);
        const QSignalBlocker block(b);
        b->setChecked(uint32_t(i) == mode);
    }
    ui_.swFillMode->setCurrentIndex(mode == 2 ? 1 : 0);
}

void ShapesFillUI::UpdateControls()
{
    // showEvent may call this before Setup has created the controls.
    if (!ui_.rbFillNone)
        return;
    const sFillParams& f = *fill_;
    updateModeButtons();
    showColour(ui_.bnSolidColor, ui_.solidEditHex, f.color);
    // Solid and gradient fills share one stored opacity, so both sliders receive the same value.
    for (GUI::Param* p : {ui_.vSolidlOpacity, ui_.vGrOpacity}) {
        const QSignalBlocker block(p);
        p->setValue(f.gradientParams.opacity);
    }
    selectTypedAction(ui_.bnGrType, ui_.grTypeActions, int(f.gradientParams.type));
    {
        const QSignalBlocker a(ui_.bnGrReverse), b(ui_.chGrLayerAlign), c(ui_.chGrDither);
        ui_.bnGrReverse->setChecked(f.gradientParams.reverse != 0);
        ui_.chGrLayerAlign->setChecked(f.alignWithLayer != 0);
        ui_.chGrDither->setChecked(f.gradientParams.dither != 0);
    }
    {
        // The controls show rounded values, and the blockers keep those from being written back.
        // An angle of 45.7 is shown as 45, and without blocking OnGrRotate could store 45.
        const QSignalBlocker a(ui_.gradientEdit), b(ui_.vGrScale), c(ui_.vGrRotate), d(ui_.vGrSmooth);
        ui_.gradientEdit->setGradient(f.gradient);
        // The scale is stored as a factor and shown in percent. Rounding is needed since 1.15
        // times 100 falls just below 115 in floating point.
        ui_.vGrScale->setValue(int(std::lround(f.gradientParams.scale * 100.0)));
        ui_.vGrRotate->setValue(int(f.gradientParams.angle));
        ui_.vGrSmooth->setValue(f.gradient.smooth);
    }
}

void ShapesFillUI::Retranslate()
{
    if (ui_.label)
        ui_.retranslateUi(this);
}

// Assigns through the pointer, so the owner sees the defaults in its own object. snapshot_ is left
// alone and still describes the state at Setup.
void ShapesFillUI::OnFillDefaults()
{
    *fill_ = sFillParams();
    UpdateControls();
    emit DefferedUpdate();
}

// Called directly and not through a signal, so sender() inside OnColorFinished is still the hex
// field.
void ShapesFillUI::onTextChanged(const QString& text)
{
    OnColorFinished(colourFromHex(text));
}

void ShapesFillUI::OnModeClicked()
{
    QObject* s = sender();
    // A sender other than the solid and gradient buttons, including none at all, selects mode 0.
    fill_->mode = s == ui_.rbFillGradient ? 2 : s == ui_.rbFillSolidColor ? 1 : 0;
    updateModeButtons();
    emit DefferedUpdate();
}

void ShapesFillUI::OnGrEditChanged()
{
    const DataStorage::GradientData& g = ui_.gradientEdit->gradient;
    // Compares the content, so a notification that leaves stops and smoothness equal causes no
    // update. Just these two members are copied; the rest of the stored gradient keeps its values.
    if (SameStops(g, fill_->gradient) && g.smooth == fill_->gradient.smooth)
        return;
    fill_->gradient.stops = g.stops;
    fill_->gradient.smooth = g.smooth;
    emit DefferedUpdate();
}

void ShapesFillUI::OnGrTypeChanged(QAction* action)
{
    const uint32_t type = uint32_t(action->property("type").toInt());
    // Done before the comparison, so picking the current type again still refreshes the button.
    selectTypedAction(ui_.bnGrType, ui_.grTypeActions, int(type));
    if (type == fill_->gradientParams.type)
        return;
    fill_->gradientParams.type = type;
    emit DefferedUpdate();
}

void ShapesFillUI::OnGrReverseChanged(bool on)
{
    // The stored flag is tested against 0, so a nonzero value counts as on and is not rewritten
    // when the box is already checked.
    if ((fill_->gradientParams.reverse != 0) == on)
        return;
    fill_->gradientParams.reverse = on;
    emit DefferedUpdate();
}

void ShapesFillUI::OnGrDitherChanged(bool on)
{
    if ((fill_->gradientParams.dither != 0) == on)
        return;
    fill_->gradientParams.dither = on;
    emit DefferedUpdate();
}

void ShapesFillUI::OnGrLayerAlignChanged(bool on)
{
    if ((fill_->alignWithLayer != 0) == on)
        return;
    fill_->alignWithLayer = on;
    emit DefferedUpdate();
}

void ShapesFillUI::OnGrScale(int value)
{
    // Percent to factor, limited to 0.1 to 1.5: 5 gives 0.1, 100 gives 1.0 and 200 gives 1.5.
    const double scale = std::clamp(value, 10, 150) / 100.0;
    if (std::fabs(scale - fill_->gradientParams.scale) <= 1e-6)
        return;
    fill_->gradientParams.scale = scale;
    emit DefferedUpdate();
}

void ShapesFillUI::OnGrRotate(int value)
{
    // The stored angle may have a fraction while the control delivers whole numbers, hence a
    // tolerance instead of an equality test.
    if (std::fabs(double(value) - fill_->gradientParams.angle) <= 1e-6)
        return;
    fill_->gradientParams.angle = value;
    emit DefferedUpdate();
}

void ShapesFillUI::OnGrSmooth(int value)
{
    if (value == fill_->gradient.smooth)
        return;
    fill_->gradient.smooth = value;
    emit DefferedUpdate();
}

// Serves both opacity sliders and tells them apart by sender(). Moving the solid slider while the
// fill is off switches to solid colour; the gradient slider leaves the mode alone.
void ShapesFillUI::OnOpacity(int value)
{
    if (sender() == ui_.vSolidlOpacity && fill_->mode == 0) {
        fill_->mode = 1;
        updateModeButtons();
    }
    GUI::Param* other = sender() == ui_.vSolidlOpacity ? ui_.vGrOpacity : ui_.vSolidlOpacity;
    {
        // Without the blocker the mirrored slider would call this slot again with itself as the
        // sender.
        const QSignalBlocker block(other);
        other->setValue(value);
    }
    if (value == fill_->gradientParams.opacity)
        return;
    fill_->gradientParams.opacity = value;
    emit DefferedUpdate();
}

// Shows a colour while it is still being picked. fill_->color is not written here; OnColorFinished
// stores the final choice.
void ShapesFillUI::OnColorChanged(ColorExchange color)
{
    previewColour(ui_.bnSolidColor, ui_.solidEditHex, color);
    emit DefferedUpdate();
}

void ShapesFillUI::OnColorFinished(ColorExchange color)
{
    if (fill_->mode == 0) {
        fill_->mode = 1;
        updateModeButtons();
    }
    if (SameColor(color, fill_->color))
        return;
    fill_->color = color;
    // The last argument tells showColour whether the colour came from somewhere other than the hex
    // field, where the user may still be typing.
    showColour(ui_.bnSolidColor, ui_.solidEditHex, color, sender() != ui_.solidEditHex);
    ui_.solidRecentColors->PushColor(color);
    emit DefferedUpdate();
}

// Loads the recent colours on show, and hideEvent saves them with those OnColorFinished has pushed
// meanwhile. The null test covers a page shown before Setup. UpdateControls then picks up
// parameters changed while the page was hidden.
void ShapesFillUI::showEvent(QShowEvent* event)
{
    BaseAutomationUI::showEvent(event);
    if (ui_.solidRecentColors)
        loadRecentColours(ui_.solidRecentColors);
    UpdateControls();
}

void ShapesFillUI::hideEvent(QHideEvent* event)
{
    BaseAutomationUI::hideEvent(event);
    if (ui_.solidRecentColors)
        saveRecentColours(ui_.solidRecentColors);
}

} // namespace Orvex::Document
