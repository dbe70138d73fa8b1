/*
 * Drops the non-colour bits of a mask, then picks a model number by exact match or by subset.
 */
#include "storage/ChannelId.h"

namespace Orvex {
namespace DataStorage {

int FormatColorModel(unsigned mask)
{
    switch (mask & ChannelMasks::Color) {
    case 0x2u: return 1;
    case 0x1cu: return 2;
    case 0x1e0u: return 3;
    case 0xe00u: return 4;
    case 0x1000u: return 5;
    default: return 0;
    }
}

int SubsetColorModel(unsigned mask)
{
    const unsigned c = mask & ChannelMasks::Color;
    if (c == 0)
        return 0;
    // No bit outside the model may remain: Red and Blue, 0x14, give 2, but Gray and Red, 0x6,
    // reach the final 0.
    if (!(c & ~0x1cu))
        return 2;
    if (!(c & ~0xe00u))
        return 4;
    if (!(c & ~0x1e0u))
        return 3;
    if (c == 0x2u)
        return 1;
    if (c == 0x1000u)
        return 5;
    return 0;
}

}  // namespace DataStorage
}  // namespace Orvex
