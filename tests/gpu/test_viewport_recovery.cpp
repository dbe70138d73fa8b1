// A viewport with an image and decorations of every kind after a lost device and after resizes:
// textures come back and nothing stale is drawn. Oracles: the frame drawn before (round trip)
// and the image pattern at the positions the view's transform gives.
#include "viewport_test_support.h"

#include "gpu/decoration/Decoration.h"

#include <QTest>

#include <cmath>
#include <functional>
#include <memory>

using namespace Orvex;
using namespace Orvex::GPU;

namespace {

// Outline, filled area, stippled polyline, pie, dots and contrast ink over the image.
void decorate(Decoration& d, Decoration& ink)
{
    d.Reset(2, 1.0f, true, 2);
    d.SetColor(Qt::yellow);
    d.AddArea(60, 40, 120, 90, false, true, -1);
    d.SetColor(QColor(0, 160, 255));
    d.AddArea(70, 50, 80, 60, true, true, -2);
    d.SetColor(Qt::green);
    d.AddPie(DPoint(140, 60), 12, 1.0, 0.3, 5.0, true, true, -3);
    d.SetColor(Qt::white);
    d.SetStipple(0x2000F);
    const DPoint poly[3] = {DPoint(10, 130), DPoint(150, 120), DPoint(190, 20)};
    d.AddPolyline(poly, 3, true, -4);
    const DPoint dots[3] = {DPoint(20, 20), DPoint(22, 20), DPoint(24, 20)};
    d.AddDots(dots, 3, true, -5);
    d.Refresh();
    ink.Reset(9, 1.0f, true, 3);
    ink.AddLine(0, 75, 200, 75, true, -6);
    ink.Refresh();
}

// A 200 x 150 view of a 100 x 80 pattern image with the decorations connected.
class ViewportRecovery : public ::testing::Test
{
protected:
    ViewportRecovery()
    {
        GpuTest::resetGpuState();
        pyramid = GpuTest::patternPyramid(100, 80);
        scene = std::make_unique<GpuTest::ViewportScene>(200, 150);
        scene->viewport().connectSource(pyramid.get(), DPoint(), 0);
        decorate(d, ink);
        scene->viewport().connectDecoration(&d);
        scene->viewport().connectDecoration(&ink);
    }
    ~ViewportRecovery() override
    {
        scene->viewport().disconnectDecoration(&d);
        scene->viewport().disconnectDecoration(&ink);
        scene.reset();
    }

    std::unique_ptr<Orvex::DataStorage::DataPyramid> pyramid;
    Decoration d, ink;
    std::unique_ptr<GpuTest::ViewportScene> scene;
};

}  // namespace

TEST_F(ViewportRecovery, ALostDeviceComesBackWithTheSameFrame)
{
    GpuTest::ViewportScene& scene = *this->scene;
    const QImage before = scene.settle();
    for (int round = 0; round < 2; ++round) {
        scene.device()->simulateLoss();
        scene.frame();
        scene.device()->endLoss();
        const QImage after = scene.settle();
        EXPECT_EQ(after, before) << "round " << round;
    }
}

// Hiding the widget drops its context and showing it makes a new one; a new parent replaces
// it at once. Every texture of the view must come back from its source.
TEST_F(ViewportRecovery, ANewContextShowsTheSameFrame)
{
    GpuTest::ViewportScene& scene = *this->scene;
    const QImage before = scene.settle();
    struct Step
    {
        const char* name;
        std::function<void(GPUWidget&)> disrupt;
    };
    QWidget parent;
    const Step steps[] = {
        {"hidden and shown", [](GPUWidget& w) { w.hide(); w.show(); }},
        {"given a parent",
         [&](GPUWidget& w) {
             parent.resize(w.size());
             w.setParent(&parent);
             w.move(0, 0);
             w.show();
             parent.show();
             ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
         }},
        {"given no parent",
         [](GPUWidget& w) {
             w.setParent(nullptr);
             w.show();
             ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
         }},
    };
    for (const Step& step : steps) {
        step.disrupt(scene.widget());
        ASSERT_TRUE(scene.widget().IsGPUValid()) << step.name;
        scene.viewport().OnScreenChanged();
        const QImage after = scene.settle();
        EXPECT_EQ(after.size(), before.size()) << step.name;
        EXPECT_EQ(after, before) << step.name;
    }
}

TEST_F(ViewportRecovery, ResizedViewsShowTheImageWhereTheirTransformSays)
{
    GpuTest::ViewportScene& scene = *this->scene;
    const QImage first = scene.settle();
    const QSize sizes[] = {{260, 190}, {120, 90}, {333, 77}, {40, 300}};
    for (const QSize& s : sizes) {
        const QImage previous = scene.device()->frontBuffer().convertToFormat(QImage::Format_RGB32);
        scene.widget().resize(s);
        // The widget draws at once, before the viewport has its new rectangle: the previous
        // frame, cut to the new size where it shrank.
        const QImage transient = scene.device()->frontBuffer().convertToFormat(QImage::Format_RGB32);
        const QRect kept = QRect(QPoint(0, 0), s).intersected(previous.rect());
        EXPECT_EQ(transient.copy(kept), previous.copy(kept)) << s.width() << "x" << s.height();
        scene.viewport().setViewportRect(IRect(0, 0, s.width(), s.height()));
        const QImage img = scene.settle();
        ASSERT_EQ(img.size(), s);
        // Image pixels clear of the decorations sit where the view maps them.
        int checked = 0;
        for (int y = 0; y < 80; y += 7)
            for (int x = 0; x < 100; x += 9) {
                const DPoint v = scene.viewport().imageToViewport(DPoint(x + 0.5, y + 0.5));
                const int vx = int(std::floor(v.x)), vy = int(std::floor(v.y));
                if (vx < 0 || vy < 0 || vx >= s.width() || vy >= s.height() || vy == 75 || (vx < 60 && vy < 25))
                    continue;
                const QRgb expected = GpuTest::patternRGB(x, y);
                const QRgb got = img.pixel(vx, vy) & 0xFFFFFFu;
                // Decorations may cover the pixel; the image must not be stale or missing.
                if (got != expected && got != 0xFFFF00u && got != 0x00A0FFu && got != 0x00FF00u && got != 0xFFFFFFu)
                    ADD_FAILURE() << s.width() << "x" << s.height() << ": image (" << x << ", " << y << ") at (" << vx
                                  << ", " << vy << ") is " << std::hex << got;
                ++checked;
            }
        EXPECT_GT(checked, 0);
    }
    scene.widget().resize(200, 150);
    scene.viewport().setViewportRect(IRect(0, 0, 200, 150));
    EXPECT_EQ(scene.settle(), first) << "back at the first size, the first frame";
}
