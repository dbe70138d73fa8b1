/*
 * Shows a thumbnail of the bound container's image with a frame around the visible part, and
 * offers a zoom box, a slider and two buttons. User input goes to the MultiViewport, whose signals
 * come back to OnSyncImageZoomed and OnSyncVRect; these update the controls with their signals
 * blocked, so no loop arises. Mouse events on the GPU widget arrive through eventFilter and move
 * the image centre. The ratios kx_ and ky_, refreshed by OnSyncVRect, convert between the full
 * image and the thumbnail's own image, and updateFrame and eventFilter both depend on them.
 */
#include "view/Navigator.h"

#include "foundation/ZoomScale.h"
#include "gpu/base/ViewGeometry.h"
#include "gpu/viewport/FastViewport.h"
#include "gpu/widget/GPUWidget.h"
#include "gui/styles/ExtendedPalette.h"
#include "gui/styles/StyleOptions.h"
#include "gui/styles/StyleRegistry.h"
#include "gui/styles/UiScale.h"
#include "gui/widgets/ApplicationServices.h"
#include "gui/widgets/OrvexSlider.h"
#include "gui/widgets/ScopedSignalBlocker.h"
#include "view/MultiViewport.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace Orvex::DataView {

namespace {
constexpr int kSliderMax = 160000;

} // namespace

QString Navigator::zoomText(double z)
{
    // Rounds to a tenth of a percent: 0.33333 becomes 333 / 10 and reads 33.3%. The g format drops
    // trailing zeros, so 1.0 reads 100%.
    return QString("%1%").arg(std::round(z * 1000.0) / 10.0, 0, 'g', 6);
}

// Maps a zoom to a position from 0 to 1 and spreads it over the slider's range: position 0.5 is
// 80000. Truncation makes this lossy, so a slider value can't be turned back into the exact zoom.
int Navigator::sliderValueOf(double z) { return int(std::trunc(kSliderMax * zoomToSliderPosition(z))); }

Navigator::Navigator(QWidget* parent) : QFrame(parent)
{
    const bool modern = Style::isModernStyle();
    auto* main = new QVBoxLayout(this);
    main->setObjectName("mainLayout");
    main->setSpacing(0);
    main->setContentsMargins(modern ? QMargins(0, 0, 0, 0) : QMargins(6, 0, 6, 0));
    caption_ = new QLabel(this);
    caption_->setObjectName("Caption");
    QFont f = font();
    f.setWeight(87);
    caption_->setFont(f);
    caption_->setAlignment(Qt::AlignCenter);
    caption_->setMinimumHeight(18);
    // The ignored width keeps a long translated caption from widening the whole panel.
    caption_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    main->addWidget(caption_);
    auto* holder = new QFrame(this);
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setSpacing(0);
    if (modern) {
        holder->setFrameStyle(0);
        holderLayout->setContentsMargins(0, 1, 0, 4);
    } else {
        holder->setFrameStyle(50);
        holderLayout->setContentsMargins(0, 0, 0, 0);
    }
    gpu_ = new GPU::GPUWidget(holder);
    gpu_->setObjectName("NavigatorGPU");
    if (modern)
        gpu_->setMinimumHeight(130);
    holderLayout->addWidget(gpu_);
    main->addWidget(holder);
    auto* info = new QHBoxLayout;
    info->setObjectName("InfoBarLayout");
    info->setSpacing(6);
    info->setContentsMargins(modern ? QMargins(6, 3, 6, 4) : QMargins(0, 4, 0, 1));
    zoomBox_ = new QComboBox(this);
    zoomBox_->setObjectName("ZoomEdit");
    zoomBox_->setEditable(true);
    zoomBox_->setFixedWidth(80);
    zoomBox_->setFocusPolicy(Qt::ClickFocus);
    zoomBox_->lineEdit()->setAlignment(Qt::AlignRight);
    // Without a completer a typed number is not extended to a preset, and NoInsert keeps Return
    // from adding it to the list.
    zoomBox_->setCompleter(nullptr);
    zoomBox_->setInsertPolicy(QComboBox::NoInsert);
    zoomBox_->setProperty("navigatorZoomEdit", true);
    fitText_ = tr("Fit image");
    zoomBox_->addItem(fitText_);
    zoomBox_->insertSeparator(1);
    QStringList presets = {"25%", "50%", "100%", "150%", "200%", "300%", "400%"};
    if (modern)
        presets << "500%" << "800%" << "1000%" << "1200%" << "1600%" << "3200%" << "6400%";
    zoomBox_->addItems(presets);
    zoomBox_->setMaxVisibleItems(zoomBox_->count());
    zoomBox_->view()->setMinimumWidth(zoomBox_->view()->fontMetrics().horizontalAdvance(fitText_) + 6);
    // The box was polished (and so scaled) before it got its fixed width; without this its
    // width stays at 80 while the font grows with the interface scale.
    Style::applyScale(zoomBox_, false);
    slider_ = new GUI::OrvexSlider(this);
    slider_->setObjectName("ZoomSlider");
    slider_->setOrientation(Qt::Horizontal);
    slider_->setRange(0, kSliderMax);
    slider_->setSingleStep(100);
    slider_->setPageStep(8000);
    slider_->setValue(80000);
    slider_->setTickPosition(QSlider::TicksAbove);
    slider_->setTickInterval(8000);
    slider_->setFocusPolicy(Qt::NoFocus);
    slider_->setMouseTracking(true);
    // the slider takes the room beside the zoom box before the spacer does, up to the style's width
    QSizePolicy sliderPolicy(modern ? QSizePolicy::Expanding : QSizePolicy::Maximum, QSizePolicy::Fixed);
    sliderPolicy.setHorizontalStretch(140);
    slider_->setSizePolicy(sliderPolicy);
    slider_->setMaximumWidth(style()->pixelMetric(Style::PM_NavigatorMaxWidth, nullptr, slider_));
    zoomOutButton_ = new QToolButton(this);
    zoomOutButton_->setObjectName("ZoomButtonOut");
    zoomInButton_ = new QToolButton(this);
    zoomInButton_->setObjectName("ZoomButtonIn");
    // The modern style hides the buttons but they still exist, so Retranslate and
    // setControlsEnabled need no null tests.
    for (QToolButton* b : {zoomOutButton_, zoomInButton_}) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRaise(true);
        b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        b->setProperty("orvexShape", "None");
        if (modern)
            b->hide();
    }
    zoomOutButton_->setProperty("orvexIcon", "skin/palette-button-minus");
    zoomInButton_->setProperty("orvexIcon", "skin/palette-button-plus");
    info->addWidget(zoomBox_);
    info->addItem(new QSpacerItem(0, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    info->addWidget(zoomOutButton_);
    info->addWidget(slider_);
    info->addWidget(zoomInButton_);
    main->addLayout(info);
    if (modern)
        setMinimumWidth(155);
    else
        setMinimumSize(155, 155);
    setFocusPolicy(Qt::WheelFocus);
    setFocusProxy(gpu_);
    // This raises MouseTrackingChange, which event() passes on to gpu_, so the GPU widget must
    // exist by now.
    setMouseTracking(true);

    // Created without a parent, so the destructor deletes it.
    thumbnail_ = new GPU::FastViewport;
    thumbnail_->setObjectName("NavigatorViewport");
    thumbnail_->setWidget(gpu_);
    thumbnail_->setVisible(true);
    QColor a, b;
    int size = 0;
    // Read first because the setter takes colours and size together: the colours are kept and the
    // size becomes 4.
    thumbnail_->effectScheme(a, b, size);
    thumbnail_->setEffectScheme(a, b, 4);
    thumbnail_->overlayPattern(a, b, size);
    thumbnail_->setOverlayPattern(a, b, 4);

    // The frame is one shape, addressed as -1. The shade has four, numbered 1 to 4, since cutting
    // a rectangle out of another leaves at most four strips.
    frame_.Reset(2, 1.0f, false, 4);
    frame_.AddArea(0, 0, 0, 0, false, true, -1);
    shade_.Reset(2, modern ? 2.0f : 1.0f, false, 4);
    for (int i = 1; i <= 4; ++i)
        shade_.AddArea(0, 0, 0, 0, true, false, i);
    frame_.Refresh();
    shade_.Refresh();
    thumbnail_->connectDecoration(&shade_);
    thumbnail_->connectDecoration(&frame_);

    GUI::connectLanguageChanged(this, SLOT(Retranslate()));
    connect(gpu_, &GPU::GPUWidget::ResizeGPU, this, &Navigator::OnResizeGPU);
    connect(gpu_, &QObject::destroyed, this, &Navigator::OnDestroyedGPU);
    connect(thumbnail_, &GPU::FastViewport::SetBaseImage, this, &Navigator::OnFitImage);
    connect(thumbnail_, &GPU::FastViewport::ViewportSized, this, &Navigator::OnFitImage);
    // Emitted on Return and also when the field loses focus, so OnZoomEdit can run without a new
    // value and has to tolerate that.
    connect(zoomBox_->lineEdit(), &QLineEdit::editingFinished, this, &Navigator::OnZoomEdit);
    // Queued so that the list has a chance to close first: OnZoomEdit returns at once while the
    // list is visible. It is connected before giveKeyboardBack, so the choice is read before the
    // focus moves away.
    connect(zoomBox_, QOverload<int>::of(&QComboBox::activated), this, &Navigator::OnZoomEdit, Qt::QueuedConnection);
    // A zoom chosen is a zoom done with: the keys that follow are the image's (tool keys, Ctrl+R).
    connect(zoomBox_, QOverload<int>::of(&QComboBox::activated), this, &Navigator::giveKeyboardBack,
            Qt::QueuedConnection);
    connect(zoomBox_->lineEdit(), &QLineEdit::returnPressed, this, &Navigator::giveKeyboardBack, Qt::QueuedConnection);
    connect(slider_, &QSlider::valueChanged, this, &Navigator::OnZoomSlider);
    connect(slider_, &GUI::OrvexSlider::calculateNowSignal, this, &Navigator::OnDefferedEndDrag);
    connect(slider_, &QSlider::sliderReleased, this, &Navigator::OnDefferedEndDrag);
    connect(zoomOutButton_, &QToolButton::clicked, this, &Navigator::OnZoomButtonOut);
    connect(zoomInButton_, &QToolButton::clicked, this, &Navigator::OnZoomButtonIn);
    // The GPU widget receives the mouse events, so dragging is handled in eventFilter.
    gpu_->installEventFilter(this);
    Retranslate();
    // With nothing bound, this disables the controls and shows 100%.
    OnSyncImageZoomed(1.0);
}

Navigator::~Navigator()
{
    // The children outlive this part of the object: the device widget's destroyed signal must not
    // reach a slot of a Navigator that is already a plain QWidget.
    if (gpu_)
        disconnect(gpu_, nullptr, this, nullptr);
    if (thumbnail_) {
        // Both decorations are members and were connected together, so the test for one stands for
        // both. They must be detached before the thumbnail is deleted.
        if (thumbnail_->IsConnected(&frame_)) {
            thumbnail_->disconnectDecoration(&frame_);
            thumbnail_->disconnectDecoration(&shade_);
        }
        if (bound_)
            disconnect(bound_, nullptr, this, nullptr);
        delete thumbnail_;
        thumbnail_ = nullptr;
    }
}

void Navigator::setCaptionVisible(bool visible) { caption_->setVisible(visible); }

bool Navigator::boundWithImage() const { return bound_ && bound_->hasImage(); }

void Navigator::giveKeyboardBack()
{
    QWidget* view = bound_ ? bound_->widget() : nullptr;
    // With no usable image view to take the keyboard, the zoom box at least gives it up.
    if (!view || !view->isVisible() || !view->isEnabled()) {
        zoomBox_->clearFocus();
        return;
    }
    view->activateWindow();  // a floating navigator's own window would keep the keys
    view->setFocus(Qt::OtherFocusReason);
}

void Navigator::hideDecorations()
{
    frame_.SetVisible(false);
    shade_.SetVisible(false);
}

void Navigator::setControlsEnabled(bool on)
{
    for (QWidget* w : std::initializer_list<QWidget*>{zoomBox_, slider_, zoomOutButton_, zoomInButton_})
        w->setEnabled(on);
}

void Navigator::copyScheme(int kind)
{
    GPU::FastViewport* item = bound_ ? bound_->viewportAt(0) : nullptr;
    if (!item || !thumbnail_)
        return;
    QColor a, b;
    int size = 0;
    // The kind numbers are those carried by EffectSchemeChanged. Effect scheme and overlay pattern
    // take just the colours and use size 4 in the thumbnail, while the selection pattern keeps the
    // source's size.
    switch (kind) {
    case 0: thumbnail_->setBackgroundColor(item->backgroundColor()); break;
    case 1:
        item->effectScheme(a, b, size);
        thumbnail_->setEffectScheme(a, b, 4);
        break;
    case 2:
        item->overlayPattern(a, b, size);
        thumbnail_->setOverlayPattern(a, b, 4);
        break;
    case 3: thumbnail_->setMaskColor(item->maskColor()); break;
    case 4:
        item->selectionPattern(a, b, size);
        thumbnail_->setSelectionPattern(a, b, size);
        break;
    default: break;
    }
}

void Navigator::setMultiViewport(MultiViewport* m)
{
    if (m == bound_)
        return;
    if (bound_) {
        // Disconnected before the pointer changes, so a late signal from the old container can't
        // update the controls. An open drag ends too, or the next mouse move would shift the new
        // container's image.
        disconnect(bound_, nullptr, this, nullptr);
        bound_ = nullptr;
        dragging_ = false;
        hideDecorations();
    }
    bound_ = m;
    if (!m || !m->hasImage())
        hideDecorations();
    if (!m) {
        // The value 1.0 passes the test in OnSyncImageZoomed even with nothing bound, which puts
        // the controls back to 100% and disables them.
        OnSyncImageZoomed(1.0);
        return;
    }
    connect(m, &MultiViewport::SetBaseImage, this, &Navigator::OnSetBaseImage);
    connect(m, &MultiViewport::ImageZoomed, this, &Navigator::OnSyncImageZoomed);
    connect(m, &MultiViewport::ViewportSized, this, &Navigator::OnSyncVRect);
    connect(m, &MultiViewport::ViewportMoved, this, &Navigator::OnSyncVRect);
    connect(m, &MultiViewport::EffectSchemeChanged, this, &Navigator::OnSyncViewportEffectSchemeChanged);
    // Later changes come one kind at a time through EffectSchemeChanged; these four are copied up
    // front.
    for (int kind : {3, 4, 2, 1})
        copyScheme(kind);
    OnSyncImageZoomed(m->imageZoom());
    // The sync above ran as a direct call, not from a signal, and OnSyncVRect then leaves the
    // frame alone, so it is drawn here.
    if (m->hasImage())
        updateFrame();
}

void Navigator::Retranslate()
{
    setStatusTip(tr("NAVIGATOR_HINT"));
    caption_->setText(tr("Navigator"));
    caption_->setToolTip(tr("Navigator"));
    zoomBox_->setToolTip(tr("Scaling"));
    slider_->setToolTip(tr("Scaling"));
    zoomOutButton_->setToolTip(tr("Reduce Scale"));
    zoomInButton_->setToolTip(tr("Increase Scale"));
    // Changing the text of the current item also changes the edit field, so the shown zoom is
    // saved here and restored at the end with signals blocked.
    const QString text = zoomBox_->currentText();
    // Must search for the old translation, before fitText_ is replaced.
    const int i = zoomBox_->findText(fitText_, Qt::MatchExactly | Qt::MatchCaseSensitive);
    fitText_ = tr("Fit image");
    if (i >= 0)
        zoomBox_->setItemText(i, fitText_);
    zoomBox_->view()->setMinimumWidth(zoomBox_->view()->fontMetrics().horizontalAdvance(fitText_) + 6);
    GUI::ScopedSignalBlocker b(zoomBox_);
    zoomBox_->setEditText(text);
}

void Navigator::OnResizeGPU(int w, int h)
{
    // The thumbnail covers the whole widget. Refitting its image is left to OnFitImage, which is
    // connected to ViewportSized.
    if (thumbnail_)
        thumbnail_->setViewportRect(IRect(0, 0, w, h));
}

void Navigator::OnDestroyedGPU()
{
    if (thumbnail_)
        thumbnail_->setWidget(nullptr);
    gpu_ = nullptr;
}

void Navigator::OnSetBaseImage()
{
    if (!bound_)
        return;
    OnSyncImageZoomed(bound_->imageZoom());
    thumbnail_->Repaint(1);
}

void Navigator::OnSyncVRect()
{
    // The thumbnail may hold a reduced copy of the image: 8000 by 6000 against 1000 by 750 gives a
    // ratio of 8 on both axes. Equal sizes, or an empty thumbnail, leave the ratio at 1.
    kx_ = ky_ = 1.0;
    if (boundWithImage()) {
        const ISize w = bound_->imageSize(), t = thumbnail_->imageSize();
        if (w != t && t.width > 0 && t.height > 0) {
            kx_ = double(w.width) / t.width;
            ky_ = double(w.height) / t.height;
        }
        // The zoom box stands for the whole group, which setControlsEnabled switches together, so
        // the call is made just on a change.
        if (!zoomBox_->isEnabled())
            setControlsEnabled(true);
        // Until the thumbnail has been fitted once, its mapping can't place the frame. Direct
        // calls have no sender, and their callers draw the frame themselves where needed.
        if (sender() && fitted_)
            updateFrame();
    } else {
        if (zoomBox_->isEnabled())
            setControlsEnabled(false);
        dragging_ = false;
        hideDecorations();
    }
}

void Navigator::OnFitImage()
{
    const ISize s = thumbnail_->imageSize();
    if (s.width == 0 || s.height == 0)
        return;
    // Set before the sync below, because OnSyncVRect skips the frame while it is false.
    fitted_ = true;
    thumbnail_->fitImage(false);
    if (bound_)
        OnSyncImageZoomed(bound_->imageZoom());
}

void Navigator::OnSyncImageZoomed(double z)
{
    // Runs first, so the ratios and the enabled state are current even when the zoom itself is not
    // shown.
    OnSyncVRect();
    if (!(boundWithImage() || z == 1.0))
        return;
    {
        GUI::ScopedSignalBlocker b(zoomBox_);
        zoomBox_->setEditText(zoomText(z));
    }
    // Without the blocker, setValue would reach OnZoomSlider, which would send back a zoom derived
    // from the truncated position and so shift the real one.
    GUI::ScopedSignalBlocker b(slider_);
    slider_->setValue(sliderValueOf(z));
}

void Navigator::OnDefferedEndDrag()
{
    if (bound_)
        bound_->EmitDefferedUpdate(false);
}

void Navigator::OnSyncViewportEffectSchemeChanged(int effect) { copyScheme(effect); }

void Navigator::OnZoomEdit()
{
    if (!boundWithImage() || zoomBox_->view()->isVisible())
        return;
    const QString text = zoomBox_->currentText();
    if (text == fitText_) {
        bound_->Fit2Viewport(false);
        // Replaces the words in the field with the resulting zoom even if the fit changed nothing.
        // Otherwise a later loss of focus would find the fit text again and repeat the fit.
        OnSyncImageZoomed(bound_->imageZoom());
        bound_->EmitDefferedUpdate(true);
        return;
    }
    // Keeps what stands before the percent sign, so 50, 50% and 50 % read the same. Text that is
    // no number leaves the zoom unchanged.
    QString number = text;
    const int percent = number.indexOf('%');
    if (percent >= 0)
        number = number.left(percent);
    bool ok = false;
    double v = locale().toDouble(number.trimmed(), &ok);
    // The locale reads "nan" and "inf" as numbers; a NaN zoom would pass the range test.
    if (!ok || !std::isfinite(v))
        return;
    v = GPU::roundHalfAwayD(v * 10.0) / 10.0;
    const double z = bound_->imageZoom();
    // Both sides are compared in tenths of a percent. At a zoom of 0.33333 the field shows 33.3;
    // both give 333, so leaving the field untouched keeps the exact zoom instead of setting 0.333.
    if (std::round(z * 1000.0) != std::round(v * 10.0)) {
        bound_->SetImageZoom(v / 100.0, true);
        bound_->EmitDefferedUpdate(true);
    }
}

void Navigator::OnZoomSlider(int v)
{
    if (!boundWithImage())
        return;
    double z = sliderPositionToZoom(double(v - slider_->minimum()) / (slider_->maximum() - slider_->minimum()));
    // Written as a negated test so that NaN is caught along with zero and negative values.
    if (!(z > 0))
        z = 1.0;
    // No deferred update is requested for each step of a drag; OnDefferedEndDrag does that on
    // release.
    bound_->SetImageZoom(z, true);
}

void Navigator::OnZoomButtonOut()
{
    if (!boundWithImage())
        return;
    const double z = bound_->imageZoom(), n = zoomStepToward(z, true);
    // An unchanged zoom means there is no step to take, so neither a view change nor an update is
    // requested.
    if (n == z)
        return;
    bound_->SetImageZoom(n, true);
    bound_->EmitDefferedUpdate(true);
}

void Navigator::OnZoomButtonIn()
{
    if (!boundWithImage())
        return;
    const double z = bound_->imageZoom(), n = zoomStepToward(z, false);
    if (n == z)
        return;
    bound_->SetImageZoom(n, true);
    bound_->EmitDefferedUpdate(true);
}

void Navigator::updateFrame()
{
    if (!bound_ || !thumbnail_)
        return;
    // Starts in full image pixels, divides by the ratios to reach the thumbnail's image, then maps
    // to its viewport. With kx_ = 8, a left edge of 1600 becomes 200, which at a thumbnail zoom of
    // 0.2 and no offset lies at pixel 40.
    GPU::DRectT r = bound_->visibleImageRect(true);
    const ISize vs = bound_->viewportSize();
    if (r.isEmpty() || vs.width <= 0 || vs.height <= 0) {
        hideDecorations();
        return;
    }
    r = GPU::DRectT(r.left / kx_, r.top / ky_, r.right / kx_, r.bottom / ky_);
    GPU::DRectT v = thumbnail_->imageRectToViewport(r);
    const bool modern = Style::isModernStyle();
    // Widens the frame by a pixel on each side so the line runs just outside the visible part; the
    // modern style does this on the left and right alone.
    v.left -= 1;
    v.right += 1;
    if (!modern) {
        v.top -= 1;
        v.bottom += 1;
    }
    const QColor colour = dragging_ ? dragColor_ : modern ? Style::extendedColor(87, frameColor_) : frameColor_;
    frame_.BeginUpdate();
    frame_.SetShapeColor(-1, colour);
    // The shape is drawn from the origin and moved by the transform, so its coordinates carry the
    // size alone. With v from 39 to 141 the right edge is 141 - 39 - 1 = 101.
    frame_.UpdateArea(-1, 0, 0, v.right - v.left - 1, v.bottom - v.top - 1, false);
    frame_.SetTransform(DAffineTransform(1, 0, 0, 0, 1, 0, v.left, v.top, 1));
    frame_.SetVisible(true);
    frame_.EndUpdate();
    shade_.BeginUpdate();
    // Shading is drawn for alpha values from 10 to 240; a nearly transparent or nearly opaque
    // colour turns it off.
    if (shadeColor_.alpha() < 10 || shadeColor_.alpha() > 240) {
        shade_.SetVisible(false);
    } else {
        const ISize ts = thumbnail_->imageSize();
        IRect image = thumbnail_->imageRectToViewportI(IRect(0, 0, ts.width, ts.height));
        // Clipping to the viewport keeps the strips inside the thumbnail when its image reaches
        // beyond it.
        image.intersect(IRect(0, 0, thumbnail_->viewportWidth(), thumbnail_->viewportHeight()));
        const IRect cut(GPU::roundHalfAway(v.left), GPU::roundHalfAway(v.top), GPU::roundHalfAway(v.right),
                        GPU::roundHalfAway(v.bottom));
        IRect parts[4];
        // Gives the parts of the image outside the frame. If the frame covers the whole image
        // there are none, and the loop hides all four shapes.
        const int n = image.subtract(cut, parts);
        for (int j = 0; j < 4; ++j) {
            if (j < n) {
                shade_.SetShapeColor(j + 1, shadeColor_);
                shade_.UpdateArea(j + 1, parts[j].left, parts[j].top, parts[j].right - 1, parts[j].bottom - 1, true);
                shade_.SetShapeVisible(j + 1, true);
            } else {
                // A strip not needed this time must be hidden, or it would stay where an earlier
                // frame position left it.
                shade_.SetShapeVisible(j + 1, false);
            }
        }
        shade_.SetVisible(true);
    }
    shade_.EndUpdate();
}

bool Navigator::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::ContextMenu:
        if (static_cast<QContextMenuEvent*>(e)->reason() == QContextMenuEvent::Keyboard)
            break;
        // Ignored yet reported as handled: the base class does not see it, and Qt offers the
        // ignored event to the parent widget. A menu asked for by keyboard takes the normal path.
        e->ignore();
        return true;
    case QEvent::StyleChange: {
        // The style can bring another font, so the caption's weight and the list's minimum width
        // are derived again.
        QFont f = font();
        f.setWeight(87);
        caption_->setFont(f);
        zoomBox_->view()->setMinimumWidth(zoomBox_->view()->fontMetrics().horizontalAdvance(fitText_) + 6);
        zoomBox_->view()->updateGeometry();
        return true;
    }
    case QEvent::MouseTrackingChange:
        if (gpu_)
            gpu_->setMouseTracking(hasMouseTracking());
        return true;
    default:
        break;
    }
    return QFrame::event(e);
}

bool Navigator::eventFilter(QObject* watched, QEvent* e)
{
    // Returning false lets the GPU widget handle the event as usual.
    if (watched != gpu_ || !boundWithImage() || !isEnabled())
        return false;
    // Turns a widget position into a full image point: it subtracts the thumbnail's corner, maps
    // to the thumbnail's image and multiplies by the ratios, the reverse of the path in
    // updateFrame.
    auto imagePoint = [&](const QPoint& pos) {
        const QPoint local = pos - QPoint(thumbnail_->area().left, thumbnail_->area().top);
        const DPoint p = thumbnail_->viewportToImage(DPoint(local.x(), local.y()));
        return DPoint(p.x * kx_, p.y * ky_);
    };
    switch (e->type()) {
    case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(e);
        if (m->button() != Qt::LeftButton)
            return false;
        // Set before updateFrame runs, which picks the drag colour by it.
        dragging_ = true;
        const DPoint p = imagePoint(m->pos());
        const QPoint local = m->pos() - QPoint(thumbnail_->area().left, thumbnail_->area().top);
        // The frame's shape sits at the origin and its transform places it: hit test through both.
        if (!frame_.HitTest(DPoint(local.x(), local.y()), 0).empty()) {
            const DPoint c = bound_->imagePivot();
            // Remembers how far the centre lies from the pressed point, so the frame doesn't jump
            // to the pointer. Centre 500 and press 520 give -20; moving to 620 then puts the
            // centre at 600.
            grab_ = DPoint(c.x - p.x, c.y - p.y);
            updateFrame();
        } else {
            // A press outside the frame centres the image on that point, and the drag goes on from
            // there without a distance. The frame is hidden until updateFrame shows it again, on
            // ViewportMoved or at the latest on release.
            grab_ = DPoint(0, 0);
            frame_.SetVisible(false);
            bound_->SetImagePivot(p, true);
        }
        return true;
    }
    case QEvent::MouseMove:
        // Mouse tracking also delivers moves with no button held, so the flag decides and not the
        // event.
        if (dragging_) {
            const DPoint p = imagePoint(static_cast<QMouseEvent*>(e)->pos());
            bound_->SetImagePivot(DPoint(p.x + grab_.x, p.y + grab_.y), true);
        }
        return false;
    case QEvent::MouseButtonRelease:
        if (dragging_ && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
            // Cleared before updateFrame so that the frame returns to its normal colour.
            dragging_ = false;
            updateFrame();
            bound_->EmitDefferedUpdate(false);
            return true;
        }
        return false;
    default:
        return false;
    }
}

} // namespace Orvex::DataView
