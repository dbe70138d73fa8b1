/*
 * Edits one curve per channel, held in map_ by channel number, with channel_ as the one being
 * shown. Input comes from the curve box, the range slider, presets, the automatic correction and
 * the image droppers; ParamsToUI carries map_ back to the controls. pushRecord writes a normalized
 * copy of map_ into the layer's adjustment, and only when it differs. start() must have built the
 * form and chosen a channel before the handlers can work, and accept() ends the editing and sends
 * the result.
 */
#include "filters/adjustments/panels/Adj_CurvesUI.h"

#include "document/workspace/WorkSpace.h"
#include "document_ui/presets/PresetsUI.h"
#include "filters/adjustments/detail/ComposedTables.h"
#include "filters/adjustments/panels/ACCOptionsDlg.h"
#include "filters/adjustments/panels/HistogramImage.h"
#include "filters/adjustments/panels/NormalizeChannelMap.h"
#include "filters/adjustments/panels/PanelEyeDropper.h"
#include "foundation/SettingsGroup.h"
#include "document/workspace/SceneGraph.h"
#include "gpu/viewport/FastViewport.h"
#include "gui/colour/CurvesWidget.h"
#include "gui/colour/GradientWidget.h"
#include "gui/colour/RangeGradientSlider.h"
#include "gui/widgets/ApplicationServices.h"
#include "gui/styles/StyleIcons.h"
#include "view/ImageWindow.h"
#include "storage/ChannelTypeName.h"

#include <QComboBox>
#include <QGridLayout>
#include <QCoreApplication>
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

// Both the reading of the automatic options and the dialog that stores them use this group, so
// saved defaults are found again.
const QString kSettingsGroup = QStringLiteral("Filters/Parameters/Curves");

QString trForm(const char* text)
{
    return QCoreApplication::translate("Adj_CurvesUIClass", text);
}

std::vector<GUI::CurvePoint> boxPoints(const Adjustment_Curves::sCurve& c)
{
    std::vector<GUI::CurvePoint> p;
    for (const auto& q : c.points)
        p.push_back({q.x, q.y});
    return p;
}

} // namespace

// Channels without a case are black. Above 11 the colour is fully transparent whatever alpha says,
// so the placeholder numbers 31 and 32 draw nothing.
QColor ChannelCurveColor(int channel, float alpha)
{
    QColor c(Qt::black);
    switch (channel) {
    case 2: c = QColor::fromRgbF(0.9, 0.1, 0); break;
    case 3: c = QColor::fromRgbF(0.2, 0.7, 0); break;
    case 4: c = QColor::fromRgbF(0, 0, 1); break;
    case 5: c = QColor::fromCmykF(1, 0, 0, 0.2); break;
    case 6: c = QColor::fromCmykF(0, 1, 0, 0.2); break;
    case 7: c = QColor::fromCmykF(0, 0.2, 1, 0); break;
    default: break;
    }
    c.setAlphaF(channel > 11 ? 0.0 : double(alpha));
    return c;
}

Presets* Adj_CurvesUI::presetsList()
{
    return Presets_Adj_CurvesUI::instance();
}

// Works in place; callers pass a copy when map_ must keep its entries as edited.
void Adj_CurvesUI::NormalizeCurvesParams(uint32_t channels, ChannelMap& map)
{
    NormalizeChannelMap(map, channels);
}

Adj_CurvesUI::Adj_CurvesUI(AdjustLayer* layer)
    : ChannelMapPanel(layer), dropper_(std::make_unique<PanelEyeDropper>(this))
{
    // The dropper drives three handlers in turn: the press takes a sample, moving with the button
    // down adjusts an added point, and the release gives the window its tool back.
    DataView::EyeDropperTool* tool = dropper_->tool();
    connect(tool, &DataView::EyeDropperTool::mousePress, this, &Adj_CurvesUI::OnClickColor);
    connect(tool, &DataView::EyeDropperTool::colorSelected, this, &Adj_CurvesUI::OnSelectColor);
    connect(tool, &DataView::EyeDropperTool::mouseRelease, this, &Adj_CurvesUI::OnReleaseColor);
}

Adj_CurvesUI::~Adj_CurvesUI() = default;

// Turns a channel number into the position of its curve in the box. It must agree with the order
// of addCurve in InitControls: with a composite curve at 0, channels 2 to 4 take 1 to 3 and 5 to 8
// take 1 to 4, while 9 to 11 have no composite before them and start at 0. With a single channel
// there is one curve, so the answer is 0. Otherwise an unknown number gives -1, which callers must
// check.
int Adj_CurvesUI::CurveIndexOfChannel(int channel) const
{
    if (single_)
        return 0;
    switch (channel) {
    case 0: case 1: case 9: return 0;
    case 2: case 5: case 10: return 1;
    case 3: case 6: case 11: return 2;
    case 4: case 7: return 3;
    case 8: return 4;
    default: return -1;
    }
}

// Falls back to the first entry when all curves are identities, and to 31 when the map is empty;
// showFirstEdited takes 31 as a reason to stay on the present channel.
int Adj_CurvesUI::FirstEditedChannel(const ChannelMap& map)
{
    for (const auto& [channel, curve] : map)
        if (!curve.isIdentity())
            return channel;
    return map.empty() ? 31 : map.begin()->first;
}

void Adj_CurvesUI::showFirstEdited()
{
    const int c = FirstEditedChannel(map_);
    if (c != 31 && c != channel_) {
        channel_ = c;
        UpdateBackground();
    }
}

void Adj_CurvesUI::takePreset(const QString& key)
{
    // The base loads the preset first, since the search for an edited channel needs the new map_.
    ChannelMapPanel::takePreset(key);
    showFirstEdited();
}

void Adj_CurvesUI::buildForm()
{
    // The unchecked cast needs beginStart to have given the panel a vertical layout, so this
    // cannot run before it.
    auto* column = static_cast<QVBoxLayout*>(layout());
    auto* body = new QVBoxLayout();
    body->setContentsMargins(7, 2, 7, 7);
    auto* row = new QHBoxLayout();
    row->setObjectName(QStringLiteral("horizontalLayout_3"));
    // the system's styles ask no spacing of their own: the caption, the box and the buttons touched
    row->setSpacing(6);
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("label_3"));
    cbChannel_ = new QComboBox(this);
    cbChannel_->setObjectName(QStringLiteral("cbChannel"));
    row->addWidget(label_);
    row->addWidget(cbChannel_);
    row->addStretch();
    auto tool = [this, row](const char* name, bool checkable) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setCheckable(checkable);
        row->addWidget(b);
        return b;
    };
    btnSplineMode_ = tool("btnSplineMode", true);
    btnPenMode_ = tool("btnPenMode", true);
    btnSmooth_ = tool("btnSmooth", false);
    body->addLayout(row);
    curveBox_ = new GUI::CurvesWidget(this);
    curveBox_->setObjectName(QStringLiteral("curveBox"));
    curveBox_->setPointStyle(1);
    curveBox_->setMinimumSize(curveBox_->sizeHint());
    // The output ramp beside the curve, the input ramp with the end points under it.
    auto* graph = new QGridLayout();
    graph->setObjectName(QStringLiteral("gridLayout_2"));
    graph->setHorizontalSpacing(0);
    graph->setVerticalSpacing(3);
    frame_ = new GUI::GradientWidget(this);
    frame_->setObjectName(QStringLiteral("frame"));
    frame_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    frame_->setMinimumWidth(8);
    frame_->setFrameShape(QFrame::Box);
    frame_->setFrameShadow(QFrame::Plain);
    slRange_ = new GUI::RangeGradientSlider(this);
    slRange_->setObjectName(QStringLiteral("slRange"));
    slRange_->setMinimumHeight(13);
    // Stop 0 is the black input and stop 1 the white one; OnCurvesSliderChanged tells them apart
    // by this index.
    slRange_->setStops({0, 1});
    slRange_->setStopColors(0, Qt::black, Qt::white);
    slRange_->setStopColors(1, Qt::white, Qt::black);
    graph->addWidget(frame_, 0, 0);
    auto* box = new QHBoxLayout();
    box->setObjectName(QStringLiteral("horizontalLayout_22"));
    box->setContentsMargins(3, 0, 3, 0);
    box->addWidget(curveBox_);
    graph->addLayout(box, 0, 1);
    graph->addWidget(slRange_, 1, 1);
    body->addLayout(graph);
    auto* samplers = new QHBoxLayout();
    samplers->setObjectName(QStringLiteral("horizontalLayout_samplers"));
    samplers->setSpacing(6);
    buildSamplers(samplers);
    body->addLayout(samplers);
    column->addLayout(body);
    retranslate();
}

void Adj_CurvesUI::retranslate()
{
    setWindowTitle(trForm("Curves"));
    // label_ stands for the whole form: buildForm calls this only at its end, when the buttons and
    // samplers exist too.
    if (!label_)
        return;
    label_->setText(trForm("Channel"));
    btnSplineMode_->setText(trForm("Points"));
    btnSplineMode_->setToolTip(trForm("Spline Mode"));
    btnPenMode_->setText(trForm("Pencil"));
    btnPenMode_->setToolTip(trForm("Pen Mode"));
    btnSmooth_->setText(trForm("Smooth"));
    btnSmooth_->setToolTip(trForm("Smooth the curve values"));
    samplers_[BlackPoint]->setToolTip(trForm("Sample in image to set black point"));
    samplers_[GrayPoint]->setToolTip(trForm("Sample in image to set gray point"));
    samplers_[WhitePoint]->setToolTip(trForm("Sample in image to set white point"));
    samplers_[AddPoint]->setToolTip(trForm("Sample in image to add curve point"));
    btnAuto_->setText(trForm("Auto"));
    btnAutoOptions_->setText(trForm("Options..."));
}

void Adj_CurvesUI::buildSamplers(QHBoxLayout* row)
{
    // The order must match the Sampler values, because the buttons are stored by loop index and
    // later fetched as samplers_[BlackPoint] and so on.
    const struct
    {
        const char* name;
        const char* icon;
    } kinds[4] = {{"btnBlackPoint", "DocumentFilters/black-eyedropper"},
                  {"btnGrayPoint", "DocumentFilters/gray-eyedropper"},
                  {"btnWhitePoint", "DocumentFilters/white-eyedropper"},
                  {"btnAddPoint", "DocumentFilters/point-eyedropper"}};
    for (int i = 0; i < 4; ++i) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(kinds[i].name));
        b->setCheckable(true);
        Style::setShapeAndIcon(b, kinds[i].icon, "None");
        // The add-point dropper stands apart from the three point droppers.
        if (i == AddPoint)
            row->addStretch();
        row->addWidget(b);
        samplers_[i] = b;
    }
    samplers_[BlackPoint]->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    samplers_[AddPoint]->setMinimumSize(24, 24);
    row->addStretch();
    btnAuto_ = new QPushButton(this);
    btnAuto_->setObjectName(QStringLiteral("btnAuto"));
    btnAutoOptions_ = new QPushButton(this);
    btnAutoOptions_->setObjectName(QStringLiteral("btnAutoOptions"));
    row->addWidget(btnAuto_);
    row->addWidget(btnAutoOptions_);
}

void Adj_CurvesUI::start(WorkSpace* ws)
{
    beginStart(ws, QCoreApplication::translate("Adjustments", "Curves"));
    // Zero marks the automatic options as not yet read; OnAutoBtns loads them on first use.
    options_.Algorithm = 0;
    // Has to come before the layer's curves are shown: it fills the channel list, adds the curves
    // to the box and sets the first channel_.
    InitControls();
    if (const auto* own = qobject_cast<const Adjustment_Curves*>(layerAdjustment()))
        map_ = own->channels;
    connect(this, &Adj_CurvesUI::DefferedUpdate, this, &Adj_CurvesUI::OnLayerInvalidate);
    // Chooses the channel before ParamsToUI, which then moves the combo box to it and makes its
    // curve current.
    showFirstEdited();
    selectMatchingMap();
    ParamsToUI();
    UpdateHistograms(workspace()->GetCompositePlane(2));
    dropper_->sampleComposite(workspace());
}

void Adj_CurvesUI::InitControls()
{
    buildForm();
    PresetsUI::SetupPresets(presetsUI(), presetsList(), this, SLOT(Preset_Activated(QString)),
                            SLOT(Preset_GetParams(Orvex::Document::Presets::Preset::ptr_t&)),
                            SLOT(Preset_Validate(bool, const Orvex::Document::Presets::Preset*, bool&)));
    const uint32_t channels = documentChannels();
    // The composite entry needs exactly channels 2 to 4 (0x1C) or 5 to 8 (0x1E0). One more or one
    // fewer bit leaves only the separate channels.
    const bool composite = channels == 0x1Cu || channels == 0x1E0u;
    int count = 0;
    for (int c = 1; c <= 12; ++c)
        count += (channels >> c) & 1;
    single_ = count == 1;
    // The composite curve goes in first and so gets index 0, as CurveIndexOfChannel expects. The
    // combo box keeps channel numbers as item data, with 0 for the composite.
    if (composite) {
        cbChannel_->addItem(channels == 0x1Cu ? QStringLiteral("RGB") : QStringLiteral("CMYK"), 0);
        curveBox_->addCurve(Qt::black, false);
    }
    for (int c = 1; c <= 12; ++c) {
        if (!(channels & (1u << c)))
            continue;
        cbChannel_->addItem(QString::fromLatin1(DataStorage::channelTypeName(unsigned(c))), c);
        curveBox_->addCurve(ChannelCurveColor(c, 1), false);
    }
    // 32 stands for a document with none of the channels 1 to 12; it has neither a curve nor a
    // visible colour.
    channel_ = cbChannel_->count() ? cbChannel_->itemData(0).toInt() : 32;
    connect(curveBox_, &GUI::CurvesWidget::Resized, this, &Adj_CurvesUI::OnCurveBoxUpdateBackground);
    // Connected only after filling, because adding the first item to an empty combo box already
    // changes its current index and would run OnChannelsChanged on a half-built form.
    connect(cbChannel_, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &Adj_CurvesUI::OnChannelsChanged);
    connect(curveBox_, &GUI::CurvesWidget::ChangedByMouse, this, &Adj_CurvesUI::OnCurveBoxChanged);
    for (QToolButton* b : {btnSplineMode_, btnPenMode_, btnSmooth_})
        connect(b, &QToolButton::clicked, this, &Adj_CurvesUI::OnCurvesBoxMode);
    for (Sampler s : {WhitePoint, BlackPoint, AddPoint})
        connect(samplers_[s], &QToolButton::clicked, this, &Adj_CurvesUI::OnEyeDropperBtns);
    if (composite)
        connect(samplers_[GrayPoint], &QToolButton::clicked, this, &Adj_CurvesUI::OnEyeDropperBtns);
    connect(slRange_, &GUI::RangeGradientSlider::valueChanged, this, &Adj_CurvesUI::OnCurvesSliderChanged);
    connect(btnAuto_, &QPushButton::clicked, this, &Adj_CurvesUI::OnAutoBtns);
    connect(btnAutoOptions_, &QPushButton::clicked, this, &Adj_CurvesUI::OnAutoBtns);
}

void Adj_CurvesUI::updateSamplers()
{
    if (!samplers_[0])
        return;
    const auto it = map_.find(channel_);
    // A channel without an entry counts as a spline. The droppers set points, so they are disabled
    // while the curve is drawn by pencil.
    const bool spline = it == map_.end() || it->second.splineMode;
    const uint32_t channels = documentChannels();
    for (Sampler s : {BlackPoint, WhitePoint, AddPoint})
        samplers_[s]->setEnabled(spline);
    samplers_[GrayPoint]->setEnabled(spline && (channels == 0x1Cu || channels == 0x1E0u));
}

void Adj_CurvesUI::ParamsToUI()
{
    // Holds the box's signals, so that putting curves in cannot come back through
    // OnCurveBoxChanged as an edit.
    const QSignalBlocker blocker(curveBox_);
    for (int i = 0; i < cbChannel_->count(); ++i) {
        const int c = cbChannel_->itemData(i).toInt();
        const int index = CurveIndexOfChannel(c);
        if (index < 0 || index >= curveBox_->curveCount())
            continue;
        // Looked up with find, so merely showing a channel adds no entry to map_; a missing one
        // appears as a default curve.
        const auto it = map_.find(c);
        const Adjustment_Curves::sCurve curve = it == map_.end() ? Adjustment_Curves::sCurve() : it->second;
        curveBox_->setCurveMode(index, curve.splineMode ? 0 : 1);
        if (curve.splineMode)
            curveBox_->setCurvePoints(index, boxPoints(curve));
        else if (!curve.values.empty())
            curveBox_->setCurveTable(index, curve.values);
        // Identity curves of the other channels would only lie over the diagonal.
        curveBox_->setCurveVisible(index, c == channel_ || !curve.isIdentity());
    }
    curveBox_->setCurrentCurve(CurveIndexOfChannel(channel_));
    UpdateChannelControls();
}

void Adj_CurvesUI::UpdateChannelControls()
{
    {
        // Without the blocker, selecting the item would call OnChannelsChanged, which runs
        // ParamsToUI and arrives here again.
        const QSignalBlocker combo(cbChannel_);
        const int item = cbChannel_->findData(channel_);
        // A channel missing from the list selects the first item, while channel_ itself keeps its
        // number.
        if (cbChannel_->currentIndex() != (item < 0 ? 0 : item))
            cbChannel_->setCurrentIndex(item < 0 ? 0 : item);
    }
    const auto it = map_.find(channel_);
    const bool pen = it != map_.end() && !it->second.splineMode;
    btnSplineMode_->setChecked(!pen);
    btnPenMode_->setChecked(pen);
    btnSmooth_->setEnabled(pen);
    updateSamplers();
    updateRangeSlider();
    emit ParamsToUICalled();
}

void Adj_CurvesUI::updateRangeSlider()
{
    const bool cmyk = colorSpaceCode(documentChannels()) == 3;
    slRange_->setGradientColors(cmyk ? Qt::white : Qt::black, cmyk ? Qt::black : Qt::white);
    frame_->setInverted(cmyk);
    const auto it = map_.find(channel_);
    const QSignalBlocker block(slRange_);
    // A pencil curve has no end points to move, so the slider loses its stops and is disabled.
    if (it != map_.end() && !it->second.splineMode) {
        slRange_->setStops({});
        slRange_->setEnabled(false);
        return;
    }
    // A missing, identity or empty curve has its ends at 0 and 1.
    const bool identity = it == map_.end() || it->second.isIdentity() || it->second.points.empty();
    const float first = identity ? 0.0f : it->second.points.front().x;
    const float last = identity ? 1.0f : it->second.points.back().x;
    if (slRange_->stopCount() == 2) {
        // Both stops move at once: free while they do, so that neither blocks the other.
        slRange_->setUnordered(true);
        for (int stop : {0, 1}) {
            const float x = stop == 0 ? first : last;
            if (std::fabs(slRange_->stopPosition(stop) - x) > 1e-6f)
                slRange_->setStopPosition(stop, x, false);
        }
        slRange_->setUnordered(false);
    } else {
        slRange_->setStops({0, 1});
        slRange_->setStopColors(0, Qt::black, Qt::white);
        slRange_->setStopColors(1, Qt::white, Qt::black);
    }
    slRange_->setEnabled(true);
}

void Adj_CurvesUI::OnCurvesSliderChanged(int stop, float position)
{
    // The box answers with the position it really used. If the slider asks for 0.7 and the box
    // allows 0.6, the stop is put back to 0.6, with signals held so that the correction does not
    // call this slot again.
    const float used = stop == 0 ? curveBox_->setBlackInput(position) : curveBox_->setWhiteInput(position);
    if (std::fabs(used - position) > 1e-6f) {
        const QSignalBlocker block(slRange_);
        slRange_->setStopPosition(stop, used, false);
    }
}

void Adj_CurvesUI::OnChannelsChanged(int)
{
    channel_ = cbChannel_->currentData().toInt();
    ParamsToUI();
    UpdateBackground();
    emit DefferedUpdateIfClipped();
}

void Adj_CurvesUI::UpdateHistograms(const DataStorage::PixelPlane& plane)
{
    // Histograms are computed once and then kept; only an empty plane clears them, after which the
    // next filled plane is counted anew.
    if (plane.width() <= 0 || plane.height() <= 0)
        histograms_.clear();
    else if (histograms_.empty())
        histograms_ = channelHistograms(plane);
    backgrounds_.clear();
    UpdateBackground();
}

void Adj_CurvesUI::UpdateBackground()
{
    // The reference points into the cache, so an image made below is kept for the next visit to
    // this channel. With no histogram it stays null and the box gets an empty background.
    QImage& image = backgrounds_[channel_];
    if (image.isNull()) {
        // The frame takes its width on both sides: with a frame of 1, a box 256 wide gets an image
        // of 254.
        const int frame = curveBox_->frameWidth();
        for (const DataStorage::ChannelHistogram& h : histograms_)
            if (h.channel == channel_ && !h.counts.empty())
                image = MakeHistogramImage(h, curveBox_->size() - QSize(2 * frame, 2 * frame),
                                           ChannelCurveColor(channel_, 0.3f));
    }
    curveBox_->setBackground(QPixmap::fromImage(image));
}

void Adj_CurvesUI::OnCurveBoxUpdateBackground()
{
    // The cached images were drawn for the old size, for every channel and not just the one shown.
    backgrounds_.clear();
    UpdateBackground();
}

void Adj_CurvesUI::OnCurveBoxChanged(int index)
{
    // Accepts only the shown channel's curve. accept() sets channel_ to -1, which shuts out
    // signals that arrive after the end.
    if (channel_ < 0 || index != CurveIndexOfChannel(channel_))
        return;
    // Creates the entry on the first edit of a channel.
    Adjustment_Curves::sCurve& curve = map_[channel_];
    const GUI::CurvesWidget::Curve& box = curveBox_->curveAt(index);
    if (box.mode == 0) {
        curve.splineMode = true;
        curve.values.clear();
        curve.points.clear();
        for (const GUI::CurvePoint& q : box.points)
            curve.points.push_back({q.x, q.y});
        updateRangeSlider();
    } else {
        // The table replaces the values, but the points remain in the entry.
        curve.splineMode = false;
        curveBox_->curveTable(index, curve.values);
    }
    SetCustomPreset();
    emit DefferedUpdate();
}

void Adj_CurvesUI::OnCurvesBoxMode()
{
    const int index = CurveIndexOfChannel(channel_);
    if (index < 0)
        return;
    if (sender() == btnSmooth_) {
        curveBox_->smoothCurve(index);
        return;
    }
    const bool pen = sender() == btnPenMode_;
    Adjustment_Curves::sCurve& curve = map_[channel_];
    // The curve already has this mode, but the click has just switched the checkable button off.
    // Checking it again keeps the pressed button in step with the mode.
    if (curve.splineMode == !pen) {
        static_cast<QToolButton*>(sender())->setChecked(true);
        return;
    }
    curve.splineMode = !pen;
    curveBox_->setCurveMode(index, pen ? 1 : 0);
    // Drawing ends the sampling: the window gets its tool back.
    if (pen)
        dropper_->end();
    UpdateChannelControls();
    emit DefferedUpdateIfClipped();
}

void Adj_CurvesUI::pushRecord()
{
    // Comparing normalized maps keeps differences that normalizing removes from counting as edits.
    // The copy leaves map_ as the user made it.
    ChannelMap normal = map_;
    NormalizeCurvesParams(documentChannels(), normal);
    // Once an edited record exists it is the one to compare with: going back to the layer's first
    // values is then a real change and must be written. Before that the layer's own curves are
    // compared, so opening the panel without a change starts no edit.
    if (const auto* edited = qobject_cast<const Adjustment_Curves*>(editedAdjustment())) {
        if (detail::channelMapsEqual(edited->channels, normal))
            return;
    } else {
        const auto* own = qobject_cast<const Adjustment_Curves*>(layerAdjustment());
        ChannelMap ownNormal = own ? own->channels : ChannelMap();
        NormalizeCurvesParams(documentChannels(), ownNormal);
        if (!own || detail::channelMapsEqual(ownNormal, normal))
            return;
    }
    auto* edited = qobject_cast<Adjustment_Curves*>(editAdjustment());
    if (!edited)
        return;
    edited->channels = normal;
    reportChange();
}

void Adj_CurvesUI::OnEyeDropperBtns()
{
    dropper_->toggle(qobject_cast<QToolButton*>(sender()), workspace());
}

// Replaces a curve by a straight line from output 0 to 1 and keeps its ends at least 0.063 apart.
// Black at 0.1 with the last point at 1 gives (0.1, 0) and (1, 1). Black at 0.48 with the last
// point at 0.5 moves that end to 0.543. White works the same way from the other side, and v is
// held to 0.937 or 0.063 so that the gap fits. Points in between are lost.
void Adj_CurvesUI::pointRule(Adjustment_Curves::sCurve& curve, float v, bool black, bool usable)
{
    constexpr float kGap = 0.063f;
    float lo, hi;
    if (black) {
        const float F = usable ? curve.points.back().x : 1.0f;
        lo = std::min(v, 0.937f);
        hi = F >= lo + kGap ? F : lo + kGap;
    } else {
        const float G = usable ? curve.points.front().x : 0.0f;
        hi = std::max(v, kGap);
        lo = hi - kGap <= G ? hi - kGap : G;
    }
    curve.splineMode = true;
    curve.values.clear();
    curve.points = {{lo, 0.0f}, {hi, 1.0f}};
}

void Adj_CurvesUI::grayRule(Adjustment_Curves::sCurve& curve, float v, double D)
{
    const bool usable = curve.splineMode && !curve.points.empty();
    // Copies, not references: the point list they come from is replaced below.
    const Adjustment_Curves::sCurve::sPoint first = usable ? curve.points.front() : Adjustment_Curves::sCurve::sPoint{0, 0};
    const Adjustment_Curves::sCurve::sPoint last = usable ? curve.points.back() : Adjustment_Curves::sCurve::sPoint{1, 1};
    const float m0 = first.x, o = first.y, l = last.x, h = last.y;
    curve.splineMode = true;
    curve.values.clear();
    curve.points = {first};
    // The middle point needs room between the ends, and D must be neither 0 nor 1, where its
    // logarithm is infinite or zero. Otherwise only the two end points remain.
    if (l - m0 > 0.063f && std::fabs(D) > 1e-6 && std::fabs(D - 1) > 1e-6) {
        // Staying 0.0315 away from both ends keeps t strictly between 0 and 1, so its logarithm is
        // finite and not zero.
        const float X = v > l - 0.0315f ? l - 0.0315f : (v < m0 + 0.0315f ? m0 + 0.0315f : v);
        const double t = (double(X) - m0) / (double(l) - m0);
        // Finds the input that shall give the middle output. With ends at 0 and 1 and D = 0.5, a
        // sample of 0.5 stays at 0.5, while 0.25 puts the point at 0.25 and so lifts a channel
        // weaker than the average.
        const double x = m0 + (double(l) - m0) * std::exp2(-std::log2(t) / std::log2(D));
        curve.points.push_back({float(x), (o + h) / 2});
    }
    curve.points.push_back(last);
}

namespace {

// A channel missing from the sample reads as 0.
float valueOf(const std::map<int, float>& v, int c)
{
    const auto it = v.find(c);
    return it == v.end() ? 0.0f : it->second;
}

} // namespace

void Adj_CurvesUI::pointSample(const std::map<int, float>& v, bool black)
{
    const uint32_t channels = documentChannels();
    const int code = colorSpaceCode(channels);
    auto apply = [&](int c, float value) {
        Adjustment_Curves::sCurve& curve = map_[c];
        const bool usable = (code == 2 || code == 3) ? curve.splineMode && !curve.points.empty() : !curve.points.empty();
        pointRule(curve, value, black, usable);
    };
    if (code == 2) {
        if (channels == 0x1Cu) {
            // The composite goes back to the straight line, or its old shape would act on top of
            // the new channel end points.
            Adjustment_Curves::sCurve& composite = map_[0];
            composite.splineMode = true;
            composite.values.clear();
            composite.points = {{0, 0}, {1, 1}};
        }
        for (int c = 2; c <= 4; ++c)
            if (channels & (1u << c))
                apply(c, valueOf(v, c));
    } else if (code == 3) {
        for (int c = 5; c <= 8; ++c)
            if ((channels & (1u << c)) && ((channel_ == 8) == (c == 8)))
                apply(c, 1.0f - valueOf(v, c));
    } else {
        apply(channel_, valueOf(v, code == 4 ? 9 : channel_));
    }
}

void Adj_CurvesUI::graySample(const std::map<int, float>& v)
{
    const uint32_t channels = documentChannels();
    double sum = 0;
    int n = 0;
    for (int c = 1; c <= 12; ++c)
        if (channels & (1u << c)) {
            sum += double(valueOf(v, c)) * valueOf(v, c);
            ++n;
        }
    // The root mean square of all channels is the common level. For 0.3, 0.6 and 0.6 it is the
    // root of 0.81 / 3, about 0.52, and grayRule then bends each channel towards it.
    const double D = n ? std::sqrt(sum / n) : 0.0;
    for (int c = 1; c <= 12; ++c)
        if (channels & (1u << c))
            grayRule(map_[c], valueOf(v, c), D);
}

void Adj_CurvesUI::addPointSample(const std::map<int, float>& v, int y)
{
    // Kept with the sample for OnSelectColor, which measures the drag from this row.
    pressY_ = y;
    sampleX_ = 0;
    const int code = colorSpaceCode(documentChannels());
    float E = 0;
    if (channel_ != 0) {
        E = valueOf(v, channel_);
    } else if (code == 2 || code == 3) {
        // The composite has no sample value of its own, so the three colour channels are combined
        // by root mean square; channel 8 takes no part.
        double sum = 0;
        for (int c = code == 2 ? 2 : 5; c <= (code == 2 ? 4 : 7); ++c)
            sum += double(valueOf(v, c)) * valueOf(v, c);
        E = float(std::sqrt(sum / 3));
    }
    sampleX_ = E;
    // Taking the curve's present output puts the new point on the curve, so the press by itself
    // does not pull it away there.
    sampleY_ = curveBox_->valueAt(E);
    curveBox_->setPoint(sampleX_, sampleY_);
}

void Adj_CurvesUI::sampled()
{
    SetCustomPreset();
    // Refills the box from map_, so a change made in the box must have reached map_ before this,
    // or it is overwritten.
    ParamsToUI();
    emit DefferedUpdate();
}

void Adj_CurvesUI::OnClickColor(DataStorage::ColorExchange colour, IPoint point)
{
    // Clicks outside a running transaction are ignored, as there is nothing to edit.
    if (!workspace() || !workspace()->InTransaction())
        return;
    const DataStorage::PixelPlane& plane = workspace()->GetCompositePlane(2);
    const std::map<int, float> v = PanelEyeDropper::channelValues(colour, documentChannels(), plane.profile());
    const QToolButton* active = dropper_->active();
    if (active == samplers_[BlackPoint] || active == samplers_[WhitePoint])
        pointSample(v, active == samplers_[BlackPoint]);
    else if (active == samplers_[GrayPoint])
        graySample(v);
    else if (active == samplers_[AddPoint])
        addPointSample(v, point.y);
    sampled();
}

void Adj_CurvesUI::OnSelectColor(DataStorage::ColorExchange, IPoint point)
{
    DataView::ImageWindow* window = workspace() ? workspace()->GetImageWindow() : nullptr;
    if (!window || !workspace()->InTransaction() || dropper_->active() != samplers_[AddPoint] ||
        !window->activeViewport())
        return;
    // At least 1, so that the division below cannot be by zero.
    const int h = std::max(1, window->activeViewport()->viewportHeight());
    const int d = std::clamp(point.y - pressY_, -h, h);
    // Moving by the full viewport height changes the output by 1. Dragging up 150 rows of 600
    // gives d = -150 and raises it by 0.25. Each step starts from the values of the press, so
    // rounding does not add up, and the input stays fixed.
    curveBox_->setPoint(sampleX_, sampleY_ - float(d) / float(h));
    sampled();
}

void Adj_CurvesUI::OnReleaseColor()
{
    dropper_->reactivateHost();
}

void Adj_CurvesUI::OnAutoBtns()
{
    // Read once at the first click; later clicks keep the options held in the panel.
    if (options_.Algorithm == 0)
        ACCOptions::Read(GUI::applicationSettingsGroup(kSettingsGroup), options_);
    if (sender() != btnAutoOptions_) {
        OnGetAutoLevelsParams();
        return;
    }
    // The dialog's preview overwrites map_ while it runs, so cancelling needs this copy to return
    // to.
    const ChannelMap kept = map_;
    if (!ACCOptionsDlg::Ask(options_, kSettingsGroup, this, SLOT(OnGetAutoLevelsParams()))) {
        map_ = kept;
        ParamsToUI();
    }
    emit DefferedUpdate();
}

void Adj_CurvesUI::OnGetAutoLevelsParams()
{
    // During the preview the sender is the dialog, whose options are not yet in options_. For a
    // plain click on the Auto button the cast gives null and options_ applies.
    const auto* dialog = qobject_cast<const ACCOptionsDlg*>(sender());
    Adjustment_Levels::ChannelMap levels;
    ComputeAutoLevels(dialog ? dialog->options() : options_, documentChannels(), histograms_, levels);
    // Each channel's black and white points become the two ends of a straight curve.
    map_.clear();
    for (const auto& [channel, l] : levels) {
        Adjustment_Curves::sCurve& curve = map_[channel];
        // For example, dark 0.1 to 0 and light 0.9 to 1 become the points (0.1, 0) and (0.9, 1).
        curve.points = {{l.SrcDark, l.DstDark}, {l.SrcLight, l.DstLight}};
    }
    ParamsToUI();
    SetCustomPreset();
    emit DefferedUpdate();
}

void Adj_CurvesUI::accept(bool ok)
{
    // Curve box signals after the end are not the user's.
    channel_ = -1;
    dropper_->end();
    // finish(ok) comes first in the condition, so it runs even when no command is recorded.
    if (!finish(ok) || !recordCommands())
        return;
    // This copy only decides whether to send: if nothing but identity curves is left, no command
    // goes out. What is sent is the edited adjustment itself.
    ChannelMap sent = map_;
    NormalizeCurvesParams(documentChannels(), sent);
    DropIdentityEntries(sent);
    if (!sent.empty())
        SendCommand(editedAdjustment(), "SetAdjustLayerParams", workspace());
}

} // namespace Orvex::Document
