#pragma once
// Navigator: the navigator panel. It shows the whole document small in its own viewport, frames
// the part the bound image window shows and shades the rest, moves the window's view on a click or
// drag on the thumbnail, and offers a zoom box with presets, a zoom slider over the zoom-step
// table and zoom buttons. Every view change goes through the bound multi-viewport and comes back
// through its signals. GUI thread only.

#include "gpu/decoration/Decoration.h"

#include <QFrame>

class QComboBox;
class QLabel;
class QToolButton;

namespace Orvex::GPU {
class FastViewport;
class GPUWidget;
}
namespace Orvex::GUI {
class OrvexSlider;
}

namespace Orvex::DataView {

class MultiViewport;

class Navigator : public QFrame
{
    Q_OBJECT

public:
    explicit Navigator(QWidget* parent = nullptr);
    ~Navigator() override;

    void setMultiViewport(MultiViewport* multiViewport);
    MultiViewport* multiViewport() const { return bound_; }
    void setCaptionVisible(bool visible);
    GPU::FastViewport* viewport() const { return thumbnail_; }
    GPU::GPUWidget* gpuWidget() const { return gpu_; }
    QComboBox* zoomBox() const { return zoomBox_; }
    GUI::OrvexSlider* zoomSlider() const { return slider_; }
    QToolButton* zoomOutButton() const { return zoomOutButton_; }
    QToolButton* zoomInButton() const { return zoomInButton_; }
    GPU::Decoration& frameDecoration() { return frame_; }
    GPU::Decoration& shadeDecoration() { return shade_; }
    DPoint scaleToWindow() const { return DPoint(kx_, ky_); }
    void setShadeColor(const QColor& color) { shadeColor_ = color; }
    const QString& fitText() const { return fitText_; }
    // The zoom box text of a zoom: its percent rounded to one decimal, "%1%".
    static QString zoomText(double zoom);
    static int sliderValueOf(double zoom);
    void updateFrame();

private slots:
    void Retranslate();
    void OnResizeGPU(int w, int h);
    void OnDestroyedGPU();
    void OnSetBaseImage();
    void OnSyncVRect();
    void OnFitImage();
    void OnSyncImageZoomed(double imageZoom);
    void OnDefferedEndDrag();
    void OnSyncViewportEffectSchemeChanged(int effect);
    void OnZoomEdit();
    void OnZoomSlider(int value);
    void OnZoomButtonOut();
    void OnZoomButtonIn();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool boundWithImage() const;
    // Moves the keyboard from the zoom box to the bound window's image (or just out of the box).
    void giveKeyboardBack();
    void hideDecorations();
    void setControlsEnabled(bool on);
    void copyScheme(int kind);

    GPU::GPUWidget* gpu_ = nullptr;
    GPU::FastViewport* thumbnail_ = nullptr;
    MultiViewport* bound_ = nullptr;
    GPU::Decoration frame_;
    GPU::Decoration shade_;
    double kx_ = 1.0, ky_ = 1.0;
    bool fitted_ = false;
    bool dragging_ = false;
    DPoint grab_;
    QColor frameColor_ = QColor(190, 60, 60, 255);
    QColor dragColor_ = QColor(0, 255, 0, 255);
    QColor shadeColor_ = QColor(128, 128, 128, 90);
    QString fitText_;
    QLabel* caption_ = nullptr;
    QComboBox* zoomBox_ = nullptr;
    GUI::OrvexSlider* slider_ = nullptr;
    QToolButton* zoomOutButton_ = nullptr;
    QToolButton* zoomInButton_ = nullptr;
};

} // namespace Orvex::DataView
