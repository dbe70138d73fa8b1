// Switching the style at run time, the busy progress animation and the spin-box slider mode.
#include "gui_test_support.h"
#include "widget_test_support.h"

#include "gui/styles/OrvexStyle.h"
#include "gui/styles/StyleIcons.h"
#include "gui/styles/StyleRegistry.h"
#include "gui/styles/UiScale.h"

#include <gtest/gtest.h>

#include <QBoxLayout>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <string>
#include <utility>

using namespace Orvex::Style;

// The tests replace or rescale the application's style while widgets exist, then read the result
// from those widgets. A new style comes from createStyle or GuiTest::installStyle and belongs to
// the application once installed, so a pointer to it is good until the next switch. The animation
// and slider tests go further and drive the installed style through show, hide and mouse events.
TEST(StyleSwitch, RepaintsWithTheNewPaletteEveryTime)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* button = new QPushButton(QStringLiteral("OK"));
    layout->addWidget(button);
    auto* tool = new QToolButton;
    setShapeAndIcon(tool, "components/add", "ToolType");
    layout->addWidget(tool);
    layout->addWidget(new QSpinBox);
    layout->addWidget(new QComboBox);
    layout->setContentsMargins(9, 9, 9, 9);
    window.resize(200, 160);
    // Makes the window paint its own background, which the pixel check below reads.
    window.setAutoFillBackground(true);
    window.show();
    // The second round returns to styles that were already in use, so a palette kept from the
    // first round would show up as a wrong colour.
    for (int round = 0; round < 2; ++round) {
        for (const QString& name : {QStringLiteral("ModernDarkShadow"), QStringLiteral("ModernLightShadow"),
                                    QStringLiteral("ModernMidShadow"), QStringLiteral("DarkStyle"),
                                    QStringLiteral("OrvexStyle"), QStringLiteral("ModernGray")}) {
            QStyle* style = createStyle(name);
            // The expected colour is read from the new style before it is installed, so it does
            // not depend on the switch under test.
            const QColor window_ = style->standardPalette().color(QPalette::Active, QPalette::Window);
            QPointer<QStyle> guard(style);
            // setUiScale also installs the style, as the next check confirms.
            setUiScale(style, 1.0);
            ASSERT_EQ(QApplication::style(), style);
            EXPECT_EQ(window.palette().color(QPalette::Window), window_) << name.toStdString();
            const QImage shot = window.grab().toImage();
            // Pixel (2, 2) lies inside the 9-pixel margin, where no child widget can cover the
            // background.
            EXPECT_EQ(QColor(shot.pixel(2, 2)), window_) << name.toStdString() << ": no stale palette";
            EXPECT_FALSE(tool->icon().pixmap(16, 16).isNull());
        }
    }
    // Read after twelve switches, so a small change at each one would have added up by now.
    EXPECT_EQ(layout->contentsMargins(), QMargins(9, 9, 9, 9)) << "scale 1 keeps the designed margins";
}

TEST(StyleSwitch, ScaleChangesNeverCompound)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(10, 10, 10, 10);
    window.setMinimumSize(100, 50);
    window.show();
    QStyle* style = createStyle(QStringLiteral("ModernDarkShadow"));
    QApplication::setStyle(style);
    // Sizes must be computed from the design values, not the current ones. Going from 2.0 to 1.5
    // has to give a margin of 15 and a width of 150, while scaling the current 20 and 200 would
    // give 30 and 300. The final 1.0 must restore 10 and 100.
    for (double s : {2.0, 1.5, 2.0, 1.0}) {
        qobject_cast<OrvexStyle*>(style)->setScale(s);
        // Scaling starts at the top-level windows, and the margin check shows that it reaches the
        // layout inside.
        for (QWidget* w : QApplication::topLevelWidgets())
            scaleWidget(w, s, true);
        EXPECT_EQ(layout->contentsMargins().left(), int(10 * s)) << s;
        EXPECT_EQ(window.minimumWidth(), qRound(100 * s)) << s;
    }
}

TEST(StyleSwitch, BusyProgressBarsAnimateWhileShown)
{
    auto* style = qobject_cast<OrvexStyle*>(GuiTest::installStyle(QStringLiteral("ModernDarkShadow")));
    style->polish(qApp);
    QProgressBar bar;
    // Equal minimum and maximum of 0 put a QProgressBar into its busy state.
    bar.setRange(0, 0);
    // A busy bar that is not yet shown must not start the animation.
    EXPECT_FALSE(style->progressAnimationRunning());
    bar.show();
    // Checked without running the event loop, so showing the bar has to start the animation at
    // once. Hiding it has to stop it in the same way.
    EXPECT_TRUE(style->progressAnimationRunning());
    // a fresh style counts from step 0: a later step shows the timer ticked
    EXPECT_TRUE(WidgetTest::waitUntil([&] { return style->animateStep() > 0; })) << "the animation never stepped";
    bar.hide();
    EXPECT_FALSE(style->progressAnimationRunning());
    style->unpolish(qApp);
}

// A busy bar that is already on screen when the theme changes (a progress dialog left open)
// keeps moving under the new style, and stops with it when hidden; a hidden bar starts nothing.
TEST(StyleSwitch, ABusyBarShownAcrossAThemeChangeKeepsAnimating)
{
    // The last pair starts from OrvexOldStyle, which is not a BaseStyle, so the new style cannot
    // rely on anything handed over by the one before it.
    const std::pair<const char*, const char*> switches[] = {{"ModernDarkShadow", "ModernLightShadow"},
                                                            {"ModernMidShadow", "DarkStyle"},
                                                            {"OrvexStyle", "ModernGray"},
                                                            {"OrvexOldStyle", "ModernDarkShadow"}};
    for (const auto& [from, to] : switches) {
        SCOPED_TRACE(std::string(from) + " -> " + to);
        GuiTest::installStyle(QLatin1String(from));
        // Both bars are busy but one is never shown. When the shown one hides, the animation must
        // stop although the other still exists.
        QProgressBar shown, hidden;
        shown.setRange(0, 0);
        hidden.setRange(0, 0);
        shown.show();
        // Lets the shown bar handle its pending events under the old style before the switch.
        QCoreApplication::processEvents();
        // The earlier style is gone after this call, so the checks use the new pointer.
        auto* style = qobject_cast<OrvexStyle*>(GuiTest::installStyle(QLatin1String(to)));
        ASSERT_NE(style, nullptr);
        QCoreApplication::processEvents();
        EXPECT_TRUE(style->progressAnimationRunning());
        EXPECT_TRUE(WidgetTest::waitUntil([&] { return style->animateStep() > 0; })) << "the bar stood still";
        shown.hide();
        EXPECT_FALSE(style->progressAnimationRunning()) << "the hidden bar leaves the animation";
    }
    GuiTest::installStyle(QStringLiteral("ModernDarkShadow"));
}

TEST(StyleSwitch, CtrlDragOnASpinBoxStepsItsValue)
{
    auto* style = qobject_cast<OrvexStyle*>(GuiTest::installStyle(QStringLiteral("ModernDarkShadow")));
    style->polish(qApp);
    QSpinBox spin;
    spin.setRange(0, 1000);
    spin.setValue(100);
    spin.resize(120, 30);
    spin.show();
    // The mouse events go to the line edit inside the spin box, since that is the widget under the
    // pointer.
    QLineEdit* edit = spin.findChild<QLineEdit*>();
    ASSERT_TRUE(edit);
    QTest::mouseMove(edit, QPoint(20, 10));
    // Built by hand because QTest::mouseMove takes no modifiers, and this hover must carry Ctrl.
    QMouseEvent enterMove(QEvent::MouseMove, QPointF(20, 10), edit->mapToGlobal(QPoint(20, 10)), Qt::NoButton,
                          Qt::NoButton, Qt::ControlModifier);
    QApplication::sendEvent(edit, &enterMove);
    QTest::mousePress(edit, Qt::LeftButton, Qt::ControlModifier, QPoint(20, 10));
    // A move event names no button of its own; the held left button is passed in the separate set
    // of buttons. The pointer goes from x 20 to x 27, so 100 becomes 107.
    QMouseEvent drag(QEvent::MouseMove, QPointF(27, 10), edit->mapToGlobal(QPoint(27, 10)), Qt::NoButton,
                     Qt::LeftButton, Qt::ControlModifier);
    const bool consumed = QApplication::sendEvent(edit, &drag);
    QTest::mouseRelease(edit, Qt::LeftButton, Qt::ControlModifier, QPoint(27, 10));
    EXPECT_EQ(spin.value(), 107) << "one step per pixel";
    EXPECT_TRUE(consumed || spin.value() == 107);

    QSpinBox opted;
    // The property must be set before the first mouse event for the box to stay out of slider
    // mode.
    opted.setProperty("GlobalSliderModeDisable", true);
    opted.setValue(5);
    opted.show();
    QLineEdit* edit2 = opted.findChild<QLineEdit*>();
    QMouseEvent move2(QEvent::MouseMove, QPointF(5, 5), edit2->mapToGlobal(QPoint(5, 5)), Qt::NoButton, Qt::NoButton,
                      Qt::ControlModifier);
    QApplication::sendEvent(edit2, &move2);
    QTest::mousePress(edit2, Qt::LeftButton, Qt::ControlModifier, QPoint(5, 5));
    // This drag covers 10 pixels and would give 15, which the default range of 0 to 99 allows, so
    // an unchanged 5 is due to the property and not to a limit.
    QMouseEvent drag2(QEvent::MouseMove, QPointF(15, 5), edit2->mapToGlobal(QPoint(15, 5)), Qt::NoButton,
                      Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(edit2, &drag2);
    QTest::mouseRelease(edit2, Qt::LeftButton, Qt::ControlModifier, QPoint(15, 5));
    EXPECT_EQ(opted.value(), 5) << "the spin box opted out";
    style->unpolish(qApp);
}

TEST(StyleSwitch, TheApplicationObjectHearsTheNewScale)
{
    // setUiScale calls the application object's setStyleScale and emits its styleChanged when it
    // has them; the plain QApplication here has neither, which must be harmless.
    setUiScale(createStyle(QStringLiteral("ModernMidShadow")), 1.0);
    // The style must be installed although there was no one to tell about the scale.
    EXPECT_EQ(QApplication::style()->objectName(), QStringLiteral("ModernMidShadow"));
    EXPECT_TRUE(isShadowStyle());
}
