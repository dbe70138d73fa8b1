/*
 * Edits the levels of an adjustment layer channel by channel: two input points, a gamma and two
 * output points, all fractions of full range except the gamma. The working copy is map_, and
 * channel_ tells which of its entries the controls show. Slider moves and entered numbers both end
 * in OnSliderChanged, which writes that entry, while the eyedroppers and Auto write map_ directly
 * and may touch several channels. Each of these paths emits DefferedUpdate, and pushRecord copies
 * a changed map_, normalized, into the edited adjustment. start has to run first, because it
 * builds the widgets the other methods use.
 */
#include "filters/adjustments/panels/Adj_LevelsUI.h"

#include "document/workspace/WorkSpace.h"
#include "document/workspace/SceneGraph.h"
#include "document_ui/presets/PresetsUI.h"
#include "filters/adjustments/detail/ComposedTables.h"
#include "filters/adjustments/panels/ACCOptionsDlg.h"
#include "filters/adjustments/panels/HistogramImage.h"
#include "filters/adjustments/panels/NormalizeChannelMap.h"
#include "filters/adjustments/panels/PanelEyeDropper.h"
#include "foundation/SettingsGroup.h"
#include "gui/colour/RangeGradientSlider.h"
#include "gui/styles/StyleIcons.h"
#include "gui/widgets/ApplicationServices.h"
#include "gui/widgets/OrvexSpinBox.h"
#include "gui/widgets/OrvexSpinBoxDbl.h"
#include "storage/ChannelTypeName.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Orvex::Document {

namespace {

using Params = Adjustment_Levels::sChannelParams;

// Settings group of the Auto options; the first read in OnAutoBtns and the options dialog have to
// name the same one.
const QString kSettingsGroup = QStringLiteral("Filters/Parameters/Levels");
// Smallest distance pointRule keeps between the input points, 16 steps of 255. It pairs with the
// limit 239 there: 239 + 16 = 255.
constexpr float kSpacing = 16.0f / 255.0f;

// The context string is part of the lookup key, so a changed context loses the translations filed
// under it.
QString trForm(const char* text)
{
    return QCoreApplication::translate("Adj_LevelsUIClass", text);
}

// Rounds to the nearest step instead of cutting off, so a value entered as n / 255 comes back as
// n; 0.5 gives 127.5 and shows as 128.
int toSpin(float v)
{
    return int(std::lround(double(v) * 255.0));
}

// Place of the middle input stop: the input that the gamma maps to half of the output range. With
// points 0.2 and 0.6, gamma 1 gives 0.4 and gamma 2 gives 0.2 + 0.4 * 0.25 = 0.3. OnSliderChanged
// holds the inverse, so the two must change together.
float midtone(float dark, float light, float gamma)
{
    return dark + (light - dark) * float(std::pow(0.5, double(gamma)));
}

// Sets one input point from a sample and pushes the other away if it is nearer than kSpacing. The
// sampled point wins, but it stops where the other still has room inside 0 to 1.
void pointRule(Params& p, float v, bool black)
{
    if (black) {
        // A black sample of 250 / 255 is held at 239 / 255, and the white point then goes to 1. A
        // sample of 100 / 255 with white at 107 / 255 moves white to 116 / 255.
        p.SrcDark = std::min(v, 239.0f / 255.0f);
        p.SrcLight = std::min(std::max(p.SrcLight, p.SrcDark + kSpacing), 1.0f);
    } else {
        // The mirror case: a white sample of 5 / 255 is raised to 16 / 255, which leaves the black
        // point at 0.
        p.SrcLight = std::max(v, kSpacing);
        p.SrcDark = std::max(std::min(p.SrcDark, p.SrcLight - kSpacing), 0.0f);
    }
}

} // namespace

Presets* Adj_LevelsUI::presetsList()
{
    return Presets_Adj_LevelsUI::instance();
}

// ---- Panel

Adj_LevelsUI::Adj_LevelsUI(AdjustLayer* layer)
    : ChannelMapPanel(layer), dropper_(std::make_unique<PanelEyeDropper>(this))
{
    // Connected once for the life of the panel; the position in the image is dropped because the
    // colour is all a sampler needs.
    connect(dropper_->tool(), &DataView::EyeDropperTool::mousePress, this,
            [this](const DataStorage::ColorExchange& colour, const IPoint&) { OnGetColor(colour); });
}

// Defined here because destroying the unique_ptr needs the complete PanelEyeDropper type, which
// this file includes.
Adj_LevelsUI::~Adj_LevelsUI() = default;

void Adj_LevelsUI::NormalizeLevelsParams(ChannelMap& map, uint32_t channels)
{
    NormalizeChannelMap(map, channels);
}

// Gives 1 for black, 2 for gray, 3 for white and 0 for none; OnSampledValues relies on these
// numbers. The null checks allow a call before buildForm has made the buttons.
int Adj_LevelsUI::checkedSampler() const
{
    if (btnBlackPoint_ && btnBlackPoint_->isChecked())
        return 1;
    if (btnGrayPoint_ && btnGrayPoint_->isChecked())
        return 2;
    if (btnWhitePoint_ && btnWhitePoint_->isChecked())
        return 3;
    return 0;
}

void Adj_LevelsUI::buildForm(QWidget* host)
{
    // The cast is unchecked, so host must already have a QVBoxLayout when the form is built.
    auto* column = static_cast<QVBoxLayout*>(host->layout());
    auto* body = new QVBoxLayout();
    body->setObjectName(QStringLiteral("verticalLayout"));
    body->setSpacing(6);
    body->setContentsMargins(7, 2, 7, 7);
    label2_ = new QLabel(host);
    label2_->setObjectName(QStringLiteral("label_2"));
    body->addWidget(label2_);
    auto* row = new QHBoxLayout();
    row->setSpacing(6);
    label3_ = new QLabel(host);
    label3_->setObjectName(QStringLiteral("label_3"));
    cbChannel_ = new QComboBox(host);
    cbChannel_->setObjectName(QStringLiteral("cbChannel"));
    row->addWidget(label3_);
    row->addWidget(cbChannel_);
    row->addStretch();
    body->addLayout(row);
    lblHistView_ = new QLabel(host);
    lblHistView_->setObjectName(QStringLiteral("lblHistView"));
    lblHistView_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    lblHistView_->setFrameShape(QFrame::StyledPanel);
    lblHistView_->setMinimumSize(3, 130);
    body->addWidget(lblHistView_);
    sliderIn_ = new GUI::RangeGradientSlider(host);
    sliderIn_->setObjectName(QStringLiteral("sliderIn"));
    sliderIn_->setMinimumHeight(10);
    body->addWidget(sliderIn_);
    auto* inRow = new QHBoxLayout();
    srcDark_ = new GUI::OrvexSpinBox(host);
    srcDark_->setObjectName(QStringLiteral("srcDark"));
    srcGamma_ = new GUI::OrvexSpinBoxDbl(host);
    srcGamma_->setObjectName(QStringLiteral("srcGamma"));
    srcLight_ = new GUI::OrvexSpinBox(host);
    srcLight_->setObjectName(QStringLiteral("srcLight"));
    inRow->addWidget(srcDark_);
    inRow->addStretch();
    inRow->addWidget(srcGamma_);
    inRow->addStretch();
    inRow->addWidget(srcLight_);
    body->addLayout(inRow);
    label4_ = new QLabel(host);
    label4_->setObjectName(QStringLiteral("label_4"));
    body->addWidget(label4_);
    sliderOut_ = new GUI::RangeGradientSlider(host);
    sliderOut_->setObjectName(QStringLiteral("sliderOut"));
    sliderOut_->setMinimumHeight(10);
    body->addWidget(sliderOut_);
    auto* outRow = new QHBoxLayout();
    outRow->setSpacing(5);
    dstDark_ = new GUI::OrvexSpinBox(host);
    dstDark_->setObjectName(QStringLiteral("dstDark"));
    dstLight_ = new GUI::OrvexSpinBox(host);
    dstLight_->setObjectName(QStringLiteral("dstLight"));
    outRow->addWidget(dstDark_);
    outRow->addStretch();
    outRow->addWidget(dstLight_);
    body->addLayout(outRow);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(2);
    // The buttons are checkable but not exclusive by themselves; OnEyeDropperBtns sees to it that
    // one at most is down.
    auto sampler = [host, buttons](const char* name, const char* icon) {
        auto* b = new QToolButton(host);
        b->setObjectName(QLatin1String(name));
        b->setCheckable(true);
        Style::setShapeAndIcon(b, icon, "None");
        buttons->addWidget(b);
        return b;
    };
    btnWhitePoint_ = sampler("btnWhitePoint", "DocumentFilters/white-eyedropper");
    btnGrayPoint_ = sampler("btnGrayPoint", "DocumentFilters/gray-eyedropper");
    btnBlackPoint_ = sampler("btnBlackPoint", "DocumentFilters/black-eyedropper");
    buttons->addStretch();
    btnAuto_ = new QPushButton(host);
    btnAuto_->setObjectName(QStringLiteral("btnAuto"));
    // Without a focus policy the button leaves the keyboard focus where it was when it is clicked.
    btnAuto_->setFocusPolicy(Qt::NoFocus);
    btnAutoOptions_ = new QPushButton(host);
    btnAutoOptions_->setObjectName(QStringLiteral("btnAutoOptions"));
    btnAutoOptions_->setFocusPolicy(Qt::NoFocus);
    buttons->addWidget(btnAuto_);
    buttons->addWidget(btnAutoOptions_);
    body->addLayout(buttons);
    column->addLayout(body);
    // The widgets have no texts up to here, and retranslate needs all of them to exist.
    retranslate();
}

void Adj_LevelsUI::retranslate()
{
    setWindowTitle(trForm("Levels"));
    // label2_ stands for the whole form: before buildForm only the window title can be set.
    if (!label2_)
        return;
    label2_->setText(trForm("Input levels"));
    label3_->setText(trForm("Channel"));
    label4_->setText(trForm("Output levels"));
    btnWhitePoint_->setToolTip(trForm("Sample in image to set white point"));
    btnGrayPoint_->setToolTip(trForm("Sample in image to set gray point"));
    btnBlackPoint_->setToolTip(trForm("Sample in image to set black point"));
    btnAuto_->setText(trForm("Auto"));
    btnAutoOptions_->setText(trForm("Options..."));
}

// The order matters: the form comes before anything that touches a widget, the channel list before
// channel_, the layer's values before the choice of the first channel, and the histograms last, as
// they are drawn for channel_.
void Adj_LevelsUI::start(WorkSpace* ws)
{
    beginStart(ws, QCoreApplication::translate("Adjustments", "Levels"));
    // 0 marks the options as not yet read; OnAutoBtns fetches them from the settings when they are
    // first needed.
    options_.Algorithm = 0;
    buildForm(this);
    PresetsUI::SetupPresets(presetsUI(), presetsList(), this, SLOT(Preset_Activated(QString)),
                            SLOT(Preset_GetParams(Orvex::Document::Presets::Preset::ptr_t&)),
                            SLOT(Preset_Validate(bool, const Orvex::Document::Presets::Preset*, bool&)));

    const uint32_t channels = documentChannels();
    const int code = colorSpaceCode(channels);
    {
        const QSignalBlocker blocker(cbChannel_);
        // The combined entry, with data 0, appears only if the document has exactly these
        // channels: 0x1C is bits 2 to 4, 0x1E0 is bits 5 to 8. One bit more or less and only the
        // single channels are listed.
        if (code == 2 && channels == 0x1Cu)
            cbChannel_->addItem(QStringLiteral("RGB"), 0);
        else if (code == 3 && channels == 0x1E0u)
            cbChannel_->addItem(QStringLiteral("CMYK"), 0);
        // Bit c of the mask means that channel c is present. The number goes into the item data,
        // since the row index depends on which channels exist.
        for (int c = 1; c <= 12; ++c)
            if (channels & (1u << c))
                cbChannel_->addItem(QString::fromLatin1(DataStorage::channelTypeName(unsigned(c))), c);
    }
    channel_ = cbChannel_->count() ? cbChannel_->itemData(0).toInt() : 0;
    // Connected after the list is filled and channel_ is set, so that filling it does not run the
    // slot.
    connect(cbChannel_, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &Adj_LevelsUI::OnChannelsChanged);
    // The histogram is drawn to the label's size, so eventFilter has to hear of every resize.
    lblHistView_->installEventFilter(this);

    // A value counts once it is entered, not at every key of it.
    srcGamma_->spinBox()->setKeyboardTracking(false);
    for (GUI::OrvexSpinBox* box : {srcDark_, srcLight_, dstDark_, dstLight_}) {
        box->spinBox()->setKeyboardTracking(false);
        box->setRange(0, 255);
        connect(box, &GUI::OrvexSpinBox::valueChanged, this, &Adj_LevelsUI::OnParameterChanged);
    }
    srcGamma_->setDecimals(2);
    srcGamma_->setRange(0.1, 9.9);
    srcGamma_->setSingleStep(0.01);
    connect(srcGamma_, &GUI::OrvexSpinBoxDbl::valueChanged, this, &Adj_LevelsUI::OnParameterChanged);

    // Stop 0 is the dark point, 1 the midtone and 2 the light point; OnSliderChanged tells them
    // apart by these indexes.
    sliderIn_->setStops({0, 0, 0});
    sliderIn_->setStopColors(0, Qt::black, Qt::white);
    sliderIn_->setStopColors(1, Qt::gray, Qt::black);
    sliderIn_->setStopColors(2, Qt::white, Qt::black);
    sliderOut_->setStops({0, 0});
    sliderOut_->setStopColors(0, Qt::black, Qt::white);
    sliderOut_->setStopColors(1, Qt::white, Qt::black);
    // The output stops may pass each other, which lets a channel be inverted; the input stops stay
    // ordered.
    sliderOut_->setUnordered(true);
    connect(sliderIn_, &GUI::RangeGradientSlider::valueChanged, this, &Adj_LevelsUI::OnSliderChanged);
    connect(sliderOut_, &GUI::RangeGradientSlider::valueChanged, this, &Adj_LevelsUI::OnSliderChanged);

    connect(btnWhitePoint_, &QToolButton::clicked, this, &Adj_LevelsUI::OnEyeDropperBtns);
    connect(btnBlackPoint_, &QToolButton::clicked, this, &Adj_LevelsUI::OnEyeDropperBtns);
    // Matches OnSampledValues, which ignores a gray sample for any other colour space code.
    if (code == 2 || code == 3)
        connect(btnGrayPoint_, &QToolButton::clicked, this, &Adj_LevelsUI::OnEyeDropperBtns);
    else
        btnGrayPoint_->setEnabled(false);
    connect(btnAuto_, &QPushButton::clicked, this, &Adj_LevelsUI::OnAutoBtns);
    connect(btnAutoOptions_, &QPushButton::clicked, this, &Adj_LevelsUI::OnAutoBtns);

    // If the layer holds another kind of adjustment, the cast gives null and map_ stays as it is.
    if (const auto* own = qobject_cast<const Adjustment_Levels*>(layerAdjustment()))
        map_ = own->channels;
    connect(this, &Adj_LevelsUI::DefferedUpdate, this, &Adj_LevelsUI::OnLayerInvalidate);
    const int first = firstChangedChannel();
    // The map may hold a channel that the list does not offer; the first listed one then stays
    // selected.
    if (first >= 0 && cbChannel_->findData(first) >= 0)
        channel_ = first;
    selectMatchingMap();
    refreshControls();
    computeHistograms();
}

// Prefers the first entry that does something, then the first entry of all, then -1 for an empty
// map. An identity entry 0 beside a changed entry 3 gives 3.
int Adj_LevelsUI::firstChangedChannel() const
{
    for (const auto& entry : map_)
        if (!entry.second.isIdentity())
            return entry.first;
    return map_.empty() ? -1 : map_.begin()->first;
}

// Adds a default entry if the channel has none, so it is meant for edits. Code that only shows
// values uses find instead, so that looking at a channel leaves map_ unchanged.
Adjustment_Levels::sChannelParams& Adj_LevelsUI::entry()
{
    return map_[channel_];
}

void Adj_LevelsUI::computeHistograms()
{
    if (!workspace() || !workspace()->GetSceneGraph())
        return;
    // The composite is brought up to date before its plane is read, for both the counts and the
    // eyedropper's source.
    workspace()->GetSceneGraph()->Validate(2);
    const DataStorage::PixelPlane& plane = workspace()->GetCompositePlane(2);
    if (plane.width() <= 0 || plane.height() <= 0) {
        // The cast gives the null pointer a type, so that the call resolves to the PixelPlane form
        // of setSource.
        dropper_->tool()->setSource(static_cast<DataStorage::PixelPlane*>(nullptr));
        histograms_.clear();
        showHistogram();
        return;
    }
    dropper_->tool()->setSource(const_cast<DataStorage::PixelPlane*>(&plane));
    // Counted once and then reused, so the graph and Auto keep working from the same counts until
    // an empty plane clears them. The images are cheaper and are redrawn on each call.
    if (histograms_.empty())
        histograms_ = channelHistograms(plane);
    images_.clear();
    showHistogram();
}

// Draws the shown channel at its first use and keeps the image in images_. A channel without
// counts leaves a null image, which clears the label and is tried again next time.
void Adj_LevelsUI::showHistogram()
{
    if (!lblHistView_)
        return;
    QImage& image = images_[channel_];
    if (image.isNull()) {
        for (const DataStorage::ChannelHistogram& h : histograms_) {
            if (h.channel != channel_ || h.counts.empty())
                continue;
            // The frame takes its width on both sides: a 200 by 130 label with a frame of 1 gets a
            // 198 by 128 image.
            const int frame = lblHistView_->frameWidth();
            image = MakeHistogramImage(h, lblHistView_->size() - QSize(2 * frame, 2 * frame), Qt::black);
            // The counts are of ink but the sliders stand for light, so the graph is flipped: ink
            // 0.2 is drawn at 0.8, over the matching slider position.
            if (colorSpaceCode(documentChannels()) == 3)
                image = image.mirrored(true, false);
        }
    }
    lblHistView_->setPixmap(QPixmap::fromImage(image));
}

bool Adj_LevelsUI::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lblHistView_ && event->type() == QEvent::Resize) {
        // The images of all channels were made for the old size, so the hidden ones go too.
        images_.clear();
        showHistogram();
    }
    // The event is passed on in either case, so the label still handles its own resize.
    return AdjustmentPanel::eventFilter(watched, event);
}

// Only the view changes here; no entry is written or added.
void Adj_LevelsUI::OnChannelsChanged(int)
{
    channel_ = cbChannel_->currentData().toInt();
    showHistogram();
    refreshControls();
}

// Shows the entry with signals blocked. Otherwise each setValue would run OnParameterChanged and
// write the rounded number back: 0.1 shows as 26 and would return as 26 / 255, about 0.102.
void Adj_LevelsUI::refreshSpinBoxes()
{
    const auto it = map_.find(channel_);
    const Params p = it == map_.end() ? Params() : it->second;
    for (QObject* box : {static_cast<QObject*>(srcDark_), static_cast<QObject*>(srcLight_),
                         static_cast<QObject*>(dstDark_), static_cast<QObject*>(dstLight_),
                         static_cast<QObject*>(srcGamma_)})
        box->blockSignals(true);
    srcDark_->setValue(toSpin(p.SrcDark));
    srcLight_->setValue(toSpin(p.SrcLight));
    dstDark_->setValue(toSpin(p.DstDark));
    dstLight_->setValue(toSpin(p.DstLight));
    srcGamma_->setValue(double(p.Gamma));
    // Unblocks outright instead of restoring the former state, so a caller cannot keep these boxes
    // blocked across this call.
    for (QObject* box : {static_cast<QObject*>(srcDark_), static_cast<QObject*>(srcLight_),
                         static_cast<QObject*>(dstDark_), static_cast<QObject*>(dstLight_),
                         static_cast<QObject*>(srcGamma_)})
        box->blockSignals(false);
}

void Adj_LevelsUI::refreshControls()
{
    refreshSpinBoxes();
    {
        // Without the blocker the new index would run OnChannelsChanged, which calls this method
        // again.
        const QSignalBlocker blocker(cbChannel_);
        const int index = cbChannel_->findData(channel_);
        cbChannel_->setCurrentIndex(index < 0 ? 0 : index);
    }
    const auto it = map_.find(channel_);
    const Params p = it == map_.end() ? Params() : it->second;
    {
        const QSignalBlocker in(sliderIn_);
        // Placed in the free mode so that the order rule does not stop a stop at its old
        // neighbour.
        sliderIn_->setUnordered(true);
        sliderIn_->setStopPosition(0, p.SrcDark, false);
        sliderIn_->setStopPosition(2, p.SrcLight, false);
        // The midtone stop is not stored; it follows from both points and the gamma.
        sliderIn_->setStopPosition(1, midtone(p.SrcDark, p.SrcLight, p.Gamma), false);
        sliderIn_->setUnordered(false);
    }
    const QSignalBlocker out(sliderOut_);
    sliderOut_->setStopPosition(0, p.DstDark, false);
    sliderOut_->setStopPosition(1, p.DstLight, false);
}

// The one place where the controls write the record, for drags and for entered numbers alike. It
// depends on sender(), so a direct call from outside a slider's signal does nothing.
void Adj_LevelsUI::OnSliderChanged(int stop, float x)
{
    auto* slider = qobject_cast<GUI::RangeGradientSlider*>(sender());
    if (!slider)
        return;
    // The corrections below move stops of this same slider and would otherwise re-enter this slot.
    const QSignalBlocker blocker(slider);
    Params& p = entry();
    if (slider == sliderOut_) {
        if (stop == 0) {
            // Unlike the input points, these may cross: a dark stop set to 0.8 with the light one
            // at 0.5 only steps back to 0.79. One at 0.495 goes to 0.485.
            if (p.DstLight - x < 0.01f) {
                x -= 0.01f;
                slider->setStopPosition(0, x, false);
            }
            p.DstDark = x;
        } else {
            if (x - p.DstDark < 0.01f) {
                x += 0.01f;
                slider->setStopPosition(1, x, false);
            }
            p.DstLight = x;
        }
    } else if (stop == 1) {
        // Inverse of midtone: with points 0.2 and 0.6 a stop at 0.3 gives t = 0.25 and gamma 2. At
        // the dark point, or with no span, there is no logarithm to take and the gamma becomes 10;
        // at the light point it is raised from 0 to 0.1.
        const double span = double(p.SrcLight - p.SrcDark);
        const double t = span > 0 ? (double(x) - double(p.SrcDark)) / span : 0.0;
        const double g = t > 0 ? -std::log2(t) : 10.0;
        p.Gamma = float(std::min(std::max(g, 0.1), 10.0));
    } else {
        // A point typed past the other one stops short of it: crossed input points would show
        // one white point while the picture is cut at the black one.
        if (stop == 0) {
            // With the light point at 0.5, an entered 0.7 becomes 0.49, and the stop is moved
            // along so that it agrees with the record.
            if (p.SrcLight - x < 0.01f) {
                x = std::min(x, p.SrcLight) - 0.01f;
                slider->setStopPosition(0, x, false);
            }
            p.SrcDark = x;
        } else {
            if (x - p.SrcDark < 0.01f) {
                x = std::max(x, p.SrcDark) + 0.01f;
                slider->setStopPosition(2, x, false);
            }
            p.SrcLight = x;
        }
        // Moving a point keeps the gamma and shifts the midtone stop: with dark 0 and gamma 1,
        // light going from 1 to 0.6 takes it from 0.5 to 0.3. The free mode lets it get there past
        // any neighbour.
        slider->setUnordered(true);
        slider->setStopPosition(1, midtone(slider->stopPosition(0), slider->stopPosition(2), p.Gamma), false);
        slider->setUnordered(false);
    }
    SetCustomPreset();
    // The record may differ from what was entered, so the boxes are set from it again.
    refreshSpinBoxes();
    emit DefferedUpdate();
}

// An entered number only moves the matching slider stop; the slider's valueChanged then runs
// OnSliderChanged, so typing and dragging obey the same limits.
void Adj_LevelsUI::OnParameterChanged()
{
    QObject* box = sender();
    // An entered input point may pass the midtone; OnSliderChanged puts the midtone back.
    if (box == srcDark_ || box == srcLight_) {
        sliderIn_->setUnordered(true);
        if (box == srcDark_)
            sliderIn_->setStopPosition(0, float(srcDark_->value()) / 255.0f, false);
        else
            sliderIn_->setStopPosition(2, float(srcLight_->value()) / 255.0f, false);
        sliderIn_->setUnordered(false);
    }
    else if (box == dstDark_)
        sliderOut_->setStopPosition(0, float(dstDark_->value()) / 255.0f, false);
    else if (box == dstLight_)
        sliderOut_->setStopPosition(1, float(dstLight_->value()) / 255.0f, false);
    else if (box == srcGamma_)
        sliderIn_->setStopPosition(1, midtone(sliderIn_->stopPosition(0), sliderIn_->stopPosition(2),
                                              float(srcGamma_->value())),
                                   false);
    SetCustomPreset();
}

// Hands map_ over only if it differs from what is already there; an unchanged map neither asks for
// an editable adjustment nor reports a change.
void Adj_LevelsUI::pushRecord()
{
    if (const auto* edited = qobject_cast<const Adjustment_Levels*>(editedAdjustment())) {
        ChannelMap normal = map_;
        NormalizeLevelsParams(normal, documentChannels());
        // The edited adjustment holds a normalized map, so the raw map_ may differ from it in form
        // alone; both forms are compared.
        if (detail::channelMapsEqual(edited->channels, map_) || detail::channelMapsEqual(edited->channels, normal))
            return;
    } else {
        const auto* own = qobject_cast<const Adjustment_Levels*>(layerAdjustment());
        // Nothing has been edited yet, so the layer's own values are the measure.
        if (!own || detail::channelMapsEqual(own->channels, map_))
            return;
    }
    auto* edited = qobject_cast<Adjustment_Levels*>(editAdjustment());
    if (!edited)
        return;
    // map_ itself stays as the user left it; only the copy handed over is normalized.
    edited->channels = map_;
    NormalizeLevelsParams(edited->channels, documentChannels());
    reportChange();
}

void Adj_LevelsUI::takePreset(const QString& key)
{
    // The base goes first, so that the channel is chosen from map_ as the preset leaves it.
    ChannelMapPanel::takePreset(key);
    const int first = firstChangedChannel();
    if (first >= 0 && cbChannel_->findData(first) >= 0)
        channel_ = first;
    showHistogram();
}

void Adj_LevelsUI::OnEyeDropperBtns()
{
    // One sampler at a time; a click on the checked one puts it away.
    dropper_->toggle(qobject_cast<QToolButton*>(sender()), workspace());
}

void Adj_LevelsUI::OnGetColor(DataStorage::ColorExchange colour)
{
    // Runs before the check below, so the host is reactivated even if the sample is then dropped.
    dropper_->reactivateHost();
    if (!workspace() || !workspace()->InTransaction())
        return;
    const DataStorage::PixelPlane& plane = workspace()->GetCompositePlane(2);
    // The sample is turned into one value per document channel, using the profile of the plane it
    // was taken from.
    OnSampledValues(PanelEyeDropper::channelValues(colour, documentChannels(), plane.profile()));
}

void Adj_LevelsUI::OnSampledValues(const std::map<int, float>& v)
{
    if (!workspace() || !workspace()->InTransaction())
        return;
    const int which = checkedSampler();
    if (which == 0)
        return;
    const uint32_t channels = documentChannels();
    const int code = colorSpaceCode(channels);
    // A channel missing from the sample counts as 0.
    auto value = [&v](int c) {
        const auto it = v.find(c);
        return it == v.end() ? 0.0f : it->second;
    };
    if (which == 1 || which == 3) {
        const bool black = which == 1;
        if (code == 2) {
            // The combined entry is reset so that it does not act on top of the points set per
            // channel.
            if ((channels & 0x1Cu) == 0x1Cu)
                map_[0] = Params();
            // Each channel takes its own sampled value as its point, so a tinted sample moves the
            // channels by different amounts.
            for (int c = 2; c <= 4; ++c)
                if (channels & (1u << c))
                    pointRule(map_[c], value(c), black);
        } else if (code == 3) {
            // Channel 8 is set only while it is the one shown; from any other view the sample sets
            // channels 5 to 7 together and leaves 8 alone.
            if (channel_ == 8)
                pointRule(map_[8], value(8), black);
            else
                for (int c = 5; c <= 7; ++c)
                    pointRule(map_[c], value(c), black);
        } else {
            // With code 4 the value is read from channel 9 whichever channel is shown; the result
            // still goes to the shown channel's entry.
            const float x = code == 4 ? value(9) : value(channel_);
            if (black)
                entry().SrcDark = x;
            else
                entry().SrcLight = x;
        }
    } else {
        if (code != 2 && code != 3)
            return;
        double sum = 0;
        int n = 0;
        for (int c = 1; c <= 12; ++c)
            if (channels & (1u << c)) {
                sum += double(value(c)) * double(value(c));
                ++n;
            }
        // The common target is the root mean square of the sample: 0.6, 0.5 and 0.4 give about
        // 0.507. The gammas below bring each channel to it.
        const double g = n ? std::sqrt(sum / n) : 0.0;
        for (int c = 1; c <= 12; ++c) {
            if (!(channels & (1u << c)))
                continue;
            Params& p = map_[c];
            // l is the sample's place between the input points and m the target's between the
            // output points. The gamma solves l^(1 / gamma) = m, hence log l / log m. With all
            // points at 0 and 1 and a target of 0.507, l = 0.6 gives about 0.75 and l = 0.4 about
            // 1.35.
            const double l = (double(value(c)) - p.SrcDark) / (double(p.SrcLight) - p.SrcDark);
            // An m of 1 would divide by log 1 = 0, and at or below 0 there is no logarithm; such
            // cases get gamma 1, as does a sample already on target.
            const double m = (g - p.DstDark) / (double(p.DstLight) - p.DstDark);
            // Points that meet at the sample (Auto on a flat channel) leave 0 / 0: no gamma to tell.
            if (std::isnan(l) || std::isnan(m) || std::fabs(l - m) <= 1e-6 || l <= 0 || m <= 0 ||
                std::fabs(m - 1) <= 1e-6)
                p.Gamma = 1;
            else
                p.Gamma = float(std::min(std::max(std::log(l) / std::log(m), 0.1), 9.9));
        }
    }
    SetCustomPreset();
    // map_ was written past the sliders, so the controls have to be set from it.
    refreshControls();
    emit DefferedUpdate();
}

void Adj_LevelsUI::OnAutoBtns()
{
    if (options_.Algorithm == 0)
        ACCOptions::Read(GUI::applicationSettingsGroup(kSettingsGroup), options_);
    if (sender() == btnAutoOptions_) {
        // While the dialog is open, its slot call rewrites map_ through OnGetAutoLevelsParams; the
        // copy lets a cancelled dialog put the old values back.
        const ChannelMap kept = map_;
        if (!ACCOptionsDlg::Ask(options_, kSettingsGroup, this, SLOT(OnGetAutoLevelsParams()))) {
            map_ = kept;
            refreshControls();
        }
        // Sent after a cancel too, so that the layer follows the restored map and not the last
        // trial.
        emit DefferedUpdate();
        return;
    }
    OnGetAutoLevelsParams();
}

void Adj_LevelsUI::OnGetAutoLevelsParams()
{
    // Called through the dialog, the sender is the dialog and its current options count. Called
    // from OnAutoBtns, the sender is a button, the cast gives null and options_ is used.
    const auto* dialog = qobject_cast<const ACCOptionsDlg*>(sender());
    const ACCOptions& options = dialog ? dialog->options() : options_;
    if (colorSpaceCode(documentChannels()) != 3) {
        ComputeAutoLevels(options, documentChannels(), histograms_, map_);
    } else {
        // The histograms count the inks, the levels act on their light (1 - ink): an ink's points
        // k and j become the light's points 1 - j and 1 - k.
        ChannelMap inks;
        // Computed into an empty map, so that the turn from ink to light below touches fresh
        // results only and not older entries of map_, which already describe light.
        ComputeAutoLevels(options, documentChannels(), histograms_, inks);
        for (auto& [channel, p] : inks) {
            // Ink points 0.1 and 0.7 become light points 0.3 and 0.9; without the swap the dark
            // point would end up above the light one.
            std::swap(p.SrcDark, p.SrcLight);
            p.SrcDark = 1 - p.SrcDark;
            p.SrcLight = 1 - p.SrcLight;
            map_[channel] = p;
        }
    }
    if (channel_ != 0)
        refreshControls();
    SetCustomPreset();
    emit DefferedUpdate();
}

void Adj_LevelsUI::accept(bool ok)
{
    // The eyedropper is put away first, whether the panel is accepted or cancelled.
    dropper_->end();
    if (!finish(ok))
        return;
    if (!recordCommands())
        return;
    // This reduced copy only decides whether there is anything to record: if nothing but identity
    // entries is left, no command is sent. The command itself is given the edited adjustment.
    ChannelMap sent = map_;
    NormalizeLevelsParams(sent, documentChannels());
    DropIdentityEntries(sent);
    if (!sent.empty())
        SendCommand(editedAdjustment(), "SetAdjustLayerParams", workspace());
}

} // namespace Orvex::Document
