// General sliders, the slider-spin-box pair and the scaled parameter widgets: every scale keeps
// slider and spin box in step over its whole range, and the live and end-of-edit reports.
#include "gui_test_support.h"
#include "widget_test_support.h"

#include "gui/widgets/ColorSliderNew.h"
#include "gui/widgets/GeneralSlider.h"
#include "gui/widgets/OrvexSpinBox.h"
#include "gui/widgets/OrvexSpinBoxDbl.h"
#include "gui/widgets/Param.h"
#include "gui/widgets/ParamDbl.h"
#include "gui/widgets/SliderAndSpinBox.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace Orvex::GUI;
using WidgetTest::waitUntil;

namespace {

// Takes the first argument of each recorded emission, in the order they arrived. Converting to
// double lets int and double signals be compared with the same kind of list, but the signal spied
// on must carry at least one numeric argument.
QList<double> numbers(const QSignalSpy& spy)
{
    QList<double> out;
    for (const QList<QVariant>& args : spy)
        out.append(args.at(0).toDouble());
    return out;
}

// The x at which a general slider shows position p (the inverse of its valueAt).
int xFor(const GeneralSlider* s, int p)
{
    // L is the last pixel column and m the margin at either end, so positions spread over L - 2m
    // pixels. With L - 2m = 200 and a range of 0 to 100, position 50 lies at m + 100. The range
    // must not be empty, as its length is the divisor.
    const int L = s->width() - 1, m = s->handleMargin();
    const double d = m + double(p - s->minimum()) * (L - 2 * m) / double(s->maximum() - s->minimum());
    // An inverted slider counts from the right edge, so the distance is mirrored. Rounding to a
    // whole pixel keeps neighbouring positions apart only while the track has at least a pixel for
    // each, which is why the callers use widths of 400 and 500.
    return s->invertedAppearance() ? qRound(L - d) : qRound(d);
}

// Keyboard, wheel and drag over the whole slider; the spin box must show toValue of the position
// (checked against the oracle) and the slider must sit on the value's own position.
template <class P, class Oracle>
void expectInStep(P* param, Oracle oracle)
{
    // A failing ASSERT leaves this helper, not the test that called it, so a caller looping over
    // ranges still goes on to its next range.
    GeneralSlider* slider = param->slider();
    QTest::keyClick(slider, Qt::Key_Home);
    for (int p = slider->minimum(); p <= slider->maximum(); ++p) {
        // The first pass presses nothing, so that the minimum reached with Home is checked as
        // well.
        if (p > slider->minimum())
            QTest::keyClick(slider, Qt::Key_Right);
        ASSERT_NEAR(param->value(), oracle(slider->value()), 1e-9) << "position " << slider->value();
        // Position to value and back must land on the same position. A scale that gave two
        // positions one rounded value would fail here, because the slider could not stand on both.
        ASSERT_EQ(slider->value(), param->scale().toSlider(param->value())) << "snapped to the value";
    }
    // The checks in the loop use the slider's own position, not p. This one shows that maximum -
    // minimum key presses really covered the range, one position each.
    EXPECT_NEAR(param->value(), param->maximum(), 1e-9);
    // How far a notch moves is left open: the value is compared at whatever position the slider
    // lands on, until the minimum is reached.
    while (slider->value() > slider->minimum()) {
        WidgetTest::wheel(slider, slider->rect().center(), -1);
        ASSERT_NEAR(param->value(), oracle(slider->value()), 1e-9);
    }
    EXPECT_NEAR(param->value(), param->minimum(), 1e-9);
    const int y = slider->height() / 2;
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, QPoint(xFor(slider, slider->minimum()), y));
    // Takes a few dozen stops instead of all positions on a long range. A span of 200 gives a
    // stride of 5; a span of 20 divides to 0, and the lower bound of 1 keeps the loop advancing.
    for (int p = slider->minimum(); p <= slider->maximum(); p += std::max(1, (slider->maximum() - slider->minimum()) / 37)) {
        WidgetTest::moveWithButtons(slider, QPoint(xFor(slider, p), y), Qt::LeftButton);
        // The expected position goes through the value: p is turned into its value and that value
        // back into a position, since the slider snaps to the value even while it is dragged.
        ASSERT_EQ(slider->value(), param->scale().toSlider(oracle(p))) << "drag to " << p;
        ASSERT_NEAR(param->value(), oracle(p), 1e-9);
    }
    // The stride need not hit the last position, so the release is made at the maximum's x and has
    // to bring the value there.
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(xFor(slider, slider->maximum()), y));
    WidgetTest::flushEvents();
    EXPECT_NEAR(param->value(), param->maximum(), 1e-9);
}

// A parent for the widgets under test. They are its children and are deleted with it, so pointers
// from add() must not outlive the Window.
struct Window {
    QWidget w;
    // Call this before the window is shown: Qt does not show a child added to an already visible
    // parent by itself. Widgets are placed at the same origin, so a second one would cover the
    // first.
    template <class T>
    T* add(int width = 300)
    {
        auto* t = new T(&w);
        t->setGeometry(0, 0, width, 50);
        return t;
    }
};

} // namespace

// Uses a track of two pixels per position, so an x of m + 120 reads as 60. The steps build on each
// other: the spies are cleared between parts, but the slider keeps its value.
TEST(GeneralSlider, PressJumpsDragFollowsAndOneFinalizeEndsIt)
{
    Window win;
    auto* slider = win.add<GeneralSlider>();
    slider->setOrientation(Qt::Horizontal);
    slider->setRange(0, 100);
    const int m = slider->handleMargin();
    slider->setGeometry(0, 0, 200 + 2 * m + 1, 24); // L - 2m = 200
    WidgetTest::showActive(&win.w);
    EXPECT_EQ(slider->valueAt(QPoint(m + 100, 5)), 50);
    EXPECT_EQ(slider->valueAt(QPoint(m, 5)), 0);
    // valueAt does not clamp: four pixels left of the track is about position -2. The press at the
    // same x below still leaves the value at 0, so the limit is applied when the value is set.
    EXPECT_LT(slider->valueAt(QPoint(m - 4, 5)), 0);
    QSignalSpy changed(slider, &QAbstractSlider::valueChanged);
    QSignalSpy finalized(slider, &GeneralSlider::finalizedValue);
    QTest::mousePress(slider, Qt::RightButton, Qt::NoModifier, QPoint(m + 100, 5));
    EXPECT_EQ(slider->value(), 0) << "a right press does nothing";
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, QPoint(m - 4, 5));
    EXPECT_EQ(slider->value(), 0) << "clamped";
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, QPoint(m + 100, 5));
    EXPECT_EQ(slider->value(), 50);
    WidgetTest::moveWithButtons(slider, QPoint(m + 120, 5), Qt::LeftButton);
    WidgetTest::moveWithButtons(slider, QPoint(m + 140, 5), Qt::LeftButton);
    // The press at m - 4 adds no entry, because the value was already 0 and did not change.
    EXPECT_EQ(numbers(changed), QList<double>({50, 60, 70}));
    EXPECT_EQ(finalized.count(), 0);
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(m + 140, 5));
    EXPECT_EQ(numbers(finalized), QList<double>({70}));
    // wheel: a change and its end
    changed.clear();
    finalized.clear();
    WidgetTest::wheel(slider, QPoint(m + 10, 5), 1);
    ASSERT_EQ(changed.count(), 1);
    // The step of a notch is not fixed here; what counts is that the one change is followed by an
    // end with the same value.
    EXPECT_EQ(numbers(finalized), numbers(changed));
    // a lost release: the next button-less move ends the press
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, QPoint(m + 20, 5));
    finalized.clear();
    WidgetTest::lostReleaseMove(slider, QPoint(m + 30, 5));
    EXPECT_FALSE(slider->isPressed());
    // The spy was cleared after the press, so this single end comes from the move without a
    // button.
    EXPECT_EQ(finalized.count(), 1);
    // tracking on: every drag step also ends
    slider->setTracking(true);
    finalized.clear();
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, QPoint(m + 20, 5));
    WidgetTest::moveWithButtons(slider, QPoint(m + 40, 5), Qt::LeftButton);
    // Checked before the release, so the one end counted belongs to the drag step itself.
    EXPECT_EQ(finalized.count(), 1);
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(m + 40, 5));
}

// One colour must still give a gradient with a stop at both ends, and an empty list must take the
// gradient away again. The second half checks where the strip puts its marker.
TEST(GeneralSlider, GrooveGradientAndColourStripMarker)
{
    GeneralSlider slider;
    slider.setOrientation(Qt::Horizontal);
    slider.resize(120, 20);
    EXPECT_EQ(slider.grooveBrush().style(), Qt::SolidPattern);
    EXPECT_EQ(slider.grooveBrush().color(), QColor(Qt::transparent));
    slider.setGradient(std::vector<QColor>{Qt::red});
    // Stops the test on a null gradient, which the next line would dereference.
    ASSERT_NE(slider.grooveBrush().gradient(), nullptr);
    const QGradientStops stops = slider.grooveBrush().gradient()->stops();
    ASSERT_EQ(stops.size(), 2);
    EXPECT_EQ(stops[0].second, QColor(Qt::red));
    EXPECT_EQ(stops[1].second, QColor(Qt::red));
    slider.setGradient(std::vector<QColor>{});
    EXPECT_EQ(slider.grooveBrush().gradient(), nullptr);

    ColorSliderNew strip;
    strip.setOrientation(Qt::Horizontal);
    strip.resize(110, 16);
    // A range of one value has no length to divide by, and the marker must then stay at offset 0.
    strip.setRange(5, 5);
    EXPECT_EQ(strip.handleOffset(), 0);
    strip.setRange(0, 99);
    strip.setValue(99);
    // Offsets count from the inner edge of the margin and end one pixel short of the free room.
    // With a margin of 5 the room would be 100 and the last offset 99.
    EXPECT_EQ(strip.handleOffset(), 110 - 2 * strip.handleMargin() - 1);
}

// The slider keeps positions 0 to 99 whatever the range, so over 0 to 255 one position covers two
// or three values and a value cannot always be recovered from its position.
TEST(SliderAndSpinBox, HundredPositionsOverAnyRange)
{
    Window win;
    auto* pair = win.add<SliderAndSpinBox>();
    pair->setRange(0, 255);
    WidgetTest::showActive(&win.w);
    QSignalSpy changed(pair, &SliderAndSpinBox::valueChanged);
    pair->slider()->setValue(99);
    EXPECT_EQ(pair->value(), 255);
    pair->slider()->setValue(50);
    EXPECT_EQ(pair->value(), 129); // int(50 * 255 / 99 + 0.5)
    EXPECT_EQ(numbers(changed), QList<double>({255, 129}));
    pair->setValue(128);
    // 128 x 99 / 255 is 49.69, which rounds to 50. Position 50 itself stands for 129, so the pair
    // must keep 128 and not read it back from the slider.
    EXPECT_EQ(pair->slider()->value(), 50); // int(128 * 99 / 255 + 0.5)
    EXPECT_EQ(changed.count(), 2) << "setValue reports nothing";
    // a typed value on the slider's current position is still reported
    pair->spinBox()->spinBox()->setValue(129);
    // 129 x 99 / 255 is 50.08, so the slider stays at 50 and emits nothing. The report checked
    // next therefore has to come from the spin box's side.
    EXPECT_EQ(pair->slider()->value(), 50);
    EXPECT_EQ(numbers(changed).last(), 129);
    // every position shows its value, and every value puts the slider on its position
    for (int p = 0; p <= 99; ++p) {
        pair->slider()->setValue(p);
        ASSERT_EQ(pair->value(), int(p * 255.0 / 99 + 0.5));
    }
    for (int v = 0; v <= 255; ++v) {
        pair->setValue(v);
        // Several values share a position: 128, 129 and 130 all go to 50, and 131 is the first on
        // 51.
        ASSERT_EQ(pair->slider()->value(), int(v * 99.0 / 255 + 0.5));
    }
}

// ---------------------------------------------------------------------------- Param

TEST(Param, NonLinearScalePutsTheMiddleAtTheCentre)
{
    Param param;
    param.setNonLinearRange(0, 100, 10);
    EXPECT_EQ(param.slider()->positionCount(), 21);
    // Up to position 13 the straight part 0.2 c is larger, from 14 on the power c^5. At 14, c =
    // 0.7 and c^5 = 0.168, hence 17. With the power alone, positions 0 to 6 would all round to 0.
    const int expected[21] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 17, 24, 33, 44, 59, 77, 100};
    for (int p = 0; p <= 20; ++p)
        EXPECT_EQ(param.scale().toValue(p), expected[p]) << p;
    // the oracle: value = round(100 max(0.2 c, c^5)), c = p / 20 (gamma 0.2 for a middle at 10 %)
    for (int p = 0; p <= 20; ++p) {
        const double c = p / 20.0;
        EXPECT_EQ(param.scale().toValue(p), int(100 * std::max(0.2 * c, std::pow(c, 5.0)) + 0.5));
    }
    param.setValue(50);
    // 50 lies between position 17 (value 44) and position 18 (value 59) and goes to the nearer
    // one. 24 below is exactly the value of position 15.
    EXPECT_EQ(param.slider()->value(), 17);
    param.setValue(24);
    EXPECT_EQ(param.slider()->value(), 15);

    Param linear;
    linear.setRange(0, 100);
    for (int p : {0, 1, 50, 100})
        EXPECT_EQ(linear.scale().toValue(p), p);
    // Scale positions count from 0 and not from the range's minimum: 20 to 30 gives position 0 for
    // 20 and position 10 for 30.
    linear.setRange(20, 30);
    EXPECT_EQ(linear.scale().toValue(0), 20);
    EXPECT_EQ(linear.scale().toValue(10), 30);
}

TEST(Param, SliderAndSpinBoxStayInStepOnEveryScale)
{
    const struct { int min, max, middle; } ranges[] = {{0, 100, -1}, {-50, 50, -1}, {0, 100, 10}, {0, 255, 128}, {-100, 100, -60}};
    for (const auto& r : ranges) {
        // A new window and widget for each range, so no value, position or pending report carries
        // over from the previous one.
        Window win;
        auto* param = win.add<Param>(400);
        // A middle below the minimum, such as -1 for 0 to 100, selects the linear scale.
        if (r.middle < r.min)
            param->setRange(r.min, r.max);
        else
            param->setNonLinearRange(r.min, r.max, r.middle);
        WidgetTest::showActive(&win.w);
        SCOPED_TRACE(testing::Message() << r.min << ".." << r.max << " middle " << r.middle);
        // Fetched after the range is set, because a linear and a non-linear range use different
        // scales. The lambda keeps a reference, so the range must stay as it is during the check.
        const Param::DrawingScaleBase& scale = param->scale();
        // The oracle is the widget's own scale, so this proves that slider and spin box agree, not
        // that the curve is right. The table in the test before covers the curve.
        expectInStep(param, [&](int p) { return scale.toValue(p); });
    }
}

TEST(Param, LiveReportsWhileDraggingAndTheEndOfEdit)
{
    Window win;
    auto* param = win.add<Param>(400);
    param->setRange(0, 100);
    WidgetTest::showActive(&win.w);
    QSignalSpy changed(param, &Param::valueChanged);
    QSignalSpy finalized(param, &Param::finalizedValue);
    GeneralSlider* slider = param->slider();
    const int y = slider->height() / 2;

    // a click at a new place: nothing at the press, a change and an end at the release
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, QPoint(xFor(slider, 30), y));
    // The slider may already have moved, but the widget holds its report back until the release.
    EXPECT_EQ(changed.count(), 0);
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(xFor(slider, 30), y));
    WidgetTest::flushEvents();
    EXPECT_EQ(numbers(changed), QList<double>({30}));
    EXPECT_EQ(numbers(finalized), QList<double>({30}));
    // a click on the current place: only the end
    QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, QPoint(xFor(slider, 30), y));
    WidgetTest::flushEvents();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(numbers(finalized), QList<double>({30, 30}));

    // a drag: held back until the pointer rests, the last value once more before the end
    changed.clear();
    finalized.clear();
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, QPoint(xFor(slider, 30), y));
    for (int p = 31; p <= 60; ++p)
        WidgetTest::moveWithButtons(slider, QPoint(xFor(slider, p), y), Qt::LeftButton);
    // The moves follow each other without a pause, so values 31 to 59 are not reported at all.
    EXPECT_EQ(changed.count(), 0) << "no report while the pointer keeps moving";
    // Waiting without moving lets the held report out, once and with the newest value.
    ASSERT_TRUE(waitUntil([&] { return changed.count() == 1; }));
    EXPECT_EQ(numbers(changed), QList<double>({60}));
    WidgetTest::moveWithButtons(slider, QPoint(xFor(slider, 70), y), Qt::LeftButton);
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(xFor(slider, 70), y));
    WidgetTest::flushEvents();
    // The release comes straight after the move to 70, before the pointer has rested. The held 70
    // must then be sent as a change first, so that the end never names a value not yet reported.
    EXPECT_EQ(numbers(changed), QList<double>({60, 70}));
    EXPECT_EQ(numbers(finalized), QList<double>({70}));

    // the wheel: a change and its end with the same value
    changed.clear();
    finalized.clear();
    WidgetTest::wheel(slider, slider->rect().center(), 1);
    WidgetTest::flushEvents();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(numbers(finalized), numbers(changed));

    // typing a value that keeps the slider's place reports nothing until Enter
    Param coarse;
    // This scale has far fewer positions than values, so 999 and 1000 share the last position and
    // typing 999 does not move the slider.
    coarse.setNonLinearRange(0, 1000, 10);
    QSignalSpy coarseChanged(&coarse, &Param::valueChanged);
    QSignalSpy coarseFinal(&coarse, &Param::finalizedValue);
    coarse.setValue(1000);
    coarseChanged.clear();
    coarse.spinBox()->spinBox()->setValue(999);
    EXPECT_EQ(coarse.slider()->value(), coarse.scale().toSlider(1000));
    EXPECT_EQ(coarseChanged.count(), 0);
    // Sends the inner spin box's end-of-edit signal directly in place of an Enter key. The widget
    // must answer with the missing change and then with the end.
    emit coarse.spinBox()->finalizedValue(999);
    EXPECT_EQ(numbers(coarseChanged), QList<double>({999}));
    EXPECT_EQ(numbers(coarseFinal), QList<double>({999}));
}

// Setting a value from code reports a change when the value really differs, after clamping, and
// does not count as the end of an edit.
TEST(Param, SetValueReportsChangesOnlyAndClampsToTheRange)
{
    Param param;
    param.setRange(0, 100);
    param.setValue(40);
    QSignalSpy changed(&param, &Param::valueChanged);
    QSignalSpy finalized(&param, &Param::finalizedValue);
    param.setValue(40);
    EXPECT_EQ(changed.count(), 0);
    param.setValue(500);
    EXPECT_EQ(param.value(), 100);
    EXPECT_EQ(numbers(changed), QList<double>({100})) << "the range's end, not 500";
    param.setValue(-3);
    EXPECT_EQ(numbers(changed), QList<double>({100, 0}));
    EXPECT_EQ(finalized.count(), 0);
    param.setText(QStringLiteral("Opacity, %"));
    param.setSuffix(QStringLiteral("%"));
    // The label loses everything from the comma on. The suffix is returned as it was given, while
    // the spin box shows it with a space in front.
    EXPECT_EQ(param.text(), QStringLiteral("Opacity"));
    EXPECT_EQ(param.suffix(), QStringLiteral("%"));
    EXPECT_EQ(param.spinBox()->suffix(), QStringLiteral(" %"));
}

// ---------------------------------------------------------------------------- ParamDbl

TEST(ParamDbl, PositionsPerDecimalAndTheInvertedNonLinearSlider)
{
    ParamDbl linear;
    linear.setDecimals(2);
    linear.setRange(0.0, 2.0);
    // One position per step of the last decimal: 2.0 at two decimals makes 200.
    EXPECT_EQ(linear.slider()->maximum(), 200);
    for (int p : {0, 1, 37, 200})
        EXPECT_DOUBLE_EQ(linear.scale().toValue(p), p / 100.0);

    ParamDbl curve;
    curve.setDecimals(2);
    curve.setNonLinearRange(0.0, 4.0, 1.0);
    // The curve also has 200 as its last position, although 4.0 at two decimals would need 400 on
    // a linear scale.
    EXPECT_EQ(curve.slider()->maximum(), 200);
    EXPECT_TRUE(curve.slider()->invertedAppearance());
    // The cast is unchecked and valid because a non-linear range was set last. The middle 1.0 is a
    // quarter of the range and must sit at half the travel: 0.5 to the power 1 / gamma is 0.25, so
    // gamma is 0.5.
    EXPECT_DOUBLE_EQ(static_cast<const NonLinearDbl&>(curve.scale()).gamma, 0.5);
    EXPECT_DOUBLE_EQ(curve.scale().toValue(100), 1.0);
    EXPECT_DOUBLE_EQ(curve.scale().toValue(200), 4.0);

    ParamDbl fine;
    fine.setDecimals(20);
    // A request for 20 decimals is cut to 16, and the step follows the reduced number, not the
    // requested one.
    EXPECT_EQ(fine.spinBox()->decimals(), 16);
    EXPECT_DOUBLE_EQ(fine.spinBox()->singleStep(), 1e-16);
    fine.setText(QStringLiteral("Gamma, 1/x"));
    EXPECT_EQ(fine.text(), QStringLiteral("Gamma, 1/x")) << "no cut";
}

TEST(ParamDbl, SliderAndSpinBoxStayInStepAndBadValuesAreRefused)
{
    const struct { double min, max, middle; } ranges[] = {{0.0, 2.0, -1}, {-1.0, 1.0, -2}, {0.0, 4.0, 1.0}};
    for (const auto& r : ranges) {
        Window win;
        auto* param = win.add<ParamDbl>(500);
        param->setDecimals(2);
        if (r.middle < r.min)
            param->setRange(r.min, r.max);
        else
            param->setNonLinearRange(r.min, r.max, r.middle);
        WidgetTest::showActive(&win.w);
        SCOPED_TRACE(testing::Message() << r.min << ".." << r.max << " middle " << r.middle);
        const ParamDbl::DrawingScaleBase& scale = param->scale();
        // The spin box holds two decimals while the scale may return more, so the oracle rounds
        // the same way: 1.234 becomes 123.4, then 123, then 1.23.
        expectInStep(param, [&](int p) { return std::round(scale.toValue(p) * 100.0) / 100.0; });
    }
    ParamDbl param;
    param.setDecimals(2);
    param.setRange(0.0, 2.0);
    param.setValue(0.5);
    QSignalSpy changed(&param, &ParamDbl::valueChanged);
    // A NaN compares false with both ends of the range, so comparisons alone would not catch it.
    // The old value must stay, with no report.
    param.setValue(std::nan(""));
    EXPECT_DOUBLE_EQ(param.value(), 0.5);
    EXPECT_EQ(changed.count(), 0) << "a NaN is refused";
    param.setValue(7.0);
    EXPECT_DOUBLE_EQ(param.value(), 2.0);
    EXPECT_EQ(numbers(changed), QList<double>({2.0}));
    // a new range keeps the slider on the value
    param.setValue(1.0);
    param.setRange(1.0, 3.0);
    EXPECT_DOUBLE_EQ(param.value(), 1.0);
    // The value 1.0 stood at position 100 of the old range and is the minimum of the new one. The
    // slider has to be placed again although the value did not change.
    EXPECT_EQ(param.slider()->value(), 0);
}
