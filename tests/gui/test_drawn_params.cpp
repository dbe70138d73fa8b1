// Drawn parameter controls: the angle dial and its parameter, the dual-range slider and its
// parameter, the grey mixer hexagon and the hue-saturation disc. Positions are chosen so that the
// expected angles, values, sectors and weights follow from plain geometry.
#include "gui_test_support.h"
#include "widget_test_support.h"

#include "gui/widgets/GrayMixer.h"
#include "gui/widgets/HueSaturationWidget.h"
#include "gui/widgets/OrvexAngle.h"
#include "gui/widgets/OrvexAngleParam.h"
#include "gui/widgets/OrvexDualParam.h"
#include "gui/widgets/OrvexDualSlider.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

using namespace Orvex::GUI;
using WidgetTest::moveWithButtons;
using WidgetTest::waitUntil;

namespace {

// Installs the style before each test, so sizes that depend on it, such as handle widths and size
// hints, start the same even after a test that has changed the scale.
class DrawnParams : public ::testing::Test
{
protected:
    void SetUp() override { GuiTest::installStyle(QStringLiteral("ModernDarkShadow")); }
};

// Collects one argument of each recorded emission as integers, in order of emission. A signal that
// was not emitted gives an empty list. The index must exist in the signal's argument list.
QList<int> ints(const QSignalSpy& spy, int arg = 0)
{
    QList<int> out;
    for (const QList<QVariant>& args : spy)
        out.append(args.at(arg).toInt());
    return out;
}

// A parent that counts the wheel events reaching it.
class WheelCounter : public QWidget
{
public:
    int wheels = 0;

protected:
    void wheelEvent(QWheelEvent* e) override
    {
        // Accepting ends the event's way up the parent chain. Qt passes a wheel event to the
        // parent only if the child ignored it, so a count above zero means that the control under
        // test let it through.
        ++wheels;
        e->accept();
    }
};

// ----- angle ---------------------------------------------------------------------------------

// A 42 x 42 dial without frame has its centre at (21, 21) (inset 0, w' = 38).
constexpr int kC = 21;

TEST_F(DrawnParams, AngleIsBroughtIntoItsRangeWithBothEndsValid)
{
    // Whole periods, 360 or 180 degrees, are added or taken off until the input lies in the range.
    // From -180, 540 becomes 180 and stops there although -180 is the same direction. A half
    // circle starting at 30 covers 30 to 210, so 0 becomes 180.
    struct Case {
        bool half;
        int minimum;
        int input;
        int shown;
    };
    const Case cases[] = {
        {false, -180, 540, 180}, {false, -180, -200, 160}, {false, -180, 180, 180}, {false, -180, -180, -180},
        {false, -180, 361, 1},   {false, 0, -90, 270},     {false, 0, 360, 360},    {false, 0, 720, 360},
        {true, 0, 200, 20},      {true, 0, -10, 170},      {true, 0, 180, 180},     {true, 30, 0, 180},
    };
    for (const Case& c : cases) {
        OrvexAngleParam param;
        param.setHalfCircle(c.half);
        param.setMinimumAngle(c.minimum);
        QSignalSpy committed(&param, &OrvexAngleParam::valueChanged);
        param.setValue(c.input);
        EXPECT_EQ(param.spinBox()->value(), c.shown) << c.input << " from " << c.minimum;
        EXPECT_EQ(param.dial()->value(), c.shown) << c.input;
        EXPECT_EQ(param.lastValue(), c.shown);
        EXPECT_EQ(committed.count(), 0) << "setValue emits nothing";
        // The spin box spans the minimum plus one full period inclusive, which is why both ends
        // can be shown although they point the same way.
        const int span = c.half ? 180 : 360;
        EXPECT_EQ(param.spinBox()->minimum(), c.minimum);
        EXPECT_EQ(param.spinBox()->maximum(), c.minimum + span);
    }
}

TEST_F(DrawnParams, AngleUnderThePointerFollowsTheDirectionAndSnapsWithModifiers)
{
    // Offsets have y growing downwards, so a clockwise dial reads (0, 10) as 90 and a
    // counter-clockwise one reads (0, -10) as 90. Offset (8, 6) lies at 36.87 degrees and gives 37
    // unmodified, 35 with Shift and 30 with Control. With both keys held Shift's result applies.
    struct Case {
        QPoint offset; // from the centre, y down
        bool clockwise;
        Qt::KeyboardModifiers modifiers;
        int angle;
    };
    // (4, 3) and (4, -3) lie 36.87 degrees below and above the x axis (a 3-4-5 triangle).
    const Case cases[] = {
        {{10, 0}, true, Qt::NoModifier, 0},
        {{0, 10}, true, Qt::NoModifier, 90},
        {{0, -10}, true, Qt::NoModifier, -90},
        {{0, -10}, false, Qt::NoModifier, 90},
        {{10, 10}, true, Qt::NoModifier, 45},
        {{-10, 1}, true, Qt::NoModifier, 174},   // 174.3 degrees below the negative x axis
        {{-10, -1}, true, Qt::NoModifier, -174},
        {{8, 6}, true, Qt::NoModifier, 37},
        {{8, 6}, true, Qt::ShiftModifier, 35},
        {{8, -6}, true, Qt::ShiftModifier, -35},
        {{8, 6}, true, Qt::ControlModifier, 30},
        {{8, -6}, true, Qt::ControlModifier, -30},
        {{8, 6}, true, Qt::ControlModifier | Qt::ShiftModifier, 35},
        {{8, 6}, false, Qt::NoModifier, -37},
    };
    for (const Case& c : cases) {
        OrvexAngle dial;
        dial.resize(42, 42);
        dial.clockwise = c.clockwise;
        // No case expects 100, so each press is a real change and must emit shiftChanged exactly
        // once.
        dial.setValue(100);
        QSignalSpy shifts(&dial, &OrvexAngle::shiftChanged);
        QSignalSpy released(&dial, &OrvexAngle::valueChanged);
        const QPoint p = QPoint(kC, kC) + c.offset;
        QTest::mousePress(&dial, Qt::LeftButton, c.modifiers, p);
        EXPECT_EQ(dial.value(), c.angle) << c.offset.x() << "," << c.offset.y();
        EXPECT_EQ(ints(shifts), QList<int>{c.angle});
        EXPECT_EQ(released.count(), 0);
        // Released at the press position, so the angle does not change again. The dial itself does
        // not filter repeats here; OrvexAngleParam does that for its own valueChanged signal.
        QTest::mouseRelease(&dial, Qt::LeftButton, c.modifiers, p);
        EXPECT_EQ(ints(released), QList<int>{c.angle}) << "the release reports even an unchanged angle";
        EXPECT_EQ(shifts.count(), 1);
    }
}

TEST_F(DrawnParams, AngleOtherButtonsAreIgnored)
{
    OrvexAngle dial;
    dial.resize(42, 42);
    QSignalSpy shifts(&dial, &OrvexAngle::shiftChanged);
    QSignalSpy released(&dial, &OrvexAngle::valueChanged);
    // A left click at this point would give 90, so a value still at 0 shows that the button was
    // rejected before the angle was worked out.
    QTest::mouseClick(&dial, Qt::RightButton, Qt::NoModifier, QPoint(kC, kC + 10));
    EXPECT_EQ(dial.value(), 0);
    EXPECT_EQ(shifts.count() + released.count(), 0);
}

TEST_F(DrawnParams, AngleDragKeepsTheSpinBoxInStepAndCommitsOnceAtRelease)
{
    QWidget window;
    auto* param = new OrvexAngleParam(&window);
    // The fixed size keeps the centre at kC. A size chosen by the layout would shift every angle
    // used below.
    param->dial()->setFixedSize(42, 42);
    param->resize(220, 44);
    WidgetTest::showActive(&window);
    OrvexAngle* dial = param->dial();
    QSignalSpy shifts(dial, &OrvexAngle::shiftChanged);
    QSignalSpy committed(param, &OrvexAngleParam::valueChanged);

    QTest::mousePress(dial, Qt::LeftButton, Qt::NoModifier, QPoint(kC + 10, kC)); // 0: unchanged
    EXPECT_EQ(shifts.count(), 0);
    moveWithButtons(dial, QPoint(kC + 10, kC + 10), Qt::LeftButton); // 45
    EXPECT_EQ(param->spinBox()->value(), 45);
    moveWithButtons(dial, QPoint(kC, kC + 10), Qt::LeftButton); // 90
    EXPECT_EQ(param->spinBox()->value(), 90);
    // Only the distance from the centre changes, not the direction, so no further shiftChanged is
    // due.
    moveWithButtons(dial, QPoint(kC, kC + 12), Qt::LeftButton); // still 90
    EXPECT_EQ(ints(shifts), (QList<int>{45, 90}));
    EXPECT_EQ(committed.count(), 0) << "nothing committed while dragging";
    QTest::mouseRelease(dial, Qt::LeftButton, Qt::NoModifier, QPoint(kC, kC + 12));
    EXPECT_EQ(ints(committed), QList<int>{90});

    // A second click on the same angle commits nothing new.
    QTest::mouseClick(dial, Qt::LeftButton, Qt::NoModifier, QPoint(kC, kC + 10));
    EXPECT_EQ(committed.count(), 1);
}

TEST_F(DrawnParams, AngleTypedValueCommitsOnceWhenTheEditFinishes)
{
    QWidget window;
    auto* param = new OrvexAngleParam(&window);
    auto* other = new QLineEdit(&window);
    other->move(0, 60);
    WidgetTest::showActive(&window, param->spinBox());
    QSignalSpy committed(param, &OrvexAngleParam::valueChanged);
    QLineEdit* edit = param->spinBox()->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    // Selecting the old text makes the typed characters replace it instead of being inserted next
    // to it.
    edit->selectAll();
    // The minus sign and the lone 4 are passed through on the way to -45. None of these steps may
    // commit; only Return does.
    QTest::keyClicks(param->spinBox(), QStringLiteral("-45"));
    EXPECT_EQ(param->dial()->value(), -45) << "the dial follows the typing";
    QTest::keyClick(param->spinBox(), Qt::Key_Return);
    EXPECT_EQ(ints(committed), QList<int>{-45});
    other->setFocus(); // focus loss finishes the edit again, with nothing new
    QCoreApplication::processEvents();
    EXPECT_EQ(committed.count(), 1);
}

TEST_F(DrawnParams, AngleArrowStepsCommitAfterTheQuietPause)
{
    QWidget window;
    auto* param = new OrvexAngleParam(&window);
    WidgetTest::showActive(&window, param->spinBox());
    QSignalSpy committed(param, &OrvexAngleParam::valueChanged);
    QTest::keyClick(param->spinBox(), Qt::Key_Up);
    QTest::keyClick(param->spinBox(), Qt::Key_Up);
    EXPECT_EQ(param->dial()->value(), 2);
    EXPECT_EQ(committed.count(), 0) << "steps are intermediate changes";
    // The two steps end in one commit carrying 2, so the pause has to run from the last step. A
    // commit per step would give 1 and 2.
    ASSERT_TRUE(waitUntil([&] { return committed.count() > 0; }));
    EXPECT_EQ(ints(committed), QList<int>{2});
}

TEST_F(DrawnParams, AngleWheelStepsByModifierAndNeverScrollsTheParent)
{
    // Shift steps by 5 and Control by 10, and two notches with Shift give 10. With both keys held
    // the Control step applies, the opposite of the dial, where Shift takes precedence. One step
    // past 180 continues at -180, and the other way round.
    struct Case {
        Qt::KeyboardModifiers modifiers;
        int notches;
        int start;
        int result;
    };
    const Case cases[] = {
        {Qt::NoModifier, 1, 0, 1},
        {Qt::ShiftModifier, 1, 0, 5},
        {Qt::ControlModifier, 1, 0, 10},
        {Qt::ControlModifier | Qt::ShiftModifier, 1, 0, 10},
        {Qt::NoModifier, -1, 0, -1},
        {Qt::ShiftModifier, -2, 0, -10},
        {Qt::NoModifier, 1, 180, -180}, // the spin box wraps to its other end
        {Qt::NoModifier, -1, -180, 180},
    };
    for (const Case& c : cases) {
        // A fresh parent and parameter for each case, so neither the wheel count nor a commit
        // still pending from the case before can leak in.
        WheelCounter parent;
        auto* layout = new QVBoxLayout(&parent);
        auto* param = new OrvexAngleParam(&parent);
        layout->addWidget(param);
        WidgetTest::showActive(&parent);
        param->setValue(c.start);
        QSignalSpy committed(param, &OrvexAngleParam::valueChanged);
        WidgetTest::wheel(param->spinBox(), param->spinBox()->rect().center(), c.notches, c.modifiers);
        EXPECT_EQ(param->spinBox()->value(), c.result) << int(c.modifiers) << " x" << c.notches;
        EXPECT_EQ(param->dial()->value(), c.result);
        EXPECT_EQ(parent.wheels, 0) << "the wheel is consumed";
        ASSERT_TRUE(waitUntil([&] { return committed.count() > 0; })) << "commit follows the wheel";
        EXPECT_EQ(ints(committed), QList<int>{c.result});
    }
}

TEST_F(DrawnParams, AngleSpinBoxAndDialStayInStepOverTheWholeTurn)
{
    QWidget window;
    auto* param = new OrvexAngleParam(&window);
    OrvexAngle* dial = param->dial();
    dial->setFixedSize(201, 201); // no frame: w' = 197, centre (100.5, 100.5)
    param->resize(420, 210);
    WidgetTest::showActive(&window, param->spinBox());
    // Starts at the lower end, so that 360 single steps cover the whole range.
    param->setValue(-180);
    // Keyboard over the whole range of the spin box.
    for (int v = -179; v <= 180; ++v) {
        QTest::keyClick(param->spinBox(), Qt::Key_Up);
        ASSERT_EQ(param->spinBox()->value(), v);
        ASSERT_EQ(dial->value(), v) << "the dial follows each step";
    }
    // A drag once round the dial: every pointer position gives the angle of its direction.
    const double c = 2 + 197 / 2.0;
    // Created after the keyboard run, so the run's own commits before this point are not counted
    // against the drag.
    QSignalSpy committed(param, &OrvexAngleParam::valueChanged);
    QTest::mousePress(dial, Qt::LeftButton, Qt::NoModifier, QPoint(190, 100));
    for (int step = 0; step <= 720; ++step) {
        const double t = step * 3.14159265358979323846 / 360.0; // half-degree steps, clockwise on screen
        // The ideal point is rounded to a whole pixel, as a real pointer would be. The expected
        // angle is therefore computed from p and not from t; at radius 90 one pixel is about 0.64
        // degrees, more than one step of the loop.
        const QPoint p(int(std::lround(c + 90 * std::cos(t))), int(std::lround(c + 90 * std::sin(t))));
        moveWithButtons(dial, p, Qt::LeftButton);
        // Screen y grows downwards, so a clockwise angle is atan2(dy, dx); the range is [-180, 180].
        const double degrees = std::atan2(p.y() - c, p.x() - c) * 180.0 / 3.14159265358979323846;
        // Rounds halves away from zero, since the cast to int drops the fraction: 44.6 becomes
        // 45.1 and then 45, and -44.6 becomes -45.1 and then -45. Adding 0.5 to both signs would
        // turn -44.6 into -44.
        int expected = int(degrees >= 0 ? degrees + 0.5 : degrees - 0.5);
        if (expected == -180 && p.y() - c == 0.0)
            expected = dial->value(); // exactly on the seam both ends are valid
        ASSERT_EQ(dial->value(), expected) << "step " << step;
        ASSERT_EQ(param->spinBox()->value(), dial->value()) << "step " << step;
    }
    EXPECT_EQ(committed.count(), 0);
    // The whole turn, with its hundreds of changes, ends in one commit at the release.
    QTest::mouseRelease(dial, Qt::LeftButton, Qt::NoModifier, QPoint(190, 100));
    EXPECT_EQ(committed.count(), 1);
}

TEST_F(DrawnParams, AngleEmptyOrForeignTextIsRefused)
{
    QWidget window;
    auto* param = new OrvexAngleParam(&window);
    WidgetTest::showActive(&window, param->spinBox());
    param->setValue(30);
    QSignalSpy committed(param, &OrvexAngleParam::valueChanged);
    QLineEdit* edit = param->spinBox()->findChild<QLineEdit*>();
    struct Case {
        QString typed;
        int shown;
    };
    // The cases share one parameter and run in order, so the last one expects the 99 left by the
    // case before it. For 999 the first two digits are accepted, while the third would pass the
    // maximum of 180.
    const Case cases[] = {
        {QString(), 30},           // empty: the last value comes back
        {QStringLiteral("abc"), 30}, // letters are not taken
        {QStringLiteral("999"), 99}, // the digit that would leave the range is not taken
        {QStringLiteral("-"), 99},   // an unfinished number falls back
    };
    for (const Case& c : cases) {
        edit->selectAll();
        // Deletes the selected text, so each case begins with an empty field. For the first case
        // this is already the whole input.
        QTest::keyClick(param->spinBox(), Qt::Key_Backspace);
        if (!c.typed.isEmpty())
            QTest::keyClicks(param->spinBox(), c.typed);
        QTest::keyClick(param->spinBox(), Qt::Key_Return);
        EXPECT_EQ(param->spinBox()->value(), c.shown) << c.typed.toStdString();
        EXPECT_EQ(param->dial()->value(), c.shown) << c.typed.toStdString();
    }
    // The cases that fall back end on the value already in force, and the 30 came from setValue,
    // which counts as known. Only 99 is new.
    EXPECT_EQ(ints(committed), QList<int>{99}) << "one commit, for the one new value";
}

TEST_F(DrawnParams, AngleDialSizeAndTinyDialDrawsNothing)
{
    OrvexAngle dial;
    // The hint does not simply double with the scale: 41 and 81 fit 40 pixels times the scale plus
    // one pixel that is not scaled.
    EXPECT_EQ(dial.sizeHint(), QSize(41, 41));
    GuiTest::installStyle(QStringLiteral("ModernDarkShadow"), 2.0);
    EXPECT_EQ(dial.sizeHint(), QSize(81, 81));
    // Sets the scale back to normal, because the images below are drawn with the ordinary metrics.
    GuiTest::installStyle(QStringLiteral("ModernDarkShadow"));

    dial.resize(4, 4);
    dial.setValue(45);
    QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Empty render flags leave out the window background, so whatever ends up in the image was
    // painted by the dial itself.
    dial.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    // firstDifferent yields (-1, -1) when all pixels equal the given colour. Comparing with the
    // image's own first pixel asks only for a uniform picture, while the larger dial below is
    // compared with full transparency.
    EXPECT_EQ(GuiTest::firstDifferent(image, image.pixel(0, 0)), QPoint(-1, -1));
    // A dial of ordinary size draws its pointer.
    dial.resize(42, 42);
    QImage big(42, 42, QImage::Format_ARGB32_Premultiplied);
    big.fill(Qt::transparent);
    dial.render(&big, QPoint(), QRegion(), QWidget::RenderFlags());
    EXPECT_NE(GuiTest::firstDifferent(big, qRgba(0, 0, 0, 0)), QPoint(-1, -1));
}

// ----- dual range ----------------------------------------------------------------------------

// A slider whose track is exactly `track` pixels long, so that one pixel is (real span / track).
void sizeForTrack(OrvexDualSlider& s, int track)
{
    // The left handle's centre runs from half a handle width, and the right one's a whole handle
    // width further on. With a handle width of 8 and a track of 100 the width is 100 + 8 + 8 + 1 =
    // 117, and the right handle ends at 4 + 8 + 100 = 112, four pixels before the last column.
    // Halving before doubling keeps odd widths consistent with the slider's integer positions.
    const int w = track + 2 * (s.handleWidth() / 2) + s.handleWidth() + 1;
    s.resize(w, s.height());
}

TEST_F(DrawnParams, DualHandlesKeepTheirDistanceWithTheRangeEndWinningAsSpecified)
{
    // A request is limited by the other handle first and by its own side of the range last. Left
    // 60 with right 50 and distance 3 gives 47. In the range 0 to 2, left 1 is first limited to 2
    // - 3 = -1 and then raised to 0, while right 1 is raised to 0 + 3 = 3, beyond the range.
    struct Case {
        double realMax, distance, left, right;
        bool setLeft;
        double input;
        double expectLeft, expectRight;
    };
    const Case cases[] = {
        {100, 3, 10, 50, true, 60, 47, 50},   // the distance wins over the request
        {100, 3, 10, 50, true, -5, 0, 50},    // at least realMin
        {100, 3, 10, 50, false, 5, 10, 13},   // at least left + distance
        {100, 3, 10, 50, false, 150, 10, 100}, // at most realMax
        {2, 3, 0, 2, true, 1, 0, 2},          // realMin wins; the distance is not kept
        {2, 3, 0, 2, false, 1, 0, 3},         // left + distance wins, even above realMax
    };
    for (const Case& c : cases) {
        OrvexDualSlider s;
        // With no distance in force the start pair is taken as given, even 0 and 2, which are
        // closer together than the 3 set afterwards.
        s.setMinDistance(0);
        s.setRealRange(0, c.realMax);
        s.setRightRealValue(c.right);
        s.setLeftRealValue(c.left);
        QSignalSpy leftSpy(&s, &OrvexDualSlider::leftRealValueChanged);
        QSignalSpy rightSpy(&s, &OrvexDualSlider::rightRealValueChanged);
        // Set after the spies, so that they also prove that a new distance reports nothing when it
        // moves nothing. In the range 0 to 2 the pair stays although the distance cannot be met.
        s.setMinDistance(c.distance);
        ASSERT_DOUBLE_EQ(s.leftValue(), c.left);
        ASSERT_DOUBLE_EQ(s.rightValue(), c.right);
        EXPECT_EQ(leftSpy.count() + rightSpy.count(), 0) << "the new distance moved nothing";
        if (c.setLeft)
            s.setLeftRealValue(c.input);
        else
            s.setRightRealValue(c.input);
        EXPECT_DOUBLE_EQ(s.leftValue(), c.expectLeft) << c.input;
        EXPECT_DOUBLE_EQ(s.rightValue(), c.expectRight) << c.input;
        // Exactly one signal is due from the handle that moved and none from the other, since a
        // request for one handle must not push its neighbour.
        const bool leftMoved = c.expectLeft != c.left, rightMoved = c.expectRight != c.right;
        EXPECT_EQ(leftSpy.count(), leftMoved ? 1 : 0);
        EXPECT_EQ(rightSpy.count(), rightMoved ? 1 : 0);
    }
}

// A NaN passes every clamp, so it is refused before: the handles stay and nothing is reported.
TEST_F(DrawnParams, DualNaNHandleValuesAreRefused)
{
    for (bool left : {true, false}) {
        SCOPED_TRACE(left ? "left handle" : "right handle");
        OrvexDualSlider s;
        s.setUserValues(20, 50);
        QSignalSpy moved(&s, left ? &OrvexDualSlider::leftRealValueChanged : &OrvexDualSlider::rightRealValueChanged);
        if (left)
            s.setLeftRealValue(std::nan(""));
        else
            s.setRightRealValue(std::nan(""));
        EXPECT_DOUBLE_EQ(s.leftValue(), 20.0);
        EXPECT_DOUBLE_EQ(s.rightValue(), 50.0);
        EXPECT_EQ(moved.count(), 0);
    }
    OrvexDualSlider s;
    // The mapping needs an answer of its own here, because converting a NaN to an integer is
    // undefined in C++.
    EXPECT_EQ(s.realToUser(std::nan("")), 0) << "no user value of its own: the range's start";
}

TEST_F(DrawnParams, DualNewDistancePushesTheRightHandleFirst)
{
    OrvexDualSlider s;
    s.setMinDistance(0);
    // The right handle is still at its initial 100, so the pair is one unit apart and violates the
    // distance set below.
    s.setLeftRealValue(99);
    ASSERT_DOUBLE_EQ(s.rightValue(), 100);
    QSignalSpy left(&s, &OrvexDualSlider::leftUserValueChanged);
    QSignalSpy right(&s, &OrvexDualSlider::rightUserValueChanged);
    // The right handle would have to go to 99 + 3 = 102 but is held at 100, so the left one drops
    // to 100 - 3 = 97. Only the left signal may fire, because the right value ends where it was.
    s.setMinDistance(3); // the right side cannot pass realMax, so the left side gives way
    EXPECT_DOUBLE_EQ(s.rightValue(), 100);
    EXPECT_DOUBLE_EQ(s.leftValue(), 97);
    EXPECT_EQ(ints(left), QList<int>{97});
    EXPECT_EQ(right.count(), 0);
}

TEST_F(DrawnParams, DualScaleMappingRoundsHalvesUp)
{
    OrvexDualSlider s;
    // Ten user steps over a real span of 1, so real 0.25 is 2.5 steps and becomes 3, while 0.24 is
    // 2.4 and becomes 2. Input outside either range lands on the nearer end: real 7.0 gives 10,
    // and user -3 gives 0.0.
    s.setUserRange(0, 10);
    s.setRealRange(0.0, 1.0);
    struct Case {
        double real;
        int user;
    };
    const Case toUser[] = {{0.25, 3}, {0.24, 2}, {0.05, 1}, {-1.0, 0}, {0.0, 0}, {1.0, 10}, {7.0, 10}, {0.95, 10}};
    for (const Case& c : toUser)
        EXPECT_EQ(s.realToUser(c.real), c.user) << c.real;
    const Case toReal[] = {{0.0, -3}, {0.0, 0}, {0.5, 5}, {1.0, 10}, {1.0, 11}, {0.3, 3}};
    for (const Case& c : toReal)
        EXPECT_NEAR(s.userToReal(c.user), c.real, 1e-12) << c.user;
}

TEST_F(DrawnParams, DualLeftHandleDragMovesInWholeUserSteps)
{
    OrvexDualSlider s;
    s.setUserRange(0, 10);
    s.setRealRange(0.0, 10.0);
    s.setMinDistance(0);
    sizeForTrack(s, 100); // 10 pixels per user step
    WidgetTest::showActive(&s);
    QSignalSpy finished(&s, &OrvexDualSlider::editingFinished);
    const int x0 = s.leftPos();
    ASSERT_EQ(x0, s.handleWidth() / 2);
    // Pressed exactly on the handle's centre, so the offset of the grab is zero and the distances
    // below translate directly: 4 pixels are 0.4 steps, 5 are 0.5 and 37 are 3.7.
    QTest::mousePress(&s, Qt::LeftButton, Qt::NoModifier, QPoint(x0, s.height() / 2));
    moveWithButtons(&s, QPoint(x0 + 4, 1), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(s.leftValue(), 0.0) << "less than half a step";
    moveWithButtons(&s, QPoint(x0 + 5, 1), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(s.leftValue(), 1.0) << "half a step rounds up";
    moveWithButtons(&s, QPoint(x0 + 37, 1), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(s.leftValue(), 4.0);
    // The handle stands at 40 pixels while the pointer is at 37, because its position is derived
    // from the rounded value and not from the pointer.
    EXPECT_EQ(s.leftPos(), x0 + 40) << "drawn on the snapped value";
    QTest::mouseRelease(&s, Qt::LeftButton, Qt::NoModifier, QPoint(x0 + 37, 1));
    EXPECT_EQ(finished.count(), 1);
}

TEST_F(DrawnParams, DualStretchDragStopsAtTheEndAndKeepsTheWidth)
{
    OrvexDualSlider s;
    s.setMinDistance(0);
    sizeForTrack(s, 100); // one pixel per unit
    s.setUserValues(20, 50);
    WidgetTest::showActive(&s);
    QSignalSpy finished(&s, &OrvexDualSlider::editingFinished);
    // Halfway between the two handles, so the press grabs the stretch and not a handle.
    const int start = (s.leftPos() + s.rightPos()) / 2;
    QTest::mousePress(&s, Qt::LeftButton, Qt::NoModifier, QPoint(start, 1));
    // Runs well past the widget's right edge. The pair must stop together at 70 and 100; a right
    // handle that stopped alone would let the left one close in on it.
    for (int x = start + 10; x < s.width() + 40; x += 10)
        moveWithButtons(&s, QPoint(x, 1), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(s.rightValue(), 100.0);
    EXPECT_DOUBLE_EQ(s.leftValue(), 70.0);
    // Going back to the left moves both again.
    moveWithButtons(&s, QPoint(s.width() - 1 - s.handleWidth() / 2 - 20, 1), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(s.rightValue() - s.leftValue(), 30.0);
    EXPECT_DOUBLE_EQ(s.leftValue(), 50.0);
    QTest::mouseRelease(&s, Qt::LeftButton, Qt::NoModifier, QPoint(s.width() - 20, 1));
    // The release comes a little to the right of the last move, yet the values stay at 50 and 80,
    // so its own position is not applied.
    EXPECT_EQ(s.leftUserValue(), 50);
    EXPECT_EQ(s.rightUserValue(), 80);
    EXPECT_EQ(finished.count(), 1);
}

TEST_F(DrawnParams, DualPressesThatChangeNothing)
{
    // Each case ends on the pair it started with, by a different route. editingFinished is tied to
    // a difference between start and end, not to the press or to movement in between.
    struct Case {
        const char* what;
        bool rangeDrag;
        bool onStretch;
        int moveBy;
    };
    const Case cases[] = {
        {"stretch without range drag", false, true, 20},
        {"handle released where it began", true, false, 0},
        {"handle moved and brought back", true, false, 30},
    };
    for (const Case& c : cases) {
        OrvexDualSlider s;
        s.setMinDistance(0);
        sizeForTrack(s, 100);
        s.setUserValues(20, 50);
        s.rangeDrag = c.rangeDrag;
        WidgetTest::showActive(&s);
        QSignalSpy finished(&s, &OrvexDualSlider::editingFinished);
        QSignalSpy left(&s, &OrvexDualSlider::leftUserValueChanged);
        const int x = c.onStretch ? (s.leftPos() + s.rightPos()) / 2 : s.leftPos();
        QTest::mousePress(&s, Qt::LeftButton, Qt::NoModifier, QPoint(x, 1));
        if (c.moveBy) {
            moveWithButtons(&s, QPoint(x + c.moveBy, 1), Qt::LeftButton);
            if (!c.onStretch)
                moveWithButtons(&s, QPoint(x, 1), Qt::LeftButton);
        }
        QTest::mouseRelease(&s, Qt::LeftButton, Qt::NoModifier, QPoint(x, 1));
        EXPECT_DOUBLE_EQ(s.leftValue(), 20.0) << c.what;
        EXPECT_DOUBLE_EQ(s.rightValue(), 50.0) << c.what;
        EXPECT_EQ(finished.count(), 0) << c.what;
        // Only the stretch case promises silence on the way. A handle that is moved out and
        // brought back does change its value in between and may report that live.
        if (c.onStretch) {
            EXPECT_EQ(left.count(), 0) << c.what;
        }
    }
}

TEST_F(DrawnParams, DualLostReleaseFinishesTheDrag)
{
    OrvexDualSlider s;
    s.setMinDistance(0);
    sizeForTrack(s, 100);
    s.setUserValues(20, 50);
    WidgetTest::showActive(&s);
    QSignalSpy finished(&s, &OrvexDualSlider::editingFinished);
    QTest::mousePress(&s, Qt::LeftButton, Qt::NoModifier, QPoint(s.rightPos(), 1));
    moveWithButtons(&s, QPoint(s.rightPos() + 10, 1), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(s.rightValue(), 60.0);
    // Stands for a release that the widget did not get, for instance because it went to another
    // window. The slider has to close the drag by itself and report it once.
    WidgetTest::lostReleaseMove(&s, QPoint(s.rightPos(), 1));
    EXPECT_EQ(finished.count(), 1);
    // The button is reported as down again, but without a new press. The slider must not take up
    // the finished drag because of it.
    moveWithButtons(&s, QPoint(s.rightPos() + 20, 1), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(s.rightValue(), 60.0) << "no drag after the lost release";
}

TEST_F(DrawnParams, DualParamTypedLowerValueStopsAtTheGap)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* param = new OrvexDualParam(&window);
    layout->addWidget(param);
    param->setRange(0, 100);
    param->setMinimumGap(10);
    param->setValues(20, 50);
    WidgetTest::showActive(&window, param->minBox());
    QSignalSpy live(param, &OrvexDualParam::sliderChanged);
    QSignalSpy finished(param, &OrvexDualParam::valueChanged);
    param->minBox()->findChild<QLineEdit*>()->selectAll();
    QTest::keyClicks(param->minBox(), QStringLiteral("70"));
    // The digits typed so far are not passed on. Otherwise a half-typed 7 would already move the
    // handle.
    EXPECT_EQ(live.count(), 0) << "no keyboard tracking";
    QTest::keyClick(param->minBox(), Qt::Key_Return);
    // The upper value is 50 and the gap 10, so 70 is held at 40. The lower edit gives way and does
    // not push the upper value.
    EXPECT_EQ(param->minBox()->value(), 40);
    EXPECT_EQ(param->slider()->leftUserValue(), 40);
    // At least one, because the number of live reports on the way is left open. Only the last pair
    // and the single finished report are fixed.
    ASSERT_GE(live.count(), 1);
    EXPECT_EQ(live.last().at(0).toInt(), 40);
    EXPECT_EQ(live.last().at(1).toInt(), 50);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), 40);
    EXPECT_EQ(finished.at(0).at(1).toInt(), 50);

    // The upper value typed below lower + gap is raised.
    param->maxBox()->setFocus();
    param->maxBox()->findChild<QLineEdit*>()->selectAll();
    QTest::keyClicks(param->maxBox(), QStringLiteral("42"));
    QTest::keyClick(param->maxBox(), Qt::Key_Return);
    // The lower value is 40 by now, so 42 is raised to 40 + 10 = 50, which is the value the box
    // had before.
    EXPECT_EQ(param->maxBox()->value(), 50);
}

TEST_F(DrawnParams, DualParamReportsEachSettledPairOnce)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* param = new OrvexDualParam(&window);
    layout->addWidget(param);
    WidgetTest::showActive(&window, param->minBox());
    QSignalSpy live(param, &OrvexDualParam::sliderChanged);
    QSignalSpy finished(param, &OrvexDualParam::valueChanged);

    param->setValues(10, 60);
    EXPECT_EQ(finished.count(), 0) << "setValues never reports a finished edit";
    ASSERT_EQ(live.count(), 1);
    EXPECT_EQ(ints(live, 1), QList<int>{60});
    // Emitting the box's signal by hand acts as an edit that ends without a change. The pair from
    // setValues counts as reported, so nothing follows.
    emit param->minBox()->editingFinished();
    EXPECT_EQ(finished.count(), 0) << "unchanged after setValues";

    // Setting the range clears the memory of the last reported pair, although 10 and 60 are
    // unaffected by it. The same pair is therefore reported once more.
    param->setRange(0, 100);
    emit param->minBox()->editingFinished();
    ASSERT_EQ(finished.count(), 1) << "after setRange the next finished edit reports";
    EXPECT_EQ(finished.at(0).at(0).toInt(), 10);
    EXPECT_EQ(finished.at(0).at(1).toInt(), 60);

    // A step settles after the quiet time, once.
    QTest::keyClick(param->minBox(), Qt::Key_Up);
    EXPECT_EQ(param->slider()->leftUserValue(), 11);
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 2; }));
    EXPECT_EQ(finished.at(1).at(0).toInt(), 11);
    // The slider finishing on the pair that the spin box has already reported must stay silent, so
    // both controls share one last reported pair.
    emit param->slider()->editingFinished();
    EXPECT_EQ(finished.count(), 2);
}

TEST_F(DrawnParams, DualParamSliderDragMovesTheSpinBoxes)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* param = new OrvexDualParam(&window);
    layout->addWidget(param);
    param->setRange(0, 100);
    window.resize(300, 80);
    WidgetTest::showActive(&window);
    OrvexDualSlider* s = param->slider();
    // Done after the window is shown, because the layout gives the slider a size of its own at
    // that point and would undo an earlier resize.
    sizeForTrack(*s, 100);
    param->setValues(20, 50);
    QSignalSpy finished(param, &OrvexDualParam::valueChanged);
    QTest::mousePress(s, Qt::LeftButton, Qt::NoModifier, QPoint(s->rightPos(), 1));
    // One pixel is one unit on this track, so 15 pixels take the upper value from 50 to 65.
    moveWithButtons(s, QPoint(s->rightPos() + 15, 1), Qt::LeftButton);
    EXPECT_EQ(param->maxBox()->value(), 65);
    EXPECT_TRUE(param->maxBox()->hasFocus()) << "the dragged side's box takes the focus";
    QTest::mouseRelease(s, Qt::LeftButton, Qt::NoModifier, QPoint(s->rightPos(), 1));
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(1).toInt(), 65);
}

TEST_F(DrawnParams, DualParamSpinBoxesAndHandlesStayInStepOverTheWholeRange)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* param = new OrvexDualParam(&window);
    layout->addWidget(param);
    param->setRange(0, 100);
    param->setMinimumGap(5);
    WidgetTest::showActive(&window, param->minBox());
    OrvexDualSlider* s = param->slider();
    sizeForTrack(*s, 100); // one pixel per unit
    param->setValues(0, 100);
    // The lower box stepped up through its range, which ends at upper - gap.
    for (int v = 1; v <= 95; ++v) {
        // The upper value stays at 100 and the gap is 5, so 95 is the last step that goes through.
        // The box, the slider's value and the handle's pixel are compared after each step, so a
        // drift shows at the value where it begins.
        QTest::keyClick(param->minBox(), Qt::Key_Up);
        ASSERT_EQ(param->minBox()->value(), v);
        ASSERT_EQ(s->leftUserValue(), v);
        ASSERT_EQ(s->leftPos(), s->handleWidth() / 2 + v) << "the handle stands on the value";
    }
    QTest::keyClick(param->minBox(), Qt::Key_Up);
    EXPECT_EQ(param->minBox()->value(), 95) << "the gap holds";
    param->setValues(0, 100);
    // The right handle dragged pixel by pixel down to the gap and back to the end.
    const int half = s->handleWidth() / 2, offset = half + s->handleWidth();
    QTest::mousePress(s, Qt::LeftButton, Qt::NoModifier, QPoint(s->rightPos(), 1));
    for (int u = 99; u >= 0; --u) {
        moveWithButtons(s, QPoint(offset + u, 1), Qt::LeftButton);
        // The left handle stands at 0, so the right one follows the pointer down to 5 and waits
        // there while the pointer goes on to 0.
        const int expected = std::max(u, 5);
        ASSERT_EQ(s->rightUserValue(), expected) << u;
        ASSERT_EQ(param->maxBox()->value(), expected) << u;
    }
    for (int u = 0; u <= 100; ++u)
        moveWithButtons(s, QPoint(offset + u, 1), Qt::LeftButton);
    EXPECT_EQ(param->maxBox()->value(), 100);
    QTest::mouseRelease(s, Qt::LeftButton, Qt::NoModifier, QPoint(offset + 100, 1));
}

// A pair set by the program that is crossed, too close or outside the range shows in the spin
// boxes as the slider settles it (clamped into the range, the gap kept), never crossed.
TEST_F(DrawnParams, DualParamSetPairsAreSettledAsTheSliderKeepsThem)
{
    const int gap = 10;
    const struct { int a, b; } pairs[] = {{20, 50}, {300, -5}, {70, 30}, {95, 97}, {-10, 3}, {50, 55}, {-40, 400}};
    for (const auto& pair : pairs) {
        SCOPED_TRACE(testing::Message() << "setValues(" << pair.a << ", " << pair.b << ")");
        OrvexDualParam param;
        param.setRange(0, 100);
        // The range is set first and the gap second, so the gap applies to the range 0 to 100 that
        // the expected values are computed from.
        param.setMinimumGap(gap); // leaves both spin boxes the whole range
        QSignalSpy finished(&param, &OrvexDualParam::valueChanged);
        param.setValues(pair.a, pair.b);
        // The lower value settles first, at 90 at most, and the upper one follows it. (300, -5)
        // gives 90, then max(10, 100) = 100. (70, 30) gives 70 and 80, so a crossed pair is not
        // swapped. (95, 97) gives 90 and 100, and (-10, 3) gives 0 and 10.
        const int lower = std::clamp(pair.a, 0, 100 - gap);
        const int upper = std::max(std::clamp(pair.b, gap, 100), lower + gap);
        EXPECT_EQ(param.slider()->leftUserValue(), lower);
        EXPECT_EQ(param.slider()->rightUserValue(), upper);
        EXPECT_EQ(param.minBox()->value(), lower);
        EXPECT_EQ(param.maxBox()->value(), upper);
        emit param.minBox()->editingFinished();
        EXPECT_EQ(finished.count(), 0) << "the settled pair is the one last reported";
    }
}

TEST_F(DrawnParams, DualParamCaption)
{
    OrvexDualParam param;
    param.setText(QStringLiteral("Red"));
    EXPECT_EQ(param.text(), QStringLiteral("Red"));
    // The labels are looked up by object name, so renaming them in the control breaks this test
    // and not only a style sheet that refers to them.
    auto* minText = param.findChild<QLabel*>(QStringLiteral("MinValueText"));
    auto* top = param.findChild<QWidget*>(QStringLiteral("topTextes"));
    ASSERT_NE(minText, nullptr);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(minText->text(), QString());
    // The parameter itself is not shown here, so isVisible would be false in any case. isHidden
    // tells whether this child was hidden on its own account.
    EXPECT_TRUE(top->isHidden());
}

// ----- grey mixer ----------------------------------------------------------------------------

TEST_F(DrawnParams, MixerHitTestGivesSectorAndWeight)
{
    GrayMixer mixer;
    // Weights from the hexagon radius rho: (rho - 15) * 5 / 49 - 2, at scale 1.
    struct Case {
        QPoint p; // relative to the centre, y down
        int sector;
        double weight;
    };
    const Case cases[] = {
        {{0, -40}, 4, 31 * 5.0 / 49 - 2},  // top: magenta, rho = 40 / cos 30 = 46.19 -> 46
        {{0, 40}, 1, 31 * 5.0 / 49 - 2},   // bottom: green
        {{-40, 0}, 3, 25 * 5.0 / 49 - 2},  // left, on a vertex: rho = 40 -> cyan (angle 180 starts it)
        {{64, 0}, 0, 3.0},                 // right vertex of the outer hexagon: red
        {{200, 1}, 5, 3.0},                // far out, just below the axis: yellow, clamped
        {{-30, -30}, 2, (47 - 15) * 5.0 / 49 - 2}, // upper left: blue, rho = 42.43 cos 15 / cos 30 = 47.3
        {{16, 0}, 0, 5.0 / 49 - 2},        // just outside the inner hexagon
        {{10, -5}, 0, -2.0},               // inside the inner hexagon
    };
    for (const Case& c : cases) {
        // hitTest takes coordinates relative to the centre. Counter-clockwise from the right the
        // sectors are 0, 4, 2, 3, 1, 5, so neighbours on the hexagon do not have neighbouring
        // indices. The radius is rounded to a whole number before the weight is formed: 47.3
        // becomes 47 and gives 32 * 5 / 49 - 2, about 1.27.
        const auto [sector, weight] = mixer.hitTest(c.p.x(), c.p.y());
        EXPECT_EQ(sector, c.sector) << c.p.x() << "," << c.p.y();
        EXPECT_NEAR(weight, c.weight, 1e-5) << c.p.x() << "," << c.p.y();
    }
    EXPECT_GT(mixer.hitTest(16, 0).second, -2.0f);
}

class MixerWindow
{
public:
    MixerWindow()
    {
        // This size keeps the scale at 1, so the radii and weights of the hit test hold for clicks
        // in the widget as well.
        mixer.resize(131, 121); // centre (65, 60)
        WidgetTest::showActive(&mixer);
    }
    // Turns an offset from the centre into widget coordinates, with y still growing downwards, so
    // a negative y lies above the centre.
    QPoint at(int x, int y) const { return QPoint(65 + x, 60 + y); }
    GrayMixer mixer;
};

TEST_F(DrawnParams, MixerPressSetsTheSectorAndAnnouncesAtRelease)
{
    MixerWindow w;
    QSignalSpy changed(&w.mixer, &GrayMixer::changed);
    QTest::mousePress(&w.mixer, Qt::LeftButton, Qt::NoModifier, w.at(0, -40));
    // The weight is stored at the press already, while the signal waits for the release. A
    // listener thus gets one signal for a drag, however many moves it had.
    EXPECT_NEAR(w.mixer.weights()[4], 31 * 5.0 / 49 - 2, 1e-5);
    EXPECT_EQ(changed.count(), 0);
    // 60 / cos 30 is 69.3, which lies beyond the outer radius of 64, so the weight is held at 3.
    moveWithButtons(&w.mixer, w.at(0, -60), Qt::LeftButton); // rho 69 -> 3
    EXPECT_FLOAT_EQ(w.mixer.weights()[4], 3.0f);
    QTest::mouseRelease(&w.mixer, Qt::LeftButton, Qt::NoModifier, w.at(0, -60));
    EXPECT_EQ(changed.count(), 1);
    // The five other sectors must still have their initial weight of 0.5, since a press changes
    // one sector only.
    for (int k : {0, 1, 2, 3, 5})
        EXPECT_FLOAT_EQ(w.mixer.weights()[k], 0.5f) << "sector " << k;
}

TEST_F(DrawnParams, MixerDragStopsAtTheSectorBorder)
{
    MixerWindow w;
    QSignalSpy changed(&w.mixer, &GrayMixer::changed);
    QTest::mousePress(&w.mixer, Qt::LeftButton, Qt::NoModifier, w.at(0, -30)); // magenta, rho 35
    const float inside = w.mixer.weights()[4];
    EXPECT_NEAR(inside, 20 * 5.0 / 49 - 2, 1e-5);
    // 57.3 pixels from the centre and 29.25 degrees off the sector's middle, so rho is 57.3 * cos
    // 29.25 / cos 30 = 57.7, rounded to 58, and the weight is about 2.39.
    moveWithButtons(&w.mixer, w.at(28, -50), Qt::LeftButton); // angle 60.75, just inside magenta: rho 58
    const float atBorder = w.mixer.weights()[4];
    EXPECT_NEAR(atBorder, 43 * 5.0 / 49 - 2, 1e-5);
    // The drag belongs to the sector that was pressed. Moves over another sector are skipped,
    // neither applied there nor turned into a weight for the pressed one.
    moveWithButtons(&w.mixer, w.at(40, -40), Qt::LeftButton); // angle 45: red
    moveWithButtons(&w.mixer, w.at(60, -30), Qt::LeftButton);
    EXPECT_FLOAT_EQ(w.mixer.weights()[4], atBorder) << "stays at the last value inside";
    EXPECT_FLOAT_EQ(w.mixer.weights()[0], 0.5f) << "the next sector is not touched";
    QTest::mouseRelease(&w.mixer, Qt::LeftButton, Qt::NoModifier, w.at(60, -30));
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(DrawnParams, MixerInnerClickResetsOnceAndSetWeightsAnnouncesAtOnce)
{
    MixerWindow w;
    QSignalSpy changed(&w.mixer, &GrayMixer::changed);
    w.mixer.setWeights({1.f, -1.f, 2.f, 0.f, 0.5f, 3.f});
    EXPECT_EQ(changed.count(), 1);
    w.mixer.setWeights({1.f, -1.f, 2.f, 0.f, 0.5f, 3.f});
    EXPECT_EQ(changed.count(), 1) << "equal weights change nothing";

    // Offset (3, 2) is inside the inner hexagon, where a press means a reset of all six weights to
    // 0.5 and not a weight of -2 for one sector.
    QTest::mousePress(&w.mixer, Qt::LeftButton, Qt::NoModifier, w.at(3, 2));
    EXPECT_EQ(w.mixer.weights(), (GrayMixer::Weights{0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(changed.count(), 1) << "announced at the release";
    QTest::mouseRelease(&w.mixer, Qt::LeftButton, Qt::NoModifier, w.at(3, 2));
    EXPECT_EQ(changed.count(), 2);
    // All weights are 0.5 already, so the state at the release equals the one at the press and no
    // signal follows.
    QTest::mouseClick(&w.mixer, Qt::LeftButton, Qt::NoModifier, w.at(-4, 1));
    EXPECT_EQ(changed.count(), 2) << "a second reset changes nothing";
}

// A NaN weight has no radius: it keeps the sector's weight, and the rest still apply.
TEST_F(DrawnParams, MixerKeepsAWeightGivenAsNaN)
{
    const float nan = std::nanf("");
    GrayMixer mixer;
    mixer.resize(131, 121);
    mixer.setWeights({3.f, 3.f, 3.f, 3.f, 3.f, 3.f});
    QSignalSpy changed(&mixer, &GrayMixer::changed);
    mixer.setWeights({nan, 2.f, 3.f, 3.f, 3.f, nan});
    // The whole array can be compared only because the NaNs were not stored: a NaN is unequal even
    // to itself. The first and last sectors keep their 3, and the one real change, from 3 to 2, is
    // announced once.
    EXPECT_EQ(mixer.weights(), (GrayMixer::Weights{3.f, 2.f, 3.f, 3.f, 3.f, 3.f}));
    EXPECT_EQ(changed.count(), 1);
    // With every entry refused the weights equal the old ones, so this counts as no change. A
    // comparison made before replacing the NaNs would announce each time.
    mixer.setWeights({nan, nan, nan, nan, nan, nan});
    EXPECT_EQ(changed.count(), 1) << "nothing changed";
    const QImage image = mixer.grab().toImage();
    // upper right, half way out: the red sector at its kept full weight is bright there
    EXPECT_EQ(QColor(image.pixel(65 + 35, 60 - 20)), QColor(0xff, 0, 0));
}

TEST_F(DrawnParams, MixerSizeHintAndPainting)
{
    GrayMixer mixer;
    EXPECT_EQ(mixer.sizeHint(), QSize(64, 55));
    mixer.resize(131, 121);
    // Index 5 is the lower right sector, next to the red one on the hexagon although the two stand
    // at opposite ends of the array.
    mixer.setWeights({3.f, 3.f, 3.f, 3.f, 3.f, -2.f});
    const QImage image = mixer.grab().toImage();
    // Upper right (red sector, full weight) is bright red half way out; lower right (yellow,
    // weight -2) is muted yellow there; the centre is the dark grey inner hexagon.
    EXPECT_EQ(QColor(image.pixel(65 + 35, 60 - 20)), QColor(0xff, 0, 0));
    EXPECT_EQ(QColor(image.pixel(65 + 35, 60 + 20)), QColor(200, 200, 100));
    EXPECT_EQ(QColor(image.pixel(65 + 5, 60 + 2)), QColor(Qt::darkGray));
}

// ----- hue and saturation disc ---------------------------------------------------------------

TEST_F(DrawnParams, DiscColourOfHueAndSaturation)
{
    // The hue counts in turns and wraps, so -1/6 is 5/6, magenta. The saturation is held between 0
    // and 1. Lightness stays at one half, so hue 0.5 at saturation 0.5 has channels of 0.25 and
    // 0.75, rounded to 64 and 191, and saturation 0 gives 128 in each channel.
    struct Case {
        float hue, saturation;
        QRgb rgb;
    };
    const Case cases[] = {
        {0.f, 1.f, qRgb(255, 0, 0)},         {1.f / 3, 1.f, qRgb(0, 255, 0)},
        {2.f / 3, 1.f, qRgb(0, 0, 255)},     {-1.f / 6, 1.f, qRgb(255, 0, 255)},
        {0.5f, 0.5f, qRgb(64, 191, 191)},    {0.25f, 0.f, qRgb(128, 128, 128)},
        {0.1f, -1.f, qRgb(128, 128, 128)},   {1.f / 6, 2.f, qRgb(255, 255, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HueSaturationWidget::hslColor(c.hue, c.saturation).rgba(), c.rgb) << c.hue << " " << c.saturation;
}

TEST_F(DrawnParams, DiscPicksHueAndSaturationAndAnnouncesAtRelease)
{
    // The hue is the clockwise angle from the right, in turns. The radius is 50 and its inner
    // tenth counts as grey, so the saturation is (r / 50 - 0.1) / 0.9: at 45 pixels that is 0.8 /
    // 0.9, about 0.89. At (3, 1) the distance is 3.2 pixels, below 5, which gives 0, but the hue
    // is still taken from the direction.
    struct Case {
        QPoint offset; // from the centre (50, 50) of a 101 x 101 disc
        float hue, saturation;
    };
    const Case cases[] = {
        {{3, 1}, std::atan2(1.f, 3.f) / 6.2831853f, 0.f}, // inner tenth: grey at any hue
        {{0, 45}, 0.25f, 0.8f / 0.9f},                   // below: a quarter turn clockwise
        {{-50, 0}, 0.5f, 1.f},
        {{0, -90}, 0.75f, 1.f}, // beyond the rim
    };
    for (const Case& c : cases) {
        HueSaturationWidget disc;
        disc.resize(101, 101);
        WidgetTest::showActive(&disc);
        QSignalSpy changed(&disc, &HueSaturationWidget::changed);
        const QPoint p = QPoint(50, 50) + c.offset;
        QTest::mousePress(&disc, Qt::LeftButton, Qt::NoModifier, p);
        EXPECT_EQ(changed.count(), 0);
        QTest::mouseRelease(&disc, Qt::LeftButton, Qt::NoModifier, p);
        EXPECT_EQ(changed.count(), 1);
        EXPECT_NEAR(disc.value().first, c.hue, 1e-5) << c.offset.x() << "," << c.offset.y();
        EXPECT_NEAR(disc.value().second, c.saturation, 1e-5) << c.offset.x() << "," << c.offset.y();
    }
}

TEST_F(DrawnParams, DiscMarkerSitsAtTheCentreForSaturationZero)
{
    HueSaturationWidget disc;
    disc.resize(101, 101);
    QSignalSpy changed(&disc, &HueSaturationWidget::changed);
    disc.setValue(0.3f, 0.f);
    // A value set by the program is announced at once, since no release will follow, and the same
    // value given again is not.
    EXPECT_EQ(changed.count(), 1);
    disc.setValue(0.3f, 0.f);
    EXPECT_EQ(changed.count(), 1);
    QImage image = disc.grab().toImage();
    EXPECT_EQ(QColor(image.pixel(50, 50)), QColor(Qt::white));
    // Full saturation at hue 0 moves the marker to the right rim; the centre shows the grey zone.
    disc.setValue(0.f, 1.f);
    image = disc.grab().toImage();
    EXPECT_NE(QColor(image.pixel(50, 50)), QColor(Qt::white));
    // Column 100 is the last one of the 101, so the marker has to reach the widget's very edge.
    // rgb() ignores the alpha value, so only the colour itself is compared.
    EXPECT_EQ(QColor(image.pixel(50 + 50, 50)).rgb(), QColor(Qt::white).rgb()) << "marker on the rim";
    // Below the centre the disc shows the quarter-turn hue (90 degrees, between yellow and green).
    const QColor below(image.pixel(50, 50 + 40));
    // The tolerance of one degree allows for the hue being worked out again from channels rounded
    // to 8 bits.
    EXPECT_NEAR(below.hue(), 90, 1);
}

} // namespace
