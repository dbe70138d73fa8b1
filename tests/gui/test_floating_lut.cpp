// The LUT editor's floating frame and its shadow window (offscreen): the shadow lies just behind
// the frame, 4 pixels out at the left and top and 10 at the right and bottom, follows every move
// and resize, shows and hides with it, keeps its blurred picture across moves and rebuilds it
// after a resize, falls right and down, and goes with the frame; without a compositor there is
// none. ORVEX_SHADOW_SHOT=<file.png> saves the shadow over white for a look.

#include "widget_test_support.h"

#include "gui/styles/WindowTranslucency.h"
#include "gui/widgets/FloatingLUT.h"
#include "gui/widgets/RoundedWidget.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPointer>
#include <QTest>

using namespace Orvex::GUI;

namespace {

QRect expectedShadow(const FloatingLUT& frame)
{
    return frame.frameGeometry().adjusted(-4, -4, 10, 10);
}

QImage shadowPicture(RoundedWidget& shadow)
{
    shadow.repaint();
    return shadow.cachedShadow().toImage();
}

} // namespace

TEST(FloatingLut, TheShadowFollowsTheFrameKeepsItsPictureWhenMovedAndGoesWithIt)
{
    Orvex::Style::overrideTranslucentWindows(1);
    QWidget host;
    auto* frame = new FloatingLUT(&host);
    RoundedWidget* shadow = frame->shadow();
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(shadow->parentWidget(), &host);
    EXPECT_TRUE(shadow->isWindow());
    EXPECT_TRUE(shadow->windowFlags() & Qt::WindowTransparentForInput);
    EXPECT_TRUE(shadow->testAttribute(Qt::WA_TransparentForMouseEvents));
    auto* panel = new QWidget();
    panel->setMinimumSize(300, 200);
    frame->addPanel(panel);
    frame->setCaption(QStringLiteral("LUT Editor - Creating"));
    frame->move(120, 90);
    frame->show();
    WidgetTest::flushEvents();
    EXPECT_TRUE(shadow->isVisible());
    EXPECT_EQ(shadow->geometry(), expectedShadow(*frame));

    const QImage first = shadowPicture(*shadow);
    ASSERT_FALSE(first.isNull());
    const qint64 key = shadow->cachedShadow().cacheKey();
    // Right and down: dark beside the right edge and under the bottom, clear at the top-left corner.
    const int w = frame->width(), h = frame->height();
    EXPECT_GT(qAlpha(first.pixel(4 + w + 2, 4 + h / 2)), 20);
    EXPECT_GT(qAlpha(first.pixel(4 + w / 2, 4 + h + 2)), 20);
    EXPECT_LT(qAlpha(first.pixel(0, 0)), 3);
    EXPECT_GT(qAlpha(first.pixel(4 + w + 2, 4 + h / 2)), qAlpha(first.pixel(1, 4 + h / 2)));
    if (qEnvironmentVariableIsSet("ORVEX_SHADOW_SHOT")) {
        QImage shot(shadow->size(), QImage::Format_RGB32);
        shot.fill(Qt::white);
        QPainter p(&shot);
        p.drawImage(0, 0, first);
        p.drawPixmap(4, 4, frame->grab());
        p.end();
        shot.save(qEnvironmentVariable("ORVEX_SHADOW_SHOT"));
    }

    frame->move(frame->pos() + QPoint(37, 21));
    WidgetTest::flushEvents();
    EXPECT_EQ(shadow->geometry(), expectedShadow(*frame));
    shadowPicture(*shadow);
    EXPECT_EQ(shadow->cachedShadow().cacheKey(), key) << "a move reuses the picture";

    frame->resize(frame->width() + 40, frame->height() + 30);
    WidgetTest::flushEvents();
    EXPECT_EQ(shadow->geometry(), expectedShadow(*frame));
    const QImage resized = shadowPicture(*shadow);
    EXPECT_NE(shadow->cachedShadow().cacheKey(), key) << "a resize rebuilds it";
    EXPECT_EQ(resized.height(), frame->height() + 14);

    frame->hide();
    EXPECT_FALSE(shadow->isVisible());
    frame->show();
    EXPECT_TRUE(shadow->isVisible());
    frame->onParentStateChanged(Qt::WindowMinimized);
    EXPECT_FALSE(frame->isVisible());
    EXPECT_FALSE(shadow->isVisible());
    frame->onParentStateChanged(Qt::WindowNoState);
    EXPECT_TRUE(frame->isVisible());

    QPointer<RoundedWidget> guard(shadow);
    delete frame;
    WidgetTest::flushEvents();
    EXPECT_TRUE(guard.isNull());
    EXPECT_TRUE(host.findChildren<QWidget*>().isEmpty());
    Orvex::Style::overrideTranslucentWindows(-1);
}

TEST(FloatingLut, WithoutACompositorTheFrameHasNoShadowWindow)
{
    Orvex::Style::overrideTranslucentWindows(0);
    QWidget host;
    FloatingLUT frame(&host);
    EXPECT_EQ(frame.shadow(), nullptr);
    EXPECT_EQ(frame.parentWidget(), &host);
    frame.addPanel(new QWidget());
    frame.show();
    WidgetTest::flushEvents();
    EXPECT_TRUE(frame.isVisible());
    Orvex::Style::overrideTranslucentWindows(-1);
}
