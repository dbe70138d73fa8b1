// The image-window layout: where the viewport, bars and rulers go, and the progress widget's rules.
#include "view_test_support.h"

#include "gpu/viewport/FastViewport.h"
#include "gpu/widget/GPUWidget.h"
#include "view/ImageWindowLayout.h"
#include "view/Ruler.h"
#include "view/SnapContext.h"

#include <QScrollBar>

using namespace Orvex;
using namespace Orvex::DataView;
using ViewTest::ShownWindow;

TEST(ImageWindowLayout, ViewportIsTheWindowLessFrameBarAndInfoBar)
{
    ShownWindow s(400, 300);
    ImageWindowLayout* l = s.window().windowLayout();
    const int vw = l->verticalScrollBar()->sizeHint().width();
    const int hb = l->horizontalScrollBar()->sizeHint().height();
    EXPECT_EQ(s.window().width(), 400 + 2 + vw);
    EXPECT_EQ(s.gpu().geometry(), QRect(1, 1, 400, 300));
    EXPECT_EQ(s.window().mainViewport()->viewportSize(), ISize(400, 300));
    EXPECT_EQ(l->verticalScrollBar()->geometry().left(), s.window().width() - 1 - vw);
    EXPECT_EQ(l->horizontalScrollBar()->geometry().bottom(), s.window().height() - 2);
    EXPECT_EQ(l->zoomBox()->geometry().left(), 1);
    EXPECT_EQ(l->zoomBox()->width(), 60);
    EXPECT_EQ(l->horizontalScrollBar()->geometry().top(), s.window().height() - 1 - hb);
    // An inverted rectangle moves nothing.
    const QRect before = s.gpu().geometry();
    l->setGeometry(QRect(QPoint(50, 50), QPoint(10, 10)));
    EXPECT_EQ(s.gpu().geometry(), before);
}

TEST(ImageWindowLayout, RulersTakeTheirThicknessFromTheImageArea)
{
    ShownWindow s(400, 300);
    SnapContext* c = s.window().snapContext();
    const int t = c->rulerThickness();
    EXPECT_EQ(t, 13);
    c->setRulersVisible(true);
    EXPECT_EQ(s.gpu().geometry(), QRect(1 + t, 1 + t, 400 - t, 300 - t));
    EXPECT_TRUE(c->horizontalRuler()->isVisible());
    EXPECT_EQ(c->horizontalRuler()->geometry(), QRect(QPoint(1 - 1 + t, 1), QPoint(400 + 1 - 2, 1 - 1 + t)));
    EXPECT_EQ(c->verticalRuler()->geometry().topLeft(), QPoint(1, 1 + t - 1));
    c->setRulersVisible(false);
    EXPECT_EQ(s.gpu().geometry(), QRect(1, 1, 400, 300));
    EXPECT_FALSE(c->horizontalRuler()->isVisible());
}
