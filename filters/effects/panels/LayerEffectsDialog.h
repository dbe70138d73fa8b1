#pragma once
// LayerEffectsDialog: the effects of one layer. The list names the effects that have a panel;
// choosing one shows its panel for the layer's first effect of that type, adding one with the
// defaults inside the panel's transaction when the layer has none. Choosing another entry keeps
// the shown panel's edit, merged into the dialog's one undo step; OK keeps everything, Cancel
// takes back all the dialog did.

#include "document/undo/UndoRedoTree.h"

#include <QDialog>

#include <memory>

class QListWidget;
class QScrollArea;
class QVBoxLayout;

namespace Orvex::Document {

class EffectPanel;
class WorkSpace;

class LayerEffectsDialog : public QDialog
{
    Q_OBJECT

public:
    LayerEffectsDialog(WorkSpace& ws, uint32_t layerId, QWidget* parent = nullptr);
    ~LayerEffectsDialog() override;

    QListWidget* list() const { return list_; }
    QScrollArea* panelScroll() const { return panelScroll_; }
    EffectPanel* panel() const { return panel_.get(); }

public slots:
    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void OnEffectChosen(int row);

private:
    int effectIndexFor(int type);
    void closePanel(bool keep);
    bool undoMoved();
    static void keepRowsWhole(QWidget& panel);
    QRect screenRoom() const;
    void fitToScreen();
    void refreshLayout();

    WorkSpace& ws_;
    uint32_t layerId_;
    sUndoPosition history_;  // the history before this dialog, for Cancel
    QListWidget* list_;
    QScrollArea* panelScroll_;
    QVBoxLayout* panelArea_;
    std::unique_ptr<EffectPanel> panel_;
    int steps_ = 0;  // undo steps made by this dialog
    int undoNode_ = -1, undoIndex_ = -1;
};

} // namespace Orvex::Document
