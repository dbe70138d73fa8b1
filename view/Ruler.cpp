/*
 * Draws a ruler's scale and turns mouse and key input on the ruler into input for the image
 * window. A paint rebuilds the pixmap when the marks are dirty or the size has changed:
 * drawRulerScale takes the pixels per unit from the viewport's zoom, rulerStep picks the label
 * distance, and the pointer line goes on top each time. Unit, origin and resolution live in the
 * shared SnapContext, so a unit picked in one ruler's menu reaches both rulers. In a guide drag
 * the press engages the guide tool, then moves and a single release are forwarded while dragging_
 * is set.
 */
#include "view/Ruler.h"

#include "foundation/LengthUnits.h"
#include "gpu/viewport/FastViewport.h"
#include "gpu/widget/GPUWidget.h"
#include "gui/styles/StyleIcons.h"
#include "gui/styles/StyleRegistry.h"
#include "gui/styles/UiScale.h"
#include "view/ImageWindow.h"
#include "view/SnapContext.h"
#include "view/tools/GuideTool.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace Orvex::DataView {

void forwardPointerEvent(ImageWindow* window, QEvent::Type type, const QPoint& globalPos, Qt::MouseButton button,
                         Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    GPU::GPUWidget* gpu = window ? window->gpuWidget() : nullptr;
    if (!gpu)
        return;
    // sendEvent delivers the event before it returns and does not take ownership, so the event can
    // live on the stack. The local position can lie outside the GPU widget while the pointer is
    // still over the ruler.
    QMouseEvent e(type, gpu->mapFromGlobal(globalPos), globalPos, button, buttons, modifiers);
    QApplication::sendEvent(gpu, &e);
}

void forwardKeyEvent(ImageWindow* window, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers)
{
    GPU::GPUWidget* gpu = window ? window->gpuWidget() : nullptr;
    if (!gpu)
        return;
    // The rebuilt event holds only the key and its modifiers; its text is empty and its
    // auto-repeat flag is off.
    QKeyEvent e(type, key, modifiers);
    QApplication::sendEvent(gpu, &e);
}

RulerStep rulerStep(double t, int unit, double s)
{
    struct Entry
    {
        int step, parts, subparts;
    };
    static const Entry points[] = {{1, 1, 1},    {3, 3, 1},   {6, 2, 3},   {12, 2, 2},  {36, 3, 4},
                                   {72, 2, 3},   {144, 2, 2}, {360, 5, 2}, {720, 2, 5}, {1440, 2, 5}};
    static const Entry picas[] = {{1, 4, 3}, {3, 3, 4}, {6, 2, 3}, {12, 2, 2}, {30, 5, 2}, {60, 2, 5}, {120, 2, 5}};
    static const Entry others[] = {{1, 1, 1}, {2, 2, 1}, {5, 5, 1}, {10, 2, 5}, {20, 2, 5}, {50, 5, 2}};
    const Entry* table = others;
    int count = 6, W = 10;
    if (unit == 4) {
        table = points;
        count = 10;
        W = 360;
    } else if (unit == 5) {
        table = picas;
        count = 7;
        W = 30;
    }
    // A is the number of whole units that fit in 70 pixels at UI scale 1. With t = 0.5, s = 1 and
    // unit 0, A is 140; that is above 100, so it becomes 14 with m = 10. The largest step not
    // above 14 is 10, which gives a label every 100 units, or 50 pixels. A zero or negative t
    // gives A = 0 and falls back to step 1.
    long long A = t > 0 ? (long long)std::trunc(70.0 / (t / s)) : 0;
    long long m = 1;
    while (A > 10LL * W) {
        A /= 10;
        m *= 10;
    }
    const Entry* found = nullptr;
    for (int i = count - 1; i >= 0; --i)
        if (table[i].step <= A) {
            found = &table[i];
            break;
        }
    RulerStep r;
    r.parts = found ? found->parts : 1;
    r.subparts = found ? found->subparts : 1;
    int step = found ? found->step : 1;
    // At one unit per label the parts follow the unit: inches split into 16ths, millimetres and
    // centimetres into tenths, picas into 12ths. Pixels, points and percent keep the table's
    // values.
    if (!found || step == 1) {
        step = 1;
        if (unit == 1) {
            r.parts = 4;
            r.subparts = 4;
        } else if (unit == 2 || unit == 3) {
            r.parts = 2;
            r.subparts = 5;
        } else if (unit == 5) {
            r.parts = 4;
            r.subparts = 3;
        }
    }
    r.units = double(step) * double(m);
    return r;
}

void drawRulerScale(QPaintDevice* device, int type, const GPU::FastViewport* v, int b, int originAlong,
                    double resolutionAlong, const RulerStyle& style)
{
    const bool horizontal = type == 1;
    const ISize is = v ? v->imageSize() : ISize(0, 0);
    const bool hasImage = is.width >= 1 && is.height >= 1;
    const double z = hasImage ? v->zoomFactor() : 1.0;
    const double d = originAlong * z;
    IRect image = v ? IRect(0, 0, v->viewportWidth(), v->viewportHeight()) : IRect(0, 0, 0, 0);
    if (hasImage)
        image = v->imageRectToViewportI(IRect(0, 0, is.width, is.height));
    const double start = horizontal ? image.left : image.top;
    const double extent = horizontal ? image.width() : image.height();
    const double t = pixelsPerUnit(z, style.units, resolutionAlong, extent);
    const double s = Style::uiScale();
    const RulerStep step = rulerStep(t, style.units, s);
    const double S = step.units;
    const double P = S * t;
    const double D = P / step.parts;
    const double E = D / step.subparts;
    // Also catches NaN. A zero resolution ends here with units 1 to 5, since a zero P would keep
    // the label loop from ever advancing.
    if (!(P > 0))
        return;
    QPainter p(device);
    QFont font = p.font();
    font.setPixelSize(std::max(1, int(10 * s)));
    p.setFont(font);
    const int partLen = int(4 * s), subLen = int(3 * s);
    const int W = device->width(), H = device->height();
    const int thickness = horizontal ? H : W;
    const int along = v ? (horizontal ? v->viewportWidth() : v->viewportHeight()) : (horizontal ? W : H);
    if (Style::isModernStyle() && b == 0)
        p.fillRect(0, 0, W, H, style.background);
    const QRect span = horizontal ? QRect(b, 0, along, thickness) : QRect(0, b, thickness - 1, along);
    p.setClipRect(span);
    p.fillRect(span, style.background);
    // Starts at least one label step before the origin side of the view, so a step cut by the edge
    // still gets its ticks. With start + d = 100, t = 1 and S = 50, O is -150 and q is -49; the
    // next labels are 100 at q = 1 and 50 at q = 51.
    double O = -(std::trunc((start + d) / t / S) + 1) * S;
    double q = start + d + O * t + 1;
    p.setPen(QPen(style.marks, 1));
    const int baseline = int(int(10 * s) - 2 * s);
    while (q < along) {
        const int x = int(b + q);
        const double xc = x + 0.5;  // the centre of pixel x
        // The sign is dropped, so labels count up on both sides of the origin.
        const QString label = QString::number(std::fabs(O), 'f', 0);
        if (horizontal) {
            p.drawLine(QPointF(xc, 0), QPointF(xc, thickness));
            p.drawText(QPointF(int(x + 2.5), baseline), label);
        } else {
            p.drawLine(QPointF(0, xc), QPointF(thickness, xc));
            const int w = p.fontMetrics().horizontalAdvance(label);
            p.save();
            // Rotated text runs upwards, so it starts its own width below the mark and ends just
            // under the line.
            p.translate(int(10 * s) - 2 * s, x + w + 2.5);
            p.rotate(270);
            p.drawText(QPointF(0, 0), label);
            p.restore();
        }
        for (int j = 0; j < step.parts; ++j) {
            const double u = x + j * D;
            auto tick = [&](double at, int len) {
                const double r = std::round(at) + 0.5;
                if (horizontal)
                    p.drawLine(QPointF(r, thickness - len), QPointF(r, thickness));
                else
                    p.drawLine(QPointF(thickness - len, r), QPointF(thickness, r));
            };
            if (j > 0)
                tick(u, partLen);
            // Subdivision ticks are left out when they would stand 3.5 pixels apart or closer.
            if (E > 3.5)
                for (int k = 1; k < step.subparts; ++k)
                    tick(u + k * E, subLen);
        }
        q += P;
        O += S;
    }
    if (b == 0) {
        // The clip of a vertical ruler ends one pixel short of its width, so the edge line in the
        // last column needs clipping off.
        p.setClipping(false);
        p.setPen(style.marks);
        QColor faint = style.marks;
        faint.setAlpha(85);
        if (horizontal) {
            p.drawLine(0, H - 1, W - 1, H - 1);
            p.setPen(faint);
            p.drawLine(0, 0, 0, H - 1);
        } else {
            p.drawLine(W - 1, 0, W - 1, H - 1);
            p.setPen(faint);
            p.drawLine(0, 0, W - 1, 0);
        }
    }
}

Ruler::Ruler(ImageWindow* window, SnapContext* context, int type)
    : QWidget(window), type_(type), context_(context), window_(window)
{
    setAutoFillBackground(false);
    for (int i = 0; i < 7; ++i) {
        units_[i] = new QAction(this);
        units_[i]->setCheckable(true);
        // The index is the unit number; OnActionUnits_triggered reads it back from the action that
        // sent the signal.
        units_[i]->setData(i);
        connect(units_[i], &QAction::triggered, this, &Ruler::OnActionUnits_triggered);
    }
    retranslate();
    Rescale();
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &Ruler::showContextMenu);
    // The signal is looked up by name at run time, so an application object without it simply gets
    // no connection.
    if (qApp && qApp->metaObject()->indexOfSignal("styleScaleChanged(double)") >= 0)
        connect(qApp, SIGNAL(styleScaleChanged(double)), this, SLOT(Rescale()));
    hide();
}

Ruler::~Ruler() = default;

// Truncates: a UI scale of 1.5 gives 19 pixels, not 19.5. SnapContext uses this value to place
// both rulers and the corner.
int Ruler::thickness() const { return int(Style::uiScale() * 13); }

void Ruler::invalidateMarks()
{
    dirty_ = true;
    update();
}

void Ruler::setPointerPosition(const QPoint& globalPos)
{
    // Only a repaint is asked for. The cached scale stays valid, which keeps pointer tracking
    // cheap.
    pointer_ = globalPos;
    update();
}

void Ruler::retranslate()
{
    for (int i = 0; i < 7; ++i)
        units_[i]->setText(unitName(i));
}

void Ruler::Rescale()
{
    horizontalDrag_ = Style::loadCursor("split_hor_cursor.svg");
    verticalDrag_ = Style::loadCursor("split_ver_cursor.svg");
}

void Ruler::showContextMenu(const QPoint& pos)
{
    QMenu menu(this);
    const int current = context_ ? context_->rulerStyle().units : 0;
    for (int i = 0; i < 7; ++i) {
        // Clicking toggles a checkable action by itself, so the check marks are set again from the
        // style each time the menu opens.
        units_[i]->setChecked(i == current);
        menu.addAction(units_[i]);
    }
    menu.exec(mapToGlobal(pos));
}

void Ruler::OnActionUnits_triggered()
{
    // sender() is null when this is called directly instead of through an action's signal, and
    // then nothing happens.
    auto* action = qobject_cast<QAction*>(sender());
    if (!action || !context_)
        return;
    const int u = action->data().toInt();
    RulerStyle style = context_->rulerStyle();
    if (u == style.units)
        return;
    style.units = u;
    context_->setRulerStyle(style);
    if (window_)
        emit window_->InternalAssistantChanged();
}

void Ruler::mousePressEvent(QMouseEvent* e)
{
    if (!window_ || !context_ || e->button() != Qt::LeftButton)
        return;
    GuideTool* tool = context_->rulerGuideTool();
    GPU::FastViewport* main = window_->mainViewport();
    if (!tool || !main || !main->isShown())
        return;
    dragging_ = true;
    setCursor(type_ == 2 ? horizontalDrag_ : verticalDrag_);
    // Set before the tool is engaged and gets the press, so the tool can already read which ruler
    // the drag began on: 1 for the left ruler, 0 for the top one.
    context_->rulerDragVertical = type_ == 2 ? 1 : 0;
    if (window_->isSecondaryEngaged())
        window_->setSecondaryTool(nullptr);
    // The tool must be in place before the press is forwarded, or the press would go to whatever
    // handled input before.
    window_->setSecondaryTool(tool);
    forwardPointerEvent(window_, QEvent::MouseButtonPress, e->globalPos(), e->button(), e->buttons(), e->modifiers());
}

void Ruler::mouseMoveEvent(QMouseEvent* e)
{
    if (window_ && dragging_)
        forwardPointerEvent(window_, QEvent::MouseMove, e->globalPos(), e->button(), e->buttons(), e->modifiers());
}

void Ruler::mouseReleaseEvent(QMouseEvent* e)
{
    if (!window_ || e->button() != Qt::LeftButton || !dragging_)
        return;
    // Cleared before forwarding, so a leave event that arrives while the release is being handled
    // cannot send a second one.
    dragging_ = false;
    setCursor(Qt::ArrowCursor);
    forwardPointerEvent(window_, QEvent::MouseButtonRelease, e->globalPos(), e->button(), e->buttons(), e->modifiers());
}

void Ruler::leaveEvent(QEvent*)
{
    // A leave during an open drag ends it with a made-up left release at the cursor's current
    // position. The real release that may follow is then ignored.
    if (!window_ || !dragging_)
        return;
    dragging_ = false;
    setCursor(Qt::ArrowCursor);
    forwardPointerEvent(window_, QEvent::MouseButtonRelease, QCursor::pos(), Qt::LeftButton, queryMouseButtons(),
                        queryKeyboardModifiers());
}

void Ruler::keyPressEvent(QKeyEvent* e)
{
    if (window_)
        forwardKeyEvent(window_, QEvent::KeyPress, e->key(), e->modifiers());
}

void Ruler::keyReleaseEvent(QKeyEvent* e)
{
    if (window_)
        forwardKeyEvent(window_, QEvent::KeyRelease, e->key(), e->modifiers());
}

void Ruler::paintEvent(QPaintEvent*)
{
    if (!window_ || !context_)
        return;
    // A zoom, scroll or origin change is not noticed here; whoever makes it has to call
    // invalidateMarks, or the old scale stays on screen.
    if (dirty_ || cache_.size() != size()) {
        cache_ = QPixmap(size());
        cache_.fill(context_->rulerStyle().background);
        const bool horizontal = type_ == 1;
        drawRulerScale(&cache_, type_, window_->shownViewport(), 0,
                       horizontal ? context_->origin().x : context_->origin().y,
                       horizontal ? context_->resolution().x : context_->resolution().y, context_->rulerStyle());
        dirty_ = false;
    }
    QPainter p(this);
    p.drawPixmap(0, 0, cache_);
    p.setPen(QPen(context_->rulerStyle().pointerMark, 1));
    const QPoint m = mapFromGlobal(pointer_);
    // A global coordinate of 0 along the ruler means no mark, which is also the state before the
    // first setPointerPosition.
    if (type_ == 1 && pointer_.x() != 0)
        p.drawLine(m.x(), 0, m.x(), height() - 1);
    else if (type_ == 2 && pointer_.y() != 0)
        p.drawLine(0, m.y(), width() - 1, m.y());
}

} // namespace Orvex::DataView
