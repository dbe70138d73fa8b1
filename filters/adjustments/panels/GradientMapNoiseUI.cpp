/*
 * Builds the controls of a noise gradient map panel and keeps them in step with one record,
 * params_. start() builds the form, sets ranges and connections, takes the layer's parameters, and
 * only then fills the controls from the record. From there data runs two ways: updateControls()
 * writes the record into the controls, and the slots write a control's value into the record. Each
 * slot first compares with the record and returns when nothing differs, so changed() is called
 * only for a real edit. The colour model also decides the captions and grooves of the three
 * channel controls.
 */
#include "filters/adjustments/panels/GradientMapNoiseUI.h"

#include "document_ui/presets/PresetsUI.h"
#include "filters/adjustments/gradientmap/NoiseGradient.h"
#include "gui/widgets/OrvexDualParam.h"
#include "gui/widgets/OrvexSpinBox.h"
#include "gui/widgets/Param.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

namespace Orvex::Document {

namespace {

// Looks texts up in the form's own context. The window caption passed in start() uses the context
// "Adjustments" instead, so the same word can be translated separately there.
QString trForm(const char* text)
{
    return QCoreApplication::translate("GradientMapNoise", text);
}

// The index is the value stored in params_.colorModel and as item data in the combo box, so the
// order must match the cases of looksOf().
const char* const kModels[3] = {"RGB", "HSB", "LAB"};

// What one channel control shows under a given model: an untranslated caption, which goes through
// trForm() when it is applied, and the colours of its groove from low to high.
struct ChannelLook
{
    const char* caption;
    QList<QColor> groove;
};

// Captions and groove colours of the three channels of each model.
const ChannelLook* looksOf(int model)
{
    static const ChannelLook rgb[3] = {{"R:", {Qt::black, Qt::red}},
                                       {"G:", {Qt::black, Qt::green}},
                                       {"B:", {Qt::black, Qt::blue}}};
    // The hue groove begins and ends with the same red because hue is circular: both ends of the
    // range are the same colour.
    static const ChannelLook hsb[3] = {
        {"H:",
         {QColor(255, 0, 0), QColor(249, 90, 97), QColor(255, 255, 0), QColor(0, 255, 0), QColor(0, 255, 255),
          QColor(0, 0, 255), QColor(128, 0, 128), QColor(255, 19, 213), QColor(255, 0, 0)}},
        {"S:", {Qt::white, Qt::red}},
        {"B:", {Qt::black, Qt::red}}};
    static const ChannelLook lab[3] = {
        {"L:", {Qt::black, Qt::white}},
        {"A:", {QColor(0, 217, 174), QColor(168, 172, 170), QColor(174, 170, 170), QColor(255, 5, 167)}},
        {"B:", {QColor(0, 181, 248), QColor(170, 172, 173), QColor(172, 170, 169), QColor(211, 168, 46)}}};
    switch (model) {
    case 0: return rgb;
    case 1: return hsb;
    case 2: return lab;
    default: return nullptr;
    }
}

// The interface thread's generator, seeded from the clock on first use.
int nextRandom()
{
    // The cast keeps the low 32 bits of the millisecond count, the part that changes from one
    // start to the next. The generator is shared by all panels of this class, so their draws come
    // from one sequence.
    static GradientMap::Lcg random{uint32_t(QDateTime::currentMSecsSinceEpoch())};
    return random.next();
}

bool near(float a, float b)
{
    return std::fabs(a - b) <= 1e-6f;
}

} // namespace

Presets* GradientMapNoiseUI::presetsList()
{
    return Presets_GradientMapNoiseUI::instance();
}

GradientMapNoiseUI::GradientMapNoiseUI(AdjustLayer* layer) : RecordPanel(layer) {}

// Only creates and lays out the widgets; texts, ranges and connections come later in setupPanel().
// The widgets are children of the panel and are deleted with it.
void GradientMapNoiseUI::buildForm(QVBoxLayout* column)
{
    auto* model = new QHBoxLayout();
    model->setObjectName(QStringLiteral("horizontalLayout"));
    model->setSpacing(2);
    model->setContentsMargins(7, 5, 7, 0);
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("label"));
    cbColorModelType_ = new QComboBox(this);
    cbColorModelType_->setObjectName(QStringLiteral("cbColorModelType"));
    model->addWidget(label_);
    model->addWidget(cbColorModelType_);
    column->addLayout(model);
    auto* groups = new QVBoxLayout();
    groups->setObjectName(QStringLiteral("verticalLayout_3"));
    groups->setSpacing(0);
    groups->setContentsMargins(7, 5, 7, 0);
    auto* ranges = new QVBoxLayout();
    ranges->setObjectName(QStringLiteral("verticalLayout_5"));
    ranges->setSpacing(6);
    ranges->setContentsMargins(0, 0, 0, 5);
    // Position c ties together the control, its entry in looksOf() and the minimum and maximum in
    // the record. The object names count from 1, so channels_[0] is "vChannel1".
    for (int c = 0; c < 3; ++c) {
        channels_[c] = new GUI::OrvexDualParam(this);
        channels_[c]->setObjectName(QStringLiteral("vChannel%1").arg(c + 1));
        ranges->addWidget(channels_[c]);
    }
    vRoughness_ = new GUI::Param(this);
    vRoughness_->setObjectName(QStringLiteral("vRoughness"));
    ranges->addWidget(vRoughness_);
    groups->addLayout(ranges);
    auto* seed = new QHBoxLayout();
    seed->setObjectName(QStringLiteral("horizontalLayout_2"));
    seed->setSpacing(2);
    seed->setContentsMargins(0, 0, 0, 2);
    btnSeed_ = new QPushButton(this);
    btnSeed_->setObjectName(QStringLiteral("btnSeed"));
    sBoxSeed_ = new GUI::OrvexSpinBox(this);
    sBoxSeed_->setObjectName(QStringLiteral("sBoxSeed"));
    seed->addWidget(btnSeed_);
    seed->addStretch();
    seed->addWidget(sBoxSeed_);
    groups->addLayout(seed);
    auto* switches = new QVBoxLayout();
    switches->setObjectName(QStringLiteral("verticalLayout_4"));
    switches->setSpacing(1);
    chDithering_ = new QCheckBox(this);
    chDithering_->setObjectName(QStringLiteral("chDithering"));
    vUseTransparency_ = new QCheckBox(this);
    vUseTransparency_->setObjectName(QStringLiteral("vUseTransparency"));
    switches->addWidget(chDithering_);
    switches->addWidget(vUseTransparency_);
    groups->addLayout(switches);
    column->addLayout(groups);
    column->addStretch();
}

void GradientMapNoiseUI::retranslate()
{
    setWindowTitle(trForm("GradientMapNoise"));
    // Before start() has built the form there are no widgets to label, so only the title is set.
    if (!cbColorModelType_)
        return;
    label_->setText(trForm("Color model"));
    vRoughness_->setText(trForm("Roughness"));
    btnSeed_->setText(trForm("Random Seed"));
    chDithering_->setText(trForm("Dithering"));
    vUseTransparency_->setText(trForm("Add transparency"));
    {
        const QSignalBlocker blocked(cbColorModelType_);
        for (int i = 0; i < cbColorModelType_->count(); ++i) {
            // The text is chosen by the item's data, not its row, and data outside 0 to 2 gives an
            // empty text instead of reading past kModels.
            const int data = cbColorModelType_->itemData(i).toInt();
            cbColorModelType_->setItemText(i, data >= 0 && data < 3 ? trForm(kModels[data]) : QString());
        }
    }
    updateChannelCaptions();
}

void GradientMapNoiseUI::updateChannelCaptions()
{
    const ChannelLook* looks = looksOf(params_.colorModel);
    // With an unknown model the controls keep the captions and grooves they had.
    if (!looks)
        return;
    for (int c = 0; c < 3; ++c) {
        channels_[c]->setText(trForm(looks[c].caption));
        channels_[c]->setGrooveColors(looks[c].groove);
    }
}

// The captions are set again after takeLayerParams(), because setupPanel() labelled the channels
// from the record as it stood before the layer's values were taken.
void GradientMapNoiseUI::start(WorkSpace* ws)
{
    setupPanel(beginStart(ws, QCoreApplication::translate("Adjustments", "GradientMapNoise")));
    connect(this, &GradientMapNoiseUI::DefferedUpdate, this, &GradientMapNoiseUI::OnLayerInvalidate);
    takeLayerParams();
    updateChannelCaptions();
    updateControls();
}

void GradientMapNoiseUI::setupPanel(QVBoxLayout* column)
{
    // Has to come first: everything below uses the widgets made here.
    buildForm(column);
    PresetsUI::SetupPresets(presetsUI(), presetsList(), this, SLOT(Preset_Activated(QString)),
                            SLOT(Preset_GetParams(Orvex::Document::Presets::Preset::ptr_t&)), nullptr);
    sBoxSeed_->setRange(0, 1000);
    for (GUI::OrvexDualParam* c : channels_) {
        // The channel controls work in whole hundredths: 100 stands for 1.0 in the record, and the
        // gap of 5 for 0.05.
        c->setRange(0, 100);
        c->setMinimumGap(5);
    }
    vRoughness_->setRange(0, 100);
    {
        const QSignalBlocker blocked(cbColorModelType_);
        cbColorModelType_->clear();
        for (int i = 0; i < 3; ++i)
            cbColorModelType_->addItem(trForm(kModels[i]), i);
        cbColorModelType_->setMaxVisibleItems(3);
    }
    // Needs the combo box filled, since it walks the items, and runs before the connections are
    // made, so none of this set-up reaches the slots.
    retranslate();
    // activated comes only from the user's choice, not from setCurrentIndex(), so showing a record
    // does not look like an edit.
    connect(cbColorModelType_, QOverload<int>::of(&QComboBox::activated), this,
            &GradientMapNoiseUI::OnColorModelTypeActivated);
    connect(sBoxSeed_, &GUI::OrvexSpinBox::valueChanged, this, &GradientMapNoiseUI::OnSeedChanged);
    connect(btnSeed_, &QPushButton::clicked, this, &GradientMapNoiseUI::OnBtnRandomSeedClicked);
    connect(channels_[0], &GUI::OrvexDualParam::valueChanged, this, &GradientMapNoiseUI::OnChannel1Changed);
    connect(channels_[1], &GUI::OrvexDualParam::valueChanged, this, &GradientMapNoiseUI::OnChannel2Changed);
    connect(channels_[2], &GUI::OrvexDualParam::valueChanged, this, &GradientMapNoiseUI::OnChannel3Changed);
    connect(vRoughness_, &GUI::Param::valueChanged, this, &GradientMapNoiseUI::OnRoughnessChanged);
    connect(vUseTransparency_, &QCheckBox::clicked, this, &GradientMapNoiseUI::OnUseTransparencyChanged);
    connect(chDithering_, &QCheckBox::clicked, this, &GradientMapNoiseUI::OnChDitheringChanged);
}

void GradientMapNoiseUI::showParams()
{
    updateChannelCaptions();
    updateControls();
}

void GradientMapNoiseUI::updateControls()
{
    // Blocked: a stored roughness of 37.6 shows as 38 and must stay 37.6 in the record.
    const QSignalBlocker model(cbColorModelType_), seed(sBoxSeed_), roughness(vRoughness_);
    // A model that is not in the list gives -1 and shows the first entry; the record itself keeps
    // its value.
    const int item = cbColorModelType_->findData(params_.colorModel);
    cbColorModelType_->setCurrentIndex(item < 0 ? 0 : item);
    sBoxSeed_->setValue(params_.seed);
    vRoughness_->setValue(int(std::lround(params_.roughness)));
    // The check boxes need no blocker: they are connected through clicked, which setChecked() does
    // not emit.
    chDithering_->setChecked(params_.dithering);
    vUseTransparency_->setChecked(params_.useTransparency);
    // Rounded to the nearest hundredth for display: 0.376 becomes 37.6 and shows as 38.
    for (int c = 0; c < 3; ++c)
        channels_[c]->setValues(int(std::lround(params_.minimum[c] * 100)),
                                int(std::lround(params_.maximum[c] * 100)));
}

void GradientMapNoiseUI::OnColorModelTypeActivated(int index)
{
    const int model = cbColorModelType_->itemData(index).toInt();
    // activated is also emitted when the current entry is chosen again, which must not count as a
    // change.
    if (index < 0 || model == params_.colorModel)
        return;
    params_.colorModel = model;
    updateChannelCaptions();
    changed();
}

// Reads the box instead of taking an argument, so the seed button can call it directly as well.
void GradientMapNoiseUI::OnSeedChanged()
{
    if (sBoxSeed_->value() == params_.seed)
        return;
    params_.seed = sBoxSeed_->value();
    changed();
}

// Common path of the three channel slots. Values 20 and 75 become 0.2 and 0.75; both ends are
// stored together, and the edit is dropped only if neither moved.
void GradientMapNoiseUI::channelChanged(int c, int val1, int val2)
{
    const float lo = float(val1) / 100.0f, hi = float(val2) / 100.0f;
    if (near(lo, params_.minimum[c]) && near(hi, params_.maximum[c]))
        return;
    params_.minimum[c] = lo;
    params_.maximum[c] = hi;
    changed();
}

void GradientMapNoiseUI::OnChannel1Changed(int val1, int val2)
{
    channelChanged(0, val1, val2);
}

void GradientMapNoiseUI::OnChannel2Changed(int val1, int val2)
{
    channelChanged(1, val1, val2);
}

void GradientMapNoiseUI::OnChannel3Changed(int val1, int val2)
{
    channelChanged(2, val1, val2);
}

// Roughness is stored on the control's own scale of 0 to 100, not divided by 100 as the channels
// are.
void GradientMapNoiseUI::OnRoughnessChanged(int value)
{
    if (near(float(value), params_.roughness))
        return;
    params_.roughness = float(value);
    changed();
}

void GradientMapNoiseUI::OnUseTransparencyChanged(bool use)
{
    if (use == params_.useTransparency)
        return;
    params_.useTransparency = use;
    changed();
}

void GradientMapNoiseUI::OnChDitheringChanged(bool dithering)
{
    if (dithering == params_.dithering)
        return;
    params_.dithering = dithering;
    changed();
}

void GradientMapNoiseUI::OnBtnRandomSeedClicked()
{
    // 1..1000, although the box takes 0 as well.
    sBoxSeed_->setValue(nextRandom() % 1000 + 1);
    // If setValue() has already led here through valueChanged, the record holds the new seed and
    // this call returns at once, so one draw gives at most one change.
    OnSeedChanged();
}

} // namespace Orvex::Document
