#pragma once
// AdjustmentPanel: what the property panels of the adjustments share. A panel edits one adjust
// layer inside one workspace transaction "Adjustment Property" opened by start: the first push
// that finds changed parameters takes the layer and its adjustment for change in the
// transaction's copy of the document, later pushes write into that copy, and each push tells
// the workspace so that the scene graph recomposites. finish(true) commits one undo step when
// the edited adjustment differs from the layer's own; otherwise the transaction is rolled back.
// Above the controls sit the frame title with its "Defaults" button. GUI thread only.

#include "document/layers/AdjustLayer.h"
#include "document_ui/BaseAutomationUI.h"
#include "document_ui/presets/Presets.h"
#include "filters/adjustments/stats/HistogramData.h"

#include <QPointer>

#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace Orvex::Document {

class Adjustment;
class PresetsUI;

class AdjustmentPanel : public BaseAutomationUI
{
    Q_OBJECT

public:
    explicit AdjustmentPanel(AdjustLayer* layer);
    ~AdjustmentPanel() override;

    // Colour-space code of a channel set (ids 1..12 count): 1 grey, 2 RGB, 3 CMYK, 4 Lab,
    // 5 indexed, 0 none or mixed.
    static int colorSpaceCode(uint32_t channels);
    // A display name as plain text shows it: the names are written for Qt's mnemonic labels,
    // with "&&" for one ampersand ("Black && White").
    static QString plainTitle(QString name);

    WorkSpace* workspace() const { return workspace_; }
    AdjustLayer* layer() const { return layer_.get(); }
    Adjustment* editedAdjustment() const { return edited_; }
    PresetsUI* presetsUI() const { return presets_; }
    QPushButton* defaultsButton() const { return defaults_; }
    // The document's colour channels (ids 1..12) and their sample type.
    uint32_t documentChannels() const;
    int documentSampleType() const;
    // The 256-bin histograms of the plane's document channels, with the composite of an RGB or
    // CMYK document as channel 0.
    std::vector<DataStorage::ChannelHistogram> channelHistograms(const DataStorage::PixelPlane& plane) const;

public slots:
    // The shared bodies over the hooks below; panels with their own ways declare their own.
    void accept(bool ok);
    void OnRestoreDefaults();

protected slots:
    void OnLayerInvalidate();
    void SetCustomPreset();
    void Preset_Activated(QString key);
    void Preset_GetParams(Orvex::Document::Presets::Preset::ptr_t& preset);
    // A preset taken in another colour space is refused, with a message unless `silence`.
    void Preset_Validate(bool silence, const Orvex::Document::Presets::Preset* preset, bool& valid);

protected:
    // The hooks of a panel whose parameters are one record (RecordPanel).
    virtual Presets* panelPresets() const { return nullptr; }
    virtual bool paramsAtDefaults() const { return true; }
    virtual void resetParams() {}
    virtual void takePreset(const QString& key) { (void)key; }
    virtual Presets::Preset::ptr_t presetOfParams() const { return {}; }
    // The controls from the record, without any of them reporting a change.
    virtual void showParams() {}
    virtual void pushRecord() {}
    virtual void emitUpdate() {}
    virtual bool presetFits(const Presets::Preset* preset) const
    {
        (void)preset;
        return true;
    }

    // Opens the transaction and builds the frame and the presets list; the panel's own controls
    // go into the layout.
    QVBoxLayout* beginStart(WorkSpace* ws, const QString& title,
                            const char* defaultsSlot = SLOT(OnRestoreDefaults()));
    // The titled frame of the panel, with a "Defaults" button connected to `defaultsSlot`
    // (hidden when none).
    QVBoxLayout* SetupFrame(const QString& title, const char* defaultsSlot);
    // The plain line that closes the presets row.
    void addPresetsLine(QVBoxLayout* column);
    // The adjustment of the transaction's copy, taken for change on the first call.
    Adjustment* editAdjustment();
    void reportChange();
    // Commits when ok and the edited adjustment differs from the layer's own; true then.
    bool finish(bool ok);
    const Adjustment* layerAdjustment() const;
    // finish, then the command of the edited adjustment when one was committed.
    void acceptEdit(bool ok);
    // Selects the preset name when the panel has a list.
    void selectPreset(Presets* list, const QString& key);

    // A push of parameters kept in one member of the adjustment: nothing when the adjustment
    // shown (edited, else the layer's own) holds them already.
    template <class AdjustmentT, class ParamsT>
    void pushParams(const ParamsT& params, ParamsT AdjustmentT::*field)
    {
        const auto* shown =
            qobject_cast<const AdjustmentT*>(editedAdjustment() ? editedAdjustment() : layerAdjustment());
        if (!shown || shown->*field == params)
            return;
        auto* edited = qobject_cast<AdjustmentT*>(editAdjustment());
        if (!edited)
            return;
        edited->*field = params;
        reportChange();
    }
    // The parameters of the preset `key`; the defaults for "Default" and names not in the list.
    template <class PresetT, class ParamsT>
    static ParamsT presetParams(Presets* list, const QString& key, const ParamsT& defaults)
    {
        if (key != QLatin1String("Default") && list)
            if (const auto* p = dynamic_cast<const PresetT*>(list->find(key).get()))
                return p->params;
        return defaults;
    }
    // Selects the name of the preset equal to the parameters ("Default", a stored one or "Custom").
    template <class PresetT, class ParamsT>
    void selectMatchingPreset(Presets* list, const ParamsT& params)
    {
        if (!list || !presetsUI())
            return;
        PresetT probe;
        probe.params = params;
        selectPreset(list, list->FindPresetName(&probe));
    }
    template <class PresetT, class ParamsT>
    static Presets::Preset::ptr_t presetOf(const ParamsT& params)
    {
        auto* p = new PresetT();
        p->params = params;
        return Presets::Preset::ptr_t(p);
    }

private:
    AdjustLayer::ptr_t layer_;
    uint32_t layerId_ = 0;
    WorkSpace* workspace_ = nullptr;
    Adjustment* edited_ = nullptr;
    bool graphBound_ = false;
    PresetsUI* presets_ = nullptr;
    QLabel* title_ = nullptr;
    QPushButton* defaults_ = nullptr;
};

} // namespace Orvex::Document
