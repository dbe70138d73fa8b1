/*
 * Builds planes and pyramids from pixel formulas and drives a viewport on a shown widget one frame
 * at a time. A scene's frames come back as images, and the viewport-to-image mapping tells which
 * base pixel lies under each viewport pixel, so a test can hold a drawn frame against the formula
 * that filled the plane.
 */
#include "viewport_test_support.h"

#include "gpu/decoration/Decoration.h"

#include "storage/DataChannel.h"

#include <QApplication>

#include <cmath>
#include <vector>

namespace GpuTest {

using namespace Orvex;
using namespace Orvex::DataStorage;

PixelPlane makePlane(unsigned mask, int width, int height, const std::function<uint8_t(int, int, int)>& f)
{
    PixelPlane plane(mask, ChannelU8, ISize(width, height));
    for (ChannelIdIterator it(mask); !it.atEnd(); ++it) {
        // Rows are packed without padding: at width 4, pixel (1, 2) is element 2 * 4 + 1 = 9.
        std::vector<uint8_t> v(size_t(width) * size_t(height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                v[size_t(y) * size_t(width) + size_t(x)] = f(*it, x, y);
        setData(*plane.channelRW(*it), plane.rect(), v.data(), unsigned(width));
    }
    return plane;
}

uint32_t patternRGB(int x, int y)
{
    // Components wrap at 256: at (40, 10) red is 280 & 255 = 24, green 50 and blue 70, giving
    // 0x183246.
    return (uint32_t((x * 7) & 255) << 16) | (uint32_t((y * 5) & 255) << 8) | uint32_t((x + y * 3) & 255);
}

PixelPlane patternPlane(int width, int height)
{
    return makePlane(0x1Cu, width, height, [](int id, int x, int y) {
        const uint32_t c = patternRGB(x, y);
        return uint8_t(id == ChannelIds::Red ? c >> 16 : id == ChannelIds::Green ? c >> 8 : c);
    });
}

std::unique_ptr<DataPyramid> patternPyramid(int width, int height)
{
    return std::make_unique<DataPyramid>(patternPlane(width, height));
}

ViewportScene::ViewportScene(int width, int height) : shown_(width, height), viewport_(new GPU::FastViewport)
{
    viewport_->setWidget(&shown_.widget());
    viewport_->setViewportRect(IRect(0, 0, width, height));
    viewport_->show();
}

ViewportScene::~ViewportScene()
{
    // Connections and the widget are let go while both objects still exist, as the viewport was
    // given a pointer into shown_.
    viewport_->disconnectAll();
    viewport_->setWidget(nullptr);
    viewport_.reset();
}

void forEachImagePixel(const GPU::FastViewport& vp, int w, int h, const std::function<void(int, int, int, int)>& f)
{
    for (int y = 0; y < vp.viewportHeight(); ++y)
        for (int x = 0; x < vp.viewportWidth(); ++x) {
            const DPoint p0 = vp.viewportToImage(DPoint(x, y)), p1 = vp.viewportToImage(DPoint(x + 1, y + 1));
            // Skipping squares that cross the border keeps the centre's floored coordinates within
            // the image.
            if (p0.x < 0 || p0.y < 0 || p1.x > w || p1.y > h)
                continue;
            const DPoint c = vp.viewportToImage(DPoint(x + 0.5, y + 0.5));
            f(x, y, int(std::floor(c.x)), int(std::floor(c.y)));
        }
}

void outlineArea(GPU::Decoration& d, double left, double top, double right, double bottom)
{
    d.Reset(2, 1.0f, true, 2);
    d.SetColor(Qt::yellow);
    d.AddArea(left, top, right, bottom, false, true, -1);
    d.Refresh();
}

QImage ViewportScene::frame()
{
    shown_.widget().RenderFrame();
    return device()->frontBuffer().convertToFormat(QImage::Format_RGB32);
}

QImage ViewportScene::settle(int n)
{
    QImage img;
    for (int i = 0; i < n; ++i) {
        img = frame();
        // Checked after drawing, so a positive n gives at least one frame; otherwise the image is
        // null.
        if (!viewport_->timerRunning())
            break;
    }
    return img;
}

} // namespace GpuTest
