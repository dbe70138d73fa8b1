#pragma once
// ShapesFillUI: the fill page of the vector layers' panels. It edits a working copy of the fill
// settings that the panel owns (never the layer) and emits DefferedUpdate after every change;
// the panel carries the copy into the layer. Setup takes the snapshot that the panel's accept
// compares against. Programmatic control changes run with the control's signals blocked. GUI
// thread only.

#include "cmm/manager/ColorExchange.h"
#include "document/layers/Layer.h"
#include "document/layers/VectorPaint.h"
#include "document_ui/BaseAutomationUI.h"
#include "document_ui/panels/detail/ShapesForms.h"

class QAction;

namespace Orvex::Document {

class ShapesFillUI : public BaseAutomationUI
{
    Q_OBJECT

public:
    ShapesFillUI(sFillParams* fill, BufferMgr* buffers, QWidget* parent = nullptr);
    ~ShapesFillUI() override;

    // Snapshot, form, connections, controls.
    void Setup();
    // Every control from the working copy.
    void UpdateControls();
    const sFillParams& Snapshot() const { return snapshot_; }
    const ShapesFillUIClass& form() const { return ui_; }

signals:
    void DefferedUpdate();

public slots:
    void Retranslate();
    void OnFillDefaults();
    void onTextChanged(const QString& text);
    void OnModeClicked();
    void OnGrEditChanged();
    void OnGrTypeChanged(QAction* action);
    void OnGrReverseChanged(bool on);
    void OnGrDitherChanged(bool on);
    void OnGrLayerAlignChanged(bool on);
    void OnGrScale(int value);
    void OnGrRotate(int value);
    void OnGrSmooth(int value);
    void OnOpacity(int value);
    void OnColorChanged(Orvex::DataStorage::ColorExchange color);
    void OnColorFinished(Orvex::DataStorage::ColorExchange color);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateModeButtons();

    ShapesFillUIClass ui_;
    BufferMgr* buffers_;
    sFillParams* fill_;
    sFillParams snapshot_;
};

} // namespace Orvex::Document
