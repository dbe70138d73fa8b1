// The image-tile span loop of the software device. Image tiles are axis-aligned quads whose
// colour is one texture's: the viewport's base image lays an opaque tile over the checker pattern,
// plain images select the tile. For those the loop computes texel addresses and weights once per
// column and per row and writes whole spans; it produces exactly what the per-pixel pipeline does
// (same coordinates, same rounding, same filter arithmetic).
#include "gpu/soft/SoftTexture.h"
#include "gpu/soft/detail/SoftRaster.h"
#include "gpu/soft/detail/SoftSpans.h"
#include "simd/SimdLevel.h"

#include <vector>

namespace Orvex::GPU::Soft {

namespace {

bool opaqueFormat(D3DFORMAT f)
{
    return f == D3DFMT_X8R8G8B8 || f == D3DFMT_L8 || f == D3DFMT_R5G6B5;
}

bool spanFormat(D3DFORMAT f) { return f == D3DFMT_X8R8G8B8 || f == D3DFMT_A8R8G8B8 || f == D3DFMT_L8; }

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

bool makeSpanJob(const PixelSetup& setup, const IRect& pixels, const double* colU, const double* rowV, int stage,
                 double z, SpanJob& job)
{
    const StageSetup& st = setup.stages[stage];
    if (!st.sampler.isValid() || st.mipWeight != 0 || !spanFormat(st.sampler.format))
        return false;
    job.pixels = pixels;
    job.sampler = st.sampler;
    job.zTest = setup.zTest;
    job.zFunc = setup.zFunc;
    job.z = float(z);
    if (setup.zClip && (job.z < 0.0f || job.z > 1.0f))
        job.pixels = IRect();
    job.colU.assign(colU, colU + pixels.width());
    job.rowV.assign(rowV, rowV + pixels.height());
    return true;
}

uint64_t runSpanJob(const SpanJob& job, const Target& target)
{
    const TexelSampler& s = job.sampler;
    const IRect& pixels = job.pixels;
    if (pixels.isEmpty())
        return 0;
    const int w = pixels.width(), h = pixels.height();
    const float zf = job.z;
    const double* colU = job.colU.data();
    const double* rowV = job.rowV.data();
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

    const bool depth = job.zTest && target.depth;
    // The row form is chosen once for the rectangle.
    const LinearRow32 linear32 = linearRow32For(DataStorage::simdLevel());
    thread_local std::vector<uint8_t> keep;
    keep.resize(size_t(w));
    uint64_t written = 0;
    for (int j = 0; j < h; ++j) {
        const int y = pixels.top + j;
        uint32_t* out = reinterpret_cast<uint32_t*>(target.bits + size_t(y) * size_t(target.bytesPerLine)) + pixels.left;
        const float* zrow = depth ? target.depth + size_t(y) * size_t(target.width) + pixels.left : nullptr;
        if (zrow)
            for (int i = 0; i < w; ++i)
                keep[size_t(i)] = compareFunc(job.zFunc, zf, zrow[i]) ? 1 : 0;
        const uint8_t* mask = zrow ? keep.data() : nullptr;
        const Taps& ty = rows[size_t(j)];
        const uint8_t* r0 = s.bits + size_t(ty.i0) * size_t(s.pitch);
        const uint8_t* r1 = s.bits + size_t(ty.i1) * size_t(s.pitch);
        const uint32_t fy = ty.w;
        if (s.bytesPerPixel == 4 && s.linear) {
            written += uint64_t(linear32(out, reinterpret_cast<const uint32_t*>(r0), reinterpret_cast<const uint32_t*>(r1),
                                         cols.data(), w, fy, mask));
            continue;
        }
        for (int i = 0; i < w; ++i) {
            if (mask && !mask[i])
                continue;
            const Taps& tx = cols[size_t(i)];
            uint32_t c;
            if (s.bytesPerPixel == 4)
                c = reinterpret_cast<const uint32_t*>(r0)[tx.i0];
            else if (!s.linear)
                c = uint32_t(r0[tx.i0]) * 0x010101u;
            else
                c = bilinearARGB(uint32_t(r0[tx.i0]) * 0x010101u, uint32_t(r0[tx.i1]) * 0x010101u,
                                 uint32_t(r1[tx.i0]) * 0x010101u, uint32_t(r1[tx.i1]) * 0x010101u, tx.w, fy);
            out[i] = 0xFF000000u | (c & 0xFFFFFFu);
            ++written;
        }
    }
    return written;
}

}  // namespace Orvex::GPU::Soft
