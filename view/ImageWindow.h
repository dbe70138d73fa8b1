#pragma once
// ImageWindow: the frame in which a document is shown and edited. It owns the GPU widget and the
// multi-viewport that draw the image, the layout (scroll bars, zoom box, rulers), the snapping
// context, and a temporary hand tool. It routes input (ImageWindowEvents.cpp: the window filters
// the events of the whole application) to one receiving tool: the engaged secondary tool, else the
// current tool; what the tool leaves goes to the filter. View changes restart a deferred-update
// timer (30, 100 or 500 ms); when it fires without a further restart the window publishes the
// change once (DefferedUpdate) and tells the tools.
//
// Without a multi-viewport or an image every view query returns its neutral value (zoom 1, scale
// (1, 1), zero pivot and rectangles) and every view slot does nothing. GUI thread only.

#include "foundation/PointT.h"
#include "foundation/RectT.h"
#include "foundation/SizeT.h"
#include "gpu/base/ViewGeometry.h"
#include "gpu/viewport/ViewOverscroll.h"
#include "view/AbstractTool.h"
#include "view/tools/MoveTool.h"

#include <QFrame>
#include <QPointer>

#include <functional>
#include <memory>

class QButtonGroup;
class QKeyEvent;
class QMouseEvent;
class QWheelEvent;

namespace Orvex::GPU {
class FastViewport;
class GPUWidget;
}
namespace Orvex::GUI {
class SpinBoxBuster;
}

namespace Orvex::DataView {

class ImageWindowLayout;
class MultiViewport;
class Navigator;
class SnapContext;

class ImageWindow : public QFrame
{
    Q_OBJECT

public:
    explicit ImageWindow(QWidget* parent = nullptr);
    ~ImageWindow() override;

    // Process-wide option of the image views: the image may be scrolled past its edges by up to
    // half the viewport. Editors with a small sample view switch it off while they are open.
    static inline bool& overscrollEnabled = GPU::viewOverscroll;

    // ---- Tools, filter, navigator
    void setTool(AbstractTool* tool);
    AbstractTool* currentTool() const { return tool_; }
    void setFilter(AbstractFilter* filter);
    AbstractFilter* filter() const { return filter_; }
    void setSecondaryTool(AbstractTool* tool);
    AbstractTool* secondaryTool() const { return secondary_; }
    bool isSecondaryEngaged() const { return secondaryEngaged_; }
    MoveTool& handTool() { return handTool_; }
    void setNavigator(Navigator* navigator);
    Navigator* navigator() const { return navigator_; }
    bool isToolActive(const AbstractTool* tool) const;
    bool toolAccepts() const;
    void setIgnoreKeys(bool on) { ignoreKeys_ = on; }
    // The tool input passes through this while a full-screen popup or menu is up.
    int openPopups() const { return openPopups_; }

    // ---- Progress widget
    void setProgressSource(QWidget* widget, int delayMs);
    QWidget* progressWidget() const;

    // ---- Deferred update
    void restartDeferredUpdate(bool clickOperation);
    bool deferredUpdatePending() const { return deferredTimer_ != 0; }

    // ---- Owned objects and view queries
    GPU::GPUWidget* gpuWidget() const { return gpu_; }
    MultiViewport* multiViewport() const { return multiViewport_; }
    SnapContext* snapContext() const { return snapContext_.get(); }
    ImageWindowLayout* windowLayout() const { return layout_; }
    void setBackgroundColor(const QColor& color);
    GPU::FastViewport* mainViewport() const;
    GPU::FastViewport* secondViewport() const;
    GPU::FastViewport* viewport(int index) const;
    GPU::FastViewport* activeViewport() const;
    GPU::FastViewport* shownViewport() const;
    GPU::FastViewport* hoveredViewport() const { return hovered_; }
    int currentIndex() const;
    bool hasViewport() const;
    IRect imageRect() const;
    ISize imageSize() const;
    double imageZoom() const;
    DPoint imageScale() const;
    DPoint imagePivot() const;
    GPU::DRectT visibleImageRect(bool clip) const;
    DPoint imageToViewport(const DPoint& p) const;
    IPoint imageToViewportI(const DPoint& p) const;
    IRect imageRectToViewport(const GPU::DRectT& r) const;
    DPoint viewportToImage(const DPoint& p) const;
    IRect viewportRectToImage(const IRect& r) const;
    QPoint cursorPos() const;
    bool canScroll() const;
    bool imageExceedsViewport() const;
    int splitMode() const;
    int splitDirection() const;
    bool splitSwapped() const;

    // ---- Input routing (ImageWindowEvents.cpp)
    bool eventFilter(QObject* watched, QEvent* event) override;
    // 1 engages the hand tool; -1 ends the secondary tool after space was released (carrying the
    // held state); 0 ends it and forgets that state.
    void engageHandTool(int mode);
    bool setHoveredViewport(GPU::FastViewport* viewport, const QPoint& globalPos);
    void leaveHoveredViewport();
    const TabletState* pickTablet(QMouseEvent* event, int timeMs, bool updatePointerType);
    Qt::MouseButtons heldButtons() const { return heldButtons_; }
    Qt::KeyboardModifiers heldModifiers() const { return heldModifiers_; }
    Qt::MouseButtons suppressedButtons() const { return suppressedButtons_; }
    Qt::KeyboardModifiers suppressedModifiers() const { return suppressedModifiers_; }
    const TabletState& defaultTabletState() const { return defaultTablet_; }

signals:
    void DefferedUpdate();
    void InternalAssistantChanged();
    void SplitModeChanged(int mode);
    void SplitDirectionChanged(int dir);
    void SplitTabbedIndexChanged(int tabIndex);
    void SetBaseImage();
    void ImageZoomed(double imageZoom);
    void ViewportMoved(const Orvex::DPoint& imagePivot);
    void ViewportSized(const Orvex::ISize& viewportSize);
    void NavigatorSized(const Orvex::ISize& viewportSize);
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

private slots:
    void Retranslate();
    void UpdateViewportX();
    void UpdateViewportY();
    void UpdateScrolls();
    void BeginDragScrolls();
    void EndDragScrolls();
    void NavigatorDestoryed(QObject* object);
    void ShowProgressWidget();
    void onTabClicked(int index, bool emitSignal = true);
    void OnResizeGPU();
    void OnStyleChange();
    void OnSetBaseImage();
    void OnImageZoomed(double imageZoom);
    void OnViewportMoved(Orvex::DPoint imagePivot);
    void OnViewportSized(Orvex::ISize viewportSize);
    void OnNavigatorSized(const Orvex::ISize& viewportSize);
    void OnZoomBoxChanged();

protected:
    bool event(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    struct TabletRecord
    {
        int time = 0;
        int state = 0;  // 0 empty, 1 fresh, 2 used
        TabletState tablet;
    };

    void startDeferred(int ms);
    // Runs a view change on the multi-viewport and restarts the deferred update (30 ms).
    void viewChange(const std::function<void(MultiViewport&)>& change);
    void forEachReceiver(const std::function<void(AbstractTool*)>& call);
    bool dispatchGpuEvent(QEvent* event, int now);
    bool dispatchOtherEvent(QObject* watched, QEvent* event, int now);
    bool wheel(QWheelEvent* event, int now);
    bool keyPress(QKeyEvent* event, int now);
    bool keyRelease(QKeyEvent* event, int now);
    void engage(AbstractTool* tool);
    void endSecondary(int mode);
    int currentBit() const;
    bool toolHasCurrentBit(const AbstractTool* tool) const;
    QPoint toViewport(const QPointF& screenPos) const;
    Qt::MouseButtons adjustedButtons(Qt::MouseButtons b) const;
    Qt::KeyboardModifiers adjustedModifiers(Qt::KeyboardModifiers m) const;
    void followScroll(bool horizontal);

    MultiViewport* multiViewport_ = nullptr;
    ImageWindowLayout* layout_ = nullptr;
    Navigator* navigator_ = nullptr;
    AbstractTool* tool_ = nullptr;
    AbstractFilter* filter_ = nullptr;
    int openPopups_ = 0;
    GPU::FastViewport* hovered_ = nullptr;
    int activityA_ = 1;
    int activityB_ = 1;
    bool secondaryEngaged_ = false;
    AbstractTool* secondary_ = nullptr;
    MoveTool handTool_;
    std::unique_ptr<SnapContext> snapContext_;
    Qt::MouseButtons heldButtons_;
    Qt::KeyboardModifiers heldModifiers_;
    Qt::MouseButtons suppressedButtons_;
    Qt::KeyboardModifiers suppressedModifiers_;
    QPoint engagePos_;
    int enterBalance_ = 0;
    TabletRecord tablet_[3];
    int tabletButtons_ = 0;
    TabletState defaultTablet_;
    int deferredTimer_ = 0;
    bool draggingScrolls_ = false;
    DPoint lastZoom_;
    GPU::DRectT lastVisible_ = GPU::DRectT(0, 0, 0, 0);
    GPU::FastViewport* lastViewport_ = nullptr;
    bool ignoreKeys_ = false;
    GPU::GPUWidget* gpu_ = nullptr;
    QButtonGroup* tabs_ = nullptr;
    GUI::SpinBoxBuster* buster_ = nullptr;
};

// The process clock in milliseconds (wall time since start), as the window hands it to tools.
int toolClockMs();
// Pointer buttons and keyboard modifiers held now, as the platform reports them. Tests that
// drive input without the platform install their own answer (null restores the platform's).
Qt::MouseButtons queryMouseButtons();
Qt::KeyboardModifiers queryKeyboardModifiers();
void setInputStateQuery(std::function<Qt::MouseButtons()> buttons, std::function<Qt::KeyboardModifiers()> modifiers);

} // namespace Orvex::DataView
