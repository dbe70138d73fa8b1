#pragma once
// EffectPanel: what the property panels of the layer effects share. A panel edits the effect at
// one index of one layer during one workspace transaction:
//
//   construct (the effect's CreatePropertiesUI) -> start(ws) -> changes, Default -> accept(ok)
//
// start opens "Layer Effect Options", or takes over the transaction the caller opened. The
// first change that finds another value than the effect holds fetches an editable copy of the
// layer inside the transaction; every change is written into it at once and the layer is
// invalidated, so the image shows it while the user works. accept(true) commits all of it as one
// undo step (sending "SetLayerEffectParams" while command recording is on) when the effect then
// differs from its state when the transaction began (an effect added in it always does);
// otherwise, and on accept(false), the transaction is rolled back. Changes without an open
// transaction are ignored. GUI thread only.
//
// The shared controls (blend mode, opacity, colour, contour, anti-aliased, noise, Default) are
// built and handled here; a panel adds its own rows between colour and contour and tells the
// base where the shared fields sit in its effect's record.

#include "cmm/manager/ColorExchange.h"
#include "document/compositing/LayerCombiner.h"
#include "document/layers/Layer.h"
#include "document_ui/BaseAutomationUI.h"
#include "filters/effects/EffectContour.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace Orvex::GUI {
class ColorWidget;
class OrvexAngleParam;
class Param;
} // namespace Orvex::GUI

namespace Orvex::Document {

// The record an effect creates its panel from: the layer carrying it and its index there.
struct LayerEffectRef
{
    Layer* layer = nullptr;
    int index = -1;
};

class EffectPanel : public BaseAutomationUI
{
    Q_OBJECT

public:
    // Where the shared members sit in one effect's record (the combiner: GetCombinerRef).
    struct Fields
    {
        DataStorage::ColorExchange* colour = nullptr;
        EffectContour* contour = nullptr;  // null for the effects without one
    };

    ~EffectPanel() override;

    Layer* shownLayer() const { return shownLayer_; }
    Layer* editedLayer() const { return editedLayer_; }
    int effectIndex() const { return effectIndex_; }
    // The contour the "Custom" entry gives back: the effect's own as start found it.
    const EffectContour& customContour() const { return customContour_; }
    QComboBox* blendModeBox() const { return cbBlendMode_; }
    GUI::Param* opacitySlider() const { return slOpacity_; }
    GUI::ColorWidget* colorSwatch() const { return color_; }
    QComboBox* contourBox() const { return cbContour_; }
    QCheckBox* antialiasBox() const { return chkAntialias_; }
    GUI::Param* noiseSlider() const { return slNoise_; }
    QPushButton* defaultButton() const { return btnDefault_; }

public slots:
    void start(Orvex::Document::WorkSpace* ws);
    void accept(bool accepted);

protected slots:
    void OnBlendModeChanged(int index);
    void OnOpacityChanged(int value);
    void OnColorChanged(Orvex::DataStorage::ColorExchange color);
    void OnContourChanged(int index);
    void OnAntialiasChanged(bool on);
    void OnNoiseChanged(int value);
    void OnDefaultPressed();

protected:
    EffectPanel(const LayerEffectRef& ref, const char* formName, const QString& title, bool hasContour,
                QWidget* parent);

    // The shared members of an effect of this panel's class.
    virtual Fields fieldsOf(LayerEffect& effect) const = 0;
    // Shows the panel's own rows from the effect (signals already blocked).
    virtual void showOwn(const LayerEffect& effect) = 0;
    // The panel's own input widgets, whose signals ShowParams blocks.
    virtual QList<QWidget*> ownInputs() const = 0;
    // A new effect of this panel's class with the defaults.
    virtual LayerEffect* makeDefault() const = 0;
    // Gives the edited effect every parameter of the default one.
    virtual void assignDefaults(LayerEffect& target, const LayerEffect& defaults) const = 0;

    // The change path: nothing when check(shown effect) holds, else apply(edited effect).
    void ModifyParams(const std::function<bool(LayerEffect&)>& check, const std::function<void(LayerEffect&)>& apply);
    template <class Effect>
    void modifyParams(const std::function<bool(const typename Effect::EffectParams&)>& check,
                      const std::function<void(typename Effect::EffectParams&)>& apply)
    {
        ModifyParams([&](LayerEffect& e) { return check(static_cast<Effect&>(e).params); },
                     [&](LayerEffect& e) { apply(static_cast<Effect&>(e).params); });
    }

    // Rows the panel adds go here, in order, between the colour row and the contour row.
    QVBoxLayout* ownRows() const { return ownRows_; }
    // A slider in the panel's own rows, or in `where` when given.
    GUI::Param* addSlider(const char* name, const char* caption, int min, int max, const QString& suffix,
                          QVBoxLayout* where = nullptr);
    GUI::OrvexAngleParam* addAngle(const char* name);
    QCheckBox* addCheck(const char* name, const char* text, QVBoxLayout* where);
    // A blend-mode combo box with its caption, in the panel's own rows.
    QComboBox* addModeBox(const char* name, const char* caption);
    // A colour swatch as the shared one is drawn, for a panel's own colours.
    GUI::ColorWidget* makeSwatch(const char* name);
    // The swatch goes into the slider's header row, right of the caption.
    static void putBeside(GUI::Param* slider, GUI::ColorWidget* swatch);
    // For panels whose shared mode, opacity and colour are one of two sets (the emboss family's
    // highlight): other captions and names, the swatch beside the opacity.
    void renameShared(const char* modeCaption, const char* opacityName, const char* opacityCaption,
                      const char* colourName);
    void setTitle(const QString& title);
    // The form's names of the group box and of the shared colour swatch.
    void nameForm(const char* groupName, const char* colourName);
    QGroupBox* groupBox() const { return group_; }
    // Default acts as soon as the button is pressed rather than when it is clicked.
    void defaultOnPress();
    // Rows after the noise slider.
    QVBoxLayout* tailRows() const { return tailRows_; }
    QString tr2(const char* text) const;

private:
    void ShowParams(const LayerEffect& effect);
    // The edited effect on the transaction's copy of the layer, which becomes the shown layer.
    LayerEffect* EditEffectLayer();
    void showEdit();
    LayerEffect* shownEffect() const;
    // The effect as the open transaction found it (null when the transaction added it).
    const LayerEffect* effectAtBegin() const;
    bool editing() const;
    void buildForm(const QString& title, bool hasContour);

    const char* context_;
    WorkSpace* workSpace_ = nullptr;
    Layer::ptr_t layer_;
    int effectIndex_;
    Layer* shownLayer_;
    Layer* editedLayer_ = nullptr;
    EffectContour customContour_;
    bool hasContour_;

    QGroupBox* group_ = nullptr;
    QComboBox* cbBlendMode_ = nullptr;
    QLabel* lbBlendMode_ = nullptr;
    QLabel* lbColor_ = nullptr;
    QHBoxLayout* colorRow_ = nullptr;
    GUI::ColorWidget* color_ = nullptr;
    GUI::Param* slOpacity_ = nullptr;
    QVBoxLayout* ownRows_ = nullptr;
    QComboBox* cbContour_ = nullptr;
    QCheckBox* chkAntialias_ = nullptr;
    GUI::Param* slNoise_ = nullptr;
    QVBoxLayout* tailRows_ = nullptr;
    QFrame* line_ = nullptr;
    QPushButton* btnDefault_ = nullptr;
};

} // namespace Orvex::Document
