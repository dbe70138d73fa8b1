#pragma once
// GPUWidget: the Qt widget in which an image view draws through its own device. It creates its
// device context (D3D) when shown, after the once-per-process video-card check, releases it when
// hidden, resets it when resized or lost, and runs one frame per paint: TestPaintGPU asks the
// listeners (the fast viewports) whether and what to paint, PaintGPU lets them draw inside the
// scene, and the back buffer is presented. A requested frame runs from a posted event of low
// priority (after the input waiting, as Qt's own updates) and asks Qt to paint only what it
// changed: the listeners name the areas they drew (AddChangedRect), bounded by what the device
// presented. paintEvent blits just its region of the device's front buffer with QPainter; without
// a usable device it paints the last GPU error text (white Arial on blue).
//
// The widget also carries the painter (GPUPainter*.cpp): dots, lines, areas, pies, the clip mask
// in the depth buffer and image tiles in seven shading modes, each restoring the device state it
// changed; and a cursor stack for the view tools.
//
// GUI thread only: MakeCurrent refuses other threads ("Attempt call GPU function from other
// thread\n"), and every drawing operation runs between a successful MakeCurrent and DoneCurrent.

#include "foundation/RectT.h"
#include "gpu/context/GPUCaps.h"
#include "gpu/context/GPUFormat.h"
#include "gpu/device/GpuRecords.h"

#include <QColor>
#include <QCursor>
#include <QRegion>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

namespace Orvex::GPU {

class D3D;
class Texture;
struct GPUWidgetPrivate;

// A point of the painter, in back-buffer pixels.
struct GPUPoint
{
    float x, y;
};

class GPUWidget : public QWidget
{
    Q_OBJECT

public:
    explicit GPUWidget(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~GPUWidget() override;

    bool MakeCurrent();
    void DoneCurrent();
    bool IsGPUValid() const;
    void RequestUpdate();
    virtual void RenderFrame();
    // A listener's paint pass names an area it drew, in widget pixels.
    void AddChangedRect(const IRect& r);

    // Cursor stack of the view tools.
    void PushCursor();
    void PopCursor();
    void RestoreCursor();
    void SetViewCursor(const QCursor& cursor);
    void SetBlankCursor();

    D3D* currentContext() const { return current_; }
    GPUCaps* currentCaps() const { return currentCaps_.get(); }
    // The context the widget owns (null while hidden or without a device).
    D3D* context() const;
    GPUFormat& format() { return format_; }
    const GPUFormat& format() const { return format_; }
    bool forceRepaint() const { return forceRepaint_; }
    // The context's device announces a clean-up through the widget's signal.
    void emitCleanupGPU(bool onlyVRAM) { emit CleanupGPU(onlyVRAM); }

    // ---- Painter (GPUPainter*.cpp). Points are back-buffer pixels; colours are clamped.
    void SetAnimationTime(uint64_t t) { animationTime_ = t; }
    uint64_t animationTime() const { return animationTime_; }
    void DrawDots(const GPUPoint* points, int count, const QColor& colour, float size);
    void DrawContrastDots(const GPUPoint* points, int count, float size);
    void DrawLines(const GPUPoint* points, int count, bool strip, const QColor& colour, uint32_t pattern, float width);
    void DrawContrastLines(const GPUPoint* points, int count, bool strip, uint32_t pattern);
    void DrawTexturedLines(const GPUPoint* points, int count, bool strip, const Texture* texture, const QColor& colour);
    // Corners in order around the quadrilateral.
    void DrawArea(const GPUPoint corners[4], const QColor& colour);
    void DrawPie(const GPUPoint& centre, const GPUPoint* ring, int count, const QColor& colour);
    void BeginClipMask(bool clear, float clearDepth);
    void EndClipMask();
    void DisableClipMask();
    void DrawMaskRects(const std::vector<IRect>& rects);

    // Image modes: Begin once, a tile operation per visible tile, End once. Corners C0 top left,
    // C1 top right, C2 bottom right, C3 bottom left; pattern origin; used width and height of the
    // tile in texels.
    bool BeginImageOverPattern(const Texture* pattern);
    void DrawImageTileImageOverPattern(const GPUPoint c[4], const GPUPoint& origin, int usedW, int usedH,
                                       const Texture* tile);
    void EndImageOverPattern();
    bool BeginPatternThroughAlpha(const Texture* pattern, float opacity);
    void DrawImageTilePatternThroughAlpha(const GPUPoint c[4], const GPUPoint& origin, int usedW, int usedH,
                                          const Texture* tile);
    void EndPatternThroughAlpha();
    bool BeginPlainImage(float opacity, int textureFormat);
    void DrawImageTilePlainImage(const GPUPoint c[4], const GPUPoint& origin, int usedW, int usedH, const Texture* tile);
    void EndPlainImage();
    bool BeginAlphaAsGrey();
    void DrawImageTileAlphaAsGrey(const GPUPoint c[4], const GPUPoint& origin, int usedW, int usedH, const Texture* tile);
    void EndAlphaAsGrey();
    bool BeginThreeToneMask();
    void DrawImageTileThreeToneMask(const GPUPoint c[4], const GPUPoint& origin, int usedW, int usedH,
                                    const Texture* tile);
    void EndThreeToneMask();
    bool BeginColourOverlay(const Texture* pattern, const QColor& colour, bool direct);
    void DrawImageTileColourOverlay(const GPUPoint c[4], const GPUPoint& origin, int usedW, int usedH,
                                    const Texture* tile);
    void EndColourOverlay();
    bool BeginContrastMask();
    void DrawImageTileContrastMask(const GPUPoint c[4], const GPUPoint& origin, int usedW, int usedH,
                                   const Texture* tile);
    void EndContrastMask();

    float currentDepth() const { return depth_; }

signals:
    void ResizeGPU(int w, int h);
    void VisibleChanged(bool show);
    void ScreenChanged();
    void CleanupGPU(bool onlyVRAM_Objects);
    void TestPaintGPU(bool forceRepaint, int* paints, int* present);
    void PaintGPU();

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void completeFormat();
    void replaceContext();
    void applyDefaultDeviceState();
    bool nativeWindowExposed() const;
    QRegion presentedRegion() const;
    void showPresented();

    // Painter helpers (GPUPainter.cpp).
    float rasterOffset() const;
    uint32_t lineCaps() const;
    bool hasDestColour() const;
    void setStage(uint32_t stage, uint32_t colourOp, uint32_t colourArg1, uint32_t colourArg2, uint32_t alphaOp,
                  uint32_t alphaArg1, uint32_t alphaArg2);
    void resetStage(uint32_t stage);
    void beginColourBlend(const QColor& colour, bool& blended);
    void endColourBlend(bool blended);
    void drawBatches(const GPUPoint* points, int count, bool strip, D3DPRIMITIVETYPE listType, uint32_t diffuse,
                     int stippleWidth, bool contrast);
    void drawContrastPasses(D3DPRIMITIVETYPE type, uint32_t first, uint32_t n);
    void drawTile(const GPUPoint c[4], const GPUPoint& origin, int usedW, int usedH, const Texture* tile,
                  bool withPattern, int passes);

    std::unique_ptr<GPUWidgetPrivate> d_;
    GPUFormat format_;
    bool forceRepaint_ = true;
    D3D* current_ = nullptr;
    GPUCaps::ptr_t currentCaps_;
    // Painter state.
    uint64_t animationTime_ = 0;
    const Texture* modeTexture_ = nullptr;
    QColor overlayColour_;
    float depth_ = 0.0f;
    bool overlayUsesPattern_ = false;
    // Cursor stack.
    struct CursorEntry
    {
        bool hadCursor;
        QCursor cursor;
    };
    std::vector<CursorEntry> cursors_;
    std::unique_ptr<QCursor> transparentCursor_;
};

}  // namespace Orvex::GPU
