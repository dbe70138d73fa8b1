/*
 * Resamples a plane by working out, for each destination tile, which source area it needs and the
 * cheapest way to fill it. The entry point clips the rectangle and hands it to a job, whose
 * accept() has to succeed before run(), because run() relies on the channel set and inverse
 * transform obtained there. run() prepares the destination, picks block sizes and a row kernel,
 * then calls tile() per tile. A tile is left as prepared, set to uniform values, or interpolated
 * from a source block loaded into buffers that the tiles share, through fastPath() when opaque and
 * at least 2 x 2, otherwise through generalPath().
 */
#include "algorithms/resampling/BilinearPlaneTransform.h"

#include "algorithms/resampling/detail/BilinearRows.h"
#include "algorithms/resampling/detail/BlockReduce.h"
#include "algorithms/resampling/detail/PlaneChannels.h"
#include "algorithms/resampling/detail/RowSpans.h"
#include "algorithms/resampling/detail/TransformBounds.h"
#include "foundation/CpuFeatures.h"
#include "simd/SimdLevel.h"
#include "storage/ChannelId.h"
#include "storage/PlaneTransfer.h"
#include "storage/TileWalk.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace Orvex {
namespace DataStorage {

namespace {

using namespace Detail;

// The constexpr test keeps the 8-bit kernels out of the other instantiations, where their
// signature would not convert. Projective transforms stay with the portable form since fastPath()
// hands them over one pixel at a time.
template <typename T>
BilinearRowKernel<T> pickRowKernel(int n, bool projective)
{
    if constexpr (std::is_same<T, uint8_t>::value) {
        // AVX2 needs the run-time check because its instructions fault on a processor without
        // them.
        if (!projective && (n == 3 || n == 4) && simdLevel() >= 1)
            return cpuHasAVX2() ? bilinearRowAVX2 : bilinearRowSSE2;
    }
    return bilinearRowScalar<T>;
}

// Serves a single call and holds both planes by reference, so they must outlive it.
template <typename T>
class BilinearPlaneJob
{
public:
    BilinearPlaneJob(const PixelPlane& source, PixelPlane& destination, const tAffineTransform<double>& toSource,
                     ProgressData* progress)
        : src_(source), dst_(destination), progress_(progress)
    {
        geometry_.toSource = toSource;
    }

    bool accept()
    {
        // The transform is examined only once the channels are accepted. Nothing has been written
        // to the destination at this point.
        return ch_.accept("transformPlaneBilinear", src_, dst_, ChannelMasks::Color) &&
               acceptTransform("transformPlaneBilinear", geometry_.toSource, toDestination_);
    }
    // False when cancelled.
    bool run(const IRect& D, const T* fill);

private:
    bool tile(int n, const IRect& A);
    void fastPath(const IRect& A, const BilinearBlock<T>& b);
    void generalPath(const IRect& A, const BilinearBlock<T>& b, bool opaque);

    const PixelPlane& src_;
    PixelPlane& dst_;
    ProgressData* progress_;
    BilinearGeometry geometry_;
    tAffineTransform<double> toDestination_;
    IRect source_;
    PlaneChannels<T> ch_;
    BilinearRowKernel<T> row_ = nullptr;
    bool padRows_ = false;  // row_ takes padded three-channel pixels
    bool padded_ = false;   // the current tile's colour is padded

    // Scratch reused from tile to tile; colour_ and alpha_ only grow, so they may be larger than
    // the current block and hold old samples past it.
    std::vector<T> colour_, alpha_;
    std::vector<BlockSum<T>> sums_;
    std::vector<float> weightedSums_, weights_;
    std::vector<ColumnSpan> spans_;
};

template <typename T>
bool BilinearPlaneJob<T>::run(const IRect& D, const T* fill)
{
    ProgressData::SubStageGuard stage(progress_);
    if (progress_)
        progress_->SetStepCount(int(std::min<long long>((long long)D.width() * D.height(), INT_MAX)));
    // The product is formed in 64 bits and capped: 50000 x 50000 gives 2500000000, more than an
    // int can hold.
    source_ = src_.rect();
    // Right and bottom serve as width and height, which takes the source rectangle to start at 0,
    // 0.
    geometry_.srcWidth = source_.right;
    geometry_.srcHeight = source_.bottom;
    ch_.prepare(src_, dst_, D, fill);
    // Commits on every way out after prepare(): source missed, finished or cancelled.
    struct Commit
    {
        PlaneChannels<T>& ch;
        ~Commit() { ch.commit(); }
    } commit{ch_};

    // Tested after prepare(), so a rectangle that misses the source still receives its fill or
    // zero transparency.
    if (mappedRectBounds(D, source_, geometry_.toSource, toDestination_).intersected(source_).isEmpty())
        return true;
    geometry_.blocks = analyseBlocks(geometry_.toSource, toDestination_);
    row_ = pickRowKernel<T>(ch_.n, geometry_.blocks.projective);
    // Of the kernels, the vector ones are those that can take padded pixels; four-channel pixels
    // fill four bytes already.
    padRows_ = ch_.n == 3 && row_ != BilinearRowKernel<T>(bilinearRowScalar<T>);
    const int tilesAcross = dst_.sizeInTiles().width;
    return Detail::forTileParts(D, [&](int tx, int ty, const IRect& A) { return tile(ty * tilesAcross + tx, A); });
}

template <typename T>
bool BilinearPlaneJob<T>::tile(int n, const IRect& A)
{
    // A lies within one 64 x 64 tile, so the area is at most 4096. The shortcuts below step by it
    // too, keeping the progress count complete.
    const int area = A.width() * A.height();
    const IRect S = mappedRectBounds(A, source_, geometry_.toSource, toDestination_);
    if (S.intersected(source_).isEmpty()) {
        if (progress_)
            progress_->Step(area);
        return true;
    }
    // The uniformity tests have to cover every source pixel that may contribute, hence the margin
    // of one and the widening to whole blocks.
    const IRect E = widenToBlocks(S, 1, geometry_.blocks);
    bool opaque = false;
    // An area reaching over the source's border has partial coverage there, so neither opacity nor
    // a uniform result can be concluded for it.
    if (insideRect(E, source_.right, source_.bottom)) {
        if (!ch_.weighted) {
            opaque = true;
            if (ch_.da)
                ch_.setTransparency(n, A, maxSample<T>());
        } else {
            T a;
            if (ch_.sa->isUniform(E, &a)) {
                if (a == T(0)) {
                    if (progress_)
                        progress_->Step(area);
                    return true;
                }
                // Only the full value makes the tile opaque. A partial one, such as 128 in 8 bits,
                // goes on to generalPath(), which computes transparency per pixel.
                opaque = a == maxSample<T>();
                if (ch_.da)
                    ch_.setTransparency(n, A, a);
            }
        }
        T values[PlaneChannels<T>::kMax];
        if (opaque && ch_.uniformColours(src_, E, values)) {
            ch_.setColours(n, A, values);
            if (progress_)
                progress_->Step(area);
            return true;
        }
    }

    const IRect B = E.intersected(source_);
    BilinearBlock<T> b;
    b.n = ch_.n;
    b.left = B.left;
    b.top = B.top;
    b.bw = B.width();
    b.bh = B.height();
    // Stays at the unreduced width even when bw shrinks below, so reduced rows keep the original
    // spacing in the buffer.
    b.stride = size_t(b.bw);
    const bool weighted = ch_.weighted && !opaque;
    const size_t pixels = size_t(b.bw) * size_t(b.bh);
    const BlockAnalysis& blocks = geometry_.blocks;
    const bool fast = opaque && A.width() >= 2 && A.height() >= 2;
    // The SSE2 rows take three-channel pixels padded to four bytes: cheaper to interleave and to
    // regroup than packed ones.
    padded_ = fast && padRows_ && !blocks.reduce();
    // Counts samples per pixel, which equals bytes since padding occurs with 8-bit data only. A 66
    // x 66 block of three channels needs 13072 samples with the slack, or 17428 when padded.
    const int bytes = padded_ ? 4 : b.n;
    // Four bytes of slack: the SSE2 row reads whole words of three-byte pixels.
    colour_.resize(std::max(colour_.size(), pixels * size_t(bytes) + 4));
    // Opaque areas are reduced channel by channel before they are interleaved where that is cheaper.
    const bool reduced = blocks.reduce() && !weighted && b.n > 0 &&
                         ch_.readReducedColours(src_, B, blocks.bx, blocks.by, colour_.data(), sums_);
    // A rotated tile's rows are read only where its taps reach.
    const bool spanned = fast && !blocks.reduce() && !blocks.projective;
    if (spanned)
        bilinearRowSpans(A, geometry_.toSource, B, spans_);
    // A plane without colour channels skips this but still has its transparency processed.
    if (b.n > 0 && !reduced)
        ch_.readColours(src_, B, colour_.data(), padded_, spanned ? spans_.data() : nullptr);
    if (weighted) {
        alpha_.resize(std::max(alpha_.size(), pixels));
        getData(*ch_.sa, B, alpha_.data(), unsigned(b.bw) * unsigned(sizeof(T)));
    }
    if (blocks.reduce()) {
        if (weighted) {
            reduceBlocksInterleavedAlphaWeighted<T>(blocks.bx, blocks.by, b.bw, b.bh, colour_.data(), weightedSums_,
                                                    alpha_.data(), weights_, b.n);
            // Has to follow the colour reduction, which needs the full-resolution alpha as
            // weights; this call replaces it with block averages.
            reduceBlocksInterleaved<T>(blocks.bx, blocks.by, b.bw, b.bh, alpha_.data(), sums_, 1);
        } else if (b.n > 0 && !reduced) {
            reduceBlocksInterleaved<T>(blocks.bx, blocks.by, b.bw, b.bh, colour_.data(), sums_, b.n);
        }
        // Rounded up so that a partial last block counts: 65 pixels in blocks of 4 make 17 cells.
        // The reductions above need the original size, so it changes only here.
        b.bw = (b.bw + blocks.bx - 1) / blocks.bx;
        b.bh = (b.bh + blocks.by - 1) / blocks.by;
    }
    // Taken after the buffers have been resized, since growing may move them.
    b.colour = colour_.data();
    b.alpha = weighted ? alpha_.data() : nullptr;

    // Tiles settled by a shortcut return before this. An opaque tile had any transparency set as a
    // whole, so the alpha cursor is needed only for the others.
    ch_.switchTo(n, !opaque);
    if (fast)
        fastPath(A, b);
    else
        generalPath(A, b, opaque);

    if (progress_) {
        // Tested after the tile is written, so a cancel leaves no half-interpolated tile.
        if (progress_->IsCanceled())
            return false;
        progress_->Step(area);
    }
    return true;
}

template <typename T>
void BilinearPlaneJob<T>::fastPath(const IRect& A, const BilinearBlock<T>& b)
{
    BilinearRow<T> row;
    row.colour = b.colour;
    row.stride = b.stride;
    row.n = b.n;
    row.pixel = padded_ ? 4 : 0;
    row.w = b.bw;
    row.h = b.bh;
    row.left = b.left;
    row.top = b.top;
    row.gx = geometry_.blocks.bx;
    row.gy = geometry_.blocks.by;
    row.count = A.width();
    const tAffineTransform<double>& t = geometry_.toSource;
    if (geometry_.blocks.projective) {
        // Every pixel mapped on its own: rows of one pixel.
        row.count = 1;
        for (int y = A.top; y < A.bottom; ++y) {
            for (int x = A.left; x < A.right; ++x) {
                // Pixel centres are mapped: pixel (10, 20) is sampled at (10.5, 20.5). The step
                // between neighbours varies under a projective transform, so it cannot be
                // accumulated.
                const DPoint p = t.map(DPoint(x + 0.5, y + 0.5));
                row.x = p.x;
                row.y = p.y;
                for (int k = 0; k < b.n; ++k)
                    row.out[k] = reinterpret_cast<T*>(ch_.cursors[k].data()) + tileIndex(x, y);
                row_(row);
            }
        }
        return;
    }
    runSteppedRows(row, A, t, ch_.cursors, row_);
}

template <typename T>
void BilinearPlaneJob<T>::generalPath(const IRect& A, const BilinearBlock<T>& b, bool opaque)
{
    float acc[PlaneChannels<T>::kMax];
    // With a transparency channel, colour is stored unblended beside its alpha; otherwise it is
    // blended over the fill.
    const bool toAlpha = ch_.da && !opaque;
    T* out[PlaneChannels<T>::kMax];
    for (int k = 0; k < b.n; ++k)
        out[k] = reinterpret_cast<T*>(ch_.cursors[k].data());
    T* alphaOut = toAlpha ? reinterpret_cast<T*>(ch_.alphaCursor.data()) : nullptr;
    for (int y = A.top; y < A.bottom; ++y) {
        for (int x = A.left; x < A.right; ++x) {
            float a;
            // A pixel without a result keeps what prepare() left there.
            if (!bilinearGeneral(geometry_, b, x, y, acc, a))
                continue;
            const int e = tileIndex(x, y);
            if (toAlpha) {
                alphaOut[e] = toSample<T>(a * Sample<T>::max, false);
                for (int k = 0; k < b.n; ++k)
                    out[k][e] = toSample<T>(acc[k], false);
            } else {
                for (int k = 0; k < b.n; ++k)
                    out[k][e] = toSample<T>(blendOverFill(float(ch_.fill[k]), acc[k], a), false);
            }
        }
    }
}

} // namespace

template <typename T>
bool transformPlaneBilinear(const PixelPlane& source, PixelPlane& destination, const IRect& dstRect,
                            const tAffineTransform<double>& dstToSrc, ProgressData* progress, const T* fill)
{
    const IRect D = dstRect.intersected(destination.rect());
    // Nothing to write counts as success, before the channels or the transform are examined.
    if (dstRect.isEmpty() || D.isEmpty())
        return true;
    BilinearPlaneJob<T> job(source, destination, dstToSrc, progress);
    if (!job.accept())
        return false;
    return job.run(D, fill);
}

// The template body is visible only here, so each supported sample type has to be instantiated
// explicitly.
template bool transformPlaneBilinear<uint8_t>(const PixelPlane&, PixelPlane&, const IRect&,
                                              const tAffineTransform<double>&, ProgressData*, const uint8_t*);
template bool transformPlaneBilinear<uint16_t>(const PixelPlane&, PixelPlane&, const IRect&,
                                               const tAffineTransform<double>&, ProgressData*, const uint16_t*);
template bool transformPlaneBilinear<float>(const PixelPlane&, PixelPlane&, const IRect&,
                                            const tAffineTransform<double>&, ProgressData*, const float*);

} // namespace DataStorage
} // namespace Orvex
