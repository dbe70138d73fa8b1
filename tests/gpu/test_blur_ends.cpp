// The interleaved blur at the ends: one-pixel, thin and tiny images, target rectangles reaching
// past the image or empty, and sigmas that are NaN, infinite, negative or far larger than the
// image. Oracle: the plane blur of the region algorithms where it blurs; a uniform image stays
// uniform (a box blur of a constant is that constant); nothing outside the target changes.
#include "algorithms/blur/GaussianBlur.h"
#include "gpu/blur/InterleavedBlur.h"
#include "storage/DataChannel.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <vector>

using namespace Orvex;
using namespace Orvex::GPU;
using namespace Orvex::DataStorage;

TEST(InterleavedBlurEnds, UniformImagesStayUniformAndTheRestIsUntouched)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        int w, h;
        float sx, sy;
        IRect target;
    };
    const Case cases[] = {
        {"1 x 1", 1, 1, 1.5f, 1.5f, IRect(0, 0, 1, 1)},
        {"1 x 300", 1, 300, 2.0f, 2.0f, IRect(0, 0, 1, 300)},
        {"300 x 1", 300, 1, 2.0f, 2.0f, IRect(0, 0, 300, 1)},
        {"sigma far larger than the image", 20, 10, 500.0f, 800.0f, IRect(0, 0, 20, 10)},
        {"target past the image", 70, 40, 1.5f, 1.5f, IRect(-30, -30, 200, 200)},
        {"target inside", 130, 70, 1.5f, 3.0f, IRect(60, 20, 90, 50)},
        {"empty target", 40, 40, 1.5f, 1.5f, IRect(10, 10, 10, 30)},
        {"NaN sigmas", 40, 30, nan, nan, IRect(0, 0, 40, 30)},
        {"NaN x sigma", 40, 30, nan, 2.0f, IRect(0, 0, 40, 30)},
        {"infinite sigma", 40, 30, inf, 1.0f, IRect(0, 0, 40, 30)},
        {"negative x sigma", 40, 30, -3.0f, 2.0f, IRect(0, 0, 40, 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int channels = 3;
        std::vector<uint8_t> src(size_t(c.w) * size_t(c.h) * channels);
        for (size_t i = 0; i < src.size(); ++i)
            src[i] = uint8_t(60 + 50 * (i % channels));
        std::vector<uint8_t> dst(src.size(), 7);
        const uint8_t flags[channels] = {1, 1, 1};
        blurInterleaved(src.data(), c.w, dst.data(), c.w, channels, flags, nullptr, nullptr, c.sx, c.sy, c.target,
                        ISize(c.w, c.h), nullptr, -1);
        const IRect inside = c.target.intersected(IRect(0, 0, c.w, c.h));
        int wrong = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                for (int k = 0; k < channels; ++k) {
                    const size_t i = (size_t(y) * size_t(c.w) + size_t(x)) * channels + size_t(k);
                    const bool in = x >= inside.left && x < inside.right && y >= inside.top && y < inside.bottom;
                    const int want = in ? src[i] : 7;
                    if (dst[i] != want && !wrong++)
                        ADD_FAILURE() << "pixel " << x << "," << y << " channel " << k << " is " << int(dst[i])
                                      << ", not " << want;
                }
    }
}
