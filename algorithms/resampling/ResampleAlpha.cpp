/*
 * Multiplies colour samples by a float alpha into a float channel, and turns such products back
 * into samples of type T by dividing by alpha. Both bodies hand walkTiles a lambda that handles
 * one tile part, while the cursors, the clipped rectangle and the current tile position live in
 * the AlphaTileJob passed in by the caller. Tiles whose alpha is uniformly zero are settled before
 * a cursor moves to them. A cancel just ends the walk; the functions return nothing, so a caller
 * has to ask the progress record whether the result is complete.
 */
#include "algorithms/resampling/detail/ResampleAlpha.h"

#include "algorithms/resampling/Resample.h"
#include "storage/TileWalk.h"

#include <cmath>
#include <cstdint>
#include <type_traits>

namespace Orvex {
namespace DataStorage {

using namespace Detail;

namespace {

template <typename T>
inline float normalised(T c)
{
    if constexpr (std::is_same_v<T, uint8_t>)
        return float(c) / 255.0f;
    else if constexpr (std::is_same_v<T, uint16_t>)
        return float(c) / 65535.0f;
    else
        return float(c);
}

// Inverse of normalised. For the integer types t must already lie in 0 .. 1, because the
// conversion to T does not clamp. For uint8_t, 0.5 becomes 127.5 and rounds to 128.
template <typename T>
inline T fromUnit(float t)
{
    if constexpr (std::is_same_v<T, uint8_t>)
        return T(roundHalfAway(t * 255.f));
    else if constexpr (std::is_same_v<T, uint16_t>)
        return T(roundHalfAway(t * 65535.f));
    else
        return T(t);
}

// Channels of the job's cursors (the readers are const, the writer not).
const DataChannel* channelOf(const TileReader& r) { return r.cursor().channel(); }
DataChannel* channelOf(const TileWriter& w) { return w.cursor().channel(); }

// Calls work(part, n) for every tile part of rect inside all three channels, stepping progress
// before and testing cancel after each tile.
template <typename Work>
void walkTiles(AlphaTileJob& job, const IRect& rect, Work work)
{
    const DataChannel* colour = channelOf(job.colour);
    const DataChannel* alpha = channelOf(job.alpha);
    const DataChannel* out = channelOf(job.output);
    // A cursor without a channel ends the job before job.rect is changed or a progress step is
    // made.
    if (!colour || !alpha || !out)
        return;
    job.rect = rect.intersected(colour->rect()).intersected(alpha->rect()).intersected(out->rect());
    if (rect.isEmpty() || job.rect.isEmpty())
        return;
    const TileSpan rows(job.rect.top, job.rect.bottom), cols(job.rect.left, job.rect.right);
    for (int ty = rows.first; ty < rows.end; ++ty) {
        for (int tx = cols.first; tx < cols.end; ++tx) {
            job.tileX = tx;
            job.tileY = ty;
            if (job.progress)
                job.progress->step();
            const IRect part = tileSquare(tx, ty).intersected(job.rect);
            // The part comes with tile coordinates, from which each channel looks up its own tile
            // number.
            if (!part.isEmpty())
                work(part, tx, ty);
            if (job.progress && job.progress->IsCanceled())
                return;
        }
    }
}

// Runs fn(index, count) over the part: one range when it spans the full tile width.
template <typename Fn>
void forPartRows(const IRect& part, Fn fn)
{
    // A full-width part has its rows next to each other in the tile, so one run covers them all; a
    // narrower part goes row by row, or the run would touch samples beside it.
    if (part.width() == TileSide) {
        fn(tileIndex(part.left, part.top), TileSide * part.height());
        return;
    }
    for (int y = part.top; y < part.bottom; ++y)
        fn(tileIndex(part.left, y), part.width());
}

bool alphaTileIsZero(const DataChannel& alpha, int n)
{
    if (!alpha.isTileUniform(n))
        return false;
    // The value is read into a float, so the alpha channel has to hold float samples.
    float v;
    alpha.tileValue(n, &v);
    return v == 0.0f;
}

}  // namespace

template <typename T>
void premultiplyByAlpha(AlphaTileJob& job, const IRect& rect)
{
    walkTiles(job, rect, [&job](const IRect& part, int tx, int ty) {
        const DataChannel& alpha = *channelOf(job.alpha);
        DataChannel& out = *channelOf(job.output);
        if (alphaTileIsZero(alpha, alpha.tileNumber(tx, ty))) {
            // The tile is filled through the channel and not through the cursor, so what the
            // cursor still holds is committed first.
            job.output.commit();
            const float zero = 0.0f;
            out.fillTile(out.tileNumber(tx, ty), &zero);
            return;
        }
        job.colour.switchTo(tx, ty);
        job.alpha.switchTo(tx, ty);
        job.output.switchTo(tx, ty);
        const T* c = reinterpret_cast<const T*>(job.colour.data());
        const float* a = reinterpret_cast<const float*>(job.alpha.data());
        float* o = reinterpret_cast<float*>(job.output.data());
        if (!c || !a || !o)
            return;
        forPartRows(part, [&](int index, int count) {
            // The product is stored on the unit scale: a uint8_t colour of 255 under alpha 0.5
            // gives 1.0 * 0.5 = 0.5.
            for (int k = index; k < index + count; ++k)
                o[k] = normalised(c[k]) * a[k];
        });
    });
}

template <typename T>
void divideByAlpha(AlphaTileJob& job, const IRect& rect)
{
    walkTiles(job, rect, [&job](const IRect& part, int tx, int ty) {
        const DataChannel& alpha = *channelOf(job.alpha);
        // A colour cannot be recovered from a product with zero alpha, so the output tile keeps
        // its content.
        if (alphaTileIsZero(alpha, alpha.tileNumber(tx, ty)))
            return;
        job.colour.switchTo(tx, ty);
        job.alpha.switchTo(tx, ty);
        job.output.switchTo(tx, ty);
        const float* c = reinterpret_cast<const float*>(job.colour.data());
        const float* a = reinterpret_cast<const float*>(job.alpha.data());
        T* o = reinterpret_cast<T*>(job.output.data());
        if (!c || !a || !o)
            return;
        forPartRows(part, [&](int index, int count) {
            for (int k = index; k < index + count; ++k) {
                // Dividing by a near-zero alpha would blow rounding noise up into full-range
                // colour; these samples keep what the output already had.
                if (std::fabs(a[k]) <= 1e-6f)
                    continue;
                // 0.25 over alpha 0.5 gives 0.5; a quotient above 1 is cut to 1, which keeps
                // fromUnit within the range of T.
                float t = c[k] / a[k];
                t = t > 0.f ? (t < 1.f ? t : 1.f) : 0.f;  // NaN becomes 0
                o[k] = fromUnit<T>(t);
            }
        });
    });
}

template void premultiplyByAlpha<uint8_t>(AlphaTileJob&, const IRect&);
template void premultiplyByAlpha<uint16_t>(AlphaTileJob&, const IRect&);
template void premultiplyByAlpha<float>(AlphaTileJob&, const IRect&);
template void premultiplyByAlpha<double>(AlphaTileJob&, const IRect&);
template void divideByAlpha<uint8_t>(AlphaTileJob&, const IRect&);
template void divideByAlpha<uint16_t>(AlphaTileJob&, const IRect&);
template void divideByAlpha<float>(AlphaTileJob&, const IRect&);
template void divideByAlpha<double>(AlphaTileJob&, const IRect&);

}  // namespace DataStorage
}  // namespace Orvex
