#pragma once
// MultiViewport: the image window's container of viewports. Every view operation of the window
// goes through it (fit, pivot, zoom, scale, repaint) and so do the queries of the tools and the
// navigator; it re-emits its viewport's view signals so the window and the navigator see one
// source. Built for one shown viewport (item 0): the split-view members stay at their initial
// values. Index 2 means "none" everywhere.
//
// The driver index guards the view operations against re-entry from the viewport's own signals
// and filters forwarded signals of other items. GUI thread only.

#include "document/workspace/ViewportGeometry.h"
#include "foundation/PointT.h"
#include "foundation/RectT.h"
#include "foundation/SizeT.h"
#include "gpu/base/ViewGeometry.h"
#include "gpu/decoration/Decoration.h"

#include <QObject>
#include <QPoint>

namespace Orvex::GPU {
class FastViewport;
class GPUWidget;
}

namespace Orvex::DataView {

class MultiViewport;

// The shown viewport's geometry as the scene graph reads it: the graph computes what it shows
// first and picks its level by this zoom.
class MultiViewportGeometry : public Document::IViewportGeometry
{
public:
    explicit MultiViewportGeometry(const MultiViewport& views) : views_(views) {}
    DRect visibleImageRect(bool clip) const override;
    double zoomFactor() const override;

private:
    const MultiViewport& views_;
};

class MultiViewport : public QObject
{
    Q_OBJECT

public:
    MultiViewport();
    ~MultiViewport() override;

    void setWidget(GPU::GPUWidget* widget);
    GPU::GPUWidget* widget() const { return widget_; }
    void setViewport(int index, GPU::FastViewport* viewport);
    GPU::FastViewport* viewportAt(int index) const;
    GPU::FastViewport* currentViewport() const { return viewportAt(currentIndex_); }
    GPU::FastViewport* shownViewport() const { return items_[0]; }
    GPU::FastViewport* splitterLine() const { return splitterLine_; }
    GPU::Decoration& splitterDecoration() { return splitterDecoration_; }
    void setCurrentIndex(int index) { currentIndex_ = index; }
    int currentIndex() const { return currentIndex_; }
    int indexOf(const GPU::FastViewport* viewport) const;
    int shownIndex() const { return 0; }
    int splitMode() const { return splitMode_; }
    int splitDirection() const { return splitDirection_; }
    bool splitSwapped() const { return sideOrder_; }

    bool hasImage() const;
    IRect imageRect() const;
    ISize imageSize() const;
    double imageZoom() const;
    DPoint imagePivot() const;
    DPoint imageScale() const;
    DPoint scaledImageSize() const;
    GPU::DRectT visibleImageRect(bool clip) const;
    ISize viewportSize() const;
    DPoint imageToViewport(const DPoint& p, bool = false) const;
    GPU::DRectT imageRectToViewport(const GPU::DRectT& r, bool = false) const;
    DPoint viewportToImage(const DPoint& p, bool = false) const;
    GPU::DRectT viewportRectToImage(const GPU::DRectT& r, bool = false) const;
    // The shown viewport under the global point, or null.
    GPU::FastViewport* viewportAtPoint(const QPoint& globalPos, bool withSplitter) const;
    void setMouseTracking(bool on);
    // What a scene graph follows of this container (valid as long as the container).
    Document::IViewportGeometry* viewGeometry() { return &geometry_; }

signals:
    void SetBaseImage();
    void ImageZoomed(double imageZoom);
    void ViewportMoved(Orvex::DPoint imagePivot);
    void ViewportSized(Orvex::ISize viewportSize);
    void EffectSchemeChanged(int effect);

public slots:
    void Reset();
    void FitRect2Viewport(const Orvex::IRect& imageRect, bool testZoomRange = true);
    void Fit2Viewport(bool testZoomRange = false);
    void FitWidth2Viewport(bool testZoomRange = false);
    void FitHeight2Viewport(bool testZoomRange = false);
    void FitFilled2Viewport(bool testZoomRange = false);
    void SetImagePivot(const Orvex::DPoint& imagePivot, bool testPivotChange = true);
    void SetImageZoom(double imageZoom, bool testZoomRange = true);
    void SetImagePivotZoom(const Orvex::DPoint& imagePivot, double imageZoom, bool testZoomRange = true);
    void SetImageScale(const Orvex::DPoint& imageScale, bool testZoomRange = true);
    void SetImagePivotScale(const Orvex::DPoint& imagePivot, const Orvex::DPoint& imageScale,
                            bool testZoomRange = true);
    void EmitDefferedUpdate(bool clickOperation);
    void Repaint(int deferMS = 0);
    void OnResizeGPU(int, int);
    void OnDestroyedGPU();

protected slots:
    void OnSetBaseImage();
    void OnImageZoomed(double imageZoom);
    void OnViewportMoved(Orvex::DPoint imagePivot);
    void OnViewportSized(Orvex::ISize viewportSize);
    void OnEffectSchemeChanged(int effect);

private:
    // Index of the sending item, 2 for anything else; false when another item drives.
    bool forwards() const;
    // The zoom normalisation of the viewport: range test clamps and rounds to 3 decimals.
    static double normalizeZoom(double zoom, bool testRange);

    int splitMode_ = 0;
    int splitDirection_ = 0;
    bool sideOrder_ = false;
    int currentIndex_ = 0;
    int driverIndex_ = 2;
    GPU::GPUWidget* widget_ = nullptr;
    GPU::FastViewport* items_[2] = {nullptr, nullptr};
    GPU::FastViewport* splitterLine_ = nullptr;
    GPU::Decoration splitterDecoration_;
    MultiViewportGeometry geometry_{*this};
};

} // namespace Orvex::DataView
