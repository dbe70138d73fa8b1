// The image-tile span loop of the software device. Image tiles are axis-aligned quads whose
// colour is one texture's: the viewport's base image lays an opaque tile over the checker pattern,
// plain images select the tile. For those the loop computes texel addresses and weights once per
// column and per row and writes whole spans; it produces exactly what the per-pixel pipeline does
// (same coordinates, same rounding, same filter arithmetic).
#include "gpu/soft/SoftTexture.h"
#include "gpu/soft/detail/SoftRaster.h"

#include <vector>

namespace Orvex::GPU::Soft {

namespace {

bool opaqueFormat(D3DFORMAT f)
{
    return f == D3DFMT_X8R8G8B8 || f == D3DFMT_L8 || f == D3DFMT_R5G6B5;
}

bool spanFormat(D3DFORMAT f) { return f == D3DFMT_X8R8G8B8 || f == D3DFMT_A8R8G8B8 || f == D3DFMT_L8; }

struct Taps
{
    int i0, i1;
    uint32_t w;  // weight of i1, 0 .. 255
};

}  // namespace

int fastStageOf(const PixelSetup& setup, bool targetIs32Bit)
{
    if (!targetIs32Bit || setup.blend)
        return -1;
    if (setup.writeMask != 0xF && setup.writeMask != 0x7)
        return -1;
    if (setup.zTest && setup.zWrite)
        return -1;
    const StageSetup& s0 = setup.stages[0];
    if (setup.stageCount == 1) {
        // The tile selected on stage 0; its alpha matters only to the alpha test.
        if (s0.colorOp != D3DTOP_SELECTARG1 || s0.colorArg1 != D3DTA_TEXTURE || !s0.texture)
            return -1;
        if (!spanFormat(s0.texture->format()))
            return -1;
        if (setup.alphaTest && !(opaqueFormat(s0.texture->format()) && s0.alphaOp == D3DTOP_SELECTARG1 &&
                                 s0.alphaArg1 == D3DTA_TEXTURE && compareFunc(setup.alphaFunc, 255u, setup.alphaRef & 255u)))
            return -1;
        return 0;
    }
    if (setup.stageCount == 2) {
        // An opaque tile blended over the pattern by its own alpha replaces the pattern.
        const StageSetup& s1 = setup.stages[1];
        if (s1.colorOp != D3DTOP_BLENDTEXTUREALPHA || s1.colorArg1 != D3DTA_TEXTURE || !s1.texture)
            return -1;
        if (!opaqueFormat(s1.texture->format()) || !spanFormat(s1.texture->format()) || setup.alphaTest)
            return -1;
        return 1;
    }
    return -1;
}

bool fastRect(const PixelSetup& setup, Target& target, const IRect& pixels, const double* colU,
              const double* rowV, int stage, double z, uint64_t* fastPixels)
{
    const StageSetup& st = setup.stages[stage];
    const TexelSampler& s = st.sampler;
    if (!s.isValid() || st.mipWeight != 0 || !spanFormat(s.format))
        return false;
    const int w = pixels.width(), h = pixels.height();
    const float zf = float(z);
    if (setup.zClip && (zf < 0.0f || zf > 1.0f))
        return true;

    thread_local std::vector<Taps> cols, rows;
    cols.resize(size_t(w));
    rows.resize(size_t(h));
    if (s.linear) {
        for (int i = 0; i < w; ++i) {
            const int64_t q = texelSteps(colU[i] * s.width - 0.5);
            cols[size_t(i)] = {s.addressU(q >> 8), s.addressU((q >> 8) + 1), uint32_t(q & 255)};
        }
        for (int j = 0; j < h; ++j) {
            const int64_t q = texelSteps(rowV[j] * s.height - 0.5);
            rows[size_t(j)] = {s.addressV(q >> 8), s.addressV((q >> 8) + 1), uint32_t(q & 255)};
        }
    } else {
        for (int i = 0; i < w; ++i) {
            const int x = s.addressU(texelSteps(colU[i] * s.width) >> 8);
            cols[size_t(i)] = {x, x, 0};
        }
        for (int j = 0; j < h; ++j) {
            const int y = s.addressV(texelSteps(rowV[j] * s.height) >> 8);
            rows[size_t(j)] = {y, y, 0};
        }
    }

    const bool depth = setup.zTest && target.depth;
    uint64_t written = 0;
    for (int j = 0; j < h; ++j) {
        const int y = pixels.top + j;
        uint32_t* out = reinterpret_cast<uint32_t*>(target.bits + size_t(y) * size_t(target.bytesPerLine));
        const float* zrow = depth ? target.depth + size_t(y) * size_t(target.width) : nullptr;
        const Taps& ty = rows[size_t(j)];
        const uint8_t* r0 = s.bits + size_t(ty.i0) * size_t(s.pitch);
        const uint8_t* r1 = s.bits + size_t(ty.i1) * size_t(s.pitch);
        const uint32_t fy = ty.w;
        for (int i = 0; i < w; ++i) {
            const int x = pixels.left + i;
            if (zrow && !compareFunc(setup.zFunc, zf, zrow[x]))
                continue;
            const Taps& tx = cols[size_t(i)];
            uint32_t c;
            if (s.bytesPerPixel == 4) {
                const uint32_t* a = reinterpret_cast<const uint32_t*>(r0);
                if (!s.linear) {
                    c = a[tx.i0];
                } else {
                    const uint32_t* b = reinterpret_cast<const uint32_t*>(r1);
                    c = bilinearARGB(a[tx.i0], a[tx.i1], b[tx.i0], b[tx.i1], tx.w, fy);
                }
            } else if (!s.linear) {
                c = uint32_t(r0[tx.i0]) * 0x010101u;
            } else {
                c = bilinearARGB(uint32_t(r0[tx.i0]) * 0x010101u, uint32_t(r0[tx.i1]) * 0x010101u,
                                 uint32_t(r1[tx.i0]) * 0x010101u, uint32_t(r1[tx.i1]) * 0x010101u, tx.w, fy);
            }
            out[x] = 0xFF000000u | (c & 0xFFFFFFu);
            ++written;
        }
    }
    *target.pixelsWritten += written;
    *fastPixels += written;
    if (written)
        target.noteDirty(pixels.left, pixels.top, pixels.right, pixels.bottom);
    return true;
}

}  // namespace Orvex::GPU::Soft
