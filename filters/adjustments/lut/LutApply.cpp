/*
 * Maps a plane's colours through a LUT by choosing a kernel for its channel type. Most cases go to
 * LUT3DProcessing; 8-bit planes without trilinear interpolation first try a shortcut, in which
 * cellTable prepares the grid position of all 256 values per channel and tetrahedral blends four
 * grid corners per pixel. If the table cannot be prepared that way, runLUT3D uses the general
 * kernel instead. applyLUTPreview wraps the same run with progress reporting and copying of what
 * the LUT does not write.
 */
#include "filters/adjustments/lut/LutApply.h"

#include "filters/adjustments/lut/LUT3DProcessing.h"

#include <cmath>
#include <memory>

namespace Orvex::Document {

using namespace DataStorage;

namespace {

// Where one 8-bit value of one channel falls in the grid: everything before the lookup is a
// function of the channel alone, so it is worked out once for the 256 values.
struct Cell
{
    // Offsets into the grid's float array, already multiplied by the channel's stride, so one
    // offset from each channel added together gives a corner. t is the fraction of the way from
    // low to high.
    int low, high;
    float t;
};

using CellTable = std::array<std::array<Cell, 256>, 3>;

bool cellTable(const cLUT_1D3_3D& table, CellTable& cells)
{
    const int n = table.grid.geometry().size, last = n - 1;
    const int stride[3] = {3 * n * n, 3 * n, 3};
    for (int c = 0; c < 3; ++c)
        for (int v = 0; v < 256; ++v) {
            // std::max returns its first argument when that is NaN, so a NaN still reaches the
            // finite test; with the arguments swapped it would turn into 0.
            const float x = std::max(table.beforeGrid(c, float(v) / 255.0f), 0.0f);
            if (!std::isfinite(x))
                return false;
            const float s = float(last) * x;
            // For a grid of 17 and x = 0.3, s is 4.8: i is 4, t is 0.8, and red runs from offset
            // 3468 to 4335. At or beyond the last node high equals low, so the step along this
            // channel adds nothing, however large t is, and no node past the grid is read.
            const int i = s >= float(last) ? last : int(s);
            Cell& cell = cells[size_t(c)][size_t(v)];
            cell.low = i * stride[c];
            cell.high = i < last ? cell.low + stride[c] : cell.low;
            cell.t = s - float(i);
        }
    return true;
}

// The tetrahedral lookup of one pixel from its three cells.
inline void tetrahedral(const float* g, const Cell& r, const Cell& gr, const Cell& b, float out[3])
{
    const float fr = r.t, fg = gr.t, fb = b.t;
    const int base = r.low + gr.low + b.low, top = r.high + gr.high + b.high;
    int first, second; // the corners after the first and the second step
    float w0, w1, w2;  // the weights of the corners base, first, second, top
    // The path goes from base to top one axis at a time, largest fraction first. With fr 0.7, fg
    // 0.2 and fb 0.5 the steps are red, blue, green, and the four corners count 0.3, 0.2, 0.3 and
    // 0.2. On a tie either order gives the same result, because the middle corner then has no
    // weight.
    if (fr >= fg && fg >= fb) {
        first = r.high + gr.low + b.low, second = r.high + gr.high + b.low, w0 = fr, w1 = fg, w2 = fb;
    } else if (fr >= fb && fb >= fg) {
        first = r.high + gr.low + b.low, second = r.high + gr.low + b.high, w0 = fr, w1 = fb, w2 = fg;
    } else if (fb >= fr && fr >= fg) {
        first = r.low + gr.low + b.high, second = r.high + gr.low + b.high, w0 = fb, w1 = fr, w2 = fg;
    } else if (fg >= fr && fr >= fb) {
        first = r.low + gr.high + b.low, second = r.high + gr.high + b.low, w0 = fg, w1 = fr, w2 = fb;
    } else if (fg >= fb && fb >= fr) {
        first = r.low + gr.high + b.low, second = r.low + gr.high + b.high, w0 = fg, w1 = fb, w2 = fr;
    } else {
        first = r.low + gr.low + b.high, second = r.low + gr.high + b.high, w0 = fb, w1 = fg, w2 = fr;
    }
    for (int c = 0; c < 3; ++c)
        out[c] = g[base + c] + (g[first + c] - g[base + c]) * w0 + (g[second + c] - g[first + c]) * w1 +
                 (g[top + c] - g[second + c]) * w2;
}

bool applyCells8(PixelPlane& destination, const PixelPlane& source, const RectRegion& region,
                 const cLUT_1D3_3D& table, ProgressData* progress)
{
    auto cells = std::make_unique<CellTable>();
    // Refused before any pixel is written, so the caller can still run the general kernel.
    if (!cellTable(table, *cells))
        return false;
    const float* g = table.grid.values().data();
    const CellTable& k = *cells;
    detail::processRows<uint8_t, 3>(destination, source, region, {ChannelId(2), ChannelId(3), ChannelId(4)},
                                    progress, [&](std::array<uint8_t*, 3>& s, int count) {
                                        for (int i = 0; i < count; ++i) {
                                            float px[3];
                                            tetrahedral(g, k[0][s[0][i]], k[1][s[1][i]], k[2][s[2][i]], px);
                                            s[0][i] = LUT3DProcessing<uint8_t>::stored(px[0]);
                                            s[1][i] = LUT3DProcessing<uint8_t>::stored(px[1]);
                                            s[2][i] = LUT3DProcessing<uint8_t>::stored(px[2]);
                                        }
                                    });
    return true;
}

} // namespace

void runLUT3D(int type, const RectRegion& region, ProgressData* progress, const PixelPlane& source,
              PixelPlane& destination, const cLUT_1D3_3D& table, bool trilinear)
{
    switch (type) {
    case ChannelU8:
        // The order of the tests matters: applyCells8 does the work itself, and its true result
        // means that the general kernel must not run again.
        if (trilinear || !table.gridApplies() || !applyCells8(destination, source, region, table, progress))
            LUT3DProcessing<uint8_t>(table, trilinear).run(destination, source, region, progress);
        break;
    case ChannelU16: LUT3DProcessing<uint16_t>(table, trilinear).run(destination, source, region, progress); break;
    case ChannelF32: LUT3DProcessing<float>(table, trilinear).run(destination, source, region, progress); break;
    case ChannelF64: LUT3DProcessing<double>(table, trilinear).run(destination, source, region, progress); break;
    default: break;
    }
}

void applyLutTable(PixelPlane& destination, const PixelPlane& source, const RectRegion& region,
                   const cLUT_1D3_3D& table, bool trilinear, ProgressData* progress)
{
    // The destination's type picks the kernel for both planes, so the source has to hold the same
    // type.
    runLUT3D(destination.channelType(0), region, progress, source, destination, table, trilinear);
}

bool applyLUTPreview(std::shared_ptr<const cLUT_1D3_3D> table, bool trilinear, const PixelPlane& source,
                     PixelPlane& destination, const RectRegion& region, ProgressData* progress)
{
    if (progress)
        progress->BeginSubStage();
    bool finished = true;
    if (!region.isEmpty()) {
        const bool separate = &source != &destination;
        if (table && (table->curvesActive || table->gridActive)) {
            // The LUT run writes channels 2, 3 and 4 only, so this one is copied separately when
            // both planes have it.
            if (separate && source.channel(ChannelId(13)) && destination.channel(ChannelId(13)))
                destination.channelRW(ChannelId(13))->copyRects(*source.channel(ChannelId(13)), region, IPoint(0, 0));
            runLUT3D(destination.channelType(0), region, progress, source, destination, *table, trilinear);
            // Only the LUT run is checked for cancelling; an empty region or a plain copy reports
            // true.
            finished = !(progress && progress->IsCanceled());
        } else if (separate) {
            destination.copyRegion(source, region, IPoint(0, 0));
        }
    }
    if (progress)
        progress->EndSubStage();
    return finished;
}

} // namespace Orvex::Document
