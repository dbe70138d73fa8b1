/*
 * Turns channel samples into bin counts, one tile at a time on the job pool. The two public
 * functions check that sizes and, for colours, types agree, and dispatch turns the runtime sample
 * types into template arguments. countOne or countColours then gives overTiles a per-tile function
 * that writes to bins private to its band, which are merged into the caller's under a lock.
 * Existing counts are added to, so the caller has to zero them first.
 */
#include "filters/adjustments/stats/HistogramKernels.h"

#include "foundation/JobsPool.h"
#include "storage/TileCursor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace Orvex::DataStorage {

namespace {

// Bin of a sample; -1 for none (a NaN).
template <typename T>
int binOf(T v)
{
    if constexpr (std::is_same_v<T, uint8_t>) {
        return v;
    } else if constexpr (std::is_same_v<T, uint16_t>) {
        // Integer division truncates, so 256 gives 0, 257 gives 1 and 65535 alone reaches bin 255.
        // The largest product, 65535 x 255, fits in 32 bits.
        return int(uint32_t(v) * 255u / 65535u);
    } else {
        // NaN is the one value unequal to itself. It has to leave here, because it would slip past
        // both range tests below, and converting it to int is undefined.
        if (v != v)
            return -1;
        const T s = v * T(255);
        // Clamped before the conversion, as a float outside the range of int must not be cast; 0.5
        // gives 127.5 and lands in bin 127.
        return s <= 0 ? 0 : (s >= 255 ? 255 : int(s));
    }
}

// For unsigned samples inverting the bits equals the maximum minus v: 8-bit 200 becomes 55. The
// cast drops the upper bits that integer promotion adds.
template <typename T>
T complement(T v)
{
    if constexpr (std::is_floating_point_v<T>)
        return T(1) - v;
    else
        return T(~v);
}

// The weights add up to 1000, so equal integer inputs return themselves. Even 16-bit white, 65535
// x 1000, stays within uint32_t; 8-bit pure red gives 76245 / 1000 = 76.
template <typename T>
T luminosity(T r, T g, T b)
{
    if constexpr (std::is_floating_point_v<T>)
        return (r * 299 + g * 587 + b * 114) / 1000;
    else
        return T((uint32_t(r) * 299 + uint32_t(g) * 587 + uint32_t(b) * 114) / 1000);
}

// Copies the bytes out instead of casting the pointer, so p needs no alignment for M. A non-zero
// mask value counts the pixel in full, without weighting.
template <typename M>
bool passes(const uint8_t* p)
{
    M m;
    std::memcpy(&m, p, sizeof(M));
    return m != M(0);
}

template <typename D>
void add(int64_t* bins, D v, int64_t n = 1)
{
    const int b = binOf(v);
    if (b >= 0)
        bins[b] += n;
}

// Whether a mask tile lets everything through (1), nothing (0) or decides per pixel (-1).
template <typename M>
int maskTile(const DataChannel* mask, int n)
{
    if (!mask)
        return 1;
    if (!mask->isTileUniform(n))
        return -1;
    M v;
    mask->tileValue(n, &v);
    return v != M(0) ? 1 : 0;
}

// Runs count(tile number, bins) over the channel's tiles in bands of tile rows on the job pool,
// each band into 64-bit bins of its own (256 x targets) that are added up at the end. A plane of
// billions of pixels passes 32 bits: a bin then stays at the largest count instead of wrapping.
// One progress step per tile; after a cancel no further tile is counted.
template <class Count>
void overTiles(const DataChannel& grid, int32_t* const* targets, int targetCount, ProgressData* progress,
               Count count)
{
    std::mutex merge;
    const int columns = grid.sizeInTiles().width, rows = grid.sizeInTiles().height;
    if (progress)
        progress->SetStepCount(std::max(1, columns) * std::max(1, rows));
    const auto canceled = [progress] { return progress && progress->IsCanceled(); };
    JobsPool::parallelFor(0, unsigned(rows), [&](unsigned b0, unsigned b1) {
        std::vector<int64_t> local(size_t(256) * size_t(targetCount), 0);
        for (int ty = int(b0); ty < int(b1) && !canceled(); ++ty)
            for (int tx = 0; tx < columns; ++tx) {
                if (progress)
                    progress->step();
                if (canceled())
                    break;
                count(grid.tileNumber(tx, ty), local.data());
            }
        // A band stopped by a cancel still merges what it has counted so far.
        const std::lock_guard<std::mutex> lock(merge);
        for (int t = 0; t < targetCount; ++t)
            for (int b = 0; b < 256; ++b)
                addSaturated(targets[t][b], local[size_t(t) * 256 + size_t(b)]);
    });
}

template <typename D, typename M>
void countOne(int32_t* bins, const DataChannel& data, const DataChannel* mask, ProgressData* progress)
{
    overTiles(data, &bins, 1, progress, [&](int n, int64_t* local) {
        const IRect r = data.validTileRect(n);
        const int gate = maskTile<M>(mask, n);
        if (r.isEmpty() || gate == 0)
            return;
        TileReadOnly m;
        if (gate < 0)
            m = TileReadOnly(mask, n);
        if (data.isTileUniform(n)) {
            // One addition for the tile; under a mask only the pixels it lets through count.
            int64_t area = 0;
            // Runs only for a mask that decides per pixel; with gate 1 the loop ends at once and
            // the area comes from the rectangle.
            for (int y = r.top; y < r.bottom && gate < 0; ++y)
                for (int x = r.left; x < r.right; ++x)
                    area += passes<M>(m.element(x, y)) ? 1 : 0;
            D v;
            data.tileValue(n, &v);
            add(local, v, gate > 0 ? int64_t(r.width()) * r.height() : area);
            return;
        }
        TileReadOnly d(&data, n);
        for (int y = r.top; y < r.bottom; ++y) {
            const D* row = reinterpret_cast<const D*>(d.element(r.left, y));
            const uint8_t* keep = gate < 0 ? m.element(r.left, y) : nullptr;
            for (int i = 0, e = r.width(); i < e; ++i)
                if (!keep || passes<M>(keep + size_t(i) * sizeof(M)))
                    add(local, row[i]);
        }
    });
}

// The blocks of 256 in local follow the order of targets, luminosity last. The sources are all
// read with the tile numbers and rectangles of the first and as type D, which the checks in
// countColorChannels make valid.
template <typename D, typename M>
void countColours(int32_t* const* targets, const DataChannel* const* sources, int count, const DataChannel* mask,
                  ProgressData* progress)
{
    const bool cmyk = count != 3;
    const int channels = cmyk ? 4 : 3;
    const DataChannel& first = *sources[0];
    overTiles(first, targets, channels + 1, progress, [&](int n, int64_t* local) {
        const IRect r = first.validTileRect(n);
        const int gate = maskTile<M>(mask, n);
        if (r.isEmpty() || gate == 0)
            return;
        TileReadOnly t[4];
        for (int c = 0; c < channels; ++c)
            t[c] = TileReadOnly(sources[c], n);
        TileReadOnly m;
        if (gate < 0)
            m = TileReadOnly(mask, n);
        for (int y = r.top; y < r.bottom; ++y) {
            const D* rows[4] = {};
            for (int c = 0; c < channels; ++c)
                rows[c] = reinterpret_cast<const D*>(t[c].element(r.left, y));
            const uint8_t* keep = gate < 0 ? m.element(r.left, y) : nullptr;
            for (int i = 0, e = r.width(); i < e; ++i) {
                if (keep && !passes<M>(keep + size_t(i) * sizeof(M)))
                    continue;
                D v[4];
                for (int c = 0; c < channels; ++c) {
                    v[c] = cmyk ? complement(rows[c][i]) : rows[c][i];
                    add(local + 256 * c, v[c]);
                }
                // In the four-channel case these are the complements of the first three; the
                // fourth is binned above but does not enter the luminosity.
                add(local + 256 * channels, luminosity(v[0], v[1], v[2]));
            }
        }
    });
}

// Calls fn(D(), M()) for the sample types of data and mask (no mask: M is 8-bit).
template <class Fn>
void dispatch(int dataType, int maskType, Fn fn)
{
    // The arguments carry types, and their values are not used. The outer switch picks D and this
    // one M, so fn is instantiated for 16 pairs.
    const auto withMask = [&](auto d) {
        switch (maskType) {
        case ChannelU16:
            fn(d, uint16_t());
            break;
        case ChannelF32:
            fn(d, float());
            break;
        case ChannelF64:
            fn(d, double());
            break;
        default:
            fn(d, uint8_t());
        }
    };
    switch (dataType) {
    case ChannelU8:
        withMask(uint8_t());
        break;
    case ChannelU16:
        withMask(uint16_t());
        break;
    case ChannelF32:
        withMask(float());
        break;
    case ChannelF64:
        withMask(double());
        break;
    default:
        break;
    }
}

} // namespace

void countChannel(int32_t* bins, const DataChannel& data, const DataChannel* mask, ProgressData* progress)
{
    // Mask and data are addressed by the same tile numbers, so a different size ends the call with
    // the bins unchanged.
    if (mask && mask->size() != data.size())
        return;
    dispatch(data.type(), mask ? mask->type() : ChannelU8, [&](auto d, auto m) {
        countOne<decltype(d), decltype(m)>(bins, data, mask, progress);
    });
}

void countColorChannels(int32_t* const* targets, const DataChannel* const* sources, int count, const DataChannel* mask,
                        ProgressData* progress)
{
    // A count other than 3 means four, so sources must then hold four non-null entries and targets
    // five; update checks the pointers beforehand.
    const int channels = count == 3 ? 3 : 4;
    for (int c = 0; c < channels; ++c)
        if (sources[c]->size() != sources[0]->size() || sources[c]->type() != sources[0]->type())
            return;
    if (mask && mask->size() != sources[0]->size())
        return;
    dispatch(sources[0]->type(), mask ? mask->type() : ChannelU8, [&](auto d, auto m) {
        countColours<decltype(d), decltype(m)>(targets, sources, count, mask, progress);
    });
}

} // namespace Orvex::DataStorage
