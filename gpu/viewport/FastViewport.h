/*
 * Turns a requested pivot and zoom into a scale and a whole-pixel offset, and turns changes in
 * sources and decorations into a region to redraw. pivot_, scale_ and offset_ describe the view in
 * force; requestedPivot_ and requestedZoom_ may run ahead of them until applyView or initBaseView
 * puts them into force. OnTestPaintGPU rebuilds the pass state (update region, flags, draw lists)
 * and OnPaintGPU consumes it, so a frame must run them in that order. While viewState_ is 0 or
 * below, setPivot and setPivotZoom change the numbers without announcing them.
 */
#pragma once
// FastViewport: one rectangular view of an image inside a GPUWidget. It shows image sources (data
// pyramids wrapped in draw items, kept sorted by kind class: the base image kind 0 first, masks
// and overlays later, the selection outline 8) at one zoom and pivot, and draws decorations over
// them. It owns the mapping between image and viewport coordinates (FastViewportGeometry.cpp),
// tells its owner when the view moved, zoomed or was resized, and decides when the widget must
// repaint: at once, after a deferral, or on its 32 ms animation tick. Each widget frame runs its
// test pass (what changed, which areas to redraw) and paint pass (FastViewportPaint.cpp).
//
// Connections: each source's Updated, Recreated, PaletteChanged, ProfileChanged and destroyed;
// each decoration's Repaint and destroyed; the widget's frame and life signals; the colour
// manager's ProfileChanged (the monitor profile). Destroying a connected source or decoration is
// a programming error: a fatal log message ends the process.
//
// GUI thread only; no locks. Warnings go to "lib.dv".

#include "algorithms/pyramid/DataPyramid.h"
#include "cmm/manager/CmmMetaTypes.h"
#include "foundation/PointT.h"
#include "foundation/SizeT.h"
#include "gpu/base/RectList.h"
#include "gpu/base/ViewGeometry.h"
#include "gpu/decoration/Decoration.h"
#include "gpu/device/GpuRecords.h"
#include "gpu/texture/Texture.h"
#include "gpu/viewport/ClipperItem.h"

#include <QColor>
#include <QCursor>
#include <QFont>
#include <QObject>
#include <QElapsedTimer>

#include <vector>

// Must stand at global scope, outside the namespaces. It lets the argument types of ViewportMoved
// and ViewportSized travel in a QVariant.
Q_DECLARE_METATYPE(Orvex::DPoint)
Q_DECLARE_METATYPE(Orvex::ISize)

namespace Orvex::GPU {

class D3D;
class DrawItemWO;
class GPUCaps;
class GPUWidget;

class FastViewport : public QObject
{
    Q_OBJECT

public:
    // A two-colour pattern whose texture is built lazily: the test pass makes it when valid is
    // false and then sets valid. A change of colours or size therefore shows only once valid is
    // cleared.
    struct sPattern
    {
        QColor color1, color2;
        int size = 0;
        bool valid = false;
        Texture texture;
    };

    // The clipper of a partial redraw: draws the update region's rectangles into the clip mask.
    class sPartialDrawMask : public ClipperItem
    {
    public:
        // Sets InsideMode, so the mask keeps what lies within the region, and SharesMask, which
        // drawList reads when it passes from one such mask to another.
        sPartialDrawMask();
        ~sPartialDrawMask() override;
        // Copies the rectangles and takes their bounding box as the clipper's bounds. Call it
        // before the mask is drawn.
        void setRegion(RectList& region);
        // Leaves the rectangle as it came. Only collectItem asks for footprints, and it asks the
        // items' own clippers, whereas this mask is put into the records later, by the paint pass.
        void Footprint(IRect&, const IRect&) override {}
        // Ignores the clip rectangles passed in and draws the whole stored region; without a
        // viewport or widget it draws nothing.
        void DrawClip(FastViewport* viewport, const RectList& clipRects) override;
        const RectList& region() const { return region_; }

    private:
        RectList region_;
    };

    // One planned draw, good only from a test pass to its paint pass. A null clipper means the
    // item brought none that applies; a partial redraw then points it at a mask local to
    // OnPaintGPU, which is why that method must clear the lists before it returns.
    struct sDrawRecord
    {
        DrawItemGPU* item = nullptr;
        ClipperItem* clipper = nullptr;
        // In viewport pixels: the clipper's footprint for an InsideMode clipper, otherwise the
        // footprint cut to the bounds of the item's update.
        IRect clipRect;
    };

    // These limits bind only where snapZoom is called with limit set; an unlimited fit of a huge
    // image may go below 0.01.
    static constexpr double MinImageZoom = 0.01;
    static constexpr double MaxImageZoom = 64.0;

    FastViewport();
    ~FastViewport() override;

    // ---- Sources
    void connectSource(DataStorage::DataPyramid* pyramid, const DPoint& offset, int kind, float opacity = 1.0f,
                       int order = 0, DataStorage::DataPyramid* anchor = nullptr);
    void disconnectSource(QObject* source);
    void disconnectAll();
    bool IsConnected(const DataStorage::DataPyramid* source) const;
    void setSourceVisible(QObject* source, bool visible, bool repaint);
    void setSourceKind(QObject* source, int kind, bool repaint);
    void setSourceOpacity(QObject* source, float opacity, bool repaint);
    void setSourceChannels(QObject* source, unsigned channels, bool repaint);
    DrawItemWO* baseItem() const;
    DRectT selectionBounds() const;
    const std::vector<DrawItemWO*>& items() const { return items_; }
    DrawItemWO* itemOf(const QObject* source) const;

    // ---- Decorations
    void connectDecoration(Decoration* decoration, int order = 0, Decoration* anchor = nullptr);
    void disconnectDecoration(Decoration* decoration);
    bool IsConnected(const Decoration* decoration) const;
    const std::vector<Decoration*>& decorations() const { return decorations_; }

    // ---- View control
    void setWidget(GPUWidget* widget);
    GPUWidget* widget() const { return widget_; }
    void setCaption(const QString& text);
    const QString& caption() const { return caption_; }
    Decoration& captionDecoration() { return captionDecoration_; }
    void setCursor(const QCursor& cursor);
    void setBlankCursor();
    bool isShown() const;
    D3D* deviceContext() const;
    GPUCaps* gpuCaps() const;

    // ---- Effect scheme (each setter emits EffectSchemeChanged with its number)
    void setBackgroundColor(const QColor& color);
    void setEffectScheme(const QColor& color1, const QColor& color2, int size);
    void effectScheme(QColor& color1, QColor& color2, int& size) const;
    void setOverlayPattern(const QColor& color1, const QColor& color2, int size);
    void overlayPattern(QColor& color1, QColor& color2, int& size) const;
    void setMaskColor(const QColor& color);
    void setSelectionPattern(const QColor& color1, const QColor& color2, int size);
    void selectionPattern(QColor& color1, QColor& color2, int& size) const;
    const QColor& backgroundColor() const { return backgroundColor_; }
    const QColor& maskColor() const { return maskColor_; }
    const Texture* checkerPatternTexture() const { return &checker_.texture; }
    const Texture* overlayPatternTexture() const { return &overlay_.texture; }
    const Texture* selectionPatternTexture() const { return &selection_.texture; }
    const CMM::cProfile::ptr_t& monitorProfile() const { return monitorProfile_; }

    // ---- Geometry (FastViewportGeometry.cpp)
    DPoint imageToViewport(const DPoint& p, const QObject* source = nullptr) const;
    IPoint imageToViewportI(const IPoint& p, const QObject* source = nullptr) const;
    DRectT imageRectToViewport(const DRectT& r, const QObject* source = nullptr) const;
    DRectT imageRectToViewportPlain(const DRectT& r, const QObject* source = nullptr) const;
    IRect imageRectToViewportI(const IRect& r, const QObject* source = nullptr) const;
    DAffineTransform imageTransform(const QObject* source = nullptr) const;
    DPoint viewportToImage(const DPoint& v, const QObject* source = nullptr) const;
    IPoint viewportToImageI(const IPoint& v, const QObject* source = nullptr) const;
    DRectT viewportRectToImage(const DRectT& r, const QObject* source = nullptr) const;
    DPoint viewportDeltaToImage(const DPoint& d) const;
    DRectT visibleImageRect(const DataStorage::DataPyramid* source, bool clip) const;
    DPoint scaledImageSize() const;
    DPoint zoom() const { return scale_; }
    // Reading x is enough, since setPivotZoom and initBaseView give both axes the same scale.
    double zoomFactor() const { return scale_.x; }
    ISize viewportSize() const { return ISize(viewportWidth(), viewportHeight()); }
    int viewportWidth() const { return area_.right - area_.left; }
    int viewportHeight() const { return area_.bottom - area_.top; }
    // Right and bottom are inclusive here, unlike in area_: an 800 x 600 area gives (0, 0, 799,
    // 599). Do not mix it with the half-open rectangles of the paint pass.
    IRect viewportRect() const { return IRect(0, 0, viewportWidth() - 1, viewportHeight() - 1); }
    const IRect& area() const { return area_; }
    QPoint mapToViewport(const QPoint& global) const;
    ISize imageSize() const;

    void setViewportRect(const IRect& rect);
    void setPivot(const DPoint& pivot, bool skipIfUnchanged);
    void setPivotZoom(const DPoint& pivot, const DPoint& zoom, bool limit);
    void requestPivot(const DPoint& pivot);
    void requestPivotZoom(const DPoint& pivot, const DPoint& zoom);
    void applyView();
    bool isViewPending() const;
    void fitImage(bool limit);
    void resetView();
    void initBaseView();
    static double snapZoom(double x, bool limit);
    const DPoint& pivot() const { return pivot_; }
    const DPoint& requestedPivot() const { return requestedPivot_; }
    const DPoint& requestedZoom() const { return requestedZoom_; }
    const DPoint& offset() const { return offset_; }
    int viewState() const { return viewState_; }

    // ---- Pass state (FastViewportPaint.cpp)
    static D3DMATRIX orthoProjection(double width, double height, double zNear = 0.0, double zFar = 1.0);
    // Cleared at the end of a test pass, but not by one that returns early because the view is
    // hidden or empty, so the request survives until the view can be drawn.
    bool fullRepaintPending() const { return fullRepaint_; }
    // Half-open rectangles in viewport pixels. Empty after the test pass means there is nothing to
    // paint.
    RectList& updateRegion() { return updateRegion_; }
    // The base image's rectangle in viewport pixels, cut to the view; with no base image it is the
    // whole view.
    const IRect& visibleImage() const { return visibleImage_; }
    bool paintsBackground() const { return paintBackground_; }
    // True when the background is cleared in one piece instead of in strips around the image. On a
    // full repaint with a smaller image this needs a view area under nine times the image's: in a
    // 900 x 900 view, a 400 x 400 image qualifies (810,000 < 1,440,000) and a 200 x 200 one does
    // not (810,000 > 360,000). The object name NavigatorViewport skips that test.
    bool clearsWhole() const { return clearWhole_; }
    bool drawsImage() const { return drawImage_; }
    bool imageSmaller() const { return imageSmaller_; }
    const std::vector<sDrawRecord>& itemDraws() const { return itemDraws_; }
    const std::vector<sDrawRecord>& decorationDraws() const { return decorationDraws_; }
    uint64_t animationPeriods() const { return animationPeriods_; }
    bool animationTick() const { return animationTick_; }
    int pendingRepaints() const { return pendingRepaints_; }
    int deferMs() const { return deferMs_; }
    bool timerRunning() const { return timerId_ != 0; }

signals:
    // Also emitted when no usable base image is left, so handlers must cope with an empty
    // imageSize(). Nothing is emitted while the viewport is not shown.
    void SetBaseImage();
    // Stands alone for a zoom: a pivot that moves along with it is not announced through
    // ViewportMoved.
    void ImageZoomed(double imageZoom);
    // Sent only if the pivot differs by more than 1e-6 from the last one announced.
    void ViewportMoved(Orvex::DPoint imagePivot);
    // Sent after the view has been fitted to the new rectangle, so handlers can already use the
    // mappings.
    void ViewportSized(Orvex::ISize viewportSize);
    void EffectSchemeChanged(int effect);

public slots:
    void Repaint(int deferMS);
    void Repaint();
    void setVisible(bool set);
    void show();
    void hide();
    void OnScreenChanged();
    void OnVisibleChanged(bool visible);
    void OnCleanupGPU(bool onlyVRAM_Objects);
    // Adds to the two counters rather than setting them, so the caller must initialise them. A
    // hidden or empty viewport leaves both alone; any other adds one to present, and one to paints
    // only if there is a region to draw. With nothing to draw it ends the pass itself.
    void OnTestPaintGPU(bool forceRepaint, int* paints, int* present);
    // Relies on the region and lists of the preceding test pass. It returns without drawing if the
    // region is empty or there is no widget, context or device.
    void OnPaintGPU();
    void DecorationDestroyed(QObject* pObject);
    void SourceDestroyed(QObject* pObject);
    void SourceRecreated(int transaction);
    void SourceUpdated(int transaction);
    void SourceFullRepaint(int transaction);
    void MonitorProfileChanged(Orvex::CMM::cProfile::ptr_t rNewProfile, Orvex::CMM::cProfile::ptr_t rOldProfile);
    void DecorationUpdated(bool fullRepaint);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    // Kinds 3 to 6 form one class, so 4 and 6 both give 3, while 2 and 7 stay as they are.
    static int kindClass(int kind) { return kind >= 3 && kind <= 6 ? 3 : kind; }
    void insertItem(DrawItemWO* item, int kind, int order, const QObject* anchor);
    void insertAfterClass(DrawItemWO* item, int cls);
    void connectSourceSignals(DataStorage::DataPyramid* pyramid);
    void releaseItemGPU(DrawItemWO* item);
    void showFirstBase(const DrawItemWO* except);
    void releasePatterns();
    void setPattern(sPattern& pattern, const QColor& a, const QColor& b, int size, int effect);
    void renderCaption();
    void layoutCaption();
    void startTimer(int deferMS);
    void restartClock();
    void setColour(QColor& field, const QColor& colour, int effect);
    void stopTimer();
    void finishPass();
    // Asks the item what changed and records it for drawing. An item whose InsideMode clipper
    // misses the changed box is dropped before its rectangles reach the region; a clipper of the
    // other mode that misses it is merely left out of the record.
    void collectItem(std::vector<sDrawRecord>& list, DrawItemGPU* item, RectList& region, const IRect& viewRect);
    // current carries the active clipper from the item list into the decoration list, so the mask
    // is redrawn only when the clipper changes.
    void drawList(std::vector<sDrawRecord>& list, RectList& region, ClipperItem*& current);
    double axisOffset(double p, double v, double s) const;
    const DrawItemWO* itemOfSource(const QObject* source) const;
    DPoint itemOffset(const QObject* source) const;
    DataStorage::DataPyramid* senderPyramid() const;
    // The item of the signalling pyramid, or null with the warnings of the source slots.
    DrawItemWO* senderItem(const char* noSender, bool storageCategory) const;

    GPUWidget* widget_ = nullptr;
    // In widget pixels, with right and bottom exclusive.
    IRect area_;
    bool shown_ = false;
    bool fullRepaint_ = true;
    // 1: view changes are signalled and repainted. 0: they are applied silently. -1: a base image
    // was set while the viewport was not shown.
    int viewState_ = 0;
    int pendingRepaints_ = 0;
    int deferMs_ = 32;
    int timerId_ = 0;
    QElapsedTimer clock_;
    int64_t clockBase_ = 0;  // the clock's start, advanced by whole 32 ms periods
    uint64_t animationPeriods_ = 0;
    bool animationTick_ = false;
    QColor backgroundColor_;
    Qt::Alignment captionAlignment_ = Qt::AlignHCenter | Qt::AlignTop;
    int captionMarginX_ = 10, captionMarginY_ = 2;
    QColor captionColor_;
    QFont captionFont_;
    QString caption_;
    Decoration captionDecoration_;
    sPattern selection_, overlay_, checker_;
    QColor maskColor_ = QColor(255, 0, 0, 128);
    CMM::cProfile::ptr_t monitorProfile_;
    // The image point at the middle of the view, worked out from the rounded offset, so it can
    // differ slightly from the point asked for.
    DPoint pivot_;
    DPoint lastAnnouncedPivot_ = DPoint(-1, -1);
    DPoint requestedPivot_;
    DPoint requestedZoom_ = DPoint(1, 1);
    // Base image size that requestedPivot_ refers to; -666 means unknown, and the pivot is then
    // taken as it stands.
    int knownWidth_ = -666, knownHeight_ = -666;
    // Kept above zero by setPivotZoom, because the mappings to image coordinates divide by it.
    DPoint scale_ = DPoint(1, 1);
    // Position of the viewport's top left corner within the scaled image, in screen pixels;
    // negative when a smaller image is centred.
    DPoint offset_;
    std::vector<DrawItemWO*> items_;
    std::vector<Decoration*> decorations_;
    // Pass state.
    IRect localRect_;
    IRect visibleImage_;
    RectList updateRegion_;
    bool paintBackground_ = false, clearWhole_ = false, drawImage_ = false, imageSmaller_ = false;
    std::vector<sDrawRecord> itemDraws_, decorationDraws_;
};

}  // namespace Orvex::GPU
