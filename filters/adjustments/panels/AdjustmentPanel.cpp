/*
 * Runs the life of an adjustment panel around hooks that the derived panels fill in. `beginStart`
 * opens the transaction and builds the frame, `editAdjustment` takes the layer's copy for change
 * when first needed, `reportChange` announces each push, and `finish` commits or rolls back.
 * Defaults and presets share one path: the hook changes the record, `showParams` updates the
 * controls and `emitUpdate` starts the push.
 */
#include "filters/adjustments/panels/AdjustmentPanel.h"

#include "document/workspace/WorkSpace.h"
#include "document_ui/presets/PresetsUI.h"

#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace Orvex::Document {

namespace {

// Bits 1 to 12, one for each colour channel id; bit 0 and the bits above 12 are dropped.
constexpr uint32_t kColourIds = 0x1FFEu;
constexpr int kOneCommand = 0x12;
constexpr int kNoStep = 0x20000;

// The form names that are not the class name with "Class" appended.
QString formNameOf(const char* className)
{
    // Removes the namespaces: "Orvex::Document::Adj_LevelsUI" becomes "Adj_LevelsUI" and, not
    // being in the table, ends as "Adj_LevelsUIClass".
    QString name = QString::fromLatin1(className).section(QLatin1String("::"), -1);
    static const char* const kOwn[][2] = {{"PhotoFilterUI", "PhotoFilter"},
                                          {"ColorBalanceUI", "ColorBalance"},
                                          {"GradientMapNoiseUI", "GradientMapNoise"},
                                          {"GradientMapSolidUI", "GradientMapSolid"},
                                          {"ExposureUI", "Adj_ExposureUIClass"}};
    for (const auto& own : kOwn)
        if (name == QLatin1String(own[0]))
            return QString::fromLatin1(own[1]);
    return name + QLatin1String("Class");
}

} // namespace

AdjustmentPanel::AdjustmentPanel(AdjustLayer* layer)
    : BaseAutomationUI(nullptr), layer_(layer), layerId_(layer ? layer->GetId() : 0)
{
}

AdjustmentPanel::~AdjustmentPanel() = default;

int AdjustmentPanel::colorSpaceCode(uint32_t channels)
{
    const uint32_t c = channels & kColourIds;
    // Has to come first, because an empty set would also pass the RGB subset test below.
    if (c == 0)
        return 0;
    if (c == 0x2u)
        return 1;
    // True when no bit lies outside ids 2 to 4, so a part of the set is enough: 0x04 alone gives
    // 2, while 0x24 also has a CMYK bit, fails each test and ends as 0. CMYK (ids 5 to 8) and Lab
    // (9 to 11) are tested the same way.
    if ((c & ~0x1Cu) == 0)
        return 2;
    if ((c & ~0x1E0u) == 0)
        return 3;
    if ((c & ~0xE00u) == 0)
        return 4;
    if (c == 0x1000u)
        return 5;
    return 0;
}

QString AdjustmentPanel::plainTitle(QString name)
{
    return name.replace(QLatin1String("&&"), QLatin1String("&"));
}

uint32_t AdjustmentPanel::documentChannels() const
{
    if (!workspace_ || !workspace_->GetDocument())
        return 0;
    return workspace_->GetDocument()->GetChannelSet() & kColourIds;
}

std::vector<DataStorage::ChannelHistogram> AdjustmentPanel::channelHistograms(const DataStorage::PixelPlane& plane) const
{
    const uint32_t channels = documentChannels();
    const int code = colorSpaceCode(channels);
    DataStorage::HistogramData data;
    // The composite is requested only for RGB and CMYK. It is computed under `kAll` and renumbered
    // to 0 below, an id that `documentChannels` never includes, so it cannot collide with a real
    // channel.
    data.setChannels(channels | ((code == 2 || code == 3) ? (1u << DataStorage::HistogramData::kAll) : 0u));
    data.update(plane);
    std::vector<DataStorage::ChannelHistogram> out;
    for (int i = 0; i < data.count(); ++i) {
        out.push_back(data.histogram(i));
        if (out.back().channel == DataStorage::HistogramData::kAll)
            out.back().setChannel(0);
    }
    return out;
}

int AdjustmentPanel::documentSampleType() const
{
    if (!workspace_ || !workspace_->GetDocument())
        return DataStorage::ChannelU8;
    return workspace_->GetDocument()->GetSampleType();
}

QVBoxLayout* AdjustmentPanel::beginStart(WorkSpace* ws, const QString& title, const char* defaultsSlot)
{
    workspace_ = ws;
    // Forgets the adjustment of an earlier transaction, so that the first push of this one takes
    // its own copy and binds the graph again.
    edited_ = nullptr;
    graphBound_ = false;
    // `metaObject()` is virtual and gives the derived panel's class name; a name set beforehand is
    // kept.
    if (objectName().isEmpty())
        setObjectName(formNameOf(metaObject()->className()));
    ws->BeginTransaction(QCoreApplication::translate("Pentimore", "Adjustment Property"), QString(), kOneCommand);
    QVBoxLayout* column = SetupFrame(title, defaultsSlot);
    auto* top = new QVBoxLayout();
    top->setSpacing(2);
    top->setContentsMargins(7, 0, 7, 1);
    presets_ = new PresetsUI(this);
    top->addWidget(presets_);
    column->addLayout(top);
    addPresetsLine(column);
    return column;
}

void AdjustmentPanel::addPresetsLine(QVBoxLayout* column)
{
    auto* line = new QFrame(this);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    column->addWidget(line);
}

QVBoxLayout* AdjustmentPanel::SetupFrame(const QString& title, const char* defaultsSlot)
{
    auto* column = new QVBoxLayout(this);
    column->setSpacing(0);
    column->setContentsMargins(0, 2, 0, 0);
    auto* head = new QHBoxLayout();
    head->setContentsMargins(7, 0, 7, 2);
    // its own gap: inherited from the column it would be 0, and a title as wide as the panel's
    // controls ran into the Defaults button
    head->setSpacing(6);
    title_ = new QLabel(plainTitle(title), this);
    title_->setObjectName(QStringLiteral("frameTitle"));
    defaults_ = new QPushButton(QCoreApplication::translate("DocumentFilters", "Defaults"), this);
    defaults_->setObjectName(QStringLiteral("btnDefaults"));
    // Clicking the button leaves the keyboard focus on the control being edited.
    defaults_->setFocusPolicy(Qt::NoFocus);
    head->addWidget(title_, 1);
    head->addWidget(defaults_);
    column->addLayout(head);
    // Without a slot the button is hidden but still exists, so `defaultsButton()` is not null once
    // the frame is built.
    if (defaultsSlot)
        connect(defaults_, SIGNAL(clicked()), this, defaultsSlot);
    else
        defaults_->hide();
    return column;
}

const Adjustment* AdjustmentPanel::layerAdjustment() const
{
    return layer_ ? layer_->GetAdjustment().get() : nullptr;
}

Adjustment* AdjustmentPanel::editAdjustment()
{
    // Later calls return the same pointer, so all pushes of a transaction write to one adjustment.
    // If the layer cannot be taken, nothing is cached and the next call tries again.
    if (edited_)
        return edited_;
    AdjustLayer* layer = workspace_->EditAdjustLayer(workspace_->EditDocument(), layerId_, 2);
    if (!layer)
        return nullptr;
    edited_ = Adjustment::ptr_t::Detach(layer->AdjustmentForEdit());
    return edited_;
}

void AdjustmentPanel::reportChange()
{
    if (!workspace_)
        return;
    workspace_->LayerChanged(layerId_, documentChannels(), true);
    // The scene graph takes up the transaction's document once, when the layer was taken for
    // edit; later pushes change that layer's adjustment in place, and rebuilding the graph for
    // each would drop its caches and redo their allocations on every slider step.
    if (graphBound_)
        return;
    workspace_->NotifyChanges(Changes::Content | Changes::ApplyOnly);
    // Stays false while no adjustment has been taken, so the next call notifies again.
    graphBound_ = edited_ != nullptr;
}

bool AdjustmentPanel::finish(bool ok)
{
    // Without an open transaction there is nothing to close, and the call only returns false.
    if (!workspace_ || !workspace_->InTransaction())
        return false;
    const Adjustment* own = layerAdjustment();
    // Compares the end result, not the fact that something was edited: a value moved from 50 to 60
    // and back to 50 is rolled back and leaves no undo step.
    if (ok && edited_ && own && !own->IsEqual(*edited_)) {
        workspace_->CommitTransaction();
        return true;
    }
    workspace_->EndTransaction(kNoStep);
    return false;
}

void AdjustmentPanel::acceptEdit(bool ok)
{
    // The command is sent only after a commit, so a cancelled or unchanged edit sends none.
    if (finish(ok))
        SendCommand(editedAdjustment(), "SetAdjustLayerParams", workspace());
}

void AdjustmentPanel::accept(bool ok)
{
    acceptEdit(ok);
}

void AdjustmentPanel::OnRestoreDefaults()
{
    if (paramsAtDefaults())
        return;
    // The record is reset before the controls and the preset name are updated, and the push comes
    // last.
    resetParams();
    showParams();
    selectPreset(panelPresets(), QStringLiteral("Default"));
    emitUpdate();
}

void AdjustmentPanel::OnLayerInvalidate()
{
    pushRecord();
}

void AdjustmentPanel::SetCustomPreset()
{
    selectPreset(panelPresets(), QStringLiteral("Custom"));
}

void AdjustmentPanel::Preset_Activated(QString key)
{
    takePreset(key);
    showParams();
    emitUpdate();
}

void AdjustmentPanel::Preset_GetParams(Presets::Preset::ptr_t& preset)
{
    preset = presetOfParams();
}

void AdjustmentPanel::Preset_Validate(bool silence, const Presets::Preset* preset, bool& valid)
{
    // The verdict goes into `valid` with or without the message. The base `presetFits` accepts
    // every preset, so a refusal needs a panel that overrides it.
    valid = presetFits(preset);
    if (!valid && !silence)
        QMessageBox::critical(this, QGuiApplication::applicationDisplayName(),
                              QCoreApplication::translate("DocumentFilters", "Incompatible Color Space"), QMessageBox::Ok);
}

void AdjustmentPanel::selectPreset(Presets* list, const QString& key)
{
    // `list` only tells whether the panel has presets; the key is activated in the presets widget,
    // which is null before `beginStart`.
    if (presets_ && list)
        presets_->ActivatePreset(key);
}

} // namespace Orvex::Document
