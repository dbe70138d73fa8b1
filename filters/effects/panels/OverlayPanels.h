/*
 * Declares three panels that plug into the shared effect panel through the same overrides:
 * fieldsOf exposes the common fields, showOwn and ownInputs cover the controls a panel adds, and
 * makeDefault with assignDefaults supply the default values. The overrides cast to the panel's own
 * effect class without a check, so each panel must be given an effect of that class.
 */
#pragma once
// The panels of the colour overlay (blend mode, opacity, colour), the satin (distance, angle,
// size, "Invert", contour) and the stroke (size, smooth, position) on the shared effect panel
// (EffectPanel.h).

#include "filters/effects/Effect_ColorOverlay.h"
#include "filters/effects/Effect_ColorStroke.h"
#include "filters/effects/Effect_Satin.h"
#include "filters/effects/panels/EffectPanel.h"

namespace Orvex::Document {

class ColorOverlayUI : public EffectPanel
{
    Q_OBJECT

public:
    explicit ColorOverlayUI(const LayerEffectRef& ref, QWidget* parent = nullptr);

protected:
    Fields fieldsOf(LayerEffect& effect) const override;
    // Empty because the overlay adds no control; its colour reaches the base through fieldsOf.
    void showOwn(const LayerEffect&) override {}
    QList<QWidget*> ownInputs() const override { return {}; }
    // Returns a fresh heap object to which the panel keeps no pointer, so releasing it is up to
    // the caller.
    LayerEffect* makeDefault() const override { return new ColorOverlay(); }
    void assignDefaults(LayerEffect& target, const LayerEffect& defaults) const override;
};

class SatinUI : public EffectPanel
{
    Q_OBJECT

public:
    explicit SatinUI(const LayerEffectRef& ref, QWidget* parent = nullptr);

    GUI::Param* distanceSlider() const { return slDistance_; }
    GUI::Param* sizeSlider() const { return slSize_; }
    QCheckBox* invertBox() const { return chkInvert_; }

protected slots:
    void OnDistanceChanged(int value);
    void OnAngleChanged(int value);
    void OnSizeChanged(int value);
    void OnInvertChanged(bool on);

protected:
    Fields fieldsOf(LayerEffect& effect) const override;
    void showOwn(const LayerEffect& effect) override;
    QList<QWidget*> ownInputs() const override;
    LayerEffect* makeDefault() const override { return new Satin(); }
    void assignDefaults(LayerEffect& target, const LayerEffect& defaults) const override;

private:
    // These pointers have no initial value and are set in the constructor body, so showOwn and
    // ownInputs must not run before it has finished. The widgets belong to their Qt parents and
    // are not deleted here.
    GUI::Param* slDistance_;
    GUI::OrvexAngleParam* slAngle_;
    GUI::Param* slSize_;
    QCheckBox* chkInvert_;
};

class ColorStrokeUI : public EffectPanel
{
    Q_OBJECT

public:
    explicit ColorStrokeUI(const LayerEffectRef& ref, QWidget* parent = nullptr);

    GUI::Param* sizeSlider() const { return slSize_; }
    GUI::Param* smoothSlider() const { return slSmooth_; }
    QComboBox* positionBox() const { return cbPosition_; }

protected slots:
    void OnSizeChanged(int value);
    void OnSmoothChanged(int value);
    // Takes the row of the combo box, not the position code; the code is read from that row's item
    // data.
    void OnPositionChanged(int index);

protected:
    Fields fieldsOf(LayerEffect& effect) const override;
    void showOwn(const LayerEffect& effect) override;
    QList<QWidget*> ownInputs() const override;
    LayerEffect* makeDefault() const override { return new ColorStroke(); }
    void assignDefaults(LayerEffect& target, const LayerEffect& defaults) const override;

private:
    GUI::Param* slSize_;
    GUI::Param* slSmooth_;
    QComboBox* cbPosition_;
};

} // namespace Orvex::Document
