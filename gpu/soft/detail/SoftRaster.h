#pragma once
// Coverage of the software device's primitives by Direct3D 9's rules. Screen positions are fixed
// point (1/256 pixel); pixel centres lie on integer coordinates. Triangles follow the top-left
// rule; a strip of four vertices spanning an axis-aligned rectangle is covered as that rectangle
// (the same pixels as its two triangles) with its attributes per column and per row; lines are
// one pixel wide and leave out their last pixel unless LASTPIXEL is set; points cover one pixel.
// Attributes are evaluated from the primitive's plane at each pixel centre (no accumulation), so
// every path that covers a pixel computes the same values.

#include "gpu/soft/detail/SoftShading.h"

#include <vector>

namespace Orvex::GPU::Soft {

struct ScreenVertex
{
    int64_t fx = 0, fy = 0;  // 1/256 pixel
    double z = 0.0;
    uint32_t diffuse = 0xFFFFFFFFu;
    double u[kMaxActiveStages] = {};
    double v[kMaxActiveStages] = {};
};

// One rectangle for the image-tile span loop, with everything it reads copied in (the texture
// memory itself stays the texture's).
struct SpanJob
{
    IRect pixels;
    TexelSampler sampler;
    bool zTest = false;
    uint32_t zFunc = 0;
    float z = 0.0f;
    std::vector<double> colU, rowV;
};

// Where the rasteriser hands span jobs: the device may run several at once (they write disjoint
// rectangles) and must run them before anything else reads or writes the target.
class SpanQueue
{
public:
    virtual ~SpanQueue() = default;
    virtual void submit(SpanJob&& job) = 0;
    virtual void flush() = 0;
};

class Rasterizer
{
public:
    // fastStage: the stage whose texture alone makes the colour (the span loop may run), or -1.
    // queue: where span jobs go; null runs them at once. pointRuns: rectangles sampled by point
    // may be shaded by runs (shadePointRect); false shades every pixel on its own.
    Rasterizer(PixelSetup& setup, Target& target, int fastStage, uint64_t* fastPixels, SpanQueue* queue = nullptr,
               bool pointRuns = true);

    void triangle(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, uint32_t flatDiffuse);
    // False (nothing drawn) unless the strip's four vertices span an axis-aligned rectangle with
    // attributes that change along one axis each.
    bool rectangle(const ScreenVertex v[4], uint32_t flatDiffuse);
    void line(const ScreenVertex& a, const ScreenVertex& b, uint32_t flatDiffuse);
    void point(const ScreenVertex& a);

private:
    template <typename Acc>
    void fillTriangle(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, uint32_t flatDiffuse);
    void shadeRect(const IRect& pixels, const ScreenVertex v[4], uint32_t diffuse);
    // The rectangle's pixels when every stage samples by point from one level: texel addresses
    // once per column and per row, the stages combined once per run of pixels on the same texels.
    bool shadePointRect(const IRect& pixels, double z, uint32_t diffuse);

    PixelSetup& setup_;
    Target& target_;
    int fastStage_;
    uint64_t* fastPixels_;
    SpanQueue* queue_;
    bool pointRuns_;
    std::vector<double> colU_[kMaxActiveStages], rowV_[kMaxActiveStages];
    // Of shadePointRect, per stage: each column's texel column from the first one read, each
    // row's byte offset, the first column, the decoded texels of the row being made.
    std::vector<size_t> columnOf_[kMaxActiveStages], rowOffset_[kMaxActiveStages];
    size_t firstColumn_[kMaxActiveStages] = {};
    std::vector<uint32_t> rowTexels_[kMaxActiveStages];
    struct CachedRow
    {
        bool valid = false;
        size_t key[kMaxActiveStages] = {};  // each stage's texel row
        std::vector<uint32_t> texels[kMaxActiveStages];  // what the row reads of each stage, decoded
        std::vector<uint32_t> colours;
        size_t lo = 0, hi = 0;  // the columns made
    };
    // The row's spans through the depth test.
    std::vector<std::pair<int, int>> spans_;
    // The colours of the last rows shadePointRect made; 32 hold a magnified tile's rows over the
    // 16-row checker pattern. Rows that read the same texels (the checker's rows within one of its
    // squares) share an entry.
    std::vector<CachedRow> rowCache_ = std::vector<CachedRow>(32);
};

// The span job of a rectangle (inside setup.clip) drawn with the colour of one stage's texture,
// with coordinates per column and per row. Only for setups that fastStageOf accepted; false when
// the chosen sampler does not fit (mip blending, another format).
bool makeSpanJob(const PixelSetup& setup, const IRect& pixels, const double* colU, const double* rowV, int stage,
                 double z, SpanJob& job);
// Runs the job into the target's colour buffer (reading its depth buffer); returns the pixels
// written. Touches nothing but the job's rectangle: jobs of disjoint rectangles may run at once.
uint64_t runSpanJob(const SpanJob& job, const Target& target);

// The stage whose texture alone gives the written colour under this setup, or -1.
int fastStageOf(const PixelSetup& setup, bool targetIs32Bit);

}  // namespace Orvex::GPU::Soft
