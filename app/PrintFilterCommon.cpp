/*
 * Shows the print preview in the image window in place of the document and puts the window back
 * afterwards. AttachViews takes the document, makes a reduced image of it and attaches the window
 * and navigator; from then on layout changes and moves of the placement tool lead to UpdatePaper,
 * which renders the page into paperPyramid_. The window displays that pyramid by address, so it
 * has to be disconnected before this object goes away. The window's tool, pivot, zoom, guides and
 * resolution are saved on attaching and restored on detaching.
 */
#include "app/PrintFilterCommon.h"

#include "app/print/PrintFilterForm.h"
#include "app/print/PrintJob.h"
#include "app/print/PrintPreview.h"
#include "gpu/viewport/FastViewport.h"
#include "storage/PixelFormat.h"
#include "storage/PixelPlane.h"
#include "view/ImageWindow.h"
#include "view/SnapContext.h"
#include "view/WorkSpaceFilterProxy.h"

#include <QCheckBox>
#include <QPrinter>

namespace Orvex {

namespace {

// The document as the preview draws it: no larger than the preview needs.
constexpr int kPreviewDocumentSide = 2048;

// The smallest level that still has the preview's pixels along one side, as the job reads its
// levels: a huge picture is not converted whole at full resolution only to be scaled down.
QImage previewImageOf(const DataStorage::DataPyramid& pyramid)
{
    if (pyramid.levelCount() < 1)
        return QImage();
    const int level = levelReaching(pyramid, kPreviewDocumentSide, kPreviewDocumentSide);
    const ISize size = pyramid.level(level).size();
    DataStorage::PixelPlane plane(pyramid.pixelFormat(~0u), size, pyramid.profileRef());
    plane.setPalette(pyramid.paletteRef());
    plane.copyFromLevel(pyramid.level(level), IRect(0, 0, size.width, size.height), IPoint(0, 0));
    QImage image;
    if (!DataStorage::PixelPlane::makeQImage(image, DataStorage::ProfilePtr(), plane, true) || image.isNull())
        return QImage();
    // The level may still be too long on one side: 4000 by 3000 is scaled to 2048 by 1536. A
    // smaller image is left at its size, not enlarged.
    if (image.width() > kPreviewDocumentSide || image.height() > kPreviewDocumentSide)
        image = image.scaled(kPreviewDocumentSide, kPreviewDocumentSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

} // namespace

PrintFilterCommon::PrintFilterCommon(QObject* parent) : PrintFilterCore(parent)
{
    connect(this, &PrintFilterCore::LayoutChanged, this, [this] { UpdatePaper(); });
    connect(&placementTool_, &DataView::PrintPlacementTool::UserMove, this, [this](DPoint offset) {
        OnUserMove(offset);
        UpdatePaper();
    });
    connect(this, &PrintFilterCore::PrintStarting, &animation_, &PrintAnimation::start);
    connect(&placementTool_, &DataView::PrintPlacementTool::ScaleChanged, this,
            [this](double scale) { OnScaleChanged(scale); });
    connect(&placementTool_, &DataView::PrintPlacementTool::PageChanged, this,
            [this](IRect page) { OnPageChanged(page); });
}

// Uses the horizontal screen resolution, the same value renderPreview gets, so the placement tool
// and the drawn paper share one scale.
double PrintFilterCommon::previewResolution() const
{
    return PrintPreview::previewResolution(params_, screenDpi_.x);
}

// The tool gets the current parameters even while no window is attached; the rendering is done
// just when bit 1 of viewFlags_ says one is.
void PrintFilterCommon::UpdatePaper()
{
    placementTool_.SetParams(params_, previewResolution());
    if (!(viewFlags_ & 1))
        return;
    // A failed rendering leaves the previous paper in place instead of blanking the view.
    const QImage image = PrintPreview::renderPreview(params_, previewDocument_, screenDpi_.x);
    if (image.isNull())
        return;
    // The pyramid is refilled in place, because the viewport or the proxy holds its address.
    paperPyramid_.assign(PrintPreview::pyramidFromImage(image));
}

// Switches the window between its own picture and the paper. With a filter proxy the paper
// replaces the proxy's composite, otherwise it is connected to the viewport as a source; switching
// off has to undo the same route.
void PrintFilterCommon::connectPreview(bool on)
{
    if (!imageWindow_ || !imageWindow_->hasViewport())
        return;
    GPU::FastViewport* viewport = imageWindow_->mainViewport();
    if (!viewport)
        return;
    // the window's own composite gives way to the paper while the preview is shown
    auto* proxy = dynamic_cast<DataView::WorkSpaceFilterProxy*>(imageWindow_->filter());
    if (on) {
        // The view is saved before the paper appears, and savedView_ tells DetachImageWindow that
        // there is something to restore.
        savedPivot_ = imageWindow_->imagePivot();
        savedZoom_ = imageWindow_->imageZoom();
        savedView_ = true;
        if (proxy)
            proxy->showComposite(&paperPyramid_);
        else
            viewport->connectSource(&paperPyramid_, DPoint(0, 0), 0, 1.0f, 1);
        animation_.attach(viewport);
        // the animation keeps to the corner of a resized or zoomed view
        auto follow = [this] { animation_.nextFrame(false); };
        // The connections are kept so that they can be cut on detaching; otherwise each new
        // attachment to the same window would add another pair.
        windowConnections_ << connect(imageWindow_, &DataView::ImageWindow::ViewportSized, this, follow)
                           << connect(imageWindow_, &DataView::ImageWindow::ImageZoomed, this, follow);
        return;
    }
    for (const QMetaObject::Connection& c : windowConnections_)
        disconnect(c);
    windowConnections_.clear();
    animation_.detach();
    // The composite is cleared only if it is still the paper, so one set by other code in the
    // meantime stays.
    if (proxy && proxy->composite() == &paperPyramid_)
        proxy->showComposite(nullptr);
    else
        viewport->disconnectSource(&paperPyramid_);
}

// The worker is stopped before the document is released. Detaching happens here, while the paper,
// tool and animation members that the window refers to still exist.
PrintFilterCommon::~PrintFilterCommon()
{
    stopWorker();
    DetachViews();
}

// The order matters: the preview image is made from the document just set, and attaching the
// window already draws the paper from that image.
void PrintFilterCommon::AttachViews(const DataStorage::DataPyramid& document, DataView::ImageWindow* window,
                                    DataView::Navigator* navigator)
{
    SetDocument(document);
    // what the job prints: a composite without colour channels shows as the grey it prints
    previewDocument_ = previewImageOf(sourcePyramid());
    AttachImageWindow(window);
    AttachNavigator(navigator);
    RefreshControls();
}

// Runs against the order of attaching, so the views let go before the document is released.
void PrintFilterCommon::DetachViews()
{
    DetachNavigator();
    DetachImageWindow();
    ReleaseDocument();
}

void PrintFilterCommon::OnPrintDialogClicked()
{
    PrintFilterCore::OnPrintDialogClicked();
    // a file printer made by the dialog gives the preview its tool
    if (imageWindow_ && printer_ && imageWindow_->currentTool() != &placementTool_)
        imageWindow_->setTool(&placementTool_);
    UpdatePaper();
}

void PrintFilterCommon::AttachImageWindow(DataView::ImageWindow* window)
{
    imageWindow_ = window;
    DataView::SnapContext* snap = window ? window->snapContext() : nullptr;
    if (snap) {
        documentDpi_ = snap->resolution();
        // Saved before the fallback below, so the 72 assumed for a missing resolution is not
        // written back to the window.
        savedRulerDpi_ = documentDpi_;
        // the document's guides have no meaning on the paper
        savedGuidesVisible_ = snap->guidesVisible();
        snap->setGuidesVisible(false);
        savedGuides_ = snap->guides();
        snap->setGuides({});
    }
    if (!(documentDpi_.x > 0) || !(documentDpi_.y > 0))
        documentDpi_ = DPoint(72.0, 72.0);
    takeDocumentGeometry();
    // a document larger than the printable area at its own resolution starts fitted
    const ISize size = sourcePyramid_.levelCount() > 0 ? sourcePyramid_.level(0).size() : ISize(0, 0);
    // Compares printed size with printable size without dividing. At 300 dpi, 3000 pixels are 10
    // inches; on a 600 dpi printer with a 4800 dot page, 600 * 3000 = 1800000 exceeds 4800 * 300 =
    // 1440000, so the document starts fitted.
    const bool tooLarge = double(params_.dpi) * size.width > params_.pageRect.width() * documentDpi_.x ||
                          double(params_.dpi) * size.height > params_.pageRect.height() * documentDpi_.y;
    if (tooLarge && params_.placement != tPrintParams::Fit)
        enterFit();
    else
        UpdateLayout(false, false);
    // The window measures at screen resolution while the paper is shown; the document's own was
    // read above, before this replaces it.
    if (snap)
        snap->setResolution(screenDpi_.x, screenDpi_.y);
    // Set before UpdatePaper, which would otherwise return without rendering, so that the paper is
    // filled before it is connected.
    viewFlags_ |= 1;
    if (window) {
        UpdatePaper();
        connectPreview(true);
        savedTool_ = window->currentTool();
        // Without a printer the window has no tool until OnPrintDialogClicked finds one and sets
        // it.
        window->setTool(printer_ ? &placementTool_ : nullptr);
    }
}

// Does nothing to the view when no window is attached, so a second detach, as from the destructor,
// is harmless here.
void PrintFilterCommon::DetachImageWindow()
{
    viewFlags_ &= ~1;
    if (imageWindow_) {
        // Comes before the pivot and zoom are restored, so that zooming back no longer drives the
        // animation.
        connectPreview(false);
        imageWindow_->setTool(savedTool_);
        savedTool_ = nullptr;
        if (savedView_ && savedZoom_ > 0)
            imageWindow_->SetImagePivotZoom(savedPivot_, savedZoom_, true);
        savedView_ = false;
        if (DataView::SnapContext* snap = imageWindow_->snapContext()) {
            if (savedRulerDpi_.x > 0)
                snap->setResolution(savedRulerDpi_.x, savedRulerDpi_.y);
            snap->setGuides(savedGuides_);
            snap->setGuidesVisible(savedGuidesVisible_);
            savedGuides_.clear();
        }
    }
    imageWindow_ = nullptr;
}

void PrintFilterCommon::AttachNavigator(DataView::Navigator* navigator)
{
    navigator_ = navigator;
    // Bit 2 stands for the navigator as bit 1 does for the window; the two are set and cleared
    // independently.
    viewFlags_ |= 2;
}

void PrintFilterCommon::DetachNavigator()
{
    viewFlags_ &= ~2;
    navigator_ = nullptr;
}

} // namespace Orvex
