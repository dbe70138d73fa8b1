// Frameless windows: caption metrics, frame margins, the hit test over every zone, button states
// and the native messages the filter answers.
#include "gui_test_support.h"

#include "gui/styles/FramelessWindows.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QMainWindow>

#include <functional>
#include <memory>
#include <string>

using namespace Orvex::Style;
using namespace Orvex::Style::Win;

namespace {

// A resizable titled window of 400 x 300 at the screen's origin, described directly.
WindowFrameInfo record(quint32 style)
{
    WindowFrameInfo r;
    // The window's corner is not at zero, so tests add it to window coordinates to get the screen
    // points that hitTest() takes. A mix-up of the two systems shows as a wrong zone.
    r.info.window = QRect(100, 50, 400, 300);
    r.info.style = style;
    r.info.windowStatus = WS_ACTIVECAPTION;
    // The margins are worked out from the style, so the info has to be filled in before this call.
    r.applyMargins(frameMargins(r.info));
    return r;
}

// WS_THICKFRAME is the bit that brings the sizing zones; the fixed window further down leaves it
// out and answers HTBORDER instead.
constexpr quint32 kResizable = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

} // namespace

TEST(Frameless, CaptionMetricsFromTheCaptionHeight)
{
    // The metrics are shared by the whole program, so tests that rely on button sizes set the
    // caption height again and do not depend on the order in which they run.
    updateCaptionMetrics(23);
    const sCaptionMetrics& m = captionMetrics();
    EXPECT_EQ(m.glyphSize, 17);
    EXPECT_EQ(m.buttonWidth, 34);
    // The numbers hang together: a button is two glyphs wide, 2 x 17 = 34, and each further button
    // starts a button and 2 pixels on, 34 + 36 = 70 and 70 + 36 = 106.
    EXPECT_EQ(m.titleIndent, 27);
    EXPECT_EQ(m.closeOffset, 34);
    EXPECT_EQ(m.maximizeOffset, 70);
    EXPECT_EQ(m.minimizeOffset, 106);
}

TEST(Frameless, MarginsOfTheSystemFrame)
{
    // The rectangle is left empty, as the margins asked for here follow from the style bits. Each
    // side margin is one less than the frame's thickness; the size calculation in the message test
    // adds that 1 back.
    const sFrameMargins thick = frameMargins(sWindowInfo{QRect(), kResizable, 0, 0});
    EXPECT_EQ(thick.captionHeight, SM_CYCAPTION + SM_CYFRAME + SM_CXPADDEDBORDER - 1);
    EXPECT_EQ(thick.marginTop, 0);
    EXPECT_EQ(thick.marginLeft, SM_CXFRAME + SM_CXPADDEDBORDER - 1);
    EXPECT_EQ(thick.marginBottom, SM_CYFRAME + SM_CXPADDEDBORDER - 1);
    // Without WS_THICKFRAME the thinner dialog frame counts, and the padded border is left out of
    // both the sides and the caption.
    const sFrameMargins dialog = frameMargins(sWindowInfo{QRect(), WS_CAPTION | WS_SYSMENU, 0, 0});
    EXPECT_EQ(dialog.marginLeft, SM_CXDLGFRAME - 1);
    EXPECT_EQ(dialog.captionHeight, SM_CYCAPTION + SM_CYDLGFRAME - 1);
}

TEST(Frameless, HitTestZones)
{
    updateCaptionMetrics(23);
    const WindowFrameInfo r = record(kResizable);
    const int L = r.marginLeft, T = r.marginTop;
    // The last column inside the frame is R - 1 and the last row B - 1, while L and T are
    // themselves inside.
    const int R = 400 - r.marginRight;  // exclusive
    const int B = 300 - r.marginBottom; // exclusive
    const QPoint o = r.info.window.topLeft();
    // Takes window coordinates and adds the window's corner, so the table below can be read
    // without the window's place on the screen.
    const auto at = [&](int x, int y) { return r.hitTest(o + QPoint(x, y)); };
    // The sides mirror each other: L + 2 and R - 3 are both two columns in from their edge and
    // still resize, L + 3 and R - 4 are client. At a corner the distances to the two edges are
    // added, and a sum of 10 is the last that counts.
    const struct { int x, y, code; } cases[] = {
        {L + 6, T + 4, HTTOPLEFT},         // 6 + 4 = 10: still the corner
        {L, T, HTTOPLEFT},
        {R - 1, T, HTTOPRIGHT},
        {L, B - 1, HTBOTTOMLEFT},
        {R - 1, B - 1, HTBOTTOMRIGHT},
        {L + 1, 150, HTLEFT},              // the first two client columns resize
        {L + 2, 150, HTLEFT},
        {L + 3, 150, HTCLIENT},            // the third belongs to the client
        {R - 3, 150, HTRIGHT},
        {R - 4, 150, HTCLIENT},
        {200, B - 1, HTBOTTOM},
        {200, T, HTTOP},
        {L - 1, 150, HTNOWHERE},           // outside the frame
        {200, T + 10, HTCAPTION},
    };
    for (const auto& c : cases)
        EXPECT_EQ(at(c.x, c.y), c.code) << c.x << "," << c.y;
    // 6 and 5 from the corner: not the corner any more, the window icon's cell or the caption
    const int code = at(L + 6, T + 5);
    // Either answer will do, as the point of the check is that the corner has ended at a sum of
    // 11.
    EXPECT_TRUE(code == HTSYSMENU || code == HTCAPTION) << code;
    // The record was filled in by hand, without a widget behind it that asks for a close button,
    // so the button's place counts as plain caption. The minimise button goes by its style bit and
    // is found.
    const QRect close = r.partRect(HTCLOSE);
    EXPECT_EQ(at(close.center().x(), close.center().y()), HTCAPTION) << "no close button without the widget's hint";
    const QRect minimise = r.partRect(HTMINBUTTON);
    EXPECT_EQ(at(minimise.center().x(), minimise.center().y()), HTMINBUTTON);
    // Button width and glyph size for the caption height of 23 set at the start.
    EXPECT_EQ(minimise.width(), 34);
    EXPECT_EQ(minimise.height(), 17);
}

TEST(Frameless, FixedFramesAnswerBorderAndMaximizedWindowsHaveNone)
{
    const WindowFrameInfo fixed = record(WS_CAPTION | WS_SYSMENU | WS_BORDER);
    const QPoint o = fixed.info.window.topLeft();
    // The left edge and the corner give the same answer: a window that cannot be resized has no
    // separate corner zones.
    EXPECT_EQ(fixed.hitTest(o + QPoint(fixed.marginLeft, 150)), HTBORDER);
    EXPECT_EQ(fixed.hitTest(o + QPoint(fixed.marginLeft, fixed.marginTop)), HTBORDER);
    const WindowFrameInfo maximized = record(kResizable | WS_MAXIMIZE);
    // The same column answers HTLEFT when the window is not maximised. The column before it is
    // HTNOWHERE here.
    EXPECT_EQ(maximized.hitTest(o + QPoint(maximized.marginLeft + 1, 150)), HTCLIENT) << "no sizing zones";
    EXPECT_EQ(maximized.hitTest(o + QPoint(maximized.marginLeft, 150)), HTNOWHERE);
}

TEST(Frameless, RecordsOfRealWindows)
{
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Titled"));
    dialog.resize(300, 200);
    // winId() creates the native window, so a record can be made for a dialog that was never
    // shown.
    WindowFrameInfo* rec = findFrameWindow(dialog.winId(), true, true);
    ASSERT_TRUE(rec);
    EXPECT_TRUE(rec->qualifies());
    EXPECT_TRUE(rec->hasCloseButton());
    // The second lookup returns the same pointer: it finds the record and does not make another.
    EXPECT_EQ(findFrameWindow(dialog.winId(), false, false), rec);

    QDialog fixed(nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                               Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    WindowFrameInfo* fixedRec = findFrameWindow(fixed.winId(), true, true);
    ASSERT_TRUE(fixedRec);
    EXPECT_FALSE(fixedRec->hasCloseButton()) << "a fixed-size dialog shows no close button";

    QDialog frameless(nullptr, Qt::Dialog | Qt::FramelessWindowHint);
    EXPECT_FALSE(findFrameWindow(frameless.winId(), true, true));
    QWidget plain;
    EXPECT_FALSE(findFrameWindow(plain.winId(), true, true)) << "only main windows and dialogs";
    QMainWindow main;
    EXPECT_TRUE(findFrameWindow(main.winId(), true, true));

    // Counted after the last lookup, so that the difference is due to the destroy message alone.
    const int before = frameWindowCount();
    windowsEventFilter filter;
    sNativeMessage destroy{dialog.winId(), WM_NCDESTROY, 0, 0, QPoint(), nullptr};
    long result = 0;
    // The filter drops its record but returns false, so the message still goes on to its usual
    // handling.
    EXPECT_FALSE(filter.nativeEventFilter("windows_generic_MSG", &destroy, &result));
    EXPECT_EQ(frameWindowCount(), before - 1);
    // The dialog's record is already gone; these two are still in the list, which other tests
    // count.
    removeFrameWindow(fixed.winId());
    removeFrameWindow(main.winId());
}

// Off Windows no native message tells of a window's end: each record goes with its widget, so
// that every dialog opened and closed leaves none behind, whether the style made the record
// while the window was shown or it was asked for directly.
TEST(Frameless, RecordsGoWithTheirWindows)
{
    auto* style = GuiTest::installStyle(QStringLiteral("ModernDarkShadow"));
    // Polishing the application by hand is paired with the unpolish() at the end, so that the
    // style's hold on it lasts for this test alone.
    style->polish(qApp);
    const struct
    {
        const char* what;
        // A factory and not a finished window: nothing is created before the starting count is
        // taken, and each pass gets a new one.
        std::function<QWidget*()> make;
    } windows[] = {
        {"titled dialog", [] {
             auto* d = new QDialog;
             d->setWindowTitle(QStringLiteral("Titled"));
             return d;
         }},
        {"fixed dialog", [] { return new QDialog(nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint); }},
        {"main window", [] { return new QMainWindow; }},
    };
    const int before = frameWindowCount();
    for (const auto& w : windows)
        for (bool shown : {true, false}) {
            SCOPED_TRACE(std::string(w.what) + (shown ? ", shown" : ", asked for"));
            for (int i = 0; i < 5; ++i) {
                // The window is destroyed at the end of each pass. A record left behind would make
                // the next pass count before + 2.
                std::unique_ptr<QWidget> window(w.make());
                window->resize(200, 120);
                if (shown) {
                    window->show();
                    QCoreApplication::processEvents();
                }
                // For a shown window the style may have made the record already; the lookup must
                // then find that one, since the count allows a single new record.
                ASSERT_TRUE(findFrameWindow(window->winId(), true, true));
                EXPECT_EQ(frameWindowCount(), before + 1);
            }
            EXPECT_EQ(frameWindowCount(), before) << "a deleted window's record stays";
        }
    style->unpolish(qApp);
}

TEST(Frameless, NativeMessages)
{
    updateCaptionMetrics(23);
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Messages"));
    dialog.resize(300, 200);
    WindowFrameInfo* rec = findFrameWindow(dialog.winId(), true, true);
    ASSERT_TRUE(rec);
    windowsEventFilter filter;
    long result = -1;
    // The message pointer is null, so the filter has to look at the event's type name before it
    // touches the message.
    EXPECT_FALSE(filter.nativeEventFilter("xcb_generic_event_t", nullptr, &result)) << "xcb events are left alone";

    // partRect() is relative to the window while the message carries a screen point, hence the
    // shift.
    const QRect close = rec->partRect(HTCLOSE).translated(rec->info.window.topLeft());
    sNativeMessage hit{dialog.winId(), WM_NCHITTEST, 0, 0, close.center(), nullptr};
    EXPECT_TRUE(filter.nativeEventFilter("windows_generic_MSG", &hit, &result));
    // HTBORDER is answered in place of HTCLOSE; that the button is hot is kept in closeState
    // instead.
    EXPECT_EQ(result, HTBORDER) << "the buttons are pressed by the filter itself";
    EXPECT_EQ(rec->closeState, 1);
    // The count is kept to tell two cases apart: the same hit again must leave it unchanged, and
    // leaving the button must raise it.
    const int repaints = rec->repaints;
    EXPECT_TRUE(filter.nativeEventFilter("windows_generic_MSG", &hit, &result));
    EXPECT_EQ(rec->repaints, repaints) << "an unchanged hot button repaints nothing";
    const QPoint client = rec->info.window.topLeft() + QPoint(150, 100);
    sNativeMessage inside{dialog.winId(), WM_NCHITTEST, 0, 0, client, nullptr};
    // Over the client area the filter fills in the result but returns false. It still has work to
    // do there, as the button left behind must lose its hot state and be drawn again.
    EXPECT_FALSE(filter.nativeEventFilter("windows_generic_MSG", &inside, &result));
    EXPECT_EQ(result, HTCLIENT);
    EXPECT_EQ(rec->closeState, 0);
    EXPECT_GT(rec->repaints, repaints);
    EXPECT_FALSE(rec->caption.isNull());
    EXPECT_EQ(rec->caption.height(), rec->captionHeight + 1);

    // A QRect's bottom is its last row, so 300 rows from 0 end at 299. The filter changes this
    // rectangle in place from the proposed window to the client area: the margins come off each
    // side, and the caption height off the top as well.
    QRect proposed(0, 0, 400, 300);
    sNativeMessage calc{dialog.winId(), WM_NCCALCSIZE, 1, 0, QPoint(), &proposed};
    EXPECT_TRUE(filter.nativeEventFilter("windows_dispatcher_MSG", &calc, &result));
    EXPECT_EQ(proposed.left(), rec->marginLeft + 1);
    EXPECT_EQ(proposed.top(), rec->marginTop + 1 + rec->captionHeight);
    EXPECT_EQ(proposed.bottom(), 299 - (rec->marginBottom + 1));

    sNativeMessage undocumented{dialog.winId(), WM_NCUAHDRAWCAPTION, 0, 0, QPoint(), nullptr};
    // Answered with true, so that the message goes no further.
    EXPECT_TRUE(filter.nativeEventFilter("windows_generic_MSG", &undocumented, &result));
    removeFrameWindow(dialog.winId());
}
