#pragma once
// CombinerUI: the "Blend Property" panel of one layer: blend mode, opacity and fill opacity (the
// layer's LayerCombiner), the channels it blends into and its two Blend If ranges
// (LayerCombinerFilter).
//
// Life: constructed on a layer (showing its values, editing nothing), start(ws) opens the
// workspace transaction "Blend Property", every change is applied to the document at once
// (the first change of each kind fetches an editable copy of the layer, its blend options or its
// filter, and the scene graph is told), accept(true) commits all of it as one undo step and, when
// the command switch is on, emits WriteCommand "SetLayerBlendParams" with what changed; accept
// with false, or with nothing changed, rolls the transaction back. Changes before start or
// without an open transaction are ignored. GUI thread only.

#include "document/compositing/LayerCombinerFilter.h"
#include "document/layers/Layer.h"
#include "document_ui/BaseAutomationUI.h"

class QLabel;

namespace Orvex::GUI {
class Param;
} // namespace Orvex::GUI

namespace Orvex::Document {

class CombinerUIClass;
class LayerCombiner;

class CombinerUI : public BaseAutomationUI
{
    Q_OBJECT

public:
    CombinerUI(Layer* layer, QWidget* parent);
    ~CombinerUI() override;

    CombinerUIClass& form() const { return *form_; }

public slots:
    void start(Orvex::Document::WorkSpace* ws);
    void accept(bool ok);
    void OnBlendModeChanged(int index);
    void OnOpacityChanged(int value);
    void OnFillChanged(int value);
    void OnChannelsChanged();
    void OnCombinerFilterChanged();

private:
    Layer* EditableLayer();
    LayerCombiner* EditableCombiner();
    LayerCombinerFilter* EditableFilter();
    bool editing() const;
    // Whether a slider value of an opacity differs from the current one (v: the new opacity).
    bool opacityEdit(int value, const GUI::Param* slider, float (LayerCombiner::*get)() const, float& v) const;
    int currentMode() const;
    static void ShowRangeLabels(const LayerCombinerFilter::sRange& range, QLabel* low, QLabel* high);

    CombinerUIClass* form_;
    WorkSpace* workspace_ = nullptr;
    Layer::ptr_t sourceLayer_;
    Layer* currentLayer_ = nullptr;
    Layer* editableLayer_ = nullptr;
    LayerCombiner* currentCombiner_ = nullptr;
    LayerCombiner* editableCombiner_ = nullptr;
    LayerCombinerFilter* currentFilter_ = nullptr;
    LayerCombinerFilter* editableFilter_ = nullptr;
};

} // namespace Orvex::Document
