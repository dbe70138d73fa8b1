// The raw controls of the parameter widgets: the spin boxes that hold back typed values and
// report finished edits, and the sliders with a floating-point range and an end-of-move signal.
#include "widget_test_support.h"

#include "gui/widgets/OrvexSlider.h"
#include "gui/widgets/OrvexSpinBox.h"
#include "gui/widgets/OrvexSpinBoxDbl.h"
#include "gui/widgets/SkinnedSlider.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Orvex::GUI;
using WidgetTest::waitUntil;

namespace {

// A window with a spin box and a second focus target.
struct SpinFixture {
    // The order of the members matters: the spies are initialized from box, so they follow it. At
    // the end the spies go first, and the window last, taking both child widgets with it.
    QWidget window;
    OrvexSpinBox* box;
    QLineEdit* other;
    QSignalSpy changed;
    QSignalSpy finalized;
    QSignalSpy popup;

    SpinFixture()
        : box(new OrvexSpinBox(&window)), other(new QLineEdit(&window)),
          changed(box, &OrvexSpinBox::valueChanged), finalized(box, &OrvexSpinBox::finalizedValue),
          popup(box, &OrvexSpinBox::showPopup)
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(box);
        layout->addWidget(other);
        box->spinBox()->setRange(0, 1000);
        window.resize(200, 80);
        // The spin box gets the focus here, and the tests rely on it: typed values are held back
        // with the focus, while a change without it is reported at once.
        WidgetTest::showActive(&window, box);
    }
    QSpinBox* inner() const { return box->spinBox(); }
    // Selecting everything first makes the first digit replace the old value. Each key is an edit
    // of its own, so "123" passes through 1 and 12.
    void typeText(const char* text)
    {
        inner()->selectAll();
        QTest::keyClicks(inner(), QString::fromLatin1(text));
    }
};

// The first argument of each emission in order, so that one comparison covers count and values.
QList<int> ints(const QSignalSpy& spy)
{
    QList<int> out;
    for (const QList<QVariant>& args : spy)
        out.append(args.at(0).toInt());
    return out;
}

} // namespace

TEST(OrvexSpinBox, TypedValueIsReportedOnceAfterQuietTicksThenFinishedByEnter)
{
    SpinFixture f;
    ASSERT_TRUE(f.inner()->hasFocus());
    f.typeText("123");
    EXPECT_EQ(f.changed.count(), 0) << "typing is held back";
    EXPECT_TRUE(f.box->isDelaying());
    // No key is sent while waiting, so it is the delay running out that brings the report: a
    // single one, for 123, with 1 and 12 never seen.
    ASSERT_TRUE(waitUntil([&] { return f.changed.count() > 0; }));
    EXPECT_EQ(ints(f.changed), QList<int>({123}));
    QTest::keyClick(f.inner(), Qt::Key_Return);
    EXPECT_EQ(ints(f.changed), QList<int>({123})) << "no second live report";
    // Enter finds the change already reported and adds only the finalized value.
    EXPECT_EQ(ints(f.finalized), QList<int>({123}));
}

TEST(OrvexSpinBox, EnterBeforeTheDelayDeliversTheHeldChangeFirst)
{
    SpinFixture f;
    // Both signals write into one list, because two separate spies could not tell which of them
    // came first.
    QList<QString> order;
    QObject::connect(f.box, &OrvexSpinBox::valueChanged, [&](int v) { order << QStringLiteral("c%1").arg(v); });
    QObject::connect(f.box, &OrvexSpinBox::finalizedValue, [&](int v) { order << QStringLiteral("f%1").arg(v); });
    f.typeText("45");
    QTest::keyClick(f.inner(), Qt::Key_Enter);
    EXPECT_EQ(order, QList<QString>({"c45", "f45"}));
    // Enter ends the delay as well, so the held change cannot be reported again later.
    EXPECT_FALSE(f.box->isDelaying());
}

TEST(OrvexSpinBox, FocusLossWithoutChangeFinalizesNothing)
{
    SpinFixture f;
    f.typeText("7");
    // Enter finishes the edit with 7; from then on there is nothing new for a loss of focus to
    // finish.
    QTest::keyClick(f.inner(), Qt::Key_Return);
    ASSERT_EQ(ints(f.finalized), QList<int>({7}));
    f.other->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    // The focus returns and leaves a second time, since a fresh visit without an edit must
    // finalize nothing either.
    f.box->setFocus(Qt::TabFocusReason);
    f.other->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    EXPECT_EQ(ints(f.finalized), QList<int>({7}));
    EXPECT_EQ(ints(f.changed), QList<int>({7}));
}

TEST(OrvexSpinBox, ChangeWithoutFocusIsReportedAtOnce)
{
    SpinFixture f;
    f.other->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    // the first focus loss finishes the first edit: 0 differs from the "nothing reported" mark
    EXPECT_EQ(ints(f.finalized), QList<int>({0}));
    f.finalized.clear();
    // Set on the inner box, the value counts as a change to report, unlike one set through the
    // wrapper. Without the focus there is no typing to wait for.
    f.inner()->setValue(33);
    EXPECT_EQ(ints(f.changed), QList<int>({33}));
    EXPECT_EQ(f.finalized.count(), 0);
}

// A value set through the wrapper counts as already reported, so Enter finds no difference. A box
// that was never set would finalize its 0, as the test above shows.
TEST(OrvexSpinBox, SetValueNeverReportsAndLeavesNothingToFinalize)
{
    SpinFixture f;
    f.box->setValue(5);
    f.box->setValue(5);
    EXPECT_EQ(f.inner()->value(), 5);
    QTest::keyClick(f.inner(), Qt::Key_Return);
    EXPECT_EQ(f.changed.count(), 0);
    EXPECT_EQ(f.finalized.count(), 0);
}

TEST(OrvexSpinBox, BlockedWrapperReportsNothingAndStartsNoDelay)
{
    SpinFixture f;
    // Watches the inner box itself: blocking the wrapper silences only the wrapper's own signals,
    // so the inner one could still emit.
    QSignalSpy innerChanged(f.inner(), qOverload<int>(&QSpinBox::valueChanged));
    f.box->blockSignals(true);
    f.box->setValue(9);
    EXPECT_EQ(innerChanged.count(), 0) << "the inner box is blocked during setValue too";
    // Typing still changes the inner box while the wrapper is blocked. A delay started now could
    // report after the block is lifted, so none may start.
    f.typeText("12");
    EXPECT_FALSE(f.box->isDelaying());
    QTest::keyClick(f.inner(), Qt::Key_Return);
    f.box->blockSignals(false);
    EXPECT_EQ(f.changed.count(), 0);
    EXPECT_EQ(f.finalized.count(), 0);
}

TEST(OrvexSpinBox, OutOfRangeAndEmptyTextAreClampedOrRefused)
{
    SpinFixture f;
    f.box->setValue(10);
    // 5, 50 and 500 are within 0 to 1000; the last 0 would make 5000 and is not taken.
    f.typeText("5000");
    QTest::keyClick(f.inner(), Qt::Key_Return);
    EXPECT_EQ(f.inner()->value(), 500) << "the digit that leaves the range is refused";
    EXPECT_EQ(ints(f.finalized), QList<int>({500}));
    f.inner()->setValue(2000);
    EXPECT_EQ(f.inner()->value(), 1000) << "a set value is clamped";
    f.inner()->selectAll();
    QTest::keyClick(f.inner(), Qt::Key_Delete);
    QTest::keyClick(f.inner(), Qt::Key_Return);
    f.other->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.inner()->value(), 1000) << "empty text changes nothing";
    // The clamped 1000 was new and still to be finished. It is finalized once, although both Enter
    // and the loss of focus follow.
    EXPECT_EQ(ints(f.finalized), QList<int>({500, 1000}));
}

TEST(OrvexSpinBox, PopupModeDownArrowReportsInsteadOfStepping)
{
    SpinFixture f;
    f.box->setValue(50);
    f.box->setPopupMode(true);
    EXPECT_EQ(f.inner()->property("SpinBoxDownArrow").toBool(), true);
    // The option describes the box as it is drawn, so the style returns the real places of the
    // arrow and the text field and the clicks hit them in whatever style is active.
    QStyleOptionSpinBox option;
    option.initFrom(f.inner());
    option.rect = f.inner()->rect();
    option.subControls = QStyle::SC_All;
    option.buttonSymbols = f.inner()->buttonSymbols();
    const QRect down = f.inner()->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxDown, f.inner());
    const QRect edit = f.inner()->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxEditField, f.inner());
    ASSERT_TRUE(down.isValid());
    QTest::mouseClick(f.inner(), Qt::LeftButton, Qt::NoModifier, down.center());
    EXPECT_EQ(f.popup.count(), 1);
    EXPECT_EQ(f.inner()->value(), 50);
    // A click into the text field must not ask for the pop-up, so the count stays at 1.
    QTest::mouseClick(f.inner(), Qt::LeftButton, Qt::NoModifier, edit.center());
    EXPECT_EQ(f.popup.count(), 1);
    // The second press of a double click arrives as an event of its own and must not step the
    // value either.
    QTest::mouseDClick(f.inner(), Qt::LeftButton, Qt::NoModifier, down.center());
    EXPECT_EQ(f.inner()->value(), 50);
    f.box->setPopupMode(false);
    // Leaving the mode removes the property altogether instead of setting it to false.
    EXPECT_FALSE(f.inner()->property("SpinBoxDownArrow").isValid());
}

TEST(OrvexSpinBoxDbl, NaNIsRefusedAndFinishedEditsReportDoubles)
{
    QWidget window;
    auto* box = new OrvexSpinBoxDbl(&window);
    // A layout constructed with a widget installs itself there, which is why window.layout() can
    // be used on the next line.
    new QVBoxLayout(&window);
    window.layout()->addWidget(box);
    box->setRange(-1.0, 1.0);
    box->setDecimals(3);
    QSignalSpy finalized(box, &OrvexSpinBoxDbl::finalizedValue);
    WidgetTest::showActive(&window, box);
    box->setValue(0.25);
    // NaN compares unequal to everything, itself included, so it must not get in as a new value;
    // 0.25 stays.
    box->setValue(std::nan(""));
    EXPECT_DOUBLE_EQ(box->value(), 0.25);
    box->spinBox()->selectAll();
    QTest::keyClicks(box->spinBox(), QStringLiteral("0.5"));
    QTest::keyClick(box->spinBox(), Qt::Key_Return);
    ASSERT_EQ(finalized.count(), 1);
    EXPECT_DOUBLE_EQ(finalized.at(0).at(0).toDouble(), 0.5);
}

// ---------------------------------------------------------------------------- sliders

TEST(SkinnedSlider, DoubleRangeMapsPositionsBothWays)
{
    SkinnedSlider slider;
    slider.setRange(0, 100);
    QSignalSpy spy(&slider, &SkinnedSlider::valueDoubleChanged);
    // The position and the reported value both depend on the floating-point range. Before it is
    // set, the call moves nothing and reports nothing.
    slider.setDoubleValue(0.3);
    EXPECT_EQ(slider.value(), 0) << "no floating-point range yet";
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(slider.doubleValue(), 0.0);

    slider.setDoubleRange(0.0, 1.0);
    slider.setDoubleValue(0.255);
    EXPECT_EQ(slider.value(), 26); // qRound(25.5)
    ASSERT_EQ(spy.count(), 2) << "once from the change notification, once from the slot";
    // The report is worked out from the position, not from the value passed in: position 26 of 100
    // is 0.26, though 0.255 was asked for.
    EXPECT_DOUBLE_EQ(spy.at(0).at(0).toDouble(), 0.26);
    EXPECT_DOUBLE_EQ(spy.at(1).at(0).toDouble(), 0.26);

    slider.setDoubleRange(-50.0, 50.0);
    // Going to the value and back must return the same position; both ends, the middle and some
    // positions between are tried.
    for (int p : {0, 1, 37, 50, 99, 100})
        EXPECT_EQ(slider.doubleToPosition(slider.positionToDouble(p)), p);
    // One position is (50 - (-50)) / 100 = 1.0 wide, so 75 stands for -50 + 75 = 25.
    EXPECT_DOUBLE_EQ(slider.positionToDouble(75), 25.0);
}

// Values with no position of their own: beyond the int range they stand at the range's end
// they lie past, and a NaN leaves the slider where it is.
TEST(SkinnedSlider, ValuesWithoutAPositionStopAtTheEndsOrAreRefused)
{
    const double inf = std::numeric_limits<double>::infinity();
    // 3e9 is past the largest int, about 2.1e9, and so are the larger values and infinity.
    // Converting these without a limit would be undefined in C++.
    const struct { double value; int expected; } cases[] = {
        {1e300, 100}, {inf, 100}, {3e9, 100}, {-1e300, 0}, {-inf, 0}, {-3e9, 0}, {std::nan(""), 40}, {0.7, 70}};
    // Value and range are scaled by the same span, so the expected position is the same in both
    // passes: 0.7 over 0..1 and 70 over 0..100 are both position 70.
    for (double span : {1.0, 100.0}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.value * span << " over 0.." << span);
            SkinnedSlider slider;
            slider.setRange(0, 100);
            slider.setDoubleRange(0.0, span);
            // The start at 40 is away from both ends, so a stop at either end shows as a move. It
            // is set before the spy exists and is not counted.
            slider.setValue(40);
            QSignalSpy spy(&slider, &SkinnedSlider::valueDoubleChanged);
            slider.setDoubleValue(c.value * span);
            EXPECT_EQ(slider.value(), c.expected);
            // Only the NaN row expects 40, the starting position; the others move the slider and
            // must report it.
            EXPECT_EQ(spy.isEmpty(), c.expected == 40) << "a report only for a move";
        }
    }
    SkinnedSlider plain; // no floating-point range: positions are the values rounded
    plain.setRange(-10, 10);
    // doubleToPosition may return a number outside the slider's range. What counts is that it lies
    // on the right side, so that clamping gives the proper end.
    EXPECT_EQ(std::clamp(plain.doubleToPosition(1e300), -10, 10), 10);
    EXPECT_EQ(std::clamp(plain.doubleToPosition(-inf), -10, 10), -10);
    EXPECT_EQ(plain.doubleToPosition(-2.5), -2) << "qRound: halves up";
}

TEST(OrvexSlider, ReleaseOfADragEndsTheMoveOnce)
{
    QWidget window;
    auto* slider = new OrvexSlider(&window);
    slider->setOrientation(Qt::Horizontal);
    slider->setRange(0, 100);
    slider->setGeometry(0, 0, 200, 20);
    QSignalSpy calc(slider, &OrvexSlider::calculateNowSignal);
    WidgetTest::showActive(&window);

    QTest::mousePress(slider, Qt::RightButton, Qt::NoModifier, QPoint(100, 10));
    QTest::mouseRelease(slider, Qt::RightButton, Qt::NoModifier, QPoint(100, 10));
    EXPECT_EQ(calc.count(), 0) << "only the left button ends a move";

    // The left button goes down and the mouse moves twice; the signal has to wait for the release,
    // however far the handle has gone.
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, QPoint(5, 10));
    WidgetTest::moveWithButtons(slider, QPoint(60, 10), Qt::LeftButton);
    WidgetTest::moveWithButtons(slider, QPoint(120, 10), Qt::LeftButton);
    EXPECT_EQ(calc.count(), 0);
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(120, 10));
    EXPECT_EQ(calc.count(), 1);

    // a release that never arrived: the next move without the left button stands for it
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, QPoint(30, 10));
    ASSERT_TRUE(slider->isLeftPressed());
    WidgetTest::lostReleaseMove(slider, QPoint(40, 10));
    EXPECT_EQ(calc.count(), 2);
    EXPECT_FALSE(slider->isLeftPressed());
    WidgetTest::lostReleaseMove(slider, QPoint(50, 10));
    // The first move already ended the drag, so the second finds nothing to end and the count
    // stays at 2.
    EXPECT_EQ(calc.count(), 2);
}

TEST(OrvexSlider, WheelStepsEndTheMoveOnceAfterTheLastStep)
{
    QWidget window;
    auto* slider = new OrvexSlider(&window);
    slider->setOrientation(Qt::Horizontal);
    slider->setRange(0, 100);
    slider->setSingleStep(1);
    slider->setGeometry(0, 0, 200, 20);
    QSignalSpy calc(slider, &OrvexSlider::calculateNowSignal);
    WidgetTest::showActive(&window);
    for (int i = 0; i < 3; ++i)
        WidgetTest::wheel(slider, QPoint(100, 10), 1);
    // Started just after the last step, so it reads slightly less than the true time and the wait
    // below errs on the long side.
    QElapsedTimer sinceLastStep;
    sinceLastStep.start();
    // One notch moves the single step times the system's lines per notch: with 3 lines, three
    // notches give 9.
    EXPECT_EQ(slider->value(), 3 * QApplication::wheelScrollLines());
    EXPECT_EQ(calc.count(), 0);
    ASSERT_TRUE(waitUntil([&] { return calc.count() > 0; }));
    // a timer kept per step would be due by half a second after the last step (a coarse timer
    // may come 5 % late): wait out only what is left of that before counting
    constexpr qint64 lastDueMs = 500 + 25 + 25;
    // If the signal came after 510 ms, 40 ms are left to wait. The maximum with 0 covers a slow
    // run that is already past 550.
    QTest::qWait(int(std::max<qint64>(0, lastDueMs - sinceLastStep.elapsed())));
    EXPECT_EQ(calc.count(), 1);
}
