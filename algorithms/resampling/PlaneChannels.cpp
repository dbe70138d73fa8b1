/*
 * Manages the set of channels that a plane operation carries from source to destination: matching
 * them, laying down the background, reading colours as interleaved pixels and writing tiles
 * through cursors. accept() comes first and fixes the ids and count on which the other methods
 * loop; prepare() then opens the destination channels and chooses the row interleaver. After that,
 * callers either set uniform parts or move the cursors to a tile and write samples themselves, and
 * commit() closes the work. Transparency is kept apart from the colours throughout.
 */
#include "algorithms/resampling/detail/PlaneChannels.h"

#include "algorithms/resampling/detail/Interleave.h"
#include "simd/SimdLevel.h"
#include "storage/ChannelId.h"
#include "storage/PlaneTransfer.h"

#include <algorithm>
#include <type_traits>

namespace Orvex {
namespace DataStorage {
namespace Detail {

// Matches each source colour with a destination channel of type T and records it in ids.
// Transparency is masked out of the format and may be absent on either side, but where present it
// must have type T too. Nothing is written to either plane, though n and format are already set
// when a later check refuses.
template <typename T>
bool PlaneChannels<T>::accept(const char* who, const PixelPlane& source, const PixelPlane& destination,
                              unsigned colourMask)
{
    if (!acceptDistinct(who, &source, &destination))
        return false;
    const ChannelType type = Sample<T>::type;
    format = source.pixelFormat(colourMask & ~channelBit(ChannelIds::Alpha));
    n = format.count();
    for (int k = 0; k < n; ++k) {
        ids[k] = format.id(k);
        if (!acceptType(0, format.type(k), type))
            return false;
        if (!destination.hasChannel(ids[k])) {
            refuseMissingChannel(who, ids[k]);
            return false;
        }
        if (!acceptType(1, destination.channelType(ids[k]), type))
            return false;
    }
    if (source.hasChannel(ChannelIds::Alpha) && !acceptType(0, source.channelType(ChannelIds::Alpha), type))
        return false;
    if (destination.hasChannel(ChannelIds::Alpha) && !acceptType(1, destination.channelType(ChannelIds::Alpha), type))
        return false;
    return true;
}

template <typename T>
void PlaneChannels<T>::prepare(const PixelPlane& source, PixelPlane& destination, const IRect& rect, const T* fillArg)
{
    sa = source.hasChannel(ChannelIds::Alpha) ? source.channel(ChannelIds::Alpha) : nullptr;
    if (sa) {
        T v = 0;
        // A transparency channel that is at the maximum everywhere has no effect, so it does not
        // count as weighting and callers can skip reading it.
        weighted = !(sa->isUniformAll(&v) && v == maxSample<T>());
    }
    // Private channels first, so that the preparation lands on this plane's own objects.
    for (int k = 0; k < n; ++k) {
        dc[k] = destination.channelRW(ids[k]);
        cursors[k] = TileReadWrite(dc[k], -1);
    }
    if constexpr (std::is_same<T, uint8_t>::value) {
        // The row functions handle three or four planes of bytes. In other cases no interleaver is
        // chosen here, and the reading methods test for that.
        if (n == 3 || n == 4)
            interleave = simdLevel() >= 1 ? interleaveRowSSE2 : interleaveRowScalar;
    }
    da = destination.hasChannel(ChannelIds::Alpha) ? destination.channelRW(ChannelIds::Alpha) : nullptr;
    alphaCursor = TileReadWrite(da, -1);
    if (da) {
        // With transparency in the destination, clearing it is the whole background: the colours
        // underneath stay as they are, and fill is zeroed.
        da->fillRect(rect, nullptr);
        std::fill(fill, fill + kMax, T(0));
    } else {
        for (int k = 0; k < n; ++k) {
            // The values are kept in fill as well as written, because blending later needs the
            // same background for partly transparent pixels.
            fill[k] = fillArg ? fillArg[k] : maxSample<T>();
            dc[k]->fillRect(rect, &fill[k]);
        }
    }
}

// Straight from the source tiles, one tile's part of every channel at a time: no planar copy.
template <typename T>
void PlaneChannels<T>::interleaveFromTiles(const PixelPlane& source, const IRect& r, uint8_t* out, bool padded,
                                           const ColumnSpan* spans)
{
    // Padded three-channel pixels take four bytes, the fourth a copy of the third.
    const int bytes = padded ? 4 : n;
    const DataChannel* channels[4];
    for (int k = 0; k < n; ++k)
        channels[k] = source.channel(ids[k]);
    const int across = channels[0]->sizeInTiles().width;
    const size_t w = size_t(r.width());
    const size_t row = w * size_t(bytes);
    // The last tile comes from bottom - 1, as the rectangle's end is exclusive. With 64-pixel
    // tiles, columns 10 .. 130 touch tiles 0, 1 and 2, in parts 10 .. 64, 64 .. 128 and 128 ..
    // 130.
    for (int ty = r.top >> TileShift; ty <= (r.bottom - 1) >> TileShift; ++ty) {
        const int y0 = std::max(r.top, ty << TileShift), y1 = std::min(r.bottom, (ty + 1) << TileShift);
        for (int tx = r.left >> TileShift; tx <= (r.right - 1) >> TileShift; ++tx) {
            const int x0 = std::max(r.left, tx << TileShift), x1 = std::min(r.right, (tx + 1) << TileShift);
            for (int k = 0; k < n; ++k) {
                // The read cursors survive between calls and are rebuilt only when they belong to
                // another channel.
                if (sourceTiles[k].channel() != channels[k])
                    sourceTiles[k] = TileReadOnly(channels[k], -1);
                sourceTiles[k].switchTo(ty * across + tx);
            }
            for (int y = y0; y < y1; ++y) {
                // Spans are indexed from the rectangle's top row and narrow the columns to read;
                // output pixels outside a span are left untouched.
                const int a = spans ? std::max(x0, spans[y - r.top].left) : x0;
                const int b = spans ? std::min(x1, spans[y - r.top].right) : x1;
                if (a >= b)
                    continue;
                const uint8_t* rows[4];
                for (int k = 0; k < n; ++k)
                    rows[k] = sourceTiles[k].data() + ((y & TileMask) << TileShift) + (a & TileMask);
                // Supplies the fourth plane for padded pixels. With bytes = 3 the interleaver does
                // not read this entry.
                if (n == 3)
                    rows[3] = rows[2];
                // The run a .. b stays within one tile row, so the samples of each plane are
                // contiguous; the output position is relative to r, not to the tile.
                interleave(rows, bytes, b - a, out + size_t(y - r.top) * row + size_t(a - r.left) * size_t(bytes));
            }
        }
    }
    // Takes the cursors off their last tiles while they keep their channel, so the next call can
    // use them again.
    for (int k = 0; k < n; ++k)
        sourceTiles[k].switchTo(-1);
}

// Padding and spans take effect only on the interleaving path. The general path fills the whole
// rectangle with n samples per pixel, so a caller asking for padding must know which path applies.
template <typename T>
void PlaneChannels<T>::readColours(const PixelPlane& source, const IRect& r, T* out, bool padded,
                                   const ColumnSpan* spans)
{
    if (n == 0 || r.isEmpty())
        return;
    if constexpr (std::is_same<T, uint8_t>::value) {
        if (interleave) {
            interleaveFromTiles(source, r, out, padded && n == 3, spans);
            return;
        }
    }
    tGetData(source, r, out, r.width() * n * int(sizeof(T)), format);
}

// Reads each colour as a plane, reduces it in place by bx x by blocks and interleaves the result.
// False means that nothing was read and the caller has to take another way; this is the answer for
// every type but uint8_t.
template <typename T>
bool PlaneChannels<T>::readReducedColours(const PixelPlane& source, const IRect& r, int bx, int by, T* out,
                                          std::vector<BlockSum<T>>& sums)
{
    if constexpr (std::is_same<T, uint8_t>::value) {
        if (!interleave || r.isEmpty() || bx < 1 || by < 1)
            return false;
        const size_t w = size_t(r.width()), h = size_t(r.height());
        // Rounds up, so a partial block at the right or bottom still yields a pixel: w = 10 with
        // bx = 4 gives W = 3.
        const size_t W = (w + size_t(bx) - 1) / size_t(bx), H = (h + size_t(by) - 1) / size_t(by);
        planes.resize(std::max(planes.size(), w * h * size_t(n)));
        for (int k = 0; k < n; ++k) {
            uint8_t* plane = planes.data() + w * h * size_t(k);
            getData(*source.channel(ids[k]), r, plane, unsigned(w));
            reduceBlocks<uint8_t>(bx, by, int(w), int(h), plane, sums);
        }
        for (size_t j = 0; j < H; ++j) {
            const uint8_t* rows[4];
            for (int k = 0; k < n; ++k)
                rows[k] = planes.data() + w * h * size_t(k) + j * W;
            // Reduced rows lie W apart in the planes, but output rows keep the full-width stride.
            // With w = 10, W = 3 and n = 3, row 2 is read from offset 6 of each plane and written
            // at byte 60.
            interleave(rows, n, int(W), out + j * w * size_t(n));
        }
        return true;
    } else {
        (void)source, (void)r, (void)bx, (void)by, (void)out, (void)sums;
        return false;
    }
}

namespace {

// Sets the tile as a whole when P covers its valid area, and otherwise fills just P so that its
// neighbours keep their samples.
template <typename T>
void setPart(DataChannel* c, int tile, const IRect& P, const T& value)
{
    if (P == c->validTileRect(tile))
        c->fillTile(tile, &value);
    else
        c->fillRect(P, &value);
}

} // namespace

// Needs a destination with transparency: da is passed on without a test, so callers check it
// first.
template <typename T>
void PlaneChannels<T>::setTransparency(int tile, const IRect& P, T value)
{
    setPart(da, tile, P, value);
}

template <typename T>
void PlaneChannels<T>::setColours(int tile, const IRect& P, const T* values)
{
    for (int k = 0; k < n; ++k)
        setPart(dc[k], tile, P, values[k]);
}

// Stops at the first colour that varies, leaving values only partly filled; they are usable only
// after true. With no colour channels the answer is true.
template <typename T>
bool PlaneChannels<T>::uniformColours(const PixelPlane& source, const IRect& r, T* values) const
{
    for (int k = 0; k < n; ++k)
        if (!source.channel(ids[k])->isUniform(r, &values[k]))
            return false;
    return true;
}

template <typename T>
void PlaneChannels<T>::switchTo(int tile, bool withAlpha)
{
    for (int k = 0; k < n; ++k)
        cursors[k].switchTo(tile);
    // Without withAlpha the transparency cursor stays where it was, so its data must not be taken
    // for this tile.
    if (da && withAlpha)
        alphaCursor.switchTo(tile);
}

template <typename T>
void PlaneChannels<T>::commit()
{
    for (int k = 0; k < n; ++k)
        cursors[k].commit();
    alphaCursor.commit();
}

// The member bodies are defined in this source file, so these instantiations are what other files
// link to; double is not among them.
template struct PlaneChannels<uint8_t>;
template struct PlaneChannels<uint16_t>;
template struct PlaneChannels<float>;

} // namespace Detail
} // namespace DataStorage
} // namespace Orvex
