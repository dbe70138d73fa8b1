#pragma once
// Helpers the pyramid's source files share (DataPyramid.cpp, DataPyramidTransfer.cpp and
// DataPyramidUpdates.cpp).
// Internal to the pyramid.

#include "foundation/SizeT.h"

#include <mutex>
#include <shared_mutex>

namespace Orvex {
namespace DataStorage {
namespace PyramidDetail {

using Shared = std::shared_lock<std::shared_mutex>;
using Exclusive = std::unique_lock<std::shared_mutex>;

// Ids a level can hold: 1 .. 16.
constexpr unsigned LevelIds = 0x1fffeu;

// A pyramid is never empty: a size without area becomes one tile.
inline ISize normalised(const ISize& s)
{
    return s.width > 0 && s.height > 0 ? s : ISize(64, 64);
}

}  // namespace PyramidDetail
}  // namespace DataStorage
}  // namespace Orvex
