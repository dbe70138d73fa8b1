#pragma once
// A fast viewport on a shown widget with pyramids made from plain images, for the viewport,
// draw-item and decoration tests.

#include "gpu_test_support.h"

#include "algorithms/pyramid/DataPyramid.h"
#include "gpu/viewport/FastViewport.h"
#include "storage/PixelPlane.h"

#include <functional>
#include <memory>

namespace Orvex::GPU {
class Decoration;
}

namespace GpuTest {

// Calls f(viewport x, viewport y, image x, image y) for every viewport pixel whose square lies
// wholly inside the w x h base image, with the image pixel under the square's centre.
void forEachImagePixel(const Orvex::GPU::FastViewport& vp, int w, int h,
                       const std::function<void(int x, int y, int ix, int iy)>& f);

// Resets the decoration to one yellow outlined area (image coordinates), refreshed.
void outlineArea(Orvex::GPU::Decoration& d, double left, double top, double right, double bottom);

// An 8-bit plane of the channel mask whose channel id at (x, y) holds f(id, x, y).
Orvex::DataStorage::PixelPlane makePlane(unsigned mask, int width, int height,
                                         const std::function<uint8_t(int id, int x, int y)>& f);
// The colour of the RGB test pattern at (x, y) (red by x, green by y, blue by both).
uint32_t patternRGB(int x, int y);
// An RGB plane with patternRGB, and a pyramid of one.
Orvex::DataStorage::PixelPlane patternPlane(int width, int height);
std::unique_ptr<Orvex::DataStorage::DataPyramid> patternPyramid(int width, int height);

class ViewportScene
{
public:
    explicit ViewportScene(int width = 200, int height = 150);
    ~ViewportScene();
    Orvex::GPU::FastViewport& viewport() { return *viewport_; }
    ShownWidget& shown() { return shown_; }
    Orvex::GPU::GPUWidget& widget() { return shown_.widget(); }
    Orvex::GPU::SoftRenderDevice* device() { return shown_.device(); }
    // One frame through the widget; the front buffer afterwards.
    QImage frame();
    // Frames until the viewport's textures are loaded (at most n).
    QImage settle(int n = 20);

private:
    ShownWidget shown_;
    std::unique_ptr<Orvex::GPU::FastViewport> viewport_;
};

} // namespace GpuTest
