#include "filters/adjustments/panels/Adj_CurvesUI.h"

#include "document/workspace/WorkSpace.h"
#include "document_ui/presets/PresetsUI.h"
#include "filters/adjustments/detail/ComposedTables.h"
#include "filters/adjustments/panels/NormalizeChannelMap.h"
#include "foundation/SettingsGroup.h"
#include "gui/colour/CurvesWidget.h"
#include "storage/ChannelTypeName.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace Orvex::Document {

namespace {

const QString kDefault = QStringLiteral("Default");
const QString kCustom = QStringLiteral("Custom");

QString tr(const char* text)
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
    return presetsInstance<sPreset>("Curves");
}

void Adj_CurvesUI::NormalizeCurvesParams(uint32_t channels, ChannelMap& map)
{
    NormalizeChannelMap(map, channels);
}

Adj_CurvesUI::Adj_CurvesUI(AdjustLayer* layer) : AdjustmentPanel(layer) {}

Adj_CurvesUI::~Adj_CurvesUI()
{
    if (Presets* list = presetsList())
        list->saveIfModified();
}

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

void Adj_CurvesUI::buildForm()
{
    auto* column = static_cast<QVBoxLayout*>(layout());
    auto* body = new QVBoxLayout();
    body->setContentsMargins(7, 2, 7, 7);
    auto* row = new QHBoxLayout();
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("label_2"));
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
    body->addWidget(curveBox_, 0, Qt::AlignHCenter);
    column->addLayout(body);
    retranslate();
}

void Adj_CurvesUI::retranslate()
{
    setWindowTitle(tr("Curves"));
    if (!label_)
        return;
    label_->setText(tr("Channel"));
    btnSplineMode_->setText(tr("Points"));
    btnSplineMode_->setToolTip(tr("Edit points to modify the curve"));
    btnPenMode_->setText(tr("Pencil"));
    btnPenMode_->setToolTip(tr("Draw to modify the curve"));
    btnSmooth_->setText(tr("Smooth"));
    btnSmooth_->setToolTip(tr("Smooth the curve values"));
}

void Adj_CurvesUI::start(WorkSpace* ws)
{
    beginStart(ws, QCoreApplication::translate("Adjustments", "Curves"));
    buildForm();
    connect(defaultsButton(), &QPushButton::clicked, this, &Adj_CurvesUI::OnRestoreDefaults);
    PresetsUI::SetupPresets(presetsUI(), presetsList(), this, SLOT(Preset_Activated(QString)),
                            SLOT(Preset_GetParams(Orvex::Document::Presets::Preset::ptr_t&)),
                            SLOT(Preset_Validate(bool, const Orvex::Document::Presets::Preset*, bool&)));
    const uint32_t channels = documentChannels();
    const bool composite = channels == 0x1Cu || channels == 0x1E0u;
    int count = 0;
    for (int c = 1; c <= 12; ++c)
        count += (channels >> c) & 1;
    single_ = count == 1;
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
    channel_ = cbChannel_->count() ? cbChannel_->itemData(0).toInt() : 32;
    if (const auto* own = qobject_cast<const Adjustment_Curves*>(layerAdjustment()))
        map_ = own->channels;
    connect(this, &Adj_CurvesUI::DefferedUpdate, this, &Adj_CurvesUI::OnLayerInvalidate);
    if (Presets* list = presetsList()) {
        sPreset probe;
        probe.map = map_;
        presetsUI()->ActivatePreset(list->matchingName(&probe));
    }
    paramsToUI();
    connect(cbChannel_, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &Adj_CurvesUI::OnChannelsChanged);
    connect(curveBox_, &GUI::CurvesWidget::ChangedByMouse, this, &Adj_CurvesUI::OnCurveBoxChanged);
    for (QToolButton* b : {btnSplineMode_, btnPenMode_, btnSmooth_})
        connect(b, &QToolButton::clicked, this, &Adj_CurvesUI::OnCurvesBoxMode);
}

void Adj_CurvesUI::paramsToUI()
{
    const QSignalBlocker blocker(curveBox_);
    for (int i = 0; i < cbChannel_->count(); ++i) {
        const int c = cbChannel_->itemData(i).toInt();
        const int index = CurveIndexOfChannel(c);
        if (index < 0 || index >= curveBox_->curveCount())
            continue;
        const auto it = map_.find(c);
        const Adjustment_Curves::sCurve curve = it == map_.end() ? Adjustment_Curves::sCurve() : it->second;
        curveBox_->setCurveMode(index, curve.splineMode ? 0 : 1);
        if (curve.splineMode)
            curveBox_->setCurvePoints(index, boxPoints(curve));
        else if (!curve.values.empty())
            curveBox_->setCurveTable(index, curve.values);
    }
    {
        const QSignalBlocker combo(cbChannel_);
        const int item = cbChannel_->findData(channel_);
        cbChannel_->setCurrentIndex(item < 0 ? 0 : item);
    }
    curveBox_->setCurrentCurve(CurveIndexOfChannel(channel_));
    const auto it = map_.find(channel_);
    const bool pen = it != map_.end() && !it->second.splineMode;
    btnSplineMode_->setChecked(!pen);
    btnPenMode_->setChecked(pen);
    btnSmooth_->setEnabled(pen);
}

void Adj_CurvesUI::OnChannelsChanged(int)
{
    channel_ = cbChannel_->currentData().toInt();
    paramsToUI();
}

void Adj_CurvesUI::OnCurveBoxChanged(int index)
{
    if (channel_ < 0 || index != CurveIndexOfChannel(channel_))
        return;
    Adjustment_Curves::sCurve& curve = map_[channel_];
    const GUI::CurvesWidget::Curve& box = curveBox_->curveAt(index);
    if (box.mode == 0) {
        curve.splineMode = true;
        curve.values.clear();
        curve.points.clear();
        for (const GUI::CurvePoint& q : box.points)
            curve.points.push_back({q.x, q.y});
    } else {
        curve.splineMode = false;
        curveBox_->curveTable(index, curve.values);
    }
    activate(kCustom);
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
    if (curve.splineMode == !pen) {
        static_cast<QToolButton*>(sender())->setChecked(true);
        return;
    }
    curve.splineMode = !pen;
    btnSplineMode_->setChecked(!pen);
    btnPenMode_->setChecked(pen);
    btnSmooth_->setEnabled(pen);
    curveBox_->setCurveMode(index, pen ? 1 : 0);
}

void Adj_CurvesUI::activate(const QString& key)
{
    if (presetsUI() && presetsList())
        presetsUI()->ActivatePreset(key);
}

void Adj_CurvesUI::SetCustomPreset()
{
    activate(kCustom);
}

void Adj_CurvesUI::OnRestoreDefaults()
{
    if (map_.empty())
        return;
    map_.clear();
    paramsToUI();
    activate(kDefault);
    emit DefferedUpdate();
}

void Adj_CurvesUI::OnLayerInvalidate()
{
    ChannelMap normal = map_;
    NormalizeCurvesParams(documentChannels(), normal);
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

void Adj_CurvesUI::Preset_Activated(QString key)
{
    map_.clear();
    if (key != kDefault)
        if (Presets* list = presetsList())
            if (const auto* preset = dynamic_cast<const sPreset*>(list->find(key).get()))
                map_ = preset->map;
    paramsToUI();
    emit DefferedUpdate();
}

void Adj_CurvesUI::Preset_GetParams(Presets::Preset::ptr_t& preset)
{
    auto* made = new sPreset();
    made->map = map_;
    NormalizeCurvesParams(documentChannels(), made->map);
    DropIdentityEntries(made->map);
    if (!made->map.empty())
        made->ColorSpace = colorSpaceCode(documentChannels());
    preset = Presets::Preset::ptr_t(made);
}

void Adj_CurvesUI::Preset_Validate(bool silence, const Presets::Preset* preset, bool& valid)
{
    const auto* p = dynamic_cast<const sPreset*>(preset);
    valid = p && p->ColorSpace == colorSpaceCode(documentChannels());
    if (!valid && !silence)
        QMessageBox::critical(this, QGuiApplication::applicationDisplayName(),
                              QCoreApplication::translate("DocumentFilters", "Incompatible Color Space"), QMessageBox::Ok);
}

void Adj_CurvesUI::accept(bool ok)
{
    if (!finish(ok) || !commandFlag())
        return;
    ChannelMap sent = map_;
    NormalizeCurvesParams(documentChannels(), sent);
    DropIdentityEntries(sent);
    if (!sent.empty())
        SendCommand(editedAdjustment(), "SetAdjustLayerParams", workspace());
}

} // namespace Orvex::Document
