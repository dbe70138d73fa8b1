#pragma once
// GuideToolWS: the workspace's guide tool. The rulers of the window that shows the workspace
// start it; each new guide, each change made in its guidelines dialog and each deletion from its
// context menu becomes one undo step that stores the window's guide list in the document. Guides
// may be edited only while the workspace is not busy. A right click on a guide (no Shift, Ctrl or
// Alt) opens the menu "Guidelines Dialog...", "Guideline Delete", "Clear Guidelines" and "Lock
// Guidelines"; while a guide is dragged it also snaps to the anchor points of the path being
// edited. GUI thread only.

#include "document/workspace/WorkSpace.h"
#include "view/GuidelinesUI.h"
#include "view/tools/GuideTool.h"

class QAction;
class QWidget;

namespace Orvex::DataView {
class SnapContext;
}

namespace Orvex::Document {

class GuideToolWS : public DataView::GuideTool
{
    Q_OBJECT

public:
    explicit GuideToolWS(WorkSpace* workSpace);
    ~GuideToolWS() override;

    bool canEditGuides() override;
    void commitGuides(const QString& undoName) override;
    void snappingFlags(int& flags) const override;
    using SnappingBase::snappingFlags;
    void mousePressEvent(const QPoint& pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                         Qt::MouseButton button, bool* handled, int time, const DataView::TabletState* tablet) override;
    void mouseReleaseEvent(const QPoint& pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers,
                           Qt::MouseButton button, bool* handled, int time,
                           const DataView::TabletState* tablet) override;
    DataView::GuidelinesUI& guidelines() { return guidelines_; }

    QAction* actionDialog() const { return actionDialog_; }
    QAction* actionDelete() const { return actionDelete_; }
    QAction* actionClears() const { return actionClears_; }
    QAction* actionLocks() const { return actionLocks_; }

    // The anchor points of the path being edited (the active document path, or the single
    // selected layer's vector mask, shapes or text path) placed in the document; empty when
    // there is none.
    static std::vector<DPoint> pathAnchorPoints(const DocumentData& document, const ActiveLayers& active);

public slots:
    void ShowGuidelinesPopupForm(QWidget* parent);
    void Retranslate();
    void on_actionDialog_triggered();
    void on_actionDelete_triggered();
    void on_actionLocks_triggered();
    void on_actionClears_triggered();
    void HideGuidelinesPopupForm(int result);

private:
    // The snapping context of the window that shows the workspace, or null.
    DataView::SnapContext* context() const;
    // The window's guide list stored in the document as one undo step.
    void recordGuides(const QString& undoName);

    WorkSpace* workSpace_;
    DataView::GuidelinesUI guidelines_;
    QAction* actionDialog_ = nullptr;
    QAction* actionDelete_ = nullptr;
    QAction* actionClears_ = nullptr;
    QAction* actionLocks_ = nullptr;
};

// The guides of a snapping context in their stored form, and back.
std::vector<sGuide> storedGuides(const std::vector<DataView::GuideRec>& guides);
std::vector<DataView::GuideRec> viewGuides(const std::vector<sGuide>& guides);

} // namespace Orvex::Document
