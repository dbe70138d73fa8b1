#pragma once
// Channel types (the sample-type codes of simd/SampleTypes.h: ChannelU8, ChannelU16, ChannelF32,
// ChannelF64, or a positive user element size) and the fixed tile grid of every channel.

#include "simd/SampleTypes.h"

namespace Orvex {
namespace DataStorage {

// Side of the square tiles of every channel; never configurable.
constexpr int TileSide = 64;
constexpr int TileShift = 6;
constexpr int TileMask = TileSide - 1;
constexpr int TileElements = TileSide * TileSide;

} // namespace DataStorage
} // namespace Orvex
