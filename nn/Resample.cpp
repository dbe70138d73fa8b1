/*
 * Resizes single channels and whole planes, choosing by the two sizes between a plain copy, a box
 * mean, an area average and a two-pass cubic convolution. Samples are read into packed row-major
 * buffers, computed there and rounded back to the sample type on storing; uniform channels are
 * just filled. Where a plane is area-averaged, its colours are weighted by its transparency. The
 * heavy loops run on the job pool in units that write separate parts of a shared buffer. An
 * optional progress object counts the steps and carries the cancel request, which the loops poll
 * between units.
 */
#include "nn/Resample.h"

#include "foundation/JobsPool.h"
#include "foundation/ProgressData.h"
#include "storage/ChannelId.h"
#include "storage/DataChannel.h"
#include "storage/PixelPlane.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

namespace Orvex {
namespace DataStorage {

namespace {

// Without a progress object there is nothing to cancel, so null gives false.
bool cancelled(const ProgressData* progress)
{
    return progress && progress->IsCanceled();
}

// Integer types are rounded and limited to their range whatever clamp says; clamp matters for
// float alone, where it limits to 0..1. For 8 bits, 254.5 gives 255, 300 gives 255 and -3 gives 0.
template <typename T>
T toSample(float v, bool clamp)
{
    if constexpr (std::is_same_v<T, float>) {
        return clamp ? std::min(1.0f, std::max(0.0f, v)) : v;
    } else {
        // The cast truncates towards zero, so half is added away from zero first. The limits are
        // applied to the long, before the narrowing to T, which would otherwise wrap.
        const long n = v < 0 ? long(v - 0.5f) : long(v + 0.5f);
        return T(std::min<long>(std::numeric_limits<T>::max(), std::max<long>(0, n)));
    }
}

// Rows are packed without padding, so sample (x, y) sits at y * width + x. The passes below index
// their buffers this way.
template <typename T>
std::vector<T> readAll(const DataChannel& c)
{
    std::vector<T> data(std::size_t(c.width()) * std::size_t(c.height()));
    if (!data.empty())
        getData(c, c.rect(), data.data(), unsigned(c.width() * sizeof(T)));
    return data;
}

template <typename T>
void writeAll(DataChannel& c, const std::vector<T>& data)
{
    if (!data.empty())
        setData(c, c.rect(), data.data(), unsigned(c.width() * sizeof(T)));
}

// True means dst is complete and the caller must skip its own computation; on false dst has not
// been touched.
template <typename T>
bool fillIfUniform(const DataChannel& src, DataChannel& dst)
{
    T value{};
    if (!src.isUniformAll(&value))
        return false;
    dst.fillRect(dst.rect(), &value);
    return true;
}

// Destination index of each source sample and the share that falls into it.
void coverage(int n, int m, std::vector<int>& index, std::vector<float>& weight)
{
    // Destination samples per source sample, at most 1 because the callers only shrink. A source
    // sample therefore overlaps at most two destination samples: index and the one after it.
    const float s = float(m) / float(n);
    index.resize(std::size_t(n));
    weight.resize(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        const float p = float(i) * s;
        index[std::size_t(i)] = int(p);
        // The part of the sample's span that lies before the next destination border; the rest, 1
        // - weight, belongs to index + 1. For n = 3, m = 2 the positions are 0, 0.67 and 1.33,
        // which gives indices 0, 0, 1 and weights 1, 0.5, 1: the middle sample is halved between
        // both.
        const float w = (float(index[std::size_t(i)]) + 1.0f - p) / s;
        weight[std::size_t(i)] = w >= 1.0f ? 1.0f : w;
    }
}

// Counted in destination samples. The tile numbering, row by row, must be the same where tiles are
// computed and where writeTiles stores them.
constexpr int kTileSide = 64;
constexpr int kBandRows = 64;

// The source samples whose shares reach destination positions [first, last): the coverage index
// never decreases, so they are one run.
std::pair<int, int> sourceRun(const std::vector<int>& index, int first, int last)
{
    // A sample with index first - 1 may spill its rest into first, so the run starts one index
    // early. For the tile 64..127 it covers the indices 63 to 127.
    const auto lo = std::lower_bound(index.begin(), index.end(), first - 1);
    const auto hi = std::upper_bound(index.begin(), index.end(), last - 1);
    return {int(lo - index.begin()), int(hi - index.begin())};
}

// The area sums of a sw x sh buffer over dw x dh (dw <= sw, dh <= sh), times area. The
// destination's 64 x 64 tiles run on the job pool; each adds its source pixels in row order, as
// one pass over the whole buffer would, so the sums do not depend on the tiling. With progress,
// one step per tile; a cancel leaves the tiles not yet reached at 0.
std::vector<float> areaSums(const std::vector<float>& v, int sw, int sh, int dw, int dh, const std::vector<float>* alpha,
                            ProgressData* progress = nullptr, std::vector<unsigned char>* finished = nullptr)
{
    std::vector<int> cx, cy;
    std::vector<float> wx, wy;
    coverage(sw, dw, cx, wx);
    coverage(sh, dh, cy, wy);
    // The weights that reach one destination sample add up to about 1 / area, so this factor turns
    // the sum into a mean. For 4 x 4 to 2 x 2 it is 0.25, over four samples of full weight.
    const float area = (float(dh) / float(sh)) * (float(dw) / float(sw));
    std::vector<float> acc(std::size_t(dw) * std::size_t(dh), 0.0f);
    const int tilesPerRow = (dw + kTileSide - 1) / kTileSide;
    const int tiles = tilesPerRow * ((dh + kTileSide - 1) / kTileSide);
    const auto tile = [&](int t) {
        const int x0 = (t % tilesPerRow) * kTileSide, y0 = (t / tilesPerRow) * kTileSide;
        const int x1 = std::min(dw, x0 + kTileSide), y1 = std::min(dh, y0 + kTileSide);
        // Drops the shares that fall outside this tile. Neighbouring tiles read the same border
        // samples and add those shares themselves, so no two tasks write one element. It also
        // discards u + 1 == dw and o + 1 == dh, which would lie outside the buffer.
        const auto add = [&](int x, int y, float a) {
            if (x >= x0 && x < x1 && y >= y0 && y < y1)
                acc[std::size_t(y) * std::size_t(dw) + std::size_t(x)] += a;
        };
        const std::pair<int, int> cols = sourceRun(cx, x0, x1), rows = sourceRun(cy, y0, y1);
        for (int y = rows.first; y < rows.second; ++y) {
            const float n = wy[std::size_t(y)];
            const int o = cy[std::size_t(y)];
            for (int x = cols.first; x < cols.second; ++x) {
                const std::size_t i = std::size_t(y) * std::size_t(sw) + std::size_t(x);
                // With alpha the sums are premultiplied; the caller divides by the mean alpha
                // afterwards.
                const float value = alpha ? v[i] * (*alpha)[i] : v[i];
                const float s = wx[std::size_t(x)];
                const int u = cx[std::size_t(x)];
                // The four shares add up to the whole value, so nothing is lost or counted twice
                // between neighbours.
                add(u, o, value * s * n);
                add(u + 1, o, value * (1 - s) * n);
                add(u, o + 1, value * s * (1 - n));
                add(u + 1, o + 1, value * (1 - s) * (1 - n));
            }
        }
        // Scaling belongs to the tile's own work, so a tile marked finished holds final values
        // even if others were never started.
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                acc[std::size_t(y) * std::size_t(dw) + std::size_t(x)] *= area;
    };
    if (progress)
        progress->SetStepCount(tiles);
    // One byte per tile lets tasks set their flags at the same time; packed bits would share
    // memory between them.
    if (finished)
        finished->assign(std::size_t(tiles), 0);
    JobsPool::parallelFor(0, unsigned(tiles), [&](unsigned first, unsigned last) {
        // Cancel is looked at between tiles only: a tile once begun is completed, which is what
        // makes its flag reliable.
        for (unsigned t = first; t < last && !cancelled(progress); ++t) {
            tile(int(t));
            if (finished)
                (*finished)[t] = 1;
            if (progress)
                progress->step();
        }
    });
    return acc;
}

// Values are converted without scaling, so 8-bit samples stay in 0..255 throughout the
// computation.
template <typename T>
std::vector<float> asFloats(const DataChannel& c)
{
    const std::vector<T> raw = readAll<T>(c);
    return std::vector<float>(raw.begin(), raw.end());
}

// v must hold one value for each sample of c, in the packed row order.
template <typename T>
void storeFloats(DataChannel& c, const std::vector<float>& v, bool clamp)
{
    std::vector<T> out(v.size());
    for (std::size_t i = 0; i < v.size(); ++i)
        out[i] = toSample<T>(v[i], clamp);
    writeAll(c, out);
}

// Only the destination tiles marked finished, the others keep what they held.
template <typename T>
void writeTiles(DataChannel& c, const std::vector<T>& out, const std::vector<unsigned char>& finished)
{
    const int w = c.width(), h = c.height(), across = (w + kTileSide - 1) / kTileSide;
    for (std::size_t t = 0; t < finished.size(); ++t) {
        if (!finished[t])
            continue;
        const int x0 = int(t) % across * kTileSide, y0 = int(t) / across * kTileSide;
        const IRect r(x0, y0, std::min(w, x0 + kTileSide), std::min(h, y0 + kTileSide));
        // The pointer starts at the tile's first sample while the stride is that of the full row,
        // so the tile is cut out of the whole buffer without a copy.
        setData(c, r, &out[std::size_t(y0) * std::size_t(w) + std::size_t(x0)], unsigned(w * sizeof(T)));
    }
}

template <typename T>
void storeTiles(DataChannel& c, const std::vector<float>& v, bool clamp, const std::vector<unsigned char>& finished)
{
    std::vector<T> out(v.size());
    for (std::size_t i = 0; i < v.size(); ++i)
        out[i] = toSample<T>(v[i], clamp);
    writeTiles(c, out, finished);
}

// The value of full opacity: 255, 65535 or, for float, 1.
template <typename T>
float alphaScale()
{
    return std::is_same_v<T, float> ? 1.0f : float(std::numeric_limits<T>::max());
}

// One destination row of the vertical pass: source width samples.
void cubicColumnPass(const std::vector<float>& src, int sw, int sh, const BicubicEntry& t, float* line)
{
    // The taps are added up in the line, so it has to start at zero.
    std::fill(line, line + sw, 0.0f);
    for (int k = -2; k <= 2; ++k) {
        // Beyond the border the outermost row is repeated. Without the edge flag base lies in 2..n
        // - 3, so base - 2 to base + 2 are valid rows and need no clamping.
        const int r = t.edge ? std::min(sh - 1, std::max(0, t.base + k)) : t.base + k;
        const float w = t.weights[k + 2];
        const float* s = &src[std::size_t(r) * std::size_t(sw)];
        for (int x = 0; x < sw; ++x)
            line[x] += w * s[x];
    }
}

// One destination row of the horizontal pass.
void cubicRowPass(const float* line, int sw, const std::vector<BicubicEntry>& cols, float* o)
{
    // The same five taps as in the column pass, taken along one row; the result has one sample for
    // each entry of cols.
    for (std::size_t x = 0; x < cols.size(); ++x) {
        const BicubicEntry& t = cols[x];
        float v = 0.0f;
        for (int k = -2; k <= 2; ++k) {
            const int c = t.edge ? std::min(sw - 1, std::max(0, t.base + k)) : t.base + k;
            v += t.weights[k + 2] * line[c];
        }
        o[x] = v;
    }
}

// Two-pass cubic convolution of a sw x sh float buffer to dw x dh; false when cancelled. Bands of
// 64 destination rows run on the job pool, each writing only its own rows.
bool cubic(const std::vector<float>& src, int sw, int sh, int dw, int dh, std::vector<float>& out, ProgressData* progress)
{
    const std::vector<BicubicEntry> cols = bicubicTable(sw, dw), rows = bicubicTable(sh, dh);
    // The height is resized first, so the intermediate buffer has the source width and the
    // destination height.
    std::vector<float> mid(std::size_t(sw) * std::size_t(dh));
    out.assign(std::size_t(dw) * std::size_t(dh), 0.0f);
    // one pass of the rows of bands [first, last); false when cancelled
    const auto pass = [&](unsigned first, unsigned last, bool vertical) {
        // The last band is shorter when dh is no multiple of 64.
        const int y1 = std::min(dh, int(last) * kBandRows);
        for (int y = int(first) * kBandRows; y < y1; ++y) {
            float* line = &mid[std::size_t(y) * std::size_t(sw)];
            if (vertical)
                cubicColumnPass(src, sw, sh, rows[std::size_t(y)], line);
            else
                cubicRowPass(line, sw, cols, &out[std::size_t(y) * std::size_t(dw)]);
            // Tested after each row, so the pass stops within one row of a cancel; the steps of
            // both passes add up to 2 * dh.
            if (cancelled(progress))
                return false;
            if (progress)
                progress->step();
        }
        return true;
    };
    const unsigned bands = unsigned((dh + kBandRows - 1) / kBandRows);
    JobsPool::parallelFor(0, bands, [&](unsigned first, unsigned last) {
        // A row of the horizontal pass needs just the same row of mid, which this task has filled
        // itself. So the tasks need not wait for each other between the passes.
        if (pass(first, last, true))
            pass(first, last, false);
    });
    // A task that stopped early leaves rows at 0, so the caller must not use out when this is
    // false.
    return !cancelled(progress);
}

// The mean of the destination sample's box, rounded for the integer types.
template <typename T>
T boxMean(const std::vector<T>& s, int sw, int sh, int fx, int fy, int x, int y)
{
    // Boxes at the right and bottom border are cut to the source: with sw = 5 and fx = 2 the third
    // box holds column 4 alone. Dividing by the real count keeps its mean right.
    const int x1 = std::min(fx * (x + 1), sw), y1 = std::min(fy * (y + 1), sh);
    const int n = (x1 - fx * x) * (y1 - fy * y);
    std::conditional_t<std::is_same_v<T, float>, float, std::uint32_t> sum = 0;
    for (int yy = fy * y; yy < y1; ++yy)
        for (int xx = fx * x; xx < x1; ++xx)
            sum += s[std::size_t(yy) * std::size_t(sw) + std::size_t(xx)];
    if constexpr (std::is_same_v<T, float>)
        return sum / float(n);
    else
        return T((sum + std::uint32_t(n) / 2) / std::uint32_t(n));
}

// Every destination sample is its own box, so the destination's tiles run on the job pool; one
// progress step per tile, and a cancel leaves the tiles not yet reached as they were.
template <typename T>
void boxReduce(const DataChannel& src, DataChannel& dst, int fx, int fy, ProgressData* progress)
{
    // The source is read completely before anything is written. dst may measure at most the source
    // size over the factor, rounded up, or a box would contain no sample.
    const std::vector<T> s = readAll<T>(src);
    const int sw = src.width(), sh = src.height(), dw = dst.width(), dh = dst.height();
    std::vector<T> out(std::size_t(dw) * std::size_t(dh));
    const int tilesPerRow = (dw + kTileSide - 1) / kTileSide;
    const int tiles = tilesPerRow * ((dh + kTileSide - 1) / kTileSide);
    std::vector<unsigned char> finished(std::size_t(tiles), 0);
    if (progress)
        progress->SetStepCount(tiles);
    JobsPool::parallelFor(0, unsigned(tiles), [&](unsigned first, unsigned last) {
        for (unsigned t = first; t < last && !cancelled(progress); ++t) {
            const int x0 = int(t) % tilesPerRow * kTileSide, y0 = int(t) / tilesPerRow * kTileSide;
            for (int y = y0; y < std::min(dh, y0 + kTileSide); ++y)
                for (int x = x0; x < std::min(dw, x0 + kTileSide); ++x)
                    out[std::size_t(y) * std::size_t(dw) + std::size_t(x)] = boxMean(s, sw, sh, fx, fy, x, y);
            finished[t] = 1;
            if (progress)
                progress->step();
        }
    });
    // Nothing has been written to dst until now, so after a cancel it receives just the completed
    // tiles.
    if (cancelled(progress))
        writeTiles(dst, out, finished);
    else
        writeAll(dst, out);
}

// Lists the plane's channels in ascending id order, beginning at 1.
template <typename T>
std::vector<ChannelId> channelIds(const PixelPlane& plane)
{
    std::vector<ChannelId> ids;
    for (ChannelId id = 1; id < ChannelIds::SlotCount; ++id)
        if (plane.hasChannel(id))
            ids.push_back(id);
    return ids;
}

// The method of one channel; false when cancelled.
template <typename T>
bool rescaleOne(const DataChannel& src, DataChannel& dst, ProgressData* progress, bool clamp, double g)
{
    // g is the share of the progress given to a reduction that comes before the cubic stage; the
    // cubic stage gets the rest.
    const int sw = src.width(), sh = src.height(), dw = dst.width(), dh = dst.height();
    if (sw == dw && sh == dh) {
        // every tap table entry is (0, 0, 1, 0, 0): the samples themselves, clamped when asked
        if (std::is_same_v<T, float> && clamp)
            storeFloats<T>(dst, asFloats<T>(src), true);
        else
            dst.copyRect(src, src.rect(), IPoint(0, 0));
        return !cancelled(progress);
    }
    std::vector<float> source;
    int sw2 = sw, sh2 = sh;
    if (dw <= sw / 2 || dh <= sh / 2) {
        // Whole-number factors, rounded down; a side that grows or shrinks by less than two gets 1
        // and is left alone by the reduction.
        const int fx = std::max(1, sw / dw), fy = std::max(1, sh / dh);
        if (fx >= 2 || fy >= 2) {
            const int tw = (sw + fx - 1) / fx, th = (sh + fy - 1) / fy;
            // The boxes fit exactly: 100 x 20 to 50 x 20 has factors 2 and 1 and uses the box
            // mean. 100 to 30 has factor 3 but 34 boxes, so it goes on to the area average.
            if (tw == dw && th == dh) {
                reduceByFactors<T>(&src, &dst, fx, fy, progress);
                return !cancelled(progress);
            }
            // Neither side grows, so the area average can produce the final size by itself.
            if (dw <= sw && dh <= sh) {
                reduceChannelArea<T>(src, dst, progress, clamp);
                return !cancelled(progress);
            }
            if (progress)
                progress->NextStage(g);
            // One side shrinks and the other grows. For 100 x 20 to 30 x 40 the area average makes
            // 34 x 20, and the cubic stage takes that to the final size.
            source = areaSums(asFloats<T>(src), sw, sh, tw, th, nullptr, progress);
            // Rounds the intermediate samples as if they had been stored in a channel of type T,
            // so the cubic stage starts from the same values as when rescalePlane reduces first.
            if (!std::is_same_v<T, float> || clamp)
                for (float& v : source)
                    v = float(toSample<T>(v, clamp));
            sw2 = tw;
            sh2 = th;
            if (cancelled(progress))
                return false;
        }
    }
    // Still empty means no reduction took place, so the cubic stage works on the original samples.
    if (source.empty())
        source = asFloats<T>(src);
    if (progress) {
        progress->NextStage(1.0 - g);
        // One step per destination row in each of the two passes.
        progress->SetStepCount(2 * dh);
    }
    std::vector<float> out;
    if (!cubic(source, sw2, sh2, dw, dh, out, progress))
        return false;
    // Reached only after a complete run, so a cancel in the cubic stage leaves dst as it was. The
    // kernel's negative weights can overshoot; integers are limited here, floats only with clamp.
    storeFloats<T>(dst, out, clamp);
    return true;
}

} // namespace

// Builds for each of m destination positions the first source index and five weights; one table
// serves all rows or all columns of an image.
std::vector<BicubicEntry> bicubicTable(int n, int m)
{
    std::vector<BicubicEntry> taps(static_cast<std::size_t>(m));
    for (int j = 0; j < m; ++j) {
        // Matches sample centres rather than corners. For n = 4, m = 8 and j = 3 this is 3.5 * 4 /
        // 8 - 0.5 = 1.25, so base is 1 and f is 0.25.
        float x = (float(j) + 0.5f) * float(n) / float(m) - 0.5f;
        // Enlarging puts the first centres before sample 0. At x = 0 the weights become 0, 0, 1,
        // 0, 0, so the border sample is taken unchanged.
        if (x < 0)
            x = 0;
        BicubicEntry& t = taps[std::size_t(j)];
        t.base = int(x);
        const float f = x - float(t.base);
        for (int k = -2; k <= 2; ++k) {
            // The piecewise cubic with parameter -0.75. For f = 0.25 the weights for k = -1 to 2
            // are about -0.105, 0.879, 0.262 and -0.035, with the sum 1. Since f is at least 0,
            // the tap at k = -2 has a distance of 2 or more and weighs 0.
            const float d = std::fabs(f - float(k));
            float w = 0;
            if (d < 1)
                w = 1.25f * d * d * d - 2.25f * d * d + 1;
            else if (d < 2)
                w = -0.75f * d * d * d + 3.75f * d * d - 6 * d + 3;
            t.weights[k + 2] = w;
        }
        // Marks the entries whose taps may leave 0..n - 1; the passes clamp indices for these
        // alone.
        t.edge = t.base < 2 || t.base >= n - 2;
    }
    return taps;
}

template <typename T>
void rescaleChannel(const DataChannel* src, DataChannel* dst, ProgressData* progress, bool clamp)
{
    ProgressData::SubStageGuard guard(progress);
    if (fillIfUniform<T>(*src, *dst))
        return;
    const double g = (dst->width() < src->width() / 2 || dst->height() < src->height() / 2) ? 0.25 : 0.0;
    // The same object has the same size, so this ends in the equal-size branch of rescaleOne and
    // changes values only by clamping.
    if (src == dst) {
        DataChannel copy(*src);
        rescaleOne<T>(copy, *dst, progress, clamp, g);
        return;
    }
    rescaleOne<T>(*src, *dst, progress, clamp, g);
}

template <typename T>
void rescalePlane(const PixelPlane* src, PixelPlane* dst, ProgressData* progress, bool clamp)
{
    ProgressData::SubStageGuard guard(progress);
    const PixelPlane source(*src); // shares the tiles: src may be dst
    std::vector<ChannelId> ids;
    // Uniform channels are finished here and leave the list, so later steps and progress shares
    // count just the channels that need computing.
    for (ChannelId id : channelIds<T>(source)) {
        DataChannel* out = dst->channelForOverwrite(id);
        if (!fillIfUniform<T>(*source.channel(id), *out))
            ids.push_back(id);
    }
    if (ids.empty())
        return;
    const int sw = source.width(), sh = source.height(), dw = dst->width(), dh = dst->height();
    const double g = (dw < sw / 2 || dh < sh / 2) ? 0.25 : 0.0;
    const PixelPlane* from = &source;
    PixelPlane reduced;
    if (dw <= sw / 2 || dh <= sh / 2) {
        const int fx = std::max(1, sw / dw), fy = std::max(1, sh / dh);
        const int tw = (sw + fx - 1) / fx, th = (sh + fy - 1) / fy;
        // An exact box fit is left to the channel loop below, where rescaleOne makes the same
        // choice for each channel.
        if ((fx >= 2 || fy >= 2) && !(tw == dw && th == dh)) {
            // Done for the plane as a whole because the colours need the alpha channel for their
            // weights, which rescaleOne cannot see.
            if (dw <= sw && dh <= sh) {
                reducePlaneArea<T>(source, *dst, progress, clamp);
                return;
            }
            // One side shrinks by two or more while the other grows: the plane is area-averaged
            // first, its colours weighted by its transparency, and the cubic stage enlarges that.
            reduced = PixelPlane(source.pixelFormat(ChannelMasks::AllIds), ISize(tw, th));
            if (progress)
                progress->NextStage(g);
            reducePlaneArea<T>(source, reduced, progress, clamp);
            if (cancelled(progress))
                return;
            // The reduced plane is less than twice the destination on each side, so rescaleOne
            // goes straight to the cubic stage for it.
            from = &reduced;
        }
    }
    for (ChannelId id : ids) {
        // The channels divide equally what the reduction left over: with g = 0.25 and three
        // channels each gets 0.25.
        if (progress)
            progress->NextStage((1.0 - (from == &source ? 0.0 : g)) / double(ids.size()));
        ProgressData::SubStageGuard channelGuard(progress);
        // g is passed on only if no plane reduction has used it already. A cancel ends the loop,
        // with the earlier channels complete and the later ones not computed.
        if (!rescaleOne<T>(*from->channel(id), *dst->channelRW(id), progress, clamp, from == &source ? g : 0.0))
            return;
    }
}

// Needs a dst no larger than src on either side, as coverage splits a sample over two neighbours
// at most.
template <typename T>
void reduceChannelArea(const DataChannel& src, DataChannel& dst, ProgressData* progress, bool clamp)
{
    ProgressData::SubStageGuard guard(progress);
    if (fillIfUniform<T>(src, dst))
        return;
    // Keeps the source samples apart from dst, so both may be the same channel.
    const DataChannel source(src);
    std::vector<unsigned char> finished;
    const std::vector<float> sums = areaSums(asFloats<T>(source), source.width(), source.height(), dst.width(),
                                             dst.height(), nullptr, progress, &finished);
    if (!cancelled(progress))
        storeFloats<T>(dst, sums, clamp);
    else // the tiles not reached keep what they held
        storeTiles<T>(dst, sums, clamp, finished);
}

template <typename T>
void reducePlaneArea(const PixelPlane& src, PixelPlane& dst, ProgressData* progress, bool clamp)
{
    ProgressData::SubStageGuard guard(progress);
    const PixelPlane source(src);
    const int sw = source.width(), sh = source.height(), dw = dst.width(), dh = dst.height();
    // Uniform channels are filled with their value; a uniform transparency then weights nothing,
    // so a layer transparent all over keeps its colours.
    std::vector<ChannelId> ids;
    for (ChannelId id : channelIds<T>(source))
        if (!fillIfUniform<T>(*source.channel(id), *dst.channelForOverwrite(id)))
            ids.push_back(id);
    if (ids.empty())
        return;
    // A uniform alpha has left the list above, so weighting happens only where the transparency
    // varies.
    const bool hasAlpha = std::find(ids.begin(), ids.end(), ChannelIds::Alpha) != ids.end();
    std::vector<float> alpha, alphaMean;
    if (hasAlpha) {
        alpha = asFloats<T>(*source.channel(ChannelIds::Alpha));
        // Brought to 0..1 so that the weighted sums stay in the colour's own range and one
        // threshold below suits all sample types.
        for (float& a : alpha)
            a /= alphaScale<T>();
        // Runs without the progress object, whose steps count channels here and not tiles.
        alphaMean = areaSums(alpha, sw, sh, dw, dh, nullptr);
    }
    if (progress)
        progress->SetStepCount(int(ids.size()));
    for (ChannelId id : ids) {
        const bool weighted = hasAlpha && id != ChannelIds::Alpha;
        std::vector<float> sums = areaSums(asFloats<T>(*source.channel(id)), sw, sh, dw, dh, weighted ? &alpha : nullptr);
        // Divides the weight out again. Two samples of 200 and 100 with alpha 1 and 0 give a
        // weighted mean of 100 and a mean alpha of 0.5, hence 200: the hidden colour does not
        // bleed in. Where the mean alpha is practically 0 the colour becomes 0 instead of dividing
        // by it.
        if (weighted)
            for (std::size_t i = 0; i < sums.size(); ++i)
                sums[i] = alphaMean[i] < 1e-6f ? 0.0f : sums[i] / alphaMean[i];
        storeFloats<T>(*dst.channelForOverwrite(id), sums, clamp);
        if (progress)
            progress->step();
        // The sums above do not poll for a cancel, so a channel that was begun is stored whole
        // before the loop ends.
        if (cancelled(progress))
            return;
    }
}

// The caller supplies factors that fit dst; they are not derived or checked here.
template <typename T>
void reduceByFactors(const DataChannel* src, DataChannel* dst, int fx, int fy, ProgressData* progress)
{
    ProgressData::SubStageGuard guard(progress);
    const DataChannel source(*src);
    boxReduce<T>(source, *dst, fx, fy, progress);
}

// False means the source's common type is none of the three handled here, and dst is then
// untouched. dst is written with the source's sample type, so its channels must have that type
// too.
bool rescalePlaneByType(const PixelPlane& src, PixelPlane& dst, ProgressData* progress, bool clampFloat)
{
    switch (src.commonType()) {
    // Integer samples are limited to their range on storing anyway, so clampFloat is passed on for
    // float alone.
    case ChannelU8: rescalePlane<unsigned char>(&src, &dst, progress, false); return true;
    case ChannelU16: rescalePlane<unsigned short>(&src, &dst, progress, false); return true;
    case ChannelF32: rescalePlane<float>(&src, &dst, progress, clampFloat); return true;
    default: return false;
    }
}

// The templates are defined in this source file, so other code can link only to the types
// instantiated below. A further sample type needs a line here and a case in rescalePlaneByType.
#define ORVEX_RESAMPLE_INSTANCES(T)                                                                      \
    template void rescaleChannel<T>(const DataChannel*, DataChannel*, ProgressData*, bool);             \
    template void rescalePlane<T>(const PixelPlane*, PixelPlane*, ProgressData*, bool);          \
    template void reduceChannelArea<T>(const DataChannel&, DataChannel&, ProgressData*, bool);             \
    template void reducePlaneArea<T>(const PixelPlane&, PixelPlane&, ProgressData*, bool);          \
    template void reduceByFactors<T>(const DataChannel*, DataChannel*, int, int, ProgressData*);
ORVEX_RESAMPLE_INSTANCES(unsigned char)
ORVEX_RESAMPLE_INSTANCES(unsigned short)
ORVEX_RESAMPLE_INSTANCES(float)
#undef ORVEX_RESAMPLE_INSTANCES

} // namespace DataStorage
} // namespace Orvex
