/*
 * Keeps five hidden-by-default settings' worth of colour corrections in step with four adjustment
 * layers of the open document. The fields hold the values the panels work on; the slots copy them
 * into the layers inside workspace transactions, and the sync method copies them back from the
 * layers. The layers must be created before the document goes into the workspace, and
 * documentInstalled called afterwards, because it looks them up by the stored ids. A change asked
 * for while a transaction is open is listed and run once that transaction has ended.
 */
#include "app/PostCorrection.h"

#include "app/PostCorrectionPanels.h"
#include "filters/adjustments/AdjustmentRegistry.h"
#include "filters/effects/EffectRegistry.h"
#include "document/compositing/LayerCombiner.h"
#include "document/layers/AdjustLayer.h"
#include "document/workspace/WorkSpace.h"
#include "foundation/SignalBlocker.h"

#include <QAbstractButton>
#include <QCoreApplication>

#include <algorithm>
#include <functional>

namespace Orvex {

using namespace Document;

namespace {

// Masks a channel set down to the bits of ids 1 to 12. A set of 0x2002 gives 0x2 and counts as
// grey, while 0x1C stays 0x1C and does not.
constexpr uint32_t kColourIds = 0x1FFEu;
constexpr uint32_t kGrey = 0x2u;
constexpr int kOneCommand = 18;
constexpr int kPropertyAgain = 50;
constexpr int kNoStep = 0x20000;

QString trAdjustments(const char* text)
{
    return QCoreApplication::translate("Adjustments", text);
}

// The default values come from initParams, so comparisons with "unchanged" go through this
// function.
Adjustment_HueSaturation::sParams defaultHueSaturation()
{
    Adjustment_HueSaturation::sParams p;
    Adjustment_HueSaturation::initParams(p);
    return p;
}

// The new layer takes over the adjustment passed in. It starts invisible, so adding it leaves the
// picture as it was, and its channels are those of the document at this moment. The returned id is
// the handle by which the layer is found later.
uint32_t addHiddenLayer(DocumentData& doc, Adjustment* adjustment, const QString& name)
{
    AdjustLayer::ptr_t layer(new AdjustLayer());
    layer->SetAdjustment(Adjustment::ptr_t(adjustment));
    layer->SetName(name);
    layer->SetCachedBounds(IRect(), false);
    layer->SetVisible(false);
    layer->SetChannels(doc.GetChannelSet());
    layer->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner()));
    Layer::ptr_t holder(layer);
    return doc.AddLayer(holder, 0, 0, 1);
}

} // namespace

PostCorrection::PostCorrection(QObject* parent) : QObject(parent)
{
    // The corrections travel in native files as adjustment layers.
    RegisterAdjustmentPayloads();
    RegisterEffectPayloads();
    Adjustment_HueSaturation::initParams(hueSaturation);
}

PostCorrection::~PostCorrection() = default;

// Slots still listed were meant for the previous workspace, so the list is emptied, and the old
// connections are cut so that its signals no longer start anything here. Null is accepted and
// leaves the object without a document.
void PostCorrection::setWorkSpace(WorkSpace* workspace)
{
    if (workspace_)
        disconnect(workspace_, nullptr, this, nullptr);
    workspace_ = workspace;
    postponed_.clear();
    if (!workspace)
        return;
    // queued: the closing transaction has finished when the change begins its own
    connect(workspace, &WorkSpace::WorkSpaceBusyChanged, this, &PostCorrection::runPostponed, Qt::QueuedConnection);
    connect(workspace, &WorkSpace::WorkSpaceChanges, this, &PostCorrection::runPostponed, Qt::QueuedConnection);
}

// Returns true when the caller must give up for now, so a slot asks before it changes a layer.
// Each slot is listed once and reads the fields only when it runs: if brightness goes to 10, 20
// and 30 during one transaction, a single later run writes 30. Without a workspace the answer is
// false, and callers rely on their own layer or document check.
bool PostCorrection::postponed(Slot slot)
{
    if (!workspace_ || !workspace_->InTransaction())
        return false;
    if (std::find(postponed_.begin(), postponed_.end(), slot) == postponed_.end())
        postponed_.push_back(slot);
    return true;
}

void PostCorrection::runPostponed()
{
    if (postponed_.empty() || !workspace_ || workspace_->InTransaction())
        return;
    // The list is moved out first because a slot run below may call postponed() again, and adding
    // to the vector being walked would invalidate the loop. The clear gives the moved-from vector
    // a definite empty state.
    const std::vector<Slot> pending = std::move(postponed_);
    postponed_.clear();
    for (Slot slot : pending)
        (this->*slot)();
}

// Any of the three may be null; each use below tests its pointer first.
void PostCorrection::setPanels(Adj_PostUI* post, Adj_VignetteUI* vignette, QAbstractButton* sepia)
{
    postUI_ = post;
    vignetteUI_ = vignette;
    sepiaBox_ = sepia;
}

// The caller takes ownership of the raw pointer. Hue and saturation are fixed here, so switching
// sepia on or off later touches only the layer's visibility.
Adjustment_BlackAndWhite* PostCorrection::newSepia()
{
    auto* sepia = new Adjustment_BlackAndWhite();
    sepia->params.hue = 0.1f;
    sepia->params.saturation = 0.3f;
    return sepia;
}

// Each id is tied to the adjustment type created here, and the static casts in the slots depend on
// that pairing.
void PostCorrection::createPostCorrectionLayers(DocumentData& doc)
{
    blackAndWhiteLayerId = addHiddenLayer(doc, newSepia(), QStringLiteral("BlackAndWhite"));
    brightnessContrastLayerId =
        addHiddenLayer(doc, new Adjustment_BrightnessContrast(), trAdjustments("Brightness/Contrast"));
    hueSaturationLayerId = addHiddenLayer(doc, new Adjustment_HueSaturation(), trAdjustments("HueSaturation"));
    vignetteLayerId = addHiddenLayer(doc, new Adjustment_Vignette(), trAdjustments("Vignette"));
}

const DocumentData* PostCorrection::document() const
{
    return workspace_ ? workspace_->GetDocument().get() : nullptr;
}

// Gives null for no document, for an unset id and for a layer that is not an adjustment layer, so
// callers need just one test.
AdjustLayer* PostCorrection::layerOf(uint32_t id) const
{
    const DocumentData* doc = document();
    if (!doc || id == NoLayer || id == 0)
        return nullptr;
    return qobject_cast<AdjustLayer*>(doc->FindLayer(id).get());
}

uint32_t PostCorrection::colourChannels() const
{
    const DocumentData* doc = document();
    return doc ? doc->GetChannelSet() & kColourIds : 0;
}

// To be called inside a transaction and with a workspace set, which is not checked here. The
// adjustment pointer may be used only when the returned layer is not null.
AdjustLayer* PostCorrection::editLayer(uint32_t id, Adjustment** adjustment)
{
    auto* layer = qobject_cast<AdjustLayer*>(workspace_->EditLayer(id).get());
    if (!layer)
        return nullptr;
    *adjustment = Adjustment::ptr_t::Detach(layer->AdjustmentForEdit());
    return *adjustment ? layer : nullptr;
}

// Brings the settings kept from the previous document onto the new one's layers. A grey document
// cannot take hue or sepia, so those two return to their defaults first, while brightness,
// contrast and vignette carry over.
void PostCorrection::documentInstalled()
{
    const DocumentData* doc = document();
    if (!doc)
        return;
    const bool grey = (doc->GetChannelSet() & kColourIds) == kGrey;
    if (grey) {
        hueSaturation = defaultHueSaturation();
        sepiaOn = false;
        if (postUI_)
            postUI_->updateControls();
        if (sepiaBox_) {
            BlockedSignals blocked = blockSignalsOf(sepiaBox_);
            sepiaBox_->setChecked(false);
            restoreSignals(blocked);
        }
    }
    if (sepiaBox_)
        sepiaBox_->setEnabled(!grey);
    if (postUI_)
        postUI_->setColorControlsEnabled(!grey);
    OnAdjustmentsChanged();
}

void PostCorrection::OnAdjustmentsChanged()
{
    // The document test comes first, since it also proves that workspace_ can be dereferenced
    // below.
    if (!document() || postponed(&PostCorrection::OnAdjustmentsChanged))
        return;
    WorkSpace& ws = *workspace_;
    ws.BeginTransaction(QCoreApplication::translate("Pentimore", "Adjustments Property"), QString(), kOneCommand);
    const uint32_t colours = colourChannels();
    bool marked = false;
    // A layer whose visibility changes is a change of the step too: closing the transaction
    // without a step would bring the old visibility back.
    auto show = [&](AdjustLayer* layer, uint32_t id, bool on) {
        if (layer->IsVisible() != on) {
            layer->SetVisible(on);
            ws.LayerChanged(id, colours, true);
            marked = true;
        }
    };
    // A layer whose values differ from the defaults is shown and gets them; otherwise hidden.
    auto carry = [&](uint32_t id, bool on, const std::function<void(Adjustment*)>& copy) {
        if (!layerOf(id))
            return;
        Adjustment* a = nullptr;
        AdjustLayer* l = editLayer(id, &a);
        if (!l)
            return;
        if (on) {
            copy(a);
            ws.LayerChanged(id, colours, true);
            marked = true;
        }
        show(l, id, on);
    };
    carry(brightnessContrastLayerId, !brightnessContrast.isDefault(), [this](Adjustment* a) {
        auto* bc = static_cast<Adjustment_BrightnessContrast*>(a);
        bc->brightness = brightnessContrast.brightness;
        bc->contrast = brightnessContrast.contrast;
    });
    carry(hueSaturationLayerId, hueSaturation != defaultHueSaturation(),
          [this](Adjustment* a) { static_cast<Adjustment_HueSaturation*>(a)->params = hueSaturation; });
    carry(vignetteLayerId, vignetteParams != VignetteParams(),
          [this](Adjustment* a) { static_cast<Adjustment_Vignette*>(a)->params = vignetteParams; });
    if (layerOf(blackAndWhiteLayerId)) {
        auto* l = qobject_cast<AdjustLayer*>(ws.EditLayer(blackAndWhiteLayerId).get());
        if (l) {
            show(l, blackAndWhiteLayerId, sepiaOn);
            ws.LayerChanged(blackAndWhiteLayerId, colours, true);
            // The layer is reported in either case, but sepia that was off and stays off does not
            // count as a change. With all values at their defaults and all four layers hidden,
            // nothing is marked and the transaction ends without a step.
            marked = marked || sepiaOn;
        }
    }
    if (marked)
        ws.CommitTransaction();
    else
        ws.EndTransaction(kNoStep);
}

// Values and visibility change in one transaction, so a return to the defaults writes them and
// hides the layer together. The commit stands outside the test: a failed edit must not leave the
// transaction open, or postponed() would hold back every later change.
void PostCorrection::changeLayer(uint32_t id, const char* label, bool on, const std::function<void(Adjustment*)>& copy)
{
    WorkSpace& ws = *workspace_;
    ws.BeginTransaction(QCoreApplication::translate("Pentimore", label), QString(), kPropertyAgain);
    Adjustment* a = nullptr;
    if (AdjustLayer* l = editLayer(id, &a)) {
        copy(a);
        l->SetVisible(on);
        ws.LayerChanged(id, colourChannels(), true);
    }
    ws.CommitTransaction();
}

void PostCorrection::OnBrightnessContrastChanged()
{
    if (postponed(&PostCorrection::OnBrightnessContrastChanged))
        return;
    // Comparing with the layer rather than with an earlier field value makes a repeated call
    // harmless: equal values open no transaction. A missing layer or an adjustment of another type
    // also ends here, which makes the static cast below valid.
    const AdjustLayer* current = layerOf(brightnessContrastLayerId);
    const auto* bc = current ? qobject_cast<const Adjustment_BrightnessContrast*>(current->GetAdjustment().get()) : nullptr;
    if (!bc || (bc->brightness == brightnessContrast.brightness && bc->contrast == brightnessContrast.contrast))
        return;
    changeLayer(brightnessContrastLayerId, "Brightness Contrast Property", !brightnessContrast.isDefault(),
                [this](Adjustment* a) {
                    auto* edit = static_cast<Adjustment_BrightnessContrast*>(a);
                    edit->brightness = brightnessContrast.brightness;
                    edit->contrast = brightnessContrast.contrast;
                });
}

void PostCorrection::OnHueSaturationChanged()
{
    if (postponed(&PostCorrection::OnHueSaturationChanged))
        return;
    const AdjustLayer* current = layerOf(hueSaturationLayerId);
    const auto* hs = current ? qobject_cast<const Adjustment_HueSaturation*>(current->GetAdjustment().get()) : nullptr;
    if (!hs || Adjustment_HueSaturation::sParams::equals(hs->params, hueSaturation))
        return;
    changeLayer(hueSaturationLayerId, "Hue Saturation Property", hueSaturation != defaultHueSaturation(),
                [this](Adjustment* a) { static_cast<Adjustment_HueSaturation*>(a)->params = hueSaturation; });
}

void PostCorrection::OnVignetteChanged()
{
    if (postponed(&PostCorrection::OnVignetteChanged))
        return;
    const AdjustLayer* current = layerOf(vignetteLayerId);
    const auto* v = current ? qobject_cast<const Adjustment_Vignette*>(current->GetAdjustment().get()) : nullptr;
    if (!v || v->params == vignetteParams)
        return;
    changeLayer(vignetteLayerId, "Vignette Property", vignetteParams != VignetteParams(),
                [this](Adjustment* a) { static_cast<Adjustment_Vignette*>(a)->params = vignetteParams; });
}

void PostCorrection::OnColorOverlayChanged(bool on)
{
    if (on == sepiaOn)
        return;
    // Stored before the layer is touched, because a postponed applySepia reads the field when it
    // finally runs.
    sepiaOn = on;
    applySepia();
}

void PostCorrection::applySepia()
{
    const bool on = sepiaOn;
    const AdjustLayer* current = layerOf(blackAndWhiteLayerId);
    // The transaction test is last, so a call with nothing to change is not listed. If sepia goes
    // on and off again within one open transaction, the first call is listed, the second returns
    // at the visibility test, and the listed run then finds the layer already hidden and makes no
    // step.
    if (!current || current->IsVisible() == on || postponed(&PostCorrection::applySepia))
        return;
    WorkSpace& ws = *workspace_;
    ws.BeginTransaction(QCoreApplication::translate("Pentimore", "BlackAndWhite Property"), QString(), kPropertyAgain);
    if (auto* l = qobject_cast<AdjustLayer*>(ws.EditLayer(blackAndWhiteLayerId).get())) {
        l->SetVisible(on);
        ws.LayerChanged(blackAndWhiteLayerId, colourChannels(), true);
    }
    ws.CommitTransaction();
}

void PostCorrection::OnColorOverlayDefaults()
{
    if (sepiaBox_) {
        BlockedSignals blocked = blockSignalsOf(sepiaBox_);
        sepiaBox_->setChecked(false);
        restoreSignals(blocked);
    }
    // With the box's signals blocked, this call alone makes the change, and it works without a box
    // too.
    OnColorOverlayChanged(false);
}

// The opposite direction to the slots: the layers are taken as the truth and overwrite the fields
// and controls. Three corrections are read from their adjustment's values, sepia from its layer's
// visibility. A layer that is not found leaves its field untouched.
void PostCorrection::syncPostCorrectionFromLayers()
{
    if (const AdjustLayer* l = layerOf(brightnessContrastLayerId))
        if (const auto* bc = qobject_cast<const Adjustment_BrightnessContrast*>(l->GetAdjustment().get())) {
            brightnessContrast.brightness = bc->brightness;
            brightnessContrast.contrast = bc->contrast;
            if (postUI_)
                postUI_->updateControls();
        }
    if (const AdjustLayer* l = layerOf(hueSaturationLayerId))
        if (const auto* hs = qobject_cast<const Adjustment_HueSaturation*>(l->GetAdjustment().get())) {
            hueSaturation = hs->params;
            if (postUI_)
                postUI_->updateControls();
        }
    if (const AdjustLayer* l = layerOf(vignetteLayerId))
        if (const auto* v = qobject_cast<const Adjustment_Vignette*>(l->GetAdjustment().get())) {
            vignetteParams = v->params;
            if (vignetteUI_)
                vignetteUI_->updateControls();
        }
    if (const AdjustLayer* l = layerOf(blackAndWhiteLayerId)) {
        const bool on = l->IsVisible();
        // The box's toggled reaches OnColorOverlayChanged, which then finds nothing to do.
        sepiaOn = on;
        if (sepiaBox_)
            sepiaBox_->setChecked(on);
    }
}

// Like the three methods after it, this builds a separate adjustment from the current fields
// without looking at the layers, so it needs no document. A null result means there is nothing to
// apply.
Adjustment::ptr_t PostCorrection::brightnessContrastCorrection() const
{
    if (brightnessContrast.isDefault())
        return Adjustment::ptr_t();
    auto* bc = new Adjustment_BrightnessContrast();
    bc->brightness = brightnessContrast.brightness;
    bc->contrast = brightnessContrast.contrast;
    return Adjustment::ptr_t(bc);
}

Adjustment::ptr_t PostCorrection::hueSaturationCorrection() const
{
    if (hueSaturation == defaultHueSaturation())
        return Adjustment::ptr_t();
    auto* hs = new Adjustment_HueSaturation();
    hs->params = hueSaturation;
    return Adjustment::ptr_t(hs);
}

Adjustment::ptr_t PostCorrection::vignetteCorrection() const
{
    if (vignetteParams == VignetteParams())
        return Adjustment::ptr_t();
    auto* v = new Adjustment_Vignette();
    v->params = vignetteParams;
    return Adjustment::ptr_t(v);
}

Adjustment::ptr_t PostCorrection::blackAndWhiteCorrection() const
{
    return sepiaOn ? Adjustment::ptr_t(newSepia()) : Adjustment::ptr_t();
}

} // namespace Orvex
