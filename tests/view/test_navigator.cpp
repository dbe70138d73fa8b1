// The navigator: zoom texts and slider positions along the zoom-step table, typed zooms, the
// frame and thumbnail clicks that move the bound window.
#include "view_test_support.h"

#include "gpu/viewport/FastViewport.h"
#include "gpu/widget/GPUWidget.h"
#include "gui/styles/OrvexStyle.h"
#include "gui/styles/StyleRegistry.h"
#include "gui/widgets/OrvexSlider.h"
#include "view/MultiViewport.h"
#include "view/Navigator.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cmath>

using namespace Orvex;
using namespace Orvex::DataView;
using ViewTest::ShownWindow;

TEST(Navigator, ZoomTextAndSliderPositionAlongTheStepTable)
{
    EXPECT_EQ(Navigator::zoomText(1.0), "100%");
    EXPECT_EQ(Navigator::zoomText(1.0 / 3), "33.3%");
    EXPECT_EQ(Navigator::zoomText(64), "6400%");
    EXPECT_EQ(Navigator::sliderValueOf(0.01), 0);
    EXPECT_EQ(Navigator::sliderValueOf(64), 160000);
    EXPECT_EQ(Navigator::sliderValueOf(1.0), 80000);
    EXPECT_EQ(Navigator::sliderValueOf(3.0), 108571);  // five steps above 1: 0.5 + 5 / 28
    EXPECT_EQ(Navigator::sliderValueOf(0.5), 62222);   // two steps below: 0.5 - 2 / 18
}

namespace {
class NavigatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s = std::make_unique<ShownWindow>(400, 300);
        s->setImage(2000, 1000);
        nav = std::make_unique<Navigator>();
        nav->resize(200, 200);
        nav->show();
        (void)QTest::qWaitForWindowExposed(nav.get());
    }
    void TearDown() override
    {
        s->window().setNavigator(nullptr);
        if (thumb)
            nav->viewport()->disconnectSource(thumb.get());
        nav.reset();
    }
    // Binds the window and gives the thumbnail an image of the size.
    void bind(int w, int h)
    {
        thumb = ViewTest::patternPyramid(w, h);
        nav->viewport()->connectSource(thumb.get(), DPoint(0, 0), 0);
        s->window().setNavigator(nav.get());
        QApplication::processEvents();
    }
    void typeZoom(const QString& text)
    {
        nav->zoomBox()->setEditText(text);
        emit nav->zoomBox()->lineEdit()->editingFinished();
    }
    // Waits, within a minute, for a condition that the event loop brings about.
    template <typename Condition>
    static bool waitFor(Condition done)
    {
        for (int i = 0; i < 6000 && !done(); ++i)
            QTest::qWait(10);
        return done();
    }
    std::unique_ptr<ShownWindow> s;
    std::unique_ptr<Navigator> nav;
    std::unique_ptr<Orvex::DataStorage::DataPyramid> thumb;
};
} // namespace

TEST_F(NavigatorTest, UnboundControlsAreDisabledAtOneHundredPercent)
{
    EXPECT_EQ(nav->zoomBox()->currentText(), "100%");
    EXPECT_EQ(nav->zoomSlider()->value(), 80000);
    EXPECT_FALSE(nav->zoomBox()->isEnabled());
    EXPECT_FALSE(nav->zoomSlider()->isEnabled());
    EXPECT_FALSE(nav->zoomInButton()->isEnabled());
}

TEST_F(NavigatorTest, TypedZoomsAndTheFitEntry)
{
    bind(2000, 1000);
    ASSERT_TRUE(nav->zoomBox()->isEnabled());
    typeZoom("250");
    EXPECT_DOUBLE_EQ(s->window().imageZoom(), 2.5);
    EXPECT_EQ(nav->zoomBox()->currentText(), "250%");
    typeZoom("150%");
    EXPECT_DOUBLE_EQ(s->window().imageZoom(), 1.5);
    typeZoom("0.5");  // 0.005 is clamped to the smallest zoom
    EXPECT_DOUBLE_EQ(s->window().imageZoom(), 0.01);
    typeZoom("lots");
    EXPECT_DOUBLE_EQ(s->window().imageZoom(), 0.01);
    typeZoom(nav->fitText());
    EXPECT_DOUBLE_EQ(s->window().imageZoom(), 0.2);  // 400 / 2000
    EXPECT_EQ(nav->zoomBox()->currentText(), "20%");
    nav->zoomSlider()->setValue(Navigator::sliderValueOf(3.0));
    EXPECT_DOUBLE_EQ(s->window().imageZoom(), 3.0);
}

TEST_F(NavigatorTest, ClickingTheThumbnailCentresTheWindowThere)
{
    bind(1000, 500);  // half the window's image: kx = ky = 2
    s->window().SetImagePivotZoom(DPoint(1000, 500), 1.0);
    QApplication::processEvents();
    ASSERT_EQ(nav->scaleToWindow(), DPoint(2, 2));
    GPU::FastViewport* t = nav->viewport();
    // Thumbnail image point (100, 50), far from the frame, is window image point (200, 100).
    const DPoint v = t->imageToViewport(DPoint(100.25, 50.25));
    const QPoint at(int(v.x) + t->area().left, int(v.y) + t->area().top);
    QTest::mousePress(nav->gpuWidget(), Qt::LeftButton, Qt::NoModifier, at);
    const DPoint back = t->viewportToImage(DPoint(at.x() - t->area().left, at.y() - t->area().top));
    EXPECT_NEAR(s->window().imagePivot().x, std::max(200.0, back.x * 2), 0.51);
    EXPECT_NEAR(s->window().imagePivot().y, std::max(150.0, back.y * 2), 0.51);
    QTest::mouseRelease(nav->gpuWidget(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_TRUE(nav->frameDecoration().hasVisibleShapes());
}

TEST_F(NavigatorTest, APressInsideTheFrameGrabsItAPressOutsideCentresTheWindow)
{
    bind(1000, 500);  // kx = ky = 2
    GPU::FastViewport* t = nav->viewport();
    auto widgetPoint = [&](const DPoint& thumbImage) {
        const DPoint v = t->imageToViewport(thumbImage);
        return QPoint(int(std::lround(v.x)) + t->area().left, int(std::lround(v.y)) + t->area().top);
    };
    struct Case
    {
        const char* what;
        DPoint thumbImage;   // where the press goes
        DPoint pivotAfter;   // the window's pivot after the press
    };
    // The window shows (800, 350)-(1200, 650), the thumbnail's (400, 175)-(600, 325).
    const Case cases[] = {
        {"inside, near the frame's left edge", DPoint(410, 250), DPoint(1000, 500)},
        {"inside, near its bottom right", DPoint(590, 315), DPoint(1000, 500)},
        {"outside, near the thumbnail's top left", DPoint(20, 20), DPoint(200, 150)},
    };
    for (const Case& c : cases) {
        s->window().SetImagePivotZoom(DPoint(1000, 500), 1.0);
        QApplication::processEvents();
        const QPoint at = widgetPoint(c.thumbImage);
        QTest::mousePress(nav->gpuWidget(), Qt::LeftButton, Qt::NoModifier, at);
        EXPECT_NEAR(s->window().imagePivot().x, c.pivotAfter.x, 1.01) << c.what;
        EXPECT_NEAR(s->window().imagePivot().y, c.pivotAfter.y, 1.01) << c.what;
        QTest::mouseRelease(nav->gpuWidget(), Qt::LeftButton, Qt::NoModifier, at);
    }
    // A grabbed frame follows the pointer: ten thumbnail image pixels are twenty window pixels.
    s->window().SetImagePivotZoom(DPoint(1000, 500), 1.0);
    QApplication::processEvents();
    const QPoint from = widgetPoint(DPoint(410, 250)), to = widgetPoint(DPoint(420, 250));
    QTest::mousePress(nav->gpuWidget(), Qt::LeftButton, Qt::NoModifier, from);
    QMouseEvent move(QEvent::MouseMove, to, nav->gpuWidget()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(nav->gpuWidget(), &move);
    QTest::mouseRelease(nav->gpuWidget(), Qt::LeftButton, Qt::NoModifier, to);
    const double moved = (t->viewportToImage(DPoint(to.x() - t->area().left, 0)).x -
                          t->viewportToImage(DPoint(from.x() - t->area().left, 0)).x) * 2;
    EXPECT_NEAR(s->window().imagePivot().x, 1000 + moved, 0.51);  // within the view's own rounding
    EXPECT_NEAR(s->window().imagePivot().y, 500, 0.51);
}

TEST_F(NavigatorTest, ZoomButtonsStepAlongTheTable)
{
    bind(2000, 1000);
    s->window().SetImageZoom(1.0);
    nav->zoomInButton()->click();
    EXPECT_DOUBLE_EQ(s->window().imageZoom(), 1.25);
    nav->zoomOutButton()->click();
    nav->zoomOutButton()->click();
    EXPECT_DOUBLE_EQ(s->window().imageZoom(), 0.66);
    EXPECT_EQ(nav->zoomSlider()->value(), Navigator::sliderValueOf(0.66));
    // below 1 % (a fit of a very wide image) zooming out stays there rather than zooming in
    s->window().SetImageZoom(0.005, false);
    nav->zoomOutButton()->click();
    EXPECT_DOUBLE_EQ(s->window().imageZoom(), 0.005);
}

TEST_F(NavigatorTest, AZoomChosenInTheBoxGivesTheKeyboardBackToTheImage)
{
    bind(2000, 1000);
    s->window().SetImageZoom(1.0);
    // The editor's tool key and Run, as shortcuts of the window that shows the image.
    QAction tool(&s->window()), run(&s->window());
    tool.setShortcut(Qt::Key_B);
    run.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    s->window().addAction(&tool);
    s->window().addAction(&run);
    QSignalSpy toolKeys(&tool, &QAction::triggered), runKeys(&run, &QAction::triggered);
    QComboBox* box = nav->zoomBox();
    QWidget* const keyboard = nullptr;  // keys go where the keyboard is, as a user's do

    const auto pickFromList = [box](const char* level) {
        box->showPopup();
        QAbstractItemView* list = box->view();
        ASSERT_TRUE(waitFor([list] { return list->isVisible(); }));
        const QRect item = list->visualRect(list->model()->index(box->findText(level), 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, item.center());
    };
    const struct
    {
        bool typed;  // typed and Return, else picked from the list
        const char* level;
        double zoom;
    } cases[] = {{false, "200%", 2.0}, {true, "250", 2.5}, {false, "50%", 0.5}};
    int round = 0;
    for (const auto& c : cases) {
        ++round;
        // The user clicks into the box, which takes the keyboard, and chooses a zoom.
        nav->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(nav.get()));
        QTest::mouseClick(box->lineEdit(), Qt::LeftButton);
        ASSERT_TRUE(box->hasFocus());
        if (c.typed) {
            box->lineEdit()->selectAll();
            QTest::keyClicks(keyboard, c.level);
            QTest::keyClick(keyboard, Qt::Key_Return);
        } else {
            pickFromList(c.level);
        }
        ASSERT_TRUE(waitFor([&] { return s->window().imageZoom() == c.zoom; })) << c.level;
        ASSERT_TRUE(waitFor([box] { return !box->hasFocus(); })) << c.level;
        const QString shown = box->currentText();

        // What is typed next goes to the image's window, not into the box.
        QTest::keyClick(keyboard, Qt::Key_B);
        QTest::keyClick(keyboard, Qt::Key_R, Qt::ControlModifier);
        EXPECT_EQ(toolKeys.count(), round) << c.level;
        EXPECT_EQ(runKeys.count(), round) << c.level;
        EXPECT_EQ(box->currentText(), shown) << c.level;
        EXPECT_EQ(QApplication::focusWidget(), s->window().multiViewport()->widget()) << c.level;
    }
}

// At a larger interface scale the font grows, and the zoom box with it: a zoom such as "100%"
// was shown cut to "00%" at 150 % because the box kept its 80-pixel width.
TEST(NavigatorScale, TheZoomBoxShowsEveryZoomWholeAtEachInterfaceScale)
{
    const QString before = QApplication::style()->objectName();
    for (const double scale : {1.0, 1.5, 2.0}) {
        auto* style = qobject_cast<Style::OrvexStyle*>(Style::createStyle(QStringLiteral("ModernDarkShadow")));
        ASSERT_TRUE(style);
        style->setScale(scale);  // before it is installed, so that polishing scales the font
        QApplication::setStyle(style);
        Navigator nav;
        nav.resize(int(260 * scale), int(260 * scale));
        nav.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&nav));
        QComboBox* box = nav.zoomBox();
        EXPECT_EQ(box->width(), qRound(80 * scale)) << scale;
        QLineEdit* edit = box->lineEdit();
        const QFontMetrics fm(edit->font());
        const QMargins m = edit->textMargins();
        const int room = edit->contentsRect().width() - m.left() - m.right();
        QStringList zooms = {QStringLiteral("13.8%"), QStringLiteral("33.3%")};
        for (int i = 2; i < box->count(); ++i)
            zooms << box->itemText(i);
        for (const QString& z : zooms)
            EXPECT_LE(fm.horizontalAdvance(z), room) << scale << " " << z.toStdString();
    }
    if (QStyle* plain = QStyleFactory::create(before))
        QApplication::setStyle(plain);
}

// The zoom slider keeps to the style's navigator width and takes the room beside the zoom box
// before the spacer does: in a wide navigator it had grown along with the spacer without end.
TEST(NavigatorScale, TheZoomSliderKeepsToTheStyleWidthAtTheRightEdge)
{
    const QString before = QApplication::style()->objectName();
    struct Case {
        const char* style;
        int navWidth;
        int sliderWidth;  // 133 in the classic styles, 233 in the modern ones, else what is left
                          // beside the box (margins 6 and 6, box 80, spacing 6)
    };
    for (const Case& c : {Case{"ModernDarkShadow", 900, 233}, Case{"ModernDarkShadow", 300, 300 - 12 - 80 - 6},
                          Case{"MidStyle", 900, 133}}) {
        QApplication::setStyle(Style::createStyle(QString::fromLatin1(c.style)));
        Navigator nav;
        nav.resize(c.navWidth, 260);
        nav.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&nav));
        auto* slider = nav.findChild<GUI::OrvexSlider*>(QStringLiteral("ZoomSlider"));
        ASSERT_TRUE(slider);
        EXPECT_EQ(slider->width(), c.sliderWidth) << c.style << " " << c.navWidth;
        EXPECT_GT(slider->x(), nav.zoomBox()->geometry().right()) << c.style << " " << c.navWidth;
    }
    if (QStyle* plain = QStyleFactory::create(before))
        QApplication::setStyle(plain);
}

// The frame outlines the part of the image that the window shows, mapped into the thumbnail (the
// outline sits one pixel outside it on the sides it is grown), after zooms and pans made elsewhere.
TEST_F(NavigatorTest, TheFrameOutlinesTheVisiblePartAfterZoomsAndPans)
{
    bind(1000, 500);  // kx = ky = 2
    struct Case
    {
        double zoom;
        DPoint pivot;
    };
    const Case cases[] = {{1.0, {1000, 500}}, {0.5, {700, 400}}, {2.5, {333.3, 250.7}},
                          {8.0, {1800.2, 900.6}}, {1.0 / 3, {1000, 500}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "zoom " << k.zoom << " pivot " << k.pivot.x << "," << k.pivot.y);
        s->window().SetImagePivotZoom(k.pivot, k.zoom);
        QApplication::processEvents();
        const GPU::DRectT r = s->window().visibleImageRect(true);
        const GPU::DRectT want = nav->viewport()->imageRectToViewport(
            GPU::DRectT(r.left / 2, r.top / 2, r.right / 2, r.bottom / 2));
        ASSERT_TRUE(nav->frameDecoration().hasVisibleShapes());
        const GPU::DRectT got = nav->frameDecoration().ViewBounds();
        EXPECT_NEAR(got.left, want.left, 1.01);
        EXPECT_NEAR(got.top, want.top, 1.01);
        EXPECT_NEAR(got.right, want.right, 1.01);
        EXPECT_NEAR(got.bottom, want.bottom, 1.01);
    }
}

// Zooms typed into the box as the user types them: a number is rounded to a tenth of a percent
// and held to 1 % .. 6400 %; a text that names no finite number leaves the view as it was.
TEST_F(NavigatorTest, TypedTextsZoomOnlyByFiniteNumbers)
{
    bind(2000, 1000);
    struct Case
    {
        const char* typed;
        double zoom;  // 0: unchanged
    };
    const Case cases[] = {{"250", 2.5},   {"12.34", 0.123}, {"-50", 0.01}, {"7000%", 64}, {"nan", 0},
                          {"NaN%", 0},    {"inf", 0},       {"-inf", 0},   {"1e400", 0},  {"abc", 0}};
    for (const Case& k : cases) {
        s->window().SetImagePivotZoom(DPoint(1000, 500), 1.5);
        QApplication::processEvents();
        QLineEdit* edit = nav->zoomBox()->lineEdit();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, k.typed);
        QTest::keyClick(edit, Qt::Key_Return);
        QApplication::processEvents();
        const double want = k.zoom == 0 ? 1.5 : k.zoom;
        EXPECT_DOUBLE_EQ(s->window().imageZoom(), want) << k.typed;
        const GPU::DRectT r = s->window().visibleImageRect(true);
        EXPECT_TRUE(std::isfinite(r.left) && std::isfinite(r.right) && r.right > r.left) << k.typed;
    }
}

namespace {
// One axis of a view by the view's rules: an image no wider than the view is centred, a wider one
// shows the part about the pivot without passing its edges; offsets are whole pixels. Returns
// the viewport position of image coordinate 0 and, in [lo, hi), the visible image coordinates.
double axisStart(double n, double z, double view, double pivot, double& lo, double& hi)
{
    const double scaled = n * z;
    double o = scaled <= view ? (scaled - view) / 2 : std::clamp(pivot * z - view / 2, 0.0, scaled - view);
    o = std::trunc(o < 0 ? o - 0.5 : o + 0.5);
    lo = std::max(0.0, o / z);
    hi = std::min(n, (o + view) / z);
    return -o;
}
} // namespace

// The frame outlines the window's visible part of tall, wide, one-pixel and unevenly halved
// images at the smallest, whole and largest zooms. Oracle: the views' geometry worked out from
// the sizes, zooms and pivots (the thumbnail fitted to its viewport), and the frame grown by a
// pixel on each side in the classic style.
TEST_F(NavigatorTest, TheFrameFitsTallWideAndOnePixelImages)
{
    struct Case
    {
        ISize image, thumb;
        double zoom;
        DPoint pivot;
    };
    const Case cases[] = {
        {{1, 1}, {1, 1}, 1.0, {0.5, 0.5}},           {{1, 1}, {1, 1}, 64, {0.5, 0.5}},
        {{1, 500}, {1, 500}, 1.0, {0.5, 250}},       {{1, 500}, {1, 500}, 8.0, {0.5, 17}},
        {{500, 1}, {500, 1}, 1.0, {480, 0.5}},       {{3000, 20}, {3000, 20}, 0.5, {2999, 10}},
        {{20, 3000}, {20, 3000}, 0.01, {10, 1500}},  {{20, 3000}, {20, 3000}, 2.0, {10, 1}},
        {{2000, 1000}, {1000, 500}, 4.0, {1900.3, 60.7}}, {{7, 3}, {4, 2}, 16.0, {3.5, 1.5}},
        {{1001, 999}, {501, 500}, 1.0, {1000, 0}},
    };
    ASSERT_FALSE(Style::isModernStyle());
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.image.width << "x" << k.image.height << " at " << k.zoom * 100 << " %");
        s->window().setNavigator(nullptr);
        if (thumb)
            nav->viewport()->disconnectSource(thumb.get());
        s->setImage(k.image.width, k.image.height);
        bind(k.thumb.width, k.thumb.height);
        s->window().SetImagePivotZoom(k.pivot, k.zoom);
        QApplication::processEvents();
        ASSERT_DOUBLE_EQ(s->window().imageZoom(), k.zoom);
        const GPU::FastViewport& w = *s->window().mainViewport();
        double x0, x1, y0, y1, unused0, unused1;
        axisStart(k.image.width, k.zoom, w.viewportWidth(), k.pivot.x, x0, x1);
        axisStart(k.image.height, k.zoom, w.viewportHeight(), k.pivot.y, y0, y1);
        const GPU::FastViewport& t = *nav->viewport();
        const double tw = t.viewportWidth(), th = t.viewportHeight();
        const double f = std::trunc(std::min(th / k.thumb.height, tw / k.thumb.width) * 1e6) / 1e6;
        const double left = axisStart(k.thumb.width, f, tw, k.thumb.width / 2.0, unused0, unused1);
        const double top = axisStart(k.thumb.height, f, th, k.thumb.height / 2.0, unused0, unused1);
        const double kx = double(k.image.width) / k.thumb.width, ky = double(k.image.height) / k.thumb.height;
        ASSERT_TRUE(nav->frameDecoration().hasVisibleShapes());
        const GPU::DRectT got = nav->frameDecoration().ViewBounds();
        EXPECT_NEAR(got.left, left + x0 / kx * f - 1, 0.01);
        EXPECT_NEAR(got.right, left + x1 / kx * f + 1, 0.01);
        EXPECT_NEAR(got.top, top + y0 / ky * f - 1, 0.01);
        EXPECT_NEAR(got.bottom, top + y1 / ky * f + 1, 0.01);
    }
}
