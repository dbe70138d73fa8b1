/*
 * Sizes the stack from the shorter side, then builds the levels from the largest down, each size
 * halved from the one before.
 */
#include "algorithms/multigrid/MultigridLevels.h"

#include <algorithm>

namespace Orvex {
namespace DataStorage {

MultigridLevels::Level::Level(const ISize& size)
    : mask(size, ChannelU8), values(size, ChannelF32), rhs(size, ChannelF32)
{
}

int MultigridLevels::levelCountFor(int width, int height)
{
    int count = 1;
    for (int c = std::min(width, height); c >= 5; c /= 2)
        ++count;
    return count;
}

MultigridLevels::MultigridLevels(int width, int height, ProgressData* progress) : progress_(progress)
{
    const int n = levelCountFor(width, height);
    // Reserved to the exact count, so adding a level never reallocates and moves the ones already
    // built.
    levels_.reserve(size_t(n));
    ISize s(std::max(width, 0), std::max(height, 0));
    for (int i = 0; i < n; ++i, s = halved(s))
        levels_.emplace_back(s);
}

} // namespace DataStorage
} // namespace Orvex
