/*
 * Keeps one record for each framed main window or dialog and computes the caption band's geometry,
 * hit codes and picture from it. findFrameWindow makes a record when asked to create one; the
 * native filter only looks up existing records, and a lookup that finds one rereads its rectangle
 * and style bits through windowInfoOf. frameMargins turns the style bits into margins, part turns
 * margins and the shared caption metrics into rectangles, and hit testing, button states and
 * painting build on those. updateCaptionMetrics has to run before the geometry is used, because
 * the button offsets start at zero.
 */
#include "gui/styles/FramelessWindows.h"

#include "gui/styles/ExtendedPalette.h"
#include "gui/styles/StyleFolders.h"
#include "gui/styles/StyleIcons.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFontDatabase>
#include <QMainWindow>
#include <QPainter>
#include <QPixmapCache>

#include <algorithm>
#include <memory>
#include <vector>

namespace Orvex::Style {

using namespace Win;

namespace {

sCaptionMetrics g_metrics;
// Records are held by pointer, so one returned by findFrameWindow keeps its address when the
// vector grows. It dies when the record is erased, so callers should look it up again rather than
// store it.
std::vector<std::unique_ptr<WindowFrameInfo>> g_frameWindows;
std::unique_ptr<windowsEventFilter> g_filter;

// WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME together. Testing for any overlap would also
// accept a window that has only a border, hence the comparison with the full mask.
bool hasCaptionStyle(quint32 style) { return (style & WS_CAPTION) == WS_CAPTION; }

// A Windows RECT: right and bottom exclusive.
struct sRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool contains(const QPoint& p) const { return p.x() >= left && p.x() < right && p.y() >= top && p.y() < bottom; }
    // The corners of a QRect are inclusive, so the exclusive right and bottom lose one: left 8 and
    // right 792 become the columns 8 to 791.
    QRect toQRect() const { return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)); }
};

// The visible frame in window coordinates, including its one-pixel border. With margins of 7 and
// no top margin, an 800 by 600 window gives 7, 0, 793, 593.
sRect frameRect(const WindowFrameInfo& r)
{
    return {r.marginLeft, r.marginTop, r.info.window.width() - r.marginRight,
            r.info.window.height() - r.marginBottom};
}

// All parts lie one pixel inside the frame, except HTBORDER, which is the frame itself. It does
// not check whether the window has the button asked for; hitTest and renderCaption test that
// first.
sRect part(const WindowFrameInfo& r, int code)
{
    const sRect frame = frameRect(r);
    sRect caption{frame.left + 1, frame.top + 1, frame.right - 1, r.marginTop + r.captionHeight + 1};
    // A cell is a full button wide but only a glyph high, centred in the caption. With a caption
    // height of 30 and a glyph of 17 its top is 1 + 13 / 2 = 7.
    const auto cell = [&](int left) {
        const int top = caption.top + (r.captionHeight - g_metrics.glyphSize) / 2;
        return sRect{left, top, left + g_metrics.buttonWidth, top + g_metrics.glyphSize};
    };
    switch (code) {
    case HTBORDER:
        return frame;
    case HTCAPTION:
        return caption;
    case HTCLIENT: {
        sRect client{frame.left + 1, frame.top + 1, frame.right - 1, frame.bottom - 1};
        // With a caption the client area starts right below the band; otherwise it starts just
        // under the border. WM_NCCALCSIZE applies the same insets, and the two have to stay in
        // step.
        if (hasCaptionStyle(r.info.style))
            client.top = r.marginTop + r.captionHeight + 1;
        return client;
    }
    case HTSYSMENU:
        return cell(caption.left + g_metrics.iconMargin);
    case HTMINBUTTON:
        return cell(caption.right - g_metrics.minimizeOffset);
    case HTMAXBUTTON:
        return cell(caption.right - g_metrics.maximizeOffset);
    case HTCLOSE:
        return cell(caption.right - g_metrics.closeOffset);
    default:
        return {};
    }
}

bool isFramedWidget(const QWidget* w)
{
    if (!w)
        return false;
    // Dialogs are decided here alone: one is refused only if it is frameless and has no title
    // hint. Other widgets must be main windows, the last class being matched by name through the
    // meta-object.
    if (auto* dialog = qobject_cast<const QDialog*>(w)) {
        const Qt::WindowFlags f = dialog->windowFlags();
        return !((f & Qt::FramelessWindowHint) && !(f & Qt::WindowTitleHint));
    }
    return qobject_cast<const QMainWindow*>(w) || w->inherits("Orvex::GUI::OrvexMainWindow");
}

QPixmap buttonImage(const char* name, int glyph)
{
    const QString path = stylePath(QString::fromLatin1(name));
    QPixmap pm;
    // The cache key is the unresolved style path. A failed load is not cached, so the next paint
    // tries the file again.
    if (QPixmapCache::find(path, &pm))
        return pm;
    const QString file = resolveStyleFile(path);
    if (QFile::exists(file) && loadStylePixmap(pm, file, QSize(glyph, glyph)))
        QPixmapCache::insert(path, pm);
    return pm;
}

// The row is chosen by button and the column by state. A hovered maximize button of an active,
// maximized window takes row 2, column 1, the hovered restore picture. An inactive window uses the
// last column whatever the state, and a code other than minimize or maximize gets the close row.
const char* buttonImageName(int code, int state, bool active, bool maximized)
{
    static const char* const names[4][4] = {
        {"skin/top-icon-minw-normal.svg", "skin/top-icon-minw-normal-hovered.svg",
         "skin/top-icon-minw-normal-clicked.svg", "skin/top-icon-minw-normal-disabled.svg"},
        {"skin/top-icon-maxw-normal.svg", "skin/top-icon-maxw-normal-hovered.svg",
         "skin/top-icon-maxw-normal-clicked.svg", "skin/top-icon-maxw-normal-disabled.svg"},
        {"skin/top-icon-restoresize-normal.svg", "skin/top-icon-restoresize-normal-hovered.svg",
         "skin/top-icon-restoresize-normal-clicked.svg", "skin/top-icon-restoresize-normal-disabled.svg"},
        {"skin/top-icon-closew-normal.svg", "skin/top-icon-closew-normal-hovered.svg",
         "skin/top-icon-closew-normal-clicked.svg", "skin/top-icon-closew-normal-disabled.svg"},
    };
    const int row = code == HTMINBUTTON ? 0 : code == HTMAXBUTTON ? (maximized ? 2 : 1) : 3;
    return names[row][active ? qBound(0, state, 2) : 3];
}

} // namespace

// Fills a local value and copies it at the end, so a failed call leaves the caller's info
// untouched and a successful one replaces every field.
bool windowInfoOf(const QWidget* widget, sWindowInfo* info)
{
    if (!widget || !info)
        return false;
    sWindowInfo wi;
    // frameGeometry of a top-level window is already in screen coordinates; an embedded widget has
    // to be mapped there.
    wi.window = widget->isWindow() ? widget->frameGeometry() : QRect(widget->mapToGlobal(QPoint()), widget->size());
    const Qt::WindowFlags f = widget->windowFlags();
    if (!widget->isWindow()) {
        wi.style |= WS_CHILD;
    } else if (f & Qt::FramelessWindowHint) {
        wi.style |= WS_POPUP;
    } else {
        // Without CustomizeWindowHint the title and system menu are taken as present, and the
        // minimize and maximize boxes only for the plain Qt::Window type, so an ordinary dialog
        // gets neither box. With the hint, each bit needs its own flag.
        const bool custom = f & Qt::CustomizeWindowHint;
        const bool plainWindow = (f & Qt::WindowType_Mask) == Qt::Window;
        wi.style |= WS_BORDER;
        if (!custom || (f & Qt::WindowTitleHint))
            wi.style |= WS_CAPTION;
        if (!custom || (f & Qt::WindowSystemMenuHint))
            wi.style |= WS_SYSMENU;
        if (custom ? bool(f & Qt::WindowMinimizeButtonHint) : plainWindow)
            wi.style |= WS_MINIMIZEBOX;
        if (custom ? bool(f & Qt::WindowMaximizeButtonHint) : plainWindow)
            wi.style |= WS_MAXIMIZEBOX;
        // Equal minimum and maximum sizes also count as fixed. Without WS_THICKFRAME, hitTest
        // reports HTBORDER in place of the resize codes.
        const bool fixed = (f & Qt::MSWindowsFixedSizeDialogHint) || widget->minimumSize() == widget->maximumSize();
        if (!fixed)
            wi.style |= WS_THICKFRAME;
    }
    if (widget->isMaximized())
        wi.style |= WS_MAXIMIZE;
    if (widget->isMinimized())
        wi.style |= WS_MINIMIZE;
    if (widget->isVisible())
        wi.style |= WS_VISIBLE;
    wi.windowStatus = widget->isActiveWindow() ? quint32(WS_ACTIVECAPTION) : 0u;
    *info = wi;
    return true;
}

// The thick frame is tested first because a resizable window with a title carries all three bits.
// Such a window gets 4 + 4 = 8 on each side and 8 + 23 = 31 at the top; a fixed one with a title
// gets 3 and 26.
sFrameMargins frameMargins(const sWindowInfo& info)
{
    // what AdjustWindowRectEx gives for an empty client rectangle without a menu
    int fw = 0, fh = 0;
    if (info.style & WS_THICKFRAME) {
        fw = SM_CXFRAME + SM_CXPADDEDBORDER;
        fh = SM_CYFRAME + SM_CXPADDEDBORDER;
    } else if (info.style & WS_DLGFRAME) {
        fw = SM_CXDLGFRAME;
        fh = SM_CYDLGFRAME;
    } else if (info.style & WS_BORDER) {
        fw = fh = 1;
    }
    const int caption = hasCaptionStyle(info.style) ? SM_CYCAPTION : 0;
    const int left = -fw, top = -(fh + caption), right = fw, bottom = fh;
    Q_UNUSED(left);
    sFrameMargins m;
    // Each value is one less than the real inset, because part and WM_NCCALCSIZE add the border
    // pixel back. A resizable window with a title stores a caption height of 30 and side and
    // bottom margins of 7.
    m.captionHeight = -top - 1;
    m.marginTop = 0;
    m.marginBottom = bottom - 1;
    m.marginLeft = m.marginRight = right - 1;
    return m;
}

const sCaptionMetrics& captionMetrics() { return g_metrics; }

// For the default of 23 the glyph is 23 - 2 * 3 = 17 and a button 34 wide. The offsets 34, 70 and
// 106 are distances from the caption's right edge to the left edges of the close, maximize and
// minimize cells, which leaves gaps of two pixels.
void updateCaptionMetrics(int a)
{
    g_metrics.iconMargin = 5;
    g_metrics.glyphSize = a - 2 * int(2 * a / 15);
    g_metrics.buttonWidth = 2 * g_metrics.glyphSize;
    g_metrics.titleIndent = g_metrics.glyphSize + 10;
    g_metrics.closeOffset = g_metrics.buttonWidth;
    g_metrics.maximizeOffset = 2 * g_metrics.buttonWidth + 2;
    g_metrics.minimizeOffset = 3 * g_metrics.buttonWidth + 4;
}

// A minimized window does not qualify, so lookups return null for it; its record stays and is
// found again once the window is restored.
bool WindowFrameInfo::qualifies() const
{
    return !(info.style & (WS_CHILD | WS_MINIMIZE)) && (hasCaptionStyle(info.style) || (info.style & WS_SYSMENU));
}

bool WindowFrameInfo::isActive() const { return info.windowStatus == WS_ACTIVECAPTION; }

// Reads the widget's current flags because the style bits have none for a close button. A dialog
// with the fixed-size hint counts as having no close button.
bool WindowFrameInfo::hasCloseButton() const
{
    if (!widget)
        return false;
    const Qt::WindowFlags f = widget->windowFlags();
    return (f & Qt::WindowCloseButtonHint) && !(f & Qt::MSWindowsFixedSizeDialogHint);
}

bool WindowFrameInfo::hasMinimizeButton() const { return info.style & WS_MINIMIZEBOX; }
bool WindowFrameInfo::hasMaximizeButton() const { return info.style & WS_MAXIMIZEBOX; }
bool WindowFrameInfo::hasWindowIcon() const { return info.style & WS_SYSMENU; }

void WindowFrameInfo::applyMargins(const sFrameMargins& m)
{
    captionHeight = m.captionHeight;
    marginTop = m.marginTop;
    marginBottom = m.marginBottom;
    marginLeft = m.marginLeft;
    marginRight = m.marginRight;
}

// Gives the place of a button even when the window does not have it.
QRect WindowFrameInfo::partRect(int code) const
{
    switch (code) {
    case HTBORDER:
    case HTCAPTION:
    case HTCLIENT:
    case HTSYSMENU:
    case HTMINBUTTON:
    case HTMAXBUTTON:
    case HTCLOSE:
        return part(*this, code).toQRect();
    default:
        return QRect();
    }
}

int WindowFrameInfo::hitTest(const QPoint& screenPos) const
{
    const QPoint p = screenPos - info.window.topLeft();
    // Resize edges exist only on a bordered window that is not maximized. A maximized one goes
    // straight to the parts below.
    if ((info.style & WS_BORDER) && !(info.style & WS_MAXIMIZE)) {
        const sRect f = frameRect(*this);
        if (!f.contains(p))
            return HTNOWHERE;
        const int x = p.x(), y = p.y();
        int result = HTNOWHERE;
        // Distances to the nearest horizontal and vertical edge, or -1 when the point is more than
        // a ten-pixel band away. A corner needs both, with a sum of at most 10: 4 across and 5
        // down from the top left is HTTOPLEFT, while 6 and 6 is no corner.
        const int dv = y < f.top + 10 ? y - f.top : (y >= f.bottom - 10 ? f.bottom - y : -1);
        const int dh = x < f.left + 10 ? x - f.left : (x >= f.right - 10 ? f.right - x : -1);
        if (dv >= 0 && dh >= 0 && dv + dh <= 10) {
            const bool top = y < f.top + 10;
            const bool left = x < f.left + 10;
            result = top ? (left ? HTTOPLEFT : HTTOPRIGHT) : (left ? HTBOTTOMLEFT : HTBOTTOMRIGHT);
        } else {
            static const int table[3][3] = {{HTTOPLEFT, HTTOP, HTTOPRIGHT},
                                            {HTLEFT, HTNOWHERE, HTRIGHT},
                                            {HTBOTTOMLEFT, HTBOTTOM, HTBOTTOMRIGHT}};
            // Outside the corners an edge is three pixels deep. The bottom and right tests use <=
            // because those bounds are exclusive, so the last row inside has distance 1.
            const int row = y - f.top < 3 ? 0 : (f.bottom - y <= 3 ? 2 : 1);
            const int col = x - f.left < 3 ? 0 : (f.right - x <= 3 ? 2 : 1);
            result = table[row][col];
        }
        if (result != HTNOWHERE)
            return (info.style & WS_THICKFRAME) ? result : HTBORDER;
    }
    // The order matters: the icon and button cells lie inside the caption, so testing the caption
    // first would hide them.
    if (hasWindowIcon() && part(*this, HTSYSMENU).contains(p))
        return HTSYSMENU;
    if (hasCloseButton() && part(*this, HTCLOSE).contains(p))
        return HTCLOSE;
    if (hasMinimizeButton() && part(*this, HTMINBUTTON).contains(p))
        return HTMINBUTTON;
    if (hasMaximizeButton() && part(*this, HTMAXBUTTON).contains(p))
        return HTMAXBUTTON;
    if (hasCaptionStyle(info.style) && part(*this, HTCAPTION).contains(p))
        return HTCAPTION;
    if (part(*this, HTCLIENT).contains(p))
        return HTCLIENT;
    return HTNOWHERE;
}

// At most one button is hot at a time. All states are cleared and only the one matching code is
// set, so a code that is not a button, such as HTCAPTION, just ends an earlier hover.
void WindowFrameInfo::setButtonState(int code, int state, bool on)
{
    int* states[3] = {&minimizeState, &maximizeState, &closeState};
    const int codes[3] = {HTMINBUTTON, HTMAXBUTTON, HTCLOSE};
    int hotBefore = -1, stateBefore = 0;
    for (int i = 0; i < 3; ++i) {
        if (*states[i] != 0) {
            hotBefore = i;
            stateBefore = *states[i];
            break;
        }
    }
    for (int* s : states)
        *s = 0;
    int hotAfter = -1;
    for (int i = 0; i < 3; ++i) {
        if (codes[i] == code) {
            *states[i] = on ? state : 0;
            hotAfter = *states[i] ? i : -1;
        }
    }
    const int stateAfter = hotAfter >= 0 ? *states[hotAfter] : 0;
    // Every hit test comes through here, so without this return each pointer move over the same
    // button would repaint the caption.
    if (hotBefore == hotAfter && stateBefore == stateAfter)
        return;
    QRegion region;
    const QPoint origin = info.window.topLeft();
    // Covers the button that lost its state and the one that gained it. At least one index is
    // valid here, since two idle states have already returned. The rectangles are moved to screen
    // coordinates because paintNonClient expects those.
    for (int i : {hotBefore, hotAfter}) {
        if (i >= 0)
            region += part(*this, codes[i]).toQRect().translated(origin);
    }
    paintNonClient(this, &region);
}

void WindowFrameInfo::applyWindowRegion()
{
    // The frame rectangle would become the window's region; the window manager keeps its own
    // frame here, so nothing is cut away.
}

// Runs once, when the record is made; a later change of the system's title font does not reach
// existing records.
void WindowFrameInfo::initCaptionFont()
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    f.setWeight(QFont::Bold);
    f.setUnderline(false);
    f.setOverline(false);
    f.setStrikeOut(false);
    captionFont = f;
}

namespace {
// Only Windows reports a native window's end (WM_NCDESTROY); elsewhere a record goes with its
// widget, so that records do not pile up and a reused handle finds no stale one.
void dropRecordsOfDeletedWindows(QObject* going = nullptr)
{
    // Without an argument, only records whose QPointer has been cleared match. From the destroyed
    // signal the address is also compared, without using the dying object.
    const auto gone = [going](const std::unique_ptr<WindowFrameInfo>& r) {
        return r->widget.isNull() || static_cast<QObject*>(r->widget.data()) == going;
    };
    g_frameWindows.erase(std::remove_if(g_frameWindows.begin(), g_frameWindows.end(), gone), g_frameWindows.end());
}
} // namespace

// Returns null for an unknown handle unless create is set, and also for a known window that does
// not qualify at present. The pointer belongs to the list.
WindowFrameInfo* findFrameWindow(WId handle, bool create, bool refreshMargins)
{
    dropRecordsOfDeletedWindows();
    for (auto& record : g_frameWindows) {
        if (record->hwnd != handle)
            continue;
        if (!windowInfoOf(record->widget, &record->info) || !record->qualifies())
            return nullptr;
        // The window's rectangle and style are fresh after any lookup, but the margins are
        // recomputed only on request. Until then they keep the values of the earlier style.
        if (create || refreshMargins)
            record->applyMargins(frameMargins(record->info));
        return record.get();
    }
    if (!create)
        return nullptr;
    QWidget* widget = QWidget::find(handle);
    if (!isFramedWidget(widget))
        return nullptr;
    auto record = std::make_unique<WindowFrameInfo>();
    record->hwnd = handle;
    record->widget = widget;
    record->initCaptionFont();
    // The record joins the list only after it qualifies. A window that is minimized at this moment
    // gets none, so the creating call has to be repeated later.
    if (!windowInfoOf(widget, &record->info) || !record->qualifies())
        return nullptr;
    record->applyMargins(frameMargins(record->info));
    QObject::connect(widget, &QObject::destroyed, &dropRecordsOfDeletedWindows);
    g_frameWindows.push_back(std::move(record));
    return g_frameWindows.back().get();
}

// Climbs from the widget through its parents, which can lead from a dialog without a record to the
// window that owns it. The first record found decides: if that window is inactive the answer is
// null and the climb ends.
WindowFrameInfo* findActiveFrameWindow(WId handle)
{
    for (QWidget* w = QWidget::find(handle); w; w = w->parentWidget()) {
        // internalWinId only reports an existing handle, whereas winId would create a native
        // window for every widget on the way.
        if (!w->internalWinId())
            continue;
        if (WindowFrameInfo* record = findFrameWindow(w->internalWinId(), false, false))
            return record->isActive() ? record : nullptr;
    }
    return nullptr;
}

// Frees the record, so pointers to it are invalid afterwards. An unknown handle is ignored.
void removeFrameWindow(WId handle)
{
    for (auto it = g_frameWindows.begin(); it != g_frameWindows.end(); ++it) {
        if ((*it)->hwnd == handle) {
            g_frameWindows.erase(it);
            return;
        }
    }
}

int frameWindowCount() { return int(g_frameWindows.size()); }

// The picture's origin is the frame's top left corner, while paintArea is in window coordinates.
// With the default metrics and an 800 pixel wide resizable window it is 786 by 31. An empty band
// gives a null image.
QImage renderCaption(const WindowFrameInfo& r, const QRect& paintArea)
{
    const sRect frame = frameRect(r);
    const QRect captionRect = QRect(QPoint(frame.left, frame.top), QPoint(frame.right - 1, r.marginTop + r.captionHeight));
    const int w = captionRect.width();
    const int h = captionRect.height();
    if (w <= 0 || h <= 0)
        return QImage();
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    const QColor border = extendedColor(ExtendedRole::WindowBorder, QColor(112, 112, 112));
    p.setPen(border);
    p.setBrush(QApplication::palette().brush(QPalette::Window));
    // The outline of drawRect reaches one pixel beyond the rectangle's width and height, so ending
    // at w - 2 and h - 2 puts it on the last column and row.
    p.drawRect(QRect(QPoint(0, 0), QPoint(w - 2, h - 2)));

    const sCaptionMetrics& m = g_metrics;
    if (hasCaptionStyle(r.info.style) && r.widget) {
        const int indent = r.hasWindowIcon() ? m.titleIndent : 2 * m.iconMargin;
        int right = frame.right - 1;
        if (r.hasCloseButton())
            right -= m.closeOffset;
        if (r.hasMinimizeButton())
            right -= m.buttonWidth + 2;
        if (r.hasMaximizeButton())
            right -= m.buttonWidth + 2;
        const QRect titleArea(QPoint(frame.left + indent + 1, captionRect.top()), QPoint(right, captionRect.bottom()));
        const QString title = r.widget->windowTitle().left(399);
        if (titleArea.intersects(paintArea) && !title.isEmpty()) {
            p.save();
            p.setFont(r.captionFont);
            p.setRenderHint(QPainter::TextAntialiasing);
            p.setPen(extendedColor(ExtendedRole::WindowTitle,
                                   QApplication::palette().color(QPalette::Inactive, QPalette::Dark)));
            // The clip ends the title before the room kept for the buttons; the text rectangle
            // itself runs to the full width. The clip must be undone by restore, or the buttons
            // drawn next would be cut away.
            p.setClipRect(QRect(QPoint(0, 0), QPoint(titleArea.right() - captionRect.left(), h - 1)));
            p.drawText(QRect(QPoint(indent + 1, 0), QPoint(w, h - 1)), Qt::AlignLeft | Qt::AlignVCenter, title);
            p.restore();
        }
    }
    const bool maximized = r.info.style & WS_MAXIMIZE;
    const struct {
        int code;
        bool present;
        int state;
        int offset;
    } buttons[3] = {{HTMINBUTTON, r.hasMinimizeButton(), r.minimizeState, m.minimizeOffset},
                    {HTMAXBUTTON, r.hasMaximizeButton(), r.maximizeState, m.maximizeOffset},
                    {HTCLOSE, r.hasCloseButton(), r.closeState, m.closeOffset}};
    for (const auto& b : buttons) {
        if (!b.present || !part(r, b.code).toQRect().intersects(paintArea))
            continue;
        const QPixmap pm = buttonImage(buttonImageName(b.code, b.state, r.isActive(), maximized), m.glyphSize);
        if (pm.isNull())
            continue;
        // Centres the glyph in its cell, the extra one being the border pixel that the cell
        // offsets do not count. For a width of 786 the close glyph starts at 786 + 8 - 34 - 1 =
        // 759.
        p.drawPixmap(w + (m.buttonWidth - m.glyphSize) / 2 - b.offset - 1, (h - pm.height()) / 2 + 1, pm);
    }
    if (r.hasWindowIcon() && part(r, HTSYSMENU).toQRect().intersects(paintArea)) {
        QIcon icon = r.widget ? r.widget->windowIcon() : QIcon();
        if (icon.isNull())
            icon = QApplication::windowIcon();
        // The window's own icon comes first, then the application's, then the built-in picture
        // scaled to the glyph size.
        const QPixmap pm = icon.isNull() ? appIconPixmap(16, false).scaled(m.glyphSize, m.glyphSize)
                                         : icon.pixmap(m.glyphSize, m.glyphSize);
        if (!pm.isNull())
            p.drawPixmap(m.iconMargin + 1, (h - m.glyphSize) / 2, pm);
    }
    return image;
}

// A null or empty region means the whole caption. A region that misses the caption returns before
// the repaint is counted and leaves the old picture in place.
void paintNonClient(WindowFrameInfo* record, const QRegion* region)
{
    if (!record)
        return;
    const sRect frame = frameRect(*record);
    const QRect captionRect(QPoint(frame.left, frame.top), QPoint(frame.right - 1, record->marginTop + record->captionHeight));
    QRect paintArea = captionRect;
    if (region && !region->isEmpty()) {
        const QRegion local = region->translated(-record->info.window.topLeft());
        if (!local.intersects(captionRect))
            return;
        paintArea = local.boundingRect();
    }
    ++record->repaints;
    record->caption = renderCaption(*record, paintArea);
}

windowsEventFilter::~windowsEventFilter() = default;

// Returning true ends the handling of the message, false passes it on. Windows without a
// qualifying record are left to the default handling.
bool windowsEventFilter::nativeEventFilter(const QByteArray& eventType, void* message, long* result)
{
    if (eventType != "windows_generic_MSG" && eventType != "windows_dispatcher_MSG")
        return false;
    auto* msg = static_cast<sNativeMessage*>(message);
    if (!msg)
        return false;
    WindowFrameInfo* record = findFrameWindow(msg->hwnd, false, false);
    if (!record)
        return false;
    long dummy = 0;
    long& res = result ? *result : dummy;
    switch (msg->message) {
    case WM_SIZE:
        if (msg->wParam == SIZE_RESTORED || msg->wParam == SIZE_MAXIMIZED)
            record->applyWindowRegion();
        return false;
    case WM_SETTEXT:
    case WM_SETICON:
    case WM_NCACTIVATE:
        if (msg->message == WM_SETICON)
            record->applyWindowRegion();
        windowInfoOf(record->widget, &record->info);
        paintNonClient(record, nullptr);
        // For WM_NCACTIVATE a result of 1 lets the change of activation go ahead; zero would
        // refuse it when a window is being deactivated.
        res = msg->message == WM_NCACTIVATE ? 1 : 0;
        return true;
    case WM_NCUAHDRAWCAPTION:
    case WM_NCUAHDRAWFRAME:
        return true;
    case WM_NCDESTROY:
        // The record pointer is dangling after this call, so the case has to leave without
        // touching it.
        removeFrameWindow(msg->hwnd);
        return false;
    case WM_NCCALCSIZE: {
        if (!msg->wParam || !msg->proposed)
            return false;
        // Looked up again with fresh margins, because the style may have changed since they were
        // last computed.
        record = findFrameWindow(msg->hwnd, false, true);
        if (!record)
            return false;
        QRect& r = *msg->proposed;
        // Leaves the client area that part gives for HTCLIENT. A resizable 800 by 600 window with
        // a title loses 8 pixels at the left, right and bottom and 31 at the top, which leaves 784
        // by 561.
        r.setLeft(r.left() + record->marginLeft + 1);
        r.setRight(r.right() - (record->marginRight + 1));
        r.setBottom(r.bottom() - (record->marginBottom + 1));
        r.setTop(r.top() + record->marginTop + 1 + (hasCaptionStyle(record->info.style) ? record->captionHeight : 0));
        res = 0;
        return true;
    }
    case WM_NCHITTEST: {
        const int code = record->hitTest(msg->pt);
        // Moving the pointer sets the hover state here, and a hit anywhere else clears it.
        record->setButtonState(code, 1, true);
        const bool button = code == HTMINBUTTON || code == HTMAXBUTTON || code == HTCLOSE;
        // The three buttons are reported as HTBORDER, so their own codes do not reach the caller.
        // Client and nowhere hits return false and keep the default handling, although the result
        // has been written.
        res = button ? HTBORDER : code;
        return code > HTCLIENT;
    }
    case WM_NCPAINT:
        paintNonClient(record, nullptr);
        res = 0;
        return true;
    default:
        return false;
    }
}

// Repeated calls reuse the same filter object. The application does not take ownership of it, so
// it lives until removeNativeFilter.
void installNativeFilter(QCoreApplication* app)
{
    if (!app)
        return;
    if (!g_filter)
        g_filter = std::make_unique<windowsEventFilter>();
    app->installNativeEventFilter(g_filter.get());
}

void removeNativeFilter()
{
    if (!g_filter)
        return;
    // Detached before it is destroyed. When the application object is already gone this step is
    // skipped and the filter is still freed.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeNativeEventFilter(g_filter.get());
    g_filter.reset();
}

// Null before installation and after removal.
windowsEventFilter* nativeFilter() { return g_filter.get(); }

} // namespace Orvex::Style
