#pragma once
// GuideToolWS: the workspace's guide tool. The rulers of the window that shows the workspace
// start it; each new guide, and each change made in its guidelines dialog, becomes one undo step
// that stores the window's guide list in the document. Guides may be edited only while the
// workspace is not busy. GUI thread only.

#include "document/workspace/WorkSpace.h"
#include "view/GuidelinesUI.h"
#include "view/tools/GuideTool.h"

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
    DataView::GuidelinesUI& guidelines() { return guidelines_; }

public slots:
    void ShowGuidelinesPopupForm(QWidget* button);
    void on_actionDialog_triggered();
    void HideGuidelinesPopupForm(int result);

private:
    // The snapping context of the window that shows the workspace, or null.
    DataView::SnapContext* context() const;

    WorkSpace* workSpace_;
    DataView::GuidelinesUI guidelines_;
};

// The guides of a snapping context in their stored form, and back.
std::vector<sGuide> storedGuides(const std::vector<DataView::GuideRec>& guides);
std::vector<DataView::GuideRec> viewGuides(const std::vector<sGuide>& guides);

} // namespace Orvex::Document
