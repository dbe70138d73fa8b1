/*
 * Keeps one whole number in step between a control, the presets list and the layer's adjustment.
 * start builds the widgets and takes the value from the layer; it has to run before anything that
 * shows the value, since the control does not exist earlier. A change in the control passes
 * through changeValue, which marks the preset as custom and emits DefferedUpdate, while pushRecord
 * writes value_ into the adjustment. The histogram part counts a plane of the scene graph and
 * paints it into a label.
 */
#include "filters/adjustments/panels/OneValuePanel.h"

#include "document_ui/presets/PresetsUI.h"
#include "gui/colour/HistogramPicture.h"
#include "gui/widgets/Param.h"
#include "document/workspace/SceneGraph.h"
#include "document/workspace/WorkSpace.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace Orvex::Document {

// Only a reference to kind is kept, so the record must outlive the panel: the destructor still
// calls its list().
OneValuePanel::OneValuePanel(AdjustLayer* layer, const OneValueKind& kind, OneValuePresetBase* (*make)())
    : AdjustmentPanel(layer), kind_(kind), make_(make), value_(kind.standard)
{
}

OneValuePanel::~OneValuePanel()
{
    if (Presets* list = kind_.list())
        list->SaveIfChanged();
}

Presets::Preset::ptr_t OneValuePanel::made(int32_t v) const
{
    OneValuePresetBase* p = make_();
    p->value = v;
    return Presets::Preset::ptr_t(p);
}

void OneValuePanel::retranslate()
{
    setWindowTitle(QCoreApplication::translate("Adjustments", kind_.title));
    // Before start there is no control, and only the window title is set.
    if (control_)
        control_->setText(QCoreApplication::translate(kind_.context, kind_.caption));
}

void OneValuePanel::start(WorkSpace* ws)
{
    QVBoxLayout* column = beginStart(ws, QCoreApplication::translate("Adjustments", kind_.title));
    auto* body = new QVBoxLayout();
    body->setObjectName(QStringLiteral("verticalLayout_3"));
    body->setSpacing(2);
    body->setContentsMargins(7, 5, 7, 5);
    if (kind_.histogram) {
        image_ = new QLabel(this);
        image_->setObjectName(QStringLiteral("vImage"));
        // The 256 x 128 picture plus one pixel of frame on each side.
        image_->setMinimumSize(258, 130);
        image_->setFrameShape(QFrame::Panel);
        image_->setScaledContents(true);
        QImage white(256, 128, QImage::Format_ARGB32);
        white.fill(Qt::white);
        image_->setPixmap(QPixmap::fromImage(white));
        body->addWidget(image_);
    }
    control_ = new GUI::Param(this);
    control_->setObjectName(QLatin1String(kind_.control));
    body->addWidget(control_);
    column->addLayout(body);
    column->addStretch();
    PresetsUI::SetupPresets(presetsUI(), kind_.list(), this, SLOT(Preset_Activated(QString)),
                            SLOT(Preset_GetParams(Orvex::Document::Presets::Preset::ptr_t&)), nullptr);
    control_->setRange(kind_.low, kind_.high);
    // Connected after setRange, so nothing the control emits while taking its range arrives as a
    // change by the user. The slot is found by name at run time, so a misspelt one still compiles.
    connect(control_, SIGNAL(valueChanged(int)), this, kind_.slot);
    // Without an adjustment on the layer, value_ stays at the kind's default from the constructor.
    if (const Adjustment* own = layerAdjustment())
        value_ = kind_.get(*own);
    connect(this, &OneValuePanel::DefferedUpdate, this, &OneValuePanel::OnLayerInvalidate);
    // Needs value_ already read from the layer. The temporary preset lives until the end of the
    // full expression, so the lookup can compare against it.
    if (Presets* list = kind_.list())
        presetsUI()->ActivatePreset(list->FindPresetName(made(value_).get()));
    retranslate();
    showValue();
    showHistogram();
}

namespace {

// Bit n stands for channel id n: 0x1C is ids 2 to 4, 0x1E0 is ids 5 to 8.
constexpr unsigned kRgb = 0x1Cu, kCmyk = 0x1E0u;

// What the threshold works on: the luminosity of RGB and CMYK, else the colour channels as they
// are (a plane without any: its transparency and masks).
unsigned countedChannels(const DataStorage::PixelPlane& plane, unsigned colours)
{
    if (colours == kRgb || colours == kCmyk)
        return colours | (1u << DataStorage::HistogramData::kLuminosity);
    // The fallback mask covers ids 13 to 17.
    return colours ? colours : plane.channelMask(0x3E000u);
}

// The channel drawn: grey, the luminosity of RGB and CMYK, L of Lab, else the first counted.
int drawnChannel(const DataStorage::HistogramData& data, unsigned colours)
{
    if (colours == 0x2u)
        return 1;
    if (colours == kRgb || colours == kCmyk)
        return DataStorage::HistogramData::kLuminosity;
    if (colours == 0xE00u)
        return 9;
    // With nothing counted the result is -1, no channel id.
    return data.count() > 0 ? data.histogram(0).channel : -1;
}

} // namespace

void OneValuePanel::showHistogram()
{
    // image_ is null for kinds without a histogram and before start.
    if (!image_ || !workspace() || !workspace()->GetSceneGraph())
        return;
    Detail::ISceneGraph& graph = *workspace()->GetSceneGraph();
    graph.Validate(2);
    // What the adjustment works on: the composite below its layer (the whole composite already
    // holds this layer's result, black and white for a threshold). The graph composites that for
    // its current layer only, and a layer new from the Adjustments menu is not the current one
    // (the photo stays it): the graph looks from this layer for the count, then back.
    const uint32_t activeId = workspace()->GetActiveLayers().ActiveLayerId();
    const int targetKind = workspace()->GetActiveLayers().targetKind;
    const uint32_t own = layer() ? layer()->GetId() : 0u;
    const bool borrowed = own != 0 && own != activeId;
    if (borrowed)
        graph.SetActiveLayer(own, targetKind, 0);
    // Without a layer id, or with an empty background plane, the composite is counted instead.
    const DataStorage::PixelPlane* plane = own ? &graph.BackgroundPlane() : nullptr;
    if (!plane || plane->width() <= 0 || plane->height() <= 0)
        plane = &graph.CompositePlane(2);
    // Counted before the active layer is set back, because the plane is the graph's own and
    // changing the layer may change its content.
    drawHistogram(*plane);
    if (borrowed)
        graph.SetActiveLayer(activeId, targetKind, 0);
}

void OneValuePanel::drawHistogram(const DataStorage::PixelPlane& plane)
{
    if (plane.width() <= 0 || plane.height() <= 0) {
        histograms_.clear();
        image_->setPixmap(QPixmap());
        return;
    }
    // Ids 1 to 12, the colour channels. An RGB plane gives 0x1C here, so luminosity is counted
    // along with ids 2 to 4 and is the channel drawn.
    const unsigned colours = plane.channelMask(0x1FFEu);
    DataStorage::HistogramData data;
    data.setChannels(countedChannels(plane, colours));
    data.update(plane);
    histograms_.clear();
    for (int i = 0; i < data.count(); ++i)
        histograms_.push_back(data.histogram(i));
    QImage picture(256, 128, QImage::Format_ARGB32);
    GUI::PaintChannelHistogram(picture, histograms_, drawnChannel(data, colours), Qt::white, Qt::black);
    image_->setPixmap(QPixmap::fromImage(picture));
}

void OneValuePanel::showValue()
{
    // Without the blocker, a stored value outside low..high that the control clamps would come
    // back through changeValue and replace value_.
    const QSignalBlocker blocked(control_);
    control_->setValue(value_);
}

void OneValuePanel::changeValue(int v)
{
    if (v == value_)
        return;
    // Stored before the preset call and the signal, so that whatever they trigger reads the new
    // value.
    value_ = v;
    SetCustomPreset();
    emit DefferedUpdate();
}

void OneValuePanel::pushRecord()
{
    // Compares with the adjustment being edited if there is one, else with the layer's. An equal
    // value returns before editAdjustment, so no edit is begun and no change reported.
    const Adjustment* shown = editedAdjustment() ? editedAdjustment() : layerAdjustment();
    if (!shown || kind_.get(*shown) == value_)
        return;
    Adjustment* edited = editAdjustment();
    if (!edited)
        return;
    kind_.set(*edited, value_);
    reportChange();
}

void OneValuePanel::takePreset(const QString& key)
{
    // Set first, so "Default", a missing list, an unknown key and a preset of another type all end
    // at the default.
    value_ = kind_.standard;
    if (key != QLatin1String("Default"))
        if (Presets* list = kind_.list())
            if (const auto* p = dynamic_cast<const OneValuePresetBase*>(list->find(key).get()))
                value_ = p->value;
}

} // namespace Orvex::Document
