#include "restore/engines/core/detail/HoleDepth.h"

#include "foundation/JobsPool.h"
#include "restore/shared/ChamferDistance.h"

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
    std::vector<std::uint8_t> seen(distances.size(), 0);
    std::vector<std::size_t> part;
    for (std::size_t start = 0; start < distances.size(); ++start) {
        if (distances[start] <= 0 || seen[start])
            continue;
        part.assign(1, start);
        seen[start] = 1;
        int deepest = 0;
        for (std::size_t k = 0; k < part.size(); ++k) {
            const std::size_t c = part[k];
            deepest = std::max(deepest, distances[c]);
            const int x = int(c % std::size_t(w)), y = int(c / std::size_t(w));
            for (int v = std::max(0, y - 1); v <= std::min(h - 1, y + 1); ++v)
                for (int u = std::max(0, x - 1); u <= std::min(w - 1, x + 1); ++u) {
                    const std::size_t j = std::size_t(v) * std::size_t(w) + std::size_t(u);
                    if (distances[j] > 0 && !seen[j]) {
                        seen[j] = 1;
                        part.push_back(j);
                    }
                }
        }
        if (deepest > depth)
            for (std::size_t c : part)
                deep[c] = 1;
    }
    return deep;
}

} // namespace DataStorage
} // namespace Orvex
