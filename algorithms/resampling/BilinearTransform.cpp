/*
 * Validates a transform request, settles the cases that need no interpolation, then resamples the
 * rest tile by tile in parallel. The set-up paints the destination area with fill before any
 * worker starts, and the workers depend on that: they skip tiles that miss the source and pixels
 * without coverage. Each worker reads the source area behind a tile into its own buffer,
 * block-averages it when the transform shrinks enough, and interpolates from there. The workers
 * share only the channels and the progress record, and each destination tile belongs to one of
 * them.
 */
#include "algorithms/resampling/BilinearTransform.h"

#include "algorithms/resampling/detail/BilinearSampling.h"
#include "algorithms/resampling/detail/BlockReduce.h"
#include "algorithms/resampling/detail/TransformBounds.h"
#include "foundation/JobsPool.h"
#include "storage/TileWalk.h"

#include <climits>
#include <vector>

namespace Orvex {
namespace DataStorage {

namespace {

using namespace Detail;

// What the set-up decides once; every tile worker holds a copy.
template <typename T>
struct BilinearJob
{
    BilinearGeometry geometry;
    tAffineTransform<double> toDestination;
    const DataChannel* src = nullptr;
    DataChannel* dst = nullptr;
    IRect dstArea;
    IRect srcRect;
    int tileCol0 = 0, tileRow0 = 0, tilesAcross = 0;
    ProgressData* progress = nullptr;
    T fill = T(0);
};

// The tiles [first, last) of the span, row-major; one worker's buffers are reused from tile to tile.
template <typename T>
void bilinearTiles(const BilinearJob<T>& job, unsigned first, unsigned last)
{
    std::vector<T> buffer;
    std::vector<BlockSum<T>> sums;
    TileReadWrite cursor(job.dst, -1);
    const BlockAnalysis& blocks = job.geometry.blocks;
    const int srcW = job.geometry.srcWidth, srcH = job.geometry.srcHeight;
    const IRect source(0, 0, srcW, srcH);
    for (unsigned t = first; t < last; ++t) {
        // With tilesAcross = 5, t = 7 is the tile two columns right of and one row below the
        // first.
        const int c = job.tileCol0 + int(t) % job.tilesAcross, r = job.tileRow0 + int(t) / job.tilesAcross;
        const IRect A = tileSquare(c, r).intersected(job.dstArea);
        const int area = A.width() * A.height();
        const int n = job.dst->tileNumber(c, r);
        const IRect S = mappedRectBounds(A, job.srcRect, job.geometry.toSource, job.toDestination);
        if (S.intersected(source).isEmpty()) {
            if (job.progress)
                job.progress->Step(area);
            continue;
        }
        const IRect E = widenToBlocks(S, 1, blocks);
        T u;
        // The shortcut needs E wholly within the source. A footprint across the edge must still
        // blend with fill, even when the samples inside are all equal.
        if (insideRect(E, srcW, srcH) && job.src->isUniform(E, &u)) {
            // fillTile replaces a whole tile, so it is used only when A covers all its valid
            // pixels; otherwise pixels outside dstArea would be overwritten.
            if (A == job.dst->validTileRect(n))
                job.dst->fillTile(n, &u);
            else
                job.dst->fillRect(A, &u);
            if (job.progress)
                job.progress->Step(area);
            continue;
        }
        const IRect B = E.intersected(source);
        BilinearBlock<T> b;
        b.left = B.left;
        b.top = B.top;
        b.bw = B.width();
        b.bh = B.height();
        buffer.resize(size_t(b.bw) * size_t(b.bh));
        getData(*job.src, B, buffer.data(), unsigned(b.bw * int(sizeof(T))));
        if (blocks.reduce()) {
            reduceBlocks<T>(blocks.bx, blocks.by, b.bw, b.bh, buffer.data(), sums);
            // Rounded up because a partial block at the edge still yields a pixel: 13 samples in
            // blocks of 4 give 4 columns. left and top stay in source pixels while bw and bh now
            // count blocks.
            b.bw = (b.bw + blocks.bx - 1) / blocks.bx;
            b.bh = (b.bh + blocks.by - 1) / blocks.by;
        }
        b.colour = buffer.data();
        // Taken after the reduction, which packs the rows to the reduced width.
        b.stride = size_t(b.bw);
        cursor.switchTo(n);
        T* out = reinterpret_cast<T*>(cursor.data());
        const float fill = float(job.fill);
        for (int y = A.top; y < A.bottom; ++y) {
            for (int x = A.left; x < A.right; ++x) {
                float v, a;
                // A false result leaves the pixel as it is, which is the fill written during
                // set-up.
                if (bilinearGeneral(job.geometry, b, x, y, &v, a))
                    out[tileIndex(x, y)] = toSample<T>(blendOverFill(fill, v, a), false);
            }
        }
        if (job.progress) {
            // Tested after the tile is complete, so a cancel never leaves a half-interpolated
            // tile.
            if (job.progress->IsCanceled())
                return;
            job.progress->Step(area);
        }
    }
}

} // namespace

template <typename T>
bool bilinearTransform(const DataChannel& src, DataChannel& dst, const IRect& srcRect, const IRect& dstRect,
                       const tAffineTransform<double>& dstToSrc, ProgressData* progress, T fill)
{
    static constexpr const char* who = "bilinearTransform";
    ProgressData::SubStageGuard stage(progress);
    const IRect D = dstRect.intersected(dst.rect());
    // Comes before the argument checks, so an empty area succeeds even if the channels or the
    // transform would be refused.
    if (dstRect.isEmpty() || D.isEmpty())
        return true;
    BilinearJob<T> job;
    if (!acceptDistinct(who, &src, &dst) || !acceptType(0, src.type(), Sample<T>::type) ||
        !acceptType(1, dst.type(), Sample<T>::type) || !acceptTransform(who, dstToSrc, job.toDestination))
        return false;
    job.geometry.toSource = dstToSrc;
    job.geometry.srcWidth = src.width();
    job.geometry.srcHeight = src.height();
    const IRect source = src.rect();
    const IRect S = mappedRectBounds(D, srcRect, dstToSrc, job.toDestination);
    if (S.isEmpty() || S.intersected(source).isEmpty()) {
        dst.fillRect(D, &fill);
        return true;
    }
    T u;
    if (insideRect(S, source.right, source.bottom) && src.isUniform(S, &u)) {
        dst.fillRect(D, &u);
        return true;
    }
    // The area is computed in 64 bits and capped: 50000 x 50000 is 2.5e9 pixels, more than an int
    // holds.
    if (progress)
        progress->SetStepCount(int(std::min<long long>((long long)D.width() * D.height(), INT_MAX)));
    // Must precede the workers, which leave missed and cancelled tiles untouched.
    dst.fillRect(D, &fill);

    job.geometry.blocks = analyseBlocks(dstToSrc, job.toDestination);
    job.src = &src;
    job.dst = &dst;
    job.dstArea = D;
    job.srcRect = srcRect;
    job.progress = progress;
    job.fill = fill;
    const TileSpan cols(D.left, D.right), rows(D.top, D.bottom);
    job.tileCol0 = cols.first;
    job.tileRow0 = rows.first;
    job.tilesAcross = cols.count();
    const unsigned tiles = unsigned(cols.count()) * unsigned(rows.count());
    JobsPool::parallelFor(
        0, tiles, [job](unsigned first, unsigned last) { bilinearTiles(job, first, last); }, 1,
        unsigned(parallelChunkLimit));
    // Workers return without a status, so a cancel is read back from the progress record.
    return !(progress && progress->IsCanceled());
}

template bool bilinearTransform<uint8_t>(const DataChannel&, DataChannel&, const IRect&, const IRect&,
                                         const tAffineTransform<double>&, ProgressData*, uint8_t);
template bool bilinearTransform<uint16_t>(const DataChannel&, DataChannel&, const IRect&, const IRect&,
                                          const tAffineTransform<double>&, ProgressData*, uint16_t);
template bool bilinearTransform<float>(const DataChannel&, DataChannel&, const IRect&, const IRect&,
                                       const tAffineTransform<double>&, ProgressData*, float);

} // namespace DataStorage
} // namespace Orvex
