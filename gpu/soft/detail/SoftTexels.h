#pragma once
// Texel decoding and sampling of the software device, as Direct3D 9 samples its formats: A8 reads
// as black with alpha, L8 as opaque grey, A8L8 as grey with alpha, the 16-bit formats expanded by
// bit replication, X8R8G8B8 as opaque. Coordinates are normalised; texel centres lie at
// (i + 0.5) / size. Point sampling takes the texel under the coordinate, linear sampling the four
// around it with 8-bit weights; both work on the coordinate in 1/256 texel steps, truncated
// downwards. Wrap repeats, clamp holds the edge texel.

#include "gpu/device/GpuConstants.h"

#include <cmath>
#include <cstdint>

namespace Orvex::GPU::Soft {

inline uint32_t expand5(uint32_t v) { return (v << 3) | (v >> 2); }
inline uint32_t expand6(uint32_t v) { return (v << 2) | (v >> 4); }

// One texel of a format as ARGB.
inline uint32_t decodeTexel(D3DFORMAT format, const uint8_t* p)
{
    switch (format) {
    case D3DFMT_A8:
        return uint32_t(p[0]) << 24;
    case D3DFMT_L8:
        return 0xFF000000u | uint32_t(p[0]) * 0x010101u;
    case D3DFMT_A8L8:
        return (uint32_t(p[1]) << 24) | uint32_t(p[0]) * 0x010101u;
    case D3DFMT_R5G6B5: {
        const uint32_t v = uint32_t(p[0]) | (uint32_t(p[1]) << 8);
        return 0xFF000000u | (expand5((v >> 11) & 31) << 16) | (expand6((v >> 5) & 63) << 8) | expand5(v & 31);
    }
    case D3DFMT_A1R5G5B5: {
        const uint32_t v = uint32_t(p[0]) | (uint32_t(p[1]) << 8);
        return ((v & 0x8000) ? 0xFF000000u : 0u) | (expand5((v >> 10) & 31) << 16) |
               (expand5((v >> 5) & 31) << 8) | expand5(v & 31);
    }
    case D3DFMT_A4R4G4B4: {
        const uint32_t v = uint32_t(p[0]) | (uint32_t(p[1]) << 8);
        return (((v >> 12) & 15) * 17u << 24) | (((v >> 8) & 15) * 17u << 16) | (((v >> 4) & 15) * 17u << 8) |
               ((v & 15) * 17u);
    }
    case D3DFMT_X8R8G8B8:
        return 0xFF000000u | (uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16));
    case D3DFMT_A8R8G8B8:
        return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    default:
        return 0xFF000000u;
    }
}

// Bilinear mix of four ARGB texels with 8-bit weights fx, fy (0 .. 255; 0 takes the first texel):
// first along x, then along y, each step rounded to 8 bits. Two channels share one 32-bit word
// (16-bit lanes: a product of a byte and a weight up to 256 fits), so a pixel costs six products.
inline uint32_t lerpPacked(uint32_t a, uint32_t b, uint32_t w)
{
    const uint32_t iw = 256 - w;
    const uint32_t rb = (((a & 0x00FF00FFu) * iw + (b & 0x00FF00FFu) * w + 0x00800080u) >> 8) & 0x00FF00FFu;
    const uint32_t ag = ((((a >> 8) & 0x00FF00FFu) * iw + ((b >> 8) & 0x00FF00FFu) * w + 0x00800080u) >> 8) & 0x00FF00FFu;
    return rb | (ag << 8);
}

inline uint32_t bilinearARGB(uint32_t c00, uint32_t c10, uint32_t c01, uint32_t c11, uint32_t fx, uint32_t fy)
{
    return lerpPacked(lerpPacked(c00, c10, fx), lerpPacked(c01, c11, fx), fy);
}

// Position in 1/256 texel steps (the sub-texel precision of the sampler), truncated downwards.
inline int64_t texelSteps(double t) { return int64_t(std::floor(t * 256.0)); }

struct TexelSampler
{
    const uint8_t* bits = nullptr;
    int pitch = 0;
    int width = 0, height = 0;
    int bytesPerPixel = 0;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    bool wrapU = true, wrapV = true;
    bool linear = false;

    bool isValid() const { return bits != nullptr; }

    int addressU(int64_t i) const
    {
        if (wrapU) {
            const int64_t r = i % width;
            return int(r < 0 ? r + width : r);
        }
        return int(i < 0 ? 0 : (i >= width ? width - 1 : i));
    }
    int addressV(int64_t i) const
    {
        if (wrapV) {
            const int64_t r = i % height;
            return int(r < 0 ? r + height : r);
        }
        return int(i < 0 ? 0 : (i >= height ? height - 1 : i));
    }
    uint32_t fetch(int x, int y) const
    {
        return decodeTexel(format, bits + size_t(y) * size_t(pitch) + size_t(x) * size_t(bytesPerPixel));
    }
    uint32_t sample(double u, double v) const
    {
        if (!linear) {
            const int64_t qu = texelSteps(u * width), qv = texelSteps(v * height);
            return fetch(addressU(qu >> 8), addressV(qv >> 8));
        }
        const int64_t qu = texelSteps(u * width - 0.5), qv = texelSteps(v * height - 0.5);
        const int64_t iu = qu >> 8, iv = qv >> 8;
        const uint32_t fx = uint32_t(qu & 255), fy = uint32_t(qv & 255);
        const int x0 = addressU(iu), x1 = addressU(iu + 1), y0 = addressV(iv), y1 = addressV(iv + 1);
        return bilinearARGB(fetch(x0, y0), fetch(x1, y0), fetch(x0, y1), fetch(x1, y1), fx, fy);
    }
};

}  // namespace Orvex::GPU::Soft
