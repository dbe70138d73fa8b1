#pragma once
// The pixman side of the blend-mode benchmarks: a source and a destination image of random
// premultiplied a8r8g8b8 pixels, side × side (a 64 × 64 tile has as many pixels as a kernel tile
// has elements per channel).

#if defined(ORVEX_HAVE_PIXMAN)
#include <pixman.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace BlendBench {

struct PixmanPair
{
    explicit PixmanPair(int side) : side(side), src(size_t(side) * side), dst(src.size())
    {
        std::mt19937 rng(5);
        for (size_t i = 0; i < src.size(); ++i) {
            const uint32_t a = 5 + rng() % 246, b = 5 + rng() % 246;
            src[i] = (a << 24) | ((rng() % (a + 1)) << 16) | ((rng() % (a + 1)) << 8) | (rng() % (a + 1));
            dst[i] = (b << 24) | ((rng() % (b + 1)) << 16) | ((rng() % (b + 1)) << 8) | (rng() % (b + 1));
        }
        srcImage = pixman_image_create_bits(PIXMAN_a8r8g8b8, side, side, src.data(), side * 4);
        dstImage = pixman_image_create_bits(PIXMAN_a8r8g8b8, side, side, dst.data(), side * 4);
    }
    ~PixmanPair()
    {
        pixman_image_unref(srcImage);
        pixman_image_unref(dstImage);
    }
    PixmanPair(const PixmanPair&) = delete;
    PixmanPair& operator=(const PixmanPair&) = delete;

    int side;
    std::vector<uint32_t> src, dst;
    pixman_image_t* srcImage;
    pixman_image_t* dstImage;
};

} // namespace BlendBench
#endif
