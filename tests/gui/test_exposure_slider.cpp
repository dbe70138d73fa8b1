// The exposure slider: its scale at the corner positions, typed values placing the handle where
// dragging gives them back, clamping without signals, and when it announces (typing and keys at
// once, a drag at its release).

#include "gui/widgets/CustomSlider.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

void ensureApp()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "test_exposure_slider";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: from the exit handlers its destructor would touch Qt's per-thread data
    // after it is gone (see tests/filters/filter_test_support.cpp).
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

} // namespace

TEST(ExposureSlider, ScaleIsLinearBetweenItsCornersAndTypedValuesSitWhereDraggingGivesThemBack)
{
    const struct
    {
        int position;
        double value;
    } corners[] = {{0, -20}, {3750, -3}, {5000, 0}, {6250, 3}, {10000, 20}, {1875, -11.5}, {8125, 11.5}};
    for (const auto& c : corners) {
        EXPECT_NEAR(CustomSlider::valueAt(c.position), c.value, 1e-9) << c.position;
        EXPECT_EQ(CustomSlider::positionOf(c.value), c.position) << c.value;
    }
    for (int p = 0; p <= 10000; p += 7)
        EXPECT_EQ(CustomSlider::positionOf(CustomSlider::valueAt(p)), p) << p;
}

TEST(ExposureSlider, SetValueClampsAndEmitsNothing)
{
    ensureApp();
    const struct
    {
        double set, shown;
        int position;
    } cases[] = {{25, 20, 10000}, {-30, -20, 0}, {std::numeric_limits<double>::quiet_NaN(), -20, 0}, {1.5, 1.5, 5625}};
    for (const auto& c : cases) {
        CustomSlider s;
        QSignalSpy spy(&s, &CustomSlider::valueChanged);
        s.setValue(c.set);
        EXPECT_EQ(s.value(), c.shown) << c.set;
        EXPECT_EQ(s.spinBox()->value(), c.shown) << c.set;
        EXPECT_EQ(s.slider()->value(), c.position) << c.set;
        EXPECT_EQ(spy.count(), 0) << c.set;
    }
}

TEST(ExposureSlider, TypingAndKeysAnnounceAtOnceADragAtItsRelease)
{
    ensureApp();
    CustomSlider s;
    s.show();
    QSignalSpy spy(&s, &CustomSlider::valueChanged);
    s.spinBox()->setFocus();
    s.spinBox()->selectAll();
    QTest::keyClicks(s.spinBox(), QStringLiteral("-3"));
    QTest::keyClick(s.spinBox(), Qt::Key_Enter);
    ASSERT_GE(spy.count(), 1);
    EXPECT_DOUBLE_EQ(spy.last().at(0).toDouble(), -3.0);
    EXPECT_EQ(s.slider()->value(), 3750);

    spy.clear();
    s.slider()->setFocus();
    QTest::keyClick(s.slider(), Qt::Key_Right);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_NEAR(spy.last().at(0).toDouble(), CustomSlider::valueAt(3751), 1e-9);

    spy.clear();
    s.slider()->setSliderDown(true);
    s.slider()->setValue(6250);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_DOUBLE_EQ(s.spinBox()->value(), 3.0);
    s.slider()->setSliderDown(false);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_DOUBLE_EQ(spy.last().at(0).toDouble(), 3.0);
}
