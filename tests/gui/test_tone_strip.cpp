// The tone strip beside a curve editor's output axis: dark at the left when wide, white at the
// top when tall, a square counting as wide, and inversion taking effect at the next resize.

#include "gui/colour/GradientWidget.h"

#include <QApplication>

#include <gtest/gtest.h>

using Orvex::GUI::GradientWidget;

namespace {

void ensureApp()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "test_tone_strip";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
}

int greyAt(GradientWidget& w, int x, int y)
{
    return qGray(w.grab().toImage().pixel(x, y));
}

} // namespace

TEST(ToneStrip, ShadesAlongItsLongSideAndInvertsAtTheNextResize)
{
    ensureApp();
    const struct
    {
        const char* what;
        QSize size;
        bool inverted;
        QPoint dark, light;
    } cases[] = {
        {"wide", {300, 12}, false, {1, 6}, {298, 6}},
        {"tall", {12, 300}, false, {6, 298}, {6, 1}},
        {"square counts as wide", {40, 40}, false, {1, 20}, {38, 20}},
        {"wide inverted", {300, 12}, true, {298, 6}, {1, 6}},
        {"tall inverted", {12, 300}, true, {6, 1}, {6, 298}},
    };
    for (const auto& c : cases) {
        GradientWidget w;
        w.setInverted(c.inverted);
        w.resize(c.size);
        w.show();
        EXPECT_LT(greyAt(w, c.dark.x(), c.dark.y()), 5) << c.what;
        EXPECT_GT(greyAt(w, c.light.x(), c.light.y()), 250) << c.what;
        // half way is mid grey
        EXPECT_NEAR(greyAt(w, c.size.width() / 2, c.size.height() / 2), 128, 8) << c.what;
    }
    GradientWidget w;
    w.resize(300, 12);
    w.show();
    w.setInverted(true);
    EXPECT_LT(greyAt(w, 1, 6), 5);
    w.resize(301, 12);
    EXPECT_GT(greyAt(w, 1, 6), 250);
}
