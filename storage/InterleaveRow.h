#pragma once
// Moves one row segment of one tile between per-channel tiles and an interleaved pixel buffer laid
// out by a PixelFormat whose entries share one type (ChannelU8, ChannelU16 or ChannelF32). Bytes
// are copied unchanged; a format of any other common type moves nothing (mixed layouts convert
// through other paths).
//
// cursors: one per entry with a non-zero id, in entry order; entries with id 0 take no cursor and
// their buffer bytes are left alone. index is the element index in the tile (row * 64 + column),
// count the number of pixels; the caller keeps index + count within the tile's 4096 elements.
// Stateless; the caller owns cursors and buffer.

#include "storage/PixelFormat.h"
#include "storage/TileCursor.h"

#include <cstdint>

namespace Orvex {
namespace DataStorage {

void interleaveRow(uint8_t* buffer, const TileReadOnly* cursors, const PixelFormat& format, int index,
                   int count);
void deinterleaveRow(TileReadWrite* cursors, const uint8_t* buffer, const PixelFormat& format, int index,
                     int count);

}  // namespace DataStorage
}  // namespace Orvex
