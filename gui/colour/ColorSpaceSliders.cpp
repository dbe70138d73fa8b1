/*
 * Edits a colour through one slider per component of a chosen colour model. SetColorSpace sets the
 * model and its channel mask, lays out the sliders and fills them from color_. Colours from
 * outside are shown with signals blocked, so they do not return as edits. A user's change goes the
 * other way: onSliderAndSpinBoxChanged rebuilds color_ from the shown sliders and emits
 * colorChanged if it differs from the last colour sent.
 */
#include "gui/colour/ColorSpaceSliders.h"

#include "gui/colour/ColorComponents.h"
#include "gui/colour/ColorSet.h"
#include "gui/widgets/ApplicationServices.h"
#include "gui/widgets/SignalsBlocker.h"
#include "gui/widgets/SliderAndSpinBox.h"
#include "storage/PixelFormat.h"

#include "foundation/SettingsGroup.h"
#include "foundation/SettingsNumbers.h"

#include <QCoreApplication>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>
#include <bitset>
#include <climits>

namespace Orvex::GUI {

using DataStorage::ColorExchange;

namespace {
// One slider's label, the two ends of its gradient and its whole-number range.
struct ComponentRow {
    const char* label;
    QColor from, to;
    int min, max;
};

// The rows of each model (components in order); model 0 shows one "L" row.
std::vector<ComponentRow> rowsOf(int model)
{
    const QColor black(Qt::black), white(Qt::white);
    switch (model) {
    case 0:
    case 1: return {{"L", black, white, 0, 100}};
    case 2: return {{"R", black, QColor(Qt::red), 0, 255}, {"G", black, QColor(Qt::green), 0, 255}, {"B", black, QColor(Qt::blue), 0, 255}};
    case 3: return {{"C", white, QColor(Qt::cyan), 0, 100}, {"M", white, QColor(Qt::magenta), 0, 100},
                    {"Y", white, QColor(Qt::yellow), 0, 100}, {"K", white, black, 0, 100}};
    case 4: return {{"L", black, white, 0, 100}, {"a", QColor(Qt::green), QColor(Qt::magenta), -128, 127},
                    {"b", QColor(Qt::blue), QColor(Qt::yellow), -128, 127}};
    default: return {};
    }
}

// Turns a stored component, nominally 0 to 1, into the slider's whole number: scaled by 255 for
// model 2, by 100 for percentages. The two axes of model 4 go through labAxisValue. Ranges here,
// in componentOf and in rowsOf must agree.
int shownValue(int model, int k, float c)
{
    switch (model) {
    case 2: return roundedComponent(c * 255.0);
    case 4: return k == 0 ? roundedComponent(c * 100.0) : labAxisValue(c * 255.0);
    default: return roundedComponent(c * 100.0);
    }
}

// Inverse of shownValue. In model 2, 51 gives 0.2; on an axis of model 4, -128 gives 0, 127 gives
// 1 and 0 gives 128 / 255, about 0.502.
float componentOf(int model, int k, int v)
{
    switch (model) {
    case 2: return float(v / 255.0);
    case 4: return float(k == 0 ? v / 100.0 : (v + 128) / 255.0);
    default: return float(v / 100.0);
    }
}
} // namespace

ColorSpaceSliders::ColorSpaceSliders(QWidget* parent) : QWidget(parent)
{
    layout_ = new QVBoxLayout(this);
    for (SliderAndSpinBox*& s : sliders_) {
        s = new SliderAndSpinBox(this);
        layout_->addWidget(s);
    }
    colorSet_ = ColorSet::instance();
    ColorExchange initial = colorSet_->foreground();
    int model = initial.colorModel();
    // Model 0 has no sliders that can be edited, so the start colour is treated as something else:
    // with channel id 0 it is replaced by white in model 2, otherwise it is shown in model 1.
    if (model == 0 && initial.channelId() == 0) {
        initial = ColorExchange(QColor(Qt::white));
        model = 2;
    } else if (model == 0) {
        model = 1;
    }
    // The model comes first, because onColorChanged uses it to convert the colour and to choose
    // the sliders.
    SetColorSpace(model);
    onColorChanged(initial);
    // Connected after the sliders have their first values, so setting them up cannot reach the
    // handler.
    for (SliderAndSpinBox* s : sliders_)
        connect(s, &SliderAndSpinBox::valueChanged, this, &ColorSpaceSliders::onSliderAndSpinBoxChanged);
    // The slot is matched by its name as text, so renaming Retranslate without this string breaks
    // the connection at run time, not at compile time.
    connectLanguageChanged(this, SLOT(Retranslate()));
    Retranslate();
}

ColorSpaceSliders::~ColorSpaceSliders() = default;

// Fills out with the sliders in use, in component order, and returns their number. The caller must
// provide room for four pointers. A mask with at most one channel uses the second slider, not the
// first.
int ColorSpaceSliders::activeSliders(SliderAndSpinBox** out) const
{
    const int n = int(std::bitset<32>(channelMask_).count());
    if (n <= 1) {
        out[0] = sliders_[1];
        return 1;
    }
    for (int i = 0; i < n && i < 4; ++i)
        out[i] = sliders_[i];
    return std::min(n, 4);
}

ColorExchange ColorSpaceSliders::inModel(const ColorExchange& c) const
{
    // A colour already in the model is returned as it is, so it keeps its own profile and exact
    // components.
    if (c.colorModel() == colorSpace_)
        return c;
    // the working profile of the sliders' model stands for "no profile"
    const DataStorage::PixelFormat format(channelMask_ | (1u << 13), DataStorage::ChannelF32);
    ColorExchange target(format, CMM::cProfile::ptr_t(), nullptr);
    c.convertLike(target);
    return target;
}

void ColorSpaceSliders::SetColorSpace(int model)
{
    // Both fields must be set before inModel and activeSliders run below, since those read them.
    colorSpace_ = model;
    channelMask_ = channelMaskOfModel(model);
    for (QSpacerItem*& spacer : spacers_) {
        if (spacer) {
            // removeItem hands the spacer back without deleting it, so it is deleted here and the
            // pointer cleared for the next call.
            layout_->removeItem(spacer);
            delete spacer;
            spacer = nullptr;
        }
    }
    // Holds until the function returns. Otherwise a range or value change could call the handler
    // while some sliders still belong to the previous model, and color_ would be overwritten with
    // the mix.
    SignalsBlocker block({sliders_[0], sliders_[1], sliders_[2], sliders_[3]});
    for (SliderAndSpinBox* s : sliders_)
        s->hide();
    const int n = int(std::bitset<32>(channelMask_).count());
    auto spacer = [] { return new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding); };
    // A spacer before every slider and one after the last shown, so that the spare height is
    // shared evenly above, between and below the shown sliders.
    if (n == 3 || n == 4) {
        // Inserting in ascending order moves the later sliders along. With n = 3 the spacers land
        // at 0, 2, 4 and 6, the shown sliders at 1, 3 and 5, and the hidden fourth at 7.
        for (int i = 0; i <= n; ++i) {
            spacers_[i] = spacer();
            layout_->insertItem(2 * i, spacers_[i]);
        }
    }
    if (model == 5)
        return;
    const ColorExchange copy = inModel(color_);
    const std::vector<ComponentRow> rows = rowsOf(model);
    SliderAndSpinBox* active[4];
    const int count = activeSliders(active);
    for (int k = 0; k < count && k < int(rows.size()); ++k) {
        SliderAndSpinBox* s = active[k];
        s->setText(QLatin1String(rows[k].label));
        s->setGradient(rows[k].from, rows[k].to);
        // The range goes before the value: 200 fits the 0 to 255 of "R" but not the 0 to 100 the
        // slider may still have from another model.
        s->setRange(rows[k].min, rows[k].max);
        s->setValue(shownValue(model, k, copy.component(k)));
        s->show();
    }
    componentCount_ = int(rows.size());
}

// Updates the sliders alone and leaves color_ untouched. Models 0 and 5 are skipped.
void ColorSpaceSliders::showValues(const ColorExchange& c, bool)
{
    if (colorSpace_ < 1 || colorSpace_ > 4)
        return;
    const ColorExchange copy = inModel(c);
    SliderAndSpinBox* active[4];
    const int count = activeSliders(active);
    for (int k = 0; k < count; ++k)
        withSignalsBlocked(active[k], [&] { active[k]->setValue(shownValue(colorSpace_, k, copy.component(k))); });
}

void ColorSpaceSliders::onColorChanged(ColorExchange c) { showValues(c, true); }

// Stores the colour in the model it came in; inModel converts copies when needed, so showing it
// does not round it to slider steps.
void ColorSpaceSliders::setColor(ColorExchange c)
{
    color_ = c;
    onColorChanged(c);
}

void ColorSpaceSliders::onSliderAndSpinBoxChanged(int)
{
    ColorExchange copy = inModel(color_);
    if (colorSpace_ == 0 || colorSpace_ == 5)
        return;
    SliderAndSpinBox* active[4];
    const int count = activeSliders(active);
    // Reads every active slider, not just the one moved, so all components take on whole slider
    // steps.
    for (int k = 0; k < count; ++k)
        copy.setComponent(k, componentOf(colorSpace_, k, active[k]->value()));
    color_ = copy;
    if (!color_.sameAs(lastEmitted_, true)) {
        lastEmitted_ = color_;
        emit colorChanged(color_);
    }
}

int ColorSpaceSliders::popupColorSpace()
{
    const int model = storedInt(applicationSettingsGroup(QString()).value(QStringLiteral("colorSpaceForPopup"), 2), 2);
    // A number past the model codes has no sliders and would leave the stop panel without height.
    return model >= 0 && model <= 5 ? model : 2;
}

void ColorSpaceSliders::SetSlidersAccordingColorSpace()
{
    const int model = popupColorSpace();
    // Model 1 leaves context menu handling to the parent widget; for the others Qt emits
    // customContextMenuRequested.
    setContextMenuPolicy(model == 1 ? Qt::NoContextMenu : Qt::CustomContextMenu);
    SetColorSpace(model);
}

void ColorSpaceSliders::Retranslate()
{
    for (SliderAndSpinBox* s : sliders_)
        s->setStatusTip(QCoreApplication::translate("ColorComponentClass", "ColorComponent_Sliders_HINT"));
}

} // namespace Orvex::GUI
