#pragma once
// The channels that a plane resampler works on, and the steps every plane resampler shares: the
// type and presence checks, the preparation of the destination (transparency 0, or the fill
// colour), the uniform-tile shortcuts and the write cursors. Internal to resampling; one object
// per call, calling thread only.

#include "algorithms/resampling/detail/BlockReduce.h"
#include "algorithms/resampling/detail/ResampleCommon.h"
#include "algorithms/resampling/detail/RowSpans.h"
#include "storage/PixelPlane.h"

#include <vector>

namespace Orvex {
namespace DataStorage {
namespace Detail {

template <typename T>
struct PlaneChannels
{
    static constexpr int kMax = PixelFormat::MaxEntries;

    // The source's colour channels (the ids of colourMask without the transparency, ascending).
    PixelFormat format;
    int n = 0;
    ChannelId ids[kMax] = {};
    // The destination's colour channels (private to it) with a write cursor each, and its
    // transparency channel when it has one.
    DataChannel* dc[kMax] = {};
    TileReadWrite cursors[kMax];
    DataChannel* da = nullptr;
    TileReadWrite alphaCursor;
    // The source's transparency, and whether it weights colour (present and not everywhere full).
    const DataChannel* sa = nullptr;
    bool weighted = false;
    // Fill samples per colour channel: the caller's (or the maximum) without a destination
    // transparency, zeros with one.
    T fill[kMax] = {};
    // The planar reads of readReducedColours, the read cursors of readColours and the
    // interleaving kernel of both (null: one strided read).
    std::vector<T> planes;
    TileReadOnly sourceTiles[4];
    void (*interleave)(const uint8_t* const* planes, int n, int count, uint8_t* dst) = nullptr;

    // Every check that must pass before anything is written; logs the refusal.
    bool accept(const char* who, const PixelPlane& source, const PixelPlane& destination, unsigned colourMask);
    // Makes the destination's channels private, opens the cursors and prepares rect.
    void prepare(const PixelPlane& source, PixelPlane& destination, const IRect& rect, const T* fillArg);
    // Tile n's part P of the destination transparency, or of every colour channel, set to values.
    void setTransparency(int tile, const IRect& P, T value);
    void setColours(int tile, const IRect& P, const T* values);
    // Reads the source's colour channels over r into out, interleaved with row length r.width()
    // (8-bit planes of three or four colour channels: interleaved straight from the source tiles
    // by the kernel chosen in prepare). out holds at least 4 elements beyond the last pixel.
    // padded: such three-channel pixels take four bytes (the fourth meaningless). spans, when
    // given (one per row of r), limits the interleaved reads to those columns; the rest of out
    // keeps what it held.
    void readColours(const PixelPlane& source, const IRect& r, T* out, bool padded = false,
                     const ColumnSpan* spans = nullptr);
    void interleaveFromTiles(const PixelPlane& source, const IRect& r, uint8_t* out, bool padded,
                             const ColumnSpan* spans);
    // The same followed by the block averages of reduceBlocksInterleaved (bx x by, rows keeping
    // the length r.width()), done on the planar rows before they are interleaved. False (nothing
    // read) where readColours would not read channel by channel.
    bool readReducedColours(const PixelPlane& source, const IRect& r, int bx, int by, T* out,
                            std::vector<BlockSum<T>>& sums);
    // Whether every source colour channel is uniform over r (values written to values).
    bool uniformColours(const PixelPlane& source, const IRect& r, T* values) const;
    // Moves the colour cursors (and the transparency cursor when withAlpha) to tile n.
    void switchTo(int tile, bool withAlpha);
    // Commits every cursor.
    void commit();
};

} // namespace Detail
} // namespace DataStorage
} // namespace Orvex
