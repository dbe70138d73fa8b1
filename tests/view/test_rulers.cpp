// Rulers: label steps by unit and zoom, ticks at the origin's pixel positions, the units menu and
// guides dragged out of the horizontal and vertical rulers.
#include "view_test_support.h"

#include "gpu/viewport/FastViewport.h"
#include "gpu/widget/GPUWidget.h"
#include "view/MouseInfoPanel.h"
#include "view/Ruler.h"
#include "view/SnapContext.h"
#include "view/tools/GuideTool.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace Orvex;
using namespace Orvex::DataView;
using ViewTest::ShownWindow;

namespace {
class CountingGuideTool : public GuideTool
{
public:
    CountingGuideTool() : GuideTool(true) {}
    void commitGuides(const QString& name) override { commits << name; }
    QStringList commits;
};

// Sends a pointer event to a widget at a global position (the ruler keeps the pointer grab).
void send(QWidget* w, QEvent::Type type, const QPoint& global, Qt::MouseButton b, Qt::MouseButtons held)
{
    QMouseEvent e(type, w->mapFromGlobal(global), global, b, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
} // namespace

TEST(Rulers, LabelStepsByUnitAndScale)
{
    struct Case
    {
        double t;
        int unit;
        double units;
        int parts, subparts;
    };
    const Case cases[] = {
        {1.0, 0, 50, 5, 2},       // pixels at zoom 1: a label every 50, ticks every 10 and 5
        {0.1, 0, 500, 5, 2},      // zoom 0.1: every 500 image pixels
        {72.0, 1, 1, 4, 4},       // inches at 72 dpi: every inch, quarters and sixteenths
        {300 / 25.4, 2, 5, 5, 1}, // millimetres at 300 dpi
        {1.0, 4, 36, 3, 4},       // points at 72 dpi
        {12.0, 5, 3, 3, 4},       // picas at 72 dpi
        {4.0, 6, 10, 2, 5},       // percent of a 400-pixel extent
    };
    for (const Case& c : cases) {
        const RulerStep s = rulerStep(c.t, c.unit, 1.0);
        EXPECT_DOUBLE_EQ(s.units, c.units) << c.unit << " t " << c.t;
        EXPECT_EQ(s.parts, c.parts) << c.unit << " t " << c.t;
        EXPECT_EQ(s.subparts, c.subparts) << c.unit << " t " << c.t;
    }
}

TEST(Rulers, LabelTicksCrossTheRulerAtTheOriginAndEveryFiftyPixels)
{
    ShownWindow s(400, 300);
    s.setImage(1000, 800);
    s.window().SetImagePivotZoom(DPoint(200, 150), 1.0);  // image x 0 at viewport x 0
    SnapContext* c = s.window().snapContext();
    c->setOrigin(IPoint(100, 0));
    RulerStyle style;
    style.background = Qt::white;
    style.marks = Qt::black;
    QImage img(400, 13, QImage::Format_RGB32);
    img.fill(Qt::white);
    drawRulerScale(&img, 1, s.window().mainViewport(), 0, 100, 72, style);
    auto marked = [&](int x, int y) { return img.pixel(x, y) != qRgb(255, 255, 255); };
    // Full-height ticks one pixel right of origin + k * 50 (left of the origin the labels read
    // 50 and 100 again, unsigned).
    for (int x : {1, 51, 101, 151, 201, 351}) {
        EXPECT_TRUE(marked(x, 0)) << x;
        EXPECT_TRUE(marked(x, 10)) << x;
    }
    // Part ticks every 10 pixels only reach 4 pixels up from the bottom border.
    EXPECT_FALSE(marked(111, 0));
    EXPECT_TRUE(marked(111, 10));
    EXPECT_FALSE(marked(126, 0));
    EXPECT_FALSE(marked(126, 8));
    EXPECT_TRUE(marked(126, 10));  // subpart tick at 5
}

// At every zoom and pan the label tick of the origin (one pixel right of its position, as at
// 100 %) stands where the viewport shows the origin's image column or row.
TEST(Rulers, TheOriginsTickFollowsTheZoomAndThePan)
{
    ShownWindow s(400, 300);
    s.setImage(1000, 800);
    SnapContext* c = s.window().snapContext();
    RulerStyle style;
    style.background = Qt::white;
    style.marks = Qt::black;
    const double zooms[] = {0.25, 1.0 / 3, 0.5, 1.0, 2.0, 3.0, 8.0};
    const IPoint origins[] = {{0, 0}, {100, 60}, {487, 333}};
    for (double z : zooms)
        for (const IPoint& o : origins) {
            c->setOrigin(o);
            s.window().SetImagePivotZoom(DPoint(o.x + 7.3, o.y + 5.1), z);
            for (int type : {1, 2}) {
                SCOPED_TRACE(testing::Message() << z * 100 << " %, origin " << o.x << "," << o.y << ", ruler " << type);
                const bool horizontal = type == 1;
                QImage img(horizontal ? 400 : 13, horizontal ? 13 : 300, QImage::Format_RGB32);
                img.fill(Qt::white);
                drawRulerScale(&img, type, s.window().mainViewport(), 0, horizontal ? o.x : o.y, 72, style);
                const DPoint at = s.window().imageToViewport(DPoint(o.x, o.y));
                const int tick = int(std::floor(horizontal ? at.x : at.y)) + 1;
                ASSERT_GE(tick, 0);
                ASSERT_LT(tick, horizontal ? 400 : 300);
                // A label tick crosses the whole ruler (the label text leaves the far end clear).
                int crossed = 0;
                for (int k = 0; k < 13; ++k)
                    crossed += (horizontal ? img.pixel(tick, k) : img.pixel(k, tick)) != qRgb(255, 255, 255);
                EXPECT_GE(crossed, 11) << "at " << tick;
            }
        }
}

TEST(Rulers, UnitsMenuChangesTheUnitsOnce)
{
    ShownWindow s(400, 300);
    SnapContext* c = s.window().snapContext();
    QSignalSpy changed(&s.window(), &ImageWindow::InternalAssistantChanged);
    c->horizontalRuler()->unitAction(0)->trigger();  // already pixels
    EXPECT_EQ(changed.count(), 0);
    c->horizontalRuler()->unitAction(2)->trigger();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(c->rulerStyle().units, 2);
    EXPECT_EQ(c->horizontalRuler()->unitAction(3)->text(), "cm");
}

namespace {
class RulerDragTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s = std::make_unique<ShownWindow>(400, 300);
        s->setImage(1000, 800);
        c = s->window().snapContext();
        c->setRulersVisible(true);
        s->window().SetImagePivotZoom(DPoint(500, 400), 1.0);
        c->setGuidesShown(true);
        c->setGuideTool(&tool);
        QApplication::processEvents();
    }
    // Presses on the ruler, drags to the viewport point and releases there.
    void drag(Ruler* ruler, const QPoint& to)
    {
        const QPoint start = ruler->mapToGlobal(QPoint(50, 5));
        send(ruler, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        const QPoint end = s->gpu().mapToGlobal(s->toWidget(to));
        send(ruler, QEvent::MouseMove, end, Qt::NoButton, Qt::LeftButton);
        send(ruler, QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton);
    }
    // The image pixel under a viewport point (zoom 1: whole-pixel offsets).
    DPoint imageAt(const QPoint& p) { return s->window().viewportToImage(DPoint(p.x(), p.y())); }
    std::unique_ptr<ShownWindow> s;
    SnapContext* c = nullptr;
    CountingGuideTool tool;
};
} // namespace

TEST_F(RulerDragTest, DraggingOutOfTheTopRulerAddsAHorizontalGuideAsOneUndoStep)
{
    drag(c->horizontalRuler(), QPoint(200, 123));
    ASSERT_EQ(c->guides().size(), 1u);
    const GuideRec& g = c->guides()[0];
    EXPECT_FLOAT_EQ(g.angle, 0.f);
    EXPECT_DOUBLE_EQ(g.x, 500.0);  // half the image width
    EXPECT_DOUBLE_EQ(g.y, imageAt(QPoint(200, 123)).y);
    EXPECT_EQ(tool.commits, QStringList({"New Guidelines"}));
    EXPECT_TRUE(c->guidesVisible());  // hidden guides are shown
    EXPECT_FALSE(s->window().isSecondaryEngaged());
    EXPECT_FALSE(c->horizontalRuler()->dragging());
}

TEST_F(RulerDragTest, DraggingOutOfTheLeftRulerAddsAVerticalGuide)
{
    drag(c->verticalRuler(), QPoint(77, 200));
    ASSERT_EQ(c->guides().size(), 1u);
    EXPECT_FLOAT_EQ(c->guides()[0].angle, 90.f);
    EXPECT_DOUBLE_EQ(c->guides()[0].x, imageAt(QPoint(77, 200)).x);
    EXPECT_DOUBLE_EQ(c->guides()[0].y, 400.0);
}

TEST_F(RulerDragTest, AGuideReleasedOutsideTheImageOrOnAnExistingOneAddsNothing)
{
    Ruler* r = c->horizontalRuler();
    const QPoint start = r->mapToGlobal(QPoint(50, 5));
    send(r, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    send(r, QEvent::MouseMove, s->gpu().mapToGlobal(s->toWidget(QPoint(200, 100))), Qt::NoButton, Qt::LeftButton);
    send(r, QEvent::MouseButtonRelease, r->mapToGlobal(QPoint(60, 5)), Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(c->guides().empty());
    EXPECT_TRUE(tool.commits.isEmpty());
    drag(r, QPoint(200, 123));
    drag(r, QPoint(200, 123));
    EXPECT_EQ(c->guides().size(), 1u);
    EXPECT_EQ(tool.commits.size(), 1);
}

TEST_F(RulerDragTest, EscapeDuringTheDragRecordsNothing)
{
    Ruler* r = c->horizontalRuler();
    send(r, QEvent::MouseButtonPress, r->mapToGlobal(QPoint(50, 5)), Qt::LeftButton, Qt::LeftButton);
    send(r, QEvent::MouseMove, s->gpu().mapToGlobal(s->toWidget(QPoint(200, 100))), Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(tool.dragging());
    EXPECT_TRUE(tool.guideLine().hasVisibleShapes());
    s->key(Qt::Key_Escape, true);
    EXPECT_FALSE(tool.dragging());
    EXPECT_FALSE(s->window().isSecondaryEngaged());
    send(r, QEvent::MouseButtonRelease, s->gpu().mapToGlobal(s->toWidget(QPoint(200, 100))), Qt::LeftButton,
         Qt::NoButton);
    EXPECT_TRUE(c->guides().empty());
    EXPECT_TRUE(tool.commits.isEmpty());
}

TEST_F(RulerDragTest, CtrlDragsInWholeTensAndNoDragStartsWhileGuidesAreHidden)
{
    Ruler* r = c->horizontalRuler();
    send(r, QEvent::MouseButtonPress, r->mapToGlobal(QPoint(50, 5)), Qt::LeftButton, Qt::LeftButton);
    const QPoint end = s->gpu().mapToGlobal(s->toWidget(QPoint(200, 127)));
    QMouseEvent move(QEvent::MouseMove, r->mapFromGlobal(end), end, Qt::NoButton, Qt::LeftButton,
                     Qt::ControlModifier);
    QApplication::sendEvent(r, &move);
    QMouseEvent up(QEvent::MouseButtonRelease, r->mapFromGlobal(end), end, Qt::LeftButton, Qt::NoButton,
                   Qt::ControlModifier);
    QApplication::sendEvent(r, &up);
    ASSERT_EQ(c->guides().size(), 1u);
    const double y = imageAt(QPoint(200, 127)).y;  // cut to whole tens before the offset is taken
    ASSERT_NE(std::fmod(y, 10.0), 0.0);
    EXPECT_DOUBLE_EQ(c->guides()[0].y, std::trunc(y / 10) * 10);
    c->setGuidesShown(false);
    drag(r, QPoint(200, 200));
    EXPECT_EQ(c->guides().size(), 1u);
}

TEST_F(RulerDragTest, LockedGuidesConsumeThePressAndStartNothing)
{
    QStringList told;
    SnapContext::setMessageBox([&](QWidget*, const QString&, const QString& text) { told << text; });
    c->setGuidesLocked(true);
    drag(c->horizontalRuler(), QPoint(200, 123));
    EXPECT_TRUE(c->guides().empty());
    EXPECT_TRUE(tool.commits.isEmpty());
    EXPECT_EQ(told, QStringList({"Guidelines is locked"}));
    SnapContext::setMessageBox({});
    c->setGuidesLocked(false);
    s->window().setSecondaryTool(nullptr);
}

TEST_F(RulerDragTest, LeavingTheRulerDuringADragEndsItOnce)
{
    Ruler* r = c->horizontalRuler();
    send(r, QEvent::MouseButtonPress, r->mapToGlobal(QPoint(50, 5)), Qt::LeftButton, Qt::LeftButton);
    const QPoint end = s->gpu().mapToGlobal(s->toWidget(QPoint(200, 123)));
    send(r, QEvent::MouseMove, end, Qt::NoButton, Qt::LeftButton);
    QCursor::setPos(end);
    ViewTest::heldButtons = Qt::NoButton;
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(r, &leave);
    EXPECT_FALSE(r->dragging());
    EXPECT_EQ(c->guides().size(), 1u);  // the release at the pointer ended the drag there
    send(r, QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(c->guides().size(), 1u);
    EXPECT_EQ(tool.commits.size(), 1);
}

TEST_F(RulerDragTest, AltDuringTheDragDropsTheSnapAndItsReleaseSnapsAgain)
{
    // A guide dragged to 3 pixels below the image's top edge snaps to it unless Alt is held.
    s->window().SetImagePivot(DPoint(500, 0));  // image top at viewport row 0
    Ruler* r = c->horizontalRuler();
    send(r, QEvent::MouseButtonPress, r->mapToGlobal(QPoint(50, 5)), Qt::LeftButton, Qt::LeftButton);
    const QPoint near = s->gpu().mapToGlobal(s->toWidget(QPoint(200, 3)));
    QCursor::setPos(near);
    send(r, QEvent::MouseMove, near, Qt::NoButton, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(tool.workingGuide().y, 0.0);
    s->key(Qt::Key_Alt, true, Qt::AltModifier);
    EXPECT_DOUBLE_EQ(tool.workingGuide().y, 3.0);
    s->key(Qt::Key_Alt, false);
    EXPECT_DOUBLE_EQ(tool.workingGuide().y, 0.0);
    s->key(Qt::Key_Escape, true);
    EXPECT_TRUE(c->guides().empty());
}

// A guide lands on the whole image pixel under the pointer at any zoom and pan; the press reference's
// screen rounding must not shift it (one screen pixel is sixteen image pixels at 1/16).
TEST_F(RulerDragTest, ADraggedGuideLandsUnderThePointerAtEveryZoomAndPan)
{
    struct Case {
        double zoom;
        DPoint pivot;
        QPoint to;
    };
    const Case cases[] = {
        {1.0 / 16, {500, 400}, {200, 151}},   {1.0 / 16, {333.3, 217.7}, {61, 97}},
        {1.0 / 8, {420.4, 390.9}, {233, 120}}, {0.3, {512.5, 401.25}, {199, 133}},
        {2.5, {100.1, 80.3}, {150, 211}},      {32, {20.03, 11.7}, {311, 257}},
        {1.0 / 3, {-150.6, -90.2}, {207, 181}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "zoom " << k.zoom << " pivot " << k.pivot.x << "," << k.pivot.y);
        for (int vertical = 0; vertical < 2; ++vertical) {
            c->setGuides({});
            s->window().SetImagePivotZoom(k.pivot, k.zoom);
            QApplication::processEvents();
            // The viewport's own mapping (checked on its own elsewhere) gives the pixel under the pointer.
            const DPoint i = imageAt(k.to);
            const double ix = i.x, iy = i.y;
            drag(vertical ? c->verticalRuler() : c->horizontalRuler(), k.to);
            ASSERT_EQ(c->guides().size(), 1u) << "vertical " << vertical;
            const GuideRec& g = c->guides()[0];
            if (vertical)
                EXPECT_DOUBLE_EQ(g.x, std::round(ix));
            else
                EXPECT_DOUBLE_EQ(g.y, std::round(iy));
        }
    }
}

// The modifiers while a guide is dragged: none or Shift snaps (within five screen pixels), Alt drops
// the snap, Ctrl cuts to whole tens (Alt too), Alt with Shift does neither.
TEST_F(RulerDragTest, ModifiersChooseBetweenSnapTensAndThePointer)
{
    struct Case
    {
        Qt::KeyboardModifiers mods;
        int row;
        double expected;  // image y of the guide with the image's top at row 0
    };
    const Qt::KeyboardModifiers altShift = Qt::AltModifier | Qt::ShiftModifier;
    const Case cases[] = {
        {Qt::NoModifier, 4, 0},         {Qt::ShiftModifier, 4, 0},     {Qt::NoModifier, 6, 6},
        {Qt::AltModifier, 4, 4},        {altShift, 4, 4},              {altShift, 17, 17},
        {Qt::ControlModifier, 17, 10},  {Qt::ControlModifier, 4, 0},   {Qt::ControlModifier | Qt::AltModifier, 27, 20},
        {Qt::ControlModifier | Qt::ShiftModifier, 33, 30},
    };
    for (const Case& k : cases) {
        c->setGuides({});
        s->window().SetImagePivot(DPoint(500, 0));  // image top at viewport row 0, zoom 1
        ASSERT_NEAR(imageAt(QPoint(200, 0)).y, 0.0, 1e-9);
        Ruler* r = c->horizontalRuler();
        send(r, QEvent::MouseButtonPress, r->mapToGlobal(QPoint(50, 5)), Qt::LeftButton, Qt::LeftButton);
        const QPoint end = s->gpu().mapToGlobal(s->toWidget(QPoint(200, k.row)));
        QMouseEvent move(QEvent::MouseMove, r->mapFromGlobal(end), end, Qt::NoButton, Qt::LeftButton, k.mods);
        QApplication::sendEvent(r, &move);
        QMouseEvent up(QEvent::MouseButtonRelease, r->mapFromGlobal(end), end, Qt::LeftButton, Qt::NoButton, k.mods);
        QApplication::sendEvent(r, &up);
        ASSERT_EQ(c->guides().size(), 1u) << int(k.mods) << " row " << k.row;
        EXPECT_DOUBLE_EQ(c->guides()[0].y, k.expected) << int(k.mods) << " row " << k.row;
    }
}

// While a guide is dragged the panel reads its position in the rulers' units at the context's
// resolution, as the shortest text of the converted value.
TEST_F(RulerDragTest, ThePanelReadsTheDraggedGuidesPositionInTheRulerUnits)
{
    // at: the image coordinate across the guide.
    struct Case { bool vertical; int units; double dpi; double at; const char* text; };
    const Case cases[] = {
        {false, 1, 100, 29, "Y: 0.29in"},  {true, 1, 100, 57, "X: 0.57in"}, {false, 1, 100, 115, "Y: 1.15in"},
        {true, 1, 100, 201, "X: 2.01in"},  {false, 3, 100, 100, "Y: 2.54cm"}, {true, 0, 72, 212, "X: 212px"},
        {false, 6, 72, 200, "Y: 25%"},     {true, 2, 254, 129, "X: 12.9mm"},
    };
    s->window().SetImagePivotZoom(DPoint(200, 150), 1.0);  // image pixel = viewport pixel
    QApplication::processEvents();
    for (const Case& k : cases) {
        c->setGuides({});
        ViewTest::setRulerUnits(*c, k.units, k.dpi);
        const IPoint v = s->window().imageToViewportI(k.vertical ? DPoint(k.at, 150) : DPoint(200, k.at));
        const QPoint to(v.x, v.y);
        ASSERT_DOUBLE_EQ(k.vertical ? imageAt(to).x : imageAt(to).y, k.at) << k.text;
        Ruler* ruler = k.vertical ? c->verticalRuler() : c->horizontalRuler();
        send(ruler, QEvent::MouseButtonPress, ruler->mapToGlobal(QPoint(50, 5)), Qt::LeftButton, Qt::LeftButton);
        const QPoint end = s->gpu().mapToGlobal(s->toWidget(to));
        send(ruler, QEvent::MouseMove, end, Qt::NoButton, Qt::LeftButton);
        MouseInfoPanel* panel = c->infoPanel(false);
        ASSERT_NE(panel, nullptr);
        auto* label = qobject_cast<QLabel*>(panel->widget());
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text().toStdString(), k.text);
        send(ruler, QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton);
    }
}
