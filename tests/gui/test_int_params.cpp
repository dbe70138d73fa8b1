// The integer and power parameter widgets: spin box and slider in step over the whole range of
// the linear and the power scale, and the end-of-edit reports.
#include "widget_test_support.h"

#include "gui/widgets/LabelText.h"
#include "gui/widgets/OrvexParam.h"
#include "gui/widgets/OrvexSlider.h"
#include "gui/widgets/PowerParam.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QSpinBox>
#include <QStyleOptionSlider>
#include <QTest>

#include <cmath>
#include <limits>

using namespace Orvex::GUI;
using WidgetTest::waitUntil;

namespace {

// The first argument of each recorded emission, in the order the signals came. Comparing the whole
// list checks number, order and values at once.
QList<int> ints(const QSignalSpy& spy)
{
    QList<int> out;
    for (const QList<QVariant>& args : spy)
        out.append(args.at(0).toInt());
    return out;
}

// The x of the slider's handle centre for a position, as the style lays it out.
int handleX(QSlider* slider, int position)
{
    // The option is filled in by hand so that a position can be asked about without moving the
    // slider to it. Both sliderPosition and sliderValue are set to it, and the rest mirrors the
    // slider as it stands, so the result holds only for its present size and range.
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = position;
    option.sliderValue = position;
    option.rect = slider->rect();
    option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
    return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider).center().x();
}

// Every way the user moves a slider, checked against the value the spin box then shows.
template <class P, class ToValue>
void expectInStepOverWholeRange(P* param, ToValue toValue)
{
    QSlider* slider = param->slider();
    QSpinBox* box = param->spinBox();
    // keyboard: every position from the start to the end
    QTest::keyClick(slider, Qt::Key_Home);
    // The comparison with the previous value is "not less" rather than "greater" because on the
    // power scale several positions can share a value: with 0..1000 and knee 100, ten positions go
    // to each value below the knee.
    int previous = box->value();
    ASSERT_EQ(slider->value(), slider->minimum());
    EXPECT_EQ(box->value(), toValue(slider->minimum()));
    // One key press has to move exactly one position. The checks are ASSERTs because after one
    // slip every later position would fail too; they leave this helper only, and the calling test
    // goes on.
    for (int p = slider->minimum() + 1; p <= slider->maximum(); ++p) {
        QTest::keyClick(slider, Qt::Key_Right);
        ASSERT_EQ(slider->value(), p);
        ASSERT_EQ(box->value(), toValue(p)) << "position " << p;
        ASSERT_GE(box->value(), previous) << "the scale never runs backwards";
        previous = box->value();
    }
    EXPECT_EQ(box->value(), box->maximum()) << "the end of the slider is the end of the range";
    // wheel: back down to the start
    while (slider->value() > slider->minimum()) {
        // A wheel notch may cross more than one position, so the expected value is worked out from
        // where the slider landed and not from a count of notches.
        WidgetTest::wheel(slider, slider->rect().center(), -1);
        ASSERT_EQ(box->value(), toValue(slider->value()));
    }
    EXPECT_EQ(box->value(), box->minimum());
    // drag: the handle pressed and moved across the groove
    const int y = slider->height() / 2;
    // The wheel has left the slider at its minimum. The press goes to the centre of the handle
    // there, so that it takes hold of the handle and not of the groove.
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, QPoint(handleX(slider, slider->value()), y));
    // Steps of 7 pixels sample the groove, and the last one lies at most 6 pixels short of the
    // full width. By the release the slider has to stand at its maximum.
    for (int x = 0; x <= slider->width(); x += 7) {
        WidgetTest::moveWithButtons(slider, QPoint(x, y), Qt::LeftButton);
        ASSERT_EQ(box->value(), toValue(slider->value())) << "x " << x;
    }
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(slider->width(), y));
    EXPECT_EQ(slider->value(), slider->maximum());
}

// Holds one parameter widget in a window of its own. The window is the parent and deletes the
// widget, so the pointer from add() is good only as long as this struct lives.
struct ParamWindow {
    QWidget window;
    template <class P>
    P* add()
    {
        auto* p = new P(&window);
        // No layout is installed, so the size is set by hand; the width decides how many pixels
        // the drag has for the positions.
        p->setGeometry(0, 0, 400, 50);
        return p;
    }
};

} // namespace

TEST(OrvexParam, SliderAndSpinBoxStayInStepOverTheLinearRange)
{
    // The three ranges start at zero, cross zero, and have just 11 positions, where many
    // neighbouring pixels mean the same value. On the linear scale position and value are the same
    // number, hence the identity function.
    for (auto [min, max] : {std::pair{0, 100}, std::pair{-50, 50}, std::pair{20, 30}}) {
        ParamWindow w;
        auto* param = w.add<OrvexParam>();
        param->setRange(min, max);
        WidgetTest::showActive(&w.window);
        SCOPED_TRACE(testing::Message() << min << ".." << max);
        expectInStepOverWholeRange(param, [](int p) { return p; });
        // the spin box moves the slider the other way round, stepping and typed
        param->spinBox()->setFocus();
        for (int i = 0; i < 5; ++i) {
            QTest::keyClick(param->spinBox(), Qt::Key_Up);
            EXPECT_EQ(param->slider()->value(), param->spinBox()->value());
        }
    }
}

TEST(OrvexParam, EndOfEditAfterRestAndNotAgainOnReleaseAtTheSamePlace)
{
    ParamWindow w;
    auto* param = w.add<OrvexParam>();
    param->setRange(0, 100);
    QSignalSpy live(param, &OrvexParam::sliderChanged);
    // valueChanged has an int, a text and a double overload, and one end of edit emits all three.
    // qOverload picks the one each spy listens to.
    QSignalSpy ended(param, qOverload<int>(&OrvexParam::valueChanged));
    QSignalSpy endedText(param, qOverload<const QString&>(&OrvexParam::valueChanged));
    QSignalSpy endedDouble(param, qOverload<double>(&OrvexParam::valueChanged));
    WidgetTest::showActive(&w.window);
    OrvexSlider* slider = param->slider();
    const int y = slider->height() / 2;
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, QPoint(handleX(slider, 0), y));
    WidgetTest::moveWithButtons(slider, QPoint(handleX(slider, 40), y), Qt::LeftButton);
    // The value is read back and not taken to be 40, since a pixel can stand for a neighbouring
    // position.
    const int shown = slider->value();
    ASSERT_GT(shown, 0);
    EXPECT_EQ(ints(live).last(), shown);
    EXPECT_EQ(ended.count(), 0);
    // The button is still held while this waits, so the report can come only from the rest and not
    // from a release.
    ASSERT_TRUE(waitUntil([&] { return ended.count() > 0; })) << "a quarter second at rest ends the edit";
    EXPECT_EQ(ints(ended), QList<int>({shown}));
    EXPECT_EQ(endedText.at(0).at(0).toString(), QString::number(shown));
    EXPECT_EQ(endedDouble.at(0).at(0).toDouble(), 0.0) << "no floating-point range";
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(handleX(slider, shown), y));
    EXPECT_EQ(ended.count(), 1) << "released where it rested: nothing new";
    // a wheel step ends the edit half a second later (or at the quarter-second rest)
    QSignalSpy sliderEnded(slider, &OrvexSlider::calculateNowSignal);
    // The second report has to carry the value after this step. The spy on the slider's own signal
    // is set up just before it, so ends signalled during the drag are not counted.
    WidgetTest::wheel(slider, slider->rect().center(), 1);
    ASSERT_TRUE(waitUntil([&] { return ended.count() == 2; }));
    EXPECT_EQ(ints(ended).last(), slider->value());
    // the slider's own half-second end comes after the rest's: once it came, no later one is due
    ASSERT_TRUE(waitUntil([&] { return sliderEnded.count() > 0; }));
    // Lets anything still queued arrive, so that a second report would be counted before the check
    // below.
    WidgetTest::flushEvents();
    EXPECT_EQ(ended.count(), 2) << "one end of edit per change";
}

TEST(OrvexParam, StepsQuantiseTypedValues)
{
    ParamWindow w;
    auto* param = w.add<OrvexParam>();
    param->setRange(0, 100);
    param->setSteps(5);
    QSignalSpy ended(param, qOverload<int>(&OrvexParam::valueChanged));
    WidgetTest::showActive(&w.window, param->spinBox());
    // With steps of 5 the nearest multiple wins: 12 is 2.4 steps and becomes 10, 13 is 2.6 steps
    // and becomes 15.
    for (auto [typed, expected] : {std::pair{"12", 10}, std::pair{"13", 15}}) {
        // Without the selection the second number would be typed into the 10 left by the first
        // round.
        param->spinBox()->selectAll();
        QTest::keyClicks(param->spinBox(), QString::fromLatin1(typed));
        QTest::keyClick(param->spinBox(), Qt::Key_Return);
        EXPECT_EQ(param->spinBox()->value(), expected);
        EXPECT_EQ(param->slider()->value(), expected);
        EXPECT_EQ(ints(ended).last(), expected);
    }
}

TEST(OrvexParam, SetValueSetRangeAndDisabledReports)
{
    ParamWindow w;
    auto* param = w.add<OrvexParam>();
    param->setRange(0, 100);
    // Set before the spies exist, so this change is in none of the lists.
    param->setValue(40);
    QSignalSpy live(param, &OrvexParam::sliderChanged);
    QSignalSpy ended(param, qOverload<int>(&OrvexParam::valueChanged));
    QSignalSpy endedDouble(param, qOverload<double>(&OrvexParam::valueChanged));
    param->setValue(50);
    param->setValue(50);
    param->setValue(500); // clamped to 100
    // The repeated 50 is silent and 500 arrives as 100. Values set by code show up as live
    // changes, but they do not end an edit.
    EXPECT_EQ(ints(live), QList<int>({50, 100}));
    EXPECT_EQ(ended.count(), 0);

    // The value stays 100, halfway through 0..200, and so reads as -1 + 2 * 100 / 200 = 0 in the
    // floating-point range.
    param->setRange(0, 200, -1.0, 1.0);
    param->ParamBoxEndEditing();
    ASSERT_EQ(ints(ended), QList<int>({100})) << "after setRange the unchanged value is reported";
    EXPECT_DOUBLE_EQ(endedDouble.last().at(0).toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(param->doubleValue(), 0.0);

    param->setEnabled(false);
    param->spinBox()->setValue(150);
    param->ParamBoxEndEditing();
    EXPECT_EQ(ended.count(), 1) << "disabled: nothing reported";
    param->setEnabled(true);
    param->ParamBoxEndEditing();
    EXPECT_EQ(ended.count(), 1) << "but the value was remembered, so nothing is replayed";
    EXPECT_EQ(param->lastReported(), 150);
}

// A value of the floating-point range given as NaN or beyond int keeps the value or stands at
// the end it lies past, as the spin box would bound it.
TEST(OrvexParam, DoubleValuesWithoutAPositionAreBounded)
{
    const double inf = std::numeric_limits<double>::infinity();
    // 0.5 is the ordinary case: (0.5 + 1) / 2 * 200 = 150. NaN leaves the 40 that was set through
    // the int overload beforehand.
    const struct { double value; int expected; } cases[] = {
        {std::nan(""), 40}, {inf, 200}, {1e300, 200}, {-inf, 0}, {-1e12, 0}, {0.5, 150}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value);
        ParamWindow w;
        auto* param = w.add<OrvexParam>();
        param->setRange(0, 200, -1.0, 1.0);
        param->setValue(40);
        param->setValue(c.value);
        EXPECT_EQ(param->spinBox()->value(), c.expected);
        EXPECT_EQ(param->slider()->value(), c.expected);
    }
}

TEST(OrvexParam, CaptionsAreCutBeforeTheirUnit)
{
    // A comma goes before a bracket: "Amount (a, b)" is cut at the comma although the bracket
    // comes first. A cut at a bracket leaves the space in front of it.
    const struct { const char* text; const char* shown; } cases[] = {
        {"Radius, px", "Radius"},
        {"Size (px)", "Size "},
        {"Amount (a, b)", "Amount (a"},
        {"Plain", "Plain"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shortLabelText(QString::fromUtf8(c.text)), QString::fromUtf8(c.shown)) << c.text;
    // The ideographic comma cuts as the ASCII one does.
    EXPECT_EQ(shortLabelText(QString::fromUtf8("半径\u3001px")), QString::fromUtf8("半径"));
    OrvexParam param;
    param.setText(QStringLiteral("Radius, px"));
    param.setSuffixText(QStringLiteral("px"));
    EXPECT_EQ(param.text(), QStringLiteral("Radius"));
    EXPECT_EQ(param.spinBox()->suffix(), QStringLiteral(" px"));
}

// ---------------------------------------------------------------------------- power scale

TEST(PowerParam, KneeScalePlacesTheSpecifiedValues)
{
    PowerParam param;
    param.setRange(0, 1000, 100);
    EXPECT_EQ(param.knee(), 100);
    EXPECT_EQ(param.slider()->maximum(), 2000);
    // Below the knee each value has ten positions. Above it they thin out: 1000 to 1500 covers the
    // values 100 to 200, while 1500 to 2000 covers 200 to 1000.
    const struct { int value, position; } points[] = {{50, 500}, {100, 1000}, {200, 1500}, {1000, 2000}, {0, 0}};
    for (const auto& pt : points)
        EXPECT_EQ(param.toSlider(pt.value), pt.position) << pt.value;
    EXPECT_EQ(param.toValue(1750), 400);
    EXPECT_EQ(param.toValue(1000), 100);
    EXPECT_EQ(param.toValue(2000), 1000);
    for (int v = 0; v <= 100; ++v)
        EXPECT_EQ(param.toValue(param.toSlider(v)), v) << "below the knee every value round-trips";

    // A knee too close to the end is dropped: 70 is not below 40, so the slider goes back to one
    // position per value.
    PowerParam linear;
    linear.setRange(0, 100, 60);
    EXPECT_EQ(linear.knee(), 0) << "60 + 10 is not below 100 - 60";
    EXPECT_EQ(linear.slider()->maximum(), 100);
}

TEST(PowerParam, SliderAndSpinBoxStayInStepOverTheWholeScale)
{
    // The third range falls back to the linear scale, and the fourth starts below zero with a knee
    // of 0.
    const struct { int min, max, knee; } ranges[] = {{0, 1000, 100}, {10, 500, 30}, {0, 100, 60}, {-20, 300, 0}};
    for (const auto& r : ranges) {
        ParamWindow w;
        auto* param = w.add<PowerParam>();
        param->setRange(r.min, r.max, r.knee);
        WidgetTest::showActive(&w.window);
        SCOPED_TRACE(testing::Message() << r.min << ".." << r.max << " knee " << r.knee);
        // The expected values come from the widget's own toValue, so this checks agreement between
        // the two controls; the scale's actual numbers are pinned in the knee test above.
        expectInStepOverWholeRange(param, [param](int p) { return param->toValue(p); });
        // typed values put the slider where the scale says
        param->spinBox()->setFocus();
        for (int v : {r.min, r.min + 1, (r.min + r.max) / 2, r.max - 1, r.max}) {
            // The box must keep the exact value even where the nearest slider position stands for
            // another one, so the slider must not write its rounded value back.
            param->spinBox()->setValue(v);
            EXPECT_EQ(param->spinBox()->value(), v);
            EXPECT_EQ(param->slider()->value(), param->toSlider(v)) << v;
            // The allowed error is a fortieth of the range but at least 1: 25 for 0..1000, 2 for
            // 0..100.
            EXPECT_LE(std::abs(param->toValue(param->slider()->value()) - v), std::max(1, (r.max - r.min) / 40))
                << "the slider shows the value as closely as its positions allow";
        }
    }
}

TEST(PowerParam, ChangingTheScaleKeepsTheSliderOnTheValue)
{
    PowerParam param;
    param.setValue(50);
    ASSERT_EQ(param.slider()->value(), 50);
    QSignalSpy ended(&param, &PowerParam::valueChanged);
    param.setRange(0, 1000, 100);
    EXPECT_EQ(param.value(), 50);
    EXPECT_EQ(param.slider()->value(), 500) << "the slider follows the new scale";
    // The slider went from 50 to 500, but the value is still 50, and only the value counts here.
    // OrvexParam differs: there setRange makes the next end of edit report an unchanged value.
    param.ParamBoxEndEditing();
    EXPECT_EQ(ended.count(), 0) << "an unchanged value is not reported";
    param.setRange(100, 1000, 200);
    EXPECT_EQ(param.value(), 100);
    param.ParamBoxEndEditing();
    EXPECT_EQ(ints(ended), QList<int>({100})) << "a clamped value is";
}
