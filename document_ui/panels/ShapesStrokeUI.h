#pragma once
// ShapesStrokeUI: the stroke page of the vector layers' panels, the twin of ShapesFillUI for the
// stroke settings. Choosing anything that needs a visible stroke (colour, opacity, style, cap,
// join, width) switches the stroke on first. GUI thread only.

#include "cmm/manager/ColorExchange.h"
#include "document/layers/Layer.h"
#include "document/layers/VectorPaint.h"
#include "document_ui/BaseAutomationUI.h"
#include "document_ui/panels/detail/ShapesForms.h"

class QAction;

namespace Orvex::Document {

class ShapesStrokeUI : public BaseAutomationUI
{
    Q_OBJECT

public:
    ShapesStrokeUI(sStrokeParams* stroke, BufferMgr* buffers, QWidget* parent = nullptr);
    ~ShapesStrokeUI() override;

    void Setup();
    void UpdateControls();
    const sStrokeParams& Snapshot() const { return snapshot_; }
    const ShapesStrokeUIClass& form() const { return ui_; }

signals:
    void DefferedUpdate();

public slots:
    void Retranslate();
    void OnStrokeDefaults();
    void OnModeClicked();
    void OnColorChanged(Orvex::DataStorage::ColorExchange color);
    void OnColorFinished(Orvex::DataStorage::ColorExchange color);
    void OnOpacity(int value);
    void OnStrokeStyleChanged();
    void OnStrokeCapStyleChanged(QAction* action);
    void OnStrokeJoinStyleChanged(QAction* action);
    void onTextChanged(const QString& text);
    void OnStrokeWidthChanged(int value);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Mode 0 becomes 1 (the buttons follow); not signalled by itself.
    void switchOn();
    void updateModeButtons();

    ShapesStrokeUIClass ui_;
    BufferMgr* buffers_;
    sStrokeParams* stroke_;
    sStrokeParams snapshot_;
};

} // namespace Orvex::Document
