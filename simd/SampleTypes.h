#pragma once
// The sample types by their codes, as every layer from the row converters up names them:
// -1 8-bit unsigned, -2 16-bit unsigned, -3 32-bit float, -4 64-bit float. A channel may also
// hold a positive type, an opaque user element of that many bytes; 0 is invalid.

namespace Orvex {
namespace DataStorage {

using ChannelType = int;

constexpr ChannelType ChannelU8 = -1;
constexpr ChannelType ChannelU16 = -2;
constexpr ChannelType ChannelF32 = -3;
constexpr ChannelType ChannelF64 = -4;

// Bytes per element of a standard or user type; 0 for type 0 and for negative types below -4.
constexpr int elementSizeOf(ChannelType type)
{
    return type > 0 ? type : (type >= ChannelF64 && type < 0 ? 1 << (-type - 1) : 0);
}

constexpr bool isStandardType(ChannelType type) { return type >= ChannelF64 && type <= ChannelU8; }

} // namespace DataStorage
} // namespace Orvex
