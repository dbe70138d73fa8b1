#pragma once

#include "app/print/PrintAnimation.h"
#include "app/print/PrintFilterCore.h"
#include "app/print/PrintPlacementTool.h"

#include "view/SnapContext.h"

#include <QImage>

// The print filter as the main window uses it: the panel beside the image window, and the
// document, image window and navigator attached while the panel is shown. Attaching takes the
// document's resolution from the window's rulers, lays the document out on the printer's page
// (fitting it when it is larger than the printable area at its own resolution) and makes the
// rulers measure the page at the screen's resolution; detaching gives everything back. GUI thread.

namespace Orvex {

namespace DataView {
class ImageWindow;
class Navigator;
} // namespace DataView

class PrintFilterCommon : public PrintFilterCore
{
    Q_OBJECT
public:
    explicit PrintFilterCommon(QObject* parent);
    ~PrintFilterCommon() override;

    void AttachViews(const DataStorage::DataPyramid& document, DataView::ImageWindow* window,
                     DataView::Navigator* navigator);
    void DetachViews();
    bool isAttached() const { return viewFlags_ != 0; }
    DataView::ImageWindow* imageWindow() const { return imageWindow_; }
    // The paper preview the image window shows while attached, and its tool.
    const DataStorage::DataPyramid& paperPyramid() const { return paperPyramid_; }
    DataView::PrintPlacementTool& placementTool() { return placementTool_; }
    double previewResolution() const;
    PrintAnimation& animation() { return animation_; }
    // Draws the paper preview anew and passes the layout to the placement tool.
    void UpdatePaper();

protected:
    void OnPrintDialogClicked() override;
    virtual void AttachImageWindow(DataView::ImageWindow* window);
    virtual void DetachImageWindow();
    virtual void AttachNavigator(DataView::Navigator* navigator);
    virtual void DetachNavigator();

private:
    void connectPreview(bool on);

    DataStorage::DataPyramid paperPyramid_;
    PrintAnimation animation_;
    QList<QMetaObject::Connection> windowConnections_;
    QImage previewDocument_;
    DataView::PrintPlacementTool placementTool_;
    DataView::AbstractTool* savedTool_ = nullptr;
    DPoint savedPivot_;
    double savedZoom_ = 0.0;
    bool savedView_ = false;
    bool savedGuidesVisible_ = false;
    std::vector<DataView::GuideRec> savedGuides_;
    DataView::ImageWindow* imageWindow_ = nullptr;
    DataView::Navigator* navigator_ = nullptr;
    int viewFlags_ = 0;
    DPoint savedRulerDpi_;
};

} // namespace Orvex
