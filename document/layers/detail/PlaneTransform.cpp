/*
 * Draws a plane or a single channel through a matrix that leads from destination pixels back to
 * source positions. TransformPlane and TransformChannel first refuse unsupported sample types and
 * non-finite matrices, then copy directly when the matrix is a whole-pixel shift, and otherwise
 * resample by mode: 0 nearest, 1 bilinear, anything else supersampled. A false result means
 * refused or cancelled, and after a cancellation the destination may be partly written.
 */
#include "document/layers/detail/PlaneTransform.h"

#include "algorithms/resampling/BilinearTransform.h"
#include "algorithms/resampling/PlaneTransform.h"
#include "algorithms/resampling/SupersampledTransform.h"
#include "foundation/JobsPool.h"
#include "storage/ChannelId.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

namespace Orvex::Document::Detail {

using namespace DataStorage;

namespace {

int roundHalfAway(double v)
{
    return int(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5));
}

bool finite(const DAffineTransform& m)
{
    for (double v : m.m)
        if (!std::isfinite(v))
            return false;
    return true;
}

// Keeps positions well inside the int range: converting a larger double to int is undefined, and
// the window edges still have to be widened by one.
constexpr double kFar = double(1 << 30);

// The source rectangle a destination tile reads, widened by one pixel, clipped to the source.
IRect sourceWindow(const IRect& tile, const DAffineTransform& toSource, const IRect& sourceRect)
{
    // These are the outer edges of the tile, not pixel centres, so under an affine matrix their
    // bounds enclose the position of any sample in the tile.
    const DPoint c[4] = {toSource.map(DPoint(tile.left, tile.top)), toSource.map(DPoint(tile.right, tile.top)),
                         toSource.map(DPoint(tile.right, tile.bottom)), toSource.map(DPoint(tile.left, tile.bottom))};
    double l = c[0].x, t = c[0].y, r = c[0].x, b = c[0].y;
    for (const DPoint& p : c) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return sourceRect;  // the tile meets the vanishing line: read everything
        l = std::min(l, p.x);
        t = std::min(t, p.y);
        r = std::max(r, p.x);
        b = std::max(b, p.y);
    }
    auto clampi = [](double v) { return int(std::max(-kFar, std::min(kFar, v))); };
    // Corners spanning 10.2..20.7 give the window 9..22, which leaves room for rounding to the
    // nearest sample.
    const IRect w(clampi(std::floor(l)) - 1, clampi(std::floor(t)) - 1, clampi(std::ceil(r)) + 1,
                  clampi(std::ceil(b)) + 1);
    return w.intersected(sourceRect);
}

// Nearest sample through the matrix, 64 x 64 destination tiles spread over the job pool.
bool nearestChannel(const DataChannel& source, DataChannel& destination, const IRect& rect,
                    const DAffineTransform& toSource, ProgressData* progress)
{
    const IRect target = rect.intersected(destination.rect());
    if (target.isEmpty())
        return true;
    const int es = destination.elementSize();
    // The right and bottom edges are exclusive, hence the - 1: a target of 70..128 touches tile 1
    // only, while 128 >> 6 would add an empty tile 2.
    const int tx0 = target.left >> TileShift, ty0 = target.top >> TileShift;
    const int tx1 = (target.right - 1) >> TileShift, ty1 = (target.bottom - 1) >> TileShift;
    const int tilesWide = tx1 - tx0 + 1;
    const unsigned count = unsigned(tilesWide * (ty1 - ty0 + 1));
    std::atomic<bool> cancelled{false};
    JobsPool::parallelFor(0, count, [&](unsigned start, unsigned stop) {
        std::vector<uint8_t> window, out;
        for (unsigned i = start; i < stop && !cancelled.load(); ++i) {
            const int tx = tx0 + int(i) % tilesWide, ty = ty0 + int(i) / tilesWide;
            const IRect tile = IRect(tx << TileShift, ty << TileShift, (tx + 1) << TileShift, (ty + 1) << TileShift)
                                   .intersected(target);
            const IRect w = sourceWindow(tile, toSource, source.rect());
            // The buffer is reused between tiles, so it is zeroed for each one. Pixels without a
            // source sample stay 0, and a tile with an empty window is still written as zeros.
            out.assign(size_t(tile.width()) * size_t(tile.height()) * size_t(es), 0);
            if (!w.isEmpty()) {
                window.resize(size_t(w.width()) * size_t(w.height()) * size_t(es));
                getData(source, w, window.data(), unsigned(w.width() * es));
                for (int y = tile.top; y < tile.bottom; ++y) {
                    uint8_t* row = out.data() + size_t(y - tile.top) * size_t(tile.width()) * size_t(es);
                    for (int x = tile.left; x < tile.right; ++x) {
                        // Maps the pixel centre and takes the half off again before rounding, so
                        // an identity matrix gives x itself. For a twofold enlargement x = 1 maps
                        // to 0.75, then 0.25, and reads sample 0; x = 2 maps to 1.25, then 0.75,
                        // and reads sample 1.
                        const DPoint s = toSource.map(DPoint(x + 0.5, y + 0.5));
                        // Windows lie within +-2^30; a position past that (or NaN) is outside
                        // every one, and must not reach the int conversion.
                        if (!(std::fabs(s.x) < kFar && std::fabs(s.y) < kFar))
                            continue;
                        const int sx = roundHalfAway(s.x - 0.5), sy = roundHalfAway(s.y - 0.5);
                        // The window is already clipped to the source, so this test both drops
                        // positions outside it and keeps the copy within the buffer.
                        if (sx < w.left || sy < w.top || sx >= w.right || sy >= w.bottom)
                            continue;
                        std::memcpy(row + size_t(x - tile.left) * size_t(es),
                                    window.data() + (size_t(sy - w.top) * size_t(w.width()) + size_t(sx - w.left)) *
                                                        size_t(es),
                                    size_t(es));
                    }
                }
            }
            setData(destination, tile, out.data(), unsigned(tile.width() * es));
            // Checked after the tile is stored, so tiles are written whole; the other workers stop
            // before their next tile.
            if (progress && progress->IsCanceled())
                cancelled = true;
        }
    });
    return !cancelled.load();
}

// Bilinear samples of the channel's own type; outside the source they fade to 0.
bool bilinearChannel(const DataChannel& source, DataChannel& destination, const IRect& rect,
                     const DAffineTransform& toSource, ProgressData* progress)
{
    switch (source.type()) {
    case ChannelU8: return bilinearTransform<uint8_t>(source, destination, source.rect(), rect, toSource, progress, 0);
    case ChannelU16:
        return bilinearTransform<uint16_t>(source, destination, source.rect(), rect, toSource, progress, 0);
    default: return bilinearTransform<float>(source, destination, source.rect(), rect, toSource, progress, 0.0f);
    }
}

// Destination pixel p shows source pixel p + shift, over rect clipped to both.
template <class Image>
void copyShifted(const Image& source, Image& destination, const IRect& target, const IPoint& shift)
{
    // A target of 0..100 with shift -30 asks for -30..70, is clipped to 0..70 and lands at
    // 30..100. Destination pixels without a source pixel are not touched here.
    const IRect from = IRect(target.left + shift.x, target.top + shift.y, target.right + shift.x,
                             target.bottom + shift.y)
                           .intersected(source.rect());
    if (!from.isEmpty())
        destination.copyRect(source, from, IPoint(from.left - shift.x, from.top - shift.y));
}

} // namespace

// The bits 0x1 and 0x400 take precedence over 0x800: 0x801 gives 0, 0x800 gives 1 and a word with
// none of them gives 2.
int ResamplingMode(uint32_t optionsWord)
{
    if (optionsWord & (0x1u | 0x400u))
        return 0;
    if (optionsWord & 0x800u)
        return 1;
    return 2;
}

bool IsWholePixelTranslation(const DAffineTransform& m, IPoint& shift)
{
    // Compared exactly, without a tolerance: a matrix that is only nearly a shift is resampled.
    // shift is written only when the result is true.
    if (!(m.m[0] == 1 && m.m[1] == 0 && m.m[2] == 0 && m.m[3] == 0 && m.m[4] == 1 && m.m[5] == 0 && m.m[8] == 1))
        return false;
    // NaN fails the floor comparison, infinity the 1e9 limit, which also keeps the int conversions
    // in range.
    if (m.m[6] != std::floor(m.m[6]) || m.m[7] != std::floor(m.m[7]) || std::fabs(m.m[6]) > 1e9 ||
        std::fabs(m.m[7]) > 1e9)
        return false;
    shift = IPoint(int(m.m[6]), int(m.m[7]));
    return true;
}

bool TransformPlane(const PixelPlane& source, PixelPlane& destination, const IRect& rect,
                    const DAffineTransform& toSource, int mode, ProgressData* progress)
{
    const ChannelType type = source.commonType();
    if (type != ChannelU8 && type != ChannelU16 && type != ChannelF32)
        return false;
    if (!finite(toSource))
        return false;
    IPoint shift;
    if (IsWholePixelTranslation(toSource, shift)) {
        copyShifted(source, destination, rect.intersected(destination.rect()), shift);
        return !(progress && progress->IsCanceled());
    }
    if (mode == 0) {
        // Checks the channels before any is resampled, so a missing or differently typed one is
        // refused up front. nearestChannel relies on this, since it sizes both buffers by the
        // destination's element size.
        for (ChannelIdIterator it(source.channelMask(0x7FFFFFFEu)); !it.atEnd(); ++it) {
            DataChannel* out = destination.channelRW(*it);
            if (!out || out->type() != source.channelType(*it))
                return false;
        }
        // Channels are finished one after another, so a cancellation can leave the earlier ones
        // transformed and the later ones not.
        for (ChannelIdIterator it(source.channelMask(0x7FFFFFFEu)); !it.atEnd(); ++it)
            if (!nearestChannel(*source.channel(*it), *destination.channelRW(*it), rect, toSource, progress))
                return false;
        return true;
    }
    if (mode == 1)
        return transformPlane(source, destination, rect, toSource, eInterpolationBilinear, progress, nullptr);
    return transformPlaneSupersampled(source, destination, rect, toSource, progress, nullptr);
}

bool TransformChannel(const DataChannel& source, DataChannel& destination, const IRect& rect,
                      const DAffineTransform& toSource, int mode, ProgressData* progress)
{
    if (source.type() != destination.type() || &source == &destination || !finite(toSource))
        return false;
    const ChannelType type = source.type();
    if (type != ChannelU8 && type != ChannelU16 && type != ChannelF32)
        return false;
    IPoint shift;
    if (IsWholePixelTranslation(toSource, shift)) {
        const IRect target = rect.intersected(destination.rect());
        // Filled first because copyShifted writes only what the source covers; the rest of the
        // target would otherwise keep its old samples.
        destination.fillRect(target, nullptr);
        copyShifted(source, destination, target, shift);
        return !(progress && progress->IsCanceled());
    }
    if (mode == 0)
        return nearestChannel(source, destination, rect, toSource, progress);
    if (mode == 1)
        return bilinearChannel(source, destination, rect, toSource, progress);
    // The mask as the single colour channel of an opaque plane; outside the source it fades to 0.
    const PixelPlane from(source, ChannelIds::Gray);
    PixelPlane to(destination, ChannelIds::Gray);
    const uint32_t zero[2] = {0, 0};
    const bool done = transformPlaneSupersampled(from, to, rect, toSource, progress, static_cast<const void*>(zero));
    // Runs whatever the transform returned, so destination also receives the state left by a
    // cancelled run.
    destination = *to.channel(ChannelIds::Gray);
    return done;
}

} // namespace Orvex::Document::Detail
