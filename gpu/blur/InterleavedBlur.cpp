/*
 * Blurs the flagged channels one at a time. blurToWork turns a channel into floats, filters it
 * down the columns and then along the rows in blocks of 64 lanes, and leaves the result in a plane
 * the size of the image; blurInterleaved then rounds the target rectangle back to bytes. With an
 * alpha channel, colours are multiplied by alpha before the blur and divided by the alpha plane
 * after it, so transparent pixels do not bleed their colour. Alpha is written last, because source
 * and destination may be one buffer.
 */
#include "gpu/blur/InterleavedBlur.h"

#include "algorithms/blur/BoxBlurParams.h"
#include "algorithms/blur/BoxBlurPass.h"
#include "algorithms/blur/GaussianBlurWorkspace.h"
#include "foundation/ProgressData.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace Orvex::GPU {

using DataStorage::BoxParams;
using DataStorage::GaussianBlurWorkspace;
using DataStorage::LineRing;
using DataStorage::ProgressData;

namespace {

// Strides are in pixels, so a row offset in bytes is y * stride * channels.
struct Image
{
    const uint8_t* src;
    int srcStride;
    uint8_t* dst;
    int dstStride;
    int channels;
    ISize size;
};

// The target plus the margin its blur reads from: a radius of 4 with 3 passes adds 12 pixels on
// each side. A direction without blur adds nothing, and the result stays inside the image.
IRect grownTarget(const IRect& target, const BoxParams& x, const BoxParams& y, const ISize& size)
{
    const int gx = x.zero ? 0 : x.radius * x.passes, gy = y.zero ? 0 : y.radius * y.passes;
    return IRect(target.left - gx, target.top - gy, target.right + gx, target.bottom + gy)
        .intersected(IRect(0, 0, size.width, size.height));
}

// Widens the rectangle to multiples of 64 and clips it to the image: x from 70 to 130 becomes 64
// to 192, or 64 to 150 in an image 150 wide. An empty span on a block border is given one block.
IRect blockAligned(const IRect& r, const ISize& size)
{
    IRect a(r.left & ~63, r.top & ~63, (r.right + 63) & ~63, (r.bottom + 63) & ~63);
    if (a.right == a.left)
        a.right += 64;
    if (a.bottom == a.top)
        a.bottom += 64;
    return a.intersected(IRect(0, 0, size.width, size.height));
}

bool cancelled(ProgressData* p) { return p && p->IsCanceled(); }

// Filters `lines` lines of up to 64 lanes in block a (lines 64 floats apart) by the passes;
// returns the block holding the result.
float* filterBlock(float* a, float* b, float* sums, const BoxParams& p, int lines, int lanes)
{
    if (p.zero)
        return a;
    // The pass routine is selected on the first call and kept for the life of the process.
    static const DataStorage::BoxBlurPassFn pass = DataStorage::selectBoxBlurPass();
    // The lane count is rounded up to a multiple of 4, so 5 lanes are filtered as 8. The callers
    // fill the unused lanes with zeros, which keeps these extra lanes defined.
    const int lanes4 = (lanes + 3) & ~3;
    float* in = a;
    float* out = b;
    for (int k = 0; k < p.passes; ++k) {
        const LineRing ri{in, lines, lines, 64, 0, nullptr};
        const LineRing ro{out, lines, lines, 64, 0, nullptr};
        DataStorage::boxBlurInit(ri, sums, p, 0, lanes4);
        pass(ri, ro, sums, p, 0, lines, lanes4, false);
        std::swap(in, out);
    }
    // The blocks swap roles after each pass, so an odd number of passes ends in b and an even
    // number in a. Callers must read the returned block; the other one holds intermediate values.
    return in;
}

// One channel through both directions into the work buffer (floats over the work area).
bool blurToWork(const Image& img, int channel, const uint8_t* alpha, float* work, const BoxParams& px,
                const BoxParams& py, const IRect& area, GaussianBlurWorkspace& ws, ProgressData* progress)
{
    float* a = ws.lineA();
    float* b = ws.lineB();
    std::vector<float> sums(size_t(64) * 4 + 64);
    const int W = img.size.width;
    // Down the columns, one 64-wide strip at a time.
    for (int x0 = area.left; x0 < area.right; x0 += 64) {
        const int lanes = std::min(64, area.right - x0);
        const int lines = area.height();
        for (int j = 0; j < lines; ++j) {
            const int y = area.top + j;
            const uint8_t* row = img.src + size_t(y) * size_t(img.srcStride) * size_t(img.channels);
            float* line = a + size_t(j) * 64;
            for (int l = 0; l < lanes; ++l) {
                const size_t px0 = size_t(x0 + l) * size_t(img.channels);
                float v = float(row[px0 + size_t(channel)]);
                // Premultiplies by the source alpha: a sample of 200 at alpha 128 enters the blur
                // as about 100.4.
                if (alpha)
                    v = v * float(alpha[size_t(y) * size_t(img.srcStride) * size_t(img.channels) + px0]) / 255.0f;
                line[l] = v;
            }
            for (int l = lanes; l < 64; ++l)
                line[l] = 0.0f;
        }
        // The column direction uses py, and its result goes into work before the next strip reuses
        // blocks a and b.
        const float* r = filterBlock(a, b, sums.data(), py, lines, lanes);
        for (int j = 0; j < lines; ++j)
            std::memcpy(work + size_t(area.top + j) * size_t(W) + size_t(x0), r + size_t(j) * 64,
                        size_t(lanes) * sizeof(float));
        if (progress)
            progress->step();
        if (cancelled(progress))
            return false;
    }
    // Along the rows: 64 rows at a time as the lanes, the columns as the lines.
    for (int y0 = area.top; y0 < area.bottom; y0 += 64) {
        // The block is filled transposed: each line is one image column and each lane one row, so
        // the same filter runs along x. It reads the output of the column step, which therefore
        // has to be finished for the whole area.
        const int lanes = std::min(64, area.bottom - y0);
        const int lines = area.width();
        for (int j = 0; j < lines; ++j) {
            float* line = a + size_t(j) * 64;
            for (int l = 0; l < lanes; ++l)
                line[l] = work[size_t(y0 + l) * size_t(W) + size_t(area.left + j)];
            for (int l = lanes; l < 64; ++l)
                line[l] = 0.0f;
        }
        const float* r = filterBlock(a, b, sums.data(), px, lines, lanes);
        for (int j = 0; j < lines; ++j)
            for (int l = 0; l < lanes; ++l)
                work[size_t(y0 + l) * size_t(W) + size_t(area.left + j)] = r[size_t(j) * 64 + size_t(l)];
        if (progress)
            progress->step();
        // Stopping here leaves work half filtered, so the false result tells the caller not to
        // write this channel.
        if (cancelled(progress))
            return false;
    }
    return true;
}

inline uint8_t toByte(float v)
{
    // Rounds halves away from zero, then clamps: 254.6 becomes 255.1 and gives 255, while -0.3
    // becomes -0.8 and gives 0.
    const double r = v < 0 ? double(v) - 0.5 : double(v) + 0.5;
    return uint8_t(std::clamp(int(r), 0, 255));
}

}  // namespace

void blurInterleaved(const uint8_t* source, int sourceStride, uint8_t* destination, int destinationStride,
                     int channels, const uint8_t* channelFlags, float* work, GaussianBlurWorkspace* workspace,
                     float sigmaX, float sigmaY, const IRect& target, const ISize& size, ProgressData* progress,
                     int alphaIndex)
{
    const Image img{source, sourceStride, destination, destinationStride, channels, size};
    const bool same = source == destination;
    const IRect t = target.intersected(IRect(0, 0, size.width, size.height));
    // Without blur in either direction the whole image is copied, not just the target, and the
    // channel flags play no part. Rows are copied one by one because the strides may differ.
    if (sigmaX <= 0 && sigmaY <= 0) {
        if (!same)
            for (int y = 0; y < size.height; ++y)
                std::memcpy(destination + size_t(y) * size_t(destinationStride) * size_t(channels),
                            source + size_t(y) * size_t(sourceStride) * size_t(channels),
                            size_t(channels) * size_t(size.width));
        return;
    }
    ProgressData::SubStageGuard stage(progress);
    int flagged = 0;
    for (int c = 0; c < channels; ++c)
        flagged += channelFlags[c] ? 1 : 0;
    BoxParams px, py;
    DataStorage::gaussBoxParams(sigmaX, sigmaY, 3, px, py);
    const bool weighted = channels >= 2 && alphaIndex >= 0 && alphaIndex < channels;
    // Each channel is filtered over this whole area, but only the target t is written from it.
    const IRect area = blockAligned(grownTarget(t, px, py, size), size);

    std::unique_ptr<GaussianBlurWorkspace> ownWorkspace;
    if (!workspace) {
        // The workspace takes its rectangle in units of 64-pixel blocks. The right and bottom
        // edges round up because clipping to the image can leave them off a block border: 150
        // gives block 3.
        ownWorkspace = std::make_unique<GaussianBlurWorkspace>(
            size, IRect(area.left >> 6, area.top >> 6, (area.right + 63) >> 6, (area.bottom + 63) >> 6), false, 3);
        workspace = ownWorkspace.get();
    }
    std::vector<float> ownWork;
    if (!work) {
        ownWork.assign(size_t(size.width) * size_t(size.height), 0.0f);
        work = ownWork.data();
    }
    // One step per column strip and per row block, for each flagged channel: an area of 150 x 64
    // counts 3 + 1 = 4 steps a channel.
    if (progress && flagged > 0)
        progress->SetStepCount(((area.width() + 63) / 64 + (area.height() + 63) / 64) * flagged);

    std::vector<float> alphaPlane;
    // Points at the alpha byte of the first pixel, so adding a pixel's byte offset reaches that
    // pixel's alpha.
    const uint8_t* alphaBytes = weighted ? source + alphaIndex : nullptr;
    if (weighted) {
        alphaPlane.assign(size_t(size.width) * size_t(size.height), 0.0f);
        // A flagged alpha is blurred without weighting, since it is the weight itself. It has to
        // be ready before the colour loop, which divides by it.
        if (channelFlags[alphaIndex]) {
            if (!blurToWork(img, alphaIndex, nullptr, alphaPlane.data(), px, py, area, *workspace, progress))
                return;
        } else {
            // An unflagged alpha keeps its source values in the plane, so the division and the
            // final write below work the same way in both cases.
            const IRect g = grownTarget(t, px, py, size);
            for (int y = g.top; y < g.bottom; ++y)
                for (int x = g.left; x < g.right; ++x)
                    alphaPlane[size_t(y) * size_t(size.width) + size_t(x)] =
                        source[(size_t(y) * size_t(sourceStride) + size_t(x)) * size_t(channels) + size_t(alphaIndex)];
        }
    }
    for (int c = 0; c < channels; ++c) {
        // Alpha must stay untouched until the colours are done: in an in-place call each
        // blurToWork still reads it from the source as the weight.
        if (weighted && c == alphaIndex)
            continue;
        if (!channelFlags[c]) {
            if (!same)
                for (int y = 0; y < size.height; ++y)
                    for (int x = 0; x < size.width; ++x)
                        destination[(size_t(y) * size_t(destinationStride) + size_t(x)) * size_t(channels) + size_t(c)] =
                            source[(size_t(y) * size_t(sourceStride) + size_t(x)) * size_t(channels) + size_t(c)];
            continue;
        }
        // A cancelled channel is not written at all; channels handled earlier keep their new
        // values.
        if (!blurToWork(img, c, alphaBytes, work, px, py, area, *workspace, progress))
            return;
        for (int y = t.top; y < t.bottom; ++y)
            for (int x = t.left; x < t.right; ++x) {
                float v = work[size_t(y) * size_t(size.width) + size_t(x)];
                if (weighted) {
                    const float q = alphaPlane[size_t(y) * size_t(size.width) + size_t(x)] / 255.0f;
                    // Undoes the weighting: 100.4 over an alpha of 128 / 255 gives 200 again.
                    // Where alpha is practically zero the value stays undivided, which avoids
                    // dividing by zero.
                    if (std::fabs(q) > 1e-6f)
                        v /= q;
                }
                destination[(size_t(y) * size_t(destinationStride) + size_t(x)) * size_t(channels) + size_t(c)] =
                    toByte(v);
            }
    }
    if (weighted)
        for (int y = t.top; y < t.bottom; ++y)
            for (int x = t.left; x < t.right; ++x)
                destination[(size_t(y) * size_t(destinationStride) + size_t(x)) * size_t(channels) +
                            size_t(alphaIndex)] = toByte(alphaPlane[size_t(y) * size_t(size.width) + size_t(x)]);
}

}  // namespace Orvex::GPU
