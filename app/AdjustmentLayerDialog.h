#pragma once
// AdjustmentLayerDialog: a new adjustment layer from the editor's "Adjustments" menu. The layer
// goes above the active layer and the adjustments already on it as one undo step, then its property panel edits it in a dialog
// that takes all input of the application while it is open, except the image window's while
// the panel names it in the property "IgnoreWidget" (its eyedroppers sample there): OK keeps the
// layer and what the panel committed, Cancel (or closing the window) rolls the panel back and
// takes the new layer away again. The dialog traces where its controls lie
// ("PUI.adjustment <name> x y w h"), for the end-to-end tests. GUI thread only.

#include "document_ui/BaseAutomationUI.h"

#include <QDialog>
#include <QPointer>

#include <cstdint>
#include <vector>

namespace Orvex::Document {
class Adjustment;
class WorkSpace;
} // namespace Orvex::Document

namespace Orvex {

class AdjustmentLayerDialog : public QDialog
{
    Q_OBJECT

public:
    AdjustmentLayerDialog(Document::WorkSpace& ws, Document::BaseAutomationUI* panel, QWidget* parent);
    ~AdjustmentLayerDialog() override;

    // Adds the adjustment (taken over) as a layer named `name` and runs its panel; true when the
    // user kept it. False without a document or a panel. The layer goes above the current layer
    // and the adjustment layers stacked on it, those of `keptOnTop` aside, which stay above it.
    static bool addAndEdit(Document::WorkSpace& ws, Document::Adjustment* adjustment, const QString& name,
                           QWidget* parent, const std::vector<uint32_t>& keptOnTop = {});

    Document::BaseAutomationUI* panel() const { return panel_; }
    // Shows the dialog and returns its result once it is closed.
    int run();
    // Whether input for the object may pass while the dialog is open.
    bool admits(QObject* receiver) const;

public slots:
    // Takes the focus back, after a pick in the image window.
    void Activate();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void traceControls();

    Document::WorkSpace& ws_;
    QPointer<Document::BaseAutomationUI> panel_;
};

} // namespace Orvex
