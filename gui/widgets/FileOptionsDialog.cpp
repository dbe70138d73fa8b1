/*
 * Paints a frameless dialog with its own title bar and rounded body, and handles moving and
 * resizing itself. Where translucent windows are shown, a shadow widget is put in as the dialog's
 * parent, and the move, resize, show and hide events keep it around the dialog. Hover and press
 * events go through hitTest(), which records the border zone in resizeZone_; resizing_ then
 * decides whether mouse moves resize or shift the window. The constructor's flags decide which
 * buttons exist, so their pointers are tested before use.
 */
#include "gui/widgets/FileOptionsDialog.h"

#include "gui/styles/ExtendedPalette.h"
#include "gui/styles/StyleIcons.h"
#include "gui/styles/StyleRegistry.h"
#include "gui/styles/UiScale.h"
#include "gui/styles/WindowTranslucency.h"
#include "gui/widgets/ShadowDialogWidget.h"

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QHoverEvent>
#include <QLayout>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolButton>

#include <algorithm>

namespace Orvex::GUI {

namespace {
// Rounds halves away from zero on both sides: 2.5 gives 3 and -2.5 gives -3.
int roundHalfAway(double v) { return v >= 0 ? int(v + 0.5) : int(v - 0.5); }

QToolButton* titleButton(QWidget* parent, const char* icon)
{
    auto* b = new QToolButton(parent);
    b->setFocusPolicy(Qt::NoFocus);
    Style::setShapeAndIcon(b, icon, "None", QSize(16, 16));
    return b;
}

// Without a compositor a translucent shadow window shows as a black frame: none then.
QWidget* makeShadow(QWidget* parent)
{
    // The dialog's parent is therefore either a new shadow or the caller's own widget; shadow()
    // tells the two apart by a cast.
    return Style::translucentWindowsShown() ? new ShadowDialogWidget(parent) : parent;
}
} // namespace

FileOptionsDialog::FileOptionsDialog(QWidget* parent, int flags, Qt::WindowFlags extra)
    : QDialog(makeShadow(parent), extra | Qt::Dialog | Qt::FramelessWindowHint), flags_(flags)
{
    // The shadow holds a plain pointer back to the dialog, which the destructor clears again.
    if (ShadowDialogWidget* s = shadow())
        s->dialog = this;
    if (parent) {
        parent->setAutoFillBackground(false);
        parent->update();
    }
    // Makes Qt send hover events, from which event() sets the resize cursor before any button is
    // pressed.
    setAttribute(Qt::WA_Hover);
    setAttribute(Qt::WA_TranslucentBackground, Style::translucentWindowsShown());
    // This margin moves contentsRect() to start at (1, 1), and hitTest() measures its zones from
    // there.
    setContentsMargins(1, 1, 1, 1);
    if (flags_ & CloseButton) {
        closeButton_ = titleButton(this, "skin/top-icon-closew");
        connect(closeButton_, &QToolButton::clicked, this, &FileOptionsDialog::closeWindow);
    }
    if (flags_ & MenuButton) {
        menuButton_ = titleButton(this, "skin/menuFO");
        menuButton_->setAutoRaise(true);
        menuButton_->setVisible(true);
        connect(menuButton_, &QToolButton::clicked, this, &FileOptionsDialog::buttonMenuClick);
    }
    if (flags_ & MaximizeButton) {
        maximizeButton_ = titleButton(this, "skin/top-icon-maxw");
        connect(maximizeButton_, &QToolButton::clicked, this, &FileOptionsDialog::maximizeWindow);
    }
    if (flags_ & AppIcon) {
        // Sizes are tried in ascending order and the first missing file ends the search, so a gap
        // in the set hides the larger icons.
        for (int size : {16, 24, 32, 48, 64, 96, 128, 256}) {
            QString name = QStringLiteral(":/appicon/Resources/") + QStringLiteral("Pentimore")
                           + QStringLiteral("_%1x%1.png").arg(size);
            name.remove(QLatin1Char(' '));
            if (!QFile::exists(name))
                break;
            icon_.addFile(name, QSize(size, size), QIcon::Normal, QIcon::Off);
        }
    }
}

FileOptionsDialog::~FileOptionsDialog()
{
    if (auto* shadow = qobject_cast<ShadowDialogWidget*>(parentWidget())) {
        shadow->dialog = nullptr;
        // The dialog is moved to the shadow's own parent first. Otherwise it would still be a
        // child of the shadow that is about to be detached and deleted.
        setParent(shadow->parentWidget(), windowFlags());
        shadow->setParent(nullptr);
        shadow->deleteLater();
    }
}

ShadowDialogWidget* FileOptionsDialog::shadow() const { return qobject_cast<ShadowDialogWidget*>(parentWidget()); }

void FileOptionsDialog::addTitleMargin(QLayout* layout, int flags)
{
    if (!layout || !(flags & 0x7C))
        return;
    QMargins m = layout->contentsMargins();
    // Added to the margin already there, so a second call on the same layout makes it 54.
    m.setTop(m.top() + 27);
    layout->setContentsMargins(m);
}

void FileOptionsDialog::setMenu(QMenu* menu)
{
    // Without a menu button this does nothing. The button does not take ownership of the menu.
    if (menuButton_)
        menuButton_->setMenu(menu);
}

int FileOptionsDialog::titleBarHeight() const { return int(27 * Style::uiScale()); }

QRect FileOptionsDialog::iconRect() const
{
    const double s = Style::uiScale();
    if (flags_ & AppIcon) {
        // At scale 1 the icon is 21 pixels wide at x = 8, and y = (27 - 21) / 2 = 3 centres it in
        // the title bar.
        const int S = int(21 * s);
        return QRect(int(8 * s), (titleBarHeight() - S) / 2, S, S);
    }
    // Without an icon the rectangle is just a spacer, 8 pixels wide at scale 1. paintEvent()
    // starts the title 4 pixels after its right edge: at x = 11 here, at x = 32 with an icon.
    return QRect(QPoint(0, 0), QPoint(int(8 * s) - 1, 0));
}

void FileOptionsDialog::paintEvent(QPaintEvent* event)
{
    const double s = Style::uiScale();
    const int W = width(), H = height();
    QPainter painter(this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::NoBrush);
    const int R = roundHalfAway(8 * s);
    QColor body = Style::extendedColor(Style::ExtendedRole::WindowBase);
    QColor title = body;
    if (Style::isShadowStyle()) {
        title = Style::extendedColor(Style::ExtendedRole::TabBackgroundColor);
        body = Style::extendedColor(Style::ExtendedRole::TabRealBackgroundColor);
    }
    // The title bar's share of the height. Two stops just beside it make a sharp colour edge
    // instead of a blend: at height 270 the share is 0.1, with stops at 0.099 and 0.101.
    const double t = H > 0 ? double(titleBarHeight()) / H : 0.0;
    QLinearGradient gradient(0, 0, 0, H);
    gradient.setColorAt(std::clamp(t - 0.001, 0.0, 1.0), title);
    gradient.setColorAt(0.0, title);
    gradient.setColorAt(std::clamp(t + 0.001, 0.0, 1.0), body);
    gradient.setColorAt(1.0, body);
    {
        const bool aa = painter.testRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(Style::extendedColor(Style::ExtendedRole::FloatingDockFrameColor), 1));
        painter.setBrush(gradient);
        // The half-pixel inset puts the one-pixel frame on pixel centres, so its straight sides
        // stay crisp.
        painter.drawRoundedRect(QRectF(0.5, 0.5, W - 1, H - 1), R, R, Qt::AbsoluteSize);
        painter.setRenderHint(QPainter::Antialiasing, aa);
    }
    const QRect ir = iconRect();
    if (flags_ & AppIcon)
        icon_.paint(&painter, ir, Qt::AlignCenter, QIcon::Normal, QIcon::Off);
    if (flags_ & Title) {
        QFont font = QApplication::font();
        font.setWeight(75);
        painter.setFont(font);
        painter.setPen(Style::extendedColor(Style::ExtendedRole::WindowTitle));
        const QFontMetrics fm(font);
        // At scale 1, a width of 300 with an icon leaves 300 - 42 - 8 = 250 pixels for the text
        // before it is cut with an ellipsis.
        const QString text = fm.elidedText(windowTitle(), Qt::ElideRight, int(W - 2 * ir.width() - int(8 * s)));
        const int baseline = (titleBarHeight() - fm.height()) / 2 + 1 + fm.ascent();
        painter.drawText(QPoint(int(4 * s) + ir.right(), baseline), text);
        font.setWeight(50);
        painter.setFont(font);
    }
    if (flags_ & 0x5C) {
        painter.setPen(Style::extendedColor(Style::ExtendedRole::TabBorder));
        painter.drawLine(0, titleBarHeight() - 1, W - 1, titleBarHeight() - 1);
    }
    event->accept();
}

void FileOptionsDialog::placeShadow(const QPoint& pos, const QSize& size)
{
    ShadowDialogWidget* s = shadow();
    if (!s)
        return;
    // The shadow's contents margins say how far it reaches beyond the dialog. The corners of a
    // QRect are inclusive, hence the -1: x = 100, width 200 and margins of 10 give 90 to 309,
    // which is 220 pixels.
    const QMargins m = s->contentsMargins();
    s->setGeometry(QRect(QPoint(pos.x() - m.left(), pos.y() - m.top()),
                         QPoint(pos.x() + size.width() - 1 + m.right(), pos.y() + size.height() - 1 + m.bottom())));
}

void FileOptionsDialog::moveEvent(QMoveEvent* event)
{
    placeShadow(event->pos(), size());
    QDialog::moveEvent(event);
}

void FileOptionsDialog::placeButtons()
{
    const double s = Style::uiScale();
    const int side = int(16 * s), y = int(6 * s), W = width();
    // Buttons fill slots of 24 scaled pixels from the right edge, and an absent button leaves no
    // gap. At scale 1 and width 400 with all three present, close stands at 376, maximize at 352
    // and menu at 328.
    if (closeButton_)
        closeButton_->setGeometry(W - int(24 * s), y, side, side);
    if (maximizeButton_)
        maximizeButton_->setGeometry(W - int((closeButton_ ? 48 : 24) * s), y, side, side);
    if (menuButton_) {
        const int k = 24 * (1 + (closeButton_ ? 1 : 0) + (maximizeButton_ ? 1 : 0));
        menuButton_->setGeometry(W - int(k * s), y, side, side);
    }
}

void FileOptionsDialog::resizeEvent(QResizeEvent* event)
{
    placeShadow(pos(), event->size());
    QDialog::resizeEvent(event);
    placeButtons();
}

void FileOptionsDialog::hideEvent(QHideEvent* event)
{
    // The shadow is the dialog's parent, so hiding the dialog would not hide it.
    if (ShadowDialogWidget* s = shadow())
        s->hide();
    QDialog::hideEvent(event);
}

// Picks a window to centre on, moves the dialog there, then shows the shadow around it. This runs
// at each show, so a place the user dragged the dialog to is not kept after hiding.
void FileOptionsDialog::showEvent(QShowEvent* event)
{
    ShadowDialogWidget* own = shadow();
    QWidget* candidate = nullptr;
    int maxW = 0, maxH = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // The own shadow counts as shown: it shows with the dialog, once the dialog is placed.
        if (!w->isVisible() && w != own)
            continue;
        // The two maxima are tracked apart, and the last window to exceed either one wins: after
        // one of 800 x 600, one of 300 x 700 takes over.
        if (w->width() > maxW || w->height() > maxH)
            candidate = w;
        maxW = std::max(maxW, w->width());
        maxH = std::max(maxH, w->height());
    }
    const int W = width(), H = height();
    QPoint at;
    // With no other window to centre on, the dialog goes to the middle of the primary screen's
    // available area; on 1920 pixels a width of 400 leaves 760 on the left.
    if (!candidate || candidate == this || candidate->objectName() == QLatin1String("JustShadow")) {
        const QRect A = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry() : QRect();
        at = QPoint(A.left() + (A.width() - W) / 2, A.top() + (A.height() - H) / 2);
    } else {
        const QPoint g = candidate->mapToGlobal(QPoint(0, 0));
        // The offset is negative when the dialog is the larger one: 301 against 400 gives -49.5,
        // rounded to -50.
        at = QPoint(g.x() + roundHalfAway((candidate->width() - W) * 0.5),
                    g.y() + roundHalfAway((candidate->height() - H) * 0.5));
    }
    move(at);
    // The shadow shows where the dialog now stands, never first at its old place.
    if (own) {
        placeShadow(at, size());
        own->show();
    }
    QDialog::showEvent(event);
}

// Returns the border zone under a point in dialog coordinates, or 0 for none, and also sets the
// cursor and resizeZone_, which resizeTo() reads. Zones 1 to 4 are the left, top, right and bottom
// edges; 5 to 8 are the top left, top right, bottom left and bottom right corners.
int FileOptionsDialog::hitTest(const QPoint& p)
{
    const QRect r = contentsRect();
    const int x = r.x(), y = r.y(), w = r.width(), h = r.height();
    const int B = roundHalfAway(8 * Style::uiScale());
    auto fail = [&] {
        setCursor(Qt::ArrowCursor);
        resizeZone_ = 0;
        return 0;
    };
    if (!r.contains(p) || !(flags_ & Resizable))
        return fail();
    auto in = [&](int x0, int x1, int y0, int y1) { return p.x() >= x0 && p.x() <= x1 && p.y() >= y0 && p.y() <= y1; };
    // Some upper bounds run past the dialog, but the contains() test above has already cut those
    // points off. Zones can share pixels, and the first entry wins: with scale 1 and a 400 x 300
    // dialog, the point (395, 290) fits zones 3 and 8 and counts as 3.
    const struct { int zone; bool hit; Qt::CursorShape cursor; } zones[] = {
        {1, in(x, x + 9, y + B, y + h - B - 1), Qt::SizeHorCursor},
        {2, in(x + B, x + w - B - 1, y, y + 9), Qt::SizeVerCursor},
        {3, in(w - 10, 2 * w - 11, y + B, y + h - B - 1), Qt::SizeHorCursor},
        {4, in(x + B, x + w - B - 1, h - 10, 2 * h - 11), Qt::SizeVerCursor},
        {5, in(x, 2 * x + B - 1, y, 2 * y + B - 1), Qt::SizeFDiagCursor},
        {6, in(w - B, 2 * w - B - 1, y, 2 * y + B - 1), Qt::SizeBDiagCursor},
        {7, in(x, 2 * x + B - 1, h - B, 2 * h - B - 1), Qt::SizeBDiagCursor},
        {8, in(w - B, 2 * w - B - 1, h - B, 2 * h - B - 1), Qt::SizeFDiagCursor},
    };
    for (const auto& z : zones) {
        if (z.hit) {
            setCursor(z.cursor);
            resizeZone_ = z.zone;
            return z.zone;
        }
    }
    return fail();
}

bool FileOptionsDialog::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::HoverMove:
        // A resize keeps the zone it began with. Testing again here could change or clear it as
        // the pointer crosses other parts of the dialog.
        if (resizing_)
            return true;
        return hitTest(static_cast<QHoverEvent*>(e)->posF().toPoint()) != 0;
    default:
        return QDialog::event(e);
    }
}

void FileOptionsDialog::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Tested again at the press, so the zone belongs to this very point and not to an earlier
    // hover.
    if (hitTest(event->localPos().toPoint()) != 0) {
        resizing_ = true;
        lastGlobalPos_ = event->globalPos();
    } else if (!resizing_ && (flags_ & Movable)) {
        // Kept in dialog coordinates. mouseMoveEvent() shifts the window so that this point stays
        // under the pointer: pressed at x = 50 and now at 57, the window moves 7 to the right.
        pressPos_ = event->pos();
        setCursor(Qt::ArrowCursor);
    }
}

void FileOptionsDialog::mouseMoveEvent(QMouseEvent* event)
{
    if (resizing_ && (flags_ & Resizable))
        resizeTo(event->globalPos());
    else if (flags_ & Movable)
        setGeometry(QRect(QPoint(x() + event->pos().x() - pressPos_.x(), y() + event->pos().y() - pressPos_.y()), size()));
}

void FileOptionsDialog::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    resizing_ = false;
    setCursor(Qt::ArrowCursor);
}

// Works in steps: each call applies the pointer's travel since lastGlobalPos_ to the current
// geometry, then stores the new position for the next call.
void FileOptionsDialog::resizeTo(QPoint g)
{
    const int zone = resizeZone_;
    if (zone == 0)
        return;
    const int dx = g.x() - lastGlobalPos_.x(), dy = g.y() - lastGlobalPos_.y();
    const int W = width(), H = height();
    int nx = x(), ny = y(), nw = W, nh = H, cx = 0, cy = 0;
    auto bound = [](int v, int mn, int mx) { return std::min(std::max(v, mn), mx); };
    if (zone == 1 || zone == 5 || zone == 7) {
        nw = bound(W - dx, minimumWidth(), maximumWidth());
        // The left edge moves while the right one stays: width 400 and dx = -20 give width 420 and
        // an x smaller by 20.
        nx += W - nw;
        // How far the pointer went beyond the size limits. With minimum 300, width 310 and dx =
        // 30, 280 is asked for and 300 kept, so cx is -20 and the pointer goes back 20.
        cx = (W - dx) - nw;
    } else if (zone == 3 || zone == 6 || zone == 8) {
        nw = bound(W + dx, minimumWidth(), maximumWidth());
        cx = nw - (W + dx);
    }
    if (zone == 2 || zone == 5 || zone == 6) {
        nh = bound(H - dy, minimumHeight(), maximumHeight());
        ny += H - nh;
        cy = (H - dy) - nh;
    } else if (zone == 4 || zone == 7 || zone == 8) {
        nh = bound(H + dy, minimumHeight(), maximumHeight());
        cy = nh - (H + dy);
    }
    // Putting the pointer back keeps it on the edge. The corrected point is also what gets stored,
    // so the next step does not count the excess again.
    if (cx != 0 || cy != 0) {
        g += QPoint(cx, cy);
        QCursor::setPos(g);
    }
    setGeometry(nx, ny, nw, nh);
    lastGlobalPos_ = g;
}

void FileOptionsDialog::maximizeWindow()
{
    if (!maximized_) {
        // Saved before the geometry changes, for the next click to restore. Maximizing is done by
        // geometry alone, so maximized_ holds the state, not Qt's own window state.
        normalSize_ = size();
        normalPos_ = pos();
        maximized_ = true;
        const QRect A = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry() : QRect();
        setGeometry(QRect(QPoint(A.left() + 3, A.top() + 3), QPoint(A.right() + 20, A.bottom() + 20)));
        if (maximizeButton_)
            Style::setShapeAndIcon(maximizeButton_, "skin/top-icon-restoresize", "None", QSize(16, 16));
        return;
    }
    maximized_ = false;
    // A default QSize is invalid, so geometry that was never saved is not applied.
    if (normalSize_.isValid()) {
        setGeometry(QRect(normalPos_, normalSize_));
        if (maximizeButton_)
            Style::setShapeAndIcon(maximizeButton_, "skin/top-icon-maxw", "None", QSize(16, 16));
    }
}

void FileOptionsDialog::closeWindow() { close(); }

void FileOptionsDialog::buttonMenuClick()
{
    if (!menuButton_ || !menuButton_->menu())
        return;
    QMenu* menu = menuButton_->menu();
    menu->setGeometry(QRect(menuButton_->mapToGlobal(QPoint(0, menuButton_->height())), menu->sizeHint()));
    // popup() returns at once, with the menu opening at the button's lower left corner.
    menu->popup(menuButton_->mapToGlobal(QPoint(0, menuButton_->height())));
}

} // namespace Orvex::GUI
