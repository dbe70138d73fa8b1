/*
 * Places the parts of the image window by hand: setGeometry cuts strips for the bottom widget,
 * scroll bars and info bar off the window's rectangle and gives what remains to the GPU widget and
 * the current viewport. The progress widget is a separate top-level window, so it is positioned in
 * screen coordinates and must be moved after each relayout. Its placement works together with the
 * window's event filter through a dynamic property: showing the widget sets the mark, and
 * refreshProgressGeometry removes it.
 */
#include "view/ImageWindowLayout.h"

#include "foundation/ZoomScale.h"
#include "gpu/base/GpuLog.h"
#include "gpu/viewport/FastViewport.h"
#include "gpu/widget/GPUWidget.h"
#include "gui/styles/ExtendedPalette.h"
#include "gui/styles/StyleIcons.h"
#include "gui/styles/StyleRegistry.h"
#include "view/ImageWindow.h"
#include "view/MultiViewport.h"
#include "view/SnapContext.h"

#include <QApplication>
#include <QPainter>
#include <QPaintEvent>

namespace Orvex::DataView {

namespace {
constexpr int kExtra = 131;  // room for the smallest useful image area
constexpr Qt::WindowFlags kProgressFlags = Qt::Tool | Qt::FramelessWindowHint;
} // namespace

ScrollBarsJoint::ScrollBarsJoint(QWidget* parent) : QWidget(parent) { setObjectName("ScrollBarsJoint"); }

void ScrollBarsJoint::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (Style::isModernStyle()) {
        p.setPen(Style::extendedColor(84));
        p.setBrush(palette().window());
        const QRect r(QPoint(1, 0), QPoint(width() - 1, height()));
        p.drawRect(r);
        p.fillRect(r, Style::extendedColor(101));
    } else {
        p.setPen(palette().color(QPalette::Midlight));
        p.setBrush(palette().window());
        // QPainter draws an outline one pixel larger than the size given, so a joint 16 pixels
        // wide passes 15 to keep its right edge inside.
        p.drawRect(0, 0, width() - 1, height() - 1);
    }
}

ImageWindowLayout::ImageWindowLayout(ImageWindow* window, MultiViewport* multiViewport)
    : QLayout(window), window_(window), multiViewport_(multiViewport)
{
    vertical_ = new QScrollBar(Qt::Vertical, window);
    vertical_->setObjectName("VertScroll");
    // The policy is Ignored along the bar's length, so its size hint matters only for its
    // thickness.
    vertical_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    vertical_->setProperty("noScrollRightBorder", true);
    Style::setButtonShape(vertical_, "ScrollBig");
    horizontal_ = new QScrollBar(Qt::Horizontal, window);
    horizontal_->setObjectName("HorzScroll");
    horizontal_->setProperty("noDownBorder", true);
    horizontal_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    Style::setButtonShape(horizontal_, "ScrollBig");
    zoomBox_ = new QDoubleSpinBox(window);
    zoomBox_->setObjectName("ZoomBox");
    // The box shows percent while the zoom itself is a factor, hence the 100.
    zoomBox_->setRange(MinImageZoom * 100, MaxImageZoom * 100);
    zoomBox_->setDecimals(1);
    zoomBox_->setValue(100.0);  // the view's zoom before the first deferred update
    zoomBox_->setSuffix("%");
    zoomBox_->setButtonSymbols(QAbstractSpinBox::NoButtons);
    zoomBox_->setProperty("boxBorder", true);
    zoomBox_->setProperty("unBoldFont", true);
    zoomBox_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    zoomBox_->setFixedWidth(60);
    // Has no parent and is not installed on the window, so setGeometry has to drive it and the
    // destructor has to delete it.
    infoBar_ = new QHBoxLayout;
    infoBar_->setObjectName("InfoBarLayout");
    infoBar_->setContentsMargins(0, 0, 0, 0);
    infoBar_->setSpacing(0);
    infoBar_->addWidget(zoomBox_);
    infoBar_->addWidget(horizontal_);
    joint_ = new ScrollBarsJoint(window);
    // The signal exists only if the application class declares it. Looking it up first avoids a
    // failed connection under a plain QApplication.
    if (qApp && qApp->metaObject()->indexOfSignal("styleChanged()") >= 0)
        connect(qApp, SIGNAL(styleChanged()), this, SLOT(UpdateSplitterColor()));
}

ImageWindowLayout::~ImageWindowLayout()
{
    // The info bar was never installed on a widget; its widgets belong to the window.
    while (infoBar_->count())
        delete infoBar_->takeAt(0);
    delete infoBar_;
}

// Adds up the same strips that setGeometry cuts off, plus kExtra for the image. With a bar 16 wide
// and rulers 20 thick, the width is 16 + 20 + 131 = 167.
QSize ImageWindowLayout::hint(bool minimum) const
{
    const int t = snapContext_ && snapContext_->rulersVisible() ? snapContext_->rulerThickness() : 0;
    const QSize vs = minimum ? vertical_->minimumSizeHint() : vertical_->sizeHint();
    const QSize is = minimum ? infoBar_->minimumSize() : infoBar_->sizeHint();
    const int bottom = bottomWidget_ ? bottomWidget_->height() : 0;
    return QSize(vs.width() + t + kExtra, bottom + is.height() + t + kExtra);
}

QSize ImageWindowLayout::sizeHint() const { return hint(false); }
QSize ImageWindowLayout::minimumSize() const { return hint(true); }
void ImageWindowLayout::invalidate() { QLayout::invalidate(); }

void ImageWindowLayout::setGeometry(const QRect& r)
{
    if (r.left() > r.right() || r.top() > r.bottom())
        return;
    QLayout::setGeometry(r);
    // R and B lie one past the last pixel, unlike QRect's right() and bottom(), so widths are
    // plain differences and each QRect below ends at R - 1 or B - 1.
    int L = r.left(), T = r.top(), R = r.right() + 1, B = r.bottom() + 1;
    if (bottomWidget_) {
        const int h = bottomWidget_->sizeHint().height();
        bottomWidget_->setGeometry(QRect(QPoint(L, B - h), QPoint(R - 1, B - 1)));
        B -= h;
    }
    const bool modern = Style::isModernStyle();
    // In the modern style the bars reach one pixel over the frame, by this offset.
    int o = 0;
    if (modern) {
        L += 1;
        T += 1;
        o = 1;
    } else {
        L += 1;
        T += 1;
        R -= 1;
        B -= 1;
    }
    int hb = horizontal_->sizeHint().height();
    int vw = vertical_->sizeHint().width();
    const bool withRulers = modern && snapContext_ && snapContext_->rulersVisible();
    const int t = withRulers ? snapContext_->rulerThickness() : 0;
    vertical_->setGeometry(QRect(QPoint(R - vw, T - o + t), QPoint(R - 1, B - hb + o - 1)));
    const bool altCorner = false;  // the styles of this tree have no alternative corner
    if (!modern || altCorner)
        joint_->setGeometry(QRect(QPoint(R - vw, B - hb + o), QPoint(R - 1, B - 1)));
    else
        joint_->setGeometry(QRect(QPoint(R - vw, B - hb + o - 1), QPoint(R, B - 1)));
    // Without rulers the bar sizes come off here and are set to zero, so that the common
    // subtraction further down does not take them twice. With rulers, layoutRulers gets the area
    // including the bars. B can shrink only after the info bar has been placed, since that needs
    // the full bottom edge.
    if (!withRulers) {
        R -= vw;
        vw = 0;
    }
    // A box layout skips setGeometry when its rectangle is unchanged; invalidating it forces its
    // widgets to be placed again.
    infoBar_->invalidate();
    infoBar_->setGeometry(QRect(QPoint(L - o + t, B - hb), QPoint(R + o - 1 - (withRulers ? hb : 0), B - 1)));
    if (!withRulers) {
        B -= hb;
        hb = 0;
    }
    if (snapContext_)
        snapContext_->layoutRulers(L, T, R, B);
    // The viewport is the window less the frame, the vertical bar and the info bar.
    R -= vw;
    B -= hb;
    // Example in the modern style with no snapping context or bottom widget: a window of 800 by
    // 600 with bars 16 thick gives L = T = 1, R = 784 and B = 584, so the GPU widget is 783 by
    // 583.
    if (GPU::GPUWidget* gpu = window_->gpuWidget())
        gpu->setGeometry(QRect(QPoint(L, T), QPoint(R - 1, B - 1)));
    if (GPU::FastViewport* v = multiViewport_ ? multiViewport_->currentViewport() : nullptr) {
        // Relative to the GPU widget, so it starts at 0, 0. The comparison must come before
        // setViewportRect, which replaces the old area.
        const IRect area(0, 0, R - L, B - T);
        const bool resized = !(v->area() == area);
        v->setViewportRect(area);
        // The widget drew its frame for the new size while the viewport still had the old
        // one; only an image's relayout asks for another frame, so without an image the room
        // gained would stay unpainted.
        if (resized)
            v->Repaint();
    }
    if (progress_ && progress_->isVisible())
        refreshProgressGeometry();
}

void ImageWindowLayout::retranslate() {}

void ImageWindowLayout::paint(QPaintEvent* event)
{
    QPainter p(window_);
    p.setClipRegion(event->region());
    p.fillRect(0, 0, window_->width(), window_->height(), window_->palette().window());
}

void ImageWindowLayout::UpdateSplitterColor()
{
    if (!multiViewport_)
        return;
    multiViewport_->splitterLine()->setBackgroundColor(window_->palette().color(QPalette::Window));
    multiViewport_->splitterDecoration().SetShapeColor(1, Style::extendedColor(69));
}

// Drops the old widget before checking the new one, so a null or refused widget leaves none set.
// The old one is hidden while progress_ still points to it, so the event filter still treats its
// Hide as the progress widget's own.
void ImageWindowLayout::setProgressWidget(QWidget* w)
{
    if (progress_ && progress_ != w) {
        progress_->setProperty("ReshowProgress", QVariant());
        if (!progress_->isHidden())
            progress_->hide();
        progress_ = nullptr;
    }
    if (!w || progress_ == w)
        return;
    if (w->layout() && w->layout()->parentWidget() && w->layout()->parentWidget() != w) {
        qCDebug(GPU::lcGpu) << "ProgressWidget has parent layout";
        return;
    }
    progress_ = w;
    // An explicit hide makes isHidden true, which showProgressWidget requires before it will show
    // the widget. The flags are compared first because setting them makes Qt rebuild the window.
    w->hide();
    if (w->windowFlags() != kProgressFlags)
        w->setWindowFlags(kProgressFlags);
}

void ImageWindowLayout::showProgressWidget()
{
    if (!progress_ || !progress_->isHidden())
        return;
    if (!window_->isVisible()) {
        progress_->setProperty("ReshowProgress", true);
        return;
    }
    progress_->setProperty("ReshowProgress", QVariant());
    // Set before show(), because the Show event passes through the window's event filter during
    // that call and the filter looks for this mark.
    progress_->setProperty("RefreshGeomety", true);
    progress_->show();
    // Invalidating the layout posts a LayoutRequest, which the event filter answers by placing the
    // widget. The filter ignores a widget without a layout, so that one is placed directly.
    if (progress_->layout())
        progress_->layout()->invalidate();
    else
        refreshProgressGeometry();
    progress_->raise();
}

// Returns true only if the widget was actually moved or resized. The mark is removed first, so the
// events sent by setGeometry no longer find it.
bool ImageWindowLayout::refreshProgressGeometry()
{
    if (!progress_)
        return false;
    progress_->setProperty("RefreshGeomety", QVariant());
    GPU::GPUWidget* gpu = window_->gpuWidget();
    if (!gpu)
        return false;
    const QPoint p = gpu->mapToGlobal(QPoint(0, 0));
    // As wide as the GPU widget and at least 24 pixels high: a hint of 18 gives 24, a hint of 40
    // gives 40.
    const QRect target(p.x(), p.y(), gpu->width(), std::max(24, progress_->sizeHint().height()));
    if (progress_->geometry() == target)
        return false;
    progress_->setGeometry(target);
    return true;
}

} // namespace Orvex::DataView
