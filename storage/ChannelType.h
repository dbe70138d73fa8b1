#pragma once
// Channel types: -1 8-bit unsigned, -2 16-bit unsigned, -3 32-bit float, -4 64-bit float; a
// positive type is an opaque user element of that many bytes; 0 is invalid.

namespace Orvex {
namespace DataStorage {

using ChannelType = int;

constexpr ChannelType ChannelU8 = -1;
constexpr ChannelType ChannelU16 = -2;
constexpr ChannelType ChannelF32 = -3;
constexpr ChannelType ChannelF64 = -4;

// Side of the square tiles of every channel; never configurable.
constexpr int TileSide = 64;
constexpr int TileShift = 6;
constexpr int TileMask = TileSide - 1;
constexpr int TileElements = TileSide * TileSide;

// Bytes per element of a standard or user type; 0 for type 0 and for negative types below -4.
constexpr int elementSizeOf(ChannelType type)
{
    return type > 0 ? type : (type >= -4 && type < 0 ? 1 << (-type - 1) : 0);
}

constexpr bool isStandardType(ChannelType type) { return type >= -4 && type <= -1; }

} // namespace DataStorage
} // namespace Orvex
