#pragma once
// Channel types (the sample-type codes of simd/SampleTypes.h: ChannelU8, ChannelU16, ChannelF32,
// ChannelF64, or a positive user element size) and the fixed tile grid of every channel.

#include "foundation/SizeT.h"
#include "simd/SampleTypes.h"

namespace Orvex {
namespace DataStorage {

// Side of the square tiles of every channel; never configurable.
constexpr int TileSide = 64;
constexpr int TileShift = 6;
constexpr int TileMask = TileSide - 1;
constexpr int TileElements = TileSide * TileSide;

// Tiles along a side of that many pixels, worked in 64 bits: a side near the int limit (a host's
// word, a damaged file) must reach the size checks, not overflow on the way.
constexpr int tilesAlong(int side)
{
    return int((side + static_cast<long long>(TileMask)) / TileSide);
}

// The tile columns and rows of a channel or plane of the size.
constexpr ISize tileGridOf(const ISize& size)
{
    return ISize(tilesAlong(size.width), tilesAlong(size.height));
}

} // namespace DataStorage
} // namespace Orvex
