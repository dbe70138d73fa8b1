// The image window: scroll bars against the scaled image, the deferred update, the zoom box, the
// progress widget, tool and filter bookkeeping, and neutral answers without an image.
#include "recording_tool.h"
#include "view_test_support.h"

#include "gpu/viewport/FastViewport.h"
#include "gpu/widget/GPUWidget.h"
#include "gui/widgets/SpinBoxBuster.h"
#include "view/ImageWindowLayout.h"
#include "view/MultiViewport.h"
#include "view/Navigator.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using namespace Orvex;
using namespace Orvex::DataView;
using ViewTest::RecordingTool;
using ViewTest::ShownWindow;

namespace {
QScrollBar* hbar(ShownWindow& s) { return s.window().windowLayout()->horizontalScrollBar(); }
// True once the window's deferred publication ran, with the events that may restart it handled.
bool settled(ShownWindow& s)
{
    return QTest::qWaitFor(
        [&] {
            QCoreApplication::processEvents();
            return !s.window().deferredUpdatePending();
        },
        10000);
}
QScrollBar* vbar(ShownWindow& s) { return s.window().windowLayout()->verticalScrollBar(); }

class RecordingFilter : public AbstractFilter
{
public:
    void onDeferredUpdate() override { ++deferred; }
    void keyPressEvent(int key, Qt::KeyboardModifiers, bool, bool* handled, int) override
    {
        keys << key;
        *handled = true;
    }
    int deferred = 0;
    QList<int> keys;
};
} // namespace

TEST(ImageWindow, ScrollBarsCountHundredthsOfTheScaledImageBeyondTheViewport)
{
    ShownWindow s(400, 300);
    s.setImage(1000, 500);
    s.window().SetImageZoom(1.0);
    EXPECT_EQ(s.window().mainViewport()->viewportSize(), ISize(400, 300));
    EXPECT_EQ(hbar(s)->minimum(), 0);
    EXPECT_EQ(hbar(s)->maximum(), 60000);
    EXPECT_EQ(vbar(s)->maximum(), 20000);
    EXPECT_EQ(hbar(s)->pageStep(), 40000);
    EXPECT_EQ(vbar(s)->pageStep(), 30000);
    EXPECT_EQ(hbar(s)->singleStep(), 100);
    // The slider stands where image x 0 lies left of the viewport.
    s.window().SetImagePivot(DPoint(300, 250));
    EXPECT_EQ(hbar(s)->value(), 10000);
    // Moving a bar moves the view: value / 100 is the viewport's left edge in scaled pixels.
    hbar(s)->setValue(25000);
    EXPECT_DOUBLE_EQ(s.window().imagePivot().x, 450.0);
    s.window().SetImageZoom(0.25);  // 250 x 125 scaled: nothing to scroll
    EXPECT_EQ(hbar(s)->maximum(), 0);
    EXPECT_EQ(vbar(s)->maximum(), 0);
    s.window().SetImageZoom(2.0);
    EXPECT_EQ(hbar(s)->singleStep(), 200);
}

// With overscroll on, an image larger than the view goes up to half the view past each edge
// (400 x 300 view, 1000 x 500 image at 100 %: image x 0 may stand at view x 200, x 1000 at 200);
// off, the view stops at the edges; an image smaller than the view stays centred either way.
TEST(ImageWindow, OverscrollLetsTheImageGoHalfTheViewPastItsEdges)
{
    struct Case {
        bool overscroll;
        DPoint asked;
        DPoint origin; // where image (0, 0) lands in the view
        int hMin, hMax;
    };
    const Case cases[] = {
        {false, DPoint(-1000, -1000), DPoint(0, 0), 0, 60000},
        {false, DPoint(5000, 5000), DPoint(-600, -200), 0, 60000},
        {true, DPoint(-1000, -1000), DPoint(200, 150), -20000, 80000},
        {true, DPoint(5000, 5000), DPoint(-800, -350), -20000, 80000},
        {true, DPoint(100, 50), DPoint(100, 100), -20000, 80000},
    };
    for (const Case& c : cases) {
        DataView::ImageWindow::overscrollEnabled = c.overscroll;
        ShownWindow s(400, 300);
        s.setImage(1000, 500);
        s.window().SetImageZoom(1.0);
        s.window().SetImagePivot(c.asked);
        const DPoint origin = s.window().imageToViewport(DPoint(0, 0));
        EXPECT_DOUBLE_EQ(origin.x, c.origin.x) << c.overscroll << " " << c.asked.x;
        EXPECT_DOUBLE_EQ(origin.y, c.origin.y) << c.overscroll << " " << c.asked.y;
        EXPECT_EQ(hbar(s)->minimum(), c.hMin);
        EXPECT_EQ(hbar(s)->maximum(), c.hMax);
        EXPECT_EQ(hbar(s)->value(), int(-origin.x * 100));
        // the bar at its start puts the image's left edge half a view in
        hbar(s)->setValue(hbar(s)->minimum());
        EXPECT_DOUBLE_EQ(s.window().imageToViewport(DPoint(0, 0)).x, c.overscroll ? 200.0 : 0.0);
        s.window().SetImageZoom(0.25);
        s.window().SetImagePivot(DPoint(0, 0));
        EXPECT_DOUBLE_EQ(s.window().imageToViewport(DPoint(0, 0)).x, 75.0) << "smaller: centred";
        EXPECT_EQ(hbar(s)->maximum(), 0);
    }
    DataView::ImageWindow::overscrollEnabled = false;
}

TEST(ImageWindow, DeferredUpdateIsPublishedOnceForOneViewChange)
{
    ShownWindow s(400, 300);
    s.setImage(1000, 500);
    RecordingFilter filter;
    RecordingTool tool(3);
    s.window().setFilter(&filter);
    s.window().setTool(&tool);
    ASSERT_TRUE(settled(s));
    QSignalSpy spy(&s.window(), &ImageWindow::DefferedUpdate);
    const int before = filter.deferred;
    s.window().SetImageZoom(2.0);
    EXPECT_TRUE(s.window().deferredUpdatePending());
    EXPECT_EQ(spy.count(), 0);  // published only when the timer fires
    ASSERT_TRUE(settled(s));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(filter.deferred, before + 1);
    EXPECT_EQ(tool.count("deferred"), 1);
    EXPECT_DOUBLE_EQ(s.window().windowLayout()->zoomBox()->value(), 200.0);
    s.window().restartDeferredUpdate(false);  // fires with an unchanged view
    ASSERT_TRUE(s.window().deferredUpdatePending());
    ASSERT_TRUE(settled(s));
    EXPECT_EQ(spy.count(), 1);
    s.window().setTool(nullptr);
    s.window().setFilter(nullptr);
}

TEST(ImageWindow, ScrollBarDragPublishesTheViewAtTheRelease)
{
    ShownWindow s(400, 300);
    s.setImage(2000, 500);
    ASSERT_TRUE(settled(s));
    QSignalSpy spy(&s.window(), &ImageWindow::DefferedUpdate);
    hbar(s)->setSliderDown(true);
    hbar(s)->setValue(30000);
    EXPECT_DOUBLE_EQ(s.window().imagePivot().x, 500.0);  // moved at once
    // nothing is published during the drag: a little longer than the longest deferral (100 ms)
    QTest::qWait(150);
    EXPECT_EQ(spy.count(), 0);
    hbar(s)->setSliderDown(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return spy.count() > 0 && !s.window().deferredUpdatePending(); }, 10000));
    EXPECT_EQ(spy.count(), 1);
}

TEST(ImageWindow, ZoomBoxChangesTheZoomOnlyByAtLeastATenthOfAPercent)
{
    ShownWindow s(400, 300);
    s.setImage(1000, 500);
    s.window().SetImageZoom(1.0005, false);
    QDoubleSpinBox* box = s.window().windowLayout()->zoomBox();
    box->setValue(100.0);
    emit box->editingFinished();
    EXPECT_DOUBLE_EQ(s.window().imageZoom(), 1.0005);
    box->setValue(250.0);
    emit box->editingFinished();
    EXPECT_DOUBLE_EQ(s.window().imageZoom(), 2.5);
    EXPECT_EQ(box->minimum(), 1.0);
    EXPECT_EQ(box->maximum(), 6400.0);
}

TEST(ImageWindow, ProgressWidgetLiesOverTheImageTopAndFollowsTheWindowsVisibility)
{
    ShownWindow s(400, 300);
    s.setImage(1000, 500);
    auto* progress = new QLabel("working");
    progress->setFixedHeight(10);
    s.window().setProgressSource(progress, 0);
    EXPECT_FALSE(progress->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return progress->isVisible(); }));
    EXPECT_EQ(progress->windowFlags(), Qt::Tool | Qt::FramelessWindowHint);
    const QPoint top = s.gpu().mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(progress->geometry().topLeft(), top);
    EXPECT_EQ(progress->width(), s.gpu().width());
    s.window().hide();
    EXPECT_FALSE(progress->isVisible());
    s.window().show();
    QApplication::processEvents();
    EXPECT_TRUE(progress->isVisible());
    s.window().setProgressSource(progress, 0);  // the same widget again: not hidden
    EXPECT_TRUE(progress->isVisible());
    s.window().setProgressSource(nullptr, 0);
    EXPECT_FALSE(progress->isVisible());
    EXPECT_EQ(s.window().progressWidget(), nullptr);
    delete progress;
}

TEST(ImageWindow, WithoutAnImageQueriesAreNeutralAndViewSlotsHarmless)
{
    ShownWindow s(400, 300);
    ImageWindow& w = s.window();
    EXPECT_FALSE(w.hasViewport());
    w.SetImageZoom(3.0);
    w.Fit2Viewport();
    w.SetImagePivot(DPoint(50, 50));
    EXPECT_EQ(w.imageSize(), ISize(0, 0));
    EXPECT_EQ(w.imageRect(), IRect(0, 0, 0, 0));
    EXPECT_EQ(hbar(s)->maximum(), 0);
    EXPECT_FALSE(w.canScroll());
    EXPECT_FALSE(w.imageExceedsViewport());
}

TEST(ImageWindow, ToolAndFilterComeAndGoThroughTheWindow)
{
    ShownWindow s(400, 300);
    s.setImage(500, 500);
    RecordingTool a, b;
    RecordingFilter f;
    s.window().setTool(&a);
    EXPECT_EQ(a.window(), &s.window());
    s.window().setTool(&b);
    EXPECT_EQ(a.window(), nullptr);
    EXPECT_EQ(b.window(), &s.window());
    s.window().setFilter(&f);  // the current tool is dropped with the old filter
    EXPECT_EQ(b.window(), nullptr);
    EXPECT_EQ(s.window().currentTool(), nullptr);
    EXPECT_EQ(f.window(), &s.window());
    s.window().setFilter(nullptr);
    EXPECT_EQ(f.window(), nullptr);
}

TEST(ImageWindow, ToolsAndTheFilterHoldTheNavigatorWhileItIsShown)
{
    ShownWindow s(400, 300);
    s.setImage(500, 500);
    RecordingTool tool;
    RecordingFilter filter;
    s.window().setFilter(&filter);
    s.window().setTool(&tool);
    auto nav = std::make_unique<Navigator>();
    s.window().setNavigator(nav.get());
    EXPECT_EQ(tool.target(), nullptr);  // hidden
    nav->show();
    QApplication::processEvents();
    EXPECT_EQ(tool.target(), nav.get());
    EXPECT_EQ(filter.target(), nav.get());
    EXPECT_EQ(tool.targetViewport(), nav->viewport());
    EXPECT_EQ(nav->multiViewport(), s.window().multiViewport());
    nav->hide();
    EXPECT_EQ(tool.target(), nullptr);
    EXPECT_EQ(filter.target(), nullptr);
    nav->show();
    RecordingTool next;
    s.window().setTool(&next);  // a new tool gets the shown navigator at once
    EXPECT_EQ(next.target(), nav.get());
    EXPECT_EQ(tool.target(), nullptr);
    nav.reset();  // destroyed: forgotten by the window, tool and filter
    EXPECT_EQ(s.window().navigator(), nullptr);
    EXPECT_EQ(next.target(), nullptr);
    EXPECT_EQ(filter.target(), nullptr);
    s.window().setTool(nullptr);
    s.window().setFilter(nullptr);
}

TEST(ImageWindow, CtrlDragOnTheZoomBoxStepsAlongTheZoomSlider)
{
    ShownWindow s(400, 300);
    s.setImage(1000, 500);
    auto* buster = s.window().findChild<GUI::SpinBoxBuster*>();
    ASSERT_NE(buster, nullptr);
    emit buster->stepBy(9);  // from 1.0 (slider 0.5) to 0.59: 2.52 table steps above 1, between 1.5 and 1.75
    EXPECT_NEAR(s.window().imageZoom(), 1.5 + 0.52 * 0.25, 1e-3);
    emit buster->stepBy(-9);
    EXPECT_NEAR(s.window().imageZoom(), 1.0, 1e-3);
    emit buster->stepBy(-60);  // far below: the smallest zoom
    EXPECT_NEAR(s.window().imageZoom(), 0.01, 1e-9);
}

// The corner box and the navigator show one zoom: both round the tenth of a percent half away
// from zero, also where the spin box's own rounding of the binary value would go down.
TEST(ImageWindow, ZoomBoxShowsTheTenthTheNavigatorShows)
{
    ShownWindow s(400, 300);
    s.setImage(4000, 3000);
    QDoubleSpinBox* box = s.window().windowLayout()->zoomBox();
    const struct
    {
        double zoom, tenths;
    } cases[] = {{0.0885, 8.9}, {0.0125, 1.3}, {0.4565, 45.7}, {0.0235, 2.4}, {0.5, 50.0}};
    for (const auto& c : cases) {
        s.window().SetImageZoom(c.zoom, false);
        ASSERT_DOUBLE_EQ(s.window().imageZoom(), c.zoom);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !s.window().deferredUpdatePending(); }, 5000));
        EXPECT_DOUBLE_EQ(box->value(), c.tenths) << c.zoom;
        EXPECT_EQ(box->text().toStdString(), QString::number(c.tenths, 'f', 1).toStdString() + "%") << c.zoom;
        EXPECT_EQ(Navigator::zoomText(c.zoom).toStdString(), QString::number(c.tenths, 'g', 6).toStdString() + "%")
            << c.zoom;
    }
}

// The scroll bars follow every change of the viewport's size: an image that fills the view
// exactly has nothing to scroll once the rulers that narrowed the view have gone again.
TEST(ImageWindow, ScrollBarsFollowTheViewportWhenTheRulersComeAndGo)
{
    ShownWindow s(400, 300);
    s.setImage(800, 600);
    SnapContext* c = s.window().snapContext();
    ASSERT_NE(c, nullptr);
    s.window().SetImagePivotZoom(DPoint(400, 300), 0.5);
    ASSERT_EQ(s.window().mainViewport()->viewportSize(), ISize(400, 300));
    EXPECT_EQ(hbar(s)->maximum(), 0);
    EXPECT_EQ(vbar(s)->maximum(), 0);
    c->setRulersVisible(true);
    QApplication::processEvents();
    const ISize narrowed = s.window().mainViewport()->viewportSize();
    ASSERT_LT(narrowed.width, 400);
    EXPECT_EQ(hbar(s)->maximum(), (400 - narrowed.width) * 100);
    c->setRulersVisible(false);
    QApplication::processEvents();
    ASSERT_EQ(s.window().mainViewport()->viewportSize(), ISize(400, 300));
    EXPECT_EQ(hbar(s)->maximum(), 0);
    EXPECT_EQ(vbar(s)->maximum(), 0);
}

// A fit of a very wide image goes below the box's 1 %: the box shows its minimum, and leaving
// it unedited (Tab, Return) keeps the fitted view; a typed zoom still zooms.
TEST(ImageWindow, LeavingTheZoomBoxUneditedKeepsAFitBelowItsRange)
{
    ShownWindow s(400, 300);
    s.setImage(100000, 50);
    s.window().Fit2Viewport(false);
    const double fitted = s.window().imageZoom();
    ASSERT_LT(fitted, 0.01);
    QDoubleSpinBox* box = s.window().windowLayout()->zoomBox();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s.window().deferredUpdatePending(); }, 5000));
    EXPECT_DOUBLE_EQ(box->value(), 1.0);
    struct Case
    {
        const char* typed;  // nothing: the box is only entered and left
        int key;
        double zoom;        // 0: the fitted zoom
    };
    const Case cases[] = {{"", Qt::Key_Tab, 0}, {"", Qt::Key_Return, 0}, {"250", Qt::Key_Return, 2.5}};
    for (const Case& k : cases) {
        s.window().Fit2Viewport(false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !s.window().deferredUpdatePending(); }, 5000));
        box->setFocus();
        if (*k.typed) {
            box->selectAll();
            QTest::keyClicks(box, k.typed);
        }
        QTest::keyClick(box, Qt::Key(k.key));
        box->clearFocus();
        QApplication::processEvents();
        EXPECT_DOUBLE_EQ(s.window().imageZoom(), k.zoom == 0 ? fitted : k.zoom) << k.typed << " key " << k.key;
    }
}
