/*
 * Loads a gradient stop into a set of controls and turns the user's edits back into that stop. The
 * owner, here GradientEdit, fills stop and isEndStop and then calls UpdateControls, which writes
 * the controls with their signals blocked. After that, control signals arrive at the slots: the
 * colour slots take the colour they are handed, while OnParamsChanged reads the whole stop back
 * from the controls. The owner copies stop out again when ParamsChanged is emitted. Showing and
 * hiding the panel also loads and stores the recent colours.
 */
#include "gui/colour/GradientContextUI.h"

#include "gui/colour/ColorPalette.h"
#include "gui/colour/ColorSpaceSliders.h"
#include "gui/colour/ColorWidget.h"
#include "gui/colour/RecentColors.h"
#include "gui/styles/UiScale.h"
#include "gui/widgets/ApplicationServices.h"
#include "gui/widgets/OrvexSpinBox.h"
#include "gui/widgets/SignalsBlocker.h"

#include "foundation/SettingsGroup.h"
#include "foundation/SettingsNumbers.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace Orvex::GUI {

using DataStorage::ColorExchange;

namespace {
// Looks texts up in the "GradientEditor" context, not under this class's name, so translations
// have to be filed there.
QString trg(const char* text) { return QCoreApplication::translate("GradientEditor", text); }
// Goes through QColor, so the stop holds a plain RGB colour whatever model the picked colour came
// in. The swatch and recent colours are handed the original.
ColorExchange rgbCopy(const ColorExchange& c) { return ColorExchange(c.toQColor()); }
} // namespace

GradientContextUI::GradientContextUI(QWidget* parent) : QWidget(parent)
{
    setMinimumWidth(180);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(3, 2, 3, 2);
    main->setSpacing(2);
    // Created without a parent: adding it to the layout installed on this widget makes the panel
    // its owner.
    palette_ = new ColorPalette();
    palette_->setMinimumSize(185, 53);
    palette_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    main->addWidget(palette_);
    auto* row = new QHBoxLayout();
    auto* grid = new QGridLayout();
    grid->setContentsMargins(0, 0, 2, 0);
    auto* colorRow = new QHBoxLayout();
    colorCheck_ = new QCheckBox(this);
    recentColors_ = new RecentColors(this);
    recentColors_->CreateSwatches(5);
    recentColors_->setMinimumSize(15, 15);
    recentColors_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    colorRow->addWidget(colorCheck_);
    colorRow->addWidget(recentColors_);
    grid->addLayout(colorRow, 0, 0, 1, 2);
    opacityCheck_ = new QCheckBox(this);
    opacityBox_ = new OrvexSpinBox(this);
    opacityBox_->setRange(0, 100);
    opacityBox_->setSingleStep(1);
    opacityBox_->setMinimumWidth(50);
    opacityBox_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    grid->addWidget(opacityCheck_, 1, 0);
    grid->addWidget(opacityBox_, 1, 1);
    positionLabel_ = new QLabel(this);
    positionBox_ = new OrvexSpinBox(this);
    // An inner stop stays off both ends, at 0.01 to 0.99. UpdateControls widens the range to
    // 0..100 for an end stop.
    positionBox_->setRange(1, 99);
    positionBox_->setSingleStep(1);
    positionBox_->setMinimumWidth(50);
    positionBox_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    grid->addWidget(positionLabel_, 2, 0);
    grid->addWidget(positionBox_, 2, 1);
    row->addLayout(grid);
    auto* column = new QVBoxLayout();
    column->setAlignment(Qt::AlignTop);
    swatch_ = new ColorWidget(this);
    swatch_->setMinimumSize(57, 57);
    swatch_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    swatch_->clickMode = 0;
    column->addWidget(swatch_);
    row->addLayout(column);
    main->addLayout(row);
    auto* slidersLayout = new QVBoxLayout();
    slidersLayout->setContentsMargins(0, 0, 0, 0);
    sliders_ = new ColorSpaceSliders(this);
    sliders_->sliderLayout()->setContentsMargins(0, 0, 0, 0);
    slidersLayout->addWidget(sliders_);
    main->addLayout(slidersLayout);

    connect(palette_, &ColorPalette::colorSelected, this, &GradientContextUI::OnColorSelected);
    connect(palette_, &ColorPalette::colorFinished, this, &GradientContextUI::OnColorFinished);
    connect(colorCheck_, &QCheckBox::toggled, this, &GradientContextUI::OnParamsChanged);
    connect(recentColors_, &RecentColors::ColorSelected, this, &GradientContextUI::OnColorFinished);
    connect(opacityCheck_, &QCheckBox::toggled, this, &GradientContextUI::OnParamsChanged);
    connect(opacityBox_, &OrvexSpinBox::valueChanged, this, &GradientContextUI::OnParamsChanged);
    connect(positionBox_, &OrvexSpinBox::valueChanged, this, &GradientContextUI::OnParamsChanged);
    connect(swatch_, &ColorWidget::colorSelected, this, &GradientContextUI::OnColorFinished);
    // A colour dropped on the swatch is chosen for the stop. The panel's own updates set the stop
    // before the swatch, so only a colour that came from outside differs from the stop here.
    connect(swatch_, &ColorWidget::colorChanged, this, [this](ColorExchange c) {
        if (!rgbCopy(c).sameAs(stop.color, true))
            OnColorFinished(c);
    });
    connect(sliders_, &ColorSpaceSliders::colorChanged, this, &GradientContextUI::OnColorChanged);
    // The slot is passed as a string that Qt resolves at run time, so a renamed Retranslate would
    // still compile here but no longer connect.
    connectLanguageChanged(this, SLOT(Retranslate()));
    Retranslate();
}

GradientContextUI::~GradientContextUI() = default;

void GradientContextUI::Retranslate()
{
    colorCheck_->setText(trg("Color"));
    opacityCheck_->setText(trg("Opacity"));
    positionLabel_->setText(trg("Position"));
    // Applies the layout at once, since the new texts may need other widths.
    if (layout())
        layout()->activate();
}

// The sliders are the source of this colour, so unlike OnColorFinished it does not write the
// colour back to them.
void GradientContextUI::OnColorChanged(ColorExchange c)
{
    stop.color = rgbCopy(c);
    swatch_->setColor(c);
    recentColors_->PushColor(c);
    emit ParamsChanged();
}

void GradientContextUI::OnColorFinished(ColorExchange c)
{
    // The stop has to be set before the swatch: the swatch's colorChanged handler compares against
    // it, and a stop still holding the old colour would make this update look like a drop and
    // enter this slot again.
    stop.color = rgbCopy(c);
    swatch_->setColor(c);
    recentColors_->PushColor(c);
    sliders_->setColor(c);
    emit ParamsChanged();
}

// Follows a choice in the colour field that is still under way: it neither adds to the recent
// colours nor emits ParamsChanged itself. OnColorFinished does both.
void GradientContextUI::OnColorSelected(ColorExchange c)
{
    stop.color = rgbCopy(c);
    swatch_->setColor(c);
    sliders_->setColor(rgbCopy(c));
}

// Serves both check boxes and both number boxes, so it rereads everything instead of asking which
// one changed. This relies on all controls already showing the current stop.
void GradientContextUI::OnParamsChanged()
{
    stop.colorEnabled = colorCheck_->isChecked();
    stop.opacityEnabled = opacityCheck_->isChecked();
    stop.color = rgbCopy(sliders_->storedColor());
    stop.opacity = opacityBox_->value();
    // The box holds whole percent, so 37 becomes 0.37. An end stop keeps its exact stored
    // position, while opacity above is stored in percent as it is.
    if (!isEndStop)
        stop.position = positionBox_->value() * 0.01f;
    for (QWidget* w : {static_cast<QWidget*>(swatch_), static_cast<QWidget*>(palette_), static_cast<QWidget*>(sliders_)})
        w->setEnabled(stop.colorEnabled);
    opacityBox_->setEnabled(stop.opacityEnabled);
    emit ParamsChanged();
}

// Call it after changing stop or isEndStop. The signals are blocked because one toggled check box
// would run OnParamsChanged, which would overwrite the rest of stop with values still shown for
// the previous one.
void GradientContextUI::UpdateControls()
{
    // (blocked: a range that clamps the shown value must not rewrite the stop's position)
    withSignalsBlocked(positionBox_, [&] {
        // The range comes before the value: under 1..99 an end stop at 0 would be shown as 1.
        if (isEndStop)
            positionBox_->setRange(0, 100);
        else
            positionBox_->setRange(1, 99);
    });
    withSignalsBlocked(colorCheck_, [&] { colorCheck_->setChecked(stop.colorEnabled); });
    withSignalsBlocked(opacityCheck_, [&] { opacityCheck_->setChecked(stop.opacityEnabled); });
    withSignalsBlocked(swatch_, [&] { swatch_->setColor(stop.color); });
    withSignalsBlocked(opacityBox_, [&] { opacityBox_->setValue(stop.opacity); });
    withSignalsBlocked(positionBox_, [&] {
        // A stored stop may lie anywhere (NaN, 1e30): the box clamps what int can hold.
        const double p = double(stop.position) * 100.0;
        // Rounds half away from zero before truncating: 0.376 gives 37.6 + 0.5 = 38.1, shown as
        // 38, and 0.374 gives 37.9, shown as 37.
        positionBox_->setValue(DataStorage::truncatedToInt(p >= 0 ? p + 0.5 : p - 0.5));
    });
    withSignalsBlocked(sliders_, [&] { sliders_->setColor(stop.color); });
    // An end stop can be neither moved nor have its flags switched; its colour and opacity stay
    // editable as far as those flags allow.
    for (QWidget* w : {static_cast<QWidget*>(colorCheck_), static_cast<QWidget*>(opacityCheck_),
                       static_cast<QWidget*>(positionBox_), static_cast<QWidget*>(positionLabel_)})
        w->setEnabled(!isEndStop);
    for (QWidget* w : {static_cast<QWidget*>(swatch_), static_cast<QWidget*>(palette_), static_cast<QWidget*>(sliders_)})
        w->setEnabled(stop.colorEnabled);
    opacityBox_->setEnabled(stop.opacityEnabled);
}

void GradientContextUI::showEvent(QShowEvent* event)
{
    if (QWidget* p = parentWidget()) {
        const int model = ColorSpaceSliders::popupColorSpace();
        sliders_->setContextMenuPolicy(model == 1 ? Qt::NoContextMenu : Qt::CustomContextMenu);
        // Set before componentCount is read below, so that the height fits the model now shown.
        sliders_->SetColorSpace(model);
        int h = 0;
        switch (sliders_->componentCount()) {
        case 1: h = 158; break;
        case 3: h = 228; break;
        case 4: h = 265; break;
        default: h = 0; break;
        }
        // The height goes to the parent, the pop-up that holds the panel. With three components at
        // a scale of 1.5 it is 228 * 1.5 = 342 pixels.
        p->setFixedHeight(qRound(Style::uiScale() * h));
    }
    // Reloaded on each show, which picks up colours that other panels have stored in the meantime.
    recentColors_->LoadColors(applicationSettingsGroup(QString()));
    Style::setFakeDisabled(colorCheck_, 1, true);
    Style::setFakeDisabled(opacityCheck_, 1, true);
    QWidget::showEvent(event);
}

void GradientContextUI::hideEvent(QHideEvent* event)
{
    // A row that took no colour would write what it loaded over what another panel remembered since.
    if (recentColors_->isModified())
        recentColors_->SaveColors(applicationSettingsGroup(QString()));
    // Undoes the setting made in showEvent, so the two calls have to stay paired.
    Style::setFakeDisabled(colorCheck_, -1, true);
    Style::setFakeDisabled(opacityCheck_, -1, true);
    QWidget::hideEvent(event);
}

} // namespace Orvex::GUI
