#pragma once
// The per-pixel half of the software device: the state of one draw call reduced to what the pixel
// pipeline needs (PixelSetup), the fragment a primitive hands over, and the pipeline itself
// (depth test, texture stages, alpha test, depth write, blend, write mask) over the render target.
// Colour arithmetic is 8-bit with exact rounding of products (x * y / 255).

#include "foundation/RectT.h"
#include "gpu/device/GpuConstants.h"
#include "gpu/soft/detail/SoftTexels.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace Orvex::GPU {
class SoftTexture;
}

namespace Orvex::GPU::Soft {

constexpr int kMaxActiveStages = 4;

// round(a * b / 255) for a, b in 0 .. 255.
inline uint32_t mul255(uint32_t a, uint32_t b)
{
    const uint32_t t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

struct StageSetup
{
    uint32_t colorOp = D3DTOP_DISABLE;
    uint32_t colorArg1 = D3DTA_TEXTURE, colorArg2 = D3DTA_CURRENT;
    uint32_t alphaOp = D3DTOP_DISABLE;
    uint32_t alphaArg1 = D3DTA_TEXTURE, alphaArg2 = D3DTA_CURRENT;
    const SoftTexture* texture = nullptr;  // null: texture reads give opaque black
    bool readsTexture = false;
    uint32_t addressU = D3DTADDRESS_WRAP, addressV = D3DTADDRESS_WRAP;
    uint32_t minFilter = D3DTEXF_POINT, magFilter = D3DTEXF_POINT, mipFilter = D3DTEXF_NONE;
    // Chosen per primitive (selectSamplers).
    TexelSampler sampler;
    TexelSampler sampler2;  // the next mip level when mipWeight > 0
    uint32_t mipWeight = 0;  // 0 .. 256, weight of sampler2
};

struct PixelSetup
{
    int stageCount = 0;
    StageSetup stages[kMaxActiveStages];
    uint32_t textureFactor = 0xFFFFFFFFu;
    bool zTest = false;
    uint32_t zFunc = D3DCMP_LESSEQUAL;
    bool zWrite = false;
    bool zClip = true;
    bool alphaTest = false;
    uint32_t alphaFunc = D3DCMP_ALWAYS;
    uint32_t alphaRef = 0;
    bool blend = false;
    uint32_t srcBlend = D3DBLEND_ONE, destBlend = D3DBLEND_ZERO;
    uint32_t writeMask = 0xF;
    bool flat = true;
    bool lastPixel = true;
    // Viewport, scissor and target, intersected: the pixels a primitive may touch.
    IRect clip;
};

struct Fragment
{
    double z = 0.0;
    uint32_t diffuse = 0xFFFFFFFFu;
    double u[kMaxActiveStages] = {};
    double v[kMaxActiveStages] = {};
};

// The buffers a draw writes, with the device's bookkeeping.
// Each row's spans through the depth test, kept while the depth buffer stays as it was: the draws
// of a partial frame through one mask (image nodes, overlays) read the same rows.
struct DepthSpanCache
{
    struct Row
    {
        uint64_t generation = 0;
        uint32_t func = 0;
        float z = 0.0f;
        int x0 = 0, x1 = 0;
        std::vector<std::pair<int, int>> spans;
    };
    // Bumped by whatever may write depth (a clear, a draw with depth writes); 0 matches no row.
    uint64_t generation = 1;
    std::vector<Row> rows;
};

struct Target
{
    uint8_t* bits = nullptr;
    int bytesPerLine = 0;
    int width = 0, height = 0;
    bool rgb16 = false;
    float* depth = nullptr;  // null without a depth buffer
    DepthSpanCache* depthSpans = nullptr;  // or null
    uint64_t* pixelsWritten = nullptr;
    uint64_t* stageColours = nullptr;  // colours the stages made, or null
    // Written area (inclusive-exclusive), grown by writes.
    int* dirty = nullptr;  // x0, y0, x1, y1

    uint32_t readPixel(int x, int y) const;
    void writePixel(int x, int y, uint32_t rgb);
    void noteDirty(int x0, int y0, int x1, int y1) const
    {
        if (x0 < dirty[0]) dirty[0] = x0;
        if (y0 < dirty[1]) dirty[1] = y0;
        if (x1 > dirty[2]) dirty[2] = x1;
        if (y1 > dirty[3]) dirty[3] = y1;
    }
};

bool compareFunc(uint32_t func, float value, float reference);
bool compareFunc(uint32_t func, uint32_t value, uint32_t reference);

// Chooses, for every stage that reads its texture, level and filter from the texel footprint of
// one pixel: the gradients of the stage's coordinates per pixel step in x and in y.
void selectSamplers(PixelSetup& setup, const double dudx[], const double dudy[], const double dvdx[],
                    const double dvdy[]);

// The colour the stages make for a fragment (ARGB).
uint32_t combineStages(const PixelSetup& setup, const Fragment& f);
// The same from the texel each stage read (opaque black for a stage that reads none).
uint32_t combineTexels(const PixelSetup& setup, uint32_t diffuse, const uint32_t texels[]);

// The whole pixel pipeline at (x, y) inside setup.clip. True when colour was written.
bool shadePixel(const PixelSetup& setup, Target& target, int x, int y, const Fragment& f);
// The pipeline over pixels x0 .. x1 - 1 of row y (inside setup.clip) for fragments of one depth
// whose stages made one colour: what shadePixel does at each of them.
// depthPassed: every pixel of the run is known to pass the depth test (depthSpans).
void shadeRun(const PixelSetup& setup, Target& target, int x0, int x1, int y, float z, uint32_t colour,
              bool depthPassed = false);
// The spans [a, b) of row y in [x0, x1) whose depth passes the setup's test at z (the whole range
// without a test), into spans: a partial frame's mask leaves most of a wide rectangle out.
void depthSpans(const PixelSetup& setup, const Target& target, int x0, int x1, int y, float z,
                std::vector<std::pair<int, int>>& spans);

}  // namespace Orvex::GPU::Soft
