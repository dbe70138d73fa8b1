/*
 * Resamples all colour channels of a plane, and its transparency where there is one, through an
 * affine or perspective map with bicubic weights and block averaging for shrinking maps. The
 * untyped entry picks the sample type, the typed one clips the rectangle, and a SupersampledJob
 * first accepts and then runs. Each tile tries the cheap outcomes first (no source, fully
 * transparent, one uniform colour) and otherwise loads a float buffer, which goes to fastPath if
 * the area is opaque or to generalPixel if it is not. The buffers belong to the job and are
 * reused, so a tile's pointers into them hold only until the next tile is loaded.
 */
#include "algorithms/resampling/SupersampledTransform.h"

#include "algorithms/resampling/detail/BicubicRows.h"
#include "algorithms/resampling/detail/BlockReduce.h"
#include "algorithms/resampling/detail/PlaneChannels.h"
#include "algorithms/resampling/detail/ResampleSupport.h"
#include "algorithms/resampling/detail/TransformBounds.h"
#include "simd/SimdLevel.h"
#include "storage/ChannelId.h"
#include "storage/ChannelType.h"
#include "storage/PlaneTransfer.h"
#include "storage/TileWalk.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <vector>

namespace Orvex {
namespace DataStorage {

namespace {

using namespace Detail;

// Sizes the per-pixel arrays on the stack, so a plane's channel count must not exceed it.
constexpr int kMaxChannels = PixelFormat::MaxEntries;

// The SSE2 kernel serves uint8_t with up to four channels and needs a CPU level of at least 1;
// other cases get the scalar kernel. Perspective maps do not use a row kernel, since fastPath maps
// their pixels one by one.
template <typename T>
BicubicRowKernel<T> pickRowKernel(int n, bool projective)
{
    if constexpr (std::is_same<T, uint8_t>::value) {
        if (!projective && n <= 4 && simdLevel() >= 1)
            return bicubicRowSSE2;
    }
    return bicubicRowScalar<T>;
}

// State of one call for sample type T. accept has to succeed before run, because it sets the
// rectangle, the inverse map and the channel count that run and tile rely on. Both planes are held
// by reference.
template <typename T>
class SupersampledJob
{
public:
    SupersampledJob(const PixelPlane& source, PixelPlane& destination, const tAffineTransform<double>& toSource,
                    ProgressData* progress)
        : src_(source), dst_(destination), t_(toSource), progress_(progress)
    {
    }

    // The checks that must pass before anything is written.
    bool accept(const IRect& rect);
    bool run(const T* fill);

private:
    struct Buffer
    {
        IRect area;      // clipped source area
        // Stays the unreduced width even after reduction, since the rows are reduced in place; W
        // is the number of valid pixels in a row.
        int w = 0;       // row length in pixels
        int W = 0;       // reduced size
        int H = 0;
        bool weighted = false;
        const float* colour = nullptr; // the (reduced) samples as floats
        // Stays null for unweighted tiles, so it may be read only when weighted is set.
        const float* weight = nullptr; // transparency / max, when weighted
    };

    bool tile(int n, const IRect& P);
    void fastPath(const IRect& P, const Buffer& b);
    void generalPixel(int x, int y, const Buffer& b, bool opaque);
    void toFloat(Buffer& b);

    void toBuffer(const DPoint& s, const Buffer& b, float& tx, float& ty, int& ix, int& iy) const;

    const PixelPlane& src_;
    PixelPlane& dst_;
    tAffineTransform<double> t_;
    // Filled by accept.
    tAffineTransform<double> inv_;
    ProgressData* progress_;

    IRect rect_;
    IRect srcRect_;
    PlaneChannels<T> ch_;
    int n_ = 0;
    BlockAnalysis blocks_;
    int bx_ = 1, by_ = 1;
    // True when the blocks are larger than one sample and the buffer is reduced before use.
    bool super_ = false;
    bool projective_ = false;
    // Source footprint of a destination pixel, used for the coverage at the source's border;
    // perspective maps measure it at each pixel instead.
    double px_ = 1, py_ = 1;
    BicubicRowKernel<T> row_ = nullptr;

    // Interleaved source samples, n_ per pixel, reduced in place and then converted into colourF_.
    std::vector<T> colour_;
    std::vector<float> colourF_, weightF_;
    std::vector<T> alpha_;
    std::vector<BlockSum<T>> scratch_;
    std::vector<float> sums_, weights_;
};

template <typename T>
bool SupersampledJob<T>::accept(const IRect& rect)
{
    rect_ = rect;
    static constexpr const char* who = "transformPlaneSupersampled";
    if (!ch_.accept(who, src_, dst_, ChannelMasks::AllIds) || !acceptTransform(who, t_, inv_))
        return false;
    n_ = ch_.n;
    return true;
}

template <typename T>
bool SupersampledJob<T>::run(const T* fill)
{
    ProgressStage stage(progress_, Detail::area(rect_));
    srcRect_ = src_.rect();
    ch_.prepare(src_, dst_, rect_, fill);
    // Commits the channel cursors on each way out of run: no overlap, cancelled or finished.
    struct Commit
    {
        PlaneChannels<T>& ch;
        ~Commit() { ch.commit(); }
    } commit{ch_};

    // Comes after prepare, so a rectangle that misses the source still gets whatever prepare does
    // with the fill.
    if (mappedRectBounds(rect_, srcRect_, t_, inv_).intersected(srcRect_).isEmpty())
        return true;

    blocks_ = analyseBlocks(t_, inv_);
    projective_ = blocks_.projective;
    px_ = blocks_.px;
    py_ = blocks_.py;
    bx_ = blocks_.bx;
    by_ = blocks_.by;
    super_ = blocks_.reduce();
    row_ = pickRowKernel<T>(n_, projective_);

    const int tilesAcross = dst_.sizeInTiles().width;
    // Tiles are numbered row by row: with 5 tiles across, tx = 2 and ty = 3 give tile 17. The
    // cursors take the same number.
    return forTileParts(rect_, [&](int tx, int ty, const IRect& P) { return tile(ty * tilesAcross + tx, P); });
}

// False when cancelled.
template <typename T>
bool SupersampledJob<T>::tile(int n, const IRect& P)
{
    const int area = P.width() * P.height();
    IRect S = mappedRectBounds(P, srcRect_, t_, inv_);
    if (S.intersected(srcRect_).isEmpty()) {
        if (progress_)
            progress_->Step(area);
        return true;
    }
    // Two blocks of margin keep the 4 x 4 taps of every pixel inside the area.
    S = widenToBlocks(S, 2, blocks_);
    const bool inside = insideRect(S, srcRect_.right, srcRect_.bottom);

    // Set only when the whole widened area lies inside the source, so an opaque tile needs neither
    // alpha weights nor, with an affine map, border handling.
    bool opaque = false;
    if (inside) {
        if (ch_.weighted) {
            T v = 0;
            if (ch_.sa->isUniform(S, &v)) {
                // Fully transparent source leaves the destination as prepare left it.
                if (v == T(0)) {
                    if (progress_)
                        progress_->Step(area);
                    return true;
                }
                // A uniform but partial transparency does not make the tile opaque; generalPixel
                // then writes the transparency again, pixel by pixel.
                if (ch_.da)
                    ch_.setTransparency(n, P, v);
                opaque = v == maxSample<T>();
            }
        } else {
            // Without source transparency an area inside the source counts as fully opaque, and a
            // destination that has transparency gets the maximum.
            opaque = true;
            if (ch_.da)
                ch_.setTransparency(n, P, maxSample<T>());
        }
        T values[kMaxChannels];
        // Opaque and uniform in each channel: interpolation would give the same colour back, so
        // the part is filled without reading samples.
        if (opaque && ch_.uniformColours(src_, S, values)) {
            ch_.setColours(n, P, values);
            if (progress_)
                progress_->Step(area);
            return true;
        }
    }

    Buffer b;
    b.area = S.intersected(srcRect_);
    b.w = b.area.width();
    const int h = b.area.height();
    b.weighted = ch_.weighted && !opaque;
    // Four elements of slack for the interleaving of three-channel rows.
    colour_.resize(std::max(colour_.size(), size_t(b.w) * size_t(h) * size_t(n_) + 4));
    // Opaque areas are reduced channel by channel before they are interleaved where that is cheaper.
    const bool reduced = super_ && !b.weighted && n_ > 0 &&
                         ch_.readReducedColours(src_, b.area, bx_, by_, colour_.data(), scratch_);
    // The fallback when the combined read and reduction was not tried or was declined; reducing
    // the colours then happens below.
    if (n_ > 0 && !reduced)
        ch_.readColours(src_, b.area, colour_.data());
    if (b.weighted) {
        alpha_.resize(std::max(alpha_.size(), size_t(b.w) * size_t(h)));
        getData(*ch_.sa, b.area, alpha_.data(), unsigned(b.w) * unsigned(sizeof(T)));
    }
    if (super_) {
        if (b.weighted) {
            // The colours must be reduced before the alpha: both reductions work in place, and the
            // colours need the full-size alpha as weights. Weighting keeps hidden colours of
            // transparent samples out of the block averages.
            reduceBlocksInterleavedAlphaWeighted<T>(bx_, by_, b.w, h, colour_.data(), sums_, alpha_.data(), weights_,
                                                    n_);
            reduceBlocksInterleaved<T>(bx_, by_, b.w, h, alpha_.data(), scratch_, 1);
        } else if (n_ > 0 && !reduced) {
            reduceBlocksInterleaved<T>(bx_, by_, b.w, h, colour_.data(), scratch_, n_);
        }
        // Rounds up, so a partial last block counts as well: 10 columns in blocks of 4 give 3.
        b.W = (b.w + bx_ - 1) / bx_;
        b.H = (h + by_ - 1) / by_;
    } else {
        b.W = b.w;
        b.H = h;
    }

    toFloat(b);
    // An opaque part already has its transparency, so the flag is set just for parts where
    // generalPixel writes it through alphaCursor.
    ch_.switchTo(n, !opaque);

    // Parts narrower or lower than three pixels go through generalPixel even when opaque.
    if (opaque && P.width() >= 3 && P.height() >= 3) {
        fastPath(P, b);
    } else {
        for (int y = P.top; y < P.bottom; ++y)
            for (int x = P.left; x < P.right; ++x)
                generalPixel(x, y, b, opaque);
    }

    // Tested once the tile is written, so a cancelled run keeps this tile's pixels but does not
    // count them as progress.
    if (progress_) {
        if (progress_->IsCanceled())
            return false;
        progress_->Step(area);
    }
    return true;
}

// Each sample is converted once per tile rather than once per tap (16 times or more). Four floats
// of slack let the SSE2 rows read whole registers at the last pixel.
template <typename T>
void SupersampledJob<T>::toFloat(Buffer& b)
{
    const size_t count = size_t(b.w) * size_t(b.H) * size_t(n_);
    if (colourF_.size() < count + 4)
        colourF_.resize(count + 4);
    // Float samples are copied as they are; integer samples keep their own scale, so a uint8_t 200
    // becomes 200.0.
    if constexpr (std::is_floating_point<T>::value)
        std::copy(colour_.begin(), colour_.begin() + std::ptrdiff_t(count), colourF_.begin());
    else
        for (size_t i = 0; i < count; ++i)
            colourF_[i] = float(colour_[i]);
    b.colour = colourF_.data();
    if (b.weighted) {
        const size_t pixels = size_t(b.w) * size_t(b.H);
        if (weightF_.size() < pixels)
            weightF_.resize(pixels);
        // Scales the transparency to 0 .. 1 for use as a weight: 51 of 255 becomes 0.2.
        for (size_t i = 0; i < pixels; ++i)
            weightF_[i] = float(alpha_[i]) / Sample<T>::max;
        b.weight = weightF_.data();
    }
}

// Buffer position of source point s: the block grid starts at the area's corner, and reduced
// pixel i, the average of source columns [i * bx, (i + 1) * bx), is read as the sample at the
// centre of the first of them (bufferCoordinate).
template <typename T>
inline void SupersampledJob<T>::toBuffer(const DPoint& s, const Buffer& b, float& tx, float& ty, int& ix, int& iy) const
{
    floorCell(bufferCoordinate(s.x, b.area.left, bx_), bufferCoordinate(s.y, b.area.top, by_), ix, iy, tx, ty);
}

// Renders an opaque part. Affine maps go to runSteppedRows with the row kernel chosen in run and
// rely on the two-block margin to keep the taps inside the buffer; perspective maps check each
// position themselves.
template <typename T>
void SupersampledJob<T>::fastPath(const IRect& P, const Buffer& b)
{
    if (projective_) {
        // Every pixel mapped on its own; a position that strays (a folded perspective) takes the
        // clamping path instead of reading outside the buffer.
        const size_t n = size_t(n_);
        const size_t rowStep = size_t(b.w) * n;
        for (int y = P.top; y < P.bottom; ++y) {
            for (int x = P.left; x < P.right; ++x) {
                const DPoint s = t_.map(DPoint(x + 0.5, y + 0.5));
                float tx, ty;
                int ix, iy;
                toBuffer(s, b, tx, ty, ix, iy);
                // The taps span ix - 1 .. ix + 2 and the same in y, so both ends have to fall
                // inside the reduced size.
                if (!(ix >= 1 && ix + 2 < b.W && iy >= 1 && iy + 2 < b.H)) {
                    generalPixel(x, y, b, true);
                    continue;
                }
                float wx[4], wy[4], w[16];
                keysWeights(tx, wx);
                keysWeights(ty, wy);
                outerWeights(wx, wy, w);
                // Points at the upper left tap. Pixels are interleaved, so neighbouring taps of a
                // channel are n floats apart and rows are rowStep apart.
                const float* p = b.colour + size_t(iy - 1) * rowStep + size_t(ix - 1) * n;
                const int e = tileIndex(x, y);
                for (size_t k = 0; k < n; ++k)
                    reinterpret_cast<T*>(ch_.cursors[k].data())[e] = toSample<T>(taps16(p + k, n, rowStep, w), true);
            }
        }
        return;
    }
    BicubicRow<T> row;
    row.colour = b.colour;
    row.stride = size_t(b.w);
    row.n = n_;
    row.w = b.W;
    row.h = b.H;
    row.left = b.area.left;
    row.top = b.area.top;
    row.gx = bx_;
    row.gy = by_;
    runSteppedRows(row, P, t_, ch_.cursors, row_);
}

// Computes one pixel for the cases fastPath does not cover: source borders, varying transparency
// and small parts. It gathers weighted colour sums and the total weight, then either stores colour
// and transparency apart or blends the colour over the fill. A pixel it returns from early keeps
// its earlier content.
template <typename T>
void SupersampledJob<T>::generalPixel(int x, int y, const Buffer& b, bool opaque)
{
    const DPoint s = t_.map(DPoint(x + 0.5, y + 0.5));
    const double srcW = srcRect_.right, srcH = srcRect_.bottom;
    // Negated so that a NaN position is refused as well, before it is turned into integer cell
    // indices.
    if (!(s.x >= -bx_ && s.x <= srcW + bx_ && s.y >= -by_ && s.y <= srcH + by_))
        return;
    float tx, ty;
    int ix, iy;
    toBuffer(s, b, tx, ty, ix, iy);
    if (ix < -1 || ix > b.W || iy < -1 || iy > b.H)
        return;
    // True if at least one of the taps would fall outside the buffer; only then are rows and
    // columns clamped.
    const bool edge = ix < 1 || ix >= b.W - 2 || iy < 1 || iy >= b.H - 2;

    float wx[4], wy[4];
    keysWeights(tx, wx);
    keysWeights(ty, wy);
    const size_t n = size_t(n_);
    const size_t rowLen = size_t(b.w);
    float acc[kMaxChannels] = {};
    float total = 0.f;
    float coverage = 1.f;
    if (edge || b.weighted) {
        for (int r = 0; r < 4; ++r) {
            int row = iy - 1 + r;
            if (edge)
                row = std::min(std::max(row, 0), b.H - 1);
            for (int c = 0; c < 4; ++c) {
                int col = ix - 1 + c;
                if (edge)
                    col = std::min(std::max(col, 0), b.W - 1);
                const size_t at = size_t(row) * rowLen + size_t(col);
                float w = wy[r] * wx[c];
                // Transparent taps add neither colour nor weight. Two taps of weight 0.5 with
                // alpha 1 and 0 and colours 200 and 40 give acc = 100 and total = 0.5, so the
                // colour stays 200 at half opacity.
                if (b.weighted)
                    w *= b.weight[at];
                total += w;
                const float* p = b.colour + at * n;
                for (size_t k = 0; k < n; ++k)
                    acc[k] += w * p[k];
            }
        }
        if (edge) {
            double ex = px_, ey = py_;
            if (projective_) {
                const DPoint right = t_.map(DPoint(x + 1.5, y + 0.5));
                const DPoint down = t_.map(DPoint(x + 0.5, y + 1.5));
                ex = std::min(1.0, std::hypot(right.x - s.x, right.y - s.y));
                ey = std::min(1.0, std::hypot(down.x - s.x, down.y - s.y));
            }
            // The share of the pixel's footprint inside the source, as a product of both axes;
            // with none of it inside, the pixel is left alone.
            coverage = insideFraction(s.x, ex, srcW) * insideFraction(s.y, ey, srcH);
            if (coverage == 0.f)
                return;
        }
    } else {
        float w[16];
        outerWeights(wx, wy, w);
        const float* base = b.colour + (size_t(iy - 1) * rowLen + size_t(ix - 1)) * n;
        for (size_t k = 0; k < n; ++k)
            acc[k] = taps16(base + k, n, rowLen * n, w);
        // Unweighted taps inside the buffer count as full opacity, and the division by total below
        // then changes nothing.
        total = 1.f;
    }
    // total is a divisor below. The kernel has negative weights, so with uneven alpha the sum can
    // be tiny or negative; NaN fails this test too.
    if (!(total >= 1e-5f))
        return;
    // Alpha-weighted sums can overshoot 1, so the total is capped before the coverage is applied.
    const float a = coverage * std::min(1.f, total);
    const int e = tileIndex(x, y);
    // With a transparency channel the colour is stored undimmed and the opacity goes into that
    // channel. Without one, or for an opaque area, the opacity mixes the colour into the fill: a =
    // 0.25 with fill 100 and colour 200 gives 125.
    if (ch_.da && !opaque) {
        reinterpret_cast<T*>(ch_.alphaCursor.data())[e] = toSample<T>(a * Sample<T>::max, true);
        for (size_t k = 0; k < n; ++k)
            reinterpret_cast<T*>(ch_.cursors[k].data())[e] = toSample<T>(acc[k] / total, true);
    } else {
        for (size_t k = 0; k < n; ++k)
            reinterpret_cast<T*>(ch_.cursors[k].data())[e] =
                toSample<T>((1.f - a) * float(ch_.fill[k]) + a * (acc[k] / total), true);
    }
}

} // namespace

// Clips the rectangle to the destination and runs one job. An empty rectangle gives true without
// the planes being checked; otherwise false means a refused argument or a cancel, and after a
// cancel the finished tiles stay.
template <typename T>
bool transformPlaneSupersampled(const PixelPlane& source, PixelPlane& destination, const IRect& rect,
                                const tAffineTransform<double>& toSource, ProgressData* progress, const T* fill)
{
    const IRect r = rect.intersected(destination.rect());
    if (r.isEmpty())
        return true;
    SupersampledJob<T> job(source, destination, toSource, progress);
    if (!job.accept(r))
        return false;
    return job.run(fill);
}

// Picks the sample type from the source plane. fill is untyped and is read as samples of that same
// type, so the caller must pass values that match it; other types, doubles included, give false.
bool transformPlaneSupersampled(const PixelPlane& source, PixelPlane& destination, const IRect& rect,
                                const tAffineTransform<double>& toSource, ProgressData* progress, const void* fill)
{
    switch (source.commonType()) {
    case ChannelU8:
        return transformPlaneSupersampled<uint8_t>(source, destination, rect, toSource, progress,
                                                   static_cast<const uint8_t*>(fill));
    case ChannelU16:
        return transformPlaneSupersampled<uint16_t>(source, destination, rect, toSource, progress,
                                                    static_cast<const uint16_t*>(fill));
    case ChannelF32:
        return transformPlaneSupersampled<float>(source, destination, rect, toSource, progress,
                                                 static_cast<const float*>(fill));
    default:
        return false;
    }
}

// The template body lives here, so other sources can link only against the types instantiated
// below.
template bool transformPlaneSupersampled<uint8_t>(const PixelPlane&, PixelPlane&, const IRect&,
                                                  const tAffineTransform<double>&, ProgressData*, const uint8_t*);
template bool transformPlaneSupersampled<uint16_t>(const PixelPlane&, PixelPlane&, const IRect&,
                                                   const tAffineTransform<double>&, ProgressData*, const uint16_t*);
template bool transformPlaneSupersampled<float>(const PixelPlane&, PixelPlane&, const IRect&,
                                                const tAffineTransform<double>&, ProgressData*, const float*);

} // namespace DataStorage
} // namespace Orvex
