#include "restore/engines/core/detail/HoleDepth.h"

#include "foundation/JobsPool.h"
#include "restore/shared/ChamferDistance.h"
#include "restore/shared/GridParts.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace Orvex {
namespace DataStorage {

std::vector<int> holeDistances(const std::uint8_t* marks, int w, int h, std::uint8_t hole)
{
    if (!marks || w <= 0 || h <= 0)
        return {};
    // Every pixel on its own: rows on the job pool.
    const auto rows = [&](auto&& f) {
        constexpr int kPixelsPerChunk = 65536;
        JobsPool::parallelFor(
            0, unsigned(h),
            [&](unsigned from, unsigned to) {
                for (std::size_t i = std::size_t(from) * w; i < std::size_t(to) * w; ++i)
                    f(i);
            },
            unsigned(std::max(1, kPixelsPerChunk / w)));
    };
    std::vector<std::uint8_t> rim(std::size_t(w) * std::size_t(h));
    rows([&](std::size_t i) { rim[i] = marks[i] != hole; });
    const std::vector<std::uint32_t> d = chamferDistances(rim, w, h, true);
    std::vector<int> out(d.size());
    rows([&](std::size_t i) { out[i] = int((d[i] + kChamferStep / 2) / kChamferStep); });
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

std::vector<std::uint8_t> deepParts(const std::vector<int>& distances, int w, int h, int depth)
{
    std::vector<std::uint8_t> deep(distances.size(), 0);
    if (w <= 0 || h <= 0 || distances.size() != std::size_t(w) * std::size_t(h))
        return deep;
    const auto inHole = [&](std::size_t c) { return distances[c] > 0; };
    forEachGridPart(w, IRect(0, 0, w, h), inHole, [&](const std::vector<std::size_t>& part) {
        int deepest = 0;
        for (std::size_t c : part)
            deepest = std::max(deepest, distances[c]);
        if (deepest > depth)
            for (std::size_t c : part)
                deep[c] = 1;
    });
    return deep;
}

} // namespace DataStorage
} // namespace Orvex
