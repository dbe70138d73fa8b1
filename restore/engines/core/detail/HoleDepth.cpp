#include "restore/engines/core/detail/HoleDepth.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace Orvex {
namespace DataStorage {

namespace {

constexpr int kStraight = 3;
constexpr int kDiagonal = 4;

} // namespace

std::vector<int> holeDistances(const std::uint8_t* marks, int w, int h, std::uint8_t hole)
{
    if (!marks || w <= 0 || h <= 0)
        return {};
    // One ring of non-hole pixels around the rectangle, so that no step needs a bounds test.
    const int W = w + 2;
    std::vector<int> d(std::size_t(W) * std::size_t(h + 2), 0);
    auto at = [&](int x, int y) -> int& { return d[std::size_t(y + 1) * W + std::size_t(x + 1)]; };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (marks[std::size_t(y) * w + x] == hole)
                at(x, y) = std::min({at(x - 1, y) + kStraight, at(x, y - 1) + kStraight,
                                     at(x - 1, y - 1) + kDiagonal, at(x + 1, y - 1) + kDiagonal});
    std::vector<int> out(std::size_t(w) * std::size_t(h), 0);
    for (int y = h - 1; y >= 0; --y)
        for (int x = w - 1; x >= 0; --x) {
            int& v = at(x, y);
            if (v == 0)
                continue;
            v = std::min({v, at(x + 1, y) + kStraight, at(x, y + 1) + kStraight, at(x + 1, y + 1) + kDiagonal,
                          at(x - 1, y + 1) + kDiagonal});
            out[std::size_t(y) * w + x] = (v + kStraight / 2) / kStraight;
        }
    return out;
}

int holeDepth(const std::uint8_t* marks, int w, int h, std::uint8_t hole)
{
    const std::vector<int> d = holeDistances(marks, w, h, hole);
    return d.empty() ? 0 : *std::max_element(d.begin(), d.end());
}

int patchSizeForDepth(int patchSize, int K, int depth)
{
    const int grown = depth / (kDepthPerPatchStep * std::max(1, K));
    return std::max(patchSize, std::min(kMaxGrownPatchSize, grown));
}

} // namespace DataStorage
} // namespace Orvex
