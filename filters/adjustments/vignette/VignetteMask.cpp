#include "filters/adjustments/vignette/VignetteMask.h"

#include "algorithms/copy/FlipCopy.h"
#include "foundation/ProgressData.h"
#include "storage/DataChannel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace Orvex::Document {

using DataStorage::DataChannel;
using DataStorage::ProgressData;
using DataStorage::TileSide;

namespace {

constexpr int kMirrorMinimum = 129;

bool cancelled(const ProgressData* progress)
{
    return progress && progress->IsCanceled();
}

// 1 while every power the mask takes (distances, radii, the sums of the curve tests) stays
// finite in float; otherwise the length that brings the largest of them just inside the range.
// A wide image at a squarer shape (p up to 10) passes FLT_MAX beyond about 7000 pixels, and
// inf / inf would cut the transition off to 255 there. Scaling no further than needed keeps
// the short radii and the rows near the centre above the float's smallest numbers.
float powerScale(const sVignetteGeometry& g, int width, int height)
{
    const float dx = std::max(g.cx, float(width) - g.cx) + 1.0f;
    const float dy = std::max(g.cy, float(height) - g.cy) + 1.0f;
    // the sums weigh one axis by k = (rx / ry)^p: A + k C and A / k + C
    const float longest = std::max({dx, dy, dy * (g.rx / g.ry), dx * (g.ry / g.rx), g.rxo, g.ryo});
    constexpr float kHeadroom = 8.0f;
    if (std::isfinite(kHeadroom * std::pow(longest, g.p)))
        return 1.0f;
    return longest / std::pow(std::numeric_limits<float>::max() / kHeadroom, 1.0f / g.p);
}

// One mask computation: the geometry, its powers and the per-column and per-row tables of the
// rectangle being computed.
class VignetteMask
{
public:
    VignetteMask(DataChannel& mask, const sVignetteGeometry& g, ProgressData* progress)
        : mask_(mask), writer_(&mask, -1, 0), g_(g), progress_(progress)
    {
        scale_ = powerScale(g, mask.width(), mask.height());
        rxi_ = g.rxi / scale_;
        ryi_ = g.ryi / scale_;
        rxo_ = g.rxo / scale_;
        ryo_ = g.ryo / scale_;
        Pxi_ = std::pow(rxi_, g.p);
        Pyi_ = std::pow(ryi_, g.p);
        Pxo_ = std::pow(rxo_, g.p);
        Pyo_ = std::pow(ryo_, g.p);
        k_ = std::pow(g.rx / g.ry, g.p);
        // A strip thousands of times longer than high, at a square shape, takes k past the float
        // range (or under it): the weighted terms then come from tables of their own.
        weighted_ = !std::isnormal(k_);
        icx_ = int(std::floor(g.cx));
        icy_ = int(std::floor(g.cy));
    }

    // False when cancelled.
    bool compute(const IRect& r);

private:
    float column(int x) const { return columns_[std::size_t(x - rect_.left)]; }
    float row(int y) const { return rows_[std::size_t(y - rect_.top)]; }
    // A / k and k C
    float columnByK(int x) const { return weighted_ ? columnsByK_[std::size_t(x - rect_.left)] : column(x) / k_; }
    float rowTimesK(int y) const { return weighted_ ? rowsTimesK_[std::size_t(y - rect_.top)] : k_ * row(y); }
    void fillTables(const IRect& r);
    bool insideInner(float X, float Y) const { return X / Pxi_ + Y / Pyi_ <= 1.0f; }
    bool insideOuter(float X, float Y) const { return X / Pxo_ + Y / Pyo_ <= 1.0f; }
    uint8_t value(int x, int y) const;
    void computeTile(int n, const IRect& part);

    DataChannel& mask_;
    DataStorage::TileReadWrite writer_;
    sVignetteGeometry g_;
    ProgressData* progress_;
    // Distances and radii are divided by scale_ before their powers are taken (1 unless they
    // would overflow); the ratios and t do not change.
    float scale_;
    float rxi_, ryi_, rxo_, ryo_;
    float Pxi_, Pyi_, Pxo_, Pyo_, k_;
    bool weighted_ = false;
    int icx_, icy_;
    IRect rect_;
    std::vector<float> columns_, rows_, columnsByK_, rowsTimesK_;
};

uint8_t VignetteMask::value(int x, int y) const
{
    const float A = column(x), C = row(y);
    if (C / Pyo_ + A / Pxo_ >= 1.0f)
        return 255;
    if (insideInner(A, C))
        return 0;
    const float dx = float(x - icx_), dy = float(y - icy_);
    float e, lo, hi;
    if (std::fabs(dx) * g_.ry >= std::fabs(dy) * g_.rx) {
        e = std::pow(A + rowTimesK(y), 1.0f / g_.p);
        lo = rxi_;
        hi = rxo_;
    } else {
        e = std::pow(columnByK(x) + C, 1.0f / g_.p);
        lo = ryi_;
        hi = ryo_;
    }
    float t = (e - lo) / (hi - lo);
    t = t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f; // also maps a NaN to 0
    return uint8_t(std::lround((3.0f * t * t - 2.0f * t * t * t) * 255.0f));
}

void VignetteMask::computeTile(int n, const IRect& part)
{
    writer_.switchTo(n);
    uint8_t* data = writer_.data();
    if (!data)
        return;
    for (int y = part.top; y < part.bottom; ++y) {
        uint8_t* line = data + std::size_t(y & (TileSide - 1)) * TileSide;
        for (int x = part.left; x < part.right; ++x)
            line[x & (TileSide - 1)] = value(x, y);
    }
}

void VignetteMask::fillTables(const IRect& r)
{
    rect_ = r;
    const std::size_t w = std::size_t(r.right - r.left), h = std::size_t(r.bottom - r.top);
    columns_.resize(w);
    rows_.resize(h);
    for (int x = r.left; x < r.right; ++x)
        columns_[std::size_t(x - r.left)] = std::pow(std::fabs(float(x) + 0.5f - g_.cx) / scale_, g_.p);
    for (int y = r.top; y < r.bottom; ++y)
        rows_[std::size_t(y - r.top)] = std::pow(std::fabs(float(y) + 0.5f - g_.cy) / scale_, g_.p);
    if (!weighted_)
        return;
    // (d ry / rx)^p and (d rx / ry)^p: the ratio joins the distance before the power
    columnsByK_.resize(w);
    rowsTimesK_.resize(h);
    const float toY = g_.ry / g_.rx, toX = g_.rx / g_.ry;
    for (int x = r.left; x < r.right; ++x)
        columnsByK_[std::size_t(x - r.left)] = std::pow(std::fabs(float(x) + 0.5f - g_.cx) / scale_ * toY, g_.p);
    for (int y = r.top; y < r.bottom; ++y)
        rowsTimesK_[std::size_t(y - r.top)] = std::pow(std::fabs(float(y) + 0.5f - g_.cy) / scale_ * toX, g_.p);
}

bool VignetteMask::compute(const IRect& r)
{
    fillTables(r);

    const int tx0 = r.left / TileSide, tx1 = (r.right - 1) / TileSide;
    const int ty0 = r.top / TileSide, ty1 = (r.bottom - 1) / TileSide;
    if (progress_)
        progress_->SetStepCount((tx1 - tx0 + 1) * (ty1 - ty0 + 1));
    const uint8_t zero = 0;
    for (int ty = ty0; ty <= ty1; ++ty) {
        for (int tx = tx0; tx <= tx1; ++tx) {
            const int n = mask_.tileNumber(tx, ty);
            const IRect part = mask_.tileRect(n).intersected(r);
            const float X0 = column(part.left), X1 = column(part.right - 1);
            const float Y0 = row(part.top), Y1 = row(part.bottom - 1);
            if (insideInner(X0, Y0) && insideInner(X1, Y0) && insideInner(X0, Y1) && insideInner(X1, Y1)) {
                // a convex centre holding all four corners holds the whole part; only this
                // rectangle's part: the tile may hold another rectangle of the region
                writer_.commit();
                mask_.fillRect(part, &zero);
            } else if (insideOuter(X0, Y0) || insideOuter(X1, Y0) || insideOuter(X0, Y1) || insideOuter(X1, Y1)) {
                computeTile(n, part);
            } else {
                const bool oneColumnSide = (part.left - icx_ <= 0) == (part.right - icx_ <= 0);
                const bool oneRowSide = (part.top - icy_ <= 0) == (part.bottom - icy_ <= 0);
                // in one quadrant the outer curve would reach the corner nearest the centre first
                if (!(oneColumnSide && oneRowSide))
                    computeTile(n, part);
            }
            if (progress_)
                progress_->step();
            if (cancelled(progress_)) {
                writer_.commit();
                return false;
            }
        }
    }
    writer_.commit();
    return true;
}

} // namespace

sVignetteGeometry vignetteGeometry(const VignetteParams& params, int width, int height)
{
    sVignetteGeometry g;
    g.rx = float(width) * 0.5f;
    g.ry = float(height) * 0.5f;
    g.cx = float(width) * 0.5f + (float(params.shiftX) / 100.0f) * g.rx;
    g.cy = float(height) * 0.5f - (float(params.shiftY) / 100.0f) * g.ry;
    g.p = 2.0f;
    const float r = float(params.roundness) / 100.0f;
    if (r < 0) {
        g.p = 2.0f - 8.0f * r;
    } else if (r > 0) {
        const float d = (g.rx - g.ry) * 0.5f * r;
        g.rx -= d;
        g.ry += d;
    }
    const float s = float(params.midpoint) / 100.0f;
    if (s != 0.5f) {
        const float scale = 1.0f + (0.5f - s) * 0.5f;
        g.rx *= scale;
        g.ry *= scale;
    }
    const float f = float(params.feather) / 100.0f;
    g.rxi = std::min(g.rx - 1.0f, (1.0f - f) * g.rx);
    g.ryi = std::min(g.ry - 1.0f, (1.0f - f) * g.ry);
    g.rxo = std::max(g.rx + 1.0f, (1.0f + f) * g.rx);
    g.ryo = std::max(g.ry + 1.0f, (1.0f + f) * g.ry);
    return g;
}

bool buildVignetteMask(DataChannel& mask, const VignetteParams& params, const RectRegion& region,
                       ProgressData* progress)
{
    const int W = mask.width(), H = mask.height();
    if (W < 1 || H < 1)
        return true;
    const uint8_t full = 255;
    mask.fillRect(mask.rect(), &full);
    VignetteMask computation(mask, vignetteGeometry(params, W, H), progress);

    const IRect whole(0, 0, W, H);
    const IRect bounds = region.boundingRect();
    const bool mirrored = bounds.left == 0 && bounds.top == 0 && bounds.right == W && bounds.bottom == H &&
                          W >= kMirrorMinimum && H >= kMirrorMinimum && params.shiftX == 0 && params.shiftY == 0;
    if (mirrored) {
        if (progress)
            progress->NextStage(0.8);
        if (!computation.compute(IRect(0, 0, (W + 1) / 2, (H + 1) / 2)))
            return false;
        if (progress) {
            progress->NextStage(0.2);
            progress->SetStepCount(2);
        }
        // flipCopy reads another channel: a copy sharing the mask's tiles
        const DataChannel left(mask);
        DataStorage::flipCopy(mask, left, IRect(0, 0, W / 2, (H + 1) / 2), IPoint((W + 1) / 2, 0),
                              DataStorage::FlipHorizontal);
        if (progress)
            progress->step();
        const DataChannel top(mask);
        DataStorage::flipCopy(mask, top, IRect(0, 0, W, H / 2), IPoint(0, (H + 1) / 2), DataStorage::FlipVertical);
        if (progress)
            progress->step();
        return true;
    }

    double total = 0;
    for (const IRect& r : region) {
        const IRect part = r.intersected(whole);
        if (!part.isEmpty())
            total += double(part.width()) * double(part.height());
    }
    for (const IRect& r : region) {
        if (cancelled(progress))
            return false;
        const IRect part = r.intersected(whole);
        if (part.isEmpty())
            continue;
        if (progress && total > 0)
            progress->NextStage(double(part.width()) * double(part.height()) / total);
        if (!computation.compute(part))
            return false;
    }
    return true;
}

} // namespace Orvex::Document
