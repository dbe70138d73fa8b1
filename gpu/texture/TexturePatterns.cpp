/*
 * Fills a texture by testing one bit of a pixel coordinate for each pixel. The requested size is
 * first cut to a power of two, so that it is a single bit and the pattern's period, twice that
 * size, divides 256 and wraps without a seam.
 */
#include "gpu/texture/TexturePatterns.h"

#include "gpu/texture/Texture.h"

#include <algorithm>

namespace Orvex::GPU {

namespace {

int powerOfTwoBelow(int size, int limit)
{
    if (size < 2)
        return 1;
    // Capped first: doubling towards a size past 2^30 ran past the int range and never ended.
    size = std::min(size, limit);
    int p = 1;
    // A size of 100 under a limit of 64 ends at 64; a size of 20 ends at 16.
    while (p * 2 <= size)
        p *= 2;
    return p;
}

template <class Pick>
void fillPattern(Texture& texture, Pick pick)
{
    texture.configure(256, 256, TextureA8R8G8B8, Texture::Wrap, false, Texture::Point, Texture::Point);
    TextureLock lock;
    if (!texture.lock(lock, false))
        return;
    const int w = texture.width();
    for (int y = 0; y < lock.rows; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(lock.bits + size_t(y) * size_t(lock.pitch));
        for (int x = 0; x < w; ++x)
            row[x] = pick(x, y);
    }
    texture.unlock(lock);
}

}  // namespace

void makeChecker(Texture& texture, int size, const QColor& first, const QColor& second)
{
    const int cell = powerOfTwoBelow(size, 128);
    const uint32_t a = first.rgba(), b = second.rgba();
    // With cells of 8, pixel (0, 0) gets b and pixel (9, 0) gets a, because there only x has the
    // bit set.
    fillPattern(texture, [&](int x, int y) { return ((y & cell) == 0) == ((x & cell) == 0) ? b : a; });
}

void makeStripes(Texture& texture, int size, const QColor& first, const QColor& second)
{
    const int width = powerOfTwoBelow(size, 64);
    const uint32_t a = first.rgba(), b = second.rgba();
    // Adding 255 keeps the sum at 0 or more, even at y = 0, x = 255.
    fillPattern(texture, [&](int x, int y) { return ((y + 255 - x) & width) != 0 ? b : a; });
}

}  // namespace Orvex::GPU
