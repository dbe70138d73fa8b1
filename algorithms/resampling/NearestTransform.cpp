/*
 * Resamples a plane or a single channel by walking the destination tile by tile and fetching, for
 * each pixel centre, the nearest source sample. Both public entries clip the rectangle, validate
 * their arguments before the first write, prepare the destination with a background and then visit
 * its tile parts. For each part the mapped source bounds decide the path: a missed source leaves
 * the background, a uniform area may become a uniform fill, and the rest is copied through a block
 * buffer. The plane form goes through a job object whose accept() must succeed before run(),
 * because both work on the same channel set and inverse transform.
 */
#include "algorithms/resampling/NearestTransform.h"

#include "algorithms/resampling/detail/PlaneChannels.h"
#include "algorithms/resampling/detail/ResampleSupport.h"
#include "algorithms/resampling/detail/TransformBounds.h"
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

// Ties go away from zero: 2.5 gives 3 and -2.5 gives -3. A NaN stays NaN, which inBlock() later
// rejects.
inline double roundHalfAway(double v)
{
    return v >= 0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5);
}

// Calls f(x, y, i, j) for every pixel of P, rows top to bottom, with the source column and row
// (as doubles, possibly far outside) of its nearest sample. An affine map is stepped by addition
// from three mapped pixel centres.
template <class F>
void forNearestSamples(const IRect& P, const tAffineTransform<double>& t, bool projective, F&& f)
{
    // A perspective map has no constant step between neighbouring pixels, so each centre is mapped
    // on its own.
    if (projective) {
        for (int y = P.top; y < P.bottom; ++y)
            for (int x = P.left; x < P.right; ++x) {
                const DPoint s = t.map(DPoint(x + 0.5, y + 0.5));
                f(x, y, roundHalfAway(s.x - 0.5), roundHalfAway(s.y - 0.5));
            }
        return;
    }
    // Taking off 0.5 puts source sample centres on whole numbers, so that rounding a position
    // yields a sample index directly.
    auto shifted = [&t](double x, double y) {
        const DPoint p = t.map(DPoint(x, y));
        return DPoint(p.x - 0.5, p.y - 0.5);
    };
    const int w = P.width(), h = P.height();
    const DPoint p00 = shifted(P.left + 0.5, P.top + 0.5);
    const DPoint p10 = shifted(P.right - 0.5, P.top + 0.5);
    const DPoint p01 = shifted(P.left + 0.5, P.bottom - 0.5);
    // The step spans the first to the last pixel centre, which is w - 1 steps; a width of one
    // would divide by zero and needs no step. With a map that doubles coordinates and columns 0 ..
    // 2, the positions run from 0.5 to 4.5 in steps of 2, and 0.5, 2.5, 4.5 round to columns 1, 3,
    // 5.
    const DPoint col = w > 1 ? DPoint((p10.x - p00.x) / (w - 1), (p10.y - p00.y) / (w - 1)) : DPoint();
    const DPoint row = h > 1 ? DPoint((p01.x - p00.x) / (h - 1), (p01.y - p00.y) / (h - 1)) : DPoint();
    DPoint start = p00;
    for (int y = P.top; y < P.bottom; ++y) {
        // Each row restarts from its own start point, so rounding errors gathered along one row do
        // not carry into the next.
        DPoint pos = start;
        for (int x = P.left; x < P.right; ++x) {
            f(x, y, roundHalfAway(pos.x), roundHalfAway(pos.y));
            pos.x += col.x;
            pos.y += col.y;
        }
        start.x += row.x;
        start.y += row.y;
    }
}

// Element offset of source sample (i, j) in a block with rows of the block's width, or -1 when
// the sample lies outside the block.
inline long long inBlock(const IRect& block, double i, double j)
{
    // The comparison is made in doubles, ahead of the integer casts, because a position may be too
    // large for an integer. Written as a negated "inside" test, it turns NaN away too.
    if (!(i >= block.left && i < block.right && j >= block.top && j < block.bottom))
        return -1;
    // For a block with left 10, top 5 and width 4, sample (12, 6) lies at 1 * 4 + 2 = 6.
    return (long long)(j - block.top) * block.width() + (long long)(i - block.left);
}

// (s * a + f * (max - a)) / max: integer division for integer samples, unclamped for floats.
template <typename T>
inline T blendNearest(T s, T a, T f)
{
    if constexpr (std::is_floating_point<T>::value) {
        return s * a + f * (1.f - a);
    } else {
        // The division truncates: with 8-bit s = 200, a = 128, f = 255 the sum is 25600 + 32385 =
        // 57985, and 57985 / 255 gives 227. Full a returns s exactly, and a = 0 returns f.
        const uint64_t m = std::numeric_limits<T>::max();
        return T((uint64_t(s) * a + uint64_t(f) * (m - a)) / m);
    }
}

// The middle value that an opaque perspective tile writes before it copies.
template <typename T>
constexpr T middleSample()
{
    return std::is_floating_point<T>::value ? T(0.5) : T(std::numeric_limits<T>::max() / 2);
}

// State of one plane transform. Source and destination are held by reference and must outlive the
// job; colour_ and alpha_ are scratch buffers reused from tile to tile.
template <typename T>
class NearestPlaneJob
{
public:
    NearestPlaneJob(const PixelPlane& source, PixelPlane& destination, const tAffineTransform<double>& t,
                    ProgressData* progress)
        : src_(source), dst_(destination), t_(t), progress_(progress)
    {
    }
    // Must return true before run(): it fills the channel ids and count in ch_, and inverse_,
    // which the bounds computations read. It writes no samples, so a refusal leaves the
    // destination as it was.
    bool accept()
    {
        return ch_.accept("transformPlaneNearest", src_, dst_, ChannelMasks::Color) &&
               acceptTransform("transformPlaneNearest", t_, inverse_);
    }
    bool run(const IRect& R, const T* fill);

private:
    bool tile(int n, const IRect& P);

    const PixelPlane& src_;
    PixelPlane& dst_;
    tAffineTransform<double> t_, inverse_;
    ProgressData* progress_;
    IRect source_;
    bool projective_ = false;
    PlaneChannels<T> ch_;
    std::vector<T> colour_, alpha_;
};

template <typename T>
bool NearestPlaneJob<T>::run(const IRect& R, const T* fill)
{
    ProgressStage stage(progress_, area(R));
    source_ = src_.rect();
    // Comes before the test for a missed source, so the rectangle receives its background even
    // when no sample is reached.
    ch_.prepare(src_, dst_, R, fill);
    // Commits the tile cursors on every way out of run(), including the early return and a cancel,
    // so the tiles finished so far are kept.
    struct Commit
    {
        PlaneChannels<T>& ch;
        ~Commit() { ch.commit(); }
    } commit{ch_};
    // tile() reads projective_, so it has to be set before the walk starts.
    projective_ = !linearPart(t_);
    if (mappedRectBounds(R, source_, t_, inverse_).intersected(source_).isEmpty())
        return true;
    const int tilesAcross = dst_.sizeInTiles().width;
    return forTileParts(R, [&](int tx, int ty, const IRect& P) { return tile(ty * tilesAcross + tx, P); });
}

// False when cancelled.
template <typename T>
bool NearestPlaneJob<T>::tile(int n, const IRect& P)
{
    const int pixels = int(area(P));
    // Ends a part that needs no resampling: its pixels still count as progress, but no cancel is
    // tested here.
    auto skip = [&] {
        if (progress_)
            progress_->Step(pixels);
        return true;
    };
    const IRect mapped = mappedRectBounds(P, source_, t_, inverse_);
    if (mapped.intersected(source_).isEmpty())
        return skip();
    // One pixel of margin on each side, so that a position rounding just past the mapped bounds
    // still finds its sample in the block.
    const IRect E(mapped.left - 1, mapped.top - 1, mapped.right + 1, mapped.bottom + 1);
    bool opaque = false;
    // Shortcuts for the whole part hold only if the entire neighbourhood lies in the source;
    // otherwise some pixels may miss it and must keep the background.
    if (insideRect(E, source_.right, source_.bottom)) {
        if (ch_.weighted) {
            T v;
            // Uniform transparency has three outcomes: zero leaves the part as prepared, the
            // maximum makes it opaque, and a value between is set for the whole part while the
            // per-pixel path below still runs.
            if (ch_.sa->isUniform(E, &v)) {
                if (v == T(0))
                    return skip();
                opaque = v == maxSample<T>();
                if (ch_.da)
                    ch_.setTransparency(n, P, v);
            }
        } else {
            opaque = true;
            if (ch_.da)
                ch_.setTransparency(n, P, maxSample<T>());
        }
        T values[PlaneChannels<T>::kMax];
        // Requires opaque, since with partial transparency the colours may have to be blended with
        // the fill first.
        if (opaque && ch_.uniformColours(src_, E, values)) {
            ch_.setColours(n, P, values);
            return skip();
        }
    }

    const IRect block = E.intersected(source_);
    const size_t cells = size_t(block.width()) * size_t(block.height());
    const int count = ch_.n;
    // The buffers only grow, so a small block after a large one causes no reallocation; the data
    // sits packed at the front, in rows of the block's width.
    colour_.resize(std::max(colour_.size(), cells * size_t(count)));
    if (count > 0)
        tGetData(src_, block, colour_.data(), block.width() * count * int(sizeof(T)), ch_.format);
    const bool withAlpha = ch_.weighted && !opaque;
    if (withAlpha) {
        alpha_.resize(std::max(alpha_.size(), cells));
        getData(*ch_.sa, block, alpha_.data(), unsigned(block.width()) * unsigned(sizeof(T)));
    }
    // An opaque part had its transparency set as a whole above, so the transparency cursor is
    // needed only when pixels differ or may miss the source.
    const bool toAlpha = ch_.da && !opaque;
    ch_.switchTo(n, toAlpha);
    T* out[PlaneChannels<T>::kMax];
    for (int k = 0; k < count; ++k)
        out[k] = reinterpret_cast<T*>(ch_.cursors[k].data());
    T* alphaOut = toAlpha ? reinterpret_cast<T*>(ch_.alphaCursor.data()) : nullptr;
    const T* colour = colour_.data();
    // A perspective pixel can end up without a sample even in an opaque part; it then keeps the
    // middle value (127 for 8 bits) instead of the background.
    const bool middleFirst = opaque && projective_;
    forNearestSamples(P, t_, projective_, [&](int x, int y, double i, double j) {
        const int e = tileIndex(x, y);
        if (middleFirst)
            for (int k = 0; k < count; ++k)
                out[k][e] = middleSample<T>();
        const long long at = inBlock(block, i, j);
        if (at < 0)
            return;
        const T* s = colour + size_t(at) * size_t(count);
        const T a = withAlpha ? alpha_[size_t(at)] : maxSample<T>();
        // Full transparency alone is not enough for the plain copy: when the destination carries
        // transparency, that value must be written as well, which the toAlpha branch does.
        if (opaque || (a == maxSample<T>() && !toAlpha)) {
            for (int k = 0; k < count; ++k)
                out[k][e] = s[k];
            return;
        }
        if (a == T(0))
            return;
        // Colours are stored unweighted beside their transparency. Without a transparency channel
        // they are mixed with the same fill that prepare() wrote.
        if (toAlpha) {
            alphaOut[e] = a;
            for (int k = 0; k < count; ++k)
                out[k][e] = s[k];
        } else {
            for (int k = 0; k < count; ++k)
                out[k][e] = blendNearest<T>(s[k], a, ch_.fill[k]);
        }
    });
    // The cancel is tested after the part is written, so a cancelled call leaves whole parts
    // behind.
    if (progress_) {
        if (progress_->IsCanceled())
            return false;
        progress_->Step(pixels);
    }
    return true;
}

// The channel form: one channel, no transparency, the reached samples copied over fill.
template <typename T>
bool nearestChannel(const DataChannel& src, DataChannel& dst, const IRect& srcRect, const IRect& R,
                    const tAffineTransform<double>& t, const tAffineTransform<double>& inverse,
                    ProgressData* progress, T fill)
{
    const IRect source = src.rect();
    const IRect B = mappedRectBounds(R, srcRect, t, inverse);
    // source is the channel's full rectangle, whereas srcRect only goes into the bounds
    // computation. A complete miss is one fill, without progress steps.
    if (B.intersected(source).isEmpty()) {
        dst.fillRect(R, &fill);
        return true;
    }
    T v;
    // If all the samples in reach are equal, a single fill replaces the walk and the progress
    // record gets one step for the whole call.
    if (insideRect(B, source.right, source.bottom) && src.isUniform(B, &v)) {
        if (progress)
            progress->SetStepCount(1);
        dst.fillRect(R, &v);
        if (progress)
            progress->Step(1);
        return true;
    }
    ProgressStage stage(progress, area(R));
    // The fill goes in first; the walk then overwrites just the reached pixels, and inBlock()
    // returning -1 leaves the fill standing.
    dst.fillRect(R, &fill);
    TileReadWrite cursor(&dst, -1);
    const bool projective = !linearPart(t);
    std::vector<T> buffer;
    return forTileParts(R, [&](int tx, int ty, const IRect& P) {
        const int pixels = int(area(P));
        const int n = dst.tileNumber(tx, ty);
        const IRect mapped = mappedRectBounds(P, srcRect, t, inverse);
        const IRect E(mapped.left - 1, mapped.top - 1, mapped.right + 1, mapped.bottom + 1);
        T u;
        bool done = mapped.intersected(source).isEmpty();
        if (!done && insideRect(E, source.right, source.bottom) && src.isUniform(E, &u)) {
            // A part covering the tile's whole valid area can be set as a tile; a partial one must
            // leave the pixels outside P alone.
            if (P == dst.validTileRect(n))
                dst.fillTile(n, &u);
            else
                dst.fillRect(P, &u);
            done = true;
        }
        if (done) {
            if (progress)
                progress->Step(pixels);
            return true;
        }
        const IRect block = E.intersected(source);
        buffer.resize(size_t(block.width()) * size_t(block.height()));
        getData(src, block, buffer.data(), unsigned(block.width()) * unsigned(sizeof(T)));
        cursor.switchTo(n);
        T* out = reinterpret_cast<T*>(cursor.data());
        forNearestSamples(P, t, projective, [&](int x, int y, double i, double j) {
            const long long at = inBlock(block, i, j);
            if (at >= 0)
                out[tileIndex(x, y)] = buffer[size_t(at)];
        });
        return stage.step(pixels);
    });
}

} // namespace

template <typename T>
bool transformPlaneNearest(const PixelPlane& source, PixelPlane& destination, const IRect& dstRect,
                           const tAffineTransform<double>& dstToSrc, ProgressData* progress, const T* fill)
{
    // An empty intersection counts as done and returns before any argument is checked, so even
    // unsuitable planes give true here.
    const IRect R = dstRect.intersected(destination.rect());
    if (dstRect.isEmpty() || R.isEmpty())
        return true;
    NearestPlaneJob<T> job(source, destination, dstToSrc, progress);
    if (!job.accept())
        return false;
    return job.run(R, fill);
}

template <typename T>
bool nearestTransform(const DataChannel& src, DataChannel& dst, const IRect& srcRect, const IRect& dstRect,
                      const tAffineTransform<double>& dstToSrc, ProgressData* progress, T fill)
{
    static constexpr const char* who = "nearestTransform";
    const IRect R = dstRect.intersected(dst.rect());
    if (dstRect.isEmpty() || R.isEmpty())
        return true;
    tAffineTransform<double> inverse;
    // The checks run from left to right and stop at the first refusal, all ahead of the first
    // write; acceptTransform also receives inverse, which the walk needs.
    if (!acceptDistinct(who, &src, &dst) || !acceptType(0, src.type(), Sample<T>::type) ||
        !acceptType(1, dst.type(), Sample<T>::type) || !acceptTransform(who, dstToSrc, inverse))
        return false;
    return nearestChannel<T>(src, dst, srcRect, R, dstToSrc, inverse, progress, fill);
}

#define ORVEX_NEAREST_INSTANCE(T)                                                                                  \
    template bool transformPlaneNearest<T>(const PixelPlane&, PixelPlane&, const IRect&,                           \
                                           const tAffineTransform<double>&, ProgressData*, const T*);              \
    template bool nearestTransform<T>(const DataChannel&, DataChannel&, const IRect&, const IRect&,                \
                                      const tAffineTransform<double>&, ProgressData*, T);
// The template bodies live in this source file, so a further sample type needs a line here before
// other files can link to it.
ORVEX_NEAREST_INSTANCE(uint8_t)
ORVEX_NEAREST_INSTANCE(uint16_t)
ORVEX_NEAREST_INSTANCE(float)
#undef ORVEX_NEAREST_INSTANCE

} // namespace DataStorage
} // namespace Orvex
