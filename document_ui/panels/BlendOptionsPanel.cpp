/*
 * Edits one layer's blend settings live inside a workspace transaction. The constructor fills the
 * controls from the layer, and start sets up the channel boxes and opens the transaction. From
 * then on a control's slot compares its new value with the current one, fetches an editable
 * object, writes to it and tells the workspace what to invalidate. The current pointers give the
 * values in force and move to the editable objects on the first edit, while sourceLayer_ keeps the
 * state from before. accept compares the two states and either commits or ends the transaction
 * without a step.
 */
#include "document_ui/panels/BlendOptionsPanel.h"

#include "document/compositing/BlendModes.h"
#include "document/compositing/LayerCombiner.h"
#include "document/workspace/WorkSpace.h"
#include "document_ui/BlendModeList.h"
#include "document_ui/panels/BlendOptionsForm.h"
#include "foundation/SettingsGroup.h"
#include "foundation/SettingsMap.h"
#include "gui/colour/RangeGradientSlider.h"
#include "gui/widgets/Param.h"
#include "storage/ChannelId.h"
#include "storage/ChannelSetSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

#include <algorithm>
#include <cmath>

namespace Orvex::Document {

namespace {

// Channel bit given to InvalidateLayerNode for an opacity change, in the place where
// OnChannelsChanged gives the bit of the toggled channel.
constexpr unsigned kTransparencyBit = 0x2000;

// A layer without a combiner still has an effective mode: pass-through for a group, normal for the
// rest. The layer comes by reference, so callers must have ruled out null.
int defaultMode(const Layer& layer)
{
    return layer.GetLayerType() == Layer::TypeGroup ? ModePassThrough : ModeNormal;
}

// Range shown, and compared against, when the layer has no filter. It lives at namespace scope, so
// sRange references bound to it stay valid.
const LayerCombinerFilter::sRange kFullRange;

// The blend-if range a slider edits.
LayerCombinerFilter::sRange& rangeOf(LayerCombinerFilter& f, bool thisLayer)
{
    return thisLayer ? f.ThisLayer : f.UnderlyingLayer;
}

// Maps the four 0 to 255 bounds to positions 0 to 1, in the order MinBeg, MinEnd, MaxBeg, MaxEnd.
// OnCombinerFilterChanged reads the stops back by the same indices. A MinEnd of 51 lands at 0.2.
void setupRangeSlider(GUI::RangeGradientSlider* slider, const LayerCombinerFilter::sRange& r)
{
    slider->setPairMode(true);
    slider->setStops({r.MinBeg / 255.f, r.MinEnd / 255.f, r.MaxBeg / 255.f, r.MaxEnd / 255.f});
    slider->setStopColors(0, Qt::white, Qt::black);
    slider->setStopColors(1, Qt::white, Qt::black);
    slider->setStopColors(2, Qt::darkGray, Qt::black);
    slider->setStopColors(3, Qt::darkGray, Qt::black);
}

// A slider fraction as a stored opacity.
float fractionOf(int value, int maximum)
{
    // A slider whose maximum is 0 gives 0 instead of a division by zero; otherwise 25 of 100 gives
    // 0.25.
    const double v = maximum > 0 ? double(value) / double(maximum) : 0.0;
    return float(std::clamp(v, 0.0, 1.0));
}

} // namespace

// The controls are set before their signals are connected, so filling the form runs none of the
// slots. A null layer is accepted and shows normal mode, full opacity and the default ranges.
CombinerUI::CombinerUI(Layer* layer, QWidget* parent)
    : BaseAutomationUI(parent), form_(new CombinerUIClass), sourceLayer_(layer), currentLayer_(layer)
{
    form_->setupUi(this);
    // Raw pointers to objects held by the layer; sourceLayer_ keeps the layer referenced while
    // they are in use.
    currentCombiner_ = layer ? layer->GetCombiner().get() : nullptr;
    currentFilter_ = layer ? layer->GetCombinerFilter().get() : nullptr;
    const bool isGroup = layer && layer->GetLayerType() == Layer::TypeGroup;
    const int mode = currentCombiner_ ? currentCombiner_->GetMode() : (isGroup ? ModePassThrough : ModeNormal);
    const float opacity = currentCombiner_ ? currentCombiner_->GetOpacity() : 1.0f;
    const float fill = currentCombiner_ ? currentCombiner_->GetFillOpacity() : 1.0f;

    FillBlendModeList(form_->cbBlendMode, isGroup, false, mode);
    form_->slOpacity->setRange(0, 100);
    // The range is set first because the value is scaled by maximum(). Rounding matters: 0.29f
    // times 100 is just below 29, and truncation would show 28.
    form_->slOpacity->setValue(int(std::lround(form_->slOpacity->maximum() * double(opacity))));
    form_->slFill->setRange(0, 100);
    form_->slFill->setValue(int(std::lround(form_->slFill->maximum() * double(fill))));

    const LayerCombinerFilter::sRange& mine = currentFilter_ ? currentFilter_->ThisLayer : kFullRange;
    const LayerCombinerFilter::sRange& under = currentFilter_ ? currentFilter_->UnderlyingLayer : kFullRange;
    setupRangeSlider(form_->slThisLayer, mine);
    ShowRangeLabels(mine, form_->vThisLayerMin, form_->vThisLayerMax);
    setupRangeSlider(form_->slUnderLayer, under);
    ShowRangeLabels(under, form_->vUnderLayerMin, form_->vUnderLayerMax);

    connect(form_->cbBlendMode, qOverload<int>(&QComboBox::currentIndexChanged), this, &CombinerUI::OnBlendModeChanged);
    connect(form_->slOpacity, &GUI::Param::valueChanged, this, &CombinerUI::OnOpacityChanged);
    connect(form_->slFill, &GUI::Param::valueChanged, this, &CombinerUI::OnFillChanged);
    connect(form_->slThisLayer, &GUI::RangeGradientSlider::defferedValueChanged, this,
            &CombinerUI::OnCombinerFilterChanged);
    connect(form_->slUnderLayer, &GUI::RangeGradientSlider::defferedValueChanged, this,
            &CombinerUI::OnCombinerFilterChanged);
}

CombinerUI::~CombinerUI()
{
    // Frees just the struct of pointers, which has no destructor of its own, so no widget is
    // deleted by this line.
    delete form_;
}

// A bound whose two halves coincide is shown as one number, a split one as a pair: 20 and 20 give
// 20, while 20 and 40 give 20 / 40.
void CombinerUI::ShowRangeLabels(const LayerCombinerFilter::sRange& r, QLabel* low, QLabel* high)
{
    low->setText(r.MinBeg == r.MinEnd ? QStringLiteral("%1").arg(r.MinBeg)
                                      : QStringLiteral("%1 / %2").arg(r.MinBeg).arg(r.MinEnd));
    high->setText(r.MaxBeg == r.MaxEnd ? QStringLiteral("%1").arg(r.MaxBeg)
                                       : QStringLiteral("%1 / %2").arg(r.MaxBeg).arg(r.MaxEnd));
}

void CombinerUI::start(WorkSpace* ws)
{
    workspace_ = ws;
    if (!ws || !sourceLayer_)
        return;
    // Indexed by channel id. Entry 0 is a filler, since ids below 1 are skipped in the loop.
    static const char* const names[] = {"", "Gray", "R", "G", "B", "C", "M", "Y", "K", "L", "A", "B"};
    QCheckBox* boxes[4] = {form_->checkBoxCh1, form_->checkBoxCh2, form_->checkBoxCh3, form_->checkBoxCh4};
    const unsigned documentChannels = ws->GetDocument() ? ws->GetDocument()->GetChannelSet() : 0u;
    int used = 0;
    // Hands the boxes to the first four document channels with ids 1 to 11. Other ids use up no
    // box, and boxes left over are hidden afterwards.
    for (DataStorage::ChannelIdIterator it(documentChannels); !it.atEnd() && used < 4; ++it) {
        const int id = *it;
        if (id < 1 || id > 11)
            continue;
        QCheckBox* box = boxes[used++];
        // Checked before the connect, so the initial state is not taken for an edit.
        box->setChecked((sourceLayer_->GetChannels() & DataStorage::channelBit(id)) != 0);
        box->setText(QString::fromLatin1(names[id]));
        // OnChannelsChanged reads this id back to find the channel bit of the box.
        box->setProperty("channelType", id);
        connect(box, &QCheckBox::stateChanged, this, &CombinerUI::OnChannelsChanged);
    }
    for (int i = used; i < 4; ++i)
        boxes[i]->hide();
    ws->BeginTransaction(QStringLiteral("Blend Property"), QString(), TransactionSingleCommand);
}

// Gate for the edit slots: they do nothing before start, without a layer, or once the transaction
// has been closed.
bool CombinerUI::editing() const
{
    return workspace_ && sourceLayer_ && workspace_->InTransaction();
}

// Dereferences sourceLayer_ when there is no combiner, so call it after editing() has confirmed
// the layer.
int CombinerUI::currentMode() const
{
    return currentCombiner_ ? currentCombiner_->GetMode() : defaultMode(*sourceLayer_);
}

// The first call opens the document and the layer for editing and detaches the layer; later calls
// return the cached pointer. currentLayer_ moves along, so OnChannelsChanged builds on earlier
// edits, while sourceLayer_ remains the state that accept compares with.
Layer* CombinerUI::EditableLayer()
{
    if (!editableLayer_) {
        workspace_->EditDocument();
        Layer::ptr_t& holder = workspace_->EditLayer(sourceLayer_->GetId(), 2);
        editableLayer_ = Layer::ptr_t::Detach(holder);
        currentLayer_ = editableLayer_;
    }
    return editableLayer_;
}

LayerCombiner* CombinerUI::EditableCombiner()
{
    if (!editableCombiner_) {
        Layer* layer = EditableLayer();
        // A null result means there is no combiner to detach, so a new one is installed and then
        // read back from the layer, which holds it.
        if (LayerCombiner* c = LayerCombiner::ptr_t::Detach(layer->CombinerSlot())) {
            editableCombiner_ = c;
        } else {
            layer->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
            editableCombiner_ = layer->GetCombiner().get();
        }
        currentCombiner_ = editableCombiner_;
    }
    return editableCombiner_;
}

LayerCombinerFilter* CombinerUI::EditableFilter()
{
    if (!editableFilter_) {
        // Called for its side effect too: it makes sure editableLayer_ is set, which the next line
        // reads directly.
        EditableCombiner();
        Layer* layer = editableLayer_;
        const LayerCombinerFilter::ptr_t& held = layer->GetCombinerFilter();
        // A filter with another holder is copied before it is written, so that holder keeps its
        // values. A sole reference is edited in place, and a missing filter is created.
        if (held && held->refCount() >= 2)
            layer->SetCombinerFilter(LayerCombinerFilter::ptr_t(new LayerCombinerFilter(*held)));
        else if (!held)
            layer->SetCombinerFilter(LayerCombinerFilter::ptr_t(new LayerCombinerFilter()));
        editableFilter_ = layer->GetCombinerFilter().get();
        currentFilter_ = editableFilter_;
    }
    return editableFilter_;
}

void CombinerUI::OnBlendModeChanged(int index)
{
    // QComboBox reports index -1 when no item is current.
    if (!editing() || index < 0)
        return;
    const int mode = form_->cbBlendMode->itemData(index, Qt::UserRole).toInt();
    const int old = currentMode();
    if (mode == old)
        return;
    EditableCombiner()->SetMode(mode);
    // The invalidation code depends on which special mode is entered or left, with pass-through
    // tested first. Normal to dissolve gives -3, pass-through to dissolve gives -4, and a change
    // that involves neither keeps -2.
    int how = -2;
    if ((old == ModePassThrough) != (mode == ModePassThrough))
        how = -4;
    else if ((old == ModeDissolve) != (mode == ModeDissolve))
        how = -3;
    workspace_->InvalidateLayer(sourceLayer_->GetId(), how);
    workspace_->NotifyChanges(Changes::BlendOptions);
}

// The getter selects opacity or fill, so both slots share one test. v is unset when editing()
// fails, so callers must not read it after a false result. A missing combiner counts as 1.0, so
// moving to 100 on such a layer is no edit.
bool CombinerUI::opacityEdit(int value, const GUI::Param* slider, float (LayerCombiner::*get)() const, float& v) const
{
    if (!editing())
        return false;
    v = fractionOf(value, slider->maximum());
    const float old = currentCombiner_ ? (currentCombiner_->*get)() : 1.0f;
    return std::fabs(v - old) > 1e-6f;
}

void CombinerUI::OnOpacityChanged(int value)
{
    float v;
    if (!opacityEdit(value, form_->slOpacity, &LayerCombiner::GetOpacity, v))
        return;
    LayerCombiner* c = EditableCombiner();
    c->SetOpacity(v);
    // The mode comes from the editable combiner, so a switch to dissolve made earlier in this
    // transaction counts.
    workspace_->InvalidateLayerNode(sourceLayer_->GetId(), c->GetMode() == ModeDissolve ? -3 : -2, kTransparencyBit);
    workspace_->NotifyChanges(Changes::BlendOptions);
}

void CombinerUI::OnFillChanged(int value)
{
    float v;
    if (!opacityEdit(value, form_->slFill, &LayerCombiner::GetFillOpacity, v))
        return;
    EditableCombiner()->SetFillOpacity(v);
    workspace_->InvalidateLayer(sourceLayer_->GetId(), -4);
    workspace_->NotifyChanges(Changes::BlendOptions);
}

void CombinerUI::OnChannelsChanged()
{
    // The box is found through sender(), so a call that no check box signal started does nothing.
    auto* box = qobject_cast<QCheckBox*>(sender());
    if (!box || !editing())
        return;
    const int id = box->property("channelType").toInt();
    const unsigned bit = DataStorage::channelBit(id);
    // Starts from the current set, so bits without a box survive: clearing G in a set of R, G and
    // B leaves R and B.
    const unsigned old = currentLayer_->GetChannels();
    const unsigned channels = box->checkState() == Qt::Checked ? (old | bit) : (old & ~bit);
    if (channels == old)
        return;
    EditableLayer()->SetChannels(channels);
    const LayerCombiner* sourceCombiner = sourceLayer_->GetCombiner().get();
    const bool dissolve = sourceCombiner && sourceCombiner->GetMode() == ModeDissolve;
    workspace_->InvalidateLayerNode(sourceLayer_->GetId(), dissolve ? -3 : -2, bit);
    workspace_->NotifyChanges(Changes::BlendOptions | Changes::LayerProperties);
}

void CombinerUI::OnCombinerFilterChanged()
{
    auto* slider = qobject_cast<GUI::RangeGradientSlider*>(sender());
    if (!slider || !editing() || slider->stopCount() < 4)
        return;
    const bool thisLayer = slider == form_->slThisLayer;
    uint8_t v[4];
    for (int i = 0; i < 4; ++i) {
        const double p = std::clamp(double(slider->stopPosition(i)), 0.0, 1.0);
        // Rounds to the nearest byte, so 0.5 becomes 128. The clamp before it keeps the result
        // within 0 to 255.
        v[i] = uint8_t(std::floor(p * 255.0 + 0.5));
    }
    // Never decreasing, the upper handles winning.
    v[2] = std::min(v[2], v[3]);
    // Must run from the top down, because each bound is limited by the one already settled above
    // it. Bytes 51, 204, 153, 255 become 51, 153, 153, 255.
    v[1] = std::min(v[1], v[2]);
    v[0] = std::min(v[0], v[1]);
    LayerCombinerFilter::sRange r;
    r.MinBeg = v[0];
    r.MinEnd = v[1];
    r.MaxBeg = v[2];
    r.MaxEnd = v[3];
    // The labels are refreshed before the comparison, so they match the handles even when the
    // range turns out unchanged.
    if (thisLayer)
        ShowRangeLabels(r, form_->vThisLayerMin, form_->vThisLayerMax);
    else
        ShowRangeLabels(r, form_->vUnderLayerMin, form_->vUnderLayerMax);
    const LayerCombinerFilter::sRange& old =
        currentFilter_ ? (thisLayer ? currentFilter_->ThisLayer : currentFilter_->UnderlyingLayer) : kFullRange;
    if (r == old)
        return;
    rangeOf(*EditableFilter(), thisLayer) = r;
    workspace_->InvalidateLayer(sourceLayer_->GetId(), -3);
    workspace_->NotifyChanges(Changes::BlendOptions);
}

// Returns at once when no transaction is open, so a second call after the first has closed it has
// no effect.
void CombinerUI::accept(bool ok)
{
    if (!workspace_ || !workspace_->InTransaction())
        return;
    bool channelsChanged = false, combinerChanged = false, filterChanged = false, filterRemoved = false;
    if (editableLayer_) {
        channelsChanged = sourceLayer_->GetChannels() != editableLayer_->GetChannels();
        const LayerCombiner* before = sourceLayer_->GetCombiner().get();
        // A combiner created where the source had none counts as a change, whatever its values.
        combinerChanged = editableCombiner_ && (!before || !editableCombiner_->Equals(*before));
        // A filter moved back to its default ranges is taken off the layer. Both raw pointers are
        // cleared because the layer may have held the last reference, and a null editableFilter_
        // also keeps Save from running below.
        if (editableFilter_ && editableFilter_->IsDefault()) {
            editableLayer_->SetCombinerFilter(LayerCombinerFilter::ptr_t());
            editableFilter_ = nullptr;
            currentFilter_ = nullptr;
        }
        const LayerCombinerFilter* was = sourceLayer_->GetCombinerFilter().get();
        // A default filter and no filter are treated as equal on both sides, so swapping one for
        // the other is no change.
        if (was && was->IsDefault())
            was = nullptr;
        const LayerCombinerFilter* now = editableLayer_->GetCombinerFilter().get();
        if (now && now->IsDefault())
            now = nullptr;
        // Changed when just one side has a filter, or when both have one and the values differ;
        // the null tests guard the dereferences.
        filterChanged = (was != nullptr) != (now != nullptr) || (was && now && *was != *now);
        filterRemoved = was && !now;
    }
    if (!ok || !(channelsChanged || combinerChanged || filterChanged)) {
        workspace_->EndTransaction(Changes::EndedWithoutStep);
        return;
    }
    if (recordCommands()) {
        SettingsMap store;
        SettingsGroupRW root(&store, QString());
        if (combinerChanged)
            editableCombiner_->SaveSettings(root);
        if (channelsChanged) {
            SettingsGroupRW channels(root, QStringLiteral("BlendChannels"));
            DataStorage::writeChannelSet(editableLayer_->GetChannels() & DataStorage::ChannelMasks::Color, channels);
        }
        if (filterChanged && editableFilter_)
            editableFilter_->Save(root);
        // With the filter gone there are no ranges to save, so the removal is recorded as a flag
        // of its own.
        if (filterRemoved) {
            SettingsGroupRW filter(root, QStringLiteral("CombinerFilter"));
            filter.setValue(QStringLiteral("remove"), true);
        }
        // root and store are locals, so a receiver must use the settings during the emit and not
        // keep the pointer.
        emit WriteCommand("SetLayerBlendParams", workspace_, &root);
    }
    workspace_->CommitTransaction();
}

} // namespace Orvex::Document
