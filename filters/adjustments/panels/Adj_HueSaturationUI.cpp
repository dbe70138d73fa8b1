/*
 * Shows a hue/saturation adjustment as sliders, a mode list and colour bars, and writes the user's
 * edits back to the layer. params_ holds the working values and range_ the index of the colour
 * range on screen; start() builds the form, reads the layer into params_ and then calls
 * UpdateControls(). Slots turn control units into stored units, change params_ and call changed(),
 * while pushRecord() copies params_ into the edited adjustment and redraws the result bar.
 * UpdateControls() goes the other way, from params_ to the controls, with signals blocked so that
 * showing a value is not taken for an edit.
 */
#include "filters/adjustments/panels/Adj_HueSaturationUI.h"

#include "document_ui/presets/PresetsUI.h"
#include "gui/colour/HueSaturationSlider.h"
#include "gui/colour/HueToColor.h"
#include "gui/widgets/Param.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace Orvex::Document {

namespace {

constexpr double kDegree = 0.017453292519943295;
constexpr double kPi = 3.141592653589793;
// Smallest difference that counts as a change. neutral() uses it to ignore float noise around
// zero, and store() to drop edits that leave a field as it was.
constexpr float kSame = 1e-6f;
// drawResult() puts column i at hue i / 1024, so 1025 columns run from 0 to exactly 1.0, both ends
// of the circle included. It also reads table[i] for every column, so the width must not exceed
// the number of samples in that table.
constexpr int kBarWidth = 1025, kBarHeight = 8;

// The position is the range index used in params_.ranges, so the order must not change. The texts
// are also the translation keys.
const char* const kRangeNames[7] = {"Master", "Reds", "Yellows", "Greens", "Cyans", "Blues", "Magentas"};

// Looks the text up in the "Adj_HueSaturation" context. Qt returns the key itself when no
// translation is found, so a changed key shows up untranslated.
QString trRange(const char* text)
{
    return QCoreApplication::translate("Adj_HueSaturation", text);
}

// Half away from zero.
int rounded(double x)
{
    // The int conversion cuts toward zero, so the half is added on the side of the sign: 2.5
    // becomes 3 and -2.5 becomes -3.
    return int(x < 0 ? x - 0.5 : x + 0.5);
}

// Turns a stored fraction into whole slider units, 0.25 into 25. The colorize hue goes through it
// too, as it is stored in hundredths of a degree: 2.1 is shown as 210.
int percent(float x)
{
    return rounded(double(x * 100.0f));
}

// Looks at the three shifts only. A range whose band edges alone were moved still counts as
// neutral.
bool neutral(const Adjustment_HueSaturation::sRange& r)
{
    return std::fabs(r.hue) <= kSame && std::fabs(r.saturation) <= kSame && std::fabs(r.lightness) <= kSame;
}

HueSaturationParams defaults()
{
    HueSaturationParams p;
    Adjustment_HueSaturation::initParams(p);
    return p;
}

// Red stands at both ends because hue is a circle: the two ends of a hue slider are the same
// colour.
std::vector<QColor> spectrum()
{
    return {QColor(Qt::red),  QColor(Qt::yellow), QColor(Qt::green), QColor(Qt::cyan),
            QColor(Qt::blue), QColor(Qt::magenta), QColor(Qt::red)};
}

// Calls column once for each x from 0 to kBarWidth - 1 and paints the full height. A new QPixmap
// is uninitialised, so no column may be skipped.
QPixmap bar(const std::function<QColor(int)>& column)
{
    QPixmap picture(kBarWidth, kBarHeight);
    QPainter p(&picture);
    for (int i = 0; i < kBarWidth; ++i) {
        p.setPen(column(i));
        p.drawLine(i, 0, i, kBarHeight - 1);
    }
    return picture;
}

// The saturation slider's far colour for a hue in whole degrees; the hue slider's value plus 180
// (or the colorize hue plus 360) keeps it positive.
QColor HueRampColor(int hue)
{
    return GUI::hueToColor(hue);
}

} // namespace

bool HueSaturationPreset::isDefault() const
{
    return params == defaults();
}

bool HueSaturationPreset::isEqual(const Presets::Preset* other) const
{
    // The cast yields null for a null pointer as well as for a preset of another type, and both
    // then compare as not equal.
    const auto* o = dynamic_cast<const HueSaturationPreset*>(other);
    return o && o->params == params;
}

Presets* Adj_HueSaturationUI::presetsList()
{
    return Presets_Adj_HueSaturationUI::instance();
}

// Chooses the range the panel opens on. If only Greens (3) has a shift the result is 3; with a
// shift in Master as well it is 0, as the lowest index wins.
int Adj_HueSaturationUI::FirstEditedRange(const Params& params)
{
    for (int i = 0; i < 7; ++i)
        if (!neutral(params.ranges[i]))
            return i;
    return 0;
}

Adj_HueSaturationUI::Adj_HueSaturationUI(AdjustLayer* layer) : RecordPanel(layer)
{
    Adjustment_HueSaturation::initParams(params_);
}

// Creates the widgets and their layout only; ranges, colours and connections follow in start().
// Both slider sets, colorize and per range, go into the same column, and
// OnParamChbColorizeChecked() shows one of them at a time.
void Adj_HueSaturationUI::buildForm(QVBoxLayout* column)
{
    auto* row = new QHBoxLayout();
    row->setObjectName(QStringLiteral("horizontalLayout_2"));
    row->setSpacing(5);
    cbMode_ = new QComboBox(this);
    cbMode_->setObjectName(QStringLiteral("cbMode"));
    cbMode_->setIconSize(QSize(0, 0));
    row->addWidget(cbMode_);
    row->addStretch();
    column->addLayout(row);

    auto* controls = new QVBoxLayout();
    controls->setObjectName(QStringLiteral("verticalLayout"));
    controls->setSpacing(2);
    auto param = [this, controls](const char* name, const char* caption) {
        auto* p = new GUI::Param(this);
        p->setObjectName(QLatin1String(name));
        // The caption stands only until retranslate() replaces it.
        p->setText(QLatin1String(caption));
        controls->addWidget(p);
        return p;
    };
    paramHueColorize_ = param("paramHueColorize", "Hue");
    paramSaturationColorize_ = param("paramSaturationColorize", "Saturation");
    paramLightnessColorize_ = param("paramLightnessColorize", "Lightness");
    paramHue_ = param("paramHue", "Hue");
    paramSaturation_ = param("paramSaturation", "Saturation");
    paramLightness_ = param("paramLightness", "Lightness");
    chbColorize_ = new QCheckBox(this);
    chbColorize_->setObjectName(QStringLiteral("paramChbColorize"));
    controls->addWidget(chbColorize_);
    column->addLayout(controls);

    auto* bars = new QVBoxLayout();
    bars->setObjectName(QStringLiteral("verticalLayout_2"));
    bars->setSpacing(2);
    auto label = [this](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        l->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        l->setMinimumSize(250, 8);
        l->setMaximumHeight(8);
        // The pixmap is kBarWidth pixels wide whatever the panel's width, so the label stretches
        // it to fit.
        l->setScaledContents(true);
        return l;
    };
    lblOriginColors_ = label("lblOriginColors");
    bars->addWidget(lblOriginColors_);
    rangeSelector_ = new GUI::HueSaturationSlider(this);
    rangeSelector_->setObjectName(QStringLiteral("rangeSelector"));
    rangeSelector_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    rangeSelector_->setMinimumSize(0, 8);
    bars->addWidget(rangeSelector_);
    lblResultColors_ = label("lblResultColors");
    bars->addWidget(lblResultColors_);
    column->addLayout(bars);
    column->addStretch();
}

void Adj_HueSaturationUI::start(WorkSpace* ws)
{
    QVBoxLayout* column = beginStart(ws, QCoreApplication::translate("Adjustments", "HueSaturation"));
    buildForm(column);
    PresetsUI::SetupPresets(presetsUI(), presetsList(), this, SLOT(Preset_Activated(QString)),
                            SLOT(Preset_GetParams(Orvex::Document::Presets::Preset::ptr_t&)), nullptr);
    // Items are added without text, with the range index as data; retranslate() then fills in the
    // names. The list's signal is connected further down, so the first item becoming current does
    // not reach OnComboBoxChanged().
    cbMode_->clear();
    for (int i = 0; i < 7; ++i)
        cbMode_->addItem(QString(), i);
    retranslate();
    paramHueColorize_->setRange(0, 360);
    paramHueColorize_->setSliderColors(spectrum());
    paramSaturationColorize_->setRange(0, 100);
    paramSaturationColorize_->setSliderColors({QColor(Qt::darkGray), QColor(Qt::red)});
    paramLightnessColorize_->setRange(-100, 100);
    paramLightnessColorize_->setSliderColors({QColor(Qt::black), QColor(Qt::white)});
    paramHue_->setRange(-180, 180);
    paramHue_->setSliderColors(spectrum());
    paramSaturation_->setRange(-100, 100);
    paramSaturation_->setSliderColors({QColor(Qt::darkGray), QColor(Qt::red)});
    paramLightness_->setRange(-100, 100);
    paramLightness_->setSliderColors({QColor(Qt::black), QColor(Qt::white)});
    // Hides one slider set before the layer is read. This also writes the box's state into
    // params_.colorize, which is why it has to come before takeLayerParams().
    OnParamChbColorizeChecked();
    connect(cbMode_, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &Adj_HueSaturationUI::OnComboBoxChanged);
    // clicked is sent for user actions and not for setChecked(), unlike toggled, so code that sets
    // the box does not record an edit.
    connect(chbColorize_, &QCheckBox::clicked, this, &Adj_HueSaturationUI::OnParamChbColorize);
    for (GUI::Param* p : {paramHueColorize_, paramSaturationColorize_, paramLightnessColorize_})
        connect(p, &GUI::Param::valueChanged, this, &Adj_HueSaturationUI::OnParamChangedColorize);
    for (GUI::Param* p : {paramHue_, paramSaturation_, paramLightness_})
        connect(p, &GUI::Param::valueChanged, this, &Adj_HueSaturationUI::OnParamChanged);
    connect(rangeSelector_, &GUI::HueSaturationSlider::valueChanged, this, &Adj_HueSaturationUI::OnRangeChanged);
    connect(this, &Adj_HueSaturationUI::DefferedUpdate, this, &Adj_HueSaturationUI::OnLayerInvalidate);
    takeLayerParams();
    // The range is picked from the layer's values, so this must follow takeLayerParams() and
    // precede UpdateControls(), which shows ranges[range_].
    range_ = FirstEditedRange(params_);
    UpdateControls();
}

void Adj_HueSaturationUI::retranslate()
{
    setWindowTitle(QCoreApplication::translate("Adjustments", "HueSaturation"));
    // The list is null until start() has built the form; before that only the window title can be
    // set.
    if (!cbMode_)
        return;
    {
        const QSignalBlocker blocker(cbMode_);
        for (int i = 0; i < 7 && i < cbMode_->count(); ++i)
            cbMode_->setItemText(i, trRange(kRangeNames[i]));
    }
    chbColorize_->setText(trRange("Colorize"));
    paramHueColorize_->setText(trRange("HueColorize"));
    paramSaturationColorize_->setText(trRange("SaturationColorize"));
    paramLightnessColorize_->setText(trRange("LighnessColorize"));
    paramHue_->setText(trRange("Hue"));
    paramSaturation_->setText(trRange("Saturation"));
    paramLightness_->setText(trRange("Lighness"));
}

// Copies params_ and range_ into every control. It changes no stored value and calls no changed(),
// so it can be run after any outside change of params_.
void Adj_HueSaturationUI::UpdateControls()
{
    {
        const QSignalBlocker blocker(chbColorize_);
        chbColorize_->setChecked(params_.colorize);
    }
    // The box must already show params_.colorize here, because this call copies the box back into
    // params_. Run earlier, it would overwrite the stored flag with the box's old state.
    OnParamChbColorizeChecked();
    auto set = [](GUI::Param* p, int v) {
        const QSignalBlocker blocker(p);
        p->setValue(v);
    };
    set(paramHueColorize_, percent(params_.hueColorize));
    set(paramSaturationColorize_, percent(params_.saturationColorize));
    set(paramLightnessColorize_, percent(params_.lightnessColorize));
    const auto& r = params_.ranges[range_];
    set(paramHue_, rounded(double(r.hue) / kDegree));
    set(paramSaturation_, percent(r.saturation));
    set(paramLightness_, percent(r.lightness));
    {
        const QSignalBlocker blocker(rangeSelector_);
        if (range_ == 0) {
            // Master has no band edges to drag, so its strip is switched off.
            rangeSelector_->deactivate();
        } else {
            // A band unwound past half a turn (as files bring bands across 0 degrees) is shown
            // where its edges lie on the circle: held to the ends, a drag would store them there.
            auto at = [](float pH) {
                // Maps -pi..pi to 0..1, the inverse of OnRangeChanged(): 0 gives 0.5. A position
                // outside is brought back by whole turns, 1.1 to 0.1, while exactly 1 stays 1 so
                // that an edge at the right end does not jump to the left.
                const double p = double(pH) / (2 * kPi) + 0.5;
                return float(p < 0 || p > 1 ? p - std::floor(p) : p);
            };
            rangeSelector_->setPositions(at(r.pH0), at(r.pH1), at(r.pH2), at(r.pH3));
            rangeSelector_->activate();
        }
    }
    const QSignalBlocker blocker(cbMode_);
    const int item = cbMode_->findData(range_);
    if (item >= 0)
        cbMode_->setCurrentIndex(item);
}

void Adj_HueSaturationUI::OnComboBoxChanged(int index)
{
    if (index < 0)
        return;
    // range_ indexes the seven-entry ranges array without further checks, so it is held to 0..6
    // here.
    range_ = std::clamp(cbMode_->itemData(index).toInt(), 0, 6);
    UpdateControls();
}

// The common path for a single edited number. The field must lie inside params_, since changed()
// reports no value of its own. A value within kSame of the old one is dropped, so no change is
// reported for it.
void Adj_HueSaturationUI::store(float& field, float value)
{
    if (std::fabs(value - field) <= kSame)
        return;
    field = value;
    changed();
}

void Adj_HueSaturationUI::OnParamChanged(int a)
{
    auto& r = params_.ranges[range_];
    // sender() is set only while a signal is being delivered. Called directly, this slot would
    // match no branch and store nothing.
    if (sender() == paramHue_) {
        paramSaturation_->setSliderColors({QColor(Qt::darkGray), HueRampColor(a + 180)});
        // Degrees become radians, 90 to about 1.5708. The clamp keeps the product within -pi..pi.
        store(r.hue, float(std::clamp(a * kDegree, -kPi, kPi)));
    } else if (sender() == paramSaturation_) {
        store(r.saturation, std::clamp(float(a) / 100.0f, -1.0f, 1.0f));
    } else if (sender() == paramLightness_) {
        store(r.lightness, std::clamp(float(a) / 100.0f, -1.0f, 1.0f));
    }
}

void Adj_HueSaturationUI::OnParamChangedColorize(int a)
{
    if (sender() == paramHueColorize_) {
        paramSaturationColorize_->setSliderColors({QColor(Qt::darkGray), HueRampColor(a + 360)});
        // The colorize hue is degrees divided by 100, not radians as in the ranges: 210 is stored
        // as 2.1, and 360 gives the upper limit of 3.6.
        store(params_.hueColorize, std::clamp(float(a) / 100.0f, 0.0f, 3.6f));
    } else if (sender() == paramSaturationColorize_) {
        store(params_.saturationColorize, std::clamp(float(a) / 100.0f, 0.0f, 1.0f));
    } else if (sender() == paramLightnessColorize_) {
        store(params_.lightnessColorize, std::clamp(float(a) / 100.0f, -1.0f, 1.0f));
    }
}

void Adj_HueSaturationUI::OnParamChbColorize()
{
    params_.colorize = chbColorize_->isChecked();
    OnParamChbColorizeChecked();
    changed();
}

// Shared by the click slot, start() and UpdateControls(), so it calls no changed() itself;
// OnParamChbColorize() adds that for a real click. The range list is disabled in colorize mode
// because the colorize values do not belong to a range.
void Adj_HueSaturationUI::OnParamChbColorizeChecked()
{
    const bool on = chbColorize_->isChecked();
    params_.colorize = on;
    for (GUI::Param* p : {paramHue_, paramSaturation_, paramLightness_})
        p->setVisible(!on);
    for (GUI::Param* p : {paramHueColorize_, paramSaturationColorize_, paramLightnessColorize_})
        p->setVisible(on);
    cbMode_->setEnabled(!on);
}

void Adj_HueSaturationUI::OnRangeChanged()
{
    if (range_ == 0)
        return;
    const auto& p = rangeSelector_->positions();
    auto& r = params_.ranges[range_];
    float* fields[4] = {&r.pH0, &r.pH1, &r.pH2, &r.pH3};
    // Turns strip positions 0..1 into radians -pi..pi: 0.75 becomes pi / 2. All four edges are
    // written before the single changed(), so a half-updated band is not reported.
    for (int j = 0; j < 4; ++j)
        *fields[j] = float(double(p[size_t(j)]) * 2 * kPi - kPi);
    changed();
}

bool Adj_HueSaturationUI::paramsAtDefaults() const
{
    return params_ == defaults();
}

// range_ stays, so the user remains on the same colour range after a reset.
void Adj_HueSaturationUI::resetParams()
{
    params_ = defaults();
}

void Adj_HueSaturationUI::takePreset(const QString& key)
{
    // The defaults are handed over as the fallback value. The range is chosen from the new values,
    // so it comes second.
    params_ = presetParams<sPreset>(presetsList(), key, defaults());
    range_ = FirstEditedRange(params_);
}

void Adj_HueSaturationUI::pushRecord()
{
    // Compares with the adjustment being edited if there is one, otherwise with the layer's own.
    // Equal values end here, before editAdjustment() is called, so showing a layer does not start
    // an edit.
    const auto* shown = qobject_cast<const Adjustment_HueSaturation*>(
        editedAdjustment() ? editedAdjustment() : layerAdjustment());
    if (!shown || shown->params == params_)
        return;
    auto* edited = qobject_cast<Adjustment_HueSaturation*>(editAdjustment());
    if (!edited)
        return;
    edited->params = params_;
    const RefPtr<Adjustment_HueSaturation::sPrecalcParams> precalc = Adjustment_HueSaturation::GetPrecalc(precalc_);
    // The table is recomputed only when it was made for other parameters, and the bar is drawn
    // right after it from the same table.
    if (precalc->params != edited->params) {
        precalc->Update(edited->params);
        drawResult(*precalc);
    }
    reportChange();
}

// Draws one column per table sample, using elements 4, 5 and 6 for hue, saturation and brightness.
// A sample with zeros there gives saturation 1 and value 0.5, the look of the origin bar, so an
// unshifted hue appears unchanged.
void Adj_HueSaturationUI::drawResult(const Adjustment_HueSaturation::sPrecalcParams& precalc)
{
    // Every column shows the shift of its hue held in the sample of the table.
    lblResultColors_->setPixmap(bar([&](int i) {
        const float* sample = precalc.table[i];
        const float s = std::clamp(0.70710677f * sample[5] + 1.0f, 0.0f, 1.0f);
        const float v = std::clamp(0.5f * sample[6] + 0.5f, 0.0f, 1.0f);
        // The sample's radians become a fraction of a turn and are added to the column's own hue.
        // Column 768 with a shift of pi gives 0.75 + 0.5 = 1.25, wrapped to 0.25. Only one turn is
        // taken off; the clamp below holds the rest within what fromHsvF() accepts.
        float h = float(double(sample[4]) / (2 * kPi) + i * 0.0009765625);
        if (h > 1)
            h -= 1;
        else if (h < 0)
            h += 1;
        return QColor::fromHsvF(qreal(std::clamp(h, 0.0f, 1.0f)), qreal(s), qreal(v));
    }));
}

void Adj_HueSaturationUI::showEvent(QShowEvent* event)
{
    AdjustmentPanel::showEvent(event);
    if (!lblOriginColors_ || originDrawn_)
        return;
    // The spectrum does not depend on the parameters, so one drawing is enough for the panel's
    // life.
    originDrawn_ = true;
    // Dividing by kBarWidth keeps the hue below 1, as the last column is 1024 / 1025.
    const QPixmap origin = bar([](int i) { return QColor::fromHsvF(qreal(i) / kBarWidth, 1.0, 0.5); });
    lblOriginColors_->setPixmap(origin);
    lblResultColors_->setPixmap(origin);
}

} // namespace Orvex::Document
