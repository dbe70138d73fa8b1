/*
 * Works on raw pixel bytes in three independent steps: widening pixels to a richer format, halving
 * an image, and testing it for one colour. Source rows are taken as packed, so a row starts at y *
 * width * bytes per pixel, while destination rows follow the caller's pitch. Nothing is allocated
 * or kept between calls, and the caller must provide buffers large enough for the given size and
 * format.
 */
#include "gpu/texture/TextureRows.h"

#include "gpu/texture/TextureFormat.h"

#include <QtGlobal>

#include <cstdlib>
#include <cstring>

namespace Orvex::GPU {

void convertTextureRows(uint8_t* destination, int destinationFormat, int destinationPitch, const uint8_t* source,
                        const ISize& size, int sourceFormat)
{
    const int sb = textureBytesPerPixel(sourceFormat);
    const int w = size.width;
    auto srcRow = [&](int y) { return source + size_t(y) * size_t(w) * size_t(sb); };
    auto dstRow = [&](int y) { return destination + size_t(y) * size_t(destinationPitch); };
    // The channel the source lacks is filled with 255: an A8 value of 64 becomes grey 255, alpha
    // 64, and an L8 value of 64 becomes grey 64, alpha 255.
    if (destinationFormat == TextureA8L8 && (sourceFormat == TextureA8 || sourceFormat == TextureL8)) {
        for (int y = 0; y < size.height; ++y) {
            const uint8_t* s = srcRow(y);
            uint8_t* d = dstRow(y);
            for (int x = 0; x < w; ++x) {
                const uint8_t v = s[x];
                d[2 * x] = sourceFormat == TextureA8 ? 255 : v;
                d[2 * x + 1] = sourceFormat == TextureA8 ? v : 255;
            }
        }
        return;
    }
    if (destinationFormat == TextureA8R8G8B8) {
        switch (sourceFormat) {
        case TextureX8R8G8B8:
            for (int y = 0; y < size.height; ++y) {
                const uint8_t* s = srcRow(y);
                uint8_t* d = dstRow(y);
                // In place, the pitch has to be width * 4 so that both row addresses coincide;
                // then the copy is skipped and only the alpha byte is written.
                if (d != s)
                    std::memmove(d, s, size_t(w) * 4);
                for (int x = 0; x < w; ++x)
                    d[4 * x + 3] = 255;
            }
            return;
        case TextureA8:
        case TextureL8:
        case TextureA8L8:
            // Pixels grow here from 1 or 2 bytes to 4, so the destination must not overlap the
            // source: writing pixel 0 would overwrite source pixels not yet read.
            for (int y = 0; y < size.height; ++y) {
                const uint8_t* s = srcRow(y);
                uint8_t* d = dstRow(y);
                for (int x = 0; x < w; ++x) {
                    uint8_t g, a;
                    if (sourceFormat == TextureA8) {
                        g = 255;
                        a = s[x];
                    } else if (sourceFormat == TextureL8) {
                        g = s[x];
                        a = 255;
                    } else {
                        g = s[2 * x];
                        a = s[2 * x + 1];
                    }
                    d[4 * x] = d[4 * x + 1] = d[4 * x + 2] = g;
                    d[4 * x + 3] = a;
                }
            }
            return;
        // Leaves the switch for the fatal message below, which the other unsupported pairs reach
        // as well.
        default:
            break;
        }
    }
    qFatal("Unsupported convertion texture format (source: %d, destination: %d)\n", sourceFormat, destinationFormat);
    std::abort();
}

void downsampleHalf(uint8_t* destination, int destinationPitch, const uint8_t* source, const ISize& sourceSize,
                    int format)
{
    const int bpp = textureBytesPerPixel(format);
    const int sw = sourceSize.width, sh = sourceSize.height;
    // A side of 1 stays 1. An odd side drops its last row or column: width 5 gives 2 pixels, made
    // from columns 0 to 3.
    const int dw = sw > 1 ? sw / 2 : 1, dh = sh > 1 ? sh / 2 : 1;
    const size_t srcPitch = size_t(sw) * size_t(bpp);
    for (int y = 0; y < dh; ++y) {
        uint8_t* d = destination + size_t(y) * size_t(destinationPitch);
        const uint8_t* r0 = source + size_t(sh > 1 ? 2 * y : y) * srcPitch;
        // With a single source row both pointers name that row, so nothing past the image is read;
        // x1 does the same for a single column.
        const uint8_t* r1 = sh > 1 ? r0 + srcPitch : r0;
        for (int x = 0; x < dw; ++x) {
            const int x0 = sw > 1 ? 2 * x : x, x1 = sw > 1 ? x0 + 1 : x0;
            for (int b = 0; b < bpp; ++b) {
                const unsigned a = r0[x0 * bpp + b], c = r0[x1 * bpp + b], e = r1[x0 * bpp + b], f = r1[x1 * bpp + b];
                // Bytes 10, 11, 12 and 12 give (45 + 2) >> 2 = 11. The sum is formed in unsigned,
                // as four bytes can reach 1020. A 1 x 1 source takes the last branch, where a
                // equals e and the value comes out unchanged.
                if (sw > 1 && sh > 1)
                    d[x * bpp + b] = uint8_t((a + c + e + f + 2) >> 2);
                else if (sw > 1)
                    d[x * bpp + b] = uint8_t((a + c + 1) >> 1);
                else
                    d[x * bpp + b] = uint8_t((a + e + 1) >> 1);
            }
        }
    }
}

int testUniform(uint32_t& key, const uint8_t* pixels, const ISize& size, int format)
{
    const size_t n = size_t(size.width) * size_t(size.height);
    key = 0;
    // Returns before the first pixel is read, since an empty image has none.
    if (n == 0)
        return 0;
    switch (format) {
    case TextureA8:
    case TextureL8: {
        const uint8_t v = pixels[0];
        for (size_t i = 1; i < n; ++i)
            if (pixels[i] != v)
                return 0;
        if (format == TextureL8) {
            // The multiplication copies the grey into red, green and blue: 0x80 gives 0xFF808080.
            key = 0xFF000000u | uint32_t(v) * 0x010101u;
            return 1;
        }
        key = uint32_t(v) << 24;
        return v == 0 ? -1 : 1;
    }
    case TextureA8L8: {
        const uint8_t g0 = pixels[0], a0 = pixels[1];
        // The first pixel's alpha decides what the scan looks for. If it is visible, each other
        // pixel must match it exactly; if it is transparent, the others only need alpha 0, and
        // differing greys merely change the answer from -1 to -2.
        if (a0 != 0) {
            for (size_t i = 1; i < n; ++i)
                if (pixels[2 * i] != g0 || pixels[2 * i + 1] != a0)
                    return 0;
            key = (uint32_t(a0) << 24) | uint32_t(g0) * 0x010101u;
            return 1;
        }
        bool equal = true;
        for (size_t i = 1; i < n; ++i) {
            if (pixels[2 * i + 1] != 0)
                return 0;
            if (pixels[2 * i] != g0)
                equal = false;
        }
        const uint32_t g1 = n > 1 ? pixels[2] : g0;
        key = (g1 << 16) | (g1 << 8) | uint32_t(g0);
        return equal ? -1 : -2;
    }
    case TextureX8R8G8B8:
    case TextureA8R8G8B8: {
        uint32_t first;
        // Copied with memcpy because the byte pointer need not be aligned for a 32-bit read.
        std::memcpy(&first, pixels, 4);
        if (first >> 24) {
            for (size_t i = 1; i < n; ++i) {
                uint32_t w;
                std::memcpy(&w, pixels + 4 * i, 4);
                if (w != first)
                    return 0;
            }
            key = first;
            return 1;
        }
        bool equal = true;
        for (size_t i = 1; i < n; ++i) {
            uint32_t w;
            std::memcpy(&w, pixels + 4 * i, 4);
            // One pixel with a nonzero top byte ends the test, as the image is then neither one
            // colour nor fully transparent.
            if (w >> 24)
                return 0;
            if (w != first)
                equal = false;
        }
        // Differing transparent pixels have no common colour, so they share one fixed key.
        key = equal ? first : 0x00FFFFFFu;
        return equal ? -1 : -2;
    }
    // The 16-bit packed formats and unknown codes answer 0 without a look at the pixels, even when
    // these are all equal.
    default:
        return 0;
    }
}

}  // namespace Orvex::GPU
