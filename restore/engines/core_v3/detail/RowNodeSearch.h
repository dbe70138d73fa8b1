#pragma once

#include <algorithm>
#include <cstdint>

// The nodes of one image row, by rising x: each x differs from the one before by one at least.

namespace Orvex {
namespace ns_Pentimore_v3 {

// The first of the row's nodes [begin, end) (begin < end) at x >= x0, end if none: what
// std::lower_bound finds. Since xs rise by one at least from node to node, it lies within
// x0 - xs[begin] nodes of the row's start, and exactly there where the row's nodes run unbroken
// (most rows of a hole): one test in place of a search that mispredicts at every step.
inline int firstNodeFrom(const std::int32_t* xs, int begin, int end, int x0)
{
    const std::int64_t reach = std::max<std::int64_t>(0, std::int64_t(x0) - xs[begin]);
    const int g = int(std::min<std::int64_t>(end, begin + reach));
    if (g == begin || xs[g - 1] < x0)
        return g;
    return int(std::lower_bound(xs + begin, xs + g - 1, x0) - xs);
}

} // namespace ns_Pentimore_v3
} // namespace Orvex
