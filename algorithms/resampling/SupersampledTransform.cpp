#include "algorithms/resampling/SupersampledTransform.h"

#include "algorithms/resampling/detail/BlockReduce.h"
#include "algorithms/resampling/detail/TransformBounds.h"
#include "storage/ChannelId.h"
#include "storage/ChannelType.h"
#include "storage/PlaneTransfer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <vector>

namespace Orvex {
namespace DataStorage {

namespace {

constexpr double kEps = tAffineTransform<double>::kTolerance;
constexpr int kMaxChannels = PixelFormat::MaxEntries;

template <typename T>
struct SampleTraits;
template <>
struct SampleTraits<uint8_t>
{
    static constexpr ChannelType type = ChannelU8;
    static constexpr float max = 255.f;
};
template <>
struct SampleTraits<uint16_t>
{
    static constexpr ChannelType type = ChannelU16;
    static constexpr float max = 65535.f;
};
template <>
struct SampleTraits<float>
{
    static constexpr ChannelType type = ChannelF32;
    static constexpr float max = 1.f;
};

template <typename T>
constexpr T maxSample()
{
    return std::is_floating_point<T>::value ? T(1) : std::numeric_limits<T>::max();
}

// Integers round half away from zero and clamp; floats clamp to 0..1 without rounding.
template <typename T>
inline T toSample(float v)
{
    if constexpr (std::is_floating_point<T>::value) {
        return v < 0.f ? 0.f : (v > 1.f ? 1.f : v);
    } else {
        // Every negative v ends at 0, so adding 0.5, clamping and truncating is the same rounding
        // (and sends NaN to 0) without branches.
        float r = v + 0.5f;
        r = r > 0.f ? r : 0.f;
        r = r < SampleTraits<T>::max ? r : SampleTraits<T>::max;
        return T(int(r));
    }
}

// Cubic convolution, a = -0.75.
inline float keysNear(float d) { return (1.25f * d - 2.25f) * d * d + 1.f; }      // 0 <= d <= 1
inline float keysFar(float d) { return ((-0.75f * d + 3.75f) * d - 6.f) * d + 3.f; } // 1 <= d <= 2

// Weights of the taps -1 .. 2 for a fraction t in [0, 1). Both pieces give exactly 0 at d = 1 and
// the outer one at d = 2, so the piece of each tap is fixed and no branch is needed.
inline void keysWeights(float t, float w[4])
{
    w[0] = keysFar(1.f + t);
    w[1] = keysNear(t);
    w[2] = keysNear(1.f - t);
    w[3] = keysFar(2.f - t);
}

// The 16-tap sum of one channel; the rows are summed apart so that the additions do not form
// one long dependency chain.
inline float taps16(const float* p, size_t step, size_t rowStep, const float w[16])
{
    float rows[4];
    for (int r = 0; r < 4; ++r, p += rowStep)
        rows[r] = w[r * 4] * p[0] + w[r * 4 + 1] * p[step] + w[r * 4 + 2] * p[2 * step] + w[r * 4 + 3] * p[3 * step];
    return (rows[0] + rows[1]) + (rows[2] + rows[3]);
}

bool finiteTransform(const tAffineTransform<double>& t)
{
    for (double e : t.m)
        if (!std::isfinite(e))
            return false;
    return true;
}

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
        int w = 0;       // row length in pixels
        int W = 0;       // reduced size
        int H = 0;
        bool weighted = false;
        const float* colour = nullptr; // the (reduced) samples as floats
        const float* weight = nullptr; // transparency / max, when weighted
    };

    bool tile(int n, const IRect& P);
    void setTransparency(int n, const IRect& P, T value);
    void fastPath(const IRect& P, const Buffer& b);
    void generalPixel(int x, int y, const Buffer& b, bool opaque);
    void finish();
    void toFloat(Buffer& b);

    void toBuffer(const DPoint& s, const Buffer& b, float& tx, float& ty, int& ix, int& iy) const;

    const PixelPlane& src_;
    PixelPlane& dst_;
    tAffineTransform<double> t_;
    tAffineTransform<double> inv_;
    ProgressData* progress_;

    IRect rect_;
    IRect srcRect_;
    PixelFormat format_;
    int n_ = 0;
    ChannelId ids_[kMaxChannels] = {};
    DataChannel* dc_[kMaxChannels] = {};
    TileReadWrite cursors_[kMaxChannels];
    DataChannel* da_ = nullptr;
    TileReadWrite alphaCursor_;
    const DataChannel* sa_ = nullptr;
    bool weighted_ = false;
    T fill_[kMaxChannels] = {};

    int bx_ = 1, by_ = 1;
    bool super_ = false;
    bool projective_ = false;
    double px_ = 1, py_ = 1;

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
    if (&src_ == &dst_ || !finiteTransform(t_))
        return false;
    inv_ = tAffineTransform<double>::inverted(t_);
    // A singular matrix gives an infinite or undefined inverse.
    if (!finiteTransform(inv_))
        return false;
    const ChannelType type = SampleTraits<T>::type;
    format_ = src_.pixelFormat(ChannelMasks::AllIds & ~channelBit(ChannelIds::Alpha));
    n_ = format_.count();
    for (int k = 0; k < n_; ++k) {
        ids_[k] = format_.id(k);
        if (format_.type(k) != type || dst_.channelType(ids_[k]) != type)
            return false;
    }
    if (src_.hasChannel(ChannelIds::Alpha) && src_.channelType(ChannelIds::Alpha) != type)
        return false;
    if (dst_.hasChannel(ChannelIds::Alpha) && dst_.channelType(ChannelIds::Alpha) != type)
        return false;
    return true;
}

template <typename T>
bool SupersampledJob<T>::run(const T* fill)
{
    if (progress_) {
        progress_->BeginSubStage();
        const long long area = (long long)rect_.width() * rect_.height();
        progress_->SetStepCount(int(std::min<long long>(area, INT_MAX)));
    }
    srcRect_ = src_.rect();

    sa_ = src_.hasChannel(ChannelIds::Alpha) ? src_.channel(ChannelIds::Alpha) : nullptr;
    if (sa_) {
        T v = 0;
        weighted_ = !(sa_->isUniformAll(&v) && v == maxSample<T>());
    }

    // Private channels first, so that the preparation lands on this plane's own objects.
    for (int k = 0; k < n_; ++k) {
        dc_[k] = dst_.channelRW(ids_[k]);
        cursors_[k] = TileReadWrite(dc_[k], -1);
    }
    da_ = dst_.hasChannel(ChannelIds::Alpha) ? dst_.channelRW(ChannelIds::Alpha) : nullptr;
    alphaCursor_ = TileReadWrite(da_, -1);
    if (da_) {
        da_->fillRect(rect_, nullptr);
        std::fill(fill_, fill_ + kMaxChannels, T(0));
    } else {
        for (int k = 0; k < n_; ++k) {
            fill_[k] = fill ? fill[k] : maxSample<T>();
            dc_[k]->fillRect(rect_, &fill_[k]);
        }
    }

    if (mappedRectBounds(rect_, srcRect_, t_, inv_).intersected(srcRect_).isEmpty()) {
        finish();
        return true;
    }

    // Block sizes from the destination length of one source pixel; a perspective map never
    // averages blocks, since its scale changes across the plane.
    projective_ = !(std::fabs(t_.m[2]) <= kEps && std::fabs(t_.m[5]) <= kEps);
    if (!projective_) {
        double sx = 0, sy = 0;
        inv_.scaleFactors(sx, sy);
        px_ = std::fabs(sx) <= kEps ? 1.0 : 1.0 / sx;
        py_ = std::fabs(sy) <= kEps ? 1.0 : 1.0 / sy;
    }
    bx_ = std::max(1, int(std::fabs(px_)));
    by_ = std::max(1, int(std::fabs(py_)));
    super_ = bx_ >= 2 || by_ >= 2;

    const int tilesAcross = dst_.sizeInTiles().width;
    for (int ty = rect_.top >> TileShift; ty <= (rect_.bottom - 1) >> TileShift; ++ty) {
        for (int tx = rect_.left >> TileShift; tx <= (rect_.right - 1) >> TileShift; ++tx) {
            const IRect tileRect(tx * TileSide, ty * TileSide, tx * TileSide + TileSide, ty * TileSide + TileSide);
            if (!tile(ty * tilesAcross + tx, tileRect.intersected(rect_))) {
                finish();
                return false;
            }
        }
    }
    finish();
    return true;
}

template <typename T>
void SupersampledJob<T>::finish()
{
    for (int k = 0; k < n_; ++k)
        cursors_[k].commit();
    alphaCursor_.commit();
    if (progress_)
        progress_->EndSubStage();
}

template <typename T>
void SupersampledJob<T>::setTransparency(int n, const IRect& P, T value)
{
    if (P == da_->validTileRect(n))
        da_->fillTile(n, &value);
    else
        da_->fillRect(P, &value);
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
    S = IRect(S.left - 2 * bx_, S.top - 2 * by_, S.right + 2 * bx_, S.bottom + 2 * by_);
    if (super_) {
        if (bx_ >= 2 && S.left % bx_ > 0)
            S.left -= S.left % bx_;
        if (bx_ >= 2 && S.right % bx_ > 0)
            S.right += bx_ - S.right % bx_;
        if (by_ >= 2 && S.top % by_ > 0)
            S.top -= S.top % by_;
        if (by_ >= 2 && S.bottom % by_ > 0)
            S.bottom += by_ - S.bottom % by_;
    }
    const bool inside = S.left >= 0 && S.top >= 0 && S.right <= srcRect_.right && S.bottom <= srcRect_.bottom;

    bool opaque = false;
    if (inside) {
        if (weighted_) {
            T v = 0;
            if (sa_->isUniform(S, &v)) {
                if (v == T(0)) {
                    if (progress_)
                        progress_->Step(area);
                    return true;
                }
                if (da_)
                    setTransparency(n, P, v);
                opaque = v == maxSample<T>();
            }
        } else {
            opaque = true;
            if (da_)
                setTransparency(n, P, maxSample<T>());
        }
        if (opaque) {
            T values[kMaxChannels];
            bool uniform = true;
            for (int k = 0; k < n_ && uniform; ++k)
                uniform = src_.channel(ids_[k])->isUniform(S, &values[k]);
            if (uniform) {
                for (int k = 0; k < n_; ++k) {
                    if (P == dc_[k]->validTileRect(n))
                        dc_[k]->fillTile(n, &values[k]);
                    else
                        dc_[k]->fillRect(P, &values[k]);
                }
                if (progress_)
                    progress_->Step(area);
                return true;
            }
        }
    }

    Buffer b;
    b.area = S.intersected(srcRect_);
    b.w = b.area.width();
    const int h = b.area.height();
    b.weighted = weighted_ && !opaque;
    colour_.resize(std::max(colour_.size(), size_t(b.w) * size_t(h) * size_t(n_)));
    if (n_ > 0)
        tGetData(src_, b.area, colour_.data(), b.w * n_ * int(sizeof(T)), format_);
    if (b.weighted) {
        alpha_.resize(std::max(alpha_.size(), size_t(b.w) * size_t(h)));
        getData(*sa_, b.area, alpha_.data(), unsigned(b.w) * unsigned(sizeof(T)));
    }
    if (super_) {
        if (b.weighted) {
            reduceBlocksInterleavedAlphaWeighted<T>(bx_, by_, b.w, h, colour_.data(), sums_, alpha_.data(), weights_,
                                                    n_);
            reduceBlocksInterleaved<T>(bx_, by_, b.w, h, alpha_.data(), scratch_, 1);
        } else {
            reduceBlocksInterleaved<T>(bx_, by_, b.w, h, colour_.data(), scratch_, n_);
        }
        b.W = (b.w + bx_ - 1) / bx_;
        b.H = (h + by_ - 1) / by_;
    } else {
        b.W = b.w;
        b.H = h;
    }

    toFloat(b);
    for (int k = 0; k < n_; ++k)
        cursors_[k].switchTo(n);
    if (da_ && !opaque)
        alphaCursor_.switchTo(n);

    if (opaque && P.width() >= 3 && P.height() >= 3) {
        fastPath(P, b);
    } else {
        for (int y = P.top; y < P.bottom; ++y)
            for (int x = P.left; x < P.right; ++x)
                generalPixel(x, y, b, opaque);
    }

    if (progress_) {
        if (progress_->IsCanceled())
            return false;
        progress_->Step(area);
    }
    return true;
}

// Each sample is converted once per tile rather than once per tap (16 times or more).
template <typename T>
void SupersampledJob<T>::toFloat(Buffer& b)
{
    const size_t count = size_t(b.w) * size_t(b.H) * size_t(n_);
    if constexpr (std::is_floating_point<T>::value) {
        b.colour = colour_.data();
    } else {
        if (colourF_.size() < count)
            colourF_.resize(count);
        for (size_t i = 0; i < count; ++i)
            colourF_[i] = float(colour_[i]);
        b.colour = colourF_.data();
    }
    if (b.weighted) {
        const size_t pixels = size_t(b.w) * size_t(b.H);
        if (weightF_.size() < pixels)
            weightF_.resize(pixels);
        for (size_t i = 0; i < pixels; ++i)
            weightF_[i] = float(alpha_[i]) / SampleTraits<T>::max;
        b.weight = weightF_.data();
    }
}

// Buffer position of source point s. The block grid starts at the area's corner, and reduced
// pixel i covers source columns [i * bx, (i + 1) * bx), so its centre is at i + 0.5 in block units.
template <typename T>
inline void SupersampledJob<T>::toBuffer(const DPoint& s, const Buffer& b, float& tx, float& ty, int& ix, int& iy) const
{
    float fx, fy;
    if (super_) {
        fx = float((s.x - b.area.left) / bx_ - 0.5);
        fy = float((s.y - b.area.top) / by_ - 0.5);
    } else {
        fx = float(s.x - 0.5 - b.area.left);
        fy = float(s.y - 0.5 - b.area.top);
    }
    const float flx = std::floor(fx), fly = std::floor(fy);
    tx = fx - flx;
    ty = fy - fly;
    ix = int(flx);
    iy = int(fly);
}

template <typename T>
void SupersampledJob<T>::fastPath(const IRect& P, const Buffer& b)
{
    const size_t n = size_t(n_);
    const size_t rowStep = size_t(b.w) * n;
    const float* buf = b.colour;
    uint8_t* out[kMaxChannels];
    for (int k = 0; k < n_; ++k)
        out[k] = cursors_[k].data();

    DPoint a, colStep, rowStepPos;
    if (!projective_) {
        a = t_.map(DPoint(P.left + 0.5, P.top + 0.5));
        const DPoint bq = t_.map(DPoint(P.right - 0.5, P.top + 0.5));
        const DPoint c = t_.map(DPoint(P.left + 0.5, P.bottom - 0.5));
        colStep = DPoint((bq.x - a.x) / (P.width() - 1), (bq.y - a.y) / (P.width() - 1));
        rowStepPos = DPoint((c.x - a.x) / (P.height() - 1), (c.y - a.y) / (P.height() - 1));
    }
    DPoint rowStart = a;
    for (int y = P.top; y < P.bottom; ++y) {
        DPoint pos = rowStart;
        for (int x = P.left; x < P.right; ++x) {
            const DPoint s = projective_ ? t_.map(DPoint(x + 0.5, y + 0.5)) : pos;
            if (!projective_) {
                pos.x += colStep.x;
                pos.y += colStep.y;
            }
            float tx, ty;
            int ix, iy;
            toBuffer(s, b, tx, ty, ix, iy);
            // The margin keeps every tap inside; a position that still strays (a folded
            // perspective) takes the clamping path instead of reading outside the buffer.
            if (!(ix >= 1 && ix + 2 < b.W && iy >= 1 && iy + 2 < b.H)) {
                generalPixel(x, y, b, true);
                continue;
            }
            float wx[4], wy[4];
            keysWeights(tx, wx);
            keysWeights(ty, wy);
            float w[16];
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    w[r * 4 + c] = wy[r] * wx[c];
            const float* p = buf + size_t(iy - 1) * rowStep + size_t(ix - 1) * n;
            const size_t e = size_t((y & TileMask) * TileSide + (x & TileMask));
            for (size_t k = 0; k < n; ++k)
                reinterpret_cast<T*>(out[k])[e] = toSample<T>(taps16(p + k, n, rowStep, w));
        }
        if (!projective_) {
            rowStart.x += rowStepPos.x;
            rowStart.y += rowStepPos.y;
        }
    }
}

template <typename T>
void SupersampledJob<T>::generalPixel(int x, int y, const Buffer& b, bool opaque)
{
    const DPoint s = t_.map(DPoint(x + 0.5, y + 0.5));
    const double srcW = srcRect_.right, srcH = srcRect_.bottom;
    if (!(s.x >= -bx_ && s.x <= srcW + bx_ && s.y >= -by_ && s.y <= srcH + by_))
        return;
    float tx, ty;
    int ix, iy;
    toBuffer(s, b, tx, ty, ix, iy);
    if (ix < -1 || ix > b.W || iy < -1 || iy > b.H)
        return;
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
            auto inside = [](double p, double e, double limit) {
                const float lo = float(p - e / 2), hi = float(p + e / 2);
                float o = 0.f;
                if (lo < 0.f)
                    o = float(-lo / e);
                if (hi > float(limit))
                    o = float((hi - limit) / e);
                return std::min(1.f, std::max(0.f, 1.f - o));
            };
            coverage = inside(s.x, ex, srcW) * inside(s.y, ey, srcH);
            if (coverage == 0.f)
                return;
        }
    } else {
        float w[16];
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                w[r * 4 + c] = wy[r] * wx[c];
        const float* base = b.colour + (size_t(iy - 1) * rowLen + size_t(ix - 1)) * n;
        for (size_t k = 0; k < n; ++k)
            acc[k] = taps16(base + k, n, rowLen * n, w);
        total = 1.f;
    }
    if (!(total >= 1e-5f))
        return;
    const float a = coverage * std::min(1.f, total);
    const size_t e = size_t((y & TileMask) * TileSide + (x & TileMask));
    if (da_ && !opaque) {
        reinterpret_cast<T*>(alphaCursor_.data())[e] = toSample<T>(a * SampleTraits<T>::max);
        for (size_t k = 0; k < n; ++k)
            reinterpret_cast<T*>(cursors_[k].data())[e] = toSample<T>(acc[k] / total);
    } else {
        for (size_t k = 0; k < n; ++k)
            reinterpret_cast<T*>(cursors_[k].data())[e] =
                toSample<T>((1.f - a) * float(fill_[k]) + a * (acc[k] / total));
    }
}

} // namespace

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

template bool transformPlaneSupersampled<uint8_t>(const PixelPlane&, PixelPlane&, const IRect&,
                                                  const tAffineTransform<double>&, ProgressData*, const uint8_t*);
template bool transformPlaneSupersampled<uint16_t>(const PixelPlane&, PixelPlane&, const IRect&,
                                                   const tAffineTransform<double>&, ProgressData*, const uint16_t*);
template bool transformPlaneSupersampled<float>(const PixelPlane&, PixelPlane&, const IRect&,
                                                const tAffineTransform<double>&, ProgressData*, const float*);

} // namespace DataStorage
} // namespace Orvex
