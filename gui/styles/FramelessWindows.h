#pragma once

#include <QAbstractNativeEventFilter>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QWidget>

class QCoreApplication;

// Frameless windows: main windows and titled dialogs drawn with the system's own caption band
// and a one-pixel border, moved and resized through the native window.
//
// One record per handled window (found by its native handle, kept in creation order). A record
// holds the window's information in our own sWindowInfo: the window rectangle in screen
// coordinates and the Windows style bits the rules are written in. On this platform the bits are
// derived from the Qt window (its flags and state), and the native filter sees xcb events, which
// it leaves alone: the window manager keeps its own frame. The geometry (margins, parts, hit
// test, button states) and the caption picture are computed all the same, so they can be tested
// and shown. GUI thread only; nothing is guarded.

namespace Orvex::Style {

namespace Win {
enum : quint32 {
    WS_POPUP = 0x80000000u, WS_CHILD = 0x40000000u, WS_MINIMIZE = 0x20000000u, WS_VISIBLE = 0x10000000u,
    WS_MAXIMIZE = 0x01000000u, WS_CAPTION = 0x00C00000u, WS_BORDER = 0x00800000u, WS_DLGFRAME = 0x00400000u,
    WS_SYSMENU = 0x00080000u, WS_THICKFRAME = 0x00040000u, WS_MINIMIZEBOX = 0x00020000u,
    WS_MAXIMIZEBOX = 0x00010000u, WS_ACTIVECAPTION = 0x0001u,
};
enum : int {
    HTNOWHERE = 0, HTCLIENT = 1, HTCAPTION = 2, HTSYSMENU = 3, HTMINBUTTON = 8, HTMAXBUTTON = 9, HTLEFT = 10,
    HTRIGHT = 11, HTTOP = 12, HTTOPLEFT = 13, HTTOPRIGHT = 14, HTBOTTOM = 15, HTBOTTOMLEFT = 16,
    HTBOTTOMRIGHT = 17, HTBORDER = 18, HTCLOSE = 20,
};
// The system metrics the rules read, at their usual 96-DPI values.
enum : int { SM_CYCAPTION = 23, SM_CXFRAME = 4, SM_CYFRAME = 4, SM_CXDLGFRAME = 3, SM_CYDLGFRAME = 3,
             SM_CXPADDEDBORDER = 4 };
// Messages the filter understands (the Windows numbers).
enum : unsigned {
    WM_SIZE = 0x0005, WM_SETTEXT = 0x000C, WM_SETICON = 0x0080, WM_NCDESTROY = 0x0082, WM_NCCALCSIZE = 0x0083,
    WM_NCHITTEST = 0x0084, WM_NCPAINT = 0x0085, WM_NCACTIVATE = 0x0086, WM_NCUAHDRAWCAPTION = 0x00AE,
    WM_NCUAHDRAWFRAME = 0x00AF, WM_NCLBUTTONDOWN = 0x00A1, WM_MOUSEMOVE = 0x0200, WM_LBUTTONDOWN = 0x0201,
};
enum : int { SIZE_RESTORED = 0, SIZE_MAXIMIZED = 2 };
} // namespace Win

struct sWindowInfo {
    QRect window;          // screen coordinates
    quint32 style = 0;     // Win::WS_* bits
    quint32 exStyle = 0;
    quint32 windowStatus = 0; // Win::WS_ACTIVECAPTION while active
};

// The information of a Qt window in those terms; false for no widget.
bool windowInfoOf(const QWidget* widget, sWindowInfo* info);

struct sFrameMargins {
    int captionHeight = 0;
    int marginTop = 0;
    int marginBottom = 0;
    int marginLeft = 0;
    int marginRight = 0;
};
sFrameMargins frameMargins(const sWindowInfo& info);

struct sCaptionMetrics {
    int iconMargin = 5;
    int glyphSize = 16;
    int buttonWidth = 32;
    int titleIndent = 0;
    int closeOffset = 0;
    int maximizeOffset = 0;
    int minimizeOffset = 0;
};
const sCaptionMetrics& captionMetrics();
// Recomputes the caption metrics from the caption height metric a.
void updateCaptionMetrics(int captionMetric = Win::SM_CYCAPTION);

struct WindowFrameInfo {
    WId hwnd = 0;
    sWindowInfo info;
    QPointer<QWidget> widget;
    int captionHeight = 0;
    int marginTop = 0;
    int marginBottom = 0;
    int marginLeft = 0;
    int marginRight = 0;
    int minimizeState = 0; // 0 normal, 1 hovered, 2 pressed
    int maximizeState = 0;
    int closeState = 0;
    QFont captionFont;
    QImage caption; // what the last non-client paint drew (the caption band)
    int repaints = 0; // non-client paints asked for

    bool qualifies() const;
    bool isActive() const;
    bool hasCloseButton() const;
    bool hasMinimizeButton() const;
    bool hasMaximizeButton() const;
    bool hasWindowIcon() const;
    // A hit code (Win::HT*) for a point in screen coordinates.
    int hitTest(const QPoint& screenPos) const;
    // The area of a hit code in window coordinates; other codes give a null rectangle.
    QRect partRect(int code) const;
    void setButtonState(int code, int state, bool on);
    void applyWindowRegion();
    void initCaptionFont();
    void applyMargins(const sFrameMargins& m);
};

WindowFrameInfo* findFrameWindow(WId handle, bool create, bool refreshMargins);
WindowFrameInfo* findActiveFrameWindow(WId handle);
void removeFrameWindow(WId handle);
int frameWindowCount();

// The caption band of a record as a picture of the caption's size.
QImage renderCaption(const WindowFrameInfo& record, const QRect& paintArea);
// Border and caption; region null for the whole frame, else a region in screen coordinates.
void paintNonClient(WindowFrameInfo* record, const QRegion* region);

// A message in the terms the filter's rules are written in.
struct sNativeMessage {
    WId hwnd = 0;
    unsigned message = 0;
    quintptr wParam = 0;
    qintptr lParam = 0;
    QPoint pt;       // screen position of the pointer messages
    QRect* proposed = nullptr; // WM_NCCALCSIZE: the proposed window rectangle, shrunk in place
};

class windowsEventFilter : public QAbstractNativeEventFilter
{
public:
    ~windowsEventFilter() override;
    // "windows_generic_MSG" and "windows_dispatcher_MSG" carry an sNativeMessage; everything else
    // (xcb events here) is left alone.
    bool nativeEventFilter(const QByteArray& eventType, void* message, long* result) override;
};

void installNativeFilter(QCoreApplication* app);
void removeNativeFilter();
windowsEventFilter* nativeFilter();

} // namespace Orvex::Style
