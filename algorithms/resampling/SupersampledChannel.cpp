/*
 * Resamples one channel through an affine or perspective map with a bicubic kernel, averaging
 * blocks of source samples first when the map shrinks. supersampledTransform checks its arguments
 * and builds a job, whose run fills the destination and then visits it tile by tile. Each tile
 * copies the source area it needs into a float buffer, reduced if need be, and pixel then computes
 * the samples from that buffer. Pixels that are skipped on the way show the fill, so the fill has
 * to come before the tiles.
 */
#include "algorithms/resampling/SupersampledTransform.h"

#include "algorithms/resampling/detail/BicubicKernel.h"
#include "algorithms/resampling/detail/BlockReduce.h"
#include "algorithms/resampling/detail/ResampleCommon.h"
#include "algorithms/resampling/detail/ResampleSupport.h"
#include "algorithms/resampling/detail/TransformBounds.h"
#include "storage/TileWalk.h"

#include <algorithm>
#include <vector>

namespace Orvex {
namespace DataStorage {

namespace {

using namespace Detail;

// Holds the state of one call. run must set source_ and blocks_ before tile is called, and tile
// must load the buffer and its geometry before pixel reads them. The source and destination are
// held by reference and have to outlive the job.
template <typename T>
class SupersampledChannelJob
{
public:
    SupersampledChannelJob(const DataChannel& src, DataChannel& dst, const IRect& srcRect,
                           const tAffineTransform<double>& t, const tAffineTransform<double>& inverse, T fill,
                           bool clampFloat)
        : src_(src), dst_(dst), srcRect_(srcRect), t_(t), inv_(inverse), fill_(fill), clamp_(clampFloat),
          cursor_(&dst, -1)
    {
    }
    // False when cancelled.
    bool run(const IRect& R, ProgressData* progress);

private:
    // False only when a cancel is seen after the tile's pixels were computed.
    bool tile(int n, const IRect& P, ProgressData* progress);
    void pixel(int x, int y, T* out);

    const DataChannel& src_;
    DataChannel& dst_;
    IRect srcRect_;
    tAffineTransform<double> t_, inv_;
    T fill_;
    bool clamp_;
    TileReadWrite cursor_;
    IRect source_;
    BlockAnalysis blocks_;

    // The current tile's block as floats: w pixels a row, W x H (reduced) pixels from (sx, sy).
    std::vector<T> samples_;
    // The vectors only grow and are reused from tile to tile, so entries past the current tile's
    // count are stale.
    std::vector<float> buffer_;
    std::vector<BlockSum<T>> sums_;
    int sx_ = 0, sy_ = 0, w_ = 0, W_ = 0, H_ = 0;
};

template <typename T>
bool SupersampledChannelJob<T>::run(const IRect& R, ProgressData* progress)
{
    source_ = src_.rect();
    const IRect B = mappedRectBounds(R, srcRect_, t_, inv_);
    // With no source under the whole rectangle the result is plain fill, and no progress steps are
    // made.
    if (B.intersected(source_).isEmpty()) {
        dst_.fillRect(R, &fill_);
        return true;
    }
    T v;
    // The right and bottom edges stand in for width and height here and in pixel, which takes the
    // source's corner to be at 0, 0.
    if (insideRect(B, source_.right, source_.bottom) && src_.isUniform(B, &v)) {
        if (progress)
            progress->SetStepCount(1);
        dst_.fillRect(R, &v);
        if (progress)
            progress->Step(1);
        return true;
    }
    // The steps are counted in pixels, as tile reports them; the count is cut because an area can
    // exceed an int.
    if (progress)
        progress->SetStepCount(int(std::min<long long>(area(R), INT_MAX)));
    dst_.fillRect(R, &fill_);
    blocks_ = analyseBlocks(t_, inv_);
    const bool done = forTileParts(
        R, [&](int tx, int ty, const IRect& P) { return tile(dst_.tileNumber(tx, ty), P, progress); });
    // Reached after a cancel too, so the last tile written through the cursor is committed either
    // way.
    cursor_.commit();
    return done;
}

template <typename T>
bool SupersampledChannelJob<T>::tile(int n, const IRect& P, ProgressData* progress)
{
    const int pixels = int(area(P));
    const IRect mapped = mappedRectBounds(P, srcRect_, t_, inv_);
    if (mapped.intersected(source_).isEmpty()) {
        if (progress)
            progress->Step(pixels);
        return true;
    }
    // Two blocks of margin leave room for the 4 x 4 taps around each position, which reach one
    // cell before and two cells after it.
    const IRect S = widenToBlocks(mapped, 2, blocks_);
    T u;
    if (insideRect(S, source_.right, source_.bottom) && src_.isUniform(S, &u)) {
        // Filling a whole tile in one go is possible only if the part covers all of the tile's
        // valid area; otherwise samples outside the part would be overwritten.
        if (P == dst_.validTileRect(n))
            dst_.fillTile(n, &u);
        else
            dst_.fillRect(P, &u);
        if (progress)
            progress->Step(pixels);
        return true;
    }
    const IRect area = S.intersected(source_);
    sx_ = area.left;
    sy_ = area.top;
    w_ = area.width();
    const int h = area.height();
    const size_t count = size_t(w_) * size_t(h);
    samples_.resize(std::max(samples_.size(), count));
    getData(src_, area, samples_.data(), unsigned(w_) * unsigned(sizeof(T)));
    W_ = w_;
    H_ = h;
    if (blocks_.reduce()) {
        // The reduction works in place and keeps the row length at w_, so rows are still w_ apart
        // although only the first W_ entries of each count. With w_ = 10 and blocks of 4, W_ is 3
        // and the last block is a partial one.
        reduceBlocksInterleaved<T>(blocks_.bx, blocks_.by, w_, h, samples_.data(), sums_, 1);
        W_ = (w_ + blocks_.bx - 1) / blocks_.bx;
        H_ = (h + blocks_.by - 1) / blocks_.by;
    }
    const size_t used = size_t(w_) * size_t(H_);
    buffer_.resize(std::max(buffer_.size(), used));
    for (size_t i = 0; i < used; ++i)
        buffer_[i] = float(samples_[i]);
    cursor_.switchTo(n);
    T* out = reinterpret_cast<T*>(cursor_.data());
    for (int y = P.top; y < P.bottom; ++y)
        for (int x = P.left; x < P.right; ++x)
            pixel(x, y, out);
    if (progress) {
        if (progress->IsCanceled())
            return false;
        progress->Step(pixels);
    }
    return true;
}

template <typename T>
void SupersampledChannelJob<T>::pixel(int x, int y, T* out)
{
    const int bx = blocks_.bx, by = blocks_.by;
    const int srcW = source_.right, srcH = source_.bottom;
    // The map is applied to the pixel's centre, hence the half.
    const DPoint s = t_.map(DPoint(x + 0.5, y + 0.5));
    // The test is negated so that a NaN position is turned away too. Positions up to one block
    // outside the source go on, as their footprint may still touch it.
    if (!(s.x >= -bx && s.x <= srcW + bx && s.y >= -by && s.y <= srcH + by))
        return;
    int ix, iy;
    float tx, ty;
    floorCell(bufferCoordinate(s.x, sx_, bx), bufferCoordinate(s.y, sy_, by), ix, iy, tx, ty);
    if (ix < -1 || ix > W_ || iy < -1 || iy > H_)
        return;
    float wx[4], wy[4], w[16];
    keysWeights(tx, wx);
    keysWeights(ty, wy);
    outerWeights(wx, wy, w);
    float value;
    float coverage = 1.f;
    // Only here do all taps, ix - 1 .. ix + 2 by iy - 1 .. iy + 2, lie inside the buffer. With W_
    // = 6 that holds for ix from 1 to 3.
    if (ix >= 1 && ix < W_ - 2 && iy >= 1 && iy < H_ - 2) {
        value = taps16(buffer_.data() + size_t(iy - 1) * size_t(w_) + size_t(ix - 1), 1, size_t(w_), w);
    } else {
        float rows[4];
        for (int r = 0; r < 4; ++r) {
            // Taps beyond the buffer repeat its nearest row or column.
            const size_t row = size_t(std::min(std::max(iy - 1 + r, 0), H_ - 1)) * size_t(w_);
            float sum = 0.f;
            for (int c = 0; c < 4; ++c)
                sum += w[r * 4 + c] * buffer_[row + size_t(std::min(std::max(ix - 1 + c, 0), W_ - 1))];
            rows[r] = sum;
        }
        value = (rows[0] + rows[1]) + (rows[2] + rows[3]);
        double ex = blocks_.px, ey = blocks_.py;
        if (blocks_.projective) {
            // A perspective map has no constant footprint, so it is measured as the distance to
            // the mapped right and lower neighbours, at most 1.
            const DPoint right = t_.map(DPoint(x + 1.5, y + 0.5));
            const DPoint down = t_.map(DPoint(x + 0.5, y + 1.5));
            ex = std::min(1.0, std::hypot(right.x - s.x, right.y - s.y));
            ey = std::min(1.0, std::hypot(down.x - s.x, down.y - s.y));
        }
        coverage = insideFraction(s.x, ex, srcW) * insideFraction(s.y, ey, srcH);
        // Softens the source's border: with a coverage of 0.25, a fill of 0 and a value of 200 the
        // pixel becomes 50.
        value = (1.f - coverage) * float(fill_) + coverage * value;
    }
    out[tileIndex(x, y)] = toSample<T>(value, clamp_);
}

} // namespace

template <typename T>
bool supersampledTransform(const DataChannel& src, DataChannel& dst, const IRect& srcRect, const IRect& dstRect,
                           const tAffineTransform<double>& toSource, ProgressData* progress, T fill, bool clampFloat)
{
    static constexpr const char* who = "supersampledTransform";
    ProgressData::SubStageGuard stage(progress);
    const IRect R = dstRect.intersected(dst.rect());
    // An empty rectangle succeeds before the checks, so even mismatched types give true here.
    if (dstRect.isEmpty() || R.isEmpty())
        return true;
    tAffineTransform<double> inverse;
    // The transform comes last and sets inverse; nothing has been written if one of the checks
    // fails.
    if (!acceptDistinct(who, &src, &dst) || !acceptType(0, src.type(), Sample<T>::type) ||
        !acceptType(1, dst.type(), Sample<T>::type) || !acceptTransform(who, toSource, inverse))
        return false;
    SupersampledChannelJob<T> job(src, dst, srcRect, toSource, inverse, fill, clampFloat);
    return job.run(R, progress);
}

template bool supersampledTransform<uint8_t>(const DataChannel&, DataChannel&, const IRect&, const IRect&,
                                             const tAffineTransform<double>&, ProgressData*, uint8_t, bool);
template bool supersampledTransform<uint16_t>(const DataChannel&, DataChannel&, const IRect&, const IRect&,
                                              const tAffineTransform<double>&, ProgressData*, uint16_t, bool);
template bool supersampledTransform<float>(const DataChannel&, DataChannel&, const IRect&, const IRect&,
                                           const tAffineTransform<double>&, ProgressData*, float, bool);

} // namespace DataStorage
} // namespace Orvex
